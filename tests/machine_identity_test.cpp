// The machine identifier and the system name from the registry stand-in
// and a fake adapter tree.
#include <gtest/gtest.h>

#include <string>

#include "workers/machine_identity.h"
#include "workers/machine_identity_parts.h"
#include "tests/support/scoped_registry.h"

namespace orvu {
namespace {

using testing::FakeSysfsNet;
using Bus = FakeSysfsNet::Bus;

// The identifiers of the identity texts below, written out: what the
// services receive stays the same bytes whatever the code computing it.
constexpr char kMidOfAddressAndWindows7[] = "bd675111095f118411108139cfbc4ba2";  // 001A2B3C4D5EWindows7
// Here and in the next constant the text behind the identifier is the system name alone, with no
// adapter address in front.
constexpr char kMidOfWindows7[] = "12bea9674f3d121afd7750d332933b41";
constexpr char kMidOfWindows10[] = "e7173b283303d99b9a4408fc732e7386";
constexpr char kMidOfOverride[] = "fd2720622549b32f5c5ec1d37a2f5bc1";  // my-fixed-text

// The value is pasted in as it stands, so a quote or a backslash in it would change the registry
// text instead of becoming part of the value.
std::string OsKey(const std::string& value) {
  return "[HKEY_CURRENT_USER\\Software\\Devazed]\n\"os\"=\"" + value + "\"\n";
}
std::string SmacKey(const std::string& value) {
  return "[HKEY_CURRENT_USER\\Software\\devazed\\cfg]\n\"smac\"=\"" + value + "\"\n";
}

// The default stands in for a value that is missing, empty, not a string, or set under another
// root key. A value too long for the buffer also gives the default and is not cut: 300 characters
// yield Windows7, not the first 259.
TEST(MachineIdentityTest, SystemNameDefaultsToWindows7) {
  const struct {
    std::string reg;
    std::string os;
  } cases[] = {
      {"", "Windows7"},
      {OsKey("Windows10"), "Windows10"},
      {OsKey(""), "Windows7"},
      {OsKey(std::string(259, 'w')), std::string(259, 'w')},  // fits 260 bytes with its zero
      {OsKey(std::string(300, 'w')), "Windows7"},
      {"[HKEY_CURRENT_USER\\Software\\Devazed]\n\"os\"=dword:00000001\n", "Windows7"},
      {"[HKEY_LOCAL_MACHINE\\Software\\Devazed]\n\"os\"=\"elsewhere\"\n", "Windows7"},
  };
  for (const auto& c : cases) {
    // Built inside the loop so that each case reads only its own registry text.
    const testing::ScopedRegistry registry(c.reg);
    EXPECT_EQ(GetOsText(), c.os) << c.reg;
  }
}

// An adapter and a system name are both there to be used, so the result shows that neither is
// mixed into the override's identifier.
TEST(MachineIdentityTest, OverrideReplacesTheWholeDerivation) {
  FakeSysfsNet net;
  net.Add("eth0", 2, "00:1a:2b:3c:4d:5e", Bus::Pci);
  const testing::ScopedRegistry registry(SmacKey("my-fixed-text") + OsKey("Windows10"));
  EXPECT_EQ(GetMachineIdentity().macOverride, "my-fixed-text");
  EXPECT_EQ(GetMachineId(), kMidOfOverride);
}

// The address loses its colons and goes to upper case before the system name is appended:
// 00:1a:2b:3c:4d:5e gives 001A2B3C4D5EWindows7. The PCI adapter numbered 5 wins over the one
// numbered 9, although that one was added first.
TEST(MachineIdentityTest, FirstPhysicalAdapterInListOrderThenTheSystemName) {
  FakeSysfsNet net;
  net.Add("lo", 1, "00:00:00:00:00:00", Bus::None, "", 772);
  net.Add("zz-pci-second", 9, "aa:bb:cc:dd:ee:ff", Bus::Pci);
  net.Add("usb0", 2, "02:00:00:00:00:01", Bus::Usb);
  net.Add("wlp-pcie", 3, "02:00:00:00:00:02", Bus::Other, "pcie");  // "PCIE\...": not PCI
  net.Add("virbr0", 4, "52:54:00:00:00:03", Bus::None);
  net.Add("enp0s31f6", 5, "00:1a:2b:3c:4d:5e", Bus::Pci);
  // An override that is present but empty counts as none, so the derivation from adapter and
  // system name goes on.
  const testing::ScopedRegistry registry(SmacKey(""));
  EXPECT_EQ(GetMachineIdentity().macOverride, "");
  const std::string id = GetMachineId();
  EXPECT_EQ(id, kMidOfAddressAndWindows7);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(MachineIdentityTest, NoPhysicalAdapterLeavesTheSystemNameAlone) {
  FakeSysfsNet net;
  net.Add("usb0", 2, "02:00:00:00:00:01", Bus::Usb);
  net.Add("tap0", 3, "02:00:00:00:00:02", Bus::None);
  const testing::ScopedRegistry registry(OsKey("Windows10"));
  EXPECT_EQ(GetMachineId(), kMidOfWindows10);
}

// The PCI adapter comes first in both rounds. With 16 adapters its address is used; with 17 the
// whole list is given up, so even that first address is lost and only the system name remains.
TEST(MachineIdentityTest, AnAdapterListBeyondItsBufferGivesNoAddressPart) {
  for (const int count : {16, 17}) {
    FakeSysfsNet net;
    net.Add("enp1", 1, "00:1a:2b:3c:4d:5e", Bus::Pci);
    // Starts at 2 because enp1 is already number 1, which makes `count` the total.
    for (int i = 2; i <= count; ++i) net.Add("veth" + std::to_string(i), i, "02:00:00:00:00:09", Bus::None);
    const testing::ScopedRegistry registry;
    EXPECT_EQ(GetMachineId(), count == 16 ? kMidOfAddressAndWindows7 : kMidOfWindows7) << count;
  }
}

// A request's `mid` and `os` come from one look at the registry and are
// the same as the two read apart.
TEST(MachineIdentityTest, FieldsOfOneRequestAgreeWithTheValuesReadApart) {
  FakeSysfsNet net;
  net.Add("enp0s31f6", 5, "00:1a:2b:3c:4d:5e", Bus::Pci);
  // The last case shows that the override replaces `mid` only: `os` still reports Windows10.
  const struct {
    std::string reg;
    std::string mid;
    std::string os;
  } cases[] = {
      {"", kMidOfAddressAndWindows7, "Windows7"},
      {OsKey("Windows10"), "f9ae6e63b9b6eaa845c82df9a665e10d", "Windows10"},  // ...Windows10
      {SmacKey("my-fixed-text") + OsKey("Windows10"), kMidOfOverride, "Windows10"},
  };
  for (const auto& c : cases) {
    const testing::ScopedRegistry registry(c.reg);
    const MachineFields fields = GetMachineFields();
    EXPECT_EQ(fields.mid, c.mid) << c.reg;
    EXPECT_EQ(fields.os, c.os) << c.reg;
    EXPECT_EQ(fields.mid, GetMachineId()) << c.reg;
    EXPECT_EQ(fields.os, GetOsText()) << c.reg;
  }
}

TEST(MachineIdentityTest, PhysicalMeansOnThePciBus) {
  FakeSysfsNet net;
  net.Add("pci0", 1, "00:00:00:00:00:01", Bus::Pci);
  net.Add("usb0", 2, "00:00:00:00:00:02", Bus::Usb);
  net.Add("virt0", 3, "00:00:00:00:00:03", Bus::None);
  net.Add("plat0", 4, "00:00:00:00:00:04", Bus::Other, "platform");
  // The last three names belong to no adapter. "../net/pci0" would reach pci0's directory if it
  // were simply joined to a path, and must still be refused.
  const struct {
    const char* name;
    bool physical;
  } cases[] = {{"pci0", true},   {"usb0", false}, {"virt0", false}, {"plat0", false},
               {"absent", false}, {"", false},     {"../net/pci0", false}};
  for (const auto& c : cases) EXPECT_EQ(IsPhysicalAdapter(c.name), c.physical) << c.name;
}

}  // namespace
}  // namespace orvu
