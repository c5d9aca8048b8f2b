//===- DebugInfoBytecode.cpp - Bytecode encoding of debuginfo -------------===//

#include "Support/DebugInfoDialect/IR/DebugInfoAttrs.h"
#include "Support/DebugInfoDialect/IR/DebugInfoDialect.h"
#include "Support/DebugInfoDialect/IR/DebugInfoTypes.h"

#include "DebugInfoDialectDetail.h"

#include "mlir/Bytecode/BytecodeImplementation.h"

using namespace mlir;
using namespace Q::DebugInfo;

namespace {

class DebugInfoDialectBytecodeInterface : public BytecodeDialectInterface {
public:
  explicit DebugInfoDialectBytecodeInterface(Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}
};

} // namespace

void Q::DebugInfo::detail::addBytecodeInterface(DebugInfoDialect &dialect) {
  dialect.addInterfaces<DebugInfoDialectBytecodeInterface>();
}
