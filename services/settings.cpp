/*
 * Loads the services' settings from an INI file and finds that file for the running program.
 * ReadIni turns the text into a map of sections, from which LoadServiceSettings takes the required
 * values before it reads the private key from disk. File names are resolved against the settings
 * file's folder, not the working directory. BuildSettingsFile only yields a path, which a caller
 * can pass on to the loader.
 */
#include "services/settings.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace orvu::services {
namespace {

using Sections = std::map<std::string, std::map<std::string, std::string>>;

// Removing "\r" as well lets files with Windows line endings read the same. Text made up only of
// blanks gives an empty string.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The subset of INI that the build's settings tool writes and reads:
// [section], "key = value" (or "key: value"), "#" and ";" comment lines.
bool ReadIni(const std::string& path, Sections& sections) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    if (text.front() == '[' && text.back() == ']') {
      section = Trim(text.substr(1, text.size() - 2));
      // The bare lookup creates the section, so it exists even when no key follows.
      sections[section];
      continue;
    }
    const auto separator = text.find_first_of("=:");
    if (separator == std::string::npos) continue;
    // A repeated key overwrites the earlier value, and keys ahead of any section header land under
    // an empty section name. A "#" after a value stays part of it.
    sections[section][Trim(text.substr(0, separator))] = Trim(text.substr(separator + 1));
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

}  // namespace

std::optional<ServiceSettings> LoadServiceSettings(const std::string& iniPath,
                                                   std::string& error) {
  Sections sections;
  if (!ReadIni(iniPath, sections)) {
    error = "cannot read " + iniPath;
    return std::nullopt;
  }
  // Made absolute now, so that the certificate paths still hold if the working directory changes
  // before they are opened.
  const std::filesystem::path folder = std::filesystem::absolute(iniPath).parent_path();
  // Treats an empty value like a missing one. The returned pointer leads into `sections`; it
  // survives later lookups that insert a section, because std::map does not move its elements.
  auto value = [&](const std::string& section, const std::string& key) -> const std::string* {
    const auto found = sections[section].find(key);
    if (found == sections[section].end() || found->second.empty()) {
      error = "[" + section + "] " + key + " is missing in " + iniPath;
      return nullptr;
    }
    return &found->second;
  };

  ServiceSettings settings;
  const std::string* passport = value("services", "passport");
  const std::string* pay = value("services", "pay");
  const std::string* reader = value("services", "reader");
  const std::string* signingKey = value("keys", "signing_key");
  const std::string* payText = value("keys", "pay_signing_text");
  // All five lookups have run by now, so with several values missing `error` names the last of
  // them.
  if (!passport || !pay || !reader || !signingKey || !payText) return std::nullopt;
  // The private key is the services' secret; a settings file for the
  // library alone may leave it out, and it is then looked for beside it.
  std::string privateKey = sections["keys"]["rsa_private_key"];
  if (privateKey.empty()) privateKey = "rsa-private.pem";
  settings.passportBase = *passport;
  settings.payBase = *pay;
  settings.readerBase = *reader;
  settings.keys.signingKey = *signingKey;
  settings.keys.paySigningText = *payText;
  // Joining with "/" keeps an absolute key path as it is, while a relative one is placed under the
  // folder.
  const std::string keyFile = (folder / privateKey).string();
  if (!ReadWholeFile(keyFile, settings.keys.privateKeyPem)) {
    error = "cannot read the private key " + keyFile;
    return std::nullopt;
  }
  // The two certificate files are only named here; one that cannot be loaded shows up when an
  // https listener starts.
  settings.certificateFile = (folder / "server.pem").string();
  settings.certificateKeyFile = (folder / "server.key").string();
  return settings;
}

// Prefers a settings file located relative to the executable's folder, then the path compiled in,
// and otherwise returns an empty string. The error_code overloads turn a failed lookup into a
// fallback instead of an exception.
std::string BuildSettingsFile() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed = self.parent_path() / ORVU_SERVICES_INSTALLED_SETTINGS_FILE;
    if (std::filesystem::exists(installed, error)) return installed.lexically_normal().string();
  }
#ifdef ORVU_SERVICES_SETTINGS_FILE
  return ORVU_SERVICES_SETTINGS_FILE;
#else
  return {};
#endif
}

}  // namespace orvu::services
