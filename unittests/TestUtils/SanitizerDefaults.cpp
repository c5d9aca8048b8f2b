//===- SanitizerDefaults.cpp - Sanitizer options of test binaries ---------===//
//
// libMLIR and libLLVM are installed uninstrumented, but the allocator code
// of their headers is compiled into ours with AddressSanitizer's manual
// poisoning: a slab that our copy poisons is then filled by the libraries'
// own copy, which the checker reports as a use of poisoned memory. Manual
// poisoning is therefore off in every instrumented test and fuzz binary,
// whether or not the caller sets ASAN_OPTIONS.
//
//===----------------------------------------------------------------------===//

extern "C" const char *__asan_default_options() {
  return "allow_user_poisoning=0";
}
