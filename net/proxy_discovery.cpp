#include "net/proxy_discovery.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/proxy_lists.h"
#include "platform/threads.h"

namespace orvu {
namespace {

// One look-up under way, shared by the transfers that wait for it and the
// thread that makes it.
struct Lookup {
  std::mutex lock;
  std::condition_variable done;
  std::optional<platform::SystemProxy> answer;
};

// The look-ups under way per origin and the threads that make them; a
// thread lets go of itself when done (it detaches). Never destroyed: a
// look-up still stalled when the process exits is left to it.
struct Lookups {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<Lookup>> running;
  std::map<std::string, platform::Thread> threads;
};

Lookups& AllLookups() {
  static Lookups* const lookups = new Lookups;
  return *lookups;
}

// The look-up of `url`'s origin, the one under way or a new one.
std::shared_ptr<Lookup> LookupFor(const std::string& origin, const std::string& url) {
  Lookups& lookups = AllLookups();
  std::lock_guard guard(lookups.lock);
  if (auto found = lookups.running.find(origin); found != lookups.running.end()) {
    return found->second;
  }
  auto lookup = std::make_shared<Lookup>();
  lookups.running.emplace(origin, lookup);
  try {
    lookups.threads[origin] = platform::Thread([lookup, origin, url] {
      platform::SystemProxy answer = platform::SystemProxyFor(url, platform::ProxyLookup::Full);
      {
        std::lock_guard answered(lookup->lock);
        lookup->answer = std::move(answer);
      }
      lookup->done.notify_all();
      Lookups& all = AllLookups();
      std::lock_guard finished(all.lock);
      all.running.erase(origin);
      // Its own Thread, put there before this lock was free: dropping it
      // here detaches.
      const platform::Thread self = std::move(all.threads[origin]);
      all.threads.erase(origin);
    });
  } catch (const std::system_error&) {
    lookups.running.erase(origin);
    lookups.threads.erase(origin);
    return nullptr;
  }
  return lookup;
}

}  // namespace

std::optional<platform::SystemProxy> DiscoverProxy(TransferEnd& end, TransferKind kind,
                                                   const std::string& url,
                                                   std::chrono::steady_clock::time_point deadline) {
  const std::optional<platform::RequestTarget> target = platform::TargetOf(url);
  if (!target) return platform::SystemProxyFor(url, platform::ProxyLookup::Full);
  platform::PrepareSystemProxy();
  const std::shared_ptr<Lookup> lookup = LookupFor(platform::OriginUrl(*target), url);
  // No thread to look with: what is known without waiting.
  if (!lookup) return platform::SystemProxyFor(url, platform::ProxyLookup::KeptOnly);
  const TransferEnd::Wakeup wakeup(end, [lookup] {
    std::lock_guard guard(lookup->lock);
    lookup->done.notify_all();
  });
  std::unique_lock guard(lookup->lock);
  for (;;) {
    if (lookup->answer) return lookup->answer;
    auto until = deadline;
    if (const auto endsAt = end.EndOf(kind)) until = std::min(until, *endsAt);
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    lookup->done.wait_until(guard, until);
  }
}

}  // namespace orvu
