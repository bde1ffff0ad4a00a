#include "services/code_page.h"

#include "platform/platform.h"

namespace orvu::services {

std::string AnsiToUtf8In(unsigned codePage, const std::string& text) {
  const unsigned from = codePage == 0 ? platform::AnsiCodePage() : codePage;
  if (from == platform::kCodePageUtf8) return text;
  const auto wide = platform::MultiByteToWide(from, text.data(), text.size());
  return platform::WideToMultiByte(platform::kCodePageUtf8, wide.data(), wide.size());
}

}  // namespace orvu::services
