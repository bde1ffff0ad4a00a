// A loopback port on which nothing listens: bound, never listening, so every
// connection to it is refused for as long as the object lives.
#ifndef ORVU_TESTS_REFUSING_PORT_H
#define ORVU_TESTS_REFUSING_PORT_H

namespace orvu::testing {

class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int Port() const { return port_; }  // 0 when no port could be had

 private:
  int socket_;
  int port_ = 0;
};

}  // namespace orvu::testing

#endif
