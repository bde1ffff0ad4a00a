// The library as a host application runs it: a host window of the
// platform layer, NetSDK_Init with its title, the endpoints pointed at the
// reference services. Every message the window receives is stamped with
// the moment its window procedure ran.
#ifndef ORVU_BENCH_LIBRARY_SESSION_H
#define ORVU_BENCH_LIBRARY_SESSION_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "bench/measure.h"
#include "net/service_endpoints.h"
#include "tests/support/test_host.h"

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
  explicit LibrarySession(const ServiceEndpoints& endpoints);
  ~LibrarySession();
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  // Forgets the messages so far.
  void Clear();
  // Waits until `count` messages have arrived since the last Clear (or the
  // time is up) and returns them.
  std::vector<Arrival> WaitFor(std::size_t count,
                               std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  void Record(const testing::RecordedMessage& message);

  testing::TestHost host_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Arrival> arrivals_;
};

}  // namespace orvu::bench

#endif
