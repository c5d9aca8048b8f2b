//===- MaterializationLayer.h - How compiled code enters the JIT -*- C++
//-*-===//
//
// A layer hands buffers of compiled code to named JIT libraries. It creates
// a library the first time a name is used and tells the engine, which puts
// the library into its search order and link set-up. The engine keeps at most
// one layer of each kind and finds it by kind.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_EXECUTIONENGINE_MATERIALIZATIONLAYER_H
#define BROX_EXECUTIONENGINE_MATERIALIZATIONLAYER_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>

namespace llvm {
class DataLayout;
namespace orc {
class ExecutionSession;
class JITDylib;
class SymbolStringPtr;
} // namespace orc
} // namespace llvm

namespace Q::BROX {

class MaterializationLayer {
public:
  enum class LayerKind : uint32_t {
    StaticArchive = 0,
  };

  /// Run once for every library the layer creates.
  using DylibCreatedFn = llvm::unique_function<ErrorOrSuccess(
      llvm::StringRef name, llvm::orc::JITDylib &library)>;
  /// Decides over a mangled symbol name.
  using SymbolFilter =
      llvm::unique_function<bool(const llvm::orc::SymbolStringPtr &name)>;

  MaterializationLayer(LayerKind kind, llvm::orc::ExecutionSession &session,
                       const llvm::DataLayout &dataLayout,
                       DylibCreatedFn onDylibCreated);
  MaterializationLayer(const MaterializationLayer &) = delete;
  MaterializationLayer &operator=(const MaterializationLayer &) = delete;
  virtual ~MaterializationLayer();

  /// The filter this layer wants applied to symbols taken from the host
  /// process; empty (no filter) unless a layer overrides it.
  virtual SymbolFilter getTargetProcessSymbolFilter();

  LayerKind getKind() const { return kind; }

  /// The session's library called `name`, made (and announced through the
  /// callback) when there is none yet.
  ErrorOr<llvm::orc::JITDylib *> getOrCreateDylib(llvm::StringRef name);

protected:
  llvm::orc::ExecutionSession &session;
  const llvm::DataLayout &dataLayout;

private:
  DylibCreatedFn onDylibCreated;
  LayerKind kind;
};

} // namespace Q::BROX

#endif // BROX_EXECUTIONENGINE_MATERIALIZATIONLAYER_H
