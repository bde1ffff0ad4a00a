/*
 * Builds a text that stands for this machine and hashes it with MD5. The current user's registry
 * values are read first and passed on as one set, from which the text is derived: an override if
 * there is one, otherwise the address of the first PCI network adapter followed by the system
 * name. Nothing is cached, so each call reads the registry again.
 */
#include "workers/machine_identity.h"

#include <cstdio>

#include "codec/crypto.h"
#include "workers/machine_identity_parts.h"
#include "platform/adapters.h"
#include "platform/registry.h"

namespace orvu {
namespace {

using platform::RegistryRoot;

constexpr char kDefaultOsText[] = "Windows7";
constexpr char kSystemKey[] = "Software\\Devazed";
constexpr char kConfigKey[] = "Software\\devazed\\cfg";

std::string ReadUserValue(const char* keyPath, const char* valueName) {
  return platform::ReadRegistryString(RegistryRoot::CurrentUser, keyPath, valueName).value_or("");
}

std::string OsTextOrDefault(std::string os) { return os.empty() ? kDefaultOsText : os; }

// The two values of the current user's keys, read in one look.
struct UserValues {
  std::string macOverride;
  std::string osText;
};
UserValues ReadUserValues() {
  const auto values = platform::ReadRegistryStrings({{RegistryRoot::CurrentUser, kConfigKey, "smac"},
                                                     {RegistryRoot::CurrentUser, kSystemKey, "os"}});
  // Results are taken by position, in the order of the request above. An empty override stays
  // empty and counts as unset; only the system name gets a default.
  return {values[0].value_or(""), OsTextOrDefault(values[1].value_or(""))};
}

std::string AddressText(const platform::NetworkAdapter& adapter) {
  // Always the first six bytes; the reported address length is not consulted.
  char text[13];
  // Six bytes give twelve digits, and the thirteenth char holds the terminator. The zero padding
  // keeps the length fixed: 0, 26, 43, 60, 77, 94 becomes 001A2B3C4D5E.
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", adapter.address[0],
                adapter.address[1], adapter.address[2], adapter.address[3], adapter.address[4],
                adapter.address[5]);
  return text;
}

// An id of a device on the PCI bus: "PCI" before the first "\\", case-sensitive.
bool IsPciInstanceId(const std::optional<std::string>& pnpId) {
  if (!pnpId) return false;
  const std::size_t separator = pnpId->find('\\');
  // The whole part before the separator must match, so "PCI\X" passes while "PCIE\X" and a bare
  // "PCI" do not.
  return separator != std::string::npos && pnpId->compare(0, separator, "PCI") == 0;
}

MachineIdentity Derive(const UserValues& values) {
  MachineIdentity identity;
  identity.macOverride = values.macOverride;
  // With an override the adapters are not listed, and the other parts stay empty.
  if (!identity.macOverride.empty()) {
    identity.identityText = identity.macOverride;
    return identity;
  }
  if (const auto adapters = platform::ListNetworkAdapters()) {
    for (const auto& adapter : *adapters) {
      // The list may already know the adapter's id; otherwise it is looked up.
      const bool physical = adapter.pnpKnown ? IsPciInstanceId(adapter.pnpInstanceId)
                                             : IsPhysicalAdapter(adapter.name);
      if (physical) {
        identity.adapterName = adapter.name;
        identity.addressText = AddressText(adapter);
        break;
      }
    }
  }
  identity.osText = values.osText;
  // Without a PCI adapter, or when listing fails, the address is empty and the system name alone
  // is the text.
  identity.identityText = identity.addressText + identity.osText;
  return identity;
}

}  // namespace

std::string GetOsText() { return OsTextOrDefault(ReadUserValue(kSystemKey, "os")); }

bool IsPhysicalAdapter(const std::string& adapterName) {
  return IsPciInstanceId(platform::AdapterPnpInstanceId(adapterName));
}

MachineIdentity GetMachineIdentity() { return Derive(ReadUserValues()); }

std::string GetMachineId() { return Md5Hex(GetMachineIdentity().identityText); }

MachineFields GetMachineFields() {
  const UserValues values = ReadUserValues();
  // The name comes from the values because an override leaves the derived osText empty.
  return {Md5Hex(Derive(values).identityText), values.osText};
}

}  // namespace orvu
