/*
 * Delivers worker results to the host window as messages. Each public sender fixes a message
 * number and a layout, and Send does the rest: it places the two values, finds the window by the
 * stored title and sends. The title is the only state kept here; until SetHostWindowTitle has
 * stored one, every sender returns 0. A result of 1 means that the send succeeded.
 */
#include "sdk/notify.h"

#include <atomic>

#include "platform/platform.h"
#include "sdk/current_user.h"

namespace orvu {
namespace {

// Only the pointer is kept, so the host's text must stay valid while workers may send. It is
// atomic because senders run on worker threads.
std::atomic<const NetChar*> g_title{nullptr};

// Where a sender puts the worker's two values.
enum class Layout {
  FirstSecond,  // wParam = first, lParam = second
  SecondZero,   // wParam = second, lParam = 0
  ZeroSecond,   // wParam = 0, lParam = second
  SecondFirst,  // wParam = second, lParam = first
};

// For example, NotifyWebpage(2, text) uses SecondFirst, so the window gets the text pointer in
// wParam and 2 in lParam.
std::intptr_t Send(std::uint32_t message, Layout layout, std::intptr_t first,
                   std::intptr_t second) {
  // Both start at zero because SecondZero and ZeroSecond each leave one of them unset.
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  switch (layout) {
    case Layout::FirstSecond: wParam = static_cast<std::uintptr_t>(first); lParam = second; break;
    case Layout::SecondZero: wParam = static_cast<std::uintptr_t>(second); break;
    case Layout::ZeroSecond: lParam = second; break;
    case Layout::SecondFirst: wParam = static_cast<std::uintptr_t>(second); lParam = first; break;
  }
  // A null or empty title names no window; never look one up by it.
  const NetChar* title = g_title.load();
  // The null test must come first, since the second test reads the text. Both use the one pointer
  // loaded above, even if another thread stores a new title meanwhile.
  if (title == nullptr || title[0] == 0) return 0;
  // Looked up again for each message, so a window created or replaced after the title was stored
  // is still found.
  const platform::WindowHandle window = platform::FindWindowByTitle(title);
  if (window == 0) return 0;
  return platform::SendMessageAbortIfHung(window, message, wParam, lParam) ? 1 : 0;
}

}  // namespace

void SetHostWindowTitle(const NetChar* title) { g_title.store(title); }
const NetChar* HostWindowTitle() { return g_title.load(); }

// The one sender that keeps the worker's order: the code goes to wParam, where LogMessage also
// expects it.
std::intptr_t NotifyFailed(std::intptr_t code, std::intptr_t second) {
  return Send(WM_NETSDK_FAILED, Layout::FirstSecond, code, second);
}
// `first` is dropped here: the window gets the text in wParam and a zero lParam.
std::intptr_t NotifyRegister(std::intptr_t first, std::intptr_t text) {
  return Send(WM_NETSDK_REGISTER, Layout::SecondZero, first, text);
}
std::intptr_t NotifyLogin(std::intptr_t first, std::intptr_t text) {
  return Send(WM_NETSDK_LOGIN, Layout::SecondZero, first, text);
}
// `first` is dropped and wParam stays 0; the reason travels in lParam.
std::intptr_t NotifyLoggedOut(std::intptr_t first, std::intptr_t reason) {
  // The user is gone whether or not the host hears of it.
  SetCurrentUserId(std::string());
  return Send(WM_NETSDK_LOGGED_OUT, Layout::ZeroSecond, first, reason);
}
std::intptr_t NotifyWebpage(std::intptr_t kind, std::intptr_t text) {
  return Send(WM_NETSDK_WEBPAGE, Layout::SecondFirst, kind, text);
}
std::intptr_t NotifyGetAuth(std::intptr_t first, std::intptr_t text) {
  return Send(WM_NETSDK_GETAUTH, Layout::SecondFirst, first, text);
}
std::intptr_t NotifyResetPwd(std::intptr_t first, std::intptr_t text) {
  return Send(WM_NETSDK_RESETPWD, Layout::SecondFirst, first, text);
}
std::intptr_t NotifyUserInfo(std::intptr_t number, std::intptr_t text) {
  return Send(WM_NETSDK_USERINFO, Layout::SecondFirst, number, text);
}
// The reserved numbers take the same path as the others, so a call here really does send a
// message.
std::intptr_t NotifyReserved34576(std::intptr_t first, std::intptr_t second) {
  return Send(WM_NETSDK_RESERVED_34576, Layout::SecondFirst, first, second);
}
std::intptr_t NotifyCheckEmail(std::intptr_t first, std::intptr_t text) {
  return Send(WM_NETSDK_CHECKEMAIL, Layout::SecondFirst, first, text);
}
std::intptr_t NotifyFeedback(std::intptr_t stage, std::intptr_t emptyText) {
  return Send(WM_NETSDK_FEEDBACK, Layout::SecondFirst, stage, emptyText);
}
std::intptr_t NotifyReserved34579(std::intptr_t first, std::intptr_t second) {
  return Send(WM_NETSDK_RESERVED_34579, Layout::SecondFirst, first, second);
}
std::intptr_t NotifyReserved34580(std::intptr_t first, std::intptr_t second) {
  return Send(WM_NETSDK_RESERVED_34580, Layout::SecondFirst, first, second);
}
std::intptr_t NotifyReserved34581(std::intptr_t first, std::intptr_t second) {
  return Send(WM_NETSDK_RESERVED_34581, Layout::SecondFirst, first, second);
}
std::intptr_t NotifyReserved34582(std::intptr_t first, std::intptr_t second) {
  return Send(WM_NETSDK_RESERVED_34582, Layout::SecondFirst, first, second);
}
std::intptr_t NotifyOfficeUserInfo(std::intptr_t number, std::intptr_t text) {
  return Send(WM_NETSDK_OFFICEUSERINFO, Layout::SecondFirst, number, text);
}

}  // namespace orvu
