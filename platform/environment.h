// The process environment.
#ifndef ORVU_PLATFORM_ENVIRONMENT_H
#define ORVU_PLATFORM_ENVIRONMENT_H

#include <optional>

#include "platform/wide_text.h"

namespace orvu::platform {

// A variable of the process environment (UTF-8 on Linux); nullopt when unset.
std::optional<WideText> EnvironmentVariable(const char* name);

}  // namespace orvu::platform

#endif
