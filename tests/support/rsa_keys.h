// The service's side of the encrypted parameter form: the private key
// undoes what the library encrypted with the public modulus.
#ifndef ORVU_TESTS_RSA_KEYS_H
#define ORVU_TESTS_RSA_KEYS_H

#include <optional>
#include <string>

namespace orvu::testing {

// The decimal modulus of a PEM key (public or private); empty on failure.
std::string DecimalModulus(const std::string& pemPath);
// Splits the cipher every k bytes and decrypts each chunk (PKCS #1 v1.5)
// with the private key; nullopt when a chunk does not decrypt.
std::optional<std::string> RsaDecryptChunks(const std::string& cipher,
                                            const std::string& privateKeyPath);
// Standard Base64 (padded); nullopt for text that is not Base64.
std::optional<std::string> Base64Decode(const std::string& text);
// An encrypted parameter form back to the signed parameter text (UTF-8):
// "%2B" to "+", Base64-decoded, decrypted chunk by chunk.
std::optional<std::string> DecryptParamsForm(const std::string& form,
                                             const std::string& privateKeyPath);

}  // namespace orvu::testing

#endif
