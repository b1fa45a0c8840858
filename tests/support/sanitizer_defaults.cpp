// Sanitizer settings built into each test binary, so that they hold however it is started
// (ctest, test discovery, by hand). The umockdev preload is linked in, not preloaded, and
// GLib and umockdev keep some allocations for the life of the process by design.
extern "C" {
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "verify_asan_link_order=0";
}
__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libumockdev\n"
         "leak:libusb-1.0.so\nleak:libudev\n";
}
}
