// Network adapters on Linux in interface-index order: the kernel's list of
// links in one netlink dump (as GetAdaptersInfo is one call), or, under a
// test root, the files of that /sys/class/net tree. An adapter's
// "PnpInstanceID" comes from its device: one on the PCI bus answers
// "PCI\<address>", a USB one "USB\<device>", a virtual one (no device)
// none. Loopback interfaces are not adapters.
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/small_files.h"

namespace orvu::platform {
namespace {

namespace fs = std::filesystem;

// Room that one adapter entry takes in the 10,368-byte list.
constexpr std::size_t kAdapterEntryBytes = 648;

constexpr char kSysfsNet[] = "/sys/class/net";

std::mutex g_rootLock;
std::string g_root = kSysfsNet;
bool g_testRoot = false;  // a test's tree stands in for the kernel's list

std::string Root() {
  std::lock_guard guard(g_rootLock);
  return g_root;
}

bool UsingTestRoot() {
  std::lock_guard guard(g_rootLock);
  return g_testRoot;
}

// Adapters with their interface index, in no particular order.
using IndexedAdapters = std::vector<std::pair<long, NetworkAdapter>>;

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

// The attribute files of a /sys/class/net tree: type, address, ifindex.
std::optional<IndexedAdapters> LinksFromFiles(const std::string& root) {
  std::error_code error;
  fs::directory_iterator entries(root, error);
  if (error) return std::nullopt;
  IndexedAdapters found;
  for (const auto& entry : entries) {
    const std::string dir = root + '/' + entry.path().filename().string() + '/';
    if (ReadFirstLine(dir + "type") == "772") continue;  // loopback
    NetworkAdapter adapter;
    adapter.name = entry.path().filename().string();
    if (!ParseAddress(ReadFirstLine(dir + "address"), adapter)) continue;
    const long index = std::strtol(ReadFirstLine(dir + "ifindex").c_str(), nullptr, 10);
    found.emplace_back(index, std::move(adapter));
  }
  return found;
}

class SocketCloser {
 public:
  explicit SocketCloser(int fd) : fd_(fd) {}
  ~SocketCloser() { ::close(fd_); }
  SocketCloser(const SocketCloser&) = delete;
  SocketCloser& operator=(const SocketCloser&) = delete;

 private:
  int fd_;
};

// One link of the dump, skipping a loopback and a link without an address
// as the reading of the files does.
void ReadLink(nlmsghdr* header, IndexedAdapters& found) {
  const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
  if (info->ifi_type == ARPHRD_LOOPBACK) return;
  NetworkAdapter adapter;
  int length = static_cast<int>(IFLA_PAYLOAD(header));
  for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, length);
       attribute = RTA_NEXT(attribute, length)) {
    const auto* data = static_cast<const char*>(RTA_DATA(attribute));
    const std::size_t size = RTA_PAYLOAD(attribute);
    if (attribute->rta_type == IFLA_IFNAME) {
      adapter.name.assign(data, strnlen(data, size));
    } else if (attribute->rta_type == IFLA_ADDRESS) {
      adapter.addressLength = static_cast<std::uint32_t>(std::min(size, adapter.address.size()));
      std::memcpy(adapter.address.data(), data, adapter.addressLength);
    }
  }
  if (adapter.name.empty() || adapter.addressLength == 0) return;
  found.emplace_back(info->ifi_index, std::move(adapter));
}

// The kernel's links in one RTM_GETLINK dump; nullopt when it cannot be read.
std::optional<IndexedAdapters> LinksFromKernel() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return std::nullopt;
  const SocketCloser closer(fd);
  struct {
    nlmsghdr header;
    ifinfomsg info;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.info.ifi_family = AF_UNSPEC;
  if (::send(fd, &request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) {
    return std::nullopt;
  }
  IndexedAdapters found;
  std::vector<char> buffer(32768);
  for (;;) {
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    // Signed, so that NLMSG_NEXT ends the walk when the rest runs short;
    // NLMSG_OK then compares it with the unsigned message length.
    int length = static_cast<int>(got);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
#pragma GCC diagnostic pop
      if (header->nlmsg_seq != request.header.nlmsg_seq) continue;
      // A dump that the kernel saw change under it is read again by the files.
      if (header->nlmsg_type == NLMSG_ERROR || (header->nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
        return std::nullopt;
      }
      if (header->nlmsg_type == NLMSG_DONE) return found;
      if (header->nlmsg_type == RTM_NEWLINK) ReadLink(header, found);
    }
  }
}

}  // namespace

void SetSysfsNetRootForTesting(const std::string& root) {
  std::lock_guard guard(g_rootLock);
  g_testRoot = !root.empty();
  g_root = root.empty() ? kSysfsNet : root;
}

std::optional<std::vector<NetworkAdapter>> ListNetworkAdapters() {
  std::optional<IndexedAdapters> found;
  if (!UsingTestRoot()) found = LinksFromKernel();
  if (!found) found = LinksFromFiles(Root());
  if (!found || found->size() * kAdapterEntryBytes > kAdapterListBytes) return std::nullopt;
  std::sort(found->begin(), found->end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<NetworkAdapter> adapters;
  for (auto& [index, adapter] : *found) adapters.push_back(std::move(adapter));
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
