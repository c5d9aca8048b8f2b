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
  // A value counts as written out, a part shared by two uses at each use; a
  // type counts once however often it is named, since it is one thing
  // whatever nests it (a `List[List[...]]` names its element type in
  // several of its parameters). Sizes are saturated at `cap`, so no sum
  // overflows.
  llvm::DenseMap<const void *, uint64_t> sizes;
  uint64_t typesTotal = 0;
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
    if (element.isType) {
      // Its own count goes to the total once; what names it adds nothing.
      typesTotal = std::min(cap, typesTotal + size);
      size = 0;
    }
    sizes[element.pointer] = size;
    // The root's own total is all that is asked for; a part past the cap
    // settles it at once.
    if (std::min(cap, size + typesTotal) == cap)
      return cap;
  }
  return std::min(cap, sizes.lookup(value.getAsOpaquePointer()) + typesTotal);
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
