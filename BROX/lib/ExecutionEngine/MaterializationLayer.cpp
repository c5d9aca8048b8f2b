//===- MaterializationLayer.cpp - How compiled code enters the JIT --------===//

#include "BROX/ExecutionEngine/MaterializationLayer.h"

#include "llvm/ExecutionEngine/Orc/Core.h"

using namespace Q;
using namespace Q::BROX;

MaterializationLayer::MaterializationLayer(LayerKind kind,
                                           llvm::orc::ExecutionSession &session,
                                           const llvm::DataLayout &dataLayout,
                                           DylibCreatedFn onDylibCreated)
    : session(session), dataLayout(dataLayout),
      onDylibCreated(std::move(onDylibCreated)), kind(kind) {}

MaterializationLayer::~MaterializationLayer() = default;

MaterializationLayer::SymbolFilter
MaterializationLayer::getTargetProcessSymbolFilter() {
  return SymbolFilter();
}

ErrorOr<llvm::orc::JITDylib *>
MaterializationLayer::getOrCreateDylib(llvm::StringRef name) {
  if (llvm::orc::JITDylib *existing = session.getJITDylibByName(name))
    return existing;
  llvm::Expected<llvm::orc::JITDylib &> created =
      session.createJITDylib(name.str());
  if (!created)
    return toVantrelError(created.takeError());
  // A failed callback leaves the library in the session; the next call finds
  // it above and does not announce it again.
  if (ErrorOrSuccess announced = onDylibCreated(name, *created); !announced)
    return announced.takeError();
  return &*created;
}
