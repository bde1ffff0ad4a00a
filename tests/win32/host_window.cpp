/*
 * Runs a window on a thread of its own and keeps a record of the messages numbered 34568 to 34583
 * that reach it. The constructor blocks until that thread has tried to create the window; from
 * then on the message loop in Run feeds Procedure, which hands library messages to Record and the
 * stop request to Stall. Both change the shared state under lock_ and then signal arrived_, on
 * which the waiting methods sleep. The destructor ends the loop and joins the thread.
 */
#include "host_window.h"

#include <future>

namespace orvu::win32test {
namespace {

constexpr wchar_t kClassName[] = L"OrvuMemberTestHost";
constexpr UINT kFirstLibraryMessage = 34568;
constexpr UINT kLastLibraryMessage = 34583;
constexpr UINT kStopPumping = WM_APP + 1;  // wParam: milliseconds

// The messages whose wParam, when not 0, is the address of a wide text.
bool CarriesText(UINT message) {
  // Record reads wParam as a pointer for exactly these numbers, so a number that carries a plain
  // value must stay out. 34571, for example, is recorded with its wParam and no text.
  switch (message) {
    case 34569: case 34570: case 34572: case 34573: case 34574: case 34575: case 34577:
    case 34578: case 34583:
      return true;
    default:
      return false;
  }
}

void RegisterClassOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // The class starts with the default procedure; Run puts Procedure in place per window, once
    // the object's address is stored in it.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
  });
}

}  // namespace

HostWindow::HostWindow(std::wstring title) : title_(std::move(title)) {
  RegisterClassOnce();
  std::promise<HWND> created;
  auto ready = created.get_future();
  // Started in the body because lock_, arrived_ and the other members declared after thread_ must
  // exist before Run uses them. If the window can't be created, get() yields null and Handle()
  // stays null.
  thread_ = std::thread([this, &created] { Run(&created); });
  window_ = ready.get();
}

HostWindow::~HostWindow() {
  // Either message ends the loop: WM_QUIT directly, WM_CLOSE by way of WM_DESTROY. The join also
  // waits out a Stall in progress, and is needed even when creation failed, since a joinable
  // std::thread must not be destroyed.
  if (threadId_ != 0) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
}

void HostWindow::Run(std::promise<HWND>* created) {
  threadId_ = GetCurrentThreadId();
  HWND window = CreateWindowExW(0, kClassName, title_.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 320,
                                200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window != nullptr) {
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostWindow::Procedure));
  }
  // Published only after Procedure is installed, so no caller can send to the handle while
  // DefWindowProcW would still swallow library messages. It also makes threadId_ visible to the
  // constructing thread.
  created->set_value(window);
  if (window == nullptr) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Only the owning thread may destroy a window, so it happens here; after WM_CLOSE the window is
  // gone already.
  if (IsWindow(window)) DestroyWindow(window);
}

LRESULT CALLBACK HostWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message >= kFirstLibraryMessage && message <= kLastLibraryMessage) {
    self->Record(message, wParam, lParam);
    return 0;
  }
  if (self != nullptr && message == kStopPumping) {
    self->Stall(std::chrono::milliseconds(wParam));
    return 0;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void HostWindow::Record(UINT message, WPARAM wParam, LPARAM lParam) {
  ReceivedMessage received;
  received.number = message;
  received.wParam = wParam;
  received.lParam = lParam;
  if (CarriesText(message) && wParam != 0) {
    received.text = std::wstring(reinterpret_cast<const wchar_t*>(wParam));
  }
  // The hook is copied under the lock but called without it, so it may itself call Count, Received
  // or OnMessage; lock_ is not recursive.
  std::function<void(const ReceivedMessage&, WPARAM, LPARAM)> hook;
  {
    std::lock_guard guard(lock_);
    hook = hook_;
  }
  if (hook) hook(received, wParam, lParam);
  {
    // Stored after the hook has run, so a thread that WaitFor wakes can rely on the hook's
    // effects.
    std::lock_guard guard(lock_);
    received_.push_back(std::move(received));
  }
  arrived_.notify_all();
}

void HostWindow::Stall(std::chrono::milliseconds duration) {
  {
    std::lock_guard guard(lock_);
    pumping_ = false;
    stoppedAt_ = std::chrono::steady_clock::now();
  }
  arrived_.notify_all();
  Sleep(static_cast<DWORD>(duration.count()));
  {
    std::lock_guard guard(lock_);
    pumping_ = true;
  }
  arrived_.notify_all();
}

std::chrono::steady_clock::time_point HostWindow::StopPumping(std::chrono::milliseconds duration) {
  std::unique_lock guard(lock_);
  // Posted with lock_ held: Stall needs the lock to clear pumping_, so it can't do that before the
  // wait below releases it. Calling this on the window thread would block for good, as that thread
  // runs Stall.
  PostMessageW(window_, kStopPumping, static_cast<WPARAM>(duration.count()), 0);
  arrived_.wait(guard, [this] { return !pumping_; });
  return stoppedAt_;
}

bool HostWindow::Pumping() {
  std::lock_guard guard(lock_);
  return pumping_;
}

bool HostWindow::WaitPumping(std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  return arrived_.wait_for(guard, timeout, [this] { return pumping_; });
}

void HostWindow::OnMessage(std::function<void(const ReceivedMessage&, WPARAM, LPARAM)> hook) {
  std::lock_guard guard(lock_);
  hook_ = std::move(hook);
}

std::optional<std::vector<ReceivedMessage>> HostWindow::WaitFor(
    const Match& match, std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  std::vector<ReceivedMessage> found;
  // Each wake-up scans the whole record again, so messages that came before the call count too and
  // none are used up; call Clear to wait for new ones. The match runs under lock_ and must not
  // call back into this object.
  const bool arrived = arrived_.wait_for(guard, timeout, [&] {
    found.clear();
    for (const auto& message : received_) {
      if (match(message)) found.push_back(message);
      if (found.size() == count) return true;
    }
    return false;
  });
  if (!arrived) return std::nullopt;
  return found;
}

std::optional<ReceivedMessage> HostWindow::WaitFor(std::uint32_t number,
                                                   std::chrono::milliseconds timeout) {
  auto found = WaitFor([number](const ReceivedMessage& m) { return m.number == number; }, 1, timeout);
  if (!found) return std::nullopt;
  return found->front();
}

std::optional<ReceivedMessage> HostWindow::WaitFor(std::uint32_t number, LPARAM lParam,
                                                   std::chrono::milliseconds timeout) {
  auto found = WaitFor(
      [number, lParam](const ReceivedMessage& m) { return m.number == number && m.lParam == lParam; },
      1, timeout);
  if (!found) return std::nullopt;
  return found->front();
}

std::vector<ReceivedMessage> HostWindow::Received() {
  std::lock_guard guard(lock_);
  return received_;
}

std::size_t HostWindow::Count(const Match& match) {
  std::lock_guard guard(lock_);
  std::size_t count = 0;
  for (const auto& message : received_) count += match(message) ? 1 : 0;
  return count;
}

std::size_t HostWindow::Count(std::uint32_t number) {
  return Count([number](const ReceivedMessage& m) { return m.number == number; });
}

void HostWindow::Clear() {
  std::lock_guard guard(lock_);
  received_.clear();
}

}  // namespace orvu::win32test
