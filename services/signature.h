// The `flag` check: the MD5 hex of the covered text followed by the
// signing text, as the client computes it over the UTF-8 form.
#ifndef ORVU_SERVICES_SIGNATURE_H
#define ORVU_SERVICES_SIGNATURE_H

#include <string>

#include "services/exchange.h"

namespace orvu::services {

// The lower-case MD5 hex of every byte of `bytes` (OpenSSL's digest).
std::string Md5HexOf(const std::string& bytes);

std::string SignatureDigest(const std::string& covered, const std::string& signingText);

// Valid when the digest matches the covered bytes as received, ValidAnsi
// when it matches their UTF-8 form read from `ansiCodePage` (the library
// sends its second registration and login requests in the ANSI code page
// but signs their UTF-8 form), Invalid otherwise.
SignatureVerdict CheckSignature(const std::string& covered, const std::string& digest,
                                const std::string& signingText, unsigned ansiCodePage);

}  // namespace orvu::services

#endif
