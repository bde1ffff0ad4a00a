// The Linux stand-ins for the registry, the adapter list and the code-page
// converters.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>
#include <optional>
#include <string>

#include "platform/adapters.h"
#include "platform/code_pages.h"
#include "platform/registry.h"
#include "platform/test_control.h"
#include "tests/support/scoped_registry.h"

namespace orvu::platform {
namespace {

using namespace std::string_literals;
using testing::FakeSysfsNet;
using Bus = FakeSysfsNet::Bus;

// An empty optional means that no string could be read, while an empty string means that the value
// is there and has no characters.
std::optional<std::string> ReadUser(const std::string& key, const std::string& value) {
  return ReadRegistryString(RegistryRoot::CurrentUser, key, value);
}

TEST(RegistryTest, ReadsStringValuesOfTheRegFormat) {
  // The text mixes both line endings, and its quotes and backslashes are escaped once for C++ and
  // once for the file format: the "Quoted" line in the file reads "say \"hi\" C:\\dir".
  const testing::ScopedRegistry registry(
      "[HKEY_CURRENT_USER\\Software\\Devazed]\r\n"
      "\"os\"=\"Windows10\"\r\n"
      "\"Quoted\"=\"say \\\"hi\\\" C:\\\\dir\"\r\n"
      "\"Twice\"=\"first\"\r\n"
      "\"Twice\"=\"second\"\r\n"
      "\"Number\"=dword:00000010\r\n"
      "@=\"default\"\r\n"
      "  \"Spaced\" = \"yes\"\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Devazed\\cfg]\r\n"
      "\"smac\"=\"override\"\r\n"
      "[HKCU\\Software\\Short]\n"
      "\"v\"=\"abbreviated\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Devazed]\n"
      "\"os\"=\"machine\"\n");
  // Keys and value names match without regard to case, and a trailing backslash on the key is
  // ignored. The later of two equal names wins, a number is not a string, and the empty name asks
  // for the "@" default. Values belong to one key of one root: "smac" is not found in the parent
  // key, nor "os" in the subkey.
  const struct {
    RegistryRoot root;
    std::string key;
    std::string value;
    std::optional<std::string> expected;
  } cases[] = {
      {RegistryRoot::CurrentUser, "Software\\Devazed", "os", "Windows10"},
      {RegistryRoot::CurrentUser, "SOFTWARE\\devazed", "OS", "Windows10"},
      {RegistryRoot::CurrentUser, "Software\\Devazed\\", "os", "Windows10"},
      {RegistryRoot::CurrentUser, "Software\\Devazed", "Quoted", "say \"hi\" C:\\dir"},
      {RegistryRoot::CurrentUser, "Software\\Devazed", "Twice", "second"},
      {RegistryRoot::CurrentUser, "Software\\Devazed", "Number", std::nullopt},
      {RegistryRoot::CurrentUser, "Software\\Devazed", "", "default"},
      {RegistryRoot::CurrentUser, "Software\\Devazed", "Spaced", "yes"},
      {RegistryRoot::CurrentUser, "Software\\Devazed", "smac", std::nullopt},
      {RegistryRoot::CurrentUser, "Software\\Devazed\\cfg", "smac", "override"},
      {RegistryRoot::CurrentUser, "Software\\Devazed\\cfg", "os", std::nullopt},
      {RegistryRoot::CurrentUser, "Software\\Short", "v", "abbreviated"},
      {RegistryRoot::LocalMachine, "SOFTWARE\\Devazed", "os", "machine"},
      {RegistryRoot::CurrentUser, "Software\\Missing", "os", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadRegistryString(c.root, c.key, c.value), c.expected) << c.key << " " << c.value;
  }
}

// Several values in one look: each as a read of its own gives it.
TEST(RegistryTest, SeveralValuesInOneLookMatchTheSingleReads) {
  const testing::ScopedRegistry registry(
      "[HKEY_CURRENT_USER\\Software\\devazed\\cfg]\n\"smac\"=\"override\"\n"
      "[HKEY_CURRENT_USER\\Software\\Devazed]\n\"os\"=\"Windows10\"\n\"n\"=dword:00000001\n");
  // The third name is a number and the fourth asks the other root, so both give nothing. They must
  // still keep their places, since results are matched to names by index.
  const std::vector<RegistryValueName> names = {
      {RegistryRoot::CurrentUser, "Software\\devazed\\cfg", "smac"},
      {RegistryRoot::CurrentUser, "Software\\Devazed", "os"},
      {RegistryRoot::CurrentUser, "Software\\Devazed", "n"},
      {RegistryRoot::LocalMachine, "Software\\Devazed", "os"},
  };
  const auto values = ReadRegistryStrings(names);
  const std::vector<std::optional<std::string>> expected = {"override", "Windows10", std::nullopt,
                                                            std::nullopt};
  EXPECT_EQ(values, expected);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(values[i], ReadRegistryString(names[i].root, names[i].keyPath, names[i].valueName)) << i;
  }
  // A second registry without a file hides the first until the end of the test. The result must
  // still have one entry for each name, all empty, rather than be an empty list.
  const testing::ScopedRegistry none;
  EXPECT_EQ(ReadRegistryStrings(names), std::vector<std::optional<std::string>>(names.size()));
}

TEST(RegistryTest, ValueWithItsZeroMustFit260Bytes) {
  // 259 characters and the zero make exactly 260 bytes and fit. With 260 characters the value is
  // reported as absent, not cut short. Length 0 must give an empty string, which differs from no
  // value.
  for (const std::size_t length : {0u, 259u, 260u, 300u}) {
    const testing::ScopedRegistry registry("[HKEY_CURRENT_USER\\K]\n\"v\"=\"" + std::string(length, 'x') +
                                           "\"\n");
    const auto value = ReadUser("K", "v");
    if (length < 260) {
      EXPECT_EQ(value, std::string(length, 'x'));
    } else {
      EXPECT_EQ(value, std::nullopt) << length;
    }
  }
}

TEST(RegistryTest, FileEncodingsAndAMissingFile) {
  const testing::ScopedRegistry registry;
  EXPECT_EQ(ReadUser("K", "v"), std::nullopt);  // no file: an empty registry

  const std::string text = "[HKEY_CURRENT_USER\\K]\r\n\"v\"=\"caf\xC3\xA9\"\r\n";
  // The byte-order mark stands directly before the first bracket, so it has to be skipped for the
  // key line to be recognized.
  registry.Write("\xEF\xBB\xBF" + text);
  EXPECT_EQ(ReadUser("K", "v"), "caf\xC3\xA9");

  // The registry editor's own format: UTF-16LE with a byte-order mark.
  std::string utf16 = "\xFF\xFE";
  // Each unit is written low byte first, so U+00E9 becomes E9 00. The result below is nevertheless
  // the UTF-8 pair C3 A9, as it was for the UTF-8 file.
  for (const char16_t unit : u"[HKEY_CURRENT_USER\\K]\r\n\"v\"=\"caf\u00E9\"\r\n"s) {
    utf16.push_back(static_cast<char>(unit & 0xFF));
    utf16.push_back(static_cast<char>(unit >> 8));
  }
  registry.Write(utf16);
  EXPECT_EQ(ReadUser("K", "v"), "caf\xC3\xA9");

  // Without its closing quote the value counts as absent; the text up to the line end is not
  // returned.
  registry.Write("[HKEY_CURRENT_USER\\K]\n\"v\"=\"unterminated\n");
  EXPECT_EQ(ReadUser("K", "v"), std::nullopt);
}

TEST(RegistryTest, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
  const std::string value = "[HKEY_CURRENT_USER\\K]\n\"v\"=\"found\"\n";
  const testing::ScopedRegistry registry(value);
  // The path is taken from the environment after the scoped registry is set up, so it names that
  // registry's file, which is replaced by hand below.
  const std::filesystem::path file =
      std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "orvumember" / "registry.reg";
  // Padding in front: the value is found only when the whole file is read.
  const std::size_t limit = 1024 * 1024;
  // The value text is 34 bytes, so 1,048,542 newlines bring the file to exactly 1,048,576 bytes.
  // One newline more, in the next write, and nothing is read at all.
  registry.Write(std::string(limit - value.size(), '\n') + value);
  EXPECT_EQ(ReadUser("K", "v"), "found");
  registry.Write(std::string(limit - value.size() + 1, '\n') + value);
  EXPECT_EQ(ReadUser("K", "v"), std::nullopt);

  // A device that never ends, a FIFO nobody writes to, a folder.
  std::filesystem::remove(file);
  // The device reports a size of 0 although reading it never ends, so a look at the size alone
  // would not keep the reader out. The removal afterwards takes away the link, not the device.
  std::filesystem::create_symlink("/dev/zero", file);
  EXPECT_EQ(ReadUser("K", "v"), std::nullopt);
  std::filesystem::remove(file);
  // A plain open for reading blocks on a FIFO until a writer comes, so a reader that does not
  // avoid this would hang the test instead of failing it. The name must be free first, as mkfifo
  // fails on an existing one.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(ReadUser("K", "v"), std::nullopt);
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(ReadUser("K", "v"), std::nullopt);
  std::filesystem::remove(file);
}

TEST(RegistryTest, RelativeConfigHomeFallsBackToHome) {
  testing::TempDir home;
  testing::ScopedRegistry registry;  // restores XDG_CONFIG_HOME afterwards
  // The value is copied because the pointer from getenv may not survive the setenv that follows.
  const std::string previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.Path().c_str(), 1);
  // A relative path in this variable does not count, so the lookup goes on to .config under HOME.
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  std::filesystem::create_directories(home.Path() / ".config" / "orvumember");
  {
    // The file is closed before the read below, since the text may sit in the stream's buffer
    // until then.
    std::FILE* file = std::fopen((home.Path() / ".config/orvumember/registry.reg").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("[HKEY_CURRENT_USER\\K]\n\"v\"=\"from home\"\n", file);
    std::fclose(file);
  }
  EXPECT_EQ(ReadUser("K", "v"), "from home");
  setenv("HOME", previousHome.c_str(), 1);
}

TEST(AdaptersTest, ListedInInterfaceIndexOrderWithoutLoopbackOrAddresslessOnes) {
  // The adapters are added with indexes 3, 1, 2 and 4, and the list must come back as 2 and 3. The
  // loopback entry is left out, and so is tun0, whose address is empty.
  FakeSysfsNet net;
  net.Add("wlan0", 3, "aa:bb:cc:dd:ee:ff", Bus::Pci);
  net.Add("lo", 1, "00:00:00:00:00:00", Bus::None, "", 772);
  net.Add("eth0", 2, "00:1a:2b:3c:4d:5e", Bus::Usb);
  net.Add("tun0", 4, "", Bus::None);
  const auto adapters = ListNetworkAdapters();
  ASSERT_TRUE(adapters);
  ASSERT_EQ(adapters->size(), 2u);
  EXPECT_EQ((*adapters)[0].name, "eth0");
  EXPECT_EQ((*adapters)[0].addressLength, 6u);
  // The address text is parsed as hexadecimal bytes in written order, so "1a" at position 1
  // becomes 0x1A and the last pair, "5e", lands at position 5.
  EXPECT_EQ((*adapters)[0].address[1], 0x1A);
  EXPECT_EQ((*adapters)[0].address[5], 0x5E);
  EXPECT_EQ((*adapters)[1].name, "wlan0");
  EXPECT_EQ((*adapters)[1].address[0], 0xAA);
}

TEST(AdaptersTest, MoreThanSixteenDoNotFitTheList) {
  // Sixteen is the last count that fits. One more makes the whole query fail instead of giving the
  // first sixteen. The adapters all share one address, so equal addresses must not be merged. A
  // new tree for each count keeps the runs apart.
  for (const int count : {16, 17}) {
    FakeSysfsNet net;
    for (int i = 1; i <= count; ++i) net.Add("eth" + std::to_string(i), i, "02:00:00:00:00:01", Bus::None);
    const auto adapters = ListNetworkAdapters();
    if (count == 16) {
      ASSERT_TRUE(adapters);
      EXPECT_EQ(adapters->size(), 16u);
    } else {
      EXPECT_EQ(adapters, std::nullopt);
    }
  }
}

TEST(AdaptersTest, MissingTreeFailsTheQuery) {
  SetTestSwitch(TestSwitch::AdapterTree, "/nonexistent/orvu/sys/class/net");
  // A tree that cannot be read gives no list, which callers can tell from a list without adapters.
  EXPECT_EQ(ListNetworkAdapters(), std::nullopt);
  SetTestSwitch(TestSwitch::AdapterTree, "");
}

// Outside a test tree the list is the kernel's, read in one netlink dump:
// the same adapters in the same order with the same addresses as the
// attribute files of this machine's own /sys/class/net.
TEST(AdaptersTest, KernelListAgreesWithTheMachinesOwnFiles) {
  const auto fromKernel = ListNetworkAdapters();
  SetTestSwitch(TestSwitch::AdapterTree, "/sys/class/net");
  const auto fromFiles = ListNetworkAdapters();
  // The switch is put back before the skip below, which leaves the test at once and would
  // otherwise pass the tree on to later tests.
  SetTestSwitch(TestSwitch::AdapterTree, "");
  if (!fromFiles) GTEST_SKIP() << "this machine has no /sys/class/net";
  ASSERT_TRUE(fromKernel);
  ASSERT_EQ(fromKernel->size(), fromFiles->size());
  for (std::size_t i = 0; i < fromFiles->size(); ++i) {
    const NetworkAdapter& kernel = (*fromKernel)[i];
    const NetworkAdapter& file = (*fromFiles)[i];
    EXPECT_EQ(kernel.name, file.name);
    EXPECT_EQ(kernel.addressLength, file.addressLength) << file.name;
    EXPECT_EQ(kernel.address, file.address) << file.name;
    // Where the dump names the link's device, the id is the one its files give.
    if (kernel.pnpKnown) {
      EXPECT_EQ(kernel.pnpInstanceId, AdapterPnpInstanceId(kernel.name)) << kernel.name;
    }
    // A list made from the files does not carry the id; it has to be asked for by name with
    // AdapterPnpInstanceId.
    EXPECT_FALSE(file.pnpKnown) << file.name;
  }
}

// The dump's socket stays open from one list to the next, and lists made
// on several threads at once all come out whole.
TEST(AdaptersTest, KernelListIsTheSameOnEveryThreadAndEveryTime) {
  const auto first = ListNetworkAdapters();
  if (!first) GTEST_SKIP() << "this machine gives no netlink dump";
  // Name and id are joined into one string, with "-" for a missing id, so that one comparison of
  // the lists catches a change in either or in the order.
  const auto names = [](const std::vector<NetworkAdapter>& adapters) {
    std::vector<std::string> out;
    for (const auto& adapter : adapters) out.push_back(adapter.name + "/" + adapter.pnpInstanceId.value_or("-"));
    return out;
  };
  std::vector<std::thread> threads;
  // The threads only count their mismatches, over 4 times 50 lists, and the check is made once
  // after all have joined. The joins also keep the captured locals alive for as long as they are
  // used.
  std::atomic<int> differing{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        const auto again = ListNetworkAdapters();
        if (!again || names(*again) != names(*first)) ++differing;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(differing.load(), 0);
}

TEST(AdaptersTest, PnpInstanceIdNamesTheBus) {
  FakeSysfsNet net;
  net.Add("pci0", 7, "00:00:00:00:00:01", Bus::Pci);
  net.Add("usb0", 8, "00:00:00:00:00:02", Bus::Usb);
  net.Add("virt0", 9, "00:00:00:00:00:03", Bus::None);
  // The id is the bus name, a backslash and the device's address on that bus. The fake tree puts
  // the interface index into the address: index 7 gives 0000:00:7.0.
  EXPECT_EQ(AdapterPnpInstanceId("pci0"), "PCI\\0000:00:7.0");
  EXPECT_EQ(AdapterPnpInstanceId("usb0"), "USB\\0000:00:8.0");
  // Besides an adapter without a bus and an absent one, these are names that mean something as
  // paths: the empty name and "." lead to the tree itself, and "../net/pci0" leads back to pci0
  // when the folder is called net. A name joined to the path unchecked could therefore find a
  // device.
  for (const char* name : {"virt0", "absent", "", ".", "..", "../net/pci0"}) {
    EXPECT_EQ(AdapterPnpInstanceId(name), std::nullopt) << name;
  }
}

// Each thread keeps its conversion descriptors: conversions of several code
// pages, both ways, after a failed one and on several threads at once, give
// what each gives alone.
TEST(CodePagesTest, KeptDescriptorsStartEveryConversionAfresh) {
  const auto convertAll = [] {
    std::vector<std::u16string> out;
    for (int i = 0; i < 20; ++i) {
      // The input ends inside a two-byte character. If the descriptor kept that state, the first
      // byte of the next text in this code page would be taken as the missing trail byte.
      out.push_back(MultiByteToWide(936, "a\x81", 2));  // a lead byte left hanging
      out.push_back(MultiByteToWide(936, "\xC4\xE3", 2));
      out.push_back(MultiByteToWide(1252, "caf\xE9", 4));
      // Three units make two characters here, because the second is a surrogate pair. Code page
      // 936 lacks it, so it becomes a single "?".
      const std::string narrow = WideToMultiByte(936, u"\u4F60\U0001F600", 3);
      std::u16string bytes;
      // The bytes are widened so that they fit into the same list as the wide results. The cast to
      // unsigned keeps C4 from turning into FFC4 where char is signed.
      for (const char byte : narrow) bytes.push_back(static_cast<unsigned char>(byte));
      out.push_back(bytes);
    }
    return out;
  };
  const std::vector<std::u16string> alone = convertAll();
  ASSERT_EQ(alone[0], u"a\uFFFD");
  EXPECT_EQ(alone[1], u"\u4F60");
  EXPECT_EQ(alone[2], u"caf\u00E9");
  EXPECT_EQ(alone[3], std::u16string(u"\xC4\xE3?"));
  // Each round adds four results, so entry i must equal entry i % 4 of the first round: entry 4,
  // for instance, repeats the hanging lead byte after the three conversions that follow it.
  for (std::size_t i = 4; i < alone.size(); ++i) EXPECT_EQ(alone[i], alone[i % 4]) << i;
  std::atomic<int> differing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      if (convertAll() != alone) ++differing;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(differing.load(), 0);
}

TEST(CodePagesTest, ZeroUnitsConvertLikeAnyOther) {
  // The length is passed in, so the zero is data and not an end. The expected texts need the s
  // suffix, as a plain literal would be cut at its first zero.
  EXPECT_EQ(MultiByteToWide(1252, "a\0b", 3), u"a\0b"s);
  EXPECT_EQ(WideToMultiByte(936, u"a\0b", 3), "a\0b"s);
  EXPECT_EQ(MultiByteToWide(kCodePageUtf8, "", 0), u"");
}

TEST(CodePagesTest, ReplacementsNeverFail) {
  const NetChar emoji[] = u"\U0001F600";
  EXPECT_EQ(WideToMultiByte(1252, emoji, 2), "?");    // one character, one "?"
  EXPECT_EQ(WideToMultiByte(936, u"\xDC00x", 2), "?x");  // lone surrogate
  EXPECT_EQ(MultiByteToWide(936, "a\x81", 2), u"a\uFFFD");  // lead byte without its trail
  // This overlong form is not decoded to a slash; each of its two bytes gets a replacement of its
  // own.
  EXPECT_EQ(MultiByteToWide(kCodePageUtf8, "\xC0\xAF", 2), u"\uFFFD\uFFFD");
  // These three bytes would spell the surrogate D800. The check only demands that it does not come
  // through and leaves the number of replacements open.
  EXPECT_EQ(MultiByteToWide(kCodePageUtf8, "\xED\xA0\x80", 3).find(u'\xD800'), std::u16string::npos);
  SetTestSwitch(TestSwitch::AnsiCodePage, 1252);
  EXPECT_EQ(AnsiCodePage(), 1252u);
  // The ANSI code page is looked up through the switch, so U+00E9 becomes the single byte E9 of
  // 1252. Under UTF-8 it would be C3 A9.
  EXPECT_EQ(WideToMultiByte(kCodePageAnsi, u"\u00E9", 1), "\xE9");
  SetTestSwitch(TestSwitch::AnsiCodePage, 0);
}

}  // namespace
}  // namespace orvu::platform
