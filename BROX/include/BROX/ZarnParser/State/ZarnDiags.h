//===- ZarnDiags.h - Diagnostics of the front end ---------------*- C++ -*-===//
//
// The front end's diagnostics engine and its in-flight diagnostic. Every
// compile-time value or type streamed into a front-end diagnostic is printed
// in source syntax and remembered; when the diagnostic ends, consecutive
// values that differ deep inside get a note naming where they part, and
// values written through an alias a note showing what they stand for.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_STATE_ZARNDIAGS_H
#define BROX_ZARNPARSER_STATE_ZARNDIAGS_H

#include "BROX/ZarnParser/AST/ASTType.h"

#include "IR/Diagnostics/Diags.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::BROX::LIT {

class ASTDecl;
class ZarnDiags;

class ZarnInflightDiag : public Q::InflightDiag {
public:
  /// One value streamed into the diagnostic.
  struct EmittedParamInfo {
    /// Where the message it was streamed into stands.
    mlir::Location loc;
    /// A type is recorded as its type value.
    mlir::TypedAttr value;
    /// Names print as seen from here.
    ASTDecl *declContext;
  };

  explicit ZarnInflightDiag(Q::InflightDiag &&diag);
  ZarnInflightDiag(ZarnInflightDiag &&other) noexcept;
  ZarnInflightDiag &operator=(ZarnInflightDiag &&other) noexcept;
  /// Adds the difference and alias notes, then emits.
  ~ZarnInflightDiag();

  /// Starts a note; text streamed afterwards goes to it. A diagnostic
  /// without engine gets no note.
  ZarnInflightDiag &attachNote(llvm::SMLoc loc) &;
  ZarnInflightDiag &&attachNote(llvm::SMLoc loc) &&;
  ZarnInflightDiag &attachNote(mlir::Location loc) &;
  ZarnInflightDiag &&attachNote(mlir::Location loc) &&;
  /// A note at the declaration: at its operation's location, else at its
  /// source position. A diagnostic without front-end engine gets no note.
  ZarnInflightDiag &attachNote(const ASTDecl &decl) &;
  ZarnInflightDiag &&attachNote(const ASTDecl &decl) &&;
  /// A note at `loc`; when `loc` lies in no source buffer, `value` printed
  /// is shown in place of the source line.
  ZarnInflightDiag &attachNote(mlir::Location loc, mlir::TypedAttr value) &;
  ZarnInflightDiag &&attachNote(mlir::Location loc, mlir::TypedAttr value) &&;

  llvm::ArrayRef<EmittedParamInfo> getEmittedParams() const {
    return emittedParams;
  }
  /// Remembers a printed value; `streamValue` calls it.
  void recordParam(const EmittedParamInfo &info) {
    emittedParams.push_back(info);
  }

  template <typename T> ZarnInflightDiag &operator<<(T &&value) & {
    static_cast<Q::InflightDiag &>(*this) << std::forward<T>(value);
    return *this;
  }
  template <typename T> ZarnInflightDiag &&operator<<(T &&value) && {
    static_cast<Q::InflightDiag &>(*this) << std::forward<T>(value);
    return std::move(*this);
  }

private:
  void addNotes();
  void registerWith(ZarnDiags *engine);
  void unregister();

  llvm::SmallVector<EmittedParamInfo, 2> emittedParams;
  /// The engine this diagnostic is known to as a front-end diagnostic.
  ZarnDiags *frontEndEngine = nullptr;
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

  /// The front-end diagnostic `diag` is, or null when it is a plain one:
  /// the engine's own `Q::Diags` operations make plain diagnostics too.
  ZarnInflightDiag *getFrontEndDiag(Q::InflightDiag &diag) const {
    return liveDiags.contains(&diag) ? static_cast<ZarnInflightDiag *>(&diag)
                                     : nullptr;
  }

private:
  friend class ZarnInflightDiag;
  llvm::SmallPtrSet<const Q::InflightDiag *, 4> liveDiags;
};

} // namespace Q::BROX::LIT

namespace Q {

/// "'", the value in source syntax, "'"; recorded for the notes when `diag`
/// is a front-end diagnostic. Nothing without a front-end engine.
void addToDiagnostic(mlir::TypedAttr value, InflightDiag &diag);
/// A type as its type value; a null type is "<<NULL TYPE>>".
void addToDiagnostic(BROX::LIT::ASTType type, InflightDiag &diag);
/// Merges `inner` into `outer` with its recorded values.
void addToDiagnostic(BROX::LIT::ZarnInflightDiag &&inner, InflightDiag &outer);

} // namespace Q

#endif // BROX_ZARNPARSER_STATE_ZARNDIAGS_H
