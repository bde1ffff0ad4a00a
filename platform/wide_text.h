// The system's wide text: UTF-16, as the library's exports take it.
#ifndef ORVU_PLATFORM_WIDE_TEXT_H
#define ORVU_PLATFORM_WIDE_TEXT_H

#include <string>

#include "orvumember/netsdk.h"

namespace orvu::platform {

using WideText = std::basic_string<NetChar>;

}  // namespace orvu::platform

#endif
