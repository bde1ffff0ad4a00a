// OrvuMember: the member-account client library of the office suite.
//
// Every operation export returns at once; its outcome arrives later as a
// window message (WM_NETSDK_*) sent to the top-level window whose title was
// given to NetSDK_Init. A text payload of a message stays owned by the
// library and is valid only while the host handles that message; copy it
// there. Texts returned by the accessor exports belong to the host, which
// releases them with NetSDK_Free.
#ifndef ORVUMEMBER_NETSDK_H
#define ORVUMEMBER_NETSDK_H

#include <cstdint>
#include <string>

#if defined(_WIN32)
typedef wchar_t NetChar;
#  define NETSDK_TEXT(text) L##text  // a literal of NetChar texts
#  if defined(ORVUMEMBER_BUILDING)
#    define NETSDK_API
#  else
#    define NETSDK_API __declspec(dllimport)
#  endif
#else
// UTF-16 code unit at the exports (wchar_t is 32 bits on Linux).
typedef char16_t NetChar;
#  define NETSDK_TEXT(text) u##text
#  define NETSDK_API __attribute__((visibility("default")))
#endif

// The wide-string type that NetSDK_GetParams takes. On Linux it must come
// from the C++ standard library the library was built with. The Windows DLL
// reads it as Microsoft's standard library lays it out in release builds;
// a host built otherwise (iterator debugging, another standard library)
// splits texts with NetSDK_GetParamsW instead (docs/windows.md).
typedef std::basic_string<NetChar> NetWideString;

// ---------------------------------------------------------------------------
// Notification messages (sent with SendMessageTimeout to the host window).
// ---------------------------------------------------------------------------
enum : std::uint32_t {
  WM_NETSDK_FAILED = 34568,          // wParam: failure code; lParam: 0
  WM_NETSDK_REGISTER = 34569,        // wParam: "&" result text; lParam: 0
  WM_NETSDK_LOGIN = 34570,           // wParam: "&" result text; lParam: 0
  WM_NETSDK_LOGGED_OUT = 34571,      // wParam: 0; lParam: 0 logout answered, 1 poll found logout
  WM_NETSDK_WEBPAGE = 34572,         // wParam: text; lParam: 0 QQ, 1 WeChat, 2 payment address
  WM_NETSDK_GETAUTH = 34573,         // wParam: result text; lParam: 0
  WM_NETSDK_RESETPWD = 34574,        // wParam: result text; lParam: 0
  WM_NETSDK_USERINFO = 34575,        // wParam: "<;>" record or 0; lParam: 0 or short answer
  WM_NETSDK_RESERVED_34576 = 34576,  // never sent
  WM_NETSDK_CHECKEMAIL = 34577,      // wParam: result text; lParam: 0
  WM_NETSDK_FEEDBACK = 34578,        // wParam: empty text; lParam: stage 0, 1 or 2
  WM_NETSDK_RESERVED_34579 = 34579,  // never sent
  WM_NETSDK_RESERVED_34580 = 34580,  // never sent
  WM_NETSDK_RESERVED_34581 = 34581,  // never sent
  WM_NETSDK_RESERVED_34582 = 34582,  // never sent
  WM_NETSDK_OFFICEUSERINFO = 34583,  // wParam: "<;>" record or 0; lParam: 0 or short answer
};

// The name of a notification message, for a log or a display:
// "WM_NETSDK_LOGIN" for 34570; null for a number that is never sent. Defined
// here for the library and hosts alike (it is not an export).
inline constexpr const char* NetSdkMessageName(std::uint32_t number) {
  switch (number) {
    case WM_NETSDK_FAILED: return "WM_NETSDK_FAILED";
    case WM_NETSDK_REGISTER: return "WM_NETSDK_REGISTER";
    case WM_NETSDK_LOGIN: return "WM_NETSDK_LOGIN";
    case WM_NETSDK_LOGGED_OUT: return "WM_NETSDK_LOGGED_OUT";
    case WM_NETSDK_WEBPAGE: return "WM_NETSDK_WEBPAGE";
    case WM_NETSDK_GETAUTH: return "WM_NETSDK_GETAUTH";
    case WM_NETSDK_RESETPWD: return "WM_NETSDK_RESETPWD";
    case WM_NETSDK_USERINFO: return "WM_NETSDK_USERINFO";
    case WM_NETSDK_CHECKEMAIL: return "WM_NETSDK_CHECKEMAIL";
    case WM_NETSDK_FEEDBACK: return "WM_NETSDK_FEEDBACK";
    case WM_NETSDK_OFFICEUSERINFO: return "WM_NETSDK_OFFICEUSERINFO";
    default: return nullptr;
  }
}

