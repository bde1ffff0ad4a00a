// Linked into every test program. ThreadSanitizer cannot see the
// synchronisation inside the system's uninstrumented cpp-httplib (a static
// regex of its request parser, built on one server's thread and read on
// another's), so what that library does itself is not checked. It also
// hides the library's own locking, so test handlers that share state with
// the test body guard it themselves. Nothing of this project's own code is
// suppressed.
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n";
}
#endif
