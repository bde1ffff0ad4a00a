#include "workers/net_email.h"

#include <mutex>
#include <vector>

#include "data/split.h"
#include "net/service_endpoints.h"
#include "sdk/current_user.h"
#include "workers/account_queries.h"
#include "data/decimal_answer.h"

namespace orvu {
namespace {

std::string RequestUrl(AccountOperation operation) {
  return CurrentEndpoints().passportBase + AccountRequestPath(operation).value_or(std::string());
}

// The second of the answer's fields: the pieces that end at an "&" once
// one "&" is appended (empty pieces count). Empty when there is none.
std::string SecondField(const std::string& answer) {
  const std::vector<std::string> fields = Split(answer + "&", std::string("&"));
  return fields.size() >= 2 ? fields[1] : std::string();
}

}  // namespace

CNet_Email::~CNet_Email() { queue_.Close(); }

void CNet_Email::Dispatch(AccountOperation operation, const FieldWriter& store) {
  AccountFields copy;
  {
    std::lock_guard guard(fieldsLock_);
    store(fields_);
    copy = fields_;
  }
  if (!AccountRequestPath(operation)) return;
  queue_.Post([this, operation, fields = std::move(copy)] { Run(operation, fields); });
}

void CNet_Email::Run(AccountOperation operation, const AccountFields& fields) {
  // Only the first request travels as UTF-8; the second is sent as built.
  std::string query = AnsiToUtf8(BuildFirstQuery(operation, fields));
  std::optional<WholeAnswer> answer = Request(operation, query);
  if (!answer) return;

  if (operation == AccountOperation::RegKey || operation == AccountOperation::LoginKey) {
    const bool registering = operation == AccountOperation::RegKey;
    // The key answer is not inspected; without a body the key query goes again.
    if (answer->received) {
      query = registering ? BuildRegQuery(fields, answer->body)
                          : BuildLoginQuery(fields, answer->body);
    }
    operation = registering ? AccountOperation::Reg : AccountOperation::Login;
    answer = Request(operation, query);
    if (!answer) return;
  }
  if (answer->received) HandleResult(operation, fields, answer->body);
}

std::optional<CCurlWrapper::WholeAnswer> CNet_Email::Request(AccountOperation operation,
                                                             const std::string& query) {
  WholeAnswer answer;
  // A status other than 200 is reported inside; the aborted transfer then
  // fails with -1 and is reported here as well.
  const std::int16_t result = GetWhole(RequestUrl(operation), query, notifiers_.failed, answer);
  if (result != 0) {
    Notify(notifiers_.failed, result, 0);
    return std::nullopt;
  }
  return answer;
}

void CNet_Email::HandleResult(AccountOperation operation, const AccountFields& fields,
                              const std::string& answer) {
  std::string text = Utf8ToAnsi(answer);
  if (operation == AccountOperation::Reg || operation == AccountOperation::Login) {
    text += "&";
    text += fields.account;
  }
  if (operation == AccountOperation::Login && ReadDecimalAnswer(answer) == 0) StoreLoginData(answer);
  resultText_ = AnsiToWide(text);
  if (operation == AccountOperation::Logout) {
    Notify(notifiers_.loggedOut, 0, 0);  // the answer itself is not shown
    return;
  }
  Notify(ResultNotifier(operation), 0, reinterpret_cast<std::intptr_t>(resultText_.c_str()));
}

void CNet_Email::StoreLoginData(const std::string& answer) {
  std::string userId = SecondField(answer);
  {
    std::lock_guard guard(fieldsLock_);
    fields_.userId = userId;
  }
  SetCurrentUserId(std::move(userId));
}

Notifier CNet_Email::ResultNotifier(AccountOperation operation) const {
  switch (operation) {
    case AccountOperation::Reg: return notifiers_.registered;
    case AccountOperation::Login: return notifiers_.login;
    case AccountOperation::FindPwd: return notifiers_.getAuth;
    case AccountOperation::ResetPwd: return notifiers_.resetPwd;
    case AccountOperation::CheckEmail: return notifiers_.checkEmail;
    case AccountOperation::Logout: return notifiers_.loggedOut;
    case AccountOperation::RegKey:
    case AccountOperation::LoginKey:
    case AccountOperation::Verify: break;
  }
  return nullptr;
}

}  // namespace orvu
