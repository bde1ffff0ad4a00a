/*
 * Runs the HTTP side of the services: it parses the base URLs, binds the servers and carries each
 * request from the socket to an answer. The constructor groups services into listeners and mounts,
 * and Start then creates, binds and launches one server per listener. Every request goes through
 * Serve, which finds the mount and route, reads the parameters, runs the hooks and calls the
 * handler unless the request is refused. Serve runs on the servers' threads, so Stop has to join
 * the listeners before the host's members go away.
 */
#include "services/service_host.h"

#include <sys/socket.h>

#include <iostream>
#include <stdexcept>

#include "services/code_page.h"
#include "services/request_reader.h"
#include "services/result_codes.h"
#include "services/routes.h"

namespace orvu::services {
namespace {

struct BaseUrlParts {
  std::string scheme;  // "http", "https"
  std::string host;
  int port = 0;
  std::string path;  // starts and ends with "/"
};

BaseUrlParts ParseBaseUrl(const std::string& url) {
  BaseUrlParts parts;
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) throw std::runtime_error("not a base URL: " + url);
  parts.scheme = url.substr(0, schemeEnd);
  if (parts.scheme != "http" && parts.scheme != "https") {
    throw std::runtime_error("a base URL must be http or https: " + url);
  }
  const auto authorityStart = schemeEnd + 3;
  const auto pathStart = url.find('/', authorityStart);
  // Without a path, pathStart is npos and the count is merely very large; substr cuts it to the
  // rest of the URL.
  const std::string authority = url.substr(authorityStart, pathStart - authorityStart);
  parts.path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
  // The closing slash lets Serve cut off the base path and be left with "getRewardVipInfo",
  // without a leading slash, as the route table spells it. It also keeps "/pay" from matching
  // "/payment".
  if (parts.path.back() != '/') parts.path.push_back('/');
  const auto colon = authority.rfind(':');
  parts.host = authority.substr(0, colon);
  parts.port = parts.scheme == "https" ? 443 : 80;
  if (colon != std::string::npos) {
    try {
      parts.port = std::stoi(authority.substr(colon + 1));
    } catch (const std::exception&) {
      throw std::runtime_error("bad port in " + url);
    }
  }
  if (parts.host.empty()) throw std::runtime_error("no host in " + url);
  return parts;
}

// Takes the query from the request target, where the escapes are still in place. The signature
// check tries its own decodings and needs the text as it was sent.
std::string RawQueryOf(const httplib::Request& request) {
  const auto question = request.target.find('?');
  return question == std::string::npos ? std::string() : request.target.substr(question + 1);
}

void Apply(const Answer& answer, httplib::Response& response) {
  response.status = answer.status;
  if (!answer.location.empty()) response.set_header("Location", answer.location);
  response.set_content(answer.body, answer.contentType);
}

// Keeps the failure readable for the route's client: "-4" for ShortNumber, status 500 for Page and
// "1008&the store failed" for AccountText.
Answer StoreFailure(const Route& route) {
  if (route.refusal == RefusalForm::ShortNumber) return Answer{200, std::to_string(short_code::kStoreFailure)};
  if (route.refusal == RefusalForm::Page) return Answer{500, "the store failed"};
  return Answer{200, std::to_string(passport_code::kStoreFailure) + "&the store failed"};
}

}  // namespace

// One server with its thread and port. The host holds each through a unique_ptr, so the raw
// pointers in the mounts and in the server callbacks stay valid when the vector grows. `server` is
// null until Start creates it, and boundPort stays 0 until a bind succeeds.
struct ServiceHost::Listener {
  BaseUrlParts address;  // the path is not used
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int boundPort = 0;
  int listeningSocket = -1;  // set by the socket options when the server binds
};

