// Network adapters on Linux, read from /sys/class/net in interface-index
// order. An adapter's "PnpInstanceID" comes from its device: one on the
// PCI bus answers "PCI\<address>", a USB one "USB\<device>", a virtual one
// (no device) none. Loopback interfaces are not adapters.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/small_files.h"

namespace orvu::platform {
namespace {

namespace fs = std::filesystem;

// Room that one adapter entry takes in the 10,368-byte list.
constexpr std::size_t kAdapterEntryBytes = 648;

std::mutex g_rootLock;
std::string g_root = "/sys/class/net";

std::string Root() {
  std::lock_guard guard(g_rootLock);
  return g_root;
}

using posix::ReadFirstLine;

// The last component of a link's target ("../../devices/pci0000:00/x" -> "x").
std::string LastComponent(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

bool ParseAddress(const std::string& text, NetworkAdapter& adapter) {
  adapter.addressLength = 0;
  std::size_t pos = 0;
  while (pos + 2 <= text.size() && adapter.addressLength < adapter.address.size()) {
    char* end = nullptr;
    const std::string pair = text.substr(pos, 2);
    const unsigned long byte = std::strtoul(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return false;
    adapter.address[adapter.addressLength++] = static_cast<std::uint8_t>(byte);
    pos += 2;
    if (pos < text.size() && text[pos] == ':') ++pos;
  }
  return adapter.addressLength > 0;
}

}  // namespace

void SetSysfsNetRootForTesting(const std::string& root) {
  std::lock_guard guard(g_rootLock);
  g_root = root.empty() ? "/sys/class/net" : root;
}

std::optional<std::vector<NetworkAdapter>> ListNetworkAdapters() {
  const std::string root = Root();
  std::error_code error;
  fs::directory_iterator entries(root, error);
  if (error) return std::nullopt;
  std::vector<std::pair<long, NetworkAdapter>> found;
  for (const auto& entry : entries) {
    const std::string dir = root + '/' + entry.path().filename().string() + '/';
    if (ReadFirstLine(dir + "type") == "772") continue;  // loopback
    NetworkAdapter adapter;
    adapter.name = entry.path().filename().string();
    if (!ParseAddress(ReadFirstLine(dir + "address"), adapter)) continue;
    const long index = std::strtol(ReadFirstLine(dir + "ifindex").c_str(), nullptr, 10);
    found.emplace_back(index, std::move(adapter));
  }
  if (found.size() * kAdapterEntryBytes > kAdapterListBytes) return std::nullopt;
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<NetworkAdapter> adapters;
  for (auto& [index, adapter] : found) adapters.push_back(std::move(adapter));
  return adapters;
}

std::optional<std::string> AdapterPnpInstanceId(const std::string& adapterName) {
  if (adapterName.empty() || adapterName.find('/') != std::string::npos || adapterName == "." ||
      adapterName == "..") {
    return std::nullopt;
  }
  const std::string device = Root() + '/' + adapterName + "/device";
  const auto subsystem = posix::ReadLinkTarget(device + "/subsystem");
  if (!subsystem) return std::nullopt;
  const auto target = posix::ReadLinkTarget(device);
  const std::string deviceName = target ? LastComponent(*target) : std::string();
  const std::string bus = LastComponent(*subsystem);
  if (bus == "pci") return "PCI\\" + deviceName;
  if (bus == "usb") return "USB\\" + deviceName;
  std::string upper = bus;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper + "\\" + deviceName;
}

}  // namespace orvu::platform
