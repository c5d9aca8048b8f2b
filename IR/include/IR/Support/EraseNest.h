//===- EraseNest.h - Erasing a nest in linear time --------------*- C++ -*-===//

#ifndef SUPPORT_MLIR_ERASENEST_H
#define SUPPORT_MLIR_ERASENEST_H

#include "mlir/IR/OwningOpRef.h"

#include <type_traits>
#include <utility>

namespace mlir {
class Operation;
class Region;
} // namespace mlir

namespace Q {

/// Erases `root` with everything nested in it, as `Operation::erase` does,
/// in time linear in the number of operations. MLIR's erase drops the
/// references of a block's whole subtree before it destroys the block's
/// operations, again at every level below: an `elif` chain of N arms,
/// nested N deep, costs the square of N that way. Nothing outside `root`
/// may use a value defined inside it but `root`'s own results, which must
/// be unused.
void eraseNest(mlir::Operation *root);

/// Empties `region` of its blocks, as `Region::clear` does, in time linear in
/// the number of operations nested in it. Nothing outside `region` may use
/// a value defined inside it.
void clearNest(mlir::Region &region);

/// Owns an op as `mlir::OwningOpRef` does, but erases it through `eraseNest`:
/// for a module or a function whose body may hold a deep nest.
template <typename OpTy> class OwningNestRef : public mlir::OwningOpRef<OpTy> {
  using Base = mlir::OwningOpRef<OpTy>;

public:
  OwningNestRef(std::nullptr_t = nullptr) {}
  OwningNestRef(OpTy op) : Base(op) {}
  OwningNestRef(Base &&other) : Base(std::move(other)) {}
  OwningNestRef(OwningNestRef &&other) : Base(std::move(other)) {}
  ~OwningNestRef() { reset(); }

  OwningNestRef &operator=(OwningNestRef &&other) {
    reset();
    Base::operator=(std::move(other));
    return *this;
  }

  /// Erases the op held, if any.
  void reset() {
    if (!*this)
      return;
    OpTy op = this->release();
    if constexpr (std::is_pointer_v<OpTy>)
      eraseNest(op);
    else
      eraseNest(op.getOperation());
  }
};

} // namespace Q

#endif // SUPPORT_MLIR_ERASENEST_H
