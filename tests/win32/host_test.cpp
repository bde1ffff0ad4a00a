// The Win32 test host: loads orvumember.dll as the suite's executables do,
// resolves its exports by their decorated names, gives the library the
// title of a real window and checks what arrives there, against the
// reference services on loopback (scripts/test-windows.sh starts them).
//
//   orvu_host_test.exe [--dll PATH] [--passport URL] [--pay URL]
//                      [--services-data FOLDER] [--only TEXT]
//                      [--proxy-log FILE [--proxy-expect WHAT]]
//
// With --proxy-log, the user's Internet settings name a proxy (the test
// script writes them into the Wine prefix) whose access log is FILE, and
// only the scenario of that proxy runs (WHAT: see
// ThroughTheProxyOfTheUsersSettings). With --proxy-expect unload alone the
// settings name a configuration script that is never sent, and the host
// unloads the library while the look-up waits for it; with --proxy-expect
// stalled, four operations wait for such a look-up at once.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <shlobj.h>

#include "host_string_object.h"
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
constexpr LPARAM kQqLoginPage = 0;
constexpr LPARAM kLogoutAnswered = 0;
constexpr LPARAM kPollFoundLogout = 1;
constexpr auto kPollWait = 40s;    // the poll period of the test build is 12 s
constexpr auto kHang = 6s;         // a host thread that stops pumping for this long
constexpr auto kHungAfter = 5s;    // when the system counts it as hung

