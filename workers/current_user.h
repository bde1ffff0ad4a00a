// The library-wide identifier of the signed-in user (ANSI narrow text).
// Read and written from the host's thread and several worker threads.
#ifndef ORVU_WORKERS_CURRENT_USER_H
#define ORVU_WORKERS_CURRENT_USER_H

#include <string>

namespace orvu {

std::string CurrentUserId();
void SetCurrentUserId(std::string userId);

}  // namespace orvu

#endif
