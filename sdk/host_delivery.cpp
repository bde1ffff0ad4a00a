#include "sdk/host_delivery.h"

#include <memory>
#include <mutex>

#include "platform/host_windows.h"
#include "sdk/message_log.h"
#include "workers/current_user.h"

namespace orvu {
namespace {

std::atomic<const NetChar*> g_title{nullptr};

// What one worker delivered last; its text stays valid until the next one.
struct LastOutcome {
  std::mutex lock;
  std::shared_ptr<const Outcome> outcome;
};

Delivery SendToWindow(const Outcome& outcome, std::uintptr_t wParam,
                      std::shared_ptr<const void> payload) {
  // A null or empty title names no window; never look one up by it.
  const NetChar* title = g_title.load();
  if (title == nullptr || title[0] == 0) return Delivery::NoTitle;
  const platform::WindowHandle window = platform::FindWindowByTitle(title);
  if (window == 0) return Delivery::NoWindow;
  return platform::SendMessageAbortIfHung(window, outcome.message, wParam, outcome.lParam,
                                          std::move(payload))
             ? Delivery::Delivered
             : Delivery::WindowHung;
}

bool SendWithPayload(const Outcome& outcome, std::shared_ptr<const void> payload) {
  ForgetUserIfLoggedOut(outcome.message);
  const std::uintptr_t wParam =
      outcome.text ? reinterpret_cast<std::uintptr_t>(outcome.text->c_str()) : outcome.wParam;
  const Delivery delivery = SendToWindow(outcome, wParam, std::move(payload));
  LogMessage(outcome.message, wParam, outcome.lParam, outcome.text ? outcome.text->c_str() : nullptr,
             delivery);
  return delivery == Delivery::Delivered;
}

}  // namespace

void SetHostWindowTitle(const NetChar* title) { g_title.store(title); }
const NetChar* HostWindowTitle() { return g_title.load(); }

bool SendToHost(const Outcome& outcome) { return SendWithPayload(outcome, nullptr); }

bool SendToHost(std::shared_ptr<const Outcome> outcome) {
  const Outcome& sent = *outcome;
  return SendWithPayload(sent, outcome->text ? std::move(outcome) : nullptr);
}

namespace {

// The sends of one delivery under way on this thread (a window procedure
// that runs inside a send may start another one).
thread_local const HostDelivery* t_sendingFor = nullptr;
thread_local int t_sendsHere = 0;

}  // namespace

class HostDelivery::CountedSend {
 public:
  // Allowed unless the clean-up has begun.
  explicit CountedSend(HostDelivery& delivery) : delivery_(delivery) {
    std::lock_guard guard(delivery_.lock_);
    allowed_ = !delivery_.cleaningUp_;
    if (!allowed_) return;
    ++delivery_.sending_;
    if (t_sendingFor == nullptr) t_sendingFor = &delivery_;
    if (t_sendingFor == &delivery_) ++t_sendsHere;
  }
  ~CountedSend() {
    if (!allowed_) return;
    // Notified under the lock: once BeginCleanUp sees the count drop it may
    // let the delivery go, so nothing of it is touched after the unlock.
    std::lock_guard guard(delivery_.lock_);
    --delivery_.sending_;
    if (t_sendingFor == &delivery_ && --t_sendsHere == 0) t_sendingFor = nullptr;
    delivery_.sendEnded_.notify_all();
  }
  CountedSend(const CountedSend&) = delete;
  CountedSend& operator=(const CountedSend&) = delete;

  bool Allowed() const { return allowed_; }

 private:
  HostDelivery& delivery_;
  bool allowed_ = false;
};

void HostDelivery::BeginCleanUp() {
  std::unique_lock guard(lock_);
  cleaningUp_ = true;
  const int mine = t_sendingFor == this ? t_sendsHere : 0;
  sendEnded_.wait(guard, [&] { return sending_ <= mine; });
}

OutcomeSink HostDelivery::SinkFor() {
  auto last = std::make_shared<LastOutcome>();
  return [this, last](Outcomes outcomes) {
    for (Outcome& outcome : outcomes) {
      const CountedSend send(*this);
      if (!send.Allowed()) {
        ForgetUserIfLoggedOut(outcome.message);  // a sign-out finished within its grace
        LogMessage(outcome.message, outcome.wParam, outcome.lParam,
                   outcome.text ? outcome.text->c_str() : nullptr, Delivery::SilencedAtCleanUp);
        continue;  // and so is every one after it
      }
      auto kept = std::make_shared<const Outcome>(std::move(outcome));
      {
        // The previous text goes once nothing sends it any more.
        std::lock_guard guard(last->lock);
        last->outcome = kept;
      }
      SendToHost(kept);
    }
  };
}

}  // namespace orvu
