// The Windows headers as the platform layer includes them: Winsock before
// windows.h, no min/max macros, the lean set of declarations.
#ifndef ORVU_PLATFORM_WIN_WIN32_H
#define ORVU_PLATFORM_WIN_WIN32_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>

#endif  // ORVU_PLATFORM_WIN_WIN32_H
