// The signed queries of the passport service's account requests, in the
// ANSI code page.
#ifndef ORVU_WORKERS_ACCOUNT_QUERIES_H
#define ORVU_WORKERS_ACCOUNT_QUERIES_H

#include <string>

#include "workers/account_fields.h"

namespace orvu {

// mid, email: the key request of a registration or a login.
std::string BuildKeyQuery(const std::string& account);
// Common block, reg_type, password, the key answer as received, product, nickname.
std::string BuildRegQuery(const AccountFields& fields, const std::string& keyAnswer);
// Common block, log_type, password, the key answer as received, product.
std::string BuildLoginQuery(const AccountFields& fields, const std::string& keyAnswer);
// email: the verification-code request and the e-mail check.
std::string BuildEmailQuery(const std::string& address);
// email, validatecode, newpwd: the password reset.
std::string BuildResetQuery(const AccountFields& fields);
// userid, mid, log_type: the logout and the login-status poll.
std::string BuildUserSessionQuery(const std::string& userId);

}  // namespace orvu

#endif
