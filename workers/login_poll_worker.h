// CNet_PollLogin: watches whether the login is still valid. Once a period
// it asks the passport service; an answer of 0 ends the watch, forgets the
// signed-in user and tells the host.
#ifndef ORVU_WORKERS_LOGIN_POLL_WORKER_H
#define ORVU_WORKERS_LOGIN_POLL_WORKER_H

#include <atomic>
#include <cstdint>
#include <string>

#include "net/transport.h"
#include "workers/periodic_poll.h"

namespace orvu {

class CNet_PollLogin final : public CNet_Poll {
 public:
  static constexpr std::uint32_t kPeriodMs = 60000;

  explicit CNet_PollLogin(OutcomeSink deliver) : CNet_Poll(std::move(deliver)) {}
  ~CNet_PollLogin() override;

  void Start(std::string userId, std::uint32_t periodMs) override;
  void Stop() override;

 protected:
  Outcomes PollOnce(Watch watch) override;

 private:
  Outcomes ReadPollAnswer(Watch watch, const std::string& answer);

  Transport transport_;
  // 0 while no login is watched; otherwise the service's last answer.
  std::atomic<std::int32_t> active_{0};
};

}  // namespace orvu

#endif
