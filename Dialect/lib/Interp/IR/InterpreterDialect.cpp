//===- InterpreterDialect.cpp - The interp dialect ------------------------===//

#include "Dialect/Interp/IR/InterpreterDialect.h"

#include "mlir/IR/OpImplementation.h"

using namespace mlir;
using namespace Q;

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

void InterpreterDialect::initialize() {
  registerAttributes();
  addInterfaces<InterpreterDialectOpAsmDialectInterface>();
  addInterfaces<InterpreterDialectBytecodeInterface>();
}
