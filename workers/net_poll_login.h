// CNet_PollLogin: watches whether the login is still valid. Once a period
// it asks the passport service; an answer of 0 ends the watch, forgets the
// signed-in user and tells the host.
#ifndef ORVU_WORKERS_NET_POLL_LOGIN_H
#define ORVU_WORKERS_NET_POLL_LOGIN_H

#include <atomic>
#include <cstdint>
#include <string>

#include "workers/net_poll.h"

namespace orvu {

class CNet_PollLogin final : public CNet_Poll {
 public:
  static constexpr std::uint32_t kPeriodMs = 60000;

  CNet_PollLogin() = default;
  ~CNet_PollLogin() override;

  void Start(std::string userId, std::uint32_t periodMs) override;
  void Stop() override;

 protected:
  void BuildRequest(std::string& output, std::string userId, const std::string& modulus) override;
  int PollOnce() override;
  int OnPollAnswer(std::string answer) override;

 private:
  // 0 while no login is watched; otherwise the service's last answer.
  std::atomic<std::int32_t> active_{0};
};

}  // namespace orvu

#endif