struct HostContext {
  std::wstring libraryPath;
  HMODULE library = nullptr;
  LibraryExports lib;
  std::wstring passportBase;      // the passport service's base URL
  std::wstring payBase;           // the pay service's base URL
  std::wstring servicesDataFolder;  // the services' state, as this host sees it
  std::wstring proxyLog;          // the access log of the proxy of the user's settings
  std::wstring proxyExpect = L"through";  // what that proxy does (--proxy-expect)
  unsigned codePage = 0;          // the ANSI code page this host's manifest asks for (--code-page)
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

// The code page that the host's manifest asks for is the one it runs with.
void CodePageOfTheManifest(HostContext& c) {
  ORVU_CHECK(GetACP() == c.codePage);
}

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

// A field of a result text, split by the library's own accessor
// (NetSDK_GetParamsW for "&", NetSDK_GetUp_ParamsW for "<?>").
std::wstring Field(HostContext& c, const std::wstring& text, unsigned index, bool upFields = false) {
  wchar_t* field = upFields ? c.lib.GetUp_ParamsW(const_cast<wchar_t*>(text.c_str()), index)
                            : c.lib.GetParamsW(const_cast<wchar_t*>(text.c_str()), index);
  if (field == nullptr) return L"<none>";
  std::wstring copy = field;
  c.lib.Free(field);
  return copy;
}

std::wstring QueryValue(const std::wstring& address, const std::wstring& name) {
  const auto at = address.find(name + L"=");
  if (at == std::wstring::npos) return {};
  const auto start = at + name.size() + 1;
  return address.substr(start, address.find(L'&', start) - start);
}

// A relative redirect is completed with the base of the page that sent it.
std::wstring Absolute(const std::wstring& location, const std::wstring& base) {
  return location.find(L"://") != std::wstring::npos ? location : base + location;
}

std::wstring AppDataFolder() {
  wchar_t folder[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return folder;
}

void AccountLoginRecordsAndPayment(HostContext& c) {
  HostWindow window(L"OrvuMember host - account");
  Session session(c, window);
  // An account of this run's own: a host of another code page registers
  // beside it against the same services.
  const std::wstring email = L"host-user-" + std::to_wstring(GetACP()) + L"@example.test";
  const std::wstring password = L"s3cret \u00e9t\u00e9";  // ANSI (1252) characters

  c.lib.Register(email.c_str(), password.c_str(), L"Host user");
  const auto registered = window.WaitFor(WM_NETSDK_REGISTER, kWait);
  ORVU_CHECK(registered && registered->text);
  ORVU_CHECK(c.lib.GetInt(const_cast<wchar_t*>(registered->text->c_str()), 0) == 0);

  c.lib.CheckEmail(email.c_str());
  const auto checked = window.WaitFor(WM_NETSDK_CHECKEMAIL, kWait);
  ORVU_CHECK(checked && checked->text && Field(c, *checked->text, 1) == L"1");

  // The payload is split with the accessors while the message is handled.
  std::wstring userIdWhileHandled;
  window.OnMessage([&](const ReceivedMessage& message, WPARAM wParam, LPARAM) {
    if (message.number != WM_NETSDK_LOGIN) return;
    wchar_t* id = c.lib.GetParamsW(reinterpret_cast<void*>(wParam), 1);
    if (id) userIdWhileHandled = id;
    c.lib.Free(id);
  });
  c.lib.Login(email.c_str(), password.c_str());
  const auto login = window.WaitFor(WM_NETSDK_LOGIN, kWait);
  window.OnMessage(nullptr);
  ORVU_CHECK(login && login->text);
  const std::wstring& answer = *login->text;
  ORVU_CHECK(c.lib.GetInt(const_cast<wchar_t*>(answer.c_str()), 0) == 0);
  const std::wstring userId = Field(c, answer, 1);
  ORVU_CHECK(!userId.empty() && userId == userIdWhileHandled);
  ORVU_CHECK(Field(c, answer, 2) == L"Host user");
  ORVU_CHECK(Field(c, answer, 3) == email);
  // The one export that takes a std::wstring, with the hosts' own object
  // of the answer (on the heap: it is longer than 7 units).
  HostStringObject object(answer);
  char* narrowId = c.lib.GetParams(object.Address(), 1);
  ORVU_CHECK(narrowId != nullptr && std::wstring(narrowId, narrowId + strlen(narrowId)) == userId);
  c.lib.Free(narrowId);

  c.lib.GetUserInfo(userId.c_str());
  const auto userInfo = window.WaitFor(WM_NETSDK_USERINFO, kWait);
  ORVU_CHECK(userInfo && userInfo->text == std::wstring(L"0<;>0<;>0<;>0.00<;>"));

  // The payment page of the signed-in user, bought as its user would.
  c.lib.Pay(L"2");
  const auto address = window.WaitFor(WM_NETSDK_WEBPAGE, kPaymentAddress, kWait);
  ORVU_CHECK(address && address->text);
  const HttpAnswer page = HttpGet(*address->text);
  ORVU_CHECK(page.status == 200);
  const std::string marker = "name=\"order\" value=\"";
  const auto orderAt = page.body.find(marker);
  ORVU_CHECK(orderAt != std::string::npos);
  const std::string order =
      page.body.substr(orderAt + marker.size(), page.body.find('"', orderAt + marker.size()) -
                                                    orderAt - marker.size());
  const HttpAnswer bought = HttpGet(c.payBase + L"paypage_buy?order=" +
                                    std::wstring(order.begin(), order.end()) +
                                    L"&meal=2&buyer_email=buyer%40example.test");
  ORVU_CHECK(bought.status == 302);
  std::wstring handOff = Absolute(bought.location, c.payBase);
  std::wstring payload(NETSDK_GETURL_BUFFER_CAPACITY, L'\0');
  ORVU_CHECK(c.lib.GetUrl(handOff.data(), payload.data()) == MSG_BROWSER_PAY_SUCCESS);
  payload.resize(wcslen(payload.c_str()));
  ORVU_CHECK(Field(c, payload, 0, true) == L"2");
  ORVU_CHECK(Field(c, payload, 1, true) == L"VIP 12 months");
  ORVU_CHECK(Field(c, payload, 3, true) == userId);

  c.lib.GetOfficeUserInfo(userId.c_str());
  const auto office = window.WaitFor(WM_NETSDK_OFFICEUSERINFO, kWait);
  ORVU_CHECK(office && office->text && StartsWith(*office->text, L"2<;>"));

  // Watching a live login reports nothing; signing out stops the watch.
  c.lib.LoginPoll(userId.c_str());
  c.lib.Signout(userId.c_str());
  ORVU_CHECK(window.WaitFor(WM_NETSDK_LOGGED_OUT, kLogoutAnswered, kWait).has_value());
}

void PollFindsTheLoginEnded(HostContext& c) {
  HostWindow window(L"OrvuMember host - poll");
  Session session(c, window);
  // No session exists for this user on this machine: the first poll step,
  // one period after the start, finds the login ended.
  c.lib.LoginPoll(L"99999");
  const auto loggedOut = window.WaitFor(WM_NETSDK_LOGGED_OUT, kPollFoundLogout, kPollWait);
  ORVU_CHECK(loggedOut.has_value() && loggedOut->wParam == 0);
  ORVU_CHECK(window.Count(WM_NETSDK_FAILED) == 0);
}

void QqLoginWithPicture(HostContext& c) {
  HostWindow window(L"OrvuMember host - QQ");
  Session session(c, window);
  c.lib.Third_Login(THIRD_LOGIN_QQ);
  const auto signIn = window.WaitFor(WM_NETSDK_WEBPAGE, kQqLoginPage, kWait);
  ORVU_CHECK(signIn && signIn->text);
  const std::wstring token = QueryValue(*signIn->text, L"token");
  ORVU_CHECK(!token.empty());
  // The browser completes the sign-in page and reaches the hand-off address.
  const HttpAnswer completed =
      HttpGet(c.passportBase + L"qq_complete?token=" + token + L"&nickname=QQ%20host");
  ORVU_CHECK(completed.status == 302);
  std::wstring handOff = Absolute(completed.location, c.passportBase);
  std::wstring payload(NETSDK_GETURL_BUFFER_CAPACITY, L'\0');
  ORVU_CHECK(c.lib.GetUrl(handOff.data(), payload.data()) == MSG_BROWSER_QQ_LOGIN);
  payload.resize(wcslen(payload.c_str()));
  const std::wstring userId = Field(c, payload, 0, true);
  const std::wstring picture = Field(c, payload, 2, true);
  ORVU_CHECK(!userId.empty() && userId != L"user_error");
  // The picture was stored under the application-data folder, named after the user.
  const std::wstring folder = AppDataFolder() + L"\\rerovodori\\UserImage\\";
  ORVU_CHECK(StartsWith(picture, folder) && picture.size() == folder.size() + 32 + 4);
  std::string bytes;
  ORVU_CHECK(ReadWholeFile(picture, bytes));
  ORVU_CHECK(bytes.size() > 2 && bytes[0] == '\xFF' && bytes[1] == '\xD8');  // a JPEG

  // The same user's membership: the hand-off made it the current user.
  c.lib.GetOfficeUserInfo(userId.c_str());
  const auto office = window.WaitFor(WM_NETSDK_OFFICEUSERINFO, kWait);
  ORVU_CHECK(office && office->text && StartsWith(*office->text, L"0<;>"));

  std::wstring close = L"https://example.invalid/page#user_close";
  ORVU_CHECK(c.lib.GetUrl(close.data(), payload.data()) == MSG_BROWSER_CLOSE);
  std::wstring other = L"https://example.invalid/elsewhere";
  ORVU_CHECK(c.lib.GetUrl(other.data(), payload.data()) == MSG_BROWSER_NONE);
}

// The field NetSDK_GetParams gives for a host's string object; nullopt for null.
std::optional<std::string> NarrowField(HostContext& c, void* object, unsigned index) {
  char* field = c.lib.GetParams(object, index);
  if (field == nullptr) return std::nullopt;
  std::string copy = field;
  c.lib.Free(field);
  return copy;
}

// The string objects of the suite's executables, inline and on the heap,
// split on "&" and converted to the ANSI code page (1252, or UTF-8 for a
// host whose manifest asks for it).
void GetParamsOnHostStringObjects(HostContext& c) {
  struct Case {
    std::wstring text;
    unsigned index;
    std::optional<std::string> field;
  };
  const bool utf8 = GetACP() == CP_UTF8;
  const std::wstring long300 = L"0&" + std::wstring(298, L'x');
  const std::vector<Case> cases = {
      {L"", 0, ""},                       // empty: capacity 7, inline
      {L"", 1, std::nullopt},
      {L"a&b", 1, "b"},                   // 3 units inline
      {L"\u4f60&b", 0, utf8 ? "\xE4\xBD\xA0" : "?"},  // a character that 1252 lacks
      {L"ab&cd&\u00e9", 2, utf8 ? "\xC3\xA9" : "\xE9"},  // 7 units, the most inline
      {L"ab&cd&\u00e9", 3, std::nullopt},  // an index past the end
      {L"1&234567", 1, "234567"},         // 8 units: on the heap
      {L"1&234567", 0, "1"},
      {long300, 0, "0"},                  // 300 units on the heap
      {long300, 1, std::string(298, 'x')},
      {long300, 2, std::nullopt},
  };
  for (const Case& test : cases) {
    HostStringObject object(test.text);
    const auto field = NarrowField(c, object.Address(), test.index);
    if (field != test.field) {
      std::printf("  \"%ls\" (%u units), index %u: %s\n", test.text.substr(0, 20).c_str(),
                  static_cast<unsigned>(test.text.size()), test.index,
                  field ? ("\"" + field->substr(0, 20) + "\"").c_str() : "null");
    }
    ORVU_CHECK(field == test.field);
  }
  // From a capacity of 8 on the text is on the heap, however short.
  HostStringObject heapShort(L"a&b", 3, 8);
  ORVU_CHECK(NarrowField(c, heapShort.Address(), 1) == "b");
  // No string object is longer than its capacity; nor is there one at null.
  HostStringObject tooLong(L"abc", 9, 7);
  ORVU_CHECK(!NarrowField(c, tooLong.Address(), 0).has_value());
#if defined(_WIN64)
  // x64: the length and the capacity are 8 bytes; their upper halves count.
  HostStringObject farTooLong(L"abc", (std::size_t{1} << 32) | 3, 7);
  ORVU_CHECK(!NarrowField(c, farTooLong.Address(), 0).has_value());
  HostStringObject heapByUpperHalf(L"a&b", 3, (std::size_t{1} << 32) | 7);
  ORVU_CHECK(NarrowField(c, heapByUpperHalf.Address(), 1) == "b");
#endif
  ORVU_CHECK(!NarrowField(c, nullptr, 0).has_value());
}

std::wstring VersionText(const std::vector<unsigned char>& info, const std::wstring& language,
                         const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = L"\\StringFileInfo\\" + language + L"\\" + name;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) {
    return L"<none>";
  }
  return static_cast<const wchar_t*>(value);
}

// The DLL's version resource, as installers and support tools read it.
void VersionResource(HostContext& c) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(c.libraryPath.c_str(), &ignored);
  ORVU_CHECK(size > 0);
  std::vector<unsigned char> info(size);
  ORVU_CHECK(GetFileVersionInfoW(c.libraryPath.c_str(), 0, size, info.data()));

