/*
 * Turns an encrypted parameter form back into its text: percent escapes are undone, the Base64 is
 * checked and decoded, and the bytes are decrypted one RSA block at a time. The constructor throws
 * without a usable key, so the other methods rely on one being loaded. Bad input gives nullopt,
 * and text from blocks already decrypted is dropped.
 */
#include "services/param_decryption.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>
#include <vector>

#include "services/query_text.h"

namespace orvu::services {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

bool IsBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

std::optional<std::string> Base64DecodeStrict(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=') {
      // In "QQ==" the first "=" is at 2, and 2 + 2 < 4 is false, so it passes; in "Q===" the one
      // at 1 is refused. A letter after padding, as in "QQ=A", fails in the next branch.
      if (i + 2 < text.size()) return std::nullopt;  // only the last two may pad
      ++padding;
    } else if (padding != 0 || !IsBase64Letter(text[i])) {
      return std::nullopt;
    }
  }
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0 || static_cast<std::size_t>(written) < padding) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives 3 bytes, less 2 for padding, which
  // leaves "A".
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

ParamDecryptor::ParamDecryptor(const std::string& privateKeyPem) {
  std::unique_ptr<BIO, BioFree> bio(
      BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())));
  if (bio) key_.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key_ || EVP_PKEY_get_base_id(key_.get()) != EVP_PKEY_RSA) {
    throw std::runtime_error("the parameter key is not an RSA private key in PEM form");
  }
}

std::size_t ParamDecryptor::BlockSize() const {
  return static_cast<std::size_t>(EVP_PKEY_get_size(key_.get()));
}

std::optional<std::string> ParamDecryptor::Decrypt(const std::string& encryptedForm) const {
  const auto cipher = Base64DecodeStrict(PercentDecodeAll(encryptedForm));
  // Empty input must be refused here, because DecryptBlocks would return an empty text for zero
  // blocks.
  if (!cipher || cipher->empty()) return std::nullopt;
  return DecryptBlocks(*cipher);
}

std::optional<std::string> ParamDecryptor::DecryptBlocks(const std::string& cipher) const {
  const std::size_t block = BlockSize();
  if (block == 0 || cipher.size() % block != 0) return std::nullopt;
  std::string plain;
  std::vector<unsigned char> buffer(block);
  for (std::size_t offset = 0; offset < cipher.size(); offset += block) {
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) {
      return std::nullopt;
    }
    // Holds the buffer's capacity going in and the plain length coming out, so it has to be set
    // again for each block.
    std::size_t length = buffer.size();
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data() + offset);
    if (EVP_PKEY_decrypt(context.get(), buffer.data(), &length, in, block) <= 0) {
      return std::nullopt;
    }
    plain.append(reinterpret_cast<const char*>(buffer.data()), length);
  }
  return plain;
}

}  // namespace orvu::services
