// The texts the account exports store for the passport requests.
#ifndef ORVU_WORKERS_ACCOUNT_FIELDS_H
#define ORVU_WORKERS_ACCOUNT_FIELDS_H

#include <cstdint>
#include <string>

namespace orvu {

// All texts are narrow texts in the ANSI code page.
struct AccountFields {
  std::string account;           // registration, login, code entry, e-mail check
  std::string passwordHash;      // MD5 hex of the ANSI password
  std::string nickname;          // registration
  std::string userId;            // sent by the logout
  std::string recoveryAccount;   // verification-code request and reset
  std::string verificationCode;  // stored by the code entry, sent by the reset
  std::string newPasswordHash;   // MD5 hex of the new ANSI password
};

// The account operation codes; 4, 7 and 9 are not used.
enum class AccountOperation : std::int32_t {
  RegKey = 0,
  Reg = 1,
  LoginKey = 2,
  Login = 3,
  FindPwd = 5,
  ResetPwd = 6,
  CheckEmail = 8,
  Logout = 10,
  Verify = 11,  // stores its texts only: no request, no message
};

}  // namespace orvu

#endif
