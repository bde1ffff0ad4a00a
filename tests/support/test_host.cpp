/*
 * Runs a host window on its own thread and turns each message it handles into a record that tests
 * can wait for. Run creates the window and pumps it until the destructor asks it to stop;
 * Procedure copies the payload, calls the test's handler and appends the record. The record list
 * and the handler are shared between threads under lock_, and changed_ wakes the waiting tests
 * after each append.
 */
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/host_windows.h"

namespace orvu::testing {

// A zero wParam gives false even for the listed numbers, so Procedure does not read text through a
// null pointer.
bool CarriesWideText(std::uint32_t number, std::uintptr_t wParam) {
  switch (number) {
    case WM_NETSDK_REGISTER:
    case WM_NETSDK_LOGIN:
    case WM_NETSDK_WEBPAGE:
    case WM_NETSDK_GETAUTH:
    case WM_NETSDK_RESETPWD:
    case WM_NETSDK_CHECKEMAIL:
    case WM_NETSDK_FEEDBACK:
    case WM_NETSDK_USERINFO:
    case WM_NETSDK_OFFICEUSERINFO:
      return wParam != 0;
    default:
      return false;
  }
}

TestHost::TestHost(std::u16string title) : title_(std::move(title)) {
  std::promise<void> ready;
  auto started = ready.get_future();
  thread_ = std::thread([this, &ready] { Run(&ready); });
  // The wait keeps the local promise alive until Run has signalled it, and makes window_ readable
  // without a lock afterwards.
  started.wait();
}

TestHost::~TestHost() {
  // The loop sees the flag only between pumps, so a freeze in progress delays the join. Joining
  // here ends the thread before the members it uses are destroyed.
  stop_ = true;
  thread_.join();
}

void TestHost::Run(std::promise<void>* ready) {
  void* window = NetHost_CreateWindow(title_.c_str(), &TestHost::Procedure, this);
  window_ = window;
  ready->set_value();
  while (!stop_) {
    // Taking the value and resetting it to zero in one step makes each Freeze call count once.
    if (const long long frozen = freezeMs_.exchange(0); frozen > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(frozen));
    }
    NetHost_PumpMessages(window, 20);
  }
  NetHost_DestroyWindow(window);
}

intptr_t TestHost::Procedure(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* host = static_cast<TestHost*>(user);
  RecordedMessage record;
  record.number = message;
  record.wParam = wParam;
  record.lParam = lParam;
  if (CarriesWideText(message, wParam)) {
    record.hasText = true;
    record.text = reinterpret_cast<const char16_t*>(wParam);
  }
  std::function<void(const RecordedMessage&)> handler;
  {
    std::lock_guard guard(host->lock_);
    handler = host->handler_;
  }
  // The handler runs on a copy with lock_ released, so it may call Messages or SetHandler without
  // deadlocking.
  if (handler) handler(record);
  {
    std::lock_guard guard(host->lock_);
    host->messages_.push_back(std::move(record));
  }
  host->changed_.notify_all();
  return 0;
}

std::vector<RecordedMessage> TestHost::WaitForMessages(std::size_t count,
                                                       std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  // Messages already recorded count at once. On a timeout the result simply holds fewer than
  // `count`, so callers check its size.
  changed_.wait_for(guard, timeout, [&] { return messages_.size() >= count; });
  return messages_;
}

std::optional<RecordedMessage> TestHost::AwaitMessage(std::size_t& from, std::uint32_t number,
                                                      std::intptr_t lParam,
                                                      std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  std::optional<RecordedMessage> found;
  // Each wakeup scans again from `from`: starting at 2 with a match at index 4, it returns that
  // record and leaves `from` at 5. Clear restarts the indexes, so an older `from` would then skip
  // messages.
  changed_.wait_for(guard, timeout, [&] {
    for (std::size_t i = from; i < messages_.size(); ++i) {
      const RecordedMessage& message = messages_[i];
      if (message.number == number && (lParam == -1 || message.lParam == lParam)) {
        found = message;
        from = i + 1;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<RecordedMessage> TestHost::Messages() {
  std::lock_guard guard(lock_);
  return messages_;
}

void TestHost::Clear() {
  std::lock_guard guard(lock_);
  messages_.clear();
}

bool TestHost::SendFence() {
  return platform::SendMessageAbortIfHung(reinterpret_cast<platform::WindowHandle>(window_), kFence, 0, 0);
}

std::vector<RecordedMessage> TestHost::BeforeFence() {
  std::vector<RecordedMessage> before;
  for (const RecordedMessage& message : Messages()) {
    if (message.number == kFence) return before;
    before.push_back(message);
  }
  // The failure is non-fatal, and the caller still gets the full list.
  ADD_FAILURE() << "no fence has arrived";
  return before;
}

void TestHost::SetHandler(std::function<void(const RecordedMessage&)> handler) {
  std::lock_guard guard(lock_);
  handler_ = std::move(handler);
}

void TestHost::Freeze(std::chrono::milliseconds duration) { freezeMs_ = duration.count(); }

}  // namespace orvu::testing
