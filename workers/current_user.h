// The library-wide identifier of the signed-in user (ANSI narrow text), and
// the one place that decides when it changes: the account worker, the host
// delivery, the exports and the browser hand-off ask here. Read and written
// from the host's threads and the workers' threads.
#ifndef ORVU_WORKERS_CURRENT_USER_H
#define ORVU_WORKERS_CURRENT_USER_H

#include <cstdint>
#include <string>

namespace orvu {

std::string CurrentUserId();
// The host's own choice (NetSDK_SetUserID): any text becomes current.
void SetCurrentUserId(std::string userId);
// Whether an identifier that a service handed over (a login answer, a
// browser hand-off) may become current: at most 64 bytes, no control byte.
bool AcceptsServiceUserId(const std::string& userId);
// Makes such an identifier current when it is acceptable; true when it did.
bool SignInServiceUser(std::string userId);
// A message of that number tells the host the user is logged out: the user
// is forgotten whether or not the host hears of it.
void ForgetUserIfLoggedOut(std::uint32_t message);

}  // namespace orvu

#endif
