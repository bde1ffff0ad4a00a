/*
 * Hands out the endpoints as a copy made under a lock, from the override if one is set and else
 * from the build's constants, so a later override leaves copies already taken unchanged.
 */
#include "net/service_endpoints.h"

#include <mutex>

#include "codec/build_settings.h"

namespace orvu {
namespace {

std::mutex& OverrideLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Call with OverrideLock held, and copy the value out before letting go.
std::optional<ServiceEndpoints>& Override() {
  static auto* value = new std::optional<ServiceEndpoints>;
  return *value;
}

}  // namespace

ServiceEndpoints CurrentEndpoints() {
  std::lock_guard guard(OverrideLock());
  if (Override()) return *Override();
  // Filled by position: the order must follow the struct's fields, which are all strings, so a
  // swap would still compile.
  return ServiceEndpoints{build_settings::kPassportBaseUrl, build_settings::kPayBaseUrl,
                          build_settings::kReaderBaseUrl, build_settings::kTrustedCaPem,
                          build_settings::kHandoffOrigins, build_settings::kProxy};
}

void OverrideEndpointsForTesting(std::optional<ServiceEndpoints> endpoints) {
  std::lock_guard guard(OverrideLock());
  Override() = std::move(endpoints);
}

}  // namespace orvu
