// The wake of a transfer that waits for something other than its sockets:
// a Wakeup that goes while the clean-up calls its wake waits for the call,
// so the wake never touches what its waiter has already let go of.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "net/transfer_end.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;

TEST(TransferEndTest, AWakeupGoesOnlyOnceItsWakeUnderWayHasReturned) {
  TransferEnd end;
  std::atomic<bool> entered{false};
  std::atomic<bool> returned{false};
  std::optional<TransferEnd::Wakeup> wakeup;
  wakeup.emplace(end, [&] {
    entered = true;
    std::this_thread::sleep_for(300ms);
    returned = true;
  });
  std::thread cleanUp([&end] { end.EndAll(TransferEnd::Clock::now()); });
  while (!entered) std::this_thread::sleep_for(1ms);
  wakeup.reset();
  EXPECT_TRUE(returned);
  cleanUp.join();
}

}  // namespace
}  // namespace orvu
