// A real top-level window of the test host, owned by a thread of its own
// that pumps its messages, and a record of every library message it
// handled (text payloads copied while the message is handled).
#ifndef ORVU_TESTS_WIN32_HOST_WINDOW_H
#define ORVU_TESTS_WIN32_HOST_WINDOW_H

#include <windows.h>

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

namespace orvu::win32test {

struct ReceivedMessage {
  std::uint32_t number = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::optional<std::wstring> text;  // the payload text, for messages that carry one
};

class HostWindow {
 public:
  explicit HostWindow(std::wstring title);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // The title text to give NetSDK_Init; stays valid while the window lives.
  wchar_t* Title() { return title_.data(); }
  HWND Handle() const { return window_; }

  // Called on the window thread while a library message is being handled
  // (after its payload was copied), for checks that need the live payload.
  void OnMessage(std::function<void(const ReceivedMessage&, WPARAM, LPARAM)> hook);

  using Match = std::function<bool(const ReceivedMessage&)>;
  // Waits until `count` messages that match have arrived in all; returns
  // the first `count` of them, or nullopt after the time-out.
  std::optional<std::vector<ReceivedMessage>> WaitFor(const Match& match, std::size_t count,
                                                      std::chrono::milliseconds timeout);
  std::optional<ReceivedMessage> WaitFor(std::uint32_t number, std::chrono::milliseconds timeout);
  std::optional<ReceivedMessage> WaitFor(std::uint32_t number, LPARAM lParam,
                                         std::chrono::milliseconds timeout);
  // Makes the window's thread stop pumping messages for `duration`: it
  // sleeps in its window procedure. Returns when it has stopped, with the
  // time it did; Pumping() is false until it pumps again.
  std::chrono::steady_clock::time_point StopPumping(std::chrono::milliseconds duration);
  bool Pumping();
  bool WaitPumping(std::chrono::milliseconds timeout);

  std::vector<ReceivedMessage> Received();
  std::size_t Count(const Match& match);
  std::size_t Count(std::uint32_t number);
  void Clear();

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run(std::promise<HWND>* created);
  void Record(UINT message, WPARAM wParam, LPARAM lParam);
  void Stall(std::chrono::milliseconds duration);

  std::wstring title_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<ReceivedMessage> received_;
  bool pumping_ = true;
  std::chrono::steady_clock::time_point stoppedAt_;
  std::function<void(const ReceivedMessage&, WPARAM, LPARAM)> hook_;
};

}  // namespace orvu::win32test

#endif  // ORVU_TESTS_WIN32_HOST_WINDOW_H
