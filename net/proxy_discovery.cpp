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

// What a transfer waits for while a thread of its own makes it.
struct Awaited {
  std::mutex lock;
  std::condition_variable done;
};

// One look-up under way, shared by the transfers that wait for it and the
// thread that makes it.
struct Lookup : Awaited {
  std::optional<SystemRoute> answer;
};

// Loading what the look-ups need (libproxy's factory and its plugins),
// once per process, on a thread of its own: a factory that never returns
// (libproxy 0.4 spins when GNOME's settings helper gives no output) then
// holds up no transfer beyond its time-out and no clean-up. Until it is
// loaded no look-up starts, so look-up threads never pile up behind it.
struct Preparation : Awaited {
  bool started = false;
  bool ready = false;
};

Preparation& ThePreparation() {
  static Preparation* const preparation = new Preparation;  // never destroyed, as Lookups
  return *preparation;
}

// How long the clean-up waits for a preparation under way: loading takes
// milliseconds, and a clean-up that lets it finish leaves the host's exit
// no thread loading plugins. One that never finishes is left there.
constexpr std::chrono::seconds kPreparationGrace{1};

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

// Runs `work` on a thread owned by `lookups` (whose lock the caller
// holds), then `done` under that lock; false when no thread can be had.
template <class Work, class Done>
bool StartOwnedThread(Lookups& lookups, Work work, Done done) {
  auto finished = std::make_shared<bool>(false);
  try {
    platform::Thread thread([work = std::move(work), done = std::move(done), finished] {
      work();
      Lookups& all = AllLookups();
      platform::Thread self;  // when it ends with this scope, the thread lets go of itself
      std::lock_guard over(all.lock);
      done(all);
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
    return false;
  }
  return true;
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
  const bool started = StartOwnedThread(
      lookups,
      [lookup, origin, settings] {
        const SystemRoute route = RouteOfAnswer(
            platform::AskAutomaticConfiguration(settings, LookUpAddress(origin)), settings, origin);
        KeepRoute(origin, route);
        {
          std::lock_guard answered(lookup->lock);
          lookup->answer = route;
        }
        lookup->done.notify_all();
      },
      [key](Lookups& all) { all.running.erase(key); });
  if (!started) return nullptr;
  lookups.running.emplace(key, lookup);
  return lookup;
}

// Starts the preparation once; false when no thread can be had for it.
bool StartPreparation() {
  Preparation& preparation = ThePreparation();
  {
    std::lock_guard guard(preparation.lock);
    if (preparation.started) return true;
  }
  Lookups& lookups = AllLookups();
  std::lock_guard guard(lookups.lock);  // held before the preparation's: as the thread's end
  std::lock_guard mark(preparation.lock);
  if (preparation.started) return true;
  preparation.started = StartOwnedThread(
      lookups,
      [&preparation] {
        platform::PrepareAutomaticConfiguration();
        {
          std::lock_guard loaded(preparation.lock);
          preparation.ready = true;
        }
        preparation.done.notify_all();
      },
      [](Lookups&) {});
  return preparation.started;
}

// Waits until `ready()` (read under the lock of `awaited`), `deadline` or
// the end of transfers of `kind`; whether it was ready.
template <class Ready>
bool AwaitWithin(Awaited& awaited, TransferEnd& end, TransferKind kind,
                 std::chrono::steady_clock::time_point deadline, Ready ready) {
  const TransferEnd::Wakeup wakeup(end, [&awaited] {
    std::lock_guard guard(awaited.lock);
    awaited.done.notify_all();
  });
  std::unique_lock guard(awaited.lock);
  for (;;) {
    if (ready()) return true;
    auto until = deadline;
    if (const auto endsAt = end.EndOf(kind)) until = std::min(until, *endsAt);
    if (std::chrono::steady_clock::now() >= until) return false;
    awaited.done.wait_until(guard, until);
  }
}

}  // namespace

void StartOwningLookUps() {
  Lookups& lookups = AllLookups();
  std::lock_guard guard(lookups.lock);
  ++lookups.owners;
}

void EndOwningLookUps() {
  {
    Preparation& preparation = ThePreparation();
    std::unique_lock guard(preparation.lock);
    preparation.done.wait_for(guard, kPreparationGrace,
                              [&preparation] { return !preparation.started || preparation.ready; });
  }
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
  if (!StartPreparation()) return withoutWaiting();  // no thread to load with
  Preparation& preparation = ThePreparation();
  if (!AwaitWithin(preparation, end, kind, deadline, [&preparation] { return preparation.ready; })) {
    return std::nullopt;  // still loading: as a look-up not answered in time
  }
  const std::shared_ptr<Lookup> lookup = LookupFor(origin, settings);
  if (!lookup) return withoutWaiting();  // no thread to look with
  std::optional<SystemRoute> answer;
  AwaitWithin(*lookup, end, kind, deadline, [&] {
    answer = lookup->answer;
    return answer.has_value();
  });
  return answer;
}

}  // namespace orvu
