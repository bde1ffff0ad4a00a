// Values fixed when the library is built (generated from the settings file).
#ifndef ORVU_CODEC_BUILD_SETTINGS_H
#define ORVU_CODEC_BUILD_SETTINGS_H

#include <cstddef>

namespace orvu::build_settings {

extern const char kPassportBaseUrl[];
extern const char kPayBaseUrl[];
extern const char kReaderBaseUrl[];
// PEM text of the trusted certificate authorities; empty: the system's store.
extern const char kTrustedCaPem[];
// The origins whose addresses may hand a login or payment result over
// ("scheme://host[:port]", space-separated); empty: those of the passport
// and pay services.
extern const char kHandoffOrigins[];
// The proxy of every transfer: empty for the user's system settings,
// "none" for none, or one proxy's address.
extern const char kProxy[];

// Key material, only in its stored forms: the plain keys never appear in
// the library. The scrambled texts end with a zero byte.
inline constexpr std::size_t kModulusBlockBytes = 320;
inline constexpr std::size_t kAesKeyBytes = 32;
inline constexpr std::size_t kAesIvBytes = 16;
inline constexpr std::size_t kSigningTextBytes = 27;

// The RSA modulus as decimal digits, zero bytes up to 320, AES-256-CBC-encrypted.
extern const unsigned char kModulusBlock[kModulusBlockBytes];
extern const unsigned char kScrambledAesKey[kAesKeyBytes + 1];
extern const unsigned char kAesKeyScramble;
// The initialisation vector, scrambled with kAesKeyScramble like the key.
// Always 16 bytes, so a zero among them does not end it.
extern const unsigned char kScrambledAesIv[kAesIvBytes];
extern const unsigned char kSigningKeyScramble;
// The request-signing key and the pay service's signing text, both
// scrambled with kSigningKeyScramble.
extern const unsigned char kScrambledSigningKey[kSigningTextBytes + 1];
extern const unsigned char kScrambledPaySigningText[kSigningTextBytes + 1];

}  // namespace orvu::build_settings

#endif
