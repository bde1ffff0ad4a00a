// The services' own result codes (documented in services/README.md).
#ifndef ORVU_SERVICES_RESULT_CODES_H
#define ORVU_SERVICES_RESULT_CODES_H

namespace orvu::services {

// Passport: the first field of an "&"-joined answer.
namespace passport_code {
constexpr int kSuccess = 0;
constexpr int kBadSignature = 1001;     // flag missing or not ours
constexpr int kMissingField = 1002;     // a required field is absent or empty
constexpr int kAlreadyRegistered = 1003;
constexpr int kNotRegistered = 1004;
constexpr int kWrongPassword = 1005;
constexpr int kBadKey = 1006;           // reg_key, log_key or state not issued, used or expired
constexpr int kBadVerificationCode = 1007;
constexpr int kStoreFailure = 1008;
}  // namespace passport_code

// Pay and reader-user: short decimal answers (at most two bytes, which the
// library reads as a number instead of a record).
namespace short_code {
constexpr int kBadSignature = -1;
constexpr int kUndecryptable = -2;
constexpr int kUnknownUser = -3;
constexpr int kStoreFailure = -4;
}  // namespace short_code

}  // namespace orvu::services

#endif
