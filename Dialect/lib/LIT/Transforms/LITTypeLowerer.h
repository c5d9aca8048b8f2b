//===- LITTypeLowerer.h - The state of one LIT type lowering ----*- C++ -*-===//
//
// The rewriter that walks a module once the LIT declarations are core
// declarations: it lowers the LIT value and reference operations, bridging
// each to its still unlowered neighbours with casts, then replaces the types
// and attributes left everywhere and drops the casts that became no-ops.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_LIT_TRANSFORMS_LITTYPELOWERER_H
#define DIALECT_LIB_LIT_TRANSFORMS_LITTYPELOWERER_H

#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/DebugInfo/Transforms/DebugInfoTypeConverter.h"
#include "Dialect/LIT/Transforms/LowerLITTypes.h"
#include "IR/Support/OpAttributes.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"

namespace Q::BROX::LIT {

/// Resolves struct types through the struct generators the declaration
/// lowering made, and folds downcasts to struct types.
class LowerLITEvaluationContext : public SymTabEvaluationContext {
public:
  LowerLITEvaluationContext(mlir::ModuleOp module,
                            mlir::SymbolTableCollection &symbols,
                            StructDecls &decls)
      : SymTabEvaluationContext(module, symbols), decls(decls) {}
  ~LowerLITEvaluationContext() override;

  std::optional<ResolvedStructHandle> resolveStructOp(mlir::TypedAttr typeValue,
                                                      bool flag) override;
  std::optional<mlir::TypedAttr>
  evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) override;

private:
  StructDecls &decls;
};

class LITTypeLowerer : public mlir::IRRewriter {
public:
  LITTypeLowerer(mlir::ModuleOp module, StructDecls &decls,
                 mlir::SymbolTableCollection &symbols);
  ~LITTypeLowerer() override;

  LowerLITReplacer &getReplacer() { return replacer; }
  StructDecls &getDecls() { return decls; }
  LowerLITEvaluationContext &getEvaluationContext() {
    return evaluationContext;
  }

  /// The default-domain form of `type`; null when a rule gave up.
  mlir::Type lowerType(mlir::Type type) { return replacer.lower(type); }
  /// Whether values of `type` are represented by their only field.
  bool isSingleElement(StructType type);
  /// `value` as a value of `type`: itself, the value a cast was made from,
  /// or a new cast.
  mlir::Value getCastedToType(mlir::Location loc, mlir::Value value,
                              mlir::Type type);

  /// The first walk, in post-order: a LIT value or reference operation
  /// becomes core and `pop` operations; interrupts when that fails.
  mlir::WalkResult lowerOperation(mlir::Operation *op);
  /// The walk outside struct generators, in pre-order: replaces the types
  /// and attributes left and removes the casts that became no-ops.
  /// `replayed` serves this walk alone.
  mlir::WalkResult replaceElementsAndCleanCasts(mlir::Operation *op,
                                                Q::ReplacedOps &replayed);
  /// Removes `cast` when its types are equal or replaces it by a pointer
  /// bitcast when both are pointers; answers whether it is gone.
  bool cleanCast(mlir::UnrealizedConversionCastOp cast);
  /// The walk of a struct generator's body: replaces types and attributes.
  mlir::WalkResult replaceElementsInGeneratorBody(mlir::Operation *op);

  /// Whether a debug type named a struct the table lacks; the error was
  /// reported, and the lowering must fail although the debug type
  /// converter carries on past it.
  bool hasFailedDebugType() const { return failedDebugType; }

  /// Replaces the attributes, location, result types and block arguments of
  /// `op` in the default domain. No rule changes an attribute's name or a
  /// file range: the attributes are lowered one by one, with no dictionary
  /// built unless one changes, and most ops' own locations are not looked
  /// up. Given `replayed`, a regionless op that holds what the last one of
  /// its name replaced there held is given what that one was made.
  mlir::LogicalResult replaceElements(mlir::Operation *op,
                                      Q::ReplacedOps *replayed = nullptr);

private:
  void addDebugTypeRules();
  DebugInfo::DIType buildDebugInfoForStructRef(StructType type);

  LowerLITReplacer replacer;
  LowerLITEvaluationContext evaluationContext;
  DebugInfo::DebugInfoTypeConverterBase<false> debugTypes;
  StructDecls &decls;
  bool failedDebugType = false;
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIB_LIT_TRANSFORMS_LITTYPELOWERER_H
