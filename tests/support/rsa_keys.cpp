#include "tests/support/rsa_keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <memory>

namespace orvu::testing {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey ReadKey(const std::string& pemPath, bool isPrivate) {
  const std::unique_ptr<std::FILE, FileClose> file(std::fopen(pemPath.c_str(), "r"));
  if (!file) return nullptr;
  return Pkey(isPrivate ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr)
                        : PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
}

}  // namespace

std::string DecimalModulus(const std::string& pemPath) {
  Pkey key = ReadKey(pemPath, false);
  if (!key) key = ReadKey(pemPath, true);
  BIGNUM* modulus = nullptr;
  if (!key || EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &modulus) != 1) return {};
  char* digits = BN_bn2dec(modulus);
  std::string text = digits ? digits : "";
  OPENSSL_free(digits);
  BN_free(modulus);
  return text;
}

std::optional<std::string> RsaDecryptChunks(const std::string& cipher,
                                            const std::string& privateKeyPath) {
  const Pkey key = ReadKey(privateKeyPath, true);
  if (!key) return std::nullopt;
  const std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(
      EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    return std::nullopt;
  }
  const auto k = static_cast<std::size_t>(EVP_PKEY_get_size(key.get()));
  if (cipher.size() % k != 0) return std::nullopt;
  std::string plain;
  for (std::size_t start = 0; start < cipher.size(); start += k) {
    unsigned char buffer[1024];
    std::size_t length = sizeof buffer;
    if (EVP_PKEY_decrypt(context.get(), buffer, &length,
                         reinterpret_cast<const unsigned char*>(cipher.data()) + start, k) != 1) {
      return std::nullopt;
    }
    plain.append(reinterpret_cast<const char*>(buffer), length);
  }
  return plain;
}

std::optional<std::string> Base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

std::optional<std::string> DecryptParamsForm(const std::string& form,
                                             const std::string& privateKeyPath) {
  std::string base64 = form;
  for (std::size_t pos = base64.find("%2B"); pos != std::string::npos; pos = base64.find("%2B", pos + 1)) {
    base64.replace(pos, 3, "+");
  }
  const auto cipher = Base64Decode(base64);
  if (!cipher) return std::nullopt;
  return RsaDecryptChunks(*cipher, privateKeyPath);
}

}  // namespace orvu::testing
