// The reference services of this build, inside the tool's process, on the
// loopback ports that the build's settings name, with a data folder of
// their own: what `orvu demo` runs its journey against.
#ifndef ORVU_TOOL_LOCAL_SERVICES_H
#define ORVU_TOOL_LOCAL_SERVICES_H

#include <memory>
#include <stdexcept>
#include <string>

#include "services/service_host.h"

namespace orvu::tool {

class ServicesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts the services; throws ServicesError (settings unreadable, a port taken).
std::unique_ptr<services::ServiceHost> StartLocalServices(const std::string& dataDir);

// A temporary folder, removed with its contents unless kept.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& Path() const { return path_; }
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace orvu::tool

#endif
