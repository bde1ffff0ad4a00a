/*
 * Keeps one user id for the whole process behind a mutex.
 */
#include "workers/current_user.h"

#include <mutex>

namespace orvu {
namespace {

struct CurrentUser {
  std::mutex lock;
  std::string id;
};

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

}  // namespace orvu
