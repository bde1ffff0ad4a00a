// The per-user base folders of the XDG base-directory convention.
#ifndef ORVU_PLATFORM_POSIX_XDG_DIRS_H
#define ORVU_PLATFORM_POSIX_XDG_DIRS_H

#include <optional>
#include <string>

namespace orvu::platform {

// $variable when it holds an absolute path, else $HOME/homeFallback;
// without a trailing "/"; nullopt when neither is usable.
std::optional<std::string> XdgBaseDir(const char* variable, const char* homeFallback);

}  // namespace orvu::platform

#endif
