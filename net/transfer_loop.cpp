#include "net/transfer_loop.h"

#include <algorithm>

#include "net/easy_handle.h"

namespace orvu {
namespace {

// The longest a transfer's loop sleeps between two looks at its sockets;
// an end wakes it sooner.
constexpr std::chrono::milliseconds kLongestPoll{1000};

}  // namespace

CURLcode TransferLoop::Perform(TransferEnd& end, CURL* easy, TransferKind kind) {
  // A name look-up still under way when the transfer ends is not waited
  // for: its thread finishes on its own.
  if (const CURLcode set = curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L); set != CURLE_OK) {
    return set;
  }
  // The multi handle only polls: a name look-up is kept by none (the
  // transfer's own easy handle would keep it otherwise, and that goes).
  if (const CURLcode set = curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L); set != CURLE_OK) {
    return set;
  }
  MultiHandle multi(static_cast<CURLM*>(end.TakeIdle()));
  if (!multi) multi.reset(curl_multi_init());
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
  end.Register(multi.get());
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  for (;;) {
    const std::optional<TransferEnd::Clock::time_point> endsAt = end.EndOf(kind);
    const TransferEnd::Clock::time_point now = TransferEnd::Clock::now();
    if (endsAt && now >= *endsAt) break;
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      const CURLMsg* done = curl_multi_info_read(multi.get(), &left);
      result = done && done->msg == CURLMSG_DONE ? done->data.result : CURLE_FAILED_INIT;
      break;
    }
    std::chrono::milliseconds wait = kLongestPoll;
    if (endsAt) {
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*endsAt - now));
    }
    // libcurl's own timers (its time-outs) shorten the wait as they need.
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
  end.Unregister(multi.get());
  if (curl_multi_remove_handle(multi.get(), easy) == CURLM_OK) end.GiveBack(multi.release());
  return result;
}

}  // namespace orvu
