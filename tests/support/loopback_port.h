// A TCP socket on an ephemeral loopback port, for services that misbehave
// below HTTP: one that refuses every connection (bound, never listening),
// or one that takes connections and never answers them.
#ifndef ORVU_TESTS_LOOPBACK_PORT_H
#define ORVU_TESTS_LOOPBACK_PORT_H

#include <cstddef>
#include <vector>

namespace orvu::testing {

class LoopbackPort {
 public:
  enum class Mode { Refusing, Silent };

  explicit LoopbackPort(Mode mode);
  ~LoopbackPort();
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;

  int Port() const { return port_; }  // 0: no socket could be set up
  // Silent: accepts `count` connections and keeps them open, unanswered.
  void AcceptAndHold(std::size_t count);

 private:
  int socket_;
  int port_ = 0;
  std::vector<int> held_;
};

}  // namespace orvu::testing

#endif
