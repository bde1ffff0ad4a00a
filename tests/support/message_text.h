// The messages a host received, written as text ("NAME wParam lParam"), so
// that a test compares what it expects with what arrived in one line and a
// difference shows what came instead.
#ifndef ORVU_TESTS_MESSAGE_TEXT_H
#define ORVU_TESTS_MESSAGE_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_host.h"

namespace orvu::testing {

// How a text payload is written: its UTF-8 form in quotes, or only the
// word "text" where what it holds is another test's business.
enum class TextPayload { Shown, Hidden };

// "NAME wParam lParam": a text payload as `texts` says; the failure code as
// a signed number; the failure message's lParam as "text" when it points to
// one (the login watch's).
std::string Describe(const RecordedMessage& message, TextPayload texts = TextPayload::Shown);
std::vector<std::string> Describe(const std::vector<RecordedMessage>& messages,
                                  TextPayload texts = TextPayload::Shown);

// The same for an expected message.
std::string Failed(std::intptr_t code);
std::string PollFailed(std::intptr_t code);          // lParam "text"
std::string FeedbackStage(int stage);                // WM_NETSDK_FEEDBACK with its empty text
std::string WithText(std::uint32_t number, const std::string& utf8Text, std::intptr_t lParam = 0);
std::string WithText(std::uint32_t number, const std::u16string& text, std::intptr_t lParam = 0);
std::string WithHiddenText(std::uint32_t number, std::intptr_t lParam = 0);
std::string Values(std::uint32_t number, std::intptr_t wParam, std::intptr_t lParam);

}  // namespace orvu::testing

#endif