  void* value = nullptr;
  UINT length = 0;
  ORVU_CHECK(VerQueryValueW(info.data(), L"\\", &value, &length) &&
             length == sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  ORVU_CHECK(fixed->dwSignature == VS_FFI_SIGNATURE);
  ORVU_CHECK(fixed->dwFileVersionMS == MAKELONG(ORVU_VERSION_MINOR, ORVU_VERSION_MAJOR));
  ORVU_CHECK(fixed->dwFileVersionLS == MAKELONG(0, ORVU_VERSION_PATCH));
  ORVU_CHECK(fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
             fixed->dwProductVersionLS == fixed->dwFileVersionLS);
  ORVU_CHECK(fixed->dwFileType == VFT_DLL);

  // The texts, in the language and code page that the resource names.
  ORVU_CHECK(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) &&
             length >= 2 * sizeof(WORD));
  const auto* translation = static_cast<const WORD*>(value);
  std::wostringstream language;
  language << std::hex << std::setfill(L'0') << std::setw(4) << translation[0] << std::setw(4)
           << translation[1];
  ORVU_CHECK(VersionText(info, language.str(), L"ProductName") == L"" ORVU_PROJECT_NAME);
  ORVU_CHECK(VersionText(info, language.str(), L"ProductVersion") == L"" ORVU_PROJECT_VERSION);
  ORVU_CHECK(VersionText(info, language.str(), L"FileVersion") == L"" ORVU_PROJECT_VERSION);
  ORVU_CHECK(VersionText(info, language.str(), L"FileDescription") == L"" ORVU_DLL_DESCRIPTION);
  ORVU_CHECK(VersionText(info, language.str(), L"OriginalFilename") == L"orvumember.dll");
}

