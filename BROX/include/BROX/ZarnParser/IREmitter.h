//===- IREmitter.h - The emitter of a declaration's IR ----------*- C++ -*-===//
//
// The emitter turns expressions into IR in the scope of one declaration.
// What exists so far are the two questions the printers and the type view
// ask of it; with no standard library loaded neither has an answer beyond
// the one that needs none.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_IREMITTER_H
#define BROX_ZARNPARSER_IREMITTER_H

#include "Dialect/BROX/IR/BROXTriState.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Types.h"

#include <optional>

namespace Q::BROX::LIT {

class ASTDecl;
class SharedState;

class IREmitter {
public:
  /// The expression context whose messages end in " in origin specifier".
  static constexpr unsigned kOriginSpecifierContext = 46;

  /// An emitter in the scope of `decl` for expressions of `exprContext`.
  IREmitter(ASTDecl &decl, unsigned exprContext)
      : decl(decl), exprContext(exprContext) {}

  /// The standard-library `Origin` value of an origin, or none.
  std::optional<mlir::TypedAttr> getStdlibOriginOf(mlir::TypedAttr origin,
                                                   mlir::Location loc);

  /// Whether values of the meta type `source` can be seen as the trait type
  /// `target`; none when the question does not apply.
  static std::optional<TriState>
  canMetaTypeUpCastTo(SharedState &state, mlir::Location loc, mlir::Type source,
                      mlir::Type target, ASTDecl *decl,
                      bool *usedAssumptions = nullptr);

  ASTDecl &getDecl() const { return decl; }
  unsigned getExprContext() const { return exprContext; }

private:
  ASTDecl &decl;
  unsigned exprContext;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_IREMITTER_H
