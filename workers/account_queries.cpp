#include "workers/account_queries.h"

#include "workers/machine_identity.h"
#include "workers/request_fields.h"

namespace orvu {
namespace {

constexpr const char* kLoginKind = "1";  // reg_type and log_type

std::string Signed(std::string params) {
  params += SignParams(params, SigningKey::Request);
  return params;
}

// What the registration and login queries share: the common block, the
// kind field, the password hash, the key answer's own "name=key" closed
// with the field separator, and the product.
std::string SecondQueryHead(const AccountFields& fields, const char* kindField,
                            const std::string& keyAnswer) {
  std::string params = BuildCommonAccountBlock(fields.account);
  AppendField(params, kindField, kLoginKind);
  AppendField(params, "password", fields.passwordHash);
  params += keyAnswer;
  params += "&";
  AppendProductField(params);
  return params;
}

std::string EmailQuery(const std::string& address) {
  std::string params;
  AppendField(params, "email", address);
  return Signed(std::move(params));
}

}  // namespace

std::optional<std::string> AccountRequestPath(AccountOperation operation) {
  switch (operation) {
    case AccountOperation::RegKey: return "officeuser_regkey?";
    case AccountOperation::Reg: return "officeuser_reg?";
    case AccountOperation::LoginKey: return "officeuser_loginkey?";
    case AccountOperation::Login: return "officeuser_login?";
    case AccountOperation::FindPwd: return "officeuser_findpwd?";
    case AccountOperation::ResetPwd: return "officeuser_resetpwd?";
    case AccountOperation::CheckEmail: return "officeuser_checkEmailReg?";
    case AccountOperation::Logout: return "officeuser_logout?";
    case AccountOperation::Verify: break;
  }
  return std::nullopt;
}

std::string BuildFirstQuery(AccountOperation operation, const AccountFields& fields) {
  switch (operation) {
    case AccountOperation::RegKey:
    case AccountOperation::LoginKey: return BuildKeyQuery(fields.account);
    case AccountOperation::FindPwd: return EmailQuery(fields.recoveryAccount);
    case AccountOperation::ResetPwd: {
      std::string params;
      AppendField(params, "email", fields.recoveryAccount);
      AppendField(params, "validatecode", fields.verificationCode);
      AppendField(params, "newpwd", fields.newPasswordHash);
      return Signed(std::move(params));
    }
    case AccountOperation::CheckEmail: return EmailQuery(fields.account);
    case AccountOperation::Logout: return BuildUserSessionQuery(fields.userId);
    case AccountOperation::Reg:    // built from the key answer
    case AccountOperation::Login:  // built from the key answer
    case AccountOperation::Verify: break;
  }
  return std::string();
}

std::string BuildKeyQuery(const std::string& account) {
  std::string params;
  AppendField(params, "mid", GetMachineId());
  AppendField(params, "email", account);
  return Signed(std::move(params));
}

std::string BuildRegQuery(const AccountFields& fields, const std::string& keyAnswer) {
  std::string params = SecondQueryHead(fields, "reg_type", keyAnswer);
  AppendField(params, "nickname", fields.nickname);
  return Signed(std::move(params));
}

std::string BuildLoginQuery(const AccountFields& fields, const std::string& keyAnswer) {
  return Signed(SecondQueryHead(fields, "log_type", keyAnswer));
}

std::string BuildUserSessionQuery(const std::string& userId) {
  std::string params;
  AppendField(params, "userid", userId);
  AppendField(params, "mid", GetMachineId());
  AppendField(params, "log_type", kLoginKind);
  return Signed(std::move(params));
}

}  // namespace orvu
