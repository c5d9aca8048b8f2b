//===- ExecutionEngine.h - The in-process JIT -------------------*- C++ -*-===//
//
// The JIT in which the interactive session runs its cells. It links the
// relocatable objects its layers are given into named JIT libraries and
// returns the address of a function by name. Every library the layers make
// links against the runtime library "$compilerrt-lib" (the extra shared
// libraries, `libtoskrt` and the host's sanitizer symbols) and then against
// "$mlirc-lib" (the MLIR C API symbols the host exports); "$platform-stdlib"
// (the whole host process) is only in the engine's own search order.
//
// The engine starts no thread: linking happens inside `lookup`, on the
// calling thread, and one thread at a time uses the engine.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_EXECUTIONENGINE_EXECUTIONENGINE_H
#define BROX_EXECUTIONENGINE_EXECUTIONENGINE_H

#include "BROX/ExecutionEngine/MaterializationLayer.h"
#include "BROX/ExecutionEngine/StaticArchiveLayer.h"
#include "Support/Buffer.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/ExecutionEngine/Orc/Core.h"
#include "llvm/IR/DataLayout.h"
#include "llvm/Support/Casting.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/TypeName.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace llvm {
class TargetMachine;
namespace orc {
class DylibManager;
class ExecutorProcessControl;
class ObjectLinkingLayer;
} // namespace orc
} // namespace llvm

namespace Q::BROX {

class FreeableCodePlugin;

struct ExecutionEngineOptions {
  /// Register JIT-linked code with debuggers.
  bool enableDebuggerSupport = false;
  /// Keep debug information and register code with the perf profiler.
  bool enablePerfSupport = false;
  /// Leaves "$platform-stdlib" without a symbol generator.
  bool skipHostProcessSymbols = false;
  /// The process that runs the code; null makes an in-process one.
  std::unique_ptr<llvm::orc::ExecutorProcessControl> executorProcessControl;
  /// Shared libraries whose symbols join "$compilerrt-lib", loaded in order
  /// before the runtime library.
  llvm::SmallVector<llvm::StringRef, 3> sharedLibPaths;
};

/// The executable address of a looked-up symbol.
class CompiledFunc {
public:
  explicit CompiledFunc(uintptr_t address) : address(address) {}

  uintptr_t getAddress() const { return address; }
  /// The address as the function (or object) pointer the caller expects.
  template <typename T> T *toPtr() const {
    return reinterpret_cast<T *>(address);
  }

private:
  uintptr_t address;
};

class ExecutionEngine {
public:
  /// An engine without layers. `targetMachine` is read during the call only.
  static ErrorOr<std::unique_ptr<ExecutionEngine>>
  create(ExecutionEngineOptions options,
         const llvm::TargetMachine &targetMachine);

  /// `create` with the static archive layer added.
  static ErrorOr<std::unique_ptr<ExecutionEngine>>
  createWithStandardLayers(ExecutionEngineOptions options,
                           const llvm::TargetMachine &targetMachine);

  ExecutionEngine(const ExecutionEngine &) = delete;
  ExecutionEngine &operator=(const ExecutionEngine &) = delete;
  /// Ends the session; its error goes to the session's error reporter.
  ~ExecutionEngine();

  /// Constructs a layer of type T from `args`, the session, the data layout
  /// and a callback that puts every library the layer makes into the search
  /// order. A second layer of one kind is a programming error.
  template <typename T, typename... Args> T &addLayer(Args &&...args) {
    if (findLayer<T>())
      llvm::report_fatal_error(llvm::Twine("a layer of type ") +
                               llvm::getTypeName<T>() + " is already added");
    auto layer = std::make_unique<T>(
        std::forward<Args>(args)..., *session, dataLayout,
        [this](llvm::StringRef name, llvm::orc::JITDylib &library) {
          return addToSearchOrder(name, library);
        });
    T &added = *layer;
    layers.push_back(std::move(layer));
    return added;
  }

  /// The layer of T's kind, or null.
  template <typename T> T *findLayer() {
    for (const std::unique_ptr<MaterializationLayer> &layer : layers)
      if (T *found = llvm::dyn_cast<T>(layer.get()))
        return found;
    return nullptr;
  }

