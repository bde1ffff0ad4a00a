/*
 * Looks up key material for the tests in an INI file. BuildDevSettings fills a static object on
 * its first call, and later calls return that same object. IniValue opens and scans the file anew
 * for each lookup and gives "" for an unreadable file, which Required turns into an abort.
 */
#include "tests/support/dev_settings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvu::testing {
namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Required(const std::string& iniPath, const char* key) {
  std::string value = IniValue(iniPath, "keys", key);
  if (value.empty()) {
    std::fprintf(stderr, "settings %s: [keys] %s is missing\n", iniPath.c_str(), key);
    std::abort();
  }
  return value;
}

std::string Beside(const std::string& iniPath, const std::string& relative) {
  return (std::filesystem::absolute(iniPath).parent_path() / relative).lexically_normal().string();
}

}  // namespace

// Section and key names match without regard to ASCII case, and the first match wins.
std::string IniValue(const std::string& iniPath, const std::string& section, const std::string& key) {
  std::ifstream in(iniPath);
  std::string line;
  std::string current;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = Lower(Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    // The line splits at the first "=" or ":", so "k = a=b" keeps "a=b" as its value.
    const auto separator = line.find_first_of("=:");
    if (separator == std::string::npos || current != Lower(section)) continue;
    if (Lower(Trim(line.substr(0, separator))) == Lower(key)) return Trim(line.substr(separator + 1));
  }
  return {};
}

const DevSettings& BuildDevSettings() {
  static const DevSettings settings = [] {
    const std::string ini = ORVU_TEST_SETTINGS_FILE;
    DevSettings s;
    s.signingKey = Required(ini, "signing_key");
    s.paySigningText = Required(ini, "pay_signing_text");
    s.aesKey = Required(ini, "aes_key");
    s.aesIv = Required(ini, "aes_iv");
    s.publicKeyPath = Beside(ini, Required(ini, "rsa_public_key"));
    std::string privateKey = IniValue(ini, "keys", "rsa_private_key");
    s.privateKeyPath = Beside(ini, privateKey.empty() ? "rsa-private.pem" : privateKey);
    return s;
  }();
  return settings;
}

}  // namespace orvu::testing
