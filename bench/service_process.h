// The reference services in a process of their own, so that the CPU time
// and the memory the bench reads from its own process are the client's
// alone. Construct it first, before any thread of the bench starts: the
// services' process is forked from the bench.
#ifndef ORVU_BENCH_SERVICE_PROCESS_H
#define ORVU_BENCH_SERVICE_PROCESS_H

#include <sys/types.h>

#include <string>

#include "net/service_endpoints.h"

namespace orvu::bench {

class ServiceProcess {
 public:
  // The account every benchmark signs in with.
  static constexpr const char* kEmail = "bench@example.test";
  static constexpr const char* kPassword = "bench password";

  ServiceProcess();
  ~ServiceProcess();  // stops the services and waits for their process
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const ServiceEndpoints& Endpoints() const { return endpoints_; }
  // The seeded account's user id; it has a membership record.
  const std::string& UserId() const { return userId_; }
  // Forgets the request log the services keep (an upload's bytes are in it).
  void ClearLog();
  // How many feedback records the pay service has stored, and the
  // attachment size of the latest (0 without one).
  struct FeedbackTally {
    std::size_t records = 0;
    long long latestFileBytes = 0;
  };
  FeedbackTally Feedback();

 private:
  pid_t child_ = -1;
  int commands_ = -1;  // bench -> services
  int replies_ = -1;   // services -> bench
  std::string Ask(char command);

  ServiceEndpoints endpoints_;
  std::string userId_;
};

}  // namespace orvu::bench

#endif
