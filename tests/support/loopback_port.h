// A TCP socket on an ephemeral loopback port, for services that misbehave
// below HTTP: one that refuses every connection (bound, never listening),
// one that takes connections and never answers them, or one whose queue of
// connections is full, so that a new connection stalls in its handshake.
#ifndef ORVU_TESTS_LOOPBACK_PORT_H
#define ORVU_TESTS_LOOPBACK_PORT_H

#include <cstddef>
#include <vector>

namespace orvu::testing {

class LoopbackPort {
 public:
  enum class Mode { Refusing, Silent, Backlogged };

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
