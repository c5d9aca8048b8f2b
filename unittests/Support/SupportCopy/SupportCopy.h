//===- SupportCopy.h - A second copy of the support code in one process ---===//
//
// libKelvoSupportCopy links its own static copy of SupportLib, hidden inside
// it, the way libtoskrt does beside kelvo. These C functions let the tests ask
// that copy what it sees of the process-wide state.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_SUPPORT_SUPPORTCOPY_SUPPORTCOPY_H
#define UNITTESTS_SUPPORT_SUPPORTCOPY_SUPPORTCOPY_H

#include <cstddef>
#include <cstdint>

#define KELVO_SUPPORT_COPY_EXPORT __attribute__((visibility("default")))

namespace Q::SupportCopyTest {
/// Known to both copies.
struct SharedClass {};
/// Registered first by the copy; the main copy meets it only afterwards.
struct CopyFirstClass {};
} // namespace Q::SupportCopyTest

extern "C" {

enum KelvoSupportCopyClass {
  kelvo_support_copy_shared_class = 0,
  kelvo_support_copy_copy_first_class = 1,
};

/// The raw type identifier the copy gives one of the classes above.
KELVO_SUPPORT_COPY_EXPORT uint16_t kelvo_support_copy_type_id(int whichClass);

/// The name the copy reads for a raw identifier (not NUL-terminated).
KELVO_SUPPORT_COPY_EXPORT const char *
kelvo_support_copy_type_name(uint16_t id, size_t *length);

/// The copy's own per-class cache of SharedClass: differs from the main
/// copy's when the copy is a real copy.
KELVO_SUPPORT_COPY_EXPORT const void *kelvo_support_copy_cache_address(void);

/// The table the copy uses: the same as the main copy's.
KELVO_SUPPORT_COPY_EXPORT const void *kelvo_support_copy_table_address(void);

/// The configuration override of `key` as the copy reads it, or null.
KELVO_SUPPORT_COPY_EXPORT const char *
kelvo_support_copy_config_override(const char *key);

/// The current context as the copy's `Q::Context::getCurrent` finds it under
/// the global context mutex (its reference is dropped again), or null.
KELVO_SUPPORT_COPY_EXPORT const void *kelvo_support_copy_current_context(void);
}

#endif // UNITTESTS_SUPPORT_SUPPORTCOPY_SUPPORTCOPY_H
