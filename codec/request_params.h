// The one parameter format every request shares: fields, the two blocks,
// the `flag` signature and the encrypted form for the pay and reader-user
// services.
#ifndef ORVU_CODEC_REQUEST_PARAMS_H
#define ORVU_CODEC_REQUEST_PARAMS_H

#include <string>

namespace orvu {

// Which signing text a request is signed with. The plain text is rebuilt
// inside SignParams and exists only for that call.
enum class SigningKey {
  Request,     // the request-signing key
  PayService,  // the pay service's signing text (office user information)
};

// Appends name, "=", value, "&"; the value is inserted as it is.
void AppendField(std::string& text, const std::string& name, const std::string& value);
// mid, os, email, ver "1.1", ch "tavrolink"
std::string BuildCommonAccountBlock(const std::string& account);
// mid, os, ver "1.0", ch "12310", reg_type "1"
std::string BuildExternalLoginBlock();
// "flag=" and the MD5 of the UTF-8 form of params followed by the signing text.
std::string SignParams(std::string params, SigningKey key);
// RSA-encrypts the signed text, Base64-codes it and writes every "+" as
// "%2B"; the result replaces `signedText`.
void EncryptParams(std::string& signedText, const std::string& modulusText);
// A Base64 text made safe for a query: every "+" written as "%2B".
std::string EscapePlusSigns(std::string base64);

// The local time as "%d-%d-%d %d:%d:%d" (year, month, day, hour, minute, second).
std::string LocalTimeText();
// A copy of the current user identifier.
std::string CurrentUserIdText();

}  // namespace orvu

#endif
