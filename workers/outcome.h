// What an operation produces for the host: the messages it sends, in order.
// Workers hand them to the sink sdk/ gave them; the host hears of nothing
// any other way.
#ifndef ORVU_WORKERS_OUTCOME_H
#define ORVU_WORKERS_OUTCOME_H

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "codec/text_convert.h"
#include "net/transfer_result.h"

namespace orvu {

struct Outcome {
  std::uint32_t message = 0;  // WM_NETSDK_*
  std::uintptr_t wParam = 0;  // replaced by the text's address when there is a text
  std::intptr_t lParam = 0;
  // The text wParam points to; it lives until the next outcome of the same
  // worker has been delivered.
  std::optional<WideString> text;

  static Outcome Values(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    return Outcome{message, wParam, lParam, std::nullopt};
  }
  static Outcome Text(std::uint32_t message, WideString text, std::intptr_t lParam = 0) {
    return Outcome{message, 0, lParam, std::move(text)};
  }
  // WM_NETSDK_FAILED with a failure code or an HTTP status.
  static Outcome Failed(std::intptr_t code, std::intptr_t lParam = 0) {
    return Values(WM_NETSDK_FAILED, static_cast<std::uintptr_t>(code), lParam);
  }
};

using Outcomes = std::vector<Outcome>;

// Delivers outcomes to the host, in order, on the calling thread.
using OutcomeSink = std::function<void(Outcomes)>;

}  // namespace orvu

#endif