// Failure codes carried in wParam of WM_NETSDK_FAILED, besides an HTTP status.
enum : int {
  NETSDK_FAIL_RESOLVE = 6,       // host name not resolved
  NETSDK_FAIL_EXTERNAL_LOGIN = 20,  // any transport failure of a QQ or WeChat login
  NETSDK_FAIL_TIMEOUT = 28,      // time-out
  NETSDK_FAIL_TRANSPORT = -1,    // any other transport failure
};

enum THIRD_LOGIN_WAY : std::int32_t {
  THIRD_LOGIN_QQ = 0,
  THIRD_LOGIN_WEIXIN = 1,  // every non-zero value counts as WeChat
};

enum _MSG_BROWSER : std::int32_t {
  MSG_BROWSER_NONE = 0,
  MSG_BROWSER_QQ_LOGIN = 1,
  MSG_BROWSER_WEIXIN_LOGIN = 2,
  MSG_BROWSER_PAY_SUCCESS = 3,
  MSG_BROWSER_CLOSE = 5,
};

// ---------------------------------------------------------------------------
// Lifecycle.
// ---------------------------------------------------------------------------
// Starts the library. The title is not copied: keep it valid and unchanged
// until NetSDK_CleanUp has returned. A second call while started only
// replaces the title. A null or empty title makes every message go nowhere.
NETSDK_API void NetSDK_Init(NetChar* title);
// Waits for every thread of the library, then shuts it down. Do not call it
// from the window thread while that thread must answer the library's
// messages, or the pending sends wait until the window counts as hung.
NETSDK_API void NetSDK_CleanUp();
NETSDK_API void NetSDK_Bind_Mid();    // does nothing
NETSDK_API void NetSDK_GetBalance();  // does nothing

// ---------------------------------------------------------------------------
// Account operations (passport service).
// ---------------------------------------------------------------------------
NETSDK_API void NetSDK_Register(const NetChar* account, const NetChar* password,
                                const NetChar* nickname);
NETSDK_API void NetSDK_Login(const NetChar* account, const NetChar* password);
NETSDK_API void NetSDK_Signout(const NetChar* userId);
NETSDK_API void NetSDK_GetAuth(const NetChar* email);
NETSDK_API void NetSDK_Verfity(const NetChar* email, const NetChar* code);
NETSDK_API void NetSDK_ResetPWD(const NetChar* email, const NetChar* newPassword);
NETSDK_API void NetSDK_CheckEmail(const NetChar* email);
NETSDK_API void NetSDK_LoginPoll(const NetChar* userId);

// ---------------------------------------------------------------------------
// Membership records.
// ---------------------------------------------------------------------------
NETSDK_API void NetSDK_GetUserInfo(const NetChar* userId);
// Sets the current user identifier, of any length. The library itself takes
// one only from a login answer or a hand-off address, and only when it has
// at most NETSDK_MAX_SERVICE_USER_ID_BYTES bytes and no control byte.
#define NETSDK_MAX_SERVICE_USER_ID_BYTES 64
NETSDK_API void NetSDK_SetUserID(const NetChar* userId);
NETSDK_API void NetSDK_GetOfficeUserInfo(const NetChar* userId);

// ---------------------------------------------------------------------------
// QQ and WeChat login, browser hand-off.
// ---------------------------------------------------------------------------
// The login page text arrives in WM_NETSDK_WEBPAGE (lParam 0 QQ, 1 WeChat);
// a transport failure as WM_NETSDK_FAILED with NETSDK_FAIL_EXTERNAL_LOGIN.
NETSDK_API void NetSDK_Third_Login(THIRD_LOGIN_WAY way);

