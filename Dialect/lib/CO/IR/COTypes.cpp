//===- COTypes.cpp - The coroutine handle ---------------------------------===//

#include "Dialect/CO/IR/CODialect.h"

#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;
using namespace Q::BROX::CO;

#define GET_TYPEDEF_CLASSES
#include "Dialect/CO/IR/COTypes.cpp.inc"

void CODialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "Dialect/CO/IR/COTypes.cpp.inc"
      >();
}

Type CoroutineType::parse(AsmParser &parser) {
  // MLIR reads a dialect type's body only as far as the dialect asks, so
  // parameters written after the keyword would be silently dropped.
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (succeeded(parser.parseOptionalLess())) {
    parser.emitError(loc, "'!co.routine' has no parameters");
    return {};
  }
  return get(parser.getContext());
}

void CoroutineType::print(AsmPrinter &) const {}

/// A handle is laid out like a pointer of address space 0, whatever the
/// other address spaces say.
static Q::DataLayout::PointerLayout getHandleLayout(Q::TargetInfoAttr target) {
  llvm::ArrayRef<Q::DataLayout::PointerLayout> layouts =
      target.getDataLayout().getPointerLayouts();
  return layouts.empty() ? Q::DataLayout::PointerLayout() : layouts.front();
}

std::optional<uint64_t>
CoroutineType::getTypeSize(Q::TargetInfoAttr target) const {
  // Without a target there is no layout, as for pointers.
  if (!target)
    return std::nullopt;
  int32_t bits = getHandleLayout(target).bitWidth;
  return bits <= 0 ? 0 : llvm::divideCeil(uint64_t(bits), 8);
}

std::optional<uint64_t>
CoroutineType::getTypeAlign(Q::TargetInfoAttr target) const {
  if (!target)
    return std::nullopt;
  return uint64_t(std::max(getHandleLayout(target).abiAlign, 0));
}
