// The network adapters and their hardware addresses.
#ifndef ORVU_PLATFORM_ADAPTERS_H
#define ORVU_PLATFORM_ADAPTERS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvu::platform {

struct NetworkAdapter {
  std::string name;                  // the adapter's name as the list reports it
  std::array<std::uint8_t, 8> address{};
  std::uint32_t addressLength = 0;
  // What the list itself tells of the adapter's "PnpInstanceID" (the Linux
  // link dump names each link's parent device and its bus): the id, or
  // none for an adapter without a device. Unless `pnpKnown`, it is looked
  // up by name with AdapterPnpInstanceId.
  bool pnpKnown = false;
  std::optional<std::string> pnpInstanceId;
};
constexpr std::size_t kAdapterListBytes = 10368;  // the one buffer the list is read into

// The adapters in the system's order; nullopt when the query fails or the
// list does not fit the 10,368-byte buffer.
std::optional<std::vector<NetworkAdapter>> ListNetworkAdapters();

// The "PnpInstanceID" of an adapter's connection (for example "PCI\VEN_...");
// nullopt when the adapter has none.
std::optional<std::string> AdapterPnpInstanceId(const std::string& adapterName);

}  // namespace orvu::platform

#endif
