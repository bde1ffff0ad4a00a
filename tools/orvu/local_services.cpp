/*
 * Starts the reference services inside the process and, separately, makes a temporary folder that
 * its owner's destructor removes.
 */
#include "tools/orvu/local_services.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace orvu::tool {

std::unique_ptr<services::ServiceHost> StartLocalServices(const std::string& dataDir) {
  std::string error;
  auto settings = services::LoadServiceSettings(services::BuildSettingsFile(), error);
  if (!settings) throw ServicesError(error);
  try {
    auto host = std::make_unique<services::ServiceHost>(
        services::ServiceHost::Config{*settings, dataDir, 0, false});
    // Construction and Start share the try, so an exception from either becomes a ServicesError
    // and the host is destroyed on the way out.
    host->Start();
    return host;
  } catch (const std::exception& failure) {
    throw ServicesError(std::string(failure.what()) +
                        " (the reference services listen on the ports of the build's settings;"
                        " is another instance running?)");
  }
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  // A relative or unset TMPDIR falls back to /tmp, so the path does not depend on the working
  // directory.
  std::string pattern =
      std::string(base && base[0] == '/' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp overwrites the six X characters in place, hence a writable, terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    throw std::runtime_error("cannot make a temporary folder: " +
                             std::string(std::strerror(errno)));
  }
  path_ = buffer.data();
}

TemporaryFolder::~TemporaryFolder() {
  if (keep_) return;
  // A destructor must not throw, so removal errors are dropped.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvu::tool
