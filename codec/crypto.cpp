#include "codec/crypto.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

#include "codec/build_settings.h"
#include "codec/free_with.h"
#include "codec/hex_text.h"

namespace orvu {
namespace {

using BignumPtr = OwnedBy<BIGNUM, BN_free>;
using ParamBuildPtr = OwnedBy<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using ParamsPtr = OwnedBy<OSSL_PARAM, OSSL_PARAM_free>;
using PkeyPtr = OwnedBy<EVP_PKEY, EVP_PKEY_free>;
using PkeyContextPtr = OwnedBy<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using CipherContextPtr = OwnedBy<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using BioPtr = OwnedBy<BIO, BIO_free_all>;
using DigestContextPtr = OwnedBy<EVP_MD_CTX, EVP_MD_CTX_free>;

constexpr unsigned long kPublicExponent = 65537;
constexpr std::size_t kPkcs1Overhead = 11;
constexpr std::size_t kAesKeyBytes = 32;
constexpr std::size_t kAesBlockBytes = 16;

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The public key of a decimal modulus and the exponent 65537; null when
// the text holds no usable modulus.
PkeyPtr PublicKeyFromModulus(const std::string& modulusText) {
  BIGNUM* rawModulus = nullptr;
  if (BN_dec2bn(&rawModulus, modulusText.c_str()) == 0) return nullptr;
  const BignumPtr modulus(rawModulus);
  const BignumPtr exponent(BN_new());
  const ParamBuildPtr build(OSSL_PARAM_BLD_new());
  if (!exponent || !build || BN_set_word(exponent.get(), kPublicExponent) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) != 1) {
    return nullptr;
  }
  const ParamsPtr params(OSSL_PARAM_BLD_to_param(build.get()));
  const PkeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return nullptr;
  }
  return PkeyPtr(key);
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

std::string GetModulusText() {
  const std::string block(reinterpret_cast<const char*>(build_settings::kModulusBlock),
                          build_settings::kModulusBlockBytes);
  std::string key = XorText(reinterpret_cast<const char*>(build_settings::kScrambledAesKey),
                            build_settings::kAesKeyScramble);
  const ScopedWipe wipeKey(key);
  std::string modulus;
  AesCbcDecrypt(block, key, modulus);
  return modulus;
}

bool AesCbcDecrypt(const std::string& data, const std::string& key, std::string& output) {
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
  if (!context ||
      EVP_DecryptInit_ex2(context.get(), EVP_aes_256_cbc(), Bytes(key), iv, nullptr) != 1 ||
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
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const char* bytes = text.c_str();
  // Freeing the context wipes its state, which has seen the secret.
  const DigestContextPtr context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex2(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes, std::char_traits<char>::length(bytes)) != 1 ||
      EVP_DigestUpdate(context.get(), secret.data(), secret.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return {};
  }
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) AppendHexByte(hex, digest[i], HexCase::Lower);
  return hex;
}

bool RsaEncrypt(const WideString& plaintext, const std::string& modulusText, std::string& output) {
  const PkeyPtr key = PublicKeyFromModulus(modulusText);
  if (!key) {
    ERR_clear_error();
    return false;
  }
  const PkeyContextPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  const int size = EVP_PKEY_get_size(key.get());
  if (!context || size <= static_cast<int>(kPkcs1Overhead) ||
      EVP_PKEY_encrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    ERR_clear_error();
    return false;
  }
  const auto k = static_cast<std::size_t>(size);
  const std::size_t chunkLength = k - kPkcs1Overhead;
  const std::string bytes = WideToUtf8(plaintext);
  for (std::size_t start = 0; start < bytes.size(); start += chunkLength) {
    const std::size_t length = std::min(chunkLength, bytes.size() - start);
    std::string cipher(k, '\0');
    std::size_t written = cipher.size();
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &written,
                         Bytes(bytes) + start, length) != 1) {
      ERR_clear_error();  // the chunks encrypted so far stay in the output
      return false;
    }
    output += cipher;  // always k bytes, as the receiver splits them
  }
  return true;
}

std::string Base64Encode(const std::string& bytes) {
  BIO* base64 = BIO_new(BIO_f_base64());
  BIO* sink = BIO_new(BIO_s_mem());
  if (!base64 || !sink) {
    BIO_free(base64);
    BIO_free(sink);
    return {};
  }
  BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
  const BioPtr chain(BIO_push(base64, sink));
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t written = 0;
    if (BIO_write_ex(chain.get(), bytes.data() + done, bytes.size() - done, &written) != 1) return {};
    done += written;
  }
  if (BIO_flush(chain.get()) != 1) return {};
  char* data = nullptr;
  const long length = BIO_get_mem_data(sink, &data);
  return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace orvu
