// Texts between the library (UTF-16 NetChar texts, split with its accessor
// exports) and GTK (UTF-8).
#ifndef MEMBER_PANEL_TEXTS_H
#define MEMBER_PANEL_TEXTS_H

#include <orvumember/netsdk.h>

#include <optional>
#include <string>
#include <vector>

namespace panel {

// UTF-8 of a zero-terminated UTF-16 text; a null text gives "", text that
// is not valid UTF-16 (a lone surrogate) gives nullopt.
std::optional<std::string> ToUtf8(const NetChar* text);
NetWideString ToWide(const std::string& utf8);

// The index-th field of an "&" text (NetSDK_GetParamsW) or of a "<?>" text
// (NetSDK_GetUp_ParamsW); nullopt past the last field or for unreadable text.
std::optional<std::string> AmpField(const NetChar* text, unsigned index);
std::optional<std::string> HandOffField(const NetChar* text, unsigned index);

// The fields of a "<;>" record: every field, the last one too, is followed
// by the separator. A text without it is one field.
std::vector<std::string> RecordFields(const std::string& record);

// A whole decimal number and nothing else (an optional sign, then digits).
std::optional<long> StrictNumber(const std::string& text);

}  // namespace panel

#endif
