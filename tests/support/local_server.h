// An HTTP or HTTPS server of the tests on a loopback port of its own.
#ifndef ORVU_TESTS_LOCAL_SERVER_H
#define ORVU_TESTS_LOCAL_SERVER_H

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace orvu::testing {

// The folder of the development credentials that the build generated.
std::string CredentialsDir();
std::string ReadTextFile(const std::string& path);
// PEM of the CA that signs the test servers' certificate.
std::string DevCaPem();

class LocalServer {
 public:
  enum class Scheme {
    Http,
    Https,           // certificate of the development CA, for 127.0.0.1
    HttpsUntrusted,  // certificate of a CA that nothing trusts
  };

  explicit LocalServer(Scheme scheme = Scheme::Http);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Register handlers before Start.
  httplib::Server& Server() { return *server_; }
  void Start();
  void Stop();
  int Port() const { return port_; }
  // "http://127.0.0.1:PORT/" or "https://...".
  std::string BaseUrl() const;

 private:
  Scheme scheme_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace orvu::testing

#endif
