// The registry, read only (a file of its values on Linux).
#ifndef ORVU_PLATFORM_REGISTRY_H
#define ORVU_PLATFORM_REGISTRY_H

#include <optional>
#include <string>
#include <vector>

namespace orvu::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// Reads a string value into a 260-byte buffer: nullopt when the key or the
// value is missing or the data with its terminating zero exceeds 260 bytes.
// The text ends at its first zero byte.
std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& keyPath,
                                              const std::string& valueName);

struct RegistryValueName {
  RegistryRoot root;
  std::string keyPath;
  std::string valueName;
};
// Several values in one look, each with the result ReadRegistryString
// gives for it, in the order asked (the Linux stand-in reads its file once).
std::vector<std::optional<std::string>> ReadRegistryStrings(
    const std::vector<RegistryValueName>& values);

}  // namespace orvu::platform

#endif
