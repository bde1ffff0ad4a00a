/*
 * Computes and checks the MD5 digest that signs a parameter text. The digest covers the text
 * followed directly by the signing text. CheckSignature tries the bytes as received and then their
 * UTF-8 conversion, and its verdict tells the caller which of them matched.
 */
#include "services/signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "services/code_page.h"

namespace orvu::services {
namespace {

// The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
// sides. Letter case counts, so an upper-case digest does not match.
bool SameDigest(const std::string& expected, const std::string& received) {
  return expected.size() == received.size() &&
         CRYPTO_memcmp(expected.data(), received.data(), expected.size()) == 0;
}

}  // namespace

std::string Md5HexOf(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, in lower case: the byte 0x3F becomes "3f".
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0x0F]);
  }
  return hex;
}

std::string SignatureDigest(const std::string& covered, const std::string& signingText) {
  return Md5HexOf(covered + signingText);
}

SignatureVerdict CheckSignature(const std::string& covered, const std::string& digest,
                                const std::string& signingText, unsigned ansiCodePage) {
  if (SameDigest(SignatureDigest(covered, signingText), digest)) return SignatureVerdict::Valid;
  const std::string utf8 = AnsiToUtf8In(ansiCodePage, covered);
  // If the conversion changes nothing, the second digest would equal the one that has just failed,
  // so it is skipped.
  if (utf8 != covered && SameDigest(SignatureDigest(utf8, signingText), digest)) {
    return SignatureVerdict::ValidAnsi;
  }
  return SignatureVerdict::Invalid;
}

}  // namespace orvu::services
