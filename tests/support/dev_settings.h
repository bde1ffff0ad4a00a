// The plain key material of the settings the library was built with, for
// tests and reference services that must sign, check or decrypt like a
// service does. The library itself holds these only in stored forms.
#ifndef ORVU_TESTS_DEV_SETTINGS_H
#define ORVU_TESTS_DEV_SETTINGS_H

#include <string>

namespace orvu::testing {

struct DevSettings {
  std::string signingKey;        // [keys] signing_key
  std::string paySigningText;    // [keys] pay_signing_text
  std::string aesKey;            // [keys] aes_key
  std::string aesIv;             // [keys] aes_iv
  std::string publicKeyPath;     // [keys] rsa_public_key, absolute
  std::string privateKeyPath;    // [keys] rsa_private_key (default rsa-private.pem), absolute
};

// The settings file of the build (ORVU_TEST_SETTINGS_FILE), read once.
// Aborts with a message when it cannot be read or lacks a key.
const DevSettings& BuildDevSettings();

// One value of an INI file ("" when absent); values are trimmed.
std::string IniValue(const std::string& iniPath, const std::string& section, const std::string& key);

}  // namespace orvu::testing

#endif