bool RunningOnWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// When the services had stored one more attachment than `before`; nullopt
// after the time-out.
std::optional<std::chrono::steady_clock::time_point> WaitForAttachment(
    const std::wstring& attachments, std::size_t before, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (FolderFileCount(attachments) > before) return std::chrono::steady_clock::now();
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

long long Milliseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// A loopback socket that takes connections and never answers them.
class SilentListener {
 public:
  SilentListener() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (socket_ == INVALID_SOCKET ||
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int Port() const { return port_; }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

// NetSDK_CleanUp with a feedback upload, a payment address and a picture
// download that never gets an answer in flight: the download ends at
// once, the upload finishes within the write grace, the pause before the
// feedback's end is not waited, and nothing arrives afterwards.
void CleanUpEndsWorkInFlightPromptly(HostContext& c) {
  HostWindow window(L"OrvuMember host - clean-up");
  SilentListener silent;
  ORVU_CHECK(silent.Port() != 0);
  const std::wstring file = MakeScratchFolder(L"clean-up") + L"\\large.bin";
  ORVU_CHECK(WriteWholeFile(file, PatternBytes(3 * 524288, 3)));
  c.lib.Init(window.Title());
  c.lib.FB_AddAccessory(file.c_str(), true, 1);
  c.lib.FB_Submit(L"clean-up test", L"");
  c.lib.Pay(L"1");
  std::wstring handOff = c.passportBase + L"pcuser_qqmessage?userinfo=42&http://127.0.0.1:" +
                         std::to_wstring(silent.Port()) + L"/picture&x&nick=a";
  std::wstring payload(NETSDK_GETURL_BUFFER_CAPACITY, L'\0');
  std::atomic<bool> returned{false};
  std::thread browser([&] {
    c.lib.GetUrl(handOff.data(), payload.data());
    returned = true;
  });
  std::this_thread::sleep_for(300ms);  // the download waits for its answer
  const auto ended = [](const ReceivedMessage& m) {
    return m.number == WM_NETSDK_FEEDBACK && m.lParam == kFeedbackEnded;
  };
  const std::size_t endedBefore = window.Count(ended);
  ORVU_CHECK(!returned);
  const auto start = std::chrono::steady_clock::now();
  c.lib.CleanUp();
  const auto took = std::chrono::steady_clock::now() - start;
  browser.join();
  std::printf("  NetSDK_CleanUp took %lld ms\n", Milliseconds(took));
  // Well within the download's time-out (3 s in this build), with the
  // write grace (0.4 s here) and no pause.
  ORVU_CHECK(took < 1500ms);
  std::this_thread::sleep_for(kQuietWait);
  ORVU_CHECK(window.Count(ended) == endedBefore);
  // And the library starts again afterwards.
  window.Clear();
  Session again(c, window);
}

// A host thread stops pumping for 6 s while the library sends to its
// window: the send gives up, the message is lost, the operation's thread
// goes on, and once the window pumps again the next message arrives. The
// feedback thread shows how far it got: it sends "started", then uploads.
void HungWindow(HostContext& c) {
  HostWindow window(L"OrvuMember host - hung");
  Session session(c, window);
  const std::wstring file = MakeScratchFolder(L"hung") + L"\\note.txt";
  ORVU_CHECK(WriteWholeFile(file, PatternBytes(1000, 4)));
  const std::wstring attachments = c.servicesDataFolder + L"\\attachments";
  // The send starts just after the thread stopped, and once it counts as hung.
  for (const auto sendAfter : {100ms, 5300ms}) {
    const std::size_t before = FolderFileCount(attachments);
    const auto stopped = window.StopPumping(kHang);
    std::this_thread::sleep_until(stopped + sendAfter);
    c.lib.FB_AddAccessory(file.c_str(), false, 1);
    const auto sent = std::chrono::steady_clock::now();
    c.lib.FB_Submit(L"hung window", L"");
    const auto uploaded = WaitForAttachment(attachments, before, kWait);
    ORVU_CHECK(uploaded.has_value());
    std::printf("  sent %lld ms after the window stopped pumping; uploaded %lld ms later\n",
                Milliseconds(sent - stopped), Milliseconds(*uploaded - sent));
    // The send gave up and the thread went on while the window did not pump.
    ORVU_CHECK(*uploaded < stopped + kHang);
    // Windows enforces no time-out until the thread counts as hung; Wine
    // gives up after the 100 ms time-out even before.
    if (!RunningOnWine()) ORVU_CHECK(*uploaded >= stopped + kHungAfter);

    // Pumping again: the next message arrives, and the lost one, which would
    // be handled before it, never does.
    ORVU_CHECK(window.WaitPumping(kWait));
    c.lib.Pay(L"1");
    ORVU_CHECK(window.WaitFor(WM_NETSDK_WEBPAGE, kPaymentAddress, kWait).has_value());
    ORVU_CHECK(window.Count([](const ReceivedMessage& m) {
                 return m.number == WM_NETSDK_FEEDBACK && m.lParam == kFeedbackStarted;
               }) == 0);
    window.Clear();
  }
}

// A window judged hung at the moment of a send that pumps again a moment
// later: the verdict is taken again for a short while (400 ms), so the
// message arrives instead of being lost to one instant's guess.
void AMomentaryHungVerdictLosesNothing(HostContext& c) {
  HostWindow window(L"OrvuMember host - hung for a moment");
  Session session(c, window);
  const auto stopped = window.StopPumping(kHungAfter + 400ms);
  std::this_thread::sleep_until(stopped + kHungAfter + 200ms);  // counts as hung by now
  c.lib.Pay(L"1");
  ORVU_CHECK(window.WaitFor(WM_NETSDK_WEBPAGE, kPaymentAddress, kWait).has_value());
}

// ORVUMEMBER_LOG names a file (here in a folder outside the ANSI code
// page) that the DLL writes its diagnostic log to, read at NetSDK_Init.
void DiagnosticLog(HostContext& c) {
  const std::wstring folder = MakeScratchFolder(L"orvu-log-\u65e5\u5fd7");
  const std::wstring file = folder + L"\\orvumember.log";
  SetEnvironmentVariableW(L"ORVUMEMBER_LOG", file.c_str());
  SetEnvironmentVariableW(L"ORVUMEMBER_LOG_LEVEL", L"debug");
  {
    HostWindow window(L"OrvuMember host - log");
    Session session(c, window);
    c.lib.Login(L"log.member@orvu.test", L"not-the-password");
    ORVU_CHECK(window.WaitFor(WM_NETSDK_LOGIN, kWait).has_value());
  }
  SetEnvironmentVariableW(L"ORVUMEMBER_LOG", nullptr);
  SetEnvironmentVariableW(L"ORVUMEMBER_LOG_LEVEL", nullptr);
  std::string log;
  ORVU_CHECK(ReadWholeFile(file, log));
  const auto has = [&log](const char* part) { return log.find(part) != std::string::npos; };
  ORVU_CHECK(has("] log-opened level=debug"));
  ORVU_CHECK(has(" transfer op=login service=passport method=GET path=/passport/officeuser_login "));
  ORVU_CHECK(has(" status=200 "));
  ORVU_CHECK(has(" fields=mid:32,"));
  ORVU_CHECK(has(" message WM_NETSDK_LOGIN op=login number=34570 lParam=0 delivered"));
  ORVU_CHECK(!has("log.member") && !has("@") && !has("not-the-password"));
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// "host:port" of an address.
std::string HostPort(const std::wstring& url) {
  const std::string text = Narrow(url);
  const std::size_t start = text.find("://") + 3;
  return text.substr(start, text.find('/', start) - start);
}

// A login, a record request and a feedback upload, each succeeding.
void LoginRecordAndUpload(HostContext& c, HostWindow& window, const std::wstring& folder) {
  const std::wstring email = L"proxy-user@example.test";
  c.lib.Register(email.c_str(), L"proxy-pass", L"Proxy user");
  ORVU_CHECK(window.WaitFor(WM_NETSDK_REGISTER, kWait).has_value());
  c.lib.Login(email.c_str(), L"proxy-pass");
  const auto login = window.WaitFor(WM_NETSDK_LOGIN, kWait);
  ORVU_CHECK(login && login->text && c.lib.GetInt(const_cast<wchar_t*>(login->text->c_str()), 0) == 0);
  const std::wstring userId = Field(c, *login->text, 1);
  c.lib.GetOfficeUserInfo(userId.c_str());
  ORVU_CHECK(window.WaitFor(WM_NETSDK_OFFICEUSERINFO, kWait).has_value());
  const std::wstring attachment = folder + L"\\note.txt";
  ORVU_CHECK(WriteWholeFile(attachment, "through the proxy"));
  c.lib.FB_AddAccessory(attachment.c_str(), false, 1);
  c.lib.FB_Submit(L"through the proxy", L"someone@example.invalid");
  ORVU_CHECK(window.WaitFor(WM_NETSDK_FEEDBACK, kFeedbackEnded, kWait).has_value());
  ORVU_CHECK(!window.WaitFor(WM_NETSDK_FAILED, kQuietWait).has_value());
}

// With nothing but the user's settings naming the proxy (the test script
// writes them into the prefix), as --proxy-expect says:
//   through  a login, a record request and a feedback upload succeed, and
//            the proxy's log holds each of them
//   direct   the same, every address on the bypass list: none through it
//   refused  the proxy refuses connections: the login fails with -1
//   407      the proxy wants credentials: the login fails with 407
// and the library's log names the proxy it took.
void ThroughTheProxyOfTheUsersSettings(HostContext& c) {
  const std::wstring folder = MakeScratchFolder(L"orvu-proxy");
  const std::wstring file = folder + L"\\orvumember.log";
  const std::wstring& expect = c.proxyExpect;
  SetEnvironmentVariableW(L"ORVUMEMBER_LOG", file.c_str());
  {
    HostWindow window(L"OrvuMember host - proxy");
    Session session(c, window);
    if (expect == L"through" || expect == L"direct") {
      LoginRecordAndUpload(c, window, folder);
    } else {
      c.lib.Login(L"proxy-user@example.test", L"proxy-pass");
      const auto failed = window.WaitFor(WM_NETSDK_FAILED, kWait);
      ORVU_CHECK(failed && static_cast<int>(failed->wParam) == (expect == L"407" ? 407 : -1));
    }
  }
  SetEnvironmentVariableW(L"ORVUMEMBER_LOG", nullptr);
  std::string proxyLog;
  ReadWholeFile(c.proxyLog, proxyLog);
  const auto carried = [&proxyLog](const std::string& request) {
    return proxyLog.find("): " + request) != std::string::npos;
  };
  std::string log;
  ORVU_CHECK(ReadWholeFile(file, log));
  const auto logged = [&log](const std::string& part) { return log.find(part) != std::string::npos; };
  if (expect == L"through") {
    ORVU_CHECK(carried("CONNECT " + HostPort(c.passportBase) + " "));
    ORVU_CHECK(carried("GET " + Narrow(c.payBase) + "V2/getuserinfo?"));
    ORVU_CHECK(carried("POST " + Narrow(c.payBase) + "userfeedback"));
    ORVU_CHECK(logged(" path=/passport/officeuser_login proxy=http://127.0.0.1:"));
    ORVU_CHECK(logged(" proxy-from=system status=200 "));
    ORVU_CHECK(!logged("proxy=direct"));
  } else if (expect == L"direct") {
    ORVU_CHECK(!carried("CONNECT ") && !carried("GET ") && !carried("POST "));
    ORVU_CHECK(logged(" path=/passport/officeuser_login proxy=direct proxy-from=system status=200 "));
  } else if (expect == L"407") {
    ORVU_CHECK(carried("CONNECT " + HostPort(c.passportBase) + " "));
    ORVU_CHECK(logged(" path=/passport/officeuser_loginkey proxy=http://127.0.0.1:"));
    ORVU_CHECK(logged(" proxy-refused=407 "));
  } else {
    ORVU_CHECK(logged(" path=/passport/officeuser_loginkey proxy=http://127.0.0.1:"));
    ORVU_CHECK(logged(" curl=7 "));
  }
}

// With the user's settings naming a configuration script whose server
// takes the connection and never answers: after the window has waited in
// GetMessage for longer than a hung window's 5 s, four operations on two
// origins at once each end with their time-out's failure (3 s in this
// build), and each failure arrives.
void EveryOperationEndsWithinItsTimeOutWhileTheLookUpStalls(HostContext& c) {
  HostWindow window(L"OrvuMember host - stalled look-up");
  c.lib.Init(window.Title());
  std::this_thread::sleep_for(kHang);  // the window idles in GetMessage meanwhile
  window.Clear();
  const auto start = std::chrono::steady_clock::now();
  c.lib.Login(L"stalled@example.test", L"stalled-pass");
  c.lib.Third_Login(THIRD_LOGIN_QQ);
  c.lib.GetUserInfo(L"1");
  c.lib.GetOfficeUserInfo(L"1");
  const auto failed = window.WaitFor(
      [](const ReceivedMessage& m) { return m.number == WM_NETSDK_FAILED; }, 4, 10s);
  ORVU_CHECK(failed.has_value());
  if (failed) {
    std::vector<int> codes;
    for (const ReceivedMessage& m : *failed) codes.push_back(static_cast<int>(m.wParam));
    std::sort(codes.begin(), codes.end());
    ORVU_CHECK((codes == std::vector<int>{20, 28, 28, 28}));
  }
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("  four failures %lld ms after the operations started\n", Milliseconds(took));
  ORVU_CHECK(took < 6s);
  c.lib.CleanUp();
}

// With the user's settings naming a configuration script whose server
// takes the connection and holds it (the test script closes it after a
// few seconds): NetSDK_CleanUp returns while the look-up still waits, the
// host unloads the library, the server lets go, and the look-up's thread
// returns into code that is still there.
void UnloadingWithALookUpStillWaiting(HostContext& c) {
  {
    HostWindow window(L"OrvuMember host - unload");
    c.lib.Init(window.Title());  // the reward list's transfer looks its proxy up
    std::this_thread::sleep_for(2s);  // the script is asked for by now
    c.lib.CleanUp();
  }
  FreeLibrary(c.library);
  c.library = nullptr;
  std::this_thread::sleep_for(8s);  // the server has let go, the look-up returned
  // Still running, and the library stays where its threads left it.
  ORVU_CHECK(GetModuleHandleW(c.libraryPath.c_str()) != nullptr);
}

std::vector<Scenario<HostContext>> Scenarios(const HostContext& c) {
  if (c.proxyExpect == L"stalled") {
    return {{"every operation ends within its time-out while the look-up stalls",
             EveryOperationEndsWithinItsTimeOutWhileTheLookUpStalls}};
  }
  if (c.proxyExpect == L"unload") {
    return {{"unloading with a proxy look-up still waiting", UnloadingWithALookUpStillWaiting}};
  }
  if (!c.proxyLog.empty()) {
    return {{"through the proxy of the user's settings", ThroughTheProxyOfTheUsersSettings}};
  }
  std::vector<Scenario<HostContext>> scenarios = {
      {"every export resolves by its decorated name", ExportsResolve},
      {"version resource", VersionResource},
      {"NetSDK_GetParams on the hosts' string objects", GetParamsOnHostStringObjects},
      {"init twice, clean-up twice, init again", InitTwiceCleanUpTwiceInitAgain},
      {"a null or empty title sends nothing", EmptyTitleSendsNothing},
      {"rewards fetched at start-up", RewardsFromStartUp},
      {"payment page address", PaymentPageAddress},
      {"encrypted parameter text", EncryptedParameterText},
      {"account, login, records and payment", AccountLoginRecordsAndPayment},
      {"poll finds the login ended", PollFindsTheLoginEnded},
      {"QQ login with picture", QqLoginWithPicture},
      {"feedback with files", FeedbackWithFiles},
      {"clean-up ends the work in flight promptly", CleanUpEndsWorkInFlightPromptly},
      {"a hung window loses the message, not the operation", HungWindow},
      {"a window hung for a moment loses nothing", AMomentaryHungVerdictLosesNothing},
      {"the diagnostic log", DiagnosticLog},
  };
  if (c.codePage != 0) {
    scenarios.insert(scenarios.begin(), {"the ANSI code page of the manifest", CodePageOfTheManifest});
  }
  return scenarios;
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
  context.libraryPath = DefaultLibraryPath();
  std::string filter;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring option = argv[i];
    const std::wstring value = argv[i + 1];
    if (option == L"--dll") context.libraryPath = value;
    if (option == L"--passport") context.passportBase = value;
    if (option == L"--pay") context.payBase = value;
    if (option == L"--services-data") context.servicesDataFolder = value;
    if (option == L"--only") filter.assign(value.begin(), value.end());
    if (option == L"--proxy-log") context.proxyLog = value;
    if (option == L"--proxy-expect") context.proxyExpect = value;
    if (option == L"--code-page") {
      context.codePage = static_cast<unsigned>(std::wcstoul(value.c_str(), nullptr, 10));
    }
  }
  std::printf("ANSI code page %u\n", GetACP());

  context.library = LoadLibraryW(context.libraryPath.c_str());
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
  const int failures = RunScenarios(Scenarios(context), context, filter);
  if (context.library != nullptr) FreeLibrary(context.library);
  return failures == 0 ? 0 : 1;
}
