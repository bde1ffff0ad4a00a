// Marked NODELETE through the loader: dlopen of the library's own file with
// RTLD_NOLOAD loads nothing and gives it the flag, so dlclose leaves it.
#include <dlfcn.h>

#include "platform/library_pin.h"

namespace orvu::platform {

void PinLibraryInProcess() {
  static const bool pinned = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PinLibraryInProcess), &info) == 0 || !info.dli_fname) {
      return false;
    }
    // The reference is never given back: it is the pin. Linked into a
    // program rather than loaded, the file is the program's own and no
    // such object is found, which is as good.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
  }();
  static_cast<void>(pinned);
}

}  // namespace orvu::platform
