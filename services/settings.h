// The reference services' settings: the base URLs and key material of a
// build settings file (INI), and the certificate the passport serves.
#ifndef ORVU_SERVICES_SETTINGS_H
#define ORVU_SERVICES_SETTINGS_H

#include <optional>
#include <string>

namespace orvu::services {

// The secrets shared with the library: the request-signing key, the pay
// service's signing text and the private half of the parameter key.
struct ServiceKeys {
  std::string signingKey;
  std::string paySigningText;
  std::string privateKeyPem;
};

struct ServiceSettings {
  std::string passportBase;  // "https://127.0.0.1:8443/passport/"
  std::string payBase;       // "http://127.0.0.1:8080/pay/"
  std::string readerBase;    // "http://127.0.0.1:8080/reader/"
  ServiceKeys keys;
  std::string certificateFile;  // PEM of the passport's server certificate
  std::string certificateKeyFile;
};

// Reads [services] and [keys] of a settings file; paths in it are relative
// to the file. Without rsa_private_key the key is "rsa-private.pem" beside
// the file, and the server certificate is "server.pem" and "server.key"
// beside it. nullopt with `error` set when something is missing.
std::optional<ServiceSettings> LoadServiceSettings(const std::string& iniPath, std::string& error);

// The settings file this build was configured with.
std::string BuildSettingsFile();

}  // namespace orvu::services

#endif
