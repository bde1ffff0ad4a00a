/*
 * Binds a TCP socket to a loopback port and brings it into the state the mode asks for.
 * Connections kept in held_ stay open until the destructor closes them.
 */
#include "tests/support/loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvu::testing {

LoopbackPort::LoopbackPort(Mode mode) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
  // The port is left at 0, so the kernel picks a free one and getsockname reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0) return;
  if (mode == Mode::Silent && ::listen(socket_, 64) != 0) return;
  if (mode == Mode::Backlogged && ::listen(socket_, 0) != 0) return;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
  // Connections of our own, never accepted, fill the queue: the kernel
  // drops the next connection's handshake, as a black-holed network does.
  for (int i = 0; mode == Mode::Backlogged && i < 4; ++i) {
    // Non-blocking, because a connect to the full queue would otherwise wait here.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (filler < 0) break;
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
    held_.push_back(filler);
  }
}

LoopbackPort::~LoopbackPort() {
  for (int connection : held_) ::close(connection);
  if (socket_ >= 0) ::close(socket_);
}

void LoopbackPort::AcceptAndHold(std::size_t count) {
  // `count` is a total: with two connections held, 3 accepts one more. Each accept blocks until a
  // client connects.
  while (held_.size() < count) {
    const int connection = ::accept(socket_, nullptr, nullptr);
    if (connection < 0) return;
    held_.push_back(connection);
  }
}

}  // namespace orvu::testing
