// The notification senders: one plain function per message number. A
// worker calls a sender from its own thread with two pointer-sized values
// (first, second); the sender places them into wParam and lParam as the
// message table says, finds the host window by its title and sends.
#ifndef ORVU_SDK_NOTIFY_H
#define ORVU_SDK_NOTIFY_H

#include <cstdint>

#include "orvumember/netsdk.h"

namespace orvu {

using Notifier = std::intptr_t (*)(std::intptr_t first, std::intptr_t second);

std::intptr_t NotifyFailed(std::intptr_t code, std::intptr_t second);          // 34568
std::intptr_t NotifyRegister(std::intptr_t first, std::intptr_t text);         // 34569
std::intptr_t NotifyLogin(std::intptr_t first, std::intptr_t text);            // 34570
std::intptr_t NotifyLoggedOut(std::intptr_t first, std::intptr_t reason);      // 34571
std::intptr_t NotifyWebpage(std::intptr_t kind, std::intptr_t text);           // 34572
std::intptr_t NotifyGetAuth(std::intptr_t first, std::intptr_t text);          // 34573
std::intptr_t NotifyResetPwd(std::intptr_t first, std::intptr_t text);         // 34574
std::intptr_t NotifyUserInfo(std::intptr_t number, std::intptr_t text);        // 34575
std::intptr_t NotifyReserved34576(std::intptr_t first, std::intptr_t second);
std::intptr_t NotifyCheckEmail(std::intptr_t first, std::intptr_t text);       // 34577
std::intptr_t NotifyFeedback(std::intptr_t stage, std::intptr_t emptyText);    // 34578
std::intptr_t NotifyReserved34579(std::intptr_t first, std::intptr_t second);
std::intptr_t NotifyReserved34580(std::intptr_t first, std::intptr_t second);
std::intptr_t NotifyReserved34581(std::intptr_t first, std::intptr_t second);
std::intptr_t NotifyReserved34582(std::intptr_t first, std::intptr_t second);
std::intptr_t NotifyOfficeUserInfo(std::intptr_t number, std::intptr_t text);  // 34583

// Calls a sender that a worker may not have been given.
inline void Notify(Notifier notifier, std::intptr_t first, std::intptr_t second) {
  if (notifier) notifier(first, second);
}

// The title that NetSDK_Init stored (the host's own text), or null.
void SetHostWindowTitle(const NetChar* title);
const NetChar* HostWindowTitle();

}  // namespace orvu

#endif
