/*
 * Builds the request paths and signed query texts for the account operations. Registration and
 * login take two requests: a key query first, then a second query that carries the key answer
 * inside it. The other operations that send anything need one query, built directly from the
 * stored fields. The builders keep no state, and signing comes last in each, after the fields are
 * in place.
 */
#include "workers/account_queries.h"

#include "workers/machine_identity.h"
#include "workers/request_query.h"

namespace orvu {
namespace {

constexpr const char* kLoginKind = "1";  // reg_type and log_type

// What the registration and login queries share: the common block, the
// kind field, the password hash, the key answer's own "name=key" closed
// with the field separator, and the product.
RequestQuery SecondQueryHead(const AccountFields& fields, const char* kindField,
                             const std::string& keyAnswer) {
  // Returned unsigned, so that a caller can still add fields. The key answer goes in through
  // Insert rather than Field because it already carries its own name.
  RequestQuery query;
  query.Insert(BuildCommonAccountBlock(fields.account))
      .Field(kindField, kLoginKind)
      .Field("password", fields.passwordHash)
      .Insert(keyAnswer)
      .Insert("&")
      .Field("product", kOfficeProduct);
  return query;
}

std::string EmailQuery(const std::string& address) {
  return RequestQuery().Field("email", address).Signed(SigningKey::Request);
}

}  // namespace

// The caller uses nullopt to stop after storing the texts, without queuing a request. A value
// outside the enumeration also ends there.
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

// Reg and Login share the empty result with Verify because this function has no key answer to work
// from; BuildRegQuery and BuildLoginQuery take it as a parameter.
std::string BuildFirstQuery(AccountOperation operation, const AccountFields& fields) {
  switch (operation) {
    case AccountOperation::RegKey:
    case AccountOperation::LoginKey: return BuildKeyQuery(fields.account);
    case AccountOperation::FindPwd: return EmailQuery(fields.recoveryAccount);
    case AccountOperation::ResetPwd:
      return RequestQuery()
          .Field("email", fields.recoveryAccount)
          .Field("validatecode", fields.verificationCode)
          .Field("newpwd", fields.newPasswordHash)
          .Signed(SigningKey::Request);
    // The check uses the account text, while the code request above uses the separate recovery
    // address.
    case AccountOperation::CheckEmail: return EmailQuery(fields.account);
    case AccountOperation::Logout: return BuildUserSessionQuery(fields.userId);
    case AccountOperation::Reg:    // built from the key answer
    case AccountOperation::Login:  // built from the key answer
    case AccountOperation::Verify: break;
  }
  return std::string();
}

std::string BuildKeyQuery(const std::string& account) {
  return RequestQuery().Field("mid", GetMachineId()).Field("email", account).Signed(SigningKey::Request);
}

// The nickname must be added before Signed, which ends the chain by turning the query into text.
// Login has no such field and signs the shared head as it is.
std::string BuildRegQuery(const AccountFields& fields, const std::string& keyAnswer) {
  return SecondQueryHead(fields, "reg_type", keyAnswer)
      .Field("nickname", fields.nickname)
      .Signed(SigningKey::Request);
}

std::string BuildLoginQuery(const AccountFields& fields, const std::string& keyAnswer) {
  return SecondQueryHead(fields, "log_type", keyAnswer).Signed(SigningKey::Request);
}

std::string BuildUserSessionQuery(const std::string& userId) {
  return RequestQuery()
      .Field("userid", userId)
      .Field("mid", GetMachineId())
      .Field("log_type", kLoginKind)
      .Signed(SigningKey::Request);
}

}  // namespace orvu
