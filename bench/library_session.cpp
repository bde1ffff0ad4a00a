#include "bench/library_session.h"

#include <algorithm>
#include <stdexcept>

#include "orvumember/netsdk.h"

namespace orvu::bench {

LibrarySession::LibrarySession(const ServiceEndpoints& endpoints) : host_(u"OrvuMember bench host") {
  host_.SetHandler([this](const testing::RecordedMessage& message) { Record(message); });
  OverrideEndpointsForTesting(endpoints);
  NetSDK_Init(host_.Title());
  // The start-up reward fetch ends with WM_NETSDK_FEEDBACK, lParam 2.
  std::unique_lock guard(lock_);
  const bool settled = arrived_.wait_for(guard, std::chrono::seconds(10), [this] {
    return std::any_of(arrivals_.begin(), arrivals_.end(), [](const Arrival& arrival) {
      return arrival.number == WM_NETSDK_FEEDBACK && arrival.lParam == 2;
    });
  });
  guard.unlock();
  if (!settled) {
    NetSDK_CleanUp();
    OverrideEndpointsForTesting(std::nullopt);
    throw std::runtime_error("the start-up reward fetch did not end");
  }
  Clear();
}

LibrarySession::~LibrarySession() {
  NetSDK_CleanUp();
  OverrideEndpointsForTesting(std::nullopt);
  host_.SetHandler(nullptr);
}

void LibrarySession::Clear() {
  std::lock_guard guard(lock_);
  arrivals_.clear();
  host_.Clear();
}

std::vector<Arrival> LibrarySession::WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  arrived_.wait_for(guard, timeout, [&] { return arrivals_.size() >= count; });
  return arrivals_;
}

void LibrarySession::Record(const testing::RecordedMessage& message) {
  const Arrival arrival{message.number, message.wParam, message.lParam, Clock::now()};
  {
    std::lock_guard guard(lock_);
    arrivals_.push_back(arrival);
  }
  arrived_.notify_all();
}

}  // namespace orvu::bench
