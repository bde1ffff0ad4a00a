#include "workers/cnet_email.h"

#include <optional>
#include <vector>

#include "data/decimal_answer.h"
#include "data/split.h"
#include "net/service_endpoints.h"
#include "workers/account_operations.h"
#include "workers/current_user.h"
#include "workers/transfer_failure.h"

namespace orvu {
namespace {

// The second of the answer's fields: the pieces that end at an "&" once
// one "&" is appended (empty pieces count). Empty when there is none.
std::string SecondField(const std::string& answer) {
  const std::vector<std::string> fields = Split(answer + "&", std::string("&"));
  return fields.size() >= 2 ? fields[1] : std::string();
}

// Sends one request of `form`; a failure goes into `outcomes` and gives nullopt.
std::optional<Answer> SendStep(Transport& transport, const AccountForm& form,
                               const AccountStep& step, const std::string& query,
                               Outcomes& outcomes) {
  Answer answer = transport.Get(CurrentEndpoints().passportBase + step.path + query, form.kind);
  if (answer.result != TransferResult::Ok) {
    AppendTransferFailure(answer, outcomes);
    return std::nullopt;
  }
  return answer;
}

Outcome ResultOutcome(const AccountForm& form, const AccountFields& fields,
                      const std::string& answer) {
  // The host gets the answer whatever it holds; a user id that is too long
  // or holds a control byte does not become the current user.
  if (form.signsIn && ReadDecimalAnswer(answer) == 0) SignInServiceUser(SecondField(answer));
  if (form.answer == AccountAnswer::NotShown) return Outcome::Values(form.message, 0, 0);
  std::string text = Utf8ToAnsi(answer);
  if (form.answer == AccountAnswer::TextAndAccount) {
    text += "&";
    text += fields.account;
  }
  return Outcome::Text(form.message, AnsiToWide(text));
}

// Every account operation: its key request, if it has one, then its
// request; the last answer that arrived becomes the result message.
Outcomes RunAccountOperation(Transport& transport, const AccountForm& form,
                             const AccountFields& fields) {
  Outcomes outcomes;
  const AccountStep& first = form.key ? *form.key : *form.request;
  // Only the first request travels as UTF-8; the second is sent as built.
  std::string query = AnsiToUtf8(first.query(fields, std::string()));
  std::optional<Answer> answer = SendStep(transport, form, first, query, outcomes);
  if (!answer) return outcomes;
  if (form.key) {
    // The key answer is not inspected; without a body the key query goes again.
    if (answer->bodyArrived) query = form.request->query(fields, answer->body);
    answer = SendStep(transport, form, *form.request, query, outcomes);
    if (!answer) return outcomes;
  }
  if (answer->bodyArrived) outcomes.push_back(ResultOutcome(form, fields, answer->body));
  return outcomes;
}

}  // namespace

void CNet_Email::Dispatch(AccountOperation operation, const FieldWriter& store) {
  AccountFields fields;
  {
    std::lock_guard guard(fieldsLock_);
    store(fields_);
    fields = fields_;
  }
  const AccountForm* const form = FindAccountForm(operation);
  if (form == nullptr || !form->request) return;
  worker_.Post({form->logName,
                [form, fields = std::move(fields)](Transport& transport) {
                  return RunAccountOperation(transport, *form, fields);
                },
                FailedWithoutAnswer});
}

}  // namespace orvu