  /// Hands `buffer` to the layer of T's kind for the library `dylibName`.
  template <typename T, typename... Args>
  ErrorOrSuccess add(llvm::StringRef dylibName, RCRef<Buffer> buffer,
                     Args &&...args) {
    T *layer = findLayer<T>();
    if (!layer)
      return Error(llvm::Twine("could not find layer of type ") +
                   llvm::getTypeName<T>());
    return layer->add(dylibName, std::move(buffer),
                      std::forward<Args>(args)...);
  }

  /// A tracker of its own in the library `dylibName`, for code that is
  /// freed on its own, before the session ends.
  ErrorOr<llvm::orc::ResourceTrackerSP>
  createResourceTracker(llvm::StringRef dylibName);

  /// Whether the code linked under `tracker` may be freed before the
  /// session ends: it holds one exported function, whatever that function
  /// may leave behind lies elsewhere, and nothing but its caller reaches it
  /// (see FreeableCodePlugin). Code that may not is handed to its library's
  /// default tracker, which keeps it for the session.
  bool keepUnlessFreeable(const llvm::orc::ResourceTrackerSP &tracker);

  /// Frees the code linked under `tracker`, which `keepUnlessFreeable`
  /// kept apart, and, once every `kFreedCodeBetweenPoolSweeps` calls, the
  /// names that only freed code used.
  ErrorOrSuccess freeCode(llvm::orc::ResourceTrackerSP tracker);
  static constexpr unsigned kFreedCodeBetweenPoolSweeps = 64;

  /// How many local functions linking has not linked again because a kept
  /// object already holds the same code.
  uint64_t getSharedFunctionCount() const;

  /// Puts `library` first in the search order and, unless it is
  /// "$platform-stdlib", links it against the runtime libraries. A name
  /// given twice is a programming error.
  ErrorOrSuccess addToSearchOrder(llvm::StringRef name,
                                  llvm::orc::JITDylib &library);

  /// Looks `symbolName` up in the library `dylibName` only: neither the
  /// search order nor the library's link order is searched.
  ErrorOr<CompiledFunc> lookup(llvm::StringRef dylibName,
                               llvm::StringRef symbolName);

  /// Looks `symbolName` up over exactly `order`, linking what it needs.
  ErrorOr<CompiledFunc>
  lookupWithSearchOrder(const llvm::orc::JITDylibSearchOrder &order,
                        llvm::StringRef symbolName);

  /// `name` mangled for the data layout and interned in the session.
  llvm::orc::SymbolStringPtr mangleAndIntern(llvm::StringRef name);

  llvm::orc::ExecutionSession &getExecutionSession() { return *session; }
  const llvm::DataLayout &getDataLayout() const { return dataLayout; }
  /// The libraries searched by default, the most recently added first.
  const llvm::orc::JITDylibSearchOrder &getSearchOrder() const {
    return searchOrder;
  }

private:
  ExecutionEngine(std::unique_ptr<llvm::orc::ExecutionSession> session,
                  llvm::orc::DylibManager &dylibManager,
                  llvm::DataLayout dataLayout);

  // Destroyed in reverse order: the layers go after the session has ended
  // and before the object layer they emit into.
  std::unique_ptr<llvm::orc::ExecutionSession> session;
  /// Owned by the executor process control, which the session owns.
  llvm::orc::DylibManager *dylibManager;
  std::unique_ptr<llvm::orc::ObjectLinkingLayer> objectLayer;
  /// Owned by the object layer.
  FreeableCodePlugin *freeableCode = nullptr;
  llvm::SmallVector<std::unique_ptr<MaterializationLayer>, 2> layers;
  /// Trackers freed since the symbol pool last dropped the names nothing
  /// holds any more.
  unsigned freedSincePoolSweep = 0;
  llvm::StringSet<> dylibNames;
  llvm::orc::JITDylibSearchOrder searchOrder;
  llvm::DataLayout dataLayout;
};

} // namespace Q::BROX

#endif // BROX_EXECUTIONENGINE_EXECUTIONENGINE_H
