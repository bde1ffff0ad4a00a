// Cryptographic primitives on OpenSSL's libcrypto, and the stored RSA
// modulus they depend on.
#ifndef ORVU_CODEC_CRYPTO_H
#define ORVU_CODEC_CRYPTO_H

#include <cstddef>
#include <functional>
#include <string>

#include "codec/text_convert.h"

namespace orvu {

// The scrambling routine; its own inverse. Stops at the first zero byte.
// The output is allocated once, at its final size, so that no partial copy
// of an unscrambled secret is left behind in freed memory.
std::string XorText(const std::string& stored, unsigned char key);
// The RSA public modulus as decimal text, rebuilt from its stored block.
std::string GetModulusText();
// AES-256-CBC without padding under the build's initialisation vector;
// appends the plaintext to `output`.
bool AesCbcDecrypt(const std::string& data, const std::string& key, std::string& output);
// 32 lower-case hex digits of the MD5 of the text up to its first zero byte.
std::string Md5Hex(const std::string& text);
// The same over `text` up to its first zero byte followed directly by
// `secret`, digested in place: the secret is never copied.
std::string Md5Hex(const std::string& text, const std::string& secret);
// Asked now and then during a long computation whether it is still
// wanted; false ends it there, unfinished.
using KeepGoing = std::function<bool()>;

// PKCS #1 v1.5 encryption of the UTF-8 form, chunked at k - 11 bytes;
// appends the ciphertext chunks to `output`. False, with the chunks made
// so far in `output`, when a chunk fails or `keepGoing` says no.
bool RsaEncrypt(const WideString& plaintext, const std::string& modulusText, std::string& output,
                const KeepGoing& keepGoing = {});
// Standard Base64 on one line.
std::string Base64Encode(const std::string& bytes);

// Overwrites a plain secret (an unscrambled key, a text holding one) when
// the scope that holds it ends, before its memory goes back to the heap.
class ScopedWipe {
 public:
  explicit ScopedWipe(std::string& secret) : text_(&secret) {}
  ScopedWipe(void* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  ~ScopedWipe();
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  std::string* text_ = nullptr;  // wiped as it is at the end, however it grew
  void* bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace orvu

#endif
