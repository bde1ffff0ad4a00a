/*
 * Picks a per-user base folder from the environment: the named variable first, then a folder under
 * HOME. Only a value with a leading "/" counts; an empty or relative one is passed over.
 */
#include "platform/posix/xdg_dirs.h"

#include <cstdlib>

namespace orvu::platform {

std::optional<std::string> XdgBaseDir(const char* variable, const char* homeFallback) {
  std::string folder;
  if (const char* value = std::getenv(variable); value && value[0] == '/') {
    folder = value;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    folder = std::string(home) + "/" + homeFallback;
  } else {
    return std::nullopt;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace orvu::platform
