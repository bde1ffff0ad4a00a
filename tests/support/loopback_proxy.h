// A real HTTP proxy (Debian's tinyproxy) on a loopback port for one test,
// with its access log read back: which requests went through it.
//
//   LoopbackProxy proxy;                       // or LoopbackProxy({"user", "pass"})
//   ... transfers through proxy.Address() ...
//   proxy.Requests();  // {"GET http://127.0.0.1:4711/reader/...", "CONNECT 127.0.0.1:4712"}
#ifndef ORVU_TESTS_LOOPBACK_PROXY_H
#define ORVU_TESTS_LOOPBACK_PROXY_H

#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace orvu::testing {

class LoopbackProxy {
 public:
  struct Credentials {
    std::string user;  // empty: the proxy asks for none
    std::string password;
  };
  explicit LoopbackProxy(Credentials required = {});
  ~LoopbackProxy();
  LoopbackProxy(const LoopbackProxy&) = delete;
  LoopbackProxy& operator=(const LoopbackProxy&) = delete;

  bool Running() const { return pid_ > 0; }
  int Port() const { return port_; }
  // "http://127.0.0.1:PORT", or with "user:password@" before the host.
  std::string Address(const Credentials& credentials = {}) const;
  // The request lines it logged, in order, without the HTTP version:
  // "GET http://host:port/path?query", "POST ...", "CONNECT host:port".
  std::vector<std::string> Requests() const;
  // From now on Requests() holds only the requests that come after this.
  void ClearRequests() { skipped_ += Requests().size(); }

 private:
  ScratchFolder folder_{"orvu-proxy"};
  int port_ = 0;
  pid_t pid_ = -1;
  std::size_t skipped_ = 0;  // requests before the last ClearRequests
};

// How many of `requests` start with `prefix`.
std::size_t CountStartingWith(const std::vector<std::string>& requests, const std::string& prefix);

}  // namespace orvu::testing

#endif
