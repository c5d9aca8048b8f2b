//===- FreeableCode.h - Code the JIT may free, and code it shares -*- C++
//-*-===//
//
// A plugin of the JIT's object layer that decides, while an object is
// linked, whether its code may be freed before the session ends, and makes
// that true of more objects:
//
// - A local function whose code, with everything it reaches, is the same
//   as one that an object the library keeps for the session already holds
//   is not linked again: the object's references go to the kept one.
//   Equality covers the bytes, the relocations and, through them, the
//   functions and constants reached, so the kept code does what the copy
//   would have done, and an address of it that a value keeps stays good.
// - An object left holding one exported function, its unwind records and
//   constants without relocations may be freed: its constants are copied
//   into memory the plugin keeps for the session, which any address of them
//   that escaped the function's run then points into.
//
// Objects that stay give the functions they hold to later objects of their
// library once they belong to its default resource tracker.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_EXECUTIONENGINE_FREEABLECODE_H
#define BROX_EXECUTIONENGINE_FREEABLECODE_H

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ExecutionEngine/Orc/ObjectLinkingLayer.h"
#include "llvm/Support/Memory.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Q::BROX {

class FreeableCodePlugin : public llvm::orc::ObjectLinkingLayer::Plugin {
public:
  FreeableCodePlugin() = default;
  FreeableCodePlugin(const FreeableCodePlugin &) = delete;
  FreeableCodePlugin &operator=(const FreeableCodePlugin &) = delete;
  ~FreeableCodePlugin() override;

  void
  modifyPassConfig(llvm::orc::MaterializationResponsibility &responsibility,
                   llvm::jitlink::LinkGraph &graph,
                   llvm::jitlink::PassConfiguration &config) override;
  llvm::Error
  notifyFailed(llvm::orc::MaterializationResponsibility &) override {
    return llvm::Error::success();
  }
  llvm::Error notifyRemovingResources(llvm::orc::JITDylib &library,
                                      llvm::orc::ResourceKey key) override;
  void notifyTransferringResources(llvm::orc::JITDylib &library,
                                   llvm::orc::ResourceKey to,
                                   llvm::orc::ResourceKey from) override;

  /// Whether every object linked under `key` may be freed; false when none
  /// was.
  bool isFreeable(llvm::orc::ResourceKey key);

  /// How many local functions linking has not linked again, since the
  /// plugin was made.
  uint64_t getSharedFunctionCount();

private:
  struct LinkState;

  /// A function that a kept object holds.
  struct KeptFunction {
    uint64_t address;
    llvm::orc::ResourceKey owner;
    /// Where the blocks its description numbers lie, itself first.
    std::vector<uint64_t> members;
  };

  struct Library {
    /// By the description of the function and all it reaches.
    std::unordered_map<std::string, KeptFunction> functions;
    llvm::DenseMap<llvm::orc::ResourceKey, std::vector<const std::string *>>
        byOwner;
    llvm::orc::ResourceKey defaultKey = 0;
  };

  llvm::Error shareKeptCode(LinkState &state, llvm::jitlink::LinkGraph &graph);
  llvm::Error decideFreeable(LinkState &state, llvm::jitlink::LinkGraph &graph);
  llvm::Error recordKeptCode(LinkState &state, llvm::jitlink::LinkGraph &graph);
  /// `bytes` copied where they stay until the plugin goes, at an address
  /// that is `offset` past a multiple of `alignment`; 0 when no memory is
  /// left.
  uint64_t keepConstant(llvm::ArrayRef<char> bytes, uint64_t alignment,
                        uint64_t offset);

  std::mutex mutex;
  llvm::DenseMap<const llvm::orc::JITDylib *, Library> libraries;
  /// Per key, whether every object linked under it may be freed.
  llvm::DenseMap<llvm::orc::ResourceKey, bool> freeable;
  uint64_t sharedFunctions = 0;

  /// Constants of freed objects, in read-only pages made writable only
  /// while one is added (readers are never stopped by that).
  llvm::SmallVector<llvm::sys::MemoryBlock, 4> constantPages;
  char *constantNext = nullptr;
  char *constantEnd = nullptr;
};

} // namespace Q::BROX

#endif // BROX_EXECUTIONENGINE_FREEABLECODE_H
