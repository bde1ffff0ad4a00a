// The library as a host application runs it: a host window of the
// platform layer, NetSDK_Init with its title, the endpoints pointed at the
// reference services. The window belongs to the thread that measures and
// is pumped only while that thread waits for messages, as a host's own
// thread would pump it; each message is stamped in the window procedure
// the moment it runs, with no other thread to wake.
#ifndef ORVU_BENCH_LIBRARY_SESSION_H
#define ORVU_BENCH_LIBRARY_SESSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"

namespace orvu::bench {

struct Arrival {
  std::uint32_t number = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  Clock::time_point at;
};

class LibrarySession {
 public:
  // Starts the library and waits for the reward fetch of its start-up.
  // Everything else must be called on the same thread.
  explicit LibrarySession(const ServiceEndpoints& endpoints);
  ~LibrarySession();
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  // Forgets the messages so far.
  void Clear();
  // Pumps the window until `count` messages have arrived since the last
  // Clear (or the time is up) and returns them.
  std::vector<Arrival> WaitFor(std::size_t count,
                               std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  static intptr_t Procedure(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam);

  std::u16string title_ = u"OrvuMember bench host";
  void* window_ = nullptr;
  std::vector<Arrival> arrivals_;
  std::u16string lastText_;  // the host's copy of the latest text payload
};

}  // namespace orvu::bench

#endif
