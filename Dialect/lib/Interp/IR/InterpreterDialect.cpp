//===- InterpreterDialect.cpp - The interp dialect ------------------------===//

#include "Dialect/Interp/IR/InterpreterDialect.h"

#include "mlir/IR/OpImplementation.h"

using namespace mlir;
using namespace Q;

// Sets up the interp dialect in a context and keeps a pool of distinct attributes for reuse as
// markers. Construction registers the attributes and the printing and bytecode interfaces. Later
// calls look up the loaded dialect and take markers from, or return them to, one list guarded by a
// mutex.
MLIR_DEFINE_EXPLICIT_TYPE_ID(::Q::InterpreterDialect)

namespace {

/// Memory handles can be large; printed IR names each once at the top.
struct InterpreterDialectOpAsmDialectInterface : public OpAsmDialectInterface {
  using OpAsmDialectInterface::OpAsmDialectInterface;

  AliasResult getAlias(Attribute attr, raw_ostream &os) const override {
    if (!llvm::isa<MemoryHandleAttr>(attr))
      return AliasResult::NoAlias;
    os << "memory_handle";
    return AliasResult::OverridableAlias;
  }
};

} // namespace

InterpreterDialect::InterpreterDialect(MLIRContext *context)
    : Dialect(getDialectNamespace(), context,
              TypeID::get<InterpreterDialect>()) {
  initialize();
}

InterpreterDialect::~InterpreterDialect() = default;

Attribute InterpreterDialect::acquireUnboxedMarker() {
  {
    std::lock_guard<std::mutex> guard(markersLock);
    if (!releasedMarkers.empty())
      return releasedMarkers.pop_back_val();
  }
  // A DistinctAttr differs from every other one, even around the same unit attribute, so a new
  // marker cannot equal one still in use.
  return DistinctAttr::create(UnitAttr::get(getContext()));
}

// Release a marker once, after its last use; a second release would let two holders acquire the
// same one.
void InterpreterDialect::releaseUnboxedMarker(Attribute marker) {
  std::lock_guard<std::mutex> guard(markersLock);
  releasedMarkers.push_back(marker);
}

Attribute Q::acquireUnboxedMarker(MLIRContext *context) {
  // Without a loaded dialect there is no pool: markers are created fresh and released ones are
  // dropped.
  if (auto *dialect = context->getLoadedDialect<InterpreterDialect>())
    return dialect->acquireUnboxedMarker();
  return DistinctAttr::create(UnitAttr::get(context));
}

void Q::releaseUnboxedMarker(MLIRContext *context, Attribute marker) {
  if (!marker)
    return;
  if (auto *dialect = context->getLoadedDialect<InterpreterDialect>())
    dialect->releaseUnboxedMarker(marker);
}

void InterpreterDialect::initialize() {
  registerAttributes();
  addInterfaces<InterpreterDialectOpAsmDialectInterface>();
  addInterfaces<InterpreterDialectBytecodeInterface>();
}
