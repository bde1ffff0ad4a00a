// Cryptographic primitives on OpenSSL's libcrypto, and the stored RSA
// modulus they depend on.
#ifndef ORVU_CODEC_CRYPTO_H
#define ORVU_CODEC_CRYPTO_H

#include <string>

#include "codec/text_convert.h"

namespace orvu {

// The scrambling routine; its own inverse. Stops at the first zero byte.
std::string XorText(const std::string& stored, unsigned char key);
// The RSA public modulus as decimal text, rebuilt from its stored block.
std::string GetModulusText();
// AES-256-CBC without padding under the build's initialisation vector;
// appends the plaintext to `output`.
bool AesCbcDecrypt(const std::string& data, const std::string& key, std::string& output);
// 32 lower-case hex digits of the MD5 of the text up to its first zero byte.
std::string Md5Hex(const std::string& text);
// PKCS #1 v1.5 encryption of the UTF-8 form, chunked at k - 11 bytes;
// appends the ciphertext chunks to `output`.
bool RsaEncrypt(const WideString& plaintext, const std::string& modulusText, std::string& output);
// Standard Base64 on one line.
std::string Base64Encode(const std::string& bytes);

// Overwrites a plain secret (an unscrambled key, a text holding one) when
// the scope that holds it ends, before its memory goes back to the heap.
class ScopedWipe {
 public:
  explicit ScopedWipe(std::string& secret) : secret_(secret) {}
  ~ScopedWipe();
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  std::string& secret_;
};

}  // namespace orvu

#endif
