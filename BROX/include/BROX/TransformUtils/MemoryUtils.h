//===- MemoryUtils.h - Uses of pointers through projections -----*- C++ -*-===//
//
// What a function does with a pointer argument is what it does with the
// pointer and with every address derived from it: the element and field
// addresses that projections compute. The iterator here lists those uses,
// looking through the projections, depth first; the derived iterator says
// which operations are projections.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMUTILS_MEMORYUTILS_H
#define BROX_TRANSFORMUTILS_MEMORYUTILS_H

#include "mlir/IR/Value.h"
#include "llvm/ADT/SmallVector.h"

#include <cassert>

namespace Q::BROX {

/// `DerivedT` provides `mlir::Value project(mlir::OpOperand &use)`: the
/// address the owner of `use` derives from the used pointer when the owner
/// is a projection, else null. Every use that is no projection and that a
/// chain of projections leads to is visited once; the uses by the
/// projections themselves are not.
template <typename DerivedT> class ProjectionUseIterator {
public:
  /// The end.
  ProjectionUseIterator() = default;
  explicit ProjectionUseIterator(mlir::Value value) {
    stack.push_back({value, value.use_begin(), value.use_end()});
    advance();
  }

  bool isAtEnd() const { return stack.empty(); }
  bool operator==(const ProjectionUseIterator &other) const {
    if (isAtEnd() || other.isAtEnd())
      return isAtEnd() == other.isAtEnd();
    return stack.back().current == other.stack.back().current;
  }

  mlir::OpOperand &operator*() const {
    assert(!isAtEnd() && "dereferencing the end");
    return *stack.back().current;
  }
  mlir::OpOperand *operator->() const { return &**this; }

  DerivedT &operator++() {
    assert(!isAtEnd() && "advancing past the end");
    ++stack.back().current;
    advance();
    return static_cast<DerivedT &>(*this);
  }

  /// Moves to the next use that is no projection, from the current one.
  void advance() {
    assert(!isAtEnd() && "advancing past the end");
    while (true) {
      Frame &top = stack.back();
      if (top.current == top.end) {
        stack.pop_back();
        if (stack.empty())
          return;
        continue;
      }
      mlir::Value derived =
          static_cast<DerivedT &>(*this).project(*top.current);
      if (!derived)
        return;
      ++top.current;
      stack.push_back({derived, derived.use_begin(), derived.use_end()});
    }
  }

private:
  struct Frame {
    mlir::Value value;
    mlir::Value::use_iterator current;
    mlir::Value::use_iterator end;
  };
  llvm::SmallVector<Frame, 4> stack;
};

} // namespace Q::BROX

#endif // BROX_TRANSFORMUTILS_MEMORYUTILS_H
