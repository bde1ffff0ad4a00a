#include "workers/cnet_poll_login.h"

#include <algorithm>
#include <cassert>
#include <system_error>

#include "data/decimal_answer.h"
#include "diag/operation_scope.h"
#include "net/service_endpoints.h"
#include "platform/test_control.h"
#include "workers/account_queries.h"

namespace orvu {
namespace {

// lParam of the poll's failure message: the address of an empty narrow
// text, which lives as long as the program.
constexpr char kEmptyNarrowText[] = "";

}  // namespace

CNet_PollLogin::CNet_PollLogin(const GroupSetUp& setUp) : deliver_(setUp.deliver) {
  if (setUp.ends != nullptr) setUp.ends->Add(*this);
}

void CNet_PollLogin::Start(std::string userId, std::uint32_t periodMs) {
  const auto period = platform::ScaledPeriod(std::chrono::milliseconds(periodMs));
  {
    std::unique_lock held(lock_);
    if (closed_ || watching_ || period.count() == 0) return;
    if (!thread_.Joinable()) {
      try {
        thread_ = platform::Thread([this] { Watch(); });
      } catch (const std::system_error&) {
        return;  // stays stopped, so that a later Start tries again
      }
    }
    ++generation_;
    watching_ = true;
    userId_ = std::move(userId);
    period_ = period;
    startedAt_ = std::chrono::steady_clock::now();
  }
  wake_.notify_all();
}

void CNet_PollLogin::Stop() {
  {
    std::lock_guard held(lock_);
    watching_ = false;
  }
  wake_.notify_all();
}

bool CNet_PollLogin::Polling() {
  std::lock_guard held(lock_);
  return watching_;
}

void CNet_PollLogin::BeginCleanUp(TransferEnd::Clock::time_point writesUntil) {
  Stop();
  transport_.EndTransfers(writesUntil);
}

void CNet_PollLogin::Close() {
  {
    std::lock_guard held(lock_);
    watching_ = false;
    closed_ = true;
  }
  wake_.notify_all();
  thread_.Join();
}

bool CNet_PollLogin::WatchingLocked(const std::unique_lock<std::mutex>& held,
                                    Generation generation) const {
  assert(held.owns_lock() && held.mutex() == &lock_);
  (void)held;
  return watching_ && generation_ == generation;
}

bool CNet_PollLogin::Watching(Generation generation) {
  std::unique_lock held(lock_);
  return WatchingLocked(held, generation);
}

bool CNet_PollLogin::EndIfWatching(Generation generation) {
  std::unique_lock held(lock_);
  if (!WatchingLocked(held, generation)) return false;
  watching_ = false;
  return true;
}

void CNet_PollLogin::Watch() {
  std::unique_lock held(lock_);
  while (!closed_) {
    if (!watching_) {
      wake_.wait(held, [this] { return closed_ || watching_; });
      continue;
    }
    // One watch: a step once per period, the first one period after the
    // start, the next one period after the previous was due (or at once
    // when a step overran its period).
    const Generation generation = generation_;
    auto due = startedAt_ + period_;
    while (WatchingLocked(held, generation)) {
      if (wake_.wait_until(held, due, [&] { return !WatchingLocked(held, generation); })) break;
      const std::string userId = userId_;
      held.unlock();
      {
        const diag::OperationScope operation("login-poll");
        deliver_(Step(generation, userId));
      }
      held.lock();
      due = std::max(due + period_, std::chrono::steady_clock::now());
    }
  }
}

Outcomes CNet_PollLogin::Step(Generation generation, const std::string& userId) {
  if (userId.empty()) return {};
  // Sent unencrypted.
  const std::string query = BuildUserSessionQuery(userId);
  // A transport failure sends nothing; the next period asks again.
  const Answer answer =
      transport_.Get(CurrentEndpoints().passportBase + "officeuser_getloginstatus?" + query);
  if (answer.Rejected()) {
    // The watch may have ended during the transfer.
    if (!Watching(generation)) return {};
    return {Outcome::Failed(answer.status, reinterpret_cast<std::intptr_t>(kEmptyNarrowText))};
  }
  if (answer.result != TransferResult::Ok || !answer.bodyArrived) return {};
  // Anything that is not a number, an error page for instance, reads as 0.
  // An answer that comes after its watch was stopped is nobody's.
  if (ReadDecimalAnswer(answer.body) != 0 || !EndIfWatching(generation)) return {};
  // The user is forgotten where the message is delivered.
  return {Outcome::Values(WM_NETSDK_LOGGED_OUT, 0, 1)};
}

}  // namespace orvu
