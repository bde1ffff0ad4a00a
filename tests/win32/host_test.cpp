// The Win32 test host: loads orvumember.dll as the suite's executables do,
// resolves its exports by their decorated names, gives the library the
// title of a real window and checks what arrives there, against the
// reference services on loopback (scripts/test-windows.sh starts them).
//
//   orvu_host_test.exe [--dll PATH] [--pay URL] [--services-data FOLDER] [--only TEXT]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host_window.h"
#include "http_client.h"
#include "library_exports.h"
#include "scenario.h"
#include "test_files.h"

using namespace std::chrono_literals;

namespace orvu::win32test {
namespace {

constexpr auto kWait = 15s;        // for an answer of the services
constexpr auto kQuietWait = 1s;    // for a message that must not come
constexpr LPARAM kRewardsFetched = 2;
constexpr LPARAM kFeedbackStarted = 0;
constexpr LPARAM kFeedbackEnded = 1;
constexpr LPARAM kPaymentAddress = 2;

struct HostContext {
  HMODULE library = nullptr;
  LibraryExports lib;
  std::wstring payBase;           // the pay service's base URL
  std::wstring servicesDataFolder;  // the services' state, as this host sees it
};

// The library started for one window: NetSDK_Init with its title, and
// NetSDK_CleanUp at the end. The reward fetch of the start-up has ended
// when the constructor returns.
class Session {
 public:
  Session(HostContext& context, HostWindow& window) : lib_(context.lib) {
    lib_.Init(window.Title());
    ORVU_CHECK(window.WaitFor(WM_NETSDK_FEEDBACK, kRewardsFetched, kWait).has_value());
  }
  ~Session() { lib_.CleanUp(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  LibraryExports& lib_;
};

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::wstring PaymentAddressPrefix(const HostContext& c) { return c.payBase + L"gotopay_V2?userInfo="; }

void ExportsResolve(HostContext& c) {
  LibraryExports fresh;
  ORVU_CHECK(fresh.Slots().size() == 29);
  ORVU_CHECK(fresh.Resolve(c.library).empty());
  // One empty function serves both names.
  ORVU_CHECK(reinterpret_cast<void*>(fresh.Bind_Mid) == reinterpret_cast<void*>(fresh.GetBalance));
}

void InitTwiceCleanUpTwiceInitAgain(HostContext& c) {
  HostWindow first(L"OrvuMember host - first");
  HostWindow second(L"OrvuMember host - second");
  c.lib.CleanUp();  // before any start-up: nothing to do
  c.lib.Bind_Mid();
  c.lib.GetBalance();

  c.lib.Init(first.Title());
  ORVU_CHECK(first.WaitFor(WM_NETSDK_FEEDBACK, kRewardsFetched, kWait).has_value());
  // The second start-up keeps the manager and only moves the messages.
  c.lib.Init(second.Title());
  c.lib.Pay(L"1");
  ORVU_CHECK(second.WaitFor(WM_NETSDK_WEBPAGE, kPaymentAddress, kWait).has_value());
  ORVU_CHECK(first.Count(WM_NETSDK_WEBPAGE) == 0);
  ORVU_CHECK(second.Count(WM_NETSDK_FEEDBACK) == 0);  // no second reward fetch
  c.lib.CleanUp();
  c.lib.CleanUp();

  // A new start-up builds a new manager, which fetches the rewards again.
  first.Clear();
  c.lib.Init(first.Title());
  ORVU_CHECK(first.WaitFor(WM_NETSDK_FEEDBACK, kRewardsFetched, kWait).has_value());
  c.lib.CleanUp();
}

void EmptyTitleSendsNothing(HostContext& c) {
  // A window whose title is empty: a look-up by an empty title would find it.
  HostWindow untitled(L"");
  std::wstring empty;
  c.lib.Init(empty.data());
  c.lib.Pay(L"1");
  std::this_thread::sleep_for(kQuietWait);
  c.lib.Init(nullptr);
  c.lib.Pay(L"1");
  std::this_thread::sleep_for(kQuietWait);
  c.lib.CleanUp();
  ORVU_CHECK(untitled.Received().empty());
}

void RewardsFromStartUp(HostContext& c) {
  HostWindow window(L"OrvuMember host - rewards");
  Session session(c, window);
  int count = -1;
  ORVU_CHECK(c.lib.FB_AwardSize(count) == 2);
  ORVU_CHECK(count == 7);
  wchar_t nickname[NETSDK_AWARD_TEXT_CAPACITY] = {};
  wchar_t meal[NETSDK_AWARD_TEXT_CAPACITY] = {};
  c.lib.FB_GetAwardItem(0, nickname, meal);
  ORVU_CHECK(std::wstring(nickname) == L"Ann");
  ORVU_CHECK(std::wstring(meal) == L"VIP 1 month");
  c.lib.FB_GetAwardItem(1, nickname, meal);
  ORVU_CHECK(std::wstring(nickname) == L"\u674e\u96f7");  // UTF-8 from the service, not ANSI
  ORVU_CHECK(std::wstring(meal) == L"VIP 12 months");
  c.lib.FB_GetAwardItem(2, nickname, meal);  // past the end: untouched
  ORVU_CHECK(std::wstring(nickname) == L"\u674e\u96f7");
}

void PaymentPageAddress(HostContext& c) {
  HostWindow window(L"OrvuMember host - payment");
  Session session(c, window);
  c.lib.Pay(L"2");
  const auto message = window.WaitFor(WM_NETSDK_WEBPAGE, kPaymentAddress, kWait);
  ORVU_CHECK(message.has_value() && message->text.has_value());
  ORVU_CHECK(StartsWith(*message->text, PaymentAddressPrefix(c)));
  // The service reads the address: signature and encryption are accepted
  // (403 would be a refusal); nobody is signed in, so there is no account.
  const HttpAnswer page = HttpGet(*message->text);
  ORVU_CHECK(page.status == 404);
}

void EncryptedParameterText(HostContext& c) {
  HostWindow window(L"OrvuMember host - crypto");
  Session session(c, window);
  std::wstring output(8192, L'\0');
  c.lib.GetCrypto(output.data(), L"1");
  output.resize(wcslen(output.c_str()));
  ORVU_CHECK(!output.empty());
  ORVU_CHECK(output.find(L'+') == std::wstring::npos);  // written as %2B
  // The text is what the host's own pages hand the pay service.
  const HttpAnswer page = HttpGet(PaymentAddressPrefix(c) + output);
  ORVU_CHECK(page.status == 404);
  ORVU_CHECK(window.Count(WM_NETSDK_WEBPAGE) == 0);  // returns at once, sends nothing
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

void FeedbackWithFiles(HostContext& c) {
  HostWindow window(L"OrvuMember host - feedback");
  Session session(c, window);
  const std::wstring folder = MakeScratchFolder(L"feedback");
  const std::wstring big = folder + L"\\report \u00e9t\u00e9.log";  // two 512 KiB pieces
  const std::wstring small = folder + L"\\screen.png";
  const std::string bigBytes = PatternBytes(524289, 1);
  const std::string smallBytes = PatternBytes(1000, 2);
  ORVU_CHECK(WriteWholeFile(big, bigBytes) && WriteWholeFile(small, smallBytes));
  const std::wstring attachments = c.servicesDataFolder + L"\\attachments";
  const auto before = FolderContents(attachments);

  c.lib.FB_AddAccessory(big.c_str(), true, 1);
  c.lib.FB_AddAccessory(small.c_str(), false, 2);
  c.lib.FB_AddAccessory(big.c_str(), false, 9);  // listed already: ignored
  c.lib.FB_Submit(L"It crashed \u2013 twice", L"someone@example.invalid");
  const auto started = window.WaitFor(WM_NETSDK_FEEDBACK, kFeedbackStarted, kWait);
  const auto ended = window.WaitFor(WM_NETSDK_FEEDBACK, kFeedbackEnded, kWait);
  ORVU_CHECK(started && ended);
  ORVU_CHECK(started->text == std::wstring() && ended->text == std::wstring());

  // The services stored one attachment per named file, byte for byte.
  auto after = FolderContents(attachments);
  ORVU_CHECK(after.size() == before.size() + 2);
  for (const auto& old : before) after.erase(std::find(after.begin(), after.end(), old));
  ORVU_CHECK(Sorted(after) == Sorted({bigBytes, smallBytes}));
}

void CleanUpWaitsForWorkInFlight(HostContext& c) {
  HostWindow window(L"OrvuMember host - clean-up");
  const std::wstring folder = MakeScratchFolder(L"clean-up");
  const std::wstring file = folder + L"\\large.bin";
  ORVU_CHECK(WriteWholeFile(file, PatternBytes(3 * 524288, 3)));
  c.lib.Init(window.Title());
  c.lib.FB_AddAccessory(file.c_str(), true, 1);
  c.lib.FB_Submit(L"clean-up test", L"");
  c.lib.Pay(L"1");
  c.lib.CleanUp();  // while the uploads and the reward fetch may still run
  // Clean-up returned only after the submission had ended and reported.
  ORVU_CHECK(window.Count([](const ReceivedMessage& m) {
               return m.number == WM_NETSDK_FEEDBACK && m.lParam == kFeedbackEnded;
             }) == 1);
  // And the library starts again afterwards.
  window.Clear();
  Session again(c, window);
}

std::vector<Scenario<HostContext>> Scenarios() {
  return {
      {"every export resolves by its decorated name", ExportsResolve},
      {"init twice, clean-up twice, init again", InitTwiceCleanUpTwiceInitAgain},
      {"a null or empty title sends nothing", EmptyTitleSendsNothing},
      {"rewards fetched at start-up", RewardsFromStartUp},
      {"payment page address", PaymentPageAddress},
      {"encrypted parameter text", EncryptedParameterText},
      {"feedback with files", FeedbackWithFiles},
      {"clean-up with work in flight", CleanUpWaitsForWorkInFlight},
  };
}

std::wstring DefaultLibraryPath() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  const auto slash = path.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) +
         L"orvumember.dll";
}

}  // namespace
}  // namespace orvu::win32test

int wmain(int argc, wchar_t** argv) {
  using namespace orvu::win32test;
  HostContext context;
  std::wstring libraryPath = DefaultLibraryPath();
  std::string filter;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring option = argv[i];
    const std::wstring value = argv[i + 1];
    if (option == L"--dll") libraryPath = value;
    if (option == L"--pay") context.payBase = value;
    if (option == L"--services-data") context.servicesDataFolder = value;
    if (option == L"--only") filter.assign(value.begin(), value.end());
  }
  std::printf("ANSI code page %u\n", GetACP());

  context.library = LoadLibraryW(libraryPath.c_str());
  if (context.library == nullptr) {
    std::printf("cannot load the library (error %lu)\n0 passed, 1 failed\n", GetLastError());
    return 1;
  }
  const auto missing = context.lib.Resolve(context.library);
  for (const auto& name : missing) std::printf("missing export %s\n", name.c_str());
  if (!missing.empty()) {
    std::printf("0 passed, 1 failed\n");
    return 1;
  }
  const int failures = RunScenarios(Scenarios(), context, filter);
  FreeLibrary(context.library);
  return failures == 0 ? 0 : 1;
}
