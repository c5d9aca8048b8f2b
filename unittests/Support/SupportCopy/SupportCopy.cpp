//===- SupportCopy.cpp - A second copy of the support code ----------------===//

#include "SupportCopy.h"

#include "Support/Context.h"
#include "Support/Globals/Globals.h"
#include "Support/TypeID.h"

#include <mutex>
#include <string>

using namespace Q;
using namespace Q::SupportCopyTest;

// Answers queries from C callers with plain integers and raw pointers, so that no C++ type crosses
// the boundary. The type queries go through TypeID and its table, while the override and context
// queries each hold the global mutex of the state they read during the lookup.
uint16_t kelvo_support_copy_type_id(int whichClass) {
  if (whichClass == kelvo_support_copy_copy_first_class)
    return TypeID::get<CopyFirstClass>().getDenseIndex();
  return TypeID::get<SharedClass>().getDenseIndex();
}

const char *kelvo_support_copy_type_name(uint16_t id, size_t *length) {
  llvm::StringRef name = TypeID(id).getTypeName();
  *length = name.size();
  return name.data();
}

const void *kelvo_support_copy_cache_address(void) {
  return &Detail::TypeIDCache<SharedClass>::cachedID;
}

const void *kelvo_support_copy_table_address(void) {
  return &Detail::TypeInfoTable::getSingleton();
}

// The text belongs to the map entry and the lock ends on return, so the pointer holds only while
// that override stays unchanged.
const char *kelvo_support_copy_config_override(const char *key) {
  std::lock_guard<std::mutex> lock(Globals::getConfigOverridesMutex());
  auto &overrides = Globals::getConfigOverrides();
  auto found = overrides.find(key);
  return found == overrides.end() ? nullptr : found->second.c_str();
}

const void *kelvo_support_copy_current_context(void) {
  std::unique_lock<std::mutex> lock(getGlobalContextMutex());
  RCRef<Context> current = Context::getCurrent(lock);
  return current.getPointer();
}
