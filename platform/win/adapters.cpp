// The network adapters as the IP helper lists them, read into the one
// 10,368-byte buffer: a list that does not fit counts as a failed query.
#include "platform/win/win32.h"  // first: the headers below need it
#include <iphlpapi.h>

#include <algorithm>
#include <vector>

#include "platform/adapters.h"

namespace orvu::platform {

std::optional<std::vector<NetworkAdapter>> ListNetworkAdapters() {
  // 8-byte units keep the adapter records aligned.
  std::vector<std::uint64_t> buffer(kAdapterListBytes / sizeof(std::uint64_t));
  auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  ULONG size = static_cast<ULONG>(kAdapterListBytes);
  if (GetAdaptersInfo(first, &size) != ERROR_SUCCESS) return std::nullopt;

  std::vector<NetworkAdapter> adapters;
  for (const IP_ADAPTER_INFO* info = first; info != nullptr; info = info->Next) {
    NetworkAdapter adapter;
    adapter.name.assign(info->AdapterName,
                        strnlen(info->AdapterName, sizeof info->AdapterName));
    static_assert(sizeof info->Address == std::tuple_size_v<decltype(adapter.address)>);
    std::copy(std::begin(info->Address), std::end(info->Address), adapter.address.begin());
    adapter.addressLength = info->AddressLength;
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

}  // namespace orvu::platform
