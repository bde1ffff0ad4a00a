// The library's wide text: UTF-16, as the exports take it and the host's
// messages carry it.
#ifndef ORVU_CODEC_WIDE_STRING_H
#define ORVU_CODEC_WIDE_STRING_H

#include "platform/wide_text.h"

namespace orvu {

using WideString = platform::WideText;

}  // namespace orvu

#endif
