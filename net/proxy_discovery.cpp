#include "net/proxy_discovery.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "net/hosts_thread.h"
#include "platform/threads.h"

namespace orvu {
namespace {

// One look-up under way, shared by the transfers that wait for it and the
// thread that makes it.
struct Lookup {
  std::mutex lock;
  std::condition_variable done;
  std::optional<SystemRoute> answer;
};

// The look-ups under way per origin, and every look-up thread not yet
// joined. While the network library is started, a finished thread is
// joined by the next look-up that starts or by the clean-up. One that
// finishes after the clean-up, when nothing would join it, lets go of
// itself; one still stalled in the system when the process exits is left
// there. Either way its code stays mapped (platform/library_pin.h). Never
// destroyed, so the exit does not wait for such a thread either.
struct Lookups {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<Lookup>> running;
  struct Owned {
    std::shared_ptr<const bool> finished;  // set by the thread as its last step
    platform::Thread thread;
  };
  std::vector<Owned> threads;
  int owners = 0;  // network libraries started
};

// The finished threads, taken out to be joined once the lock is free.
std::vector<Lookups::Owned> TakeFinished(Lookups& lookups) {
  std::vector<Lookups::Owned> ended;
  std::erase_if(lookups.threads, [&ended](Lookups::Owned& owned) {
    if (!*owned.finished) return false;
    ended.push_back(std::move(owned));
    return true;
  });
  return ended;
}

Lookups& AllLookups() {
  static Lookups* const lookups = new Lookups;
  return *lookups;
}

// The look-up of `origin`, the one under way or a new one; null when no
// thread can be had for it.
std::shared_ptr<Lookup> LookupFor(const UrlOrigin& origin, const platform::ProxySettings& settings) {
  Lookups& lookups = AllLookups();
  std::vector<Lookups::Owned> ended;  // joined once the lock is free
  std::lock_guard guard(lookups.lock);
  ended = TakeFinished(lookups);
  const std::string key = OriginText(origin);
  if (auto found = lookups.running.find(key); found != lookups.running.end()) return found->second;
  auto lookup = std::make_shared<Lookup>();
  auto finished = std::make_shared<bool>(false);
  try {
    platform::Thread thread([lookup, finished, origin, settings, key] {
      const SystemRoute route = RouteOfAnswer(
          platform::AskAutomaticConfiguration(settings, LookUpAddress(origin)), settings, origin);
      KeepRoute(origin, route);
      {
        std::lock_guard answered(lookup->lock);
        lookup->answer = route;
      }
      lookup->done.notify_all();
      Lookups& all = AllLookups();
      platform::Thread self;  // when it ends with this scope, the thread lets go of itself
      std::lock_guard over(all.lock);
      all.running.erase(key);
      *finished = true;
      if (all.owners > 0) return;  // joined by the next look-up or the clean-up
      for (auto owned = all.threads.begin(); owned != all.threads.end(); ++owned) {
        if (owned->finished == finished) {
          self = std::move(owned->thread);
          all.threads.erase(owned);
          break;
        }
      }
    });
    lookups.threads.push_back(Lookups::Owned{std::move(finished), std::move(thread)});
  } catch (const std::system_error&) {
    return nullptr;
  }
  lookups.running.emplace(key, lookup);
  return lookup;
}

}  // namespace

void StartOwningLookUps() {
  Lookups& lookups = AllLookups();
  std::lock_guard guard(lookups.lock);
  ++lookups.owners;
}

void EndOwningLookUps() {
  Lookups& lookups = AllLookups();
  std::vector<Lookups::Owned> ended;  // joined once the lock is free
  std::lock_guard guard(lookups.lock);
  --lookups.owners;
  ended = TakeFinished(lookups);
}

std::optional<SystemRoute> SystemRouteFor(TransferEnd& end, TransferKind kind,
                                          const UrlOrigin& origin,
                                          std::chrono::steady_clock::time_point deadline) {
  const platform::ProxySettings settings = platform::ReadProxySettings(origin.scheme);
  if (std::optional<SystemRoute> known = RouteWithoutLookUp(settings, origin)) return known;
  if (std::optional<SystemRoute> kept = KeptRoute(origin)) return kept;
  const auto withoutWaiting = [&] { return LatestKeptRoute().value_or(FixedRoute(settings, origin)); };
  if (OnTheHostsThread::Here()) return withoutWaiting();
  platform::PrepareAutomaticConfiguration();
  const std::shared_ptr<Lookup> lookup = LookupFor(origin, settings);
  if (!lookup) return withoutWaiting();  // no thread to look with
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
