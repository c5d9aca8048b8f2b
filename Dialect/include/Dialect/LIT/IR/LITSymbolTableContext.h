//===- LITSymbolTableContext.h - Queries answered from lit IR ---*- C++ -*-===//
//
// The symbol-table evaluation context for IR that still holds lit
// declarations: struct type values resolve to `lit.struct.decl`, function
// symbols to `lit.fn`, conformance queries over values bounded by traits
// fold from the bound, and downcasts of type values fold. Whatever it does
// not know goes to the core symbol-table context.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITSYMBOLTABLECONTEXT_H
#define DIALECT_LIT_IR_LITSYMBOLTABLECONTEXT_H

#include "Dialect/BROX/IR/BROXEvaluationContexts.h"

#include "llvm/ADT/STLFunctionalExtras.h"

#include <optional>

namespace Q::BROX::LIT {

class TraitDeclOp;

/// Made on the stack around one verification or analysis; it owns nothing
/// beyond what the core context holds.
class LITSymTabEvaluationContext : public SymTabEvaluationContext {
public:
  using SymTabEvaluationContext::SymTabEvaluationContext;
  ~LITSymTabEvaluationContext() override;

  /// A lit struct type value whose symbol names a `lit.struct.decl`, with
  /// the type's parameter values; else the core context's answer.
  std::optional<ResolvedStructHandle> resolveStructOp(mlir::TypedAttr typeValue,
                                                      bool flag) override;
  /// A `lit.fn`, else the core context's answer.
  FuncInterface resolveFunctionDecl(mlir::SymbolRefAttr symbol) override;
  /// Conformance queries the trait bound of the tested value decides (an
  /// undecided one is left to the core evaluation that follows), downcasts
  /// of struct and trait-bounded type values, and else the core context's
  /// own answers.
  std::optional<mlir::TypedAttr>
  evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) override;
};

/// True when the tested value (or, for a variadic list, each element) has a
/// trait type holding every trait of `query`; no value otherwise, never
/// false. `lookup` finds trait declarations; the bound alone does not need
/// it.
std::optional<mlir::TypedAttr> simplifyConformsToAgainstTypeValue(
    TypeConformsToTraitAttr query,
    llvm::function_ref<TraitDeclOp(mlir::SymbolRefAttr)> lookup = {});

/// The lit struct type the downcast's input denotes, as a type value of the
/// downcast's type; null when the input denotes no lit struct type.
mlir::TypedAttr foldDowncastToStructType(DowncastAttr downcast);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITSYMBOLTABLECONTEXT_H
