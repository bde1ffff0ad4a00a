// The diagnostic log's line for each message meant for the host: its name
// and number, lParam, the failure code of WM_NETSDK_FAILED, and whether it
// was delivered or why not. A text payload is never written; at debug its
// length is.
#ifndef ORVU_SDK_MESSAGE_LOG_H
#define ORVU_SDK_MESSAGE_LOG_H

#include <cstdint>

#include "diag/log_line.h"
#include "orvumember/netsdk.h"

namespace orvu {

enum class Delivery {
  Delivered,
  NoTitle,     // NetSDK_Init had a null or empty title: nothing is ever sent
  NoWindow,    // no window has that title now
  WindowHung,  // the window's thread counts as hung: the send gave up
  SilencedAtCleanUp,  // the clean-up has begun: nothing more is sent
};

// "WM_NETSDK_LOGIN" for 34570; "reserved" for a number of the library's
// range that is never sent, "unknown" outside it.
diag::Literal MessageName(std::uint32_t number);

// `text` is the payload in wParam, or null when wParam carries none.
void LogMessage(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam,
                const NetChar* text, Delivery delivery);

}  // namespace orvu

#endif
