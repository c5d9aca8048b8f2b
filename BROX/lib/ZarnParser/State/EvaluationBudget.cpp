//===- EvaluationBudget.cpp - How large compile-time values may grow ------===//
//
// The measure walks the attribute graph once, bottom up, with its own stack:
// a value that is too large is usually also too deep for recursion.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/State/EvaluationBudget.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "mlir/IR/Types.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX::LIT;

namespace {

/// An attribute or a type of the graph being measured.
struct Element {
  const void *pointer;
  bool isType;
  /// Set once its parts are on the stack above it.
  bool expanded = false;

  void forEachPart(llvm::function_ref<void(Element)> fn) const {
    auto onAttr = [&](mlir::Attribute part) {
      if (part)
        fn({part.getAsOpaquePointer(), false});
    };
    auto onType = [&](mlir::Type part) {
      if (part)
        fn({part.getAsOpaquePointer(), true});
    };
    if (isType)
      mlir::Type::getFromOpaquePointer(pointer).walkImmediateSubElements(
          onAttr, onType);
    else
      mlir::Attribute::getFromOpaquePointer(pointer).walkImmediateSubElements(
          onAttr, onType);
  }
};

} // namespace

uint64_t Q::BROX::LIT::measureComptimeValueSize(mlir::Attribute value,
                                                uint64_t limit) {
  if (!value)
    return 0;
  uint64_t cap = limit + 1;
  // Sizes are saturated at `cap`, so no sum overflows.
  llvm::DenseMap<const void *, uint64_t> sizes;
  llvm::SmallVector<Element, 32> stack{{value.getAsOpaquePointer(), false}};
  while (!stack.empty()) {
    Element element = stack.back();
    if (!element.expanded) {
      if (sizes.contains(element.pointer)) {
        stack.pop_back();
        continue;
      }
      stack.back().expanded = true;
      // Entered at 0 while its parts are measured: a type that refers back
      // to itself is not walked again.
      sizes[element.pointer] = 0;
      element.forEachPart([&](Element part) {
        if (!sizes.contains(part.pointer))
          stack.push_back(part);
      });
      continue;
    }
    stack.pop_back();
    uint64_t size = 1;
    element.forEachPart([&](Element part) {
      size = std::min(cap, size + sizes.lookup(part.pointer));
    });
    sizes[element.pointer] = size;
    // The root's own total is all that is asked for; a part past the cap
    // settles it at once.
    if (size == cap)
      return cap;
  }
  return sizes.lookup(value.getAsOpaquePointer());
}

uint64_t Q::BROX::LIT::getComptimeValueSizeLimit(SharedState &state) {
  uint64_t limit = state.getImpl().comptimeValueSizeLimit;
  return limit ? limit : kMaxComptimeValueSize;
}

bool Q::BROX::LIT::exceedsComptimeValueSize(SharedState &state,
                                            mlir::Attribute value) {
  uint64_t limit = getComptimeValueSizeLimit(state);
  return measureComptimeValueSize(value, limit) > limit;
}

bool Q::BROX::LIT::checkComptimeValueSize(SharedState &state,
                                          mlir::Attribute value,
                                          llvm::SMLoc loc,
                                          Q::SourceRange range) {
  if (!exceedsComptimeValueSize(state, value))
    return true;
  state.emitError(loc, "compile-time value holds more than ")
      << getComptimeValueSizeLimit(state) << " elements" << range;
  return false;
}

void SharedState::setComptimeValueSizeLimit(uint64_t limit) {
  impl->comptimeValueSizeLimit = limit;
}