// NetSDK_GetUrl classifies an address the host's browser reached and writes
// its "<?>" payload into `buffer`. A login result also makes its user id the
// current one and fetches the account's picture (http or https only, a 200
// answer of at most 4 MiB) into the application-data folder, blocking the
// call for up to 15 seconds.
//
// Login and payment results count only on an address whose origin is
// trusted to hand them over (by default the passport's and the pay
// service's; the build setting [handoff] origins): on any other the result
// is MSG_BROWSER_NONE with an empty buffer. "#user_close" counts anywhere.
// A login result whose user id has more than 64 bytes or a control byte
// gives "user_error".
//
// The buffer must provide NETSDK_GETURL_BUFFER_CAPACITY NetChar units, the
// terminating zero included; the library never writes beyond them. That
// holds the payload of any address of up to 7,900 characters together with
// an avatar path of up to 260. A payload is never cut: one that would not
// fit is not written, so a login address gives "user_error" and changes
// nothing (no user id taken over, no picture fetched), a payment address an
// empty text, and the return value is the address's kind either way. A null
// buffer receives nothing and is handled like one that is too small.
#define NETSDK_GETURL_BUFFER_CAPACITY 8192
NETSDK_API _MSG_BROWSER NetSDK_GetUrl(NetChar* address, NetChar* const buffer);

// ---------------------------------------------------------------------------
// Payment.
// ---------------------------------------------------------------------------
// Sends the payment page address for the current user in WM_NETSDK_WEBPAGE
// with lParam 2; the user's data travel encrypted in its one query value.
// Nothing is fetched, so the message comes even when the pay service is
// unreachable. The text stays valid until the next payment message is
// being prepared. The package identifier is not part of the address.
NETSDK_API void NetSDK_Pay(const NetChar* packageId);

// Size of this build's RSA modulus in bytes (a 1024-bit key).
#define NETSDK_RSA_MODULUS_BYTES 128
// Encrypted blocks for a plain text of the given UTF-8 length.
#define NETSDK_RSA_BLOCKS(plainBytes) \
  (((plainBytes) + NETSDK_RSA_MODULUS_BYTES - 12) / (NETSDK_RSA_MODULUS_BYTES - 11))
// A buffer size for NetSDK_GetCrypto, in NetChar units with the terminator,
// that is always enough. The plain text is 70 bytes plus the UTF-8 lengths
// of the current user identifier and of the package identifier: L bytes
// give k = ceil(L / 117) blocks of 128 bytes and a Base64 text of
// 4 * ceil(128k / 3) characters, each "+" of which is written as "%2B";
// 3 * 4 * ceil(128k / 3) + 1 holds even a text made of nothing else.
// Example: up to 47 bytes of both identifiers together (k = 1) need 517.
// Unless the host sets a longer one with NetSDK_SetUserID, the current user
// identifier has at most NETSDK_MAX_SERVICE_USER_ID_BYTES (64) bytes, so
// NETSDK_GETCRYPTO_BUFFER_CAPACITY(64, package bytes) is always enough.
#define NETSDK_GETCRYPTO_BUFFER_CAPACITY(userIdBytes, packageIdBytes)                   \
  (3 * 4 *                                                                             \
       ((NETSDK_RSA_BLOCKS(70 + (userIdBytes) + (packageIdBytes)) *                    \
             NETSDK_RSA_MODULUS_BYTES +                                                \
         2) /                                                                          \
        3) +                                                                           \
   1)
// Writes, at once and on the caller's thread, the encrypted parameter text
// of the current user, "1.0", "12310" and the package identifier, followed
// by a terminating zero. The buffer's size is not passed: provide at least
// NETSDK_GETCRYPTO_BUFFER_CAPACITY units. A null buffer does nothing.
// Works without NetSDK_Init; sends no message.
NETSDK_API void NetSDK_GetCrypto(NetChar* const output, const NetChar* packageId);

