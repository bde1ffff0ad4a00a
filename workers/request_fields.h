// The one parameter format every request shares: fields, the two blocks,
// the `flag` signature and the encrypted form for the pay and reader-user
// services.
#ifndef ORVU_WORKERS_REQUEST_FIELDS_H
#define ORVU_WORKERS_REQUEST_FIELDS_H

#include <span>
#include <string>
#include <string_view>

#include "codec/crypto.h"

namespace orvu {

// Which signing text a request is signed with. The plain text is rebuilt
// inside SignParams and exists only for that call.
enum class SigningKey {
  Request,     // the request-signing key
  PayService,  // the pay service's signing text (office user information)
};

// The client's version and channel in the QQ/WeChat login and the pay requests.
inline constexpr char kClientVersion[] = "1.0";
inline constexpr char kClientChannel[] = "12310";
// The value of "product" in the login and registration requests: the office suite.
inline constexpr char kOfficeProduct[] = "4";

// The names of every field a request query carries (the service's key
// answers "reg_key", "log_key" and the login state included): what the
// diagnostic log may name in a query's shape.
std::span<const std::string_view> RequestFieldNames();

// Appends name, "=", value, "&"; the value is inserted as it is.
void AppendField(std::string& text, const std::string& name, const std::string& value);

// mid, os, email, ver "1.1", ch "tavrolink"
std::string BuildCommonAccountBlock(const std::string& account);
// mid, os, ver, ch (kClientVersion, kClientChannel), reg_type "1"
std::string BuildExternalLoginBlock();
// "flag=" and the MD5 of the UTF-8 form of params followed by the signing text.
std::string SignParams(std::string params, SigningKey key);
// The encrypted form of a signed text: its RSA ciphertext, Base64-coded,
// with every "+" written as "%2B".
struct EncryptedForm {
  std::string text;
  // False when the encryption failed (a modulus text that holds no usable
  // modulus, a chunk the key refused): `text` is then the form of what was
  // encrypted before the failure, empty for an unusable modulus. The
  // operation that sends it decides what to do with such a form.
  bool whole = true;
};
// `keepGoing` may end a long encryption unfinished (see RsaEncrypt).
[[nodiscard]] EncryptedForm EncryptSignedText(const std::string& signedText,
                                              const std::string& modulusText,
                                              const KeepGoing& keepGoing = {});
// A Base64 text made safe for a query: every "+" written as "%2B".
std::string EscapePlusSigns(std::string base64);

// The local time as "%d-%d-%d %d:%d:%d" (year, month, day, hour, minute, second).
std::string LocalTimeText();

}  // namespace orvu

#endif
