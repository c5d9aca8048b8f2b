//===- BROXEvaluationContexts.h - Queries answered from a module -*- C++
//-*-===//
//
// The evaluation context of passes that see a whole module: structs and
// functions are found by symbol in the module, through the pass's symbol
// table collection (a locked one when functions run in parallel).
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXEVALUATIONCONTEXTS_H
#define BROX_BROXDIALECT_BROXEVALUATIONCONTEXTS_H

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"

#include "mlir/IR/SymbolTable.h"

namespace Q::BROX {

/// Answers queries from the symbols of one symbol-table operation. Neither
/// the operation nor the collection is owned; both must outlive the context
/// and every evaluator attached to it.
class SymTabEvaluationContext : public ParameterEvaluationContext {
public:
  SymTabEvaluationContext(mlir::Operation *symbolTableOp,
                          mlir::SymbolTableCollection &symbolTables)
      : symbolTableOp(symbolTableOp), symbolTables(symbolTables) {}
  ~SymTabEvaluationContext() override;

  std::optional<ResolvedStructHandle> resolveStructOp(mlir::TypedAttr typeValue,
                                                      bool flag) override;
  void
  withEvaluator(llvm::ArrayRef<ParamDeclAttr> decls,
                llvm::ArrayRef<mlir::TypedAttr> values,
                llvm::function_ref<void(ParameterEvaluator &)> fn) override;
  FuncInterface resolveFunctionDecl(mlir::SymbolRefAttr symbol) override;
  /// Applications of generators that have an inlined form fold here;
  /// nothing else is answered by this context.
  std::optional<mlir::TypedAttr>
  evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) override;

  /// An "apply" (or "apply_result_slot") of a symbol constant naming a
  /// generator with an inlined form: that form with the constant's values
  /// bound, specialised with the further operands. Empty when the operator
  /// is no such application; null when the rewrite or specialisation fails.
  std::optional<mlir::TypedAttr> inlineApply(ParamOperatorAttr apply);

  /// The symbols do not change while a context answers, so a witness found
  /// once is the answer for as long as the context lives; the threads that
  /// share the context share what it remembers.
  std::optional<mlir::TypedAttr>
  getRememberedWitness(mlir::Attribute query) override;
  void rememberWitness(mlir::Attribute query, mlir::TypedAttr witness) override;
  /// How many witnesses are remembered; tests use it to see the memo at work.
  size_t getNumRememberedWitnesses() const { return witnesses.size(); }

  /// How deeply inlined applications may nest: an inlined form that applies
  /// itself again fails here instead of exhausting the stack.
  static constexpr unsigned kMaxInlineDepth = 128;

  mlir::Operation *getSymbolTableOp() const { return symbolTableOp; }
  mlir::SymbolTableCollection &getSymbolTables() const { return symbolTables; }

private:
  mlir::Operation *symbolTableOp;
  mlir::SymbolTableCollection &symbolTables;
  unsigned inlineDepth = 0;
  /// The witnesses remembered; a copy of the context starts with none.
  struct WitnessMemo : SharedValueMemo<mlir::TypedAttr> {
    WitnessMemo() = default;
    WitnessMemo(const WitnessMemo &) {}
    WitnessMemo &operator=(const WitnessMemo &) { return *this; }
  } witnesses;
};

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXEVALUATIONCONTEXTS_H
