// The three services on cpp-httplib: one listener per distinct scheme,
// host and port of the base URLs (the pay and reader-user services share
// one when their URLs do), every request read into a ReceivedRequest,
// shown to the observer, offered to the interceptor and otherwise answered
// by its route's handler.
#ifndef ORVU_SERVICES_SERVICE_HOST_H
#define ORVU_SERVICES_SERVICE_HOST_H

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/exchange.h"
#include "services/param_decryption.h"
#include "services/settings.h"
#include "services/store.h"

namespace orvu::services {

class ServiceHost {
 public:
  struct Config {
    // Base URLs with port 0 listen on an ephemeral port, which BaseUrl reports.
    ServiceSettings settings;
    std::string dataDir;
    unsigned ansiCodePage = 0;  // 0: UTF-8 (65001)
    bool accessLog = false;     // one line per request on stdout (method, path, status)
  };
  struct Hooks {
    std::function<void(const ReceivedRequest&)> observe;
    // Returns true when it has answered the request itself.
    std::function<bool(const ReceivedRequest&, httplib::Response&)> intercept;
  };

  // Opens the store and loads the keys; throws std::runtime_error.
  explicit ServiceHost(Config config, Hooks hooks = {});
  ~ServiceHost();
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;

  // Binds every listener and serves on threads of its own; throws when a
  // port cannot be bound or the certificate does not load.
  void Start();
  // Stops serving and waits for the listeners' threads.
  void Stop();

  std::string BaseUrl(Service service) const;
  // The clients' ANSI code page from the next request on; 0: UTF-8.
  void SetAnsiCodePage(unsigned codePage);
  Store& GetStore() { return store_; }
  const ParamDecryptor& Decryptor() const { return decryptor_; }
  const ServiceSettings& Settings() const { return config_.settings; }
  const std::string& DataDir() const { return config_.dataDir; }

 private:
  struct Listener;
  struct Mount {
    Service service;
    std::string basePath;  // "/passport/"
    Listener* listener;
  };

  void Serve(const Listener& listener, const httplib::Request& httpRequest,
             httplib::Response& response, std::vector<ReceivedPart> parts, std::string body);

  Config config_;
  std::atomic<unsigned> ansiCodePage_;
  Hooks hooks_;
  Store store_;
  ParamDecryptor decryptor_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<Mount> mounts_;
};

}  // namespace orvu::services

#endif
