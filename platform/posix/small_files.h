// The small text files that the Linux stand-ins read on every request (the
// adapters' sysfs attributes, the registry file), read with plain system
// calls: a stream's set-up costs more than such a read itself.
#ifndef ORVU_PLATFORM_POSIX_SMALL_FILES_H
#define ORVU_PLATFORM_POSIX_SMALL_FILES_H

#include <optional>
#include <string>

namespace orvu::platform::posix {

// The whole file; nullopt when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// The file's first line without its line break; empty when unreadable.
std::string ReadFirstLine(const std::string& path);
// The target of a symbolic link; nullopt when the path is not one.
std::optional<std::string> ReadLinkTarget(const std::string& path);

}  // namespace orvu::platform::posix

#endif
