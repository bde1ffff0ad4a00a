// The signed queries of the passport service's account requests.
#ifndef ORVU_WORKERS_ACCOUNT_QUERIES_H
#define ORVU_WORKERS_ACCOUNT_QUERIES_H

#include <optional>
#include <string>

#include "workers/account_fields.h"

namespace orvu {

// The request path after the passport base URL; nullopt for an operation
// that sends nothing.
std::optional<std::string> AccountRequestPath(AccountOperation operation);

// The query of an operation's first (or only) request, in the ANSI code
// page: the key request for RegKey and LoginKey, the operation's own
// request otherwise. Empty for Reg and Login, whose queries come from the
// key answer, and for Verify.
std::string BuildFirstQuery(AccountOperation operation, const AccountFields& fields);

// mid, email
std::string BuildKeyQuery(const std::string& account);
// Common block, reg_type, password, the key answer as received, product, nickname.
std::string BuildRegQuery(const AccountFields& fields, const std::string& keyAnswer);
// Common block, log_type, password, the key answer as received, product.
std::string BuildLoginQuery(const AccountFields& fields, const std::string& keyAnswer);
// userid, mid, log_type: the logout and the login-status poll.
std::string BuildUserSessionQuery(const std::string& userId);

}  // namespace orvu

#endif
