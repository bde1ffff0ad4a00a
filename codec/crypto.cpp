#include "codec/crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "codec/build_settings.h"
#include "codec/crypto_library.h"
#include "codec/free_with.h"
#include "codec/hex_text.h"

namespace orvu {
namespace {

using BignumPtr = OwnedBy<BIGNUM, BN_free>;
using PkeyPtr = OwnedBy<EVP_PKEY, EVP_PKEY_free>;
using PkeyContextPtr = OwnedBy<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using CipherContextPtr = OwnedBy<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using DigestContextPtr = OwnedBy<EVP_MD_CTX, EVP_MD_CTX_free>;
using MdPtr = OwnedBy<EVP_MD, EVP_MD_free>;
using CipherPtr = OwnedBy<EVP_CIPHER, EVP_CIPHER_free>;

constexpr unsigned long kPublicExponent = 65537;
constexpr std::size_t kPkcs1Overhead = 11;
constexpr std::size_t kAesKeyBytes = 32;
constexpr std::size_t kAesBlockBytes = 16;

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The public key of a decimal modulus and the exponent 65537; null when
// the text holds no usable modulus. The parameters are handed over as one
// array of the modulus's bytes rather than through a parameter builder.
PkeyPtr PublicKeyFromModulus(const std::string& modulusText) {
  BIGNUM* rawModulus = nullptr;
  if (BN_dec2bn(&rawModulus, modulusText.c_str()) == 0) return nullptr;
  const BignumPtr modulus(rawModulus);
  std::vector<unsigned char> modulusBytes(static_cast<std::size_t>(BN_num_bytes(modulus.get())));
  if (BN_bn2nativepad(modulus.get(), modulusBytes.data(), static_cast<int>(modulusBytes.size())) < 0) {
    return nullptr;
  }
  unsigned long exponent = kPublicExponent;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_RSA_N, modulusBytes.data(), modulusBytes.size()),
      OSSL_PARAM_construct_ulong(OSSL_PKEY_PARAM_RSA_E, &exponent), OSSL_PARAM_construct_end()};
  const PkeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!context || EVP_PKEY_fromdata_init(context.get()) != 1) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) return nullptr;
  return PkeyPtr(key);
}

// The key of the latest modulus text and an encryption context set up for
// it. The text is rebuilt for every request; while it comes out byte for
// byte the same, the key built from it (with the Montgomery form of its
// modulus, which its first use computes) is used again. Each encryption
// works on a copy of the context, so no context is shared between threads.
class PublicKeyCache {
 public:
  struct Encryptor {
    PkeyContextPtr context;
    std::size_t size = 0;  // the modulus length k in bytes
  };

  // An encryption context with PKCS #1 v1.5 padding under the modulus;
  // none when the text holds no usable modulus.
  std::optional<Encryptor> ContextFor(const std::string& modulusText) {
    std::lock_guard guard(lock_);
    if (!context_ || modulusText != modulusText_) {
      context_ = NewContext(modulusText);
      modulusText_ = context_ ? modulusText : std::string();
    }
    if (!context_) return std::nullopt;
    PkeyContextPtr copy(EVP_PKEY_CTX_dup(context_.get()));
    if (!copy) return std::nullopt;
    return Encryptor{std::move(copy), size_};
  }

 private:
  PkeyContextPtr NewContext(const std::string& modulusText) {
    const PkeyPtr key = PublicKeyFromModulus(modulusText);
    if (!key) return nullptr;
    PkeyContextPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    const int size = EVP_PKEY_get_size(key.get());
    if (!context || size <= static_cast<int>(kPkcs1Overhead) ||
        EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
      return nullptr;
    }
    size_ = static_cast<std::size_t>(size);
    return context;  // holds its own reference to the key
  }

  std::mutex lock_;
  std::string modulusText_;
  PkeyContextPtr context_;
  std::size_t size_ = 0;
};

// Never destroyed, like what follows: worker threads still encrypt while a
// host that left main without NetSDK_CleanUp runs its exit handlers.
PublicKeyCache& KeyCache() {
  static auto* cache = new PublicKeyCache;
  return *cache;
}

// MD5 and AES-256-CBC fetched from the provider once, not looked up again
// by every digest and every rebuild of the modulus.
const EVP_MD* Md5() {
  static const MdPtr& md5 = *new MdPtr(EVP_MD_fetch(nullptr, "MD5", nullptr));
  return md5.get();
}

const EVP_CIPHER* Aes256Cbc() {
  static const CipherPtr& aes = *new CipherPtr(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr));
  return aes.get();
}

}  // namespace

ScopedWipe::~ScopedWipe() {
  if (text_ && !text_->empty()) OPENSSL_cleanse(text_->data(), text_->size());
  if (bytes_ && size_ > 0) OPENSSL_cleanse(bytes_, size_);
}

