// The window-manager stand-in on Linux: host windows with titles, found by
// title and sent messages that their owner thread dispatches while it pumps.
// Each window also has an eventfd, readable while messages wait for it, so
// that a host with an event loop of its own pumps only when there is work.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/host_windows.h"
#include "platform/test_control.h"

namespace orvu::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kHungThreshold{5000};
constexpr std::chrono::milliseconds kHungSendTimeout{100};

struct PendingMessage {
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  // What wParam or lParam point to: it goes with the message, so the
  // procedure can read it even after its sender has given up.
  std::shared_ptr<const void> payload;
  bool started = false;
  bool done = false;
  // Only this message's sender waits on it: a finished message wakes its
  // own sender and nobody else.
  std::condition_variable finished;
};

// The table's lock, held by the caller of the helpers that take it.
using TableLock = std::unique_lock<std::mutex>;
void AssertHeld(const TableLock& held);

// The window's event source: readable exactly while its queue is not empty.
// Every change of the queue is followed by Sync, under the table lock
// (which the caller holds: it has the window from the table).
class QueueSignal {
 public:
  QueueSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~QueueSignal() { Close(); }
  QueueSignal(const QueueSignal&) = delete;
  QueueSignal& operator=(const QueueSignal&) = delete;

  int Fd() const { return fd_; }
  void Sync(const TableLock& held, bool messagesWait) {
    AssertHeld(held);
    if (fd_ < 0 || messagesWait == signalled_) return;
    std::uint64_t value = 1;
    const ssize_t done = messagesWait ? write(fd_, &value, sizeof value) : read(fd_, &value, sizeof value);
    if (done == sizeof value) signalled_ = messagesWait;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    signalled_ = false;
  }

 private:
  int fd_;
  bool signalled_ = false;
};

struct Window {
  std::u16string title;
  NetHostWndProc proc = nullptr;
  void* user = nullptr;
  std::thread::id owner;
  std::deque<std::shared_ptr<PendingMessage>> queue;
  bool waitingInPump = false;     // the owner is inside the pump, idle
  bool dispatching = false;       // the owner is inside the window procedure
  Clock::time_point lastActivity;  // the owner last took or finished a message
  std::condition_variable arrived;  // the owner waits on it for messages
  QueueSignal signal;
  // The host asked for the event fd: it waits for messages in a loop of its
  // own, so an empty queue means the owner is idle, not hung.
  bool eventDriven = false;
};

struct WindowTable {
  std::mutex lock;
  std::uintptr_t next = 1;
  std::map<std::uintptr_t, std::shared_ptr<Window>> live;  // in creation order
};

// Never destroyed: a host that leaves main without NetSDK_CleanUp still
// has the library's threads sending while the exit handlers run.
WindowTable& Table() {
  static WindowTable* table = new WindowTable;
  return *table;
}

void AssertHeld(const TableLock& held) {
  assert(held.owns_lock() && held.mutex() == &Table().lock);
  (void)held;
}

// FindWindowW compares titles without regard to case.
char16_t FoldCase(char16_t unit) {
  if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit + 32);
  if ((unit >= 0xC0 && unit <= 0xDE && unit != 0xD7)) return static_cast<char16_t>(unit + 32);
  if (unit >= 0x391 && unit <= 0x3A9) return static_cast<char16_t>(unit + 32);  // Greek
  if (unit >= 0x410 && unit <= 0x42F) return static_cast<char16_t>(unit + 32);  // Cyrillic
  return unit;
}

bool TitlesEqual(const std::u16string& a, const NetChar* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == 0 || FoldCase(a[i]) != FoldCase(static_cast<char16_t>(b[i]))) return false;
  }
  return b[i] == 0;
}

bool IsHung(const TableLock& held, const Window& window, Clock::time_point now) {
  AssertHeld(held);
  if (window.eventDriven && window.queue.empty() && !window.dispatching) return false;
  return !window.waitingInPump && now - window.lastActivity > Scaled(kHungThreshold);
}

// The earliest moment at which the owner may count as hung, judged by what
// the table says now. An owner idle in a pump (its own or ours) must first
// take a message or leave, which restarts its clock.
Clock::time_point EarliestHung(const TableLock& held, const Window& window,
                               Clock::time_point now) {
  AssertHeld(held);
  const bool idle = window.waitingInPump ||
                    (window.eventDriven && window.queue.empty() && !window.dispatching);
  return (idle ? now : window.lastActivity) + Scaled(kHungThreshold);
}

std::shared_ptr<Window> Lookup(const TableLock& held, std::uintptr_t handle) {
  AssertHeld(held);
  auto found = Table().live.find(handle);
  return found == Table().live.end() ? nullptr : found->second;
}

}  // namespace

WindowHandle FindWindowByTitle(const NetChar* title) {
  if (title == nullptr) return 0;
  const std::lock_guard guard(Table().lock);
  for (const auto& [handle, window] : Table().live) {
    if (TitlesEqual(window->title, title)) return handle;
  }
  return 0;
}

