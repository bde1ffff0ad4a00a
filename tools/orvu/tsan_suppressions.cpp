// The demo runs the reference services in this process beside the library.
// ThreadSanitizer cannot see the locks inside uninstrumented system
// libraries: cpp-httplib's own (as for the tests, see
// tests/tsan/default_suppressions.cpp) and glibc's time-zone lock, which
// guards the time-zone state when the services' mktime and the library's
// localtime_r meet. Nothing of this project's own code is suppressed.
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n"
         "race:tzset_internal\n";
}
#endif
