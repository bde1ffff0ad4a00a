// The queue behind every worker: what has started is never dropped, what
// waits behind it is dropped at a stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "workers/operation_queue.h"

namespace orvu {
namespace {

TEST(OperationQueueTest, AnOperationPostedToAnIdleQueueRunsEvenWhenStoppedAtOnce) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> ran{0};
    OperationQueue queue;
    queue.Post([&] { ++ran; });
    queue.Stop();   // before its thread may have begun
    queue.Close();
    EXPECT_EQ(ran.load(), 1) << "round " << round;
  }
}

TEST(OperationQueueTest, OperationsWaitingBehindTheRunningOneAreDroppedAtAStop) {
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  std::atomic<int> later{0};
  OperationQueue queue;
  queue.Post([&] {
    started = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  queue.Post([&] { ++later; });
  queue.Post([&] { ++later; });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  queue.Stop();
  queue.Post([&] { ++later; });  // taken no more
  release = true;
  queue.Close();
  EXPECT_EQ(later.load(), 0);
}

TEST(OperationQueueTest, OperationsRunOneAfterAnotherInPostOrder) {
  std::vector<int> order;
  std::atomic<int> running{0};
  bool overlapped = false;
  {
    OperationQueue queue;
    for (int i = 0; i < 20; ++i) {
      queue.Post([&, i] {
        if (++running > 1) overlapped = true;
        order.push_back(i);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --running;
      });
    }
    while (queue.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace orvu
