#include "workers/current_user.h"

#include <mutex>

#include "data/user_identity.h"
#include "orvumember/netsdk.h"

namespace orvu {
namespace {

struct CurrentUser {
  std::mutex lock;
  std::string id;
};

// Never destroyed: the library's threads may still ask while a host that
// left main without NetSDK_CleanUp runs its exit handlers.
CurrentUser& State() {
  // Never deleted, so threads still running during process exit can use it.
  static CurrentUser* state = new CurrentUser;
  return *state;
}

}  // namespace

std::string CurrentUserId() {
  std::lock_guard guard(State().lock);
  return State().id;
}

void SetCurrentUserId(std::string userId) {
  std::lock_guard guard(State().lock);
  State().id = std::move(userId);
}

bool AcceptsServiceUserId(const std::string& userId) { return IsAcceptableUserId(userId); }

bool SignInServiceUser(std::string userId) {
  if (!AcceptsServiceUserId(userId)) return false;
  SetCurrentUserId(std::move(userId));
  return true;
}

void ForgetUserIfLoggedOut(std::uint32_t message) {
  if (message == WM_NETSDK_LOGGED_OUT) SetCurrentUserId(std::string());
}

}  // namespace orvu
