// The Windows platform layer on a real Win32 system (Wine): the registry,
// the machine identity derived from it, code pages, files, threads, locks,
// the multimedia timer and window messages, called in-process.
//
//   orvu_platform_test.exe [--only TEXT]
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "codec/crypto.h"
#include "workers/machine_identity.h"
#include "workers/machine_identity_parts.h"
#include "host_window.h"
#include "platform/adapters.h"
#include "platform/code_pages.h"
#include "platform/files.h"
#include "platform/host_windows.h"
#include "platform/registry.h"
#include "platform/test_control.h"
#include "platform/threads.h"
#include "scenario.h"

using namespace std::chrono_literals;
namespace platform = orvu::platform;

namespace orvu::win32test {
namespace {

// Empty because each scenario sets up what it needs itself; it only gives the scenario functions
// their common parameter.
struct PlatformContext {};

constexpr char kTestKey[] = "Software\\OrvuMemberPlatformTest";
constexpr char kAdapterClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// Registry values this test writes, removed again when it ends.
class ScratchKey {
 public:
  // Opens the key, or creates it along with any parents that are absent. If that fails, key_ stays
  // null and the destructor skips the close.
  ScratchKey(HKEY root, std::string path) : root_(root), path_(std::move(path)) {
    RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~ScratchKey() {
    if (key_) RegCloseKey(key_);
    // Removes the key with all its values and subkeys, including any that were there before, but
    // not parents created on the way.
    RegDeleteTreeA(root_, path_.c_str());
  }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;
  void SetString(const char* name, const std::string& value) {
    // The size of a REG_SZ value has to include the terminating zero, hence the 1: Windows10 is
    // stored as 10 bytes.
    RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }
  void SetDword(const char* name, DWORD value) {
    RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  void Remove(const char* name) { RegDeleteValueA(key_, name); }

 private:
  HKEY root_;
  std::string path_;
  HKEY key_ = nullptr;
};

void RegistryStrings(PlatformContext&) {
  ScratchKey key(HKEY_CURRENT_USER, kTestKey);
  key.SetString("short", "Windows10");
  key.SetString("fits", std::string(259, 'a'));     // 259 bytes and the zero: 260
  key.SetString("too long", std::string(260, 'b'));  // 261 bytes
  key.SetString("empty", "");
  key.SetDword("number", 7);
  const auto read = [](const char* name) {
    return platform::ReadRegistryString(platform::RegistryRoot::CurrentUser, kTestKey, name);
  };
  ORVU_CHECK(read("short") == std::string("Windows10"));
  ORVU_CHECK(read("SHORT") == std::string("Windows10"));  // value names ignore case
  ORVU_CHECK(read("fits") == std::string(259, 'a'));
  // With its zero, the value is one byte over the 260 that still fit; it is to be refused as a
  // whole, not cut short.
  ORVU_CHECK(!read("too long").has_value());
  // An empty value is still a value, unlike the absent one below, which gives no result.
  ORVU_CHECK(read("empty") == std::string());
  // A value of another type than string counts as not found.
  ORVU_CHECK(!read("number").has_value());
  ORVU_CHECK(!read("absent").has_value());
  ORVU_CHECK(!platform::ReadRegistryString(platform::RegistryRoot::CurrentUser,
                                           "Software\\OrvuMemberNoSuchKey", "short"));
}

void MachineIdentityFromTheRegistry(PlatformContext&) {
  ScratchKey devazed(HKEY_CURRENT_USER, "Software\\Devazed");
  // Key names ignore case, so this lies below the key above. It is destroyed first, before the
  // outer key takes its whole tree away.
  ScratchKey cfg(HKEY_CURRENT_USER, "Software\\devazed\\cfg");
  // Expects the default, so no os value may exist for this user before the scenario starts. An
  // empty one, set next, must count the same.
  ORVU_CHECK(GetOsText() == "Windows7");
  devazed.SetString("os", "");
  ORVU_CHECK(GetOsText() == "Windows7");
  devazed.SetString("os", "Windows11");
  ORVU_CHECK(GetOsText() == "Windows11");
  cfg.SetString("smac", "001A2B3C4D5E");
  ORVU_CHECK(GetMachineId() == Md5Hex("001A2B3C4D5E"));  // the override alone, no system name
  cfg.Remove("smac");
  const std::string derived = GetMachineId();
  // An MD5 in hexadecimal has 32 digits; with the override gone the identity must be a different
  // one.
  ORVU_CHECK(derived.size() == 32 && derived != Md5Hex("001A2B3C4D5E"));
}

void AdapterConnectionKeys(PlatformContext&) {
  // R, V and U are not hexadecimal digits, so this name can't collide with the GUID of a real
  // adapter.
  const std::string name = "{0RVU0000-0000-0000-0000-000000000001}";
  {
    ScratchKey connection(HKEY_LOCAL_MACHINE,
                          std::string(kAdapterClassKey) + "\\" + name + "\\Connection");
    connection.SetString("PnpInstanceID", "PCI\\VEN_8086&DEV_100E\\3&1");
    ORVU_CHECK(platform::AdapterPnpInstanceId(name) == std::string("PCI\\VEN_8086&DEV_100E\\3&1"));
    ORVU_CHECK(IsPhysicalAdapter(name));
    connection.SetString("PnpInstanceID", "USB\\VID_0B95");
    ORVU_CHECK(!IsPhysicalAdapter(name));
    // The same bus in small letters must be rejected: the test for PCI is case-sensitive.
    connection.SetString("PnpInstanceID", "pci\\ven_8086");
    ORVU_CHECK(!IsPhysicalAdapter(name));
  }
  // The scratch key removed only Connection; the adapter's own key above it was created as a
  // parent and has to go separately.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kAdapterClassKey) + "\\" + name).c_str());
  ORVU_CHECK(!platform::AdapterPnpInstanceId(name).has_value());
  // The system's own list reads into the one buffer.
  const auto adapters = platform::ListNetworkAdapters();
  // Having no list is accepted, because the adapters depend on the machine.
  if (adapters) {
    for (const auto& adapter : *adapters) ORVU_CHECK(!adapter.name.empty());
  }
}

void CodePageConversions(PlatformContext&) {
  const std::wstring nihao = L"\u4f60\u597d";
  ORVU_CHECK(platform::MultiByteToWide(936, "\xC4\xE3\xBA\xC3", 4) == nihao);
  ORVU_CHECK(platform::WideToMultiByte(936, nihao.data(), nihao.size()) == "\xC4\xE3\xBA\xC3");
  // A character the code page lacks becomes its default character.
  ORVU_CHECK(platform::WideToMultiByte(1252, nihao.data(), 1) == "?");
  ORVU_CHECK(platform::MultiByteToWide(1252, "\xE9", 1) == L"\u00e9");
  ORVU_CHECK(platform::MultiByteToWide(65001, "\xC3\xA9", 2) == L"\u00e9");
  // The byte FF never occurs in valid UTF-8 and becomes U+FFFD. The literal is split because b is
  // a hexadecimal digit and would otherwise join the escape.
  ORVU_CHECK(platform::MultiByteToWide(65001, "a\xFF" "b", 3) == L"a\ufffdb");
  ORVU_CHECK(platform::WideToMultiByte(65001, nihao.data(), nihao.size()) ==
             "\xE4\xBD\xA0\xE5\xA5\xBD");
  // Zero units are converted like any other.
  ORVU_CHECK(platform::MultiByteToWide(65001, "a\0b", 3) == std::wstring(L"a\0b", 3));
  ORVU_CHECK(platform::MultiByteToWide(0, "", 0).empty());
  // The ANSI code page is the system's unless a test sets one.
  ORVU_CHECK(platform::AnsiCodePage() == GetACP());
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 936);
  // The result is kept and checked only after the switch is back at 0, so the check itself no
  // longer runs under the forced code page.
  const bool forced = platform::AnsiCodePage() == 936 &&
                      platform::MultiByteToWide(platform::kCodePageAnsi, "\xC4\xE3", 2) == L"\u4f60";
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 0);
  ORVU_CHECK(forced);
}

void FilesAndFolders(PlatformContext&) {
  const auto appData = platform::AppDataFolder();
  ORVU_CHECK(appData.has_value() && platform::PathExists(*appData));
  // The paths here are built by appending a backslash and a name, so the folder must not end in
  // one.
  ORVU_CHECK(appData->back() != L'\\');
  ORVU_CHECK(platform::PathSeparator() == L'\\');
  const std::wstring folder = *appData + L"\\orvu-platform-test \u00e9";
  // Clears what an earlier run left, contents first, since RemoveDirectoryW removes only empty
  // folders.
  RemoveDirectoryW((folder + L"\\inner").c_str());
  DeleteFileW((folder + L"\\data.bin").c_str());
  RemoveDirectoryW(folder.c_str());
  ORVU_CHECK(!platform::PathExists(folder));
  ORVU_CHECK(platform::CreateDirectoryOnce(folder));
  ORVU_CHECK(!platform::CreateDirectoryOnce(folder));  // exists already
  ORVU_CHECK(!platform::CreateDirectoryOnce(folder + L"\\missing\\inner"));  // one level only

  const std::wstring file = folder + L"\\data.bin";
  {
    platform::StdioFile out = platform::OpenStdioFile(file, "wb");
    ORVU_CHECK(out != nullptr);
    ORVU_CHECK(std::fwrite("0123456789", 1, 10, out.get()) == 10);
  }
  {
    platform::StdioFile in = platform::OpenStdioFile(file, "rb");
    ORVU_CHECK(platform::StdioFileSize(in.get()) == 10);
  }
  auto reader = platform::ReadOnlyFile::Open(file);
  ORVU_CHECK(reader.has_value());
  // A second reader may share the file.
  ORVU_CHECK(platform::ReadOnlyFile::Open(file).has_value());
  char buffer[8];
  // Ten bytes through a buffer of eight: the reads give 8, then 2, then 0 at the end. The second
  // read puts 8 and 9 at the start of the buffer, so buffer[1] is 9.
  ORVU_CHECK(reader->Read(buffer, sizeof buffer) == 8);
  ORVU_CHECK(reader->Read(buffer, sizeof buffer) == 2 && buffer[1] == '9');
  ORVU_CHECK(reader->Read(buffer, sizeof buffer) == 0);
  platform::ReadOnlyFile moved = std::move(*reader);
  // The read position moves along with the file, so the new object is still at the end.
  ORVU_CHECK(moved.Read(buffer, 1) == 0);
  ORVU_CHECK(!platform::ReadOnlyFile::Open(folder + L"\\absent").has_value());
  ORVU_CHECK(platform::OpenStdioFile(folder + L"\\absent", "rb") == nullptr);
}

void Threads(PlatformContext&) {
  std::atomic<int> ran{0};
  {
    platform::Thread thread([&] {
      // The delay makes it likely that Join really has to wait; ran is 1 afterwards only if it
      // did.
      std::this_thread::sleep_for(50ms);
      ran = 1;
    });
    ORVU_CHECK(thread.Joinable() && !thread.IsCurrent());
    thread.Join();
    ORVU_CHECK(ran == 1 && !thread.Joinable());
  }
  // A thread that lets go of itself does not wait for itself.
  std::atomic<bool> selfJoined{false};
  auto self = std::make_unique<platform::Thread>();
  // Held while the new thread is assigned to *self, so that the thread's body can't look at self
  // before the assignment is complete.
  std::mutex handOver;
  {
    std::lock_guard guard(handOver);
    *self = platform::Thread([&] {
      std::lock_guard inner(handOver);
      ORVU_CHECK(self->IsCurrent());
      self->Join();
      selfJoined = true;
    });
  }
  // The thread has let go of itself and can't be joined from here, so its flag is polled, for
  // about one second at most (100 times 10 ms).
  for (int i = 0; i < 100 && !selfJoined; ++i) std::this_thread::sleep_for(10ms);
  ORVU_CHECK(selfJoined && !self->Joinable());
}

void WindowMessages(PlatformContext&) {
  HostWindow window(L"OrvuMember platform - Window");
  // FindWindowW compares titles without regard to case.
  const platform::WindowHandle found = platform::FindWindowByTitle(L"orvumember PLATFORM - window");
  ORVU_CHECK(found == reinterpret_cast<platform::WindowHandle>(window.Handle()));
  ORVU_CHECK(platform::FindWindowByTitle(L"OrvuMember platform - nobody") == 0);
  // FindWindowW itself takes a null title as matching any window, so the wrapper has to treat null
  // separately.
  ORVU_CHECK(platform::FindWindowByTitle(nullptr) == 0);
  static const wchar_t kPayload[] = L"a&b&";
  std::atomic<bool> sawPayload{false};
  // The hook runs on the window's thread, which is why the flag it sets is atomic.
  window.OnMessage([&](const ReceivedMessage& message, WPARAM, LPARAM) {
    sawPayload = message.text == std::wstring(kPayload);
  });
  // The send returns once the window procedure has handled the message.
  ORVU_CHECK(platform::SendMessageAbortIfHung(found, WM_NETSDK_LOGIN,
                                              reinterpret_cast<std::uintptr_t>(kPayload), 0));
  // HostWindow stores the message before its procedure returns, so the count can be checked at
  // once, without waiting.
  ORVU_CHECK(sawPayload && window.Count(WM_NETSDK_LOGIN) == 1);
  // Window handle 0, which a failed search returns, must be reported as not sent.
  ORVU_CHECK(!platform::SendMessageAbortIfHung(0, WM_NETSDK_LOGIN, 0, 0));
}

std::vector<Scenario<PlatformContext>> Scenarios() {
  return {
      {"registry strings", RegistryStrings},
      {"machine identity from the registry", MachineIdentityFromTheRegistry},
      {"adapter connection keys", AdapterConnectionKeys},
      {"code-page conversions", CodePageConversions},
      {"files and folders", FilesAndFolders},
      {"threads", Threads},
      {"window messages", WindowMessages},
  };
}

}  // namespace
}  // namespace orvu::win32test

int wmain(int argc, wchar_t** argv) {
  using namespace orvu::win32test;
  std::string filter;
  // Arguments are read in pairs of option and value. An option at the end without a value is
  // ignored, as is an unknown pair.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring option = argv[i];
    const std::wstring value = argv[i + 1];
    // Each wide character is cut to one char, which keeps ASCII text such as the scenario names
    // intact.
    if (option == L"--only") filter.assign(value.begin(), value.end());
  }
  PlatformContext context;
  // Any result other than 0 becomes exit code 1.
  return RunScenarios(Scenarios(), context, filter) == 0 ? 0 : 1;
}
