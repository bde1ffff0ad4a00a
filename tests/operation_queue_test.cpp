// The queue behind every worker: what has started is never dropped, what
// waits behind it is dropped at a stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/test_control.h"
#include "workers/operation_queue.h"

namespace orvu {
namespace {

TEST(OperationQueueTest, AnOperationPostedToAnIdleQueueRunsEvenWhenStoppedAtOnce) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> ran{0};
    OperationQueue queue;
    EXPECT_TRUE(queue.Post([&] { ++ran; }));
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
  EXPECT_TRUE(queue.Post([&] {
    started = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  EXPECT_TRUE(queue.Post([&] { ++later; }));
  EXPECT_TRUE(queue.Post([&] { ++later; }));
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  queue.Stop();
  EXPECT_TRUE(queue.Post([&] { ++later; }));  // taken no more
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
      EXPECT_TRUE(queue.Post([&, i] {
        if (++running > 1) overlapped = true;
        order.push_back(i);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --running;
      }));
    }
    queue.Finish();  // runs all that waits
  }
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST(OperationQueueTest, OneThreadRunsEveryOperationAndSleepsBetweenThem) {
  std::vector<std::thread::id> ranOn;
  {
    OperationQueue queue;
    for (int i = 0; i < 5; ++i) {
      // Each post comes once the one before has run and the thread has
      // had time to go back to sleep.
      std::promise<void> ran;
      EXPECT_TRUE(queue.Post([&] {
        ranOn.push_back(std::this_thread::get_id());
        ran.set_value();
      }));
      ran.get_future().wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_EQ(ranOn.size(), 5u);
  for (const std::thread::id& id : ranOn) EXPECT_EQ(id, ranOn[0]);
  EXPECT_NE(ranOn[0], std::this_thread::get_id());
}

TEST(OperationQueueTest, APostWithoutAThreadFailsAndTheNextOneRuns) {
  std::atomic<int> ran{0};
  OperationQueue queue;
  platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, true);
  EXPECT_FALSE(queue.Post([&] { ++ran; }));
  // Nothing counts as running: the next post is handed over, not queued
  // behind an operation that never comes.
  platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, false);
  EXPECT_TRUE(queue.Post([&] { ran += 10; }));
  queue.Close();
  EXPECT_EQ(ran.load(), 10);
}

TEST(OperationQueueTest, FinishRunsWhatWaitsAndCloseEndsAnIdleThread) {
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  OperationQueue queue;
  EXPECT_TRUE(queue.Post([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++ran;
  }));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(queue.Post([&] { ++ran; }));
  std::thread finisher([&] { queue.Finish(); });
  release = true;
  finisher.join();
  EXPECT_EQ(ran.load(), 4);
  EXPECT_TRUE(queue.Post([&] { ++ran; }));  // ignored once closed
  EXPECT_EQ(ran.load(), 4);
}

}  // namespace
}  // namespace orvu