// The initialisers read config_ and not the parameter, which has been moved from by then; this
// relies on config_ being declared before the members built from it. Nothing is bound here, but a
// malformed base URL already throws.
ServiceHost::ServiceHost(Config config, Hooks hooks)
    : config_(std::move(config)),
      ansiCodePage_(config_.ansiCodePage == 0 ? kUtf8CodePage : config_.ansiCodePage),
      hooks_(std::move(hooks)),
      store_(config_.dataDir),
      decryptor_(config_.settings.keys.privateKeyPem) {
  const std::pair<Service, const std::string*> bases[] = {
      {Service::Passport, &config_.settings.passportBase},
      {Service::Pay, &config_.settings.payBase},
      {Service::Reader, &config_.settings.readerBase},
  };
  for (const auto& [service, base] : bases) {
    const BaseUrlParts parts = ParseBaseUrl(*base);
    Listener* shared = nullptr;
    for (const auto& listener : listeners_) {
      if (listener->address.scheme == parts.scheme && listener->address.host == parts.host &&
          listener->address.port == parts.port) {
        shared = listener.get();
      }
    }
    if (!shared) {
      listeners_.push_back(std::make_unique<Listener>());
      shared = listeners_.back().get();
      shared->address = parts;
    }
    mounts_.push_back(Mount{service, parts.path, shared});
  }
}

// The server threads use this object, and destroying a joinable std::thread ends the process.
// Stopping here also cleans up after a Start that threw once some listeners were already running.
ServiceHost::~ServiceHost() { Stop(); }

void ServiceHost::Start() {
  for (auto& listener : listeners_) {
    if (listener->address.scheme == "https") {
      listener->server = std::make_unique<httplib::SSLServer>(
          config_.settings.certificateFile.c_str(), config_.settings.certificateKeyFile.c_str());
    } else {
      listener->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *listener->server;
    // An SSLServer reports a certificate or key it could not load through is_valid rather than by
    // throwing, so this has to be checked before the server is used.
    if (!server.is_valid()) {
      throw std::runtime_error("cannot load the certificate " + config_.settings.certificateFile);
    }
    server.set_tcp_nodelay(true);
    // cpp-httplib's default also sets SO_REUSEPORT, which lets a second
    // instance bind the same port and take a share of the connections:
    // a port in use must fail the start instead. The socket is kept, as its
    // backlog is widened once it is bound (below).
    Listener* bound = listener.get();
    server.set_socket_options([bound](socket_t socket) {
      int yes = 1;
      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      bound->listeningSocket = socket;
    });
    const Listener* self = listener.get();
    // The pattern takes every path, leaving the choice of route to Serve, so that unknown paths
    // reach the hooks too.
    server.Get(".*", [this, self](const httplib::Request& request, httplib::Response& response) {
      Serve(*self, request, response, {}, {});
    });
    server.Post(".*", [this, self](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader) {
      std::vector<ReceivedPart> parts;
      std::string body;
      if (request.is_multipart_form_data()) {
        reader(
            [&](const httplib::MultipartFormData& header) {
              // Each part header opens a new entry, and the data that follows belongs to it.
              // Content may come in several chunks, hence the append below. Returning false from a
              // callback would abort the reading.
              parts.push_back(ReceivedPart{header.name, header.content_type, header.filename, {}});
              return true;
            },
            [&](const char* data, std::size_t length) {
              if (!parts.empty()) parts.back().bytes.append(data, length);
              return true;
            });
      } else {
        reader([&](const char* data, std::size_t length) {
          body.append(data, length);
          return true;
        });
      }
      Serve(*self, request, response, std::move(parts), std::move(body));
    });
    if (config_.accessLog) {
      server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::cout << request.method << " " << request.path << " " << response.status << std::endl;
      });
    }

    const std::string& host = listener->address.host;
    if (listener->address.port == 0) {
      listener->boundPort = server.bind_to_any_port(host);
    } else if (server.bind_to_port(host, listener->address.port)) {
      listener->boundPort = listener->address.port;
    }
    // Covers both ways to fail: bind_to_any_port returns a negative number, and a failed
    // bind_to_port leaves boundPort at 0.
    if (listener->boundPort <= 0) {
      throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(listener->address.port));
    }
    // cpp-httplib listens with a backlog of 5 (compiled into Debian's shared
    // library): dozens of clients connecting at once would see connections
    // dropped and retried a second later.
    if (listener->listeningSocket >= 0) ::listen(listener->listeningSocket, SOMAXCONN);
    // The thread borrows the server, which must outlive it; Stop joins it before anything is
    // destroyed. The loop below holds Start back until the server is running, so a caller can
    // connect, or call Stop, as soon as Start returns.
    listener->thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ServiceHost::Stop() {
  for (auto& listener : listeners_) {
    // A joinable thread marks a listener that was started, so calling Stop twice or before Start
    // never touches a null server. stop() has to come before join(), because the thread ends only
    // when listen_after_bind returns.
    if (listener->thread.joinable()) {
      listener->server->stop();
      listener->thread.join();
    }
  }
}

