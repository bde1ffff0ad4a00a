#include "net/service_endpoints.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "codec/build_settings.h"

namespace orvu {
namespace {

const ServiceEndpoints& BuildEndpoints() {
  static const ServiceEndpoints* const built = new ServiceEndpoints{
      build_settings::kPassportBaseUrl, build_settings::kPayBaseUrl, build_settings::kReaderBaseUrl,
      build_settings::kTrustedCaPem,    build_settings::kHandoffOrigins, build_settings::kProxy};
  return *built;
}

// The override in force, or null. Every override a test has set is kept
// for the process, so a reference handed out stays good whatever the next
// override does; tests set a handful.
std::atomic<const ServiceEndpoints*>& Current() {
  static std::atomic<const ServiceEndpoints*> current{nullptr};
  return current;
}

struct Overrides {
  std::mutex lock;
  std::vector<std::unique_ptr<const ServiceEndpoints>> kept;
};
Overrides& AllOverrides() {
  static auto* overrides = new Overrides;
  return *overrides;
}

}  // namespace

const ServiceEndpoints& CurrentEndpoints() {
  const ServiceEndpoints* overridden = Current().load(std::memory_order_acquire);
  return overridden != nullptr ? *overridden : BuildEndpoints();
}

void OverrideEndpointsForTesting(std::optional<ServiceEndpoints> endpoints) {
  if (!endpoints) {
    Current().store(nullptr, std::memory_order_release);
    return;
  }
  Overrides& overrides = AllOverrides();
  std::lock_guard guard(overrides.lock);
  overrides.kept.push_back(std::make_unique<const ServiceEndpoints>(std::move(*endpoints)));
  Current().store(overrides.kept.back().get(), std::memory_order_release);
}

}  // namespace orvu
