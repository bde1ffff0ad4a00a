#include "workers/account_operations.h"

#include "orvumember/netsdk.h"
#include "workers/account_queries.h"

namespace orvu {
namespace {

using Op = AccountOperation;

std::string KeyQuery(const AccountFields& fields, const std::string&) {
  return BuildKeyQuery(fields.account);
}

std::string CodeRequestQuery(const AccountFields& fields, const std::string&) {
  return BuildEmailQuery(fields.recoveryAccount);
}

std::string CheckEmailQuery(const AccountFields& fields, const std::string&) {
  return BuildEmailQuery(fields.account);
}

std::string ResetQuery(const AccountFields& fields, const std::string&) {
  return BuildResetQuery(fields);
}

std::string LogoutQuery(const AccountFields& fields, const std::string&) {
  return BuildUserSessionQuery(fields.userId);
}

// The codes 4, 7 and 9 are not used; Reg and Login are second steps.
const AccountForm kAccountForms[] = {
    {Op::RegKey, "register", TransferKind::Write,
     AccountStep{Op::RegKey, "officeuser_regkey?", &KeyQuery},
     AccountStep{Op::Reg, "officeuser_reg?", &BuildRegQuery},
     WM_NETSDK_REGISTER, AccountAnswer::TextAndAccount, /*signsIn=*/false},
    {Op::LoginKey, "login", TransferKind::Read,
     AccountStep{Op::LoginKey, "officeuser_loginkey?", &KeyQuery},
     AccountStep{Op::Login, "officeuser_login?", &BuildLoginQuery},
     WM_NETSDK_LOGIN, AccountAnswer::TextAndAccount, /*signsIn=*/true},
    {Op::FindPwd, "get-code", TransferKind::Write, std::nullopt,
     AccountStep{Op::FindPwd, "officeuser_findpwd?", &CodeRequestQuery},
     WM_NETSDK_GETAUTH, AccountAnswer::Text, /*signsIn=*/false},
    {Op::ResetPwd, "reset-password", TransferKind::Write, std::nullopt,
     AccountStep{Op::ResetPwd, "officeuser_resetpwd?", &ResetQuery},
     WM_NETSDK_RESETPWD, AccountAnswer::Text, /*signsIn=*/false},
    {Op::CheckEmail, "check-email", TransferKind::Read, std::nullopt,
     AccountStep{Op::CheckEmail, "officeuser_checkEmailReg?", &CheckEmailQuery},
     WM_NETSDK_CHECKEMAIL, AccountAnswer::Text, /*signsIn=*/false},
    {Op::Logout, "logout", TransferKind::Write, std::nullopt,
     AccountStep{Op::Logout, "officeuser_logout?", &LogoutQuery},
     WM_NETSDK_LOGGED_OUT, AccountAnswer::NotShown, /*signsIn=*/false},
    {Op::Verify, "verify", TransferKind::Read, std::nullopt, std::nullopt, 0,
     AccountAnswer::NotShown, /*signsIn=*/false},
};

}  // namespace

const AccountForm* FindAccountForm(AccountOperation code) {
  for (const AccountForm& form : kAccountForms) {
    if (form.code == code) return &form;
  }
  return nullptr;
}

}  // namespace orvu