std::string XorText(const std::string& stored, unsigned char key) {
  std::string out;
  out.reserve(std::char_traits<char>::length(stored.c_str()));
  for (const char byte : stored) {
    if (byte == 0) break;
    out.push_back(static_cast<char>(static_cast<unsigned char>(byte) ^ key));
  }
  return out;
}

namespace {

std::string DecryptedModulusText() {
  const std::string block(reinterpret_cast<const char*>(build_settings::kModulusBlock),
                          build_settings::kModulusBlockBytes);
  std::string key = XorText(reinterpret_cast<const char*>(build_settings::kScrambledAesKey),
                            build_settings::kAesKeyScramble);
  const ScopedWipe wipeKey(key);
  std::string modulus;
  AesCbcDecrypt(block, key, modulus);
  return modulus;
}

}  // namespace

std::string GetModulusText() {
  // The block and its key are the build's constants, so every rebuild gives
  // the same public text: decrypted once, not for each request.
  static const std::string* const modulus = new std::string(DecryptedModulusText());
  return *modulus;
}

bool AesCbcDecrypt(const std::string& data, const std::string& key, std::string& output) {
  StartCryptoLibrary();
  // Without padding only whole blocks can be decrypted; a short key would
  // be read past its end.
  if (key.size() < kAesKeyBytes || data.size() % kAesBlockBytes != 0) return false;
  const CipherContextPtr context(EVP_CIPHER_CTX_new());
  unsigned char iv[build_settings::kAesIvBytes];
  const ScopedWipe wipeIv(iv, sizeof iv);
  for (std::size_t i = 0; i < sizeof iv; ++i) {
    iv[i] = build_settings::kScrambledAesIv[i] ^ build_settings::kAesKeyScramble;
  }
  // The context keeps the key schedule and the IV; freeing it wipes them.
  const EVP_CIPHER* aes = Aes256Cbc();
  if (!context || aes == nullptr ||
      EVP_DecryptInit_ex2(context.get(), aes, Bytes(key), iv, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
    return false;
  }
  std::string plain(data.size(), '\0');
  int written = 0;
  int finalWritten = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  if (EVP_DecryptUpdate(context.get(), out, &written, Bytes(data), static_cast<int>(data.size())) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) != 1) {
    return false;
  }
  plain.resize(static_cast<std::size_t>(written + finalWritten));
  output += plain;
  return true;
}

std::string Md5Hex(const std::string& text) { return Md5Hex(text, std::string()); }

std::string Md5Hex(const std::string& text, const std::string& secret) {
  StartCryptoLibrary();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const char* bytes = text.c_str();
  // Freeing the context wipes its state, which has seen the secret.
  const DigestContextPtr context(EVP_MD_CTX_new());
  const EVP_MD* md5 = Md5();
  if (!context || md5 == nullptr || EVP_DigestInit_ex2(context.get(), md5, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes, std::char_traits<char>::length(bytes)) != 1 ||
      EVP_DigestUpdate(context.get(), secret.data(), secret.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return {};
  }
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) AppendHexByte(hex, digest[i], HexCase::Lower);
  return hex;
}

bool RsaEncrypt(const WideString& plaintext, const std::string& modulusText, std::string& output,
                const KeepGoing& keepGoing) {
  StartCryptoLibrary();
  const std::optional<PublicKeyCache::Encryptor> encryptor = KeyCache().ContextFor(modulusText);
  if (!encryptor) {
    ERR_clear_error();
    return false;
  }
  const std::size_t k = encryptor->size;
  const std::size_t chunkLength = k - kPkcs1Overhead;
  const std::string bytes = WideToUtf8(plaintext);
  // Asked once every so many chunks (about a millisecond of work).
  constexpr std::size_t kChunksBetweenAsks = 128;
  for (std::size_t start = 0, chunk = 0; start < bytes.size(); start += chunkLength, ++chunk) {
    if (keepGoing && chunk % kChunksBetweenAsks == kChunksBetweenAsks - 1 && !keepGoing()) {
      return false;
    }
    const std::size_t length = std::min(chunkLength, bytes.size() - start);
    std::string cipher(k, '\0');
    std::size_t written = cipher.size();
    if (EVP_PKEY_encrypt(encryptor->context.get(), reinterpret_cast<unsigned char*>(cipher.data()),
                         &written, Bytes(bytes) + start, length) != 1) {
      ERR_clear_error();  // the chunks encrypted so far stay in the output
      return false;
    }
    output += cipher;  // always k bytes, as the receiver splits them
  }
  return true;
}

std::string Base64Encode(const std::string& bytes) {
  StartCryptoLibrary();
  // One call for the whole input: four characters for every three bytes
  // (the last group padded with "="), no line breaks, and a closing zero.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 4 * 3)) return {};
  std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), Bytes(bytes),
                                     static_cast<int>(bytes.size()));
  text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return text;
}

}  // namespace orvu
