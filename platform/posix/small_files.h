// The small text files that the Linux stand-ins read on every request (the
// adapters' sysfs attributes, the registry file), read with plain system
// calls: a stream's set-up costs more than such a read itself.
#ifndef ORVU_PLATFORM_POSIX_SMALL_FILES_H
#define ORVU_PLATFORM_POSIX_SMALL_FILES_H

#include <optional>
#include <string>

namespace orvu::platform::posix {

// The whole of a regular file of at most `maxBytes`; nullopt for anything
// else (a device, a FIFO, a folder, a larger file) and when unreadable.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes);
// The file's first line without its line break; empty when unreadable.
std::string ReadFirstLine(const std::string& path);
// The target of a symbolic link; nullopt when the path is not one.
std::optional<std::string> ReadLinkTarget(const std::string& path);

}  // namespace orvu::platform::posix

#endif
