// Keeps the library's code mapped until the process ends. Threads of the
// library may outlive NetSDK_CleanUp (a proxy look-up or a name look-up
// stalled in the system, which nothing can cut short); a host that
// unloads the library after the clean-up must not pull their code away
// from under them.
#ifndef ORVU_PLATFORM_LIBRARY_PIN_H
#define ORVU_PLATFORM_LIBRARY_PIN_H

namespace orvu::platform {

// From the first call on, unloading the library (dlclose, FreeLibrary)
// leaves it in place. Any thread, any number of times.
void PinLibraryInProcess();

}  // namespace orvu::platform

#endif
