// A notification of the library, decoded while its message is handled:
// its name, its code, a copy of its text payload and the payload's fields.
#ifndef ORVU_TOOL_NOTIFICATION_H
#define ORVU_TOOL_NOTIFICATION_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/orvu/library.h"

namespace orvu::tool {

enum class PayloadForm {
  None,    // no text: the code says everything
  Joined,  // an "&" result text, split with the library's accessor
  Record,  // a membership record, every field followed by "<;>"
  Whole,   // a page or address text, printed as it is
};

struct Notification {
  std::uint32_t number = 0;
  std::string name;        // "WM_NETSDK_LOGIN", or "reserved" / "unknown"
  std::intptr_t code = 0;  // failure code, result code, kind, stage or short answer
  std::string meaning;     // the code in words, where it has a fixed meaning
  std::intptr_t lParam = 0;
  std::uintptr_t wParam = 0;  // only meaningful when there is no text
  bool lParamIsText = false;  // the login watch's failures carry an empty narrow text
  std::string lParamText;
  PayloadForm form = PayloadForm::None;
  bool hasText = false;
  std::u16string wideText;
  std::string text;                                        // UTF-8 copy of the payload
  std::vector<std::string> fields;                         // Joined and Record forms
  std::vector<std::pair<std::string, std::string>> named;  // fields with their meaning
};

// Decodes a message while it is being handled (its text is still valid).
Notification Decode(const NetSdk& api, std::uint32_t number, std::uintptr_t wParam,
                    std::intptr_t lParam);

// The "<;>" fields of a membership record (every field is followed by it).
std::vector<std::string> SplitRecord(const std::string& text);

// Splits a UTF-16 text with one of the library's text accessors, releasing
// every piece with NetSDK_Free. An accessor that returns null ends the list.
std::vector<std::string> SplitWithAccessor(const NetSdk& api,
                                           decltype(&::NetSDK_GetParamsW) accessor,
                                           const std::u16string& text);

}  // namespace orvu::tool

#endif
