// The account operations of the passport service, one row each: the code
// an export dispatches, the name in the log, the requests with their paths
// and queries, and the message the host hears. The account worker reads
// nothing else, so adding an operation is adding a row (and the export that
// stores its fields).
#ifndef ORVU_WORKERS_ACCOUNT_OPERATIONS_H
#define ORVU_WORKERS_ACCOUNT_OPERATIONS_H

#include <cstdint>
#include <optional>
#include <string>

#include "diag/log_line.h"
#include "net/transport.h"
#include "workers/account_fields.h"

namespace orvu {

// A request's query, in the ANSI code page, built from the stored fields.
// `keyAnswer` is the body of the key request before it (empty for the
// first request of an operation).
using AccountQuery = std::string (*)(const AccountFields& fields, const std::string& keyAnswer);

struct AccountStep {
  AccountOperation code;
  const char* path;  // after the passport base URL
  AccountQuery query;
};

// What the last request's answer becomes in the result message.
enum class AccountAnswer {
  Text,             // the answer, as a text
  TextAndAccount,   // the answer with "&" and the account appended
  NotShown,         // no text: wParam and lParam 0
};

struct AccountForm {
  AccountOperation code;  // what the export dispatches
  diag::Literal logName;
  // Write: the operation changes something at the service (an account, a
  // password, a session, an e-mail sent), so a request already under way
  // is given the clean-up's grace. Every request of the operation is one.
  TransferKind kind;
  // The key request that a two-step operation sends first; its answer goes
  // into the query of `request`.
  std::optional<AccountStep> key;
  // None: the operation only stores its fields.
  std::optional<AccountStep> request;
  std::uint32_t message;  // the result's WM_NETSDK_*
  AccountAnswer answer;
  // A result code of 0 makes the answer's second field the current user.
  bool signsIn;
};

// The row of `code`; null for a code that names no operation of its own
// (the second step of a two-step operation).
const AccountForm* FindAccountForm(AccountOperation code);

}  // namespace orvu

#endif
