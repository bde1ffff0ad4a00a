// The encrypted parameter form of the pay and reader-user services: the
// signed text, RSA-encrypted in blocks of the key's size (PKCS #1 v1.5),
// Base64-coded, every "+" written as "%2B".
#ifndef ORVU_SERVICES_PARAM_DECRYPTION_H
#define ORVU_SERVICES_PARAM_DECRYPTION_H

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string>

namespace orvu::services {

class ParamDecryptor {
 public:
  // Throws std::runtime_error when the PEM holds no RSA private key.
  explicit ParamDecryptor(const std::string& privateKeyPem);

  // The plain text of an encrypted form as it stands in a query; nullopt
  // when it is not Base64, not a whole number of blocks, empty, or a block
  // does not decrypt under the key.
  std::optional<std::string> Decrypt(const std::string& encryptedForm) const;
  // The ciphertext split every BlockSize() bytes, each block decrypted;
  // nullopt when it is not whole blocks or a block does not decrypt.
  std::optional<std::string> DecryptBlocks(const std::string& cipher) const;

  std::size_t BlockSize() const;

 private:
  struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, KeyFree> key_;
};

// Strict standard Base64 (padding required, no line breaks).
std::optional<std::string> Base64DecodeStrict(const std::string& text);

}  // namespace orvu::services

#endif
