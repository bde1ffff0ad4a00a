// A host for the tests: a real host window of the platform stand-in, pumped
// on its own thread, that records every message it receives together with
// a copy of the text payload taken while the message is handled.
#ifndef ORVU_TESTS_TEST_HOST_H
#define ORVU_TESTS_TEST_HOST_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvumember/netsdk.h"

namespace orvu::testing {

struct RecordedMessage {
  std::uint32_t number = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  bool hasText = false;
  std::u16string text;  // the UTF-16 payload, copied during the message
};

// Whether a message carries a UTF-16 text in wParam.
bool CarriesWideText(std::uint32_t number, std::uintptr_t wParam);

class TestHost {
 public:
  explicit TestHost(std::u16string title);
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // Stable for the host's lifetime, as NetSDK_Init requires.
  NetChar* Title() { return title_.data(); }
  // The host window, as NetHost_CreateWindow gave it.
  void* Window() const { return window_; }

  // Waits until at least `count` messages have arrived (or the time is up)
  // and returns everything received so far.
  std::vector<RecordedMessage> WaitForMessages(std::size_t count,
                                               std::chrono::milliseconds timeout =
                                                   std::chrono::seconds(20));
  std::vector<RecordedMessage> Messages();
  // The first message of `number` (and `lParam`, unless -1) at index
  // `from` or later, waited for up to `timeout`; `from` then points past it
  // (and stays where it was when none came).
  std::optional<RecordedMessage> AwaitMessage(std::size_t& from, std::uint32_t number,
                                              std::intptr_t lParam = -1,
                                              std::chrono::milliseconds timeout =
                                                  std::chrono::seconds(20));
  void Clear();

  // A message of the test's own (kFence), sent straight to the window from
  // the calling thread. The window handles sends in order, so once it has
  // arrived everything sent to the window before it has too. False when it
  // was not delivered (the window counts as hung).
  static constexpr std::uint32_t kFence = 0x7FFF;
  bool SendFence();
  // The messages recorded before the first fence (a test failure when no
  // fence has arrived).
  std::vector<RecordedMessage> BeforeFence();

  // Runs on the window thread while a message is handled, before it is recorded.
  void SetHandler(std::function<void(const RecordedMessage&)> handler);
  // Stops pumping for a while: the window thread sleeps without looking at
  // its messages, so that it counts as hung after the threshold.
  void Freeze(std::chrono::milliseconds duration);

 private:
  static intptr_t Procedure(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void Run(std::promise<void>* ready);

  std::u16string title_;
  void* window_ = nullptr;  // set before the constructor returns
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> freezeMs_{0};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<RecordedMessage> messages_;
  std::function<void(const RecordedMessage&)> handler_;
};

}  // namespace orvu::testing

#endif
