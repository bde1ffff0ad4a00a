#include "services/signature.h"

#include <openssl/crypto.h>

#include "codec/crypto.h"
#include "services/code_page.h"

namespace orvu::services {
namespace {

bool SameDigest(const std::string& expected, const std::string& received) {
  return expected.size() == received.size() &&
         CRYPTO_memcmp(expected.data(), received.data(), expected.size()) == 0;
}

}  // namespace

std::string SignatureDigest(const std::string& covered, const std::string& signingText) {
  return Md5Hex(covered + signingText);
}

SignatureVerdict CheckSignature(const std::string& covered, const std::string& digest,
                                const std::string& signingText, unsigned ansiCodePage) {
  if (SameDigest(SignatureDigest(covered, signingText), digest)) return SignatureVerdict::Valid;
  const std::string utf8 = AnsiToUtf8In(ansiCodePage, covered);
  if (utf8 != covered && SameDigest(SignatureDigest(utf8, signingText), digest)) {
    return SignatureVerdict::ValidAnsi;
  }
  return SignatureVerdict::Invalid;
}

}  // namespace orvu::services
