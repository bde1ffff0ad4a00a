// Linked into every test program. ThreadSanitizer cannot see the
// synchronisation inside the system's uninstrumented cpp-httplib (a static
// regex of its request parser, built on one server's thread and read on
// another's), so what that library does itself is not checked. It also
// hides the library's own locking, so test handlers that share state with
// the test body guard it themselves. Nothing of this project's own code is
// suppressed.
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  // The servers' TLS runs through OpenSSL on sockets that cpp-httplib opens
  // and closes, so OpenSSL's own calls are left unchecked with it; otherwise
  // a socket number reused after the unseen close looks like a race.
  return "called_from_lib:libcpp-httplib.so\n"
         "called_from_lib:libssl.so.3\n"
         "called_from_lib:libcrypto.so.3\n"
         // glibc's time-zone state is guarded by a lock of its own that
         // ThreadSanitizer does not see (the services' mktime meeting the
         // library's localtime_r).
         "race:tzset_internal\n"
         // GLib's locks (the proxy settings of a GNOME session are read
         // through GIO) are futexes of its own that ThreadSanitizer does
         // not see either.
         "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libgobject-2.0.so.0\n"
         "called_from_lib:libgio-2.0.so.0\n";
}
#endif
