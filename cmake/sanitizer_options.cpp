// The run-time options of the sanitizer build, built into each of its programs, so that a test
// finds them however it is started: by ./run, by ctest, by hand, or as a program another test
// runs. ASAN_OPTIONS and UBSAN_OPTIONS in the environment still override them.
//
// The leak checker's record of the thread storage of loaded libraries is off: this compiler's
// runtime misreads glibc's blocks for it, and its tracer then crashes at exit ("Tracer caught
// signal 11") depending on where the heap put them.

extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
