//===- InterpreterFrames.h - Call frames of the interpreters ----*- C++ -*-===//
//
// What both interpreters do with call frames: keep them in a stack whose pops
// only lower a count (a call at a depth already visited reuses the frame and
// its storage), and name the frame's function in stack traces.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_INTERPRETERFRAMES_H
#define BROX_INTERPRETER_INTERPRETERFRAMES_H

#include "Dialect/Interp/IR/InterpreterState.h"

#include "mlir/IR/Operation.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace Q {

/// A stack whose popped entries stay constructed for reuse.
template <typename T, unsigned N> class SoftPopStack {
public:
  /// Makes room for `count` entries without constructing them as live.
  void reserve(size_t count) { items.reserve(count); }

  /// Makes room for `count` entries when the first entry is pushed: a
  /// stack that is never pushed to costs no storage.
  void reserveOnFirstPush(size_t count) { pendingReserve = count; }
  /// The entry above the live ones: an earlier entry as it was left, or a
  /// fresh one.
  T &push() {
    if (top == items.size()) {
      if (pendingReserve != 0) {
        items.reserve(pendingReserve);
        pendingReserve = 0;
      }
      items.emplace_back();
    }
    return items[top++];
  }
  void pop() {
    assert(top != 0 && "empty stack");
    --top;
  }
  T &back() {
    assert(top != 0 && "empty stack");
    return items[top - 1];
  }
  const T &back() const {
    assert(top != 0 && "empty stack");
    return items[top - 1];
  }
  bool empty() const { return top == 0; }
  /// The number of live entries.
  size_t size() const { return top; }
  /// Forgets every live entry; their storage stays for reuse.
  void reset() { top = 0; }

  /// Live and popped entries alike, bottom first.
  llvm::SmallVectorImpl<T> &storage() { return items; }
  const llvm::SmallVectorImpl<T> &storage() const { return items; }

private:
  llvm::SmallVector<T, N> items;
  size_t top = 0;
  size_t pendingReserve = 0;
};

/// The name a stack trace gives the function that owns a running region:
/// its symbol name, or the operation name for a region that is no symbol.
inline llvm::StringRef getFunctionTraceName(mlir::Operation *function) {
  if (auto name = function->getAttrOfType<mlir::StringAttr>("sym_name"))
    return name.getValue();
  return function->getName().getStringRef();
}

} // namespace Q

#endif // BROX_INTERPRETER_INTERPRETERFRAMES_H
