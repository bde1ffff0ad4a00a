/*
 * Reads PEM keys with OpenSSL and decrypts what a test captured. The modulus comes directly from
 * the key file, while decryption and Base64 decoding are handed to the services code. Each call
 * opens its key file afresh and keeps nothing between calls, and failures come back as an empty
 * string or nullopt.
 */
#include "tests/support/rsa_keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "services/param_decryption.h"

namespace orvu::testing {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey ReadKey(const std::string& pemPath, bool isPrivate) {
  // The file closes on return, after the key has been parsed into memory of its own.
  const std::unique_ptr<std::FILE, FileClose> file(std::fopen(pemPath.c_str(), "r"));
  if (!file) return nullptr;
  return Pkey(isPrivate ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr)
                        : PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
}

std::optional<services::ParamDecryptor> Decryptor(const std::string& privateKeyPath) {
  std::ifstream in(privateKeyPath, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream pem;
  pem << in.rdbuf();
  // A std::exception thrown while the decryptor is built becomes nullopt, so callers see it
  // exactly like a key file that cannot be opened.
  try {
    return services::ParamDecryptor(pem.str());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::string DecimalModulus(const std::string& pemPath) {
  Pkey key = ReadKey(pemPath, false);
  // PEM_read_PUBKEY does not accept a private key block, so a second attempt reads the file as a
  // private key, from its start because ReadKey reopens it.
  if (!key) key = ReadKey(pemPath, true);
  BIGNUM* modulus = nullptr;
  // Since modulus starts null, OpenSSL allocates the number and this function must free it.
  if (!key || EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &modulus) != 1) return {};
  char* digits = BN_bn2dec(modulus);
  std::string text = digits ? digits : "";
  // Both free calls accept null, so a failed conversion needs no branch of its own.
  OPENSSL_free(digits);
  BN_free(modulus);
  return text;
}

// The service's own decryption does the work, so that the tests check
// the library against what a service really accepts.
std::optional<std::string> RsaDecryptChunks(const std::string& cipher,
                                            const std::string& privateKeyPath) {
  const auto decryptor = Decryptor(privateKeyPath);
  if (!decryptor) return std::nullopt;
  return decryptor->DecryptBlocks(cipher);
}

std::optional<std::string> Base64Decode(const std::string& text) {
  return services::Base64DecodeStrict(text);
}

std::optional<std::string> DecryptParamsForm(const std::string& form,
                                             const std::string& privateKeyPath) {
  const auto decryptor = Decryptor(privateKeyPath);
  if (!decryptor) return std::nullopt;
  return decryptor->Decrypt(form);
}

}  // namespace orvu::testing
