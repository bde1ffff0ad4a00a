// Whether the desktop's settings may name a proxy, told without libproxy.
#ifndef ORVU_PLATFORM_POSIX_DESKTOP_PROXY_MODE_H
#define ORVU_PLATFORM_POSIX_DESKTOP_PROXY_MODE_H

namespace orvu::platform::posix {

// False only when it is known that they name none: a GNOME session (as
// libproxy tells one) whose proxy mode is "none", or a desktop that
// libproxy has no settings of (neither GNOME nor KDE), where it would
// answer from the environment alone. True otherwise: GNOME's "manual" or
// "auto", KDE's settings, or a mode that cannot be read.
bool DesktopMayNameAProxy();

}  // namespace orvu::platform::posix

#endif