std::string ServiceHost::BaseUrl(Service service) const {
  for (const Mount& mount : mounts_) {
    if (mount.service != service) continue;
    const BaseUrlParts& address = mount.listener->address;
    // The bound port replaces the configured one once it is known: with port 0 configured, the URL
    // contains ":0" before Start and the real port afterwards. The port is written out even when
    // it is the scheme's default.
    const int port = mount.listener->boundPort != 0 ? mount.listener->boundPort : address.port;
    return address.scheme + "://" + address.host + ":" + std::to_string(port) + mount.basePath;
  }
  return {};
}

void ServiceHost::SetAnsiCodePage(unsigned codePage) {
  // The atomic store allows a change while requests are being served. Zero is mapped to UTF-8 just
  // as in the constructor.
  ansiCodePage_.store(codePage == 0 ? kUtf8CodePage : codePage);
}

void ServiceHost::Serve(const Listener& listener, const httplib::Request& httpRequest,
                        httplib::Response& response, std::vector<ReceivedPart> parts,
                        std::string body) {
  const Mount* mount = nullptr;
  for (const Mount& candidate : mounts_) {
    if (candidate.listener != &listener || httpRequest.path.rfind(candidate.basePath, 0) != 0) continue;
    // The longest matching base path wins. With mounts "/" and "/pay/" on one listener, "/pay/x"
    // belongs to the second whatever their order; of two equal paths the one mounted first is
    // kept.
    if (!mount || candidate.basePath.size() > mount->basePath.size()) mount = &candidate;
  }
  if (!mount) {
    Apply(NotFound(), response);
    return;
  }

  ReceivedRequest request;
  request.method = httpRequest.method;
  request.service = mount->service;
  request.path = httpRequest.path.substr(mount->basePath.size());
  request.rawQuery = RawQueryOf(httpRequest);
  request.body = std::move(body);
  request.contentType = httpRequest.get_header_value("Content-Type");
  request.parts = std::move(parts);
  // The route is looked up first because its form decides how the query is read. It may be null
  // here, and the hooks still get the request with its fields read as a form.
  const Route* route = FindRoute(request.service, request.path, request.method);
  // Loaded once per request, so that the signature check and the later conversion in Call::Text
  // use the same code page even if SetAnsiCodePage is called in between.
  const unsigned ansiCodePage = ansiCodePage_.load();
  ReadParameters(request, route, config_.settings.keys, decryptor_, ansiCodePage);

  // Both hooks run before the route and trust checks, so they also see requests that will be
  // refused or answered with 404. When the interceptor returns true, the response stays as it left
  // it.
  if (hooks_.observe) hooks_.observe(request);
  if (hooks_.intercept && hooks_.intercept(request, response)) return;
  if (!route) {
    Apply(NotFound(), response);
    return;
  }
  Answer answer;
  if (!RefuseIfUntrusted(*route, request, answer)) {
    ServiceContext context{store_, config_.settings.keys, config_.dataDir, ansiCodePage,
                           [this](Service service) { return BaseUrl(service); }};
    // A store failure is answered in the route's own form. Other standard exceptions become a
    // plain 500, with the detail going only to stderr.
    try {
      answer = route->handle(Call{request, context});
    } catch (const StoreError& error) {
      std::cerr << error.what() << std::endl;
      answer = StoreFailure(*route);
    } catch (const std::exception& error) {
      std::cerr << "orvu-services: " << error.what() << std::endl;
      answer = Answer{500, "internal error"};
    }
  }
  Apply(answer, response);
}

}  // namespace orvu::services
