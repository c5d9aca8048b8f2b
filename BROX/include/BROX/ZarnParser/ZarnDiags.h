//===- ZarnDiags.h - Diagnostics of the front end ---------------*- C++ -*-===//
//
// The front end's diagnostics engine and its in-flight diagnostic. For now
// they add nothing to the general engine but notes at source positions; the
// recording of streamed compile-time values joins them with the type view.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_ZARNDIAGS_H
#define BROX_ZARNPARSER_ZARNDIAGS_H

#include "IR/Diagnostics/Diags.h"

namespace Q::BROX::LIT {

class ZarnInflightDiag : public Q::InflightDiag {
public:
  explicit ZarnInflightDiag(Q::InflightDiag &&diag)
      : Q::InflightDiag(std::move(diag)) {}
  ZarnInflightDiag(ZarnInflightDiag &&) noexcept = default;
  ZarnInflightDiag &operator=(ZarnInflightDiag &&) noexcept = default;

  /// Starts a note at `loc`; text streamed afterwards goes to it.
  ZarnInflightDiag &attachNote(llvm::SMLoc loc) & {
    Q::InflightDiag::attachNote(loc);
    return *this;
  }
  ZarnInflightDiag &&attachNote(llvm::SMLoc loc) && {
    Q::InflightDiag::attachNote(loc);
    return std::move(*this);
  }

  template <typename T> ZarnInflightDiag &operator<<(T &&value) & {
    static_cast<Q::InflightDiag &>(*this) << std::forward<T>(value);
    return *this;
  }
  template <typename T> ZarnInflightDiag &&operator<<(T &&value) && {
    static_cast<Q::InflightDiag &>(*this) << std::forward<T>(value);
    return std::move(*this);
  }
};

class ZarnDiags : public Q::Diags {
public:
  using Q::Diags::Diags;

  ZarnInflightDiag emitError(llvm::SMLoc loc, const llvm::Twine &message) {
    return ZarnInflightDiag(Q::Diags::emitError(loc, message));
  }
  ZarnInflightDiag emitWarning(llvm::SMLoc loc, const llvm::Twine &message) {
    return ZarnInflightDiag(Q::Diags::emitWarning(loc, message));
  }
  ZarnInflightDiag emitError(mlir::Location loc, const llvm::Twine &message) {
    return ZarnInflightDiag(Q::Diags::emitError(loc, message));
  }
  ZarnInflightDiag emitWarning(mlir::Location loc, const llvm::Twine &message) {
    return ZarnInflightDiag(Q::Diags::emitWarning(loc, message));
  }
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_ZARNDIAGS_H
