#include "workers/machine_identity.h"

#include <cstdio>

#include "codec/crypto.h"
#include "platform/platform.h"

namespace orvu {
namespace {

using platform::RegistryRoot;

constexpr char kDefaultOsText[] = "Windows7";

std::string ReadUserValue(const char* keyPath, const char* valueName) {
  return platform::ReadRegistryString(RegistryRoot::CurrentUser, keyPath, valueName).value_or("");
}

std::string AddressText(const platform::NetworkAdapter& adapter) {
  // Always the first six bytes; the reported address length is not consulted.
  char text[13];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", adapter.address[0],
                adapter.address[1], adapter.address[2], adapter.address[3], adapter.address[4],
                adapter.address[5]);
  return text;
}

}  // namespace

std::string GetOsText() {
  const std::string os = ReadUserValue("Software\\Devazed", "os");
  return os.empty() ? kDefaultOsText : os;
}

std::string ReadMacOverride() { return ReadUserValue("Software\\devazed\\cfg", "smac"); }

bool IsPhysicalAdapter(const std::string& adapterName) {
  const auto pnpId = platform::AdapterPnpInstanceId(adapterName);
  if (!pnpId) return false;
  const std::size_t separator = pnpId->find('\\');
  return separator != std::string::npos && pnpId->compare(0, separator, "PCI") == 0;
}

MachineIdentity GetMachineIdentity() {
  MachineIdentity identity;
  identity.macOverride = ReadMacOverride();
  if (!identity.macOverride.empty()) {
    identity.identityText = identity.macOverride;
    return identity;
  }
  if (const auto adapters = platform::ListNetworkAdapters()) {
    for (const auto& adapter : *adapters) {
      if (IsPhysicalAdapter(adapter.name)) {
        identity.adapterName = adapter.name;
        identity.addressText = AddressText(adapter);
        break;
      }
    }
  }
  identity.osText = GetOsText();
  identity.identityText = identity.addressText + identity.osText;
  return identity;
}

std::string GetMachineId() { return Md5Hex(GetMachineIdentity().identityText); }

}  // namespace orvu
