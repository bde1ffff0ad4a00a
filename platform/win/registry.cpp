// Read-only registry access with the narrow registry functions: keys are
// opened with KEY_READ, values read into a zero-filled 260-byte buffer and
// taken up to their first zero byte.
#include <array>

#include "platform/adapters.h"
#include "platform/registry.h"
#include "platform/win/win32.h"

namespace orvu::platform {
namespace {

constexpr DWORD kValueBufferBytes = 260;

// The network adapter class key; each adapter's connection is a subkey.
constexpr char kAdapterClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

class RegistryKey {
 public:
  RegistryKey(HKEY parent, const std::string& path) {
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool IsOpen() const { return key_ != nullptr; }
  HKEY Get() const { return key_; }

  // A string value, nullopt when it is missing, not a string or too long.
  std::optional<std::string> ReadString(const std::string& valueName) const {
    std::array<BYTE, kValueBufferBytes> buffer{};
    DWORD type = 0;
    DWORD size = kValueBufferBytes;
    if (RegQueryValueExA(key_, valueName.c_str(), nullptr, &type, buffer.data(), &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(buffer.data());
    std::size_t length = 0;
    while (length < buffer.size() && text[length] != 0) ++length;
    return std::string(text, length);
  }

 private:
  HKEY key_ = nullptr;
};

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

}  // namespace

std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& keyPath,
                                              const std::string& valueName) {
  const RegistryKey key(RootKey(root), keyPath);
  if (!key.IsOpen()) return std::nullopt;
  return key.ReadString(valueName);
}

std::vector<std::optional<std::string>> ReadRegistryStrings(
    const std::vector<RegistryValueName>& values) {
  std::vector<std::optional<std::string>> found;
  found.reserve(values.size());
  for (const auto& value : values) {
    found.push_back(ReadRegistryString(value.root, value.keyPath, value.valueName));
  }
  return found;
}

std::optional<std::string> AdapterPnpInstanceId(const std::string& adapterName) {
  const RegistryKey classKey(HKEY_LOCAL_MACHINE, kAdapterClassKey);
  if (!classKey.IsOpen()) return std::nullopt;
  const RegistryKey connection(classKey.Get(), adapterName + "\\Connection");
  if (!connection.IsOpen()) return std::nullopt;
  return connection.ReadString("PnpInstanceID");
}

}  // namespace orvu::platform
