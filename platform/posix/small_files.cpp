#include "platform/posix/small_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvu::platform::posix {
namespace {

class Descriptor {
 public:
  explicit Descriptor(const std::string& path, int flags = 0)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  bool IsRegularFile() const {
    struct stat status {};
    return ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  }
  // Bytes read, 0 at the end, -1 on an error.
  ssize_t Read(char* buffer, std::size_t size) const {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0 || errno != EINTR) return got;
    }
  }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
  // below like every other file that is not a regular one.
  const Descriptor file(path, O_NONBLOCK);
  if (!file.IsOpen() || !file.IsRegularFile()) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = file.Read(buffer, sizeof buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    // Checked as it is read: the file may grow after any size check.
    if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string ReadFirstLine(const std::string& path) {
  const Descriptor file(path);
  if (!file.IsOpen()) return {};
  std::string line;
  char buffer[256];  // an attribute usually arrives whole in one read
  for (;;) {
    const ssize_t got = file.Read(buffer, sizeof buffer);
    if (got <= 0) return line;
    line.append(buffer, static_cast<std::size_t>(got));
    if (const std::size_t end = line.find('\n'); end != std::string::npos) {
      line.resize(end);
      return line;
    }
  }
}

std::optional<std::string> ReadLinkTarget(const std::string& path) {
  char buffer[4096];
  const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace orvu::platform::posix
