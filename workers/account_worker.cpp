#include "workers/account_worker.h"

#include <optional>
#include <vector>

#include "data/decimal_answer.h"
#include "data/user_identity.h"
#include "data/split.h"
#include "net/service_endpoints.h"
#include "workers/account_queries.h"
#include "workers/current_user.h"
#include "workers/transfer_failure.h"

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

// The operation as the diagnostic log names it.
diag::Literal OperationName(AccountOperation operation) {
  switch (operation) {
    case AccountOperation::RegKey:
    case AccountOperation::Reg: return "register";
    case AccountOperation::LoginKey:
    case AccountOperation::Login: return "login";
    case AccountOperation::FindPwd: return "get-code";
    case AccountOperation::ResetPwd: return "reset-password";
    case AccountOperation::CheckEmail: return "check-email";
    case AccountOperation::Logout: return "logout";
    case AccountOperation::Verify: break;
  }
  return "verify";
}

std::uint32_t ResultMessage(AccountOperation operation) {
  switch (operation) {
    case AccountOperation::Reg: return WM_NETSDK_REGISTER;
    case AccountOperation::Login: return WM_NETSDK_LOGIN;
    case AccountOperation::FindPwd: return WM_NETSDK_GETAUTH;
    case AccountOperation::ResetPwd: return WM_NETSDK_RESETPWD;
    case AccountOperation::CheckEmail: return WM_NETSDK_CHECKEMAIL;
    case AccountOperation::Logout: return WM_NETSDK_LOGGED_OUT;
    case AccountOperation::RegKey:
    case AccountOperation::LoginKey:
    case AccountOperation::Verify: break;
  }
  return 0;
}

// Whether an operation changes something at the service (an account, a
// password, a session, an e-mail sent): such a request already under way
// is given the clean-up's grace. Each request of a registration is one.
TransferKind KindOf(AccountOperation operation) {
  switch (operation) {
    case AccountOperation::RegKey:
    case AccountOperation::Reg:
    case AccountOperation::FindPwd:
    case AccountOperation::ResetPwd:
    case AccountOperation::Logout: return TransferKind::Write;
    case AccountOperation::LoginKey:
    case AccountOperation::Login:
    case AccountOperation::CheckEmail:
    case AccountOperation::Verify: break;
  }
  return TransferKind::Read;
}

// Sends one request; a failure goes into `outcomes` and gives nullopt.
std::optional<Answer> Request(Transport& transport, TransferKind kind, AccountOperation step,
                              const std::string& query, Outcomes& outcomes) {
  Answer answer = transport.Get(RequestUrl(step) + query, kind);
  if (answer.result != TransferResult::Ok) {
    AppendTransferFailure(answer, outcomes);
    return std::nullopt;
  }
  return answer;
}

Outcome ResultOutcome(AccountOperation operation, const AccountFields& fields,
                      const std::string& answer) {
  if (operation == AccountOperation::Logout) {
    return Outcome::Values(WM_NETSDK_LOGGED_OUT, 0, 0);  // the answer itself is not shown
  }
  std::string text = Utf8ToAnsi(answer);
  if (operation == AccountOperation::Reg || operation == AccountOperation::Login) {
    text += "&";
    text += fields.account;
  }
  // The host gets the answer whatever it holds; a user id that is too long
  // or holds a control byte does not become the current user.
  if (operation == AccountOperation::Login && ReadDecimalAnswer(answer) == 0) {
    std::string userId = SecondField(answer);
    if (IsAcceptableUserId(userId)) SetCurrentUserId(std::move(userId));
  }
  return Outcome::Text(ResultMessage(operation), AnsiToWide(text));
}

}  // namespace

Outcomes AccountRequest::Run(Transport& transport) const {
  Outcomes outcomes;
  AccountOperation step = operation;
  // Only the first request travels as UTF-8; the second is sent as built.
  std::string query = AnsiToUtf8(BuildFirstQuery(step, fields));
  const TransferKind kind = KindOf(operation);
  std::optional<Answer> answer = Request(transport, kind, step, query, outcomes);
  if (!answer) return outcomes;

  if (step == AccountOperation::RegKey || step == AccountOperation::LoginKey) {
    const bool registering = step == AccountOperation::RegKey;
    // The key answer is not inspected; without a body the key query goes again.
    if (answer->bodyArrived) {
      query = registering ? BuildRegQuery(fields, answer->body)
                          : BuildLoginQuery(fields, answer->body);
    }
    step = registering ? AccountOperation::Reg : AccountOperation::Login;
    answer = Request(transport, kind, step, query, outcomes);
    if (!answer) return outcomes;
  }
  if (answer->bodyArrived) outcomes.push_back(ResultOutcome(step, fields, answer->body));
  return outcomes;
}

void CNet_Email::Dispatch(AccountOperation operation, const FieldWriter& store) {
  AccountRequest request{operation, {}};
  {
    std::lock_guard guard(fieldsLock_);
    store(fields_);
    request.fields = fields_;
  }
  if (!AccountRequestPath(operation)) return;
  worker_.Post({OperationName(operation),
                [request = std::move(request)](Transport& transport) { return request.Run(transport); },
                FailedWithoutAnswer});
}

}  // namespace orvu
