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

}  // namespace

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

std::string BuildEmailQuery(const std::string& address) {
  return RequestQuery().Field("email", address).Signed(SigningKey::Request);
}

std::string BuildResetQuery(const AccountFields& fields) {
  return RequestQuery()
      .Field("email", fields.recoveryAccount)
      .Field("validatecode", fields.verificationCode)
      .Field("newpwd", fields.newPasswordHash)
      .Signed(SigningKey::Request);
}

std::string BuildUserSessionQuery(const std::string& userId) {
  return RequestQuery()
      .Field("userid", userId)
      .Field("mid", GetMachineId())
      .Field("log_type", kLoginKind)
      .Signed(SigningKey::Request);
}

}  // namespace orvu
