/* The Windows DLL's entry point. The library itself does nothing at load
   (OpenSSL is set up by the first call that needs it, with the rule that
   it registers no clean-up on the C runtime's process-wide exit list, which
   would call into the DLL after FreeLibrary); this only fits the
   statically linked OpenSSL to a DLL that can be unloaded:
   - it is cleaned up at unload instead;
   - each thread's OpenSSL state is released when the thread ends, as
     OpenSSL's own DLL does. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <openssl/crypto.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  switch (reason) {
    case DLL_THREAD_DETACH:
      OPENSSL_thread_stop();
      break;
    case DLL_PROCESS_DETACH:
      /* At process exit (reserved not null) the system reclaims everything
         and nothing here waits for the library's threads (the runtime's
         exit handlers of the DLL destroy no state those threads use); only
         an unload by FreeLibrary cleans up. Cleaning up an OpenSSL that
         was never set up does nothing. */
      if (reserved == NULL) OPENSSL_cleanup();
      break;
    default:
      break;
  }
  return TRUE;
}
