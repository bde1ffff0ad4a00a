// The results that the services' web pages hand back through the addresses
// the host's browser reaches, as "<?>" payloads for the host.
#ifndef ORVU_SDK_BROWSER_HANDOFF_H
#define ORVU_SDK_BROWSER_HANDOFF_H

#include <cstddef>

#include "codec/text_convert.h"
#include "workers/cnet_third.h"

namespace orvu {

// What kind of address the browser reached; the first marker found
// decides. A login or payment result on an origin that is not trusted to
// hand one over is no result (MSG_BROWSER_NONE).
_MSG_BROWSER ClassifyBrowserAddress(const WideString& address);

// A QQ or WeChat login result: user id, the decoded rest of the address and
// the avatar (downloaded picture's path, empty after a failed download,
// "orvu_Default_icon" when the address names no picture). Makes the user id
// current and fetches the picture, unless the address is malformed, its
// user id is not acceptable (longer than 64 bytes, or with a control byte)
// or its payload could not fit `capacity` units with the terminating zero:
// then "user_error" is returned and nothing else happens. The picture is
// fetched through `downloader`; without one (no manager) the avatar field
// is empty.
WideString TakeOverLoginResult(const WideString& address, std::size_t capacity,
                                CNet_Third* downloader);

// A payment result: user type, package, expiry and user id, each present
// only when its key is in the address. Changes nothing.
WideString ReadPayPageAddress(const WideString& address);

}  // namespace orvu

#endif
