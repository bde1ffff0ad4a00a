// Pinned through the loader: the DLL holding this code stays loaded until
// the process ends, whatever FreeLibrary calls follow.
#include "platform/library_pin.h"
#include "platform/win/win32.h"

namespace orvu::platform {

void PinLibraryInProcess() {
  static const bool pinned = [] {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&PinLibraryInProcess), &module) != FALSE;
  }();
  static_cast<void>(pinned);
}

}  // namespace orvu::platform