// ---------------------------------------------------------------------------
// Feedback and rewards.
// ---------------------------------------------------------------------------
// Names a file for the next submission; a path already named (compared
// exactly, letter case included) is ignored with its kind and number.
// During a running submission the file belongs to the following one.
NETSDK_API void NetSDK_FB_AddAccessory(const NetChar* path, bool kind, unsigned int number);
// Submits the message and the contact text with the files named so far:
// one upload per file, or one without a file. WM_NETSDK_FEEDBACK arrives
// with lParam 0 when the submission starts and with lParam 1 when it has
// ended, at least two seconds later; upload failures are not reported.
// A submission made while another runs waits for it; none is lost, and the
// call never blocks. At NetSDK_CleanUp a submission still waiting is dropped
// without messages.
NETSDK_API void NetSDK_FB_Submit(const NetChar* text, const NetChar* contact);

// The reward list is fetched once after NetSDK_Init; its end is announced
// with WM_NETSDK_FEEDBACK and lParam 2. The list stays after NetSDK_CleanUp.
// Writes the count the service reported to `count` and returns the number
// of items in the list (the two need not agree). Works without NetSDK_Init.
NETSDK_API int NetSDK_FB_AwardSize(int& count);
// Capacity, in NetChar units including the terminating zero, that the host
// provides in each buffer of NetSDK_FB_GetAwardItem. A longer text is cut at
// a character boundary to fit.
#define NETSDK_AWARD_TEXT_CAPACITY 256
// Writes the item's first field (usually the nickname) to `first` and its
// second (usually the package) to `second`. An index past the end leaves
// both buffers alone; an item with fewer than two fields empties both.
NETSDK_API void NetSDK_FB_GetAwardItem(unsigned int index, NetChar* const first,
                                       NetChar* const second);

// ---------------------------------------------------------------------------
// Accessors: split "&" and "<?>" result texts. Returned texts are released
// with NetSDK_Free.
// ---------------------------------------------------------------------------
NETSDK_API NetChar* NetSDK_GetParamsW(void* text, unsigned int index);
NETSDK_API NetChar* NetSDK_GetUp_ParamsW(void* text, unsigned int index);
NETSDK_API int NetSDK_GetInt(void* text, unsigned int index);
NETSDK_API int NetSDK_GetUp_Int(void* text, unsigned int index);
NETSDK_API char* NetSDK_GetParams(void* wideString, unsigned int index);
NETSDK_API void NetSDK_Free(void* text);

#if !defined(_WIN32)
// ---------------------------------------------------------------------------
// Host windows on Linux: the window-manager stand-in that receives the
// library's messages. The thread that creates a window owns it; messages are
// dispatched only on that thread, inside NetHost_PumpMessages. A window whose
// owner has not pumped for 5 seconds counts as hung and its messages are lost.
// ---------------------------------------------------------------------------
extern "C" {
typedef intptr_t (*NetHostWndProc)(void* user, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam);
NETSDK_API void* NetHost_CreateWindow(const char16_t* title, NetHostWndProc proc, void* user);
// Waits up to timeout_ms for messages and dispatches them; returns as soon
// as at least one was dispatched and none is waiting, or when the time is up
// (0: only what is already waiting). Returns how many were dispatched.
NETSDK_API int NetHost_PumpMessages(void* window, int timeout_ms);
// For hosts with an event loop of their own (g_unix_fd_add, QSocketNotifier,
// epoll): a file descriptor that is readable while messages wait for the
// window and not readable once none waits. When it fires, call
// NetHost_PumpMessages(window, 0) on the owner thread. The descriptor
// belongs to the window: never read or close it; NetHost_DestroyWindow
// closes it. -1 for an unknown window. Once a host has asked for it, an
// owner idle in its own loop is not hung; it counts as hung only when a
// message has waited 5 seconds for it, or a window procedure runs that long.
NETSDK_API int NetHost_WindowEventFd(void* window);
NETSDK_API void NetHost_DestroyWindow(void* window);
}
#endif

#endif  // ORVUMEMBER_NETSDK_H
