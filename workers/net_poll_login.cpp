#include "workers/net_poll_login.h"

#include "net/service_endpoints.h"
#include "workers/account_queries.h"
#include "data/decimal_answer.h"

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

void CNet_PollLogin::BuildRequest(std::string& output, std::string userId, const std::string&) {
  // Sent unencrypted: the modulus is not used.
  output = BuildUserSessionQuery(userId);
}

int CNet_PollLogin::PollOnce() {
  const std::string userId = PollText();
  if (active_.load() == 0 || userId.empty()) return -1;
  std::string query;
  BuildRequest(query, userId, ModulusText());

  WholeAnswer answer;
  // A transport failure sends nothing; the next period asks again.
  const std::int16_t result = GetWhole(
      CurrentEndpoints().passportBase + "officeuser_getloginstatus?", query, nullptr, answer);
  if (!answer.received) return 0;
  if (answer.status != 200) {
    Notify(ErrorNotifier(), answer.status, reinterpret_cast<std::intptr_t>(kEmptyNarrowText));
  } else if (result == 0) {
    OnPollAnswer(answer.body);
  }
  return 0;
}

int CNet_PollLogin::OnPollAnswer(std::string answer) {
  // Anything that is not a number, an error page for instance, reads as 0.
  const std::int32_t value = ReadDecimalAnswer(answer);
  active_.store(value);
  if (value == 0) {
    Stop();
    Notify(LoggedOutNotifier(), 0, 1);
  }
  return 0;
}

}  // namespace orvu
