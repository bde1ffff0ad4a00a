// Files, folders and the application-data folder on POSIX. Wide paths are
// opened by their UTF-8 form.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/code_pages.h"
#include "platform/files.h"
#include "platform/posix/xdg_dirs.h"

namespace orvu::platform {
namespace {

// Carries out file operations by converting the wide path to UTF-8 and handing it to the system or
// the C library, with failures reported through the return value. ReadOnlyFile owns a descriptor
// from Open until its destructor, and a move passes that ownership on.
std::string NativePath(const WideText& path) {
  return WideToMultiByte(kCodePageUtf8, path.data(), path.size());
}

WideText FromNative(const std::string& path) {
  return MultiByteToWide(kCodePageUtf8, path.data(), path.size());
}

}  // namespace

NetChar PathSeparator() { return u'/'; }

std::optional<WideText> AppDataFolder() {
  const std::optional<std::string> folder = XdgBaseDir("XDG_DATA_HOME", ".local/share");
  if (!folder) return std::nullopt;
  return FromNative(*folder);
}

// Follows symbolic links, so a dangling link counts as missing, as does a path that may not be
// searched.
bool PathExists(const WideText& path) {
  struct stat info {};
  return ::stat(NativePath(path).c_str(), &info) == 0;
}

// Only the owner gets access. Parents are not created, and a folder that already exists gives
// false.
bool CreateDirectoryOnce(const WideText& path) {
  return ::mkdir(NativePath(path).c_str(), 0700) == 0;
}

// An existing target file is replaced in one step; a move to another file system fails.
bool RenameOver(const WideText& from, const WideText& to) {
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool RemoveFile(const WideText& path) { return ::unlink(NativePath(path).c_str()) == 0; }

void FileCloser::operator()(std::FILE* file) const {
  if (file) std::fclose(file);
}

StdioFile OpenStdioFile(const WideText& path, const char* mode) {
  return StdioFile(std::fopen(NativePath(path).c_str(), mode));
}

// Leaves the position at the end of the file, so a caller must seek back before reading.
std::int64_t StdioFileSize(std::FILE* file) {
  if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(ftello(file));
}

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const WideText& path) {
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return ReadOnlyFile(fd);
}

// The source is left with -1, which its destructor does not close.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // Without this check a self-move would close the descriptor and then lose it.
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// May return fewer bytes than asked for. Zero stands for both the end of the file and an error; a
// read interrupted by a signal is repeated.
std::size_t ReadOnlyFile::Read(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

}  // namespace orvu::platform
