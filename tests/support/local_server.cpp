/*
 * Runs an httplib server on a thread of its own. The constructor picks the plain or TLS server,
 * Start binds it and returns once it is running, and Stop ends the listening and joins the thread.
 * The destructor calls Stop, since destroying a joinable std::thread ends the process. BaseUrl is
 * meaningful only after Start has set the port.
 */
#include "tests/support/local_server.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvu::testing {

std::string CredentialsDir() { return ORVU_TEST_CREDENTIALS_DIR; }

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DevCaPem() { return ReadTextFile(CredentialsDir() + "/dev-ca.pem"); }

LocalServer::LocalServer(Scheme scheme) : scheme_(scheme) {
  const std::string dir = CredentialsDir();
  switch (scheme) {
    case Scheme::Http:
      server_ = std::make_unique<httplib::Server>();
      break;
    case Scheme::Https:
      server_ = std::make_unique<httplib::SSLServer>((dir + "/server.pem").c_str(),
                                                     (dir + "/server.key").c_str());
      break;
    case Scheme::HttpsUntrusted:
      server_ = std::make_unique<httplib::SSLServer>((dir + "/untrusted-server.pem").c_str(),
                                                     (dir + "/untrusted-server.key").c_str());
      break;
  }
  if (!server_->is_valid()) throw std::runtime_error("test server could not load its certificate");
}

LocalServer::~LocalServer() { Stop(); }

void LocalServer::Start() {
  // Binding before the thread starts makes the port known here and lets a failure reach the caller
  // as an exception.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The joinable check makes a second call, or one without Start, do nothing.
void LocalServer::Stop() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string LocalServer::BaseUrl() const {
  return std::string(scheme_ == Scheme::Http ? "http" : "https") + "://127.0.0.1:" +
         std::to_string(port_) + "/";
}

}  // namespace orvu::testing
