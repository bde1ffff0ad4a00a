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

#include "platform/adapters.h"
#include "platform/test_control.h"
#include "platform/posix/route_socket.h"
#include "platform/posix/small_files.h"

namespace orvu::platform {
namespace {

namespace fs = std::filesystem;

// Room that one adapter entry takes in the 10,368-byte list.
constexpr std::size_t kAdapterEntryBytes = 648;

constexpr char kSysfsNet[] = "/sys/class/net";

// The root of the adapter tree: a test's tree, or the kernel's.
std::string Root() {
  const std::string testTree = TestSwitchText(TestSwitch::AdapterTree);
  return testTree.empty() ? std::string(kSysfsNet) : testTree;
}

// A test's tree stands in for the kernel's list.
bool UsingTestRoot() { return !TestSwitchText(TestSwitch::AdapterTree).empty(); }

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

// The "PnpInstanceID" of a device on `bus` named `deviceName`.
std::string PnpIdOf(const std::string& bus, const std::string& deviceName) {
  if (bus == "pci") return "PCI\\" + deviceName;
  if (bus == "usb") return "USB\\" + deviceName;
  std::string upper = bus;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper + "\\" + deviceName;
}

// One link of the dump, skipping a loopback and a link without an address
// as the reading of the files does. Sets `parentNamed` when the kernel
// named the link's parent device.
void ReadLink(nlmsghdr* header, IndexedAdapters& found, bool& parentNamed) {
  const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
  if (info->ifi_type == ARPHRD_LOOPBACK) return;
  NetworkAdapter adapter;
  std::optional<std::string> parent;
  std::optional<std::string> bus;
  int length = static_cast<int>(IFLA_PAYLOAD(header));
  for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, length);
       attribute = RTA_NEXT(attribute, length)) {
    const auto* data = static_cast<const char*>(RTA_DATA(attribute));
    const std::size_t size = RTA_PAYLOAD(attribute);
    switch (attribute->rta_type) {
      case IFLA_IFNAME: adapter.name.assign(data, strnlen(data, size)); break;
      case IFLA_ADDRESS:
        adapter.addressLength = static_cast<std::uint32_t>(std::min(size, adapter.address.size()));
        std::memcpy(adapter.address.data(), data, adapter.addressLength);
        break;
      case IFLA_PARENT_DEV_NAME: parent.emplace(data, strnlen(data, size)); break;
      case IFLA_PARENT_DEV_BUS_NAME: bus.emplace(data, strnlen(data, size)); break;
      default: break;
    }
  }
  if (parent) parentNamed = true;
  if (adapter.name.empty() || adapter.addressLength == 0) return;
  // A parent on a bus gives the id; no parent, no device (for now: see
  // the end of the dump); a parent without a bus is left to the files.
  adapter.pnpKnown = !parent || bus;
  if (parent && bus) adapter.pnpInstanceId = PnpIdOf(*bus, *parent);
  found.emplace_back(info->ifi_index, std::move(adapter));
}

// The netlink socket that the dumps go through, opened once and kept until
// the network clean-up: a dump holds the lock from its request to its last
// answer. A socket that failed, or one that a forked process inherited, is
// replaced.
class RouteSocket {
 public:
  RouteSocket() = default;
  ~RouteSocket() { Close(); }
  RouteSocket(const RouteSocket&) = delete;
  RouteSocket& operator=(const RouteSocket&) = delete;

  // The kernel's links in one RTM_GETLINK dump, without their statistics;
  // nullopt when it cannot be read.
  void Release() {
    std::lock_guard guard(lock_);
    Close();
  }

  std::optional<IndexedAdapters> DumpLinks() {
    std::lock_guard guard(lock_);
    if (fd_ >= 0 && owner_ != ::getpid()) Close();
    if (fd_ < 0 && !Open()) return std::nullopt;
    std::optional<IndexedAdapters> found = Dump();
    if (!found) Close();  // whatever is left of a failed dump goes with it
    return found;
  }

 private:
  bool Open() {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    owner_ = ::getpid();
    return fd_ >= 0;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::optional<IndexedAdapters> Dump() {
    struct {
      nlmsghdr header;
      ifinfomsg info;
      rtattr maskHeader;
      std::uint32_t mask;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++sequence_;
    request.info.ifi_family = AF_UNSPEC;
    request.maskHeader.rta_len = RTA_LENGTH(sizeof request.mask);
    request.maskHeader.rta_type = IFLA_EXT_MASK;
    request.mask = RTEXT_FILTER_SKIP_STATS;  // the counters are not needed
    if (::send(fd_, &request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) {
      return std::nullopt;
    }
    IndexedAdapters found;
    bool parentNamed = false;
    buffer_.resize(kDumpBufferBytes);
    for (;;) {
      const ssize_t got = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      // Signed, so that NLMSG_NEXT ends the walk when the rest runs short;
      // NLMSG_OK then compares it with the unsigned message length.
      int length = static_cast<int>(got);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
      for (auto* header = reinterpret_cast<nlmsghdr*>(buffer_.data()); NLMSG_OK(header, length);
           header = NLMSG_NEXT(header, length)) {
#pragma GCC diagnostic pop
        if (header->nlmsg_seq != request.header.nlmsg_seq) continue;  // an earlier dump's
        // A dump that the kernel saw change under it is read again by the files.
        if (header->nlmsg_type == NLMSG_ERROR || (header->nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
          return std::nullopt;
        }
        if (header->nlmsg_type == NLMSG_DONE) {
          // A kernel that names parent devices names them for every link
          // that has one, so a link without one has no device. A dump that
          // named none may come from a kernel that never does: the
          // devices are then read from the files.
          if (!parentNamed) {
            for (auto& [index, adapter] : found) adapter.pnpKnown = false;
          }
          return found;
        }
        if (header->nlmsg_type == RTM_NEWLINK) ReadLink(header, found, parentNamed);
      }
    }
  }

  static constexpr std::size_t kDumpBufferBytes = 32768;
  std::mutex lock_;
  int fd_ = -1;
  pid_t owner_ = 0;
  std::uint32_t sequence_ = 0;
  std::vector<char> buffer_;
};

// Never destroyed: machine identifiers are still built while a host that
// left main without NetSDK_CleanUp runs its exit handlers.
RouteSocket& KeptSocket() {
  static auto* socket = new RouteSocket;
  return *socket;
}

std::optional<IndexedAdapters> LinksFromKernel() { return KeptSocket().DumpLinks(); }

}  // namespace

void posix::CloseRouteSocket() { KeptSocket().Release(); }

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
  return PnpIdOf(LastComponent(*subsystem), target ? LastComponent(*target) : std::string());
}

}  // namespace orvu::platform
