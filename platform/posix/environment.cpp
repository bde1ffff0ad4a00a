// The process environment on POSIX: bytes, taken as UTF-8.
#include <cstdlib>
#include <cstring>

#include "platform/code_pages.h"
#include "platform/environment.h"

namespace orvu::platform {

std::optional<WideText> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return MultiByteToWide(kCodePageUtf8, value, std::strlen(value));
}

}  // namespace orvu::platform