bool SendMessageAbortIfHung(WindowHandle handle, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam, std::shared_ptr<const void> payload) {
  TableLock guard(Table().lock);
  std::shared_ptr<Window> window = Lookup(guard, handle);
  if (!window) return false;
  if (window->owner == std::this_thread::get_id()) {
    // A send from the owner thread calls the procedure directly.
    NetHostWndProc proc = window->proc;
    void* user = window->user;
    guard.unlock();
    proc(user, message, wParam, lParam);
    return true;
  }
  if (IsHung(guard, *window, Clock::now())) return false;

  auto pending = std::make_shared<PendingMessage>();
  pending->message = message;
  pending->wParam = wParam;
  pending->lParam = lParam;
  pending->payload = std::move(payload);
  // An event-driven owner was idle in its own loop until now: the hung
  // threshold counts from the moment a message waits for it.
  if (window->eventDriven && window->queue.empty()) window->lastActivity = Clock::now();
  window->queue.push_back(pending);
  window->signal.Sync(guard, true);
  // Only an owner that waits inside our pump needs waking; it is woken
  // after the lock is let go, so that it does not wake into a held lock.
  const bool wakeOwner = window->waitingInPump;
  guard.unlock();
  if (wakeOwner) window->arrived.notify_one();
  guard.lock();

  const auto start = Clock::now();
  while (!pending->done) {
    const auto now = Clock::now();
    // Abort-if-hung: no time-out while the owner keeps pumping; give up
    // once it counts as hung and the 100 ms have passed.
    if (!Lookup(guard, handle) || (IsHung(guard, *window, now) && now - start >= kHungSendTimeout)) {
      if (!pending->started) {
        auto& queue = window->queue;
        queue.erase(std::remove(queue.begin(), queue.end(), pending), queue.end());
        window->signal.Sync(guard, !queue.empty());
      }
      return false;
    }
    // Woken when the message is done or the window goes; otherwise it looks
    // again when the owner could first count as hung.
    const auto recheck = std::max(start + kHungSendTimeout, EarliestHung(guard, *window, now));
    pending->finished.wait_until(guard, recheck + std::chrono::milliseconds(1));
  }
  return true;
}

// A message whose sender gave up either never reaches the procedure or
// holds its own payload until the procedure returns: nothing is left.
void ReleaseAbandonedPayloads() {}

// --- The host's side: its windows and its pump ---------------------------------

WindowHandle CreateHostWindow(const char16_t* title, NetHostWndProc proc, void* user) {
  if (proc == nullptr) return 0;
  auto window = std::make_shared<Window>();
  window->title = title ? std::u16string(title) : std::u16string();
  window->proc = proc;
  window->user = user;
  window->owner = std::this_thread::get_id();
  window->lastActivity = Clock::now();
  const std::lock_guard guard(Table().lock);
  const std::uintptr_t handle = Table().next++;
  Table().live.emplace(handle, std::move(window));
  return handle;
}

int PumpHostMessages(WindowHandle handle, int timeoutMs) {
  TableLock guard(Table().lock);
  std::shared_ptr<Window> window = Lookup(guard, handle);
  if (!window || window->owner != std::this_thread::get_id()) return 0;

  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  int dispatched = 0;
  for (;;) {
    while (!window->queue.empty()) {
      auto pending = window->queue.front();
      window->queue.pop_front();
      window->signal.Sync(guard, !window->queue.empty());
      pending->started = true;
      window->waitingInPump = false;
      window->dispatching = true;
      window->lastActivity = Clock::now();
      guard.unlock();
      window->proc(window->user, pending->message, pending->wParam, pending->lParam);
      guard.lock();
      window->dispatching = false;
      pending->done = true;
      window->lastActivity = Clock::now();
      ++dispatched;
      guard.unlock();
      pending->finished.notify_one();  // its sender, and only after the lock is free
      guard.lock();
    }
    if (dispatched > 0 || Clock::now() >= deadline) break;
    window->waitingInPump = true;
    window->arrived.wait_until(guard, deadline);
  }
  window->waitingInPump = false;
  window->lastActivity = Clock::now();
  return dispatched;
}

int HostWindowEventFd(WindowHandle handle) {
  const TableLock guard(Table().lock);
  std::shared_ptr<Window> window = Lookup(guard, handle);
  if (!window || window->signal.Fd() < 0) return -1;
  window->eventDriven = true;
  return window->signal.Fd();
}

void DestroyHostWindow(WindowHandle handle) {
  std::deque<std::shared_ptr<PendingMessage>> dropped;
  {
    const std::lock_guard guard(Table().lock);
    auto found = Table().live.find(handle);
    if (found == Table().live.end()) return;
    dropped.swap(found->second->queue);
    found->second->signal.Close();  // the fd belongs to the window
    Table().live.erase(found);
  }
  // Their senders see the window gone and give up.
  for (const auto& pending : dropped) pending->finished.notify_one();
}

}  // namespace orvu::platform
