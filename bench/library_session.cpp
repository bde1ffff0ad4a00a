/*
 * Runs the library against the given endpoints inside one host window and records the messages it
 * sends back. Procedure appends to arrivals_ while the window is pumped, and WaitFor pumps until
 * enough entries are there. The constructor returns once the start-up traffic is over and cleared,
 * so later counts start from zero.
 */
#include "bench/library_session.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/test_host.h"

namespace orvu::bench {

LibrarySession::LibrarySession(const ServiceEndpoints& endpoints)
    : window_(NetHost_CreateWindow(title_.c_str(), &LibrarySession::Procedure, this)) {
  if (window_ == nullptr) throw std::runtime_error("no host window");
  // The endpoints must be in place before NetSDK_Init, which sets off the start-up fetch.
  OverrideEndpointsForTesting(endpoints);
  NetSDK_Init(title_.data());
  // The start-up reward fetch ends with WM_NETSDK_FEEDBACK, lParam 2.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  const auto settled = [this] {
    return std::any_of(arrivals_.begin(), arrivals_.end(), [](const Arrival& arrival) {
      return arrival.number == WM_NETSDK_FEEDBACK && arrival.lParam == 2;
    });
  };
  while (!settled() && Clock::now() < deadline) NetHost_PumpMessages(window_, 20);
  if (!settled()) {
    // The destructor does not run when a constructor throws, so the teardown is repeated here in
    // the same order.
    NetSDK_CleanUp();
    OverrideEndpointsForTesting(std::nullopt);
    NetHost_DestroyWindow(window_);
    throw std::runtime_error("the start-up reward fetch did not end");
  }
  Clear();
}

LibrarySession::~LibrarySession() {
  NetSDK_CleanUp();
  OverrideEndpointsForTesting(std::nullopt);
  NetHost_DestroyWindow(window_);
}

void LibrarySession::Clear() { arrivals_.clear(); }

std::vector<Arrival> LibrarySession::WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (arrivals_.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Less than a millisecond left truncates to 0 and ends the wait, so the result can hold fewer
    // than `count` messages.
    if (left.count() <= 0) break;
    NetHost_PumpMessages(window_, static_cast<int>(left.count()));
  }
  return arrivals_;
}

intptr_t LibrarySession::Procedure(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Taken first, so that copying the text stays out of the measured time.
  const auto at = Clock::now();
  auto* session = static_cast<LibrarySession*>(user);
  // A host copies a text payload while it handles the message.
  if (testing::CarriesWideText(message, wParam)) {
    session->lastText_ = reinterpret_cast<const char16_t*>(wParam);
  }
  session->arrivals_.push_back({message, wParam, lParam, at});
  return 0;
}

}  // namespace orvu::bench
