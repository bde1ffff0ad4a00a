// Files and folders.
#ifndef ORVU_PLATFORM_FILES_H
#define ORVU_PLATFORM_FILES_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/wide_text.h"

namespace orvu::platform {

NetChar PathSeparator();
// The per-user application-data folder, without a trailing separator.
std::optional<WideText> AppDataFolder();
bool PathExists(const WideText& path);
bool CreateDirectoryOnce(const WideText& path);  // one level; false if it failed
// Puts `from` in the place of `to`, replacing a file there; both in one
// folder. False when it failed (nothing changed then).
bool RenameOver(const WideText& from, const WideText& to);
bool RemoveFile(const WideText& path);  // false if it failed

struct FileCloser {
  void operator()(std::FILE* file) const;
};
using StdioFile = std::unique_ptr<std::FILE, FileCloser>;
// The runtime library's buffered stream of a wide path ("rb", "wb", ...).
StdioFile OpenStdioFile(const WideText& path, const char* mode);
// The size of an open stream's file: seeks to the end and reads the
// position as a 64-bit value; -1 when that fails.
std::int64_t StdioFileSize(std::FILE* file);

// A file opened for reading with the system's own file API.
class ReadOnlyFile {
 public:
  static std::optional<ReadOnlyFile> Open(const WideText& path);
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();
  // Reads up to `size` bytes; returns how many were read (0 at the end or on error).
  std::size_t Read(void* buffer, std::size_t size);

 private:
  explicit ReadOnlyFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

}  // namespace orvu::platform

#endif
