// The reference services as a child process, for the scripted run: started
// before the panel, stopped and started again to show that the panel keeps
// working when its services go away for a while.
#ifndef MEMBER_PANEL_SERVICES_PROCESS_H
#define MEMBER_PANEL_SERVICES_PROCESS_H

#include <gio/gio.h>

#include <functional>
#include <string>

namespace panel {

class ServicesProcess {
 public:
  ServicesProcess(std::string program, std::string dataDir);
  ~ServicesProcess();
  ServicesProcess(const ServicesProcess&) = delete;
  ServicesProcess& operator=(const ServicesProcess&) = delete;

  // `ready(true)` once the services listen (they print their addresses),
  // `ready(false)` when they could not start.
  void Start(std::function<void(bool)> ready);
  // SIGTERM, then `stopped()` once the process has ended.
  void Stop(std::function<void()> stopped);
  const std::string& DataDir() const { return dataDir_; }

 private:
  struct LineReader;
  std::string program_;
  std::string dataDir_;
  GSubprocess* process_ = nullptr;
};

}  // namespace panel

#endif
