#include "workers/login_poll_worker.h"

#include "data/decimal_answer.h"
#include "net/service_endpoints.h"
#include "workers/account_queries.h"

namespace orvu {
namespace {

// lParam of the poll's failure message: the address of an empty narrow
// text, which lives as long as the program.
constexpr char kEmptyNarrowText[] = "";

}  // namespace

CNet_PollLogin::~CNet_PollLogin() { Shutdown(); }

void CNet_PollLogin::Start(std::string userId, std::uint32_t periodMs) {
  if (Polling()) return;
  active_.store(1);
  CNet_Poll::Start(std::move(userId), periodMs);
  if (!Polling()) active_.store(0);
}

void CNet_PollLogin::Stop() {
  CNet_Poll::Stop();
  active_.store(0);
}

Outcomes CNet_PollLogin::PollOnce(Watch watch) {
  const std::optional<std::string> userId = WatchedText(watch);
  if (!userId || active_.load() == 0 || userId->empty()) return {};
  // Sent unencrypted.
  const std::string query = BuildUserSessionQuery(*userId);
  // A transport failure sends nothing; the next period asks again.
  const Answer answer =
      transport_.Get(CurrentEndpoints().passportBase + "officeuser_getloginstatus?" + query);
  if (!answer.bodyArrived) return {};
  if (answer.Rejected()) {
    // The watch may have ended during the transfer.
    if (!WatchedText(watch)) return {};
    return {Outcome::Failed(answer.status, reinterpret_cast<std::intptr_t>(kEmptyNarrowText))};
  }
  if (answer.result != TransferResult::Ok) return {};
  return ReadPollAnswer(watch, answer.body);
}

Outcomes CNet_PollLogin::ReadPollAnswer(Watch watch, const std::string& answer) {
  // Anything that is not a number, an error page for instance, reads as 0.
  const std::int32_t value = ReadDecimalAnswer(answer);
  bool ended = false;
  // An answer that comes after its watch was stopped is nobody's.
  IfWatching(watch, [&] {
    active_.store(value);
    if (value != 0) return;
    Stop();
    ended = true;
  });
  if (!ended) return {};
  // The user is forgotten where the message is delivered.
  return {Outcome::Values(WM_NETSDK_LOGGED_OUT, 0, 1)};
}

}  // namespace orvu
