//===- BROXParamEvaluator.h - Binding and substituting parameters -*- C++ -*-//
//
// The substitution engine of compile-time parameters: an evaluator holds
// values bound by name and by position and rewrites attributes and types
// with them, narrowing compile-time conditionals, re-forming partial
// bindings and concretizing deferred MLIR types on the way. With an
// evaluation context attached it also folds compile-time queries.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXPARAMEVALUATOR_H
#define BROX_BROXDIALECT_BROXPARAMEVALUATOR_H

#include "Dialect/BROX/IR/BROXAttrInterfaces.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Twine.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace Q::BROX {

class ParameterEvaluator;

namespace LIT {
class ASTDecl;
} // namespace LIT

/// A struct type value resolved to its declaration. Nothing is owned: the
/// parameter values live in the uniqued type attribute they came from.
struct ResolvedStructHandle {
  StructDeclInterface structDecl;
  llvm::ArrayRef<mlir::TypedAttr> paramValues;
  /// The front end's declaration when the front end resolved the struct.
  const LIT::ASTDecl *astDecl = nullptr;
  /// The concrete struct declaration when the elaborator made one.
  mlir::Operation *instanceOp = nullptr;
};

/// The values of one MLIR context that no evaluator changes, whatever its
/// bindings and context, and that no depth shift moves: they hold no
/// parameter reference by name or position, no compile-time query or
/// condition, no partial binding and no deferred type. The answer
/// depends on the value alone, and uniqued values live as long as their
/// context, so one table serves every evaluator that runs while its owner
/// lives. Values of other contexts are never taken as unchanged. Not
/// thread-safe: one owner on one thread.
class RewriteInvariantValues {
public:
  explicit RewriteInvariantValues(mlir::MLIRContext *context)
      : context(context) {}

  bool contains(mlir::Attribute attr);
  bool contains(mlir::Type type);

  /// Whether a positional reference inside `value` names a binder outside
  /// it: only then does a depth shift change the value. A value that holds
  /// expressions or references by name is not in the table above, yet a
  /// shift gives it back as it is when its positional references all name
  /// binders of its own. Values of other contexts are taken to hold one.
  bool holdsOuterReference(mlir::Attribute attr) {
    return outerReach(attr) != 0;
  }
  bool holdsOuterReference(mlir::Type type) { return outerReach(type) != 0; }
  /// How many values have their answers remembered; tests use them to see
  /// that each value is walked once.
  size_t getNumKnownValues() const { return known.size(); }
  size_t getNumKnownReaches() const { return reaches.size(); }

private:
  template <typename T> bool containsValue(T value);
  /// How many binder levels outside `value` its positional references
  /// reach, at least: 0 when none reaches out.
  template <typename T> uint64_t outerReach(T value);

  mlir::MLIRContext *context;
  llvm::DenseMap<const void *, bool> known;
  llvm::DenseMap<const void *, uint64_t> reaches;
};

/// Where compile-time queries are answered: which struct or function a
/// symbol names, which conformance a struct has, and which target is being
/// compiled for. Each phase of the compiler supplies its own context.
class ParameterEvaluationContext {
public:
  virtual ~ParameterEvaluationContext();

  /// The struct declaration behind a type value; empty when it cannot be
  /// resolved here (or not yet).
  virtual std::optional<ResolvedStructHandle>
  resolveStructOp(mlir::TypedAttr typeValue, bool flag) = 0;
  /// The struct's conformance to `trait`, or null; by default the struct
  /// declaration's own answer.
  virtual mlir::Operation *
  resolveConformanceForStruct(ResolvedStructHandle handle,
                              TraitSymbolAttr trait);

  /// Runs `fn` with a fresh evaluator that binds declaration i to value i by
  /// name and has this context attached.
  virtual void
  withEvaluator(llvm::ArrayRef<ParamDeclAttr> decls,
                llvm::ArrayRef<mlir::TypedAttr> values,
                llvm::function_ref<void(ParameterEvaluator &)> fn) = 0;

  /// The context's own value for `attr`: empty when it has nothing to add
  /// (the attribute's own folding applies), null when evaluation failed.
  virtual std::optional<mlir::TypedAttr>
  evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) {
    return std::nullopt;
  }
  /// The witness found before for the witness query `query`, which a
  /// context whose conformances no longer change may remember; empty when it
  /// remembers none.
  virtual std::optional<mlir::TypedAttr>
  getRememberedWitness(mlir::Attribute query) {
    return std::nullopt;
  }
  /// Offers the witness found for `query` to be remembered.
  virtual void rememberWitness(mlir::Attribute query, mlir::TypedAttr witness) {
  }
  /// How many things the context has done so far whose outcome may differ
  /// for another asker or at a later time: waits for values not made yet,
  /// reported errors, requests made for the work it answers for. A witness
  /// found while the count moved is not remembered, since its answer may
  /// be incomplete or its effects would be skipped by the next asker.
  virtual uint64_t countEffects() const { return 0; }
  /// Whether values must become concrete here; only then are evaluation
  /// errors reported.
  virtual bool isMaterializationContext() const { return false; }
  virtual void emitMaterializationError(const llvm::Twine &message) {}
  virtual TargetInfoAttr getTargetInfo() const { return {}; }
  /// The function `symbol` names, or null when it names none.
  virtual FuncInterface resolveFunctionDecl(mlir::SymbolRefAttr symbol) = 0;

  /// The context's own answer, else the attribute's folding in this
  /// context: empty when neither knows more, null after a failure.
  std::optional<mlir::TypedAttr>
  evaluateExpression(ContextuallyEvaluatedAttrInterface attr);

  /// The table of unchanging values that evaluators with this context
  /// consult, when the context's owner keeps one on its own thread.
  RewriteInvariantValues *getInvariantValues() const { return invariantValues; }
  void setInvariantValues(RewriteInvariantValues *values) {
    invariantValues = values;
  }

private:
  RewriteInvariantValues *invariantValues = nullptr;
};

/// `value` typed as `type`: the value itself when it already has that type,
/// else the "rebind" expression of it.
mlir::TypedAttr getRebind(mlir::TypedAttr value, mlir::Type type);

/// Rewrites attributes and types with bound parameter values. One evaluator
/// serves one use and one thread; results are memoised per (depth, value)
/// for the bindings in force.
class ParameterEvaluator : public ParameterReplacer<ParameterEvaluator> {
public:
  /// Binds declaration i to value i by name, for the shorter of the two.
  ParameterEvaluator(llvm::ArrayRef<ParamDeclAttr> decls,
                     llvm::ArrayRef<mlir::TypedAttr> values);
  /// Binds the positions of the evaluator's own binder level; null entries
  /// leave a position unbound.
  explicit ParameterEvaluator(llvm::ArrayRef<mlir::TypedAttr> values);
  /// Takes `declBindings` over; `baseDepth` binder levels lie between where
  /// the bound values were formed and where the result is used.
  ParameterEvaluator(
      llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> declBindings,
      llvm::ArrayRef<mlir::TypedAttr> values, uint64_t baseDepth);

  ParameterEvaluator(const ParameterEvaluator &) = default;
  ParameterEvaluator &operator=(const ParameterEvaluator &) = default;
  ParameterEvaluator(ParameterEvaluator &&other) { *this = std::move(other); }
  ParameterEvaluator &operator=(ParameterEvaluator &&other);
  /// Becomes what the first constructor makes, keeping the storage of its
  /// tables: an evaluator serves one call after another.
  void reset(llvm::ArrayRef<ParamDeclAttr> decls,
             llvm::ArrayRef<mlir::TypedAttr> values);

  /// Binds a name; binding a name twice without `overwrite` is a
  /// programming error.
  void setDeclBinding(ParamDeclAttr decl, mlir::TypedAttr value,
                      bool overwrite = false);
  void setDeclBinding(mlir::StringAttr name, mlir::TypedAttr value,
                      bool overwrite = false);
  /// Binds the declaration's name, whether bound before or not; answers
  /// whether it was. Memoised results made under another value are dropped.
  bool overwriteDeclBinding(ParamDeclAttr decl, mlir::TypedAttr value);
  /// Rebinds an existing position; a changed value drops the memo.
  void overwriteIndexBinding(uint64_t index, mlir::TypedAttr value);
  /// Appends a position to the evaluator's own binder level.
  void appendIndexBinding(mlir::TypedAttr value) {
    indexBindings.push_back(value);
  }

  llvm::ArrayRef<mlir::TypedAttr> getIndexBindings() const {
    return indexBindings;
  }
  mlir::TypedAttr lookupDeclBinding(mlir::StringAttr name) const {
    return declBindings.lookup(name);
  }
  const llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> &
  getDeclBindings() const {
    return declBindings;
  }

  void setContext(ParameterEvaluationContext *newContext) {
    context = newContext;
  }
  ParameterEvaluationContext *getContext() const { return context; }
  uint64_t getBaseDepth() const { return baseDepth; }

  /// The walker's hooks: `attr` or `type` rewritten at walk depth `depth`;
  /// null when the rewrite failed.
  mlir::Attribute doReplace(mlir::Attribute attr, uint64_t depth);
  mlir::Type doReplace(mlir::Type type, uint64_t depth);
  template <typename T> bool isKnownUnchanged(T value) {
    RewriteInvariantValues *values =
        context ? context->getInvariantValues() : nullptr;
    return values && values->contains(value);
  }

  /// For a "cond" expression: its condition rewritten and taken as a
  /// builtin integer (null when not constant), and whether that rewrite
  /// failed. Other attributes answer (null, false).
  std::pair<mlir::IntegerAttr, bool> narrowCondOp(mlir::Attribute attr,
                                                  uint64_t depth);

private:
  mlir::TypedAttr substitute(mlir::TypedAttr value, mlir::Type type,
                             uint64_t depth);
  mlir::Attribute applyContext(mlir::Attribute result);
  mlir::Attribute replaceBindParams(BindParamsAttr attr, uint64_t depth);
  mlir::Type tryConcretizeDeferredType(mlir::Type type);

  llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> declBindings;
  llvm::SmallVector<mlir::TypedAttr, 3> indexBindings;
  ParameterEvaluationContext *context = nullptr;
  uint64_t baseDepth = 0;
};

/// The body of a partial binding: the generator as a colon-typed value,
/// ", " and each bound value (typed only where its type differs from what
/// the input expects), and " | " with the discharge mask as a string of
/// '0' and '1' when it is not empty.
void printBindParams(mlir::AsmPrinter &printer, mlir::TypedAttr generator,
                     llvm::ArrayRef<mlir::TypedAttr> values,
                     mlir::DenseBoolArrayAttr mask);
/// Reads what `printBindParams` writes; `generatorType`, when not null, is
/// the generator value's type and is not written.
mlir::ParseResult
parseBindParams(mlir::AsmParser &parser, mlir::TypedAttr &generator,
                llvm::SmallVectorImpl<mlir::TypedAttr> &values,
                mlir::DenseBoolArrayAttr &mask, mlir::Type generatorType);

/// What follows the generator in the text of a binding of a value of
/// `type`: ", " and each bound value, typed only where its type differs from
/// what its input expects once the values before it are substituted, and
/// " | " with the mask when it is not empty. The reader reads at most one
/// value per input.
void printBindParamsEntries(mlir::AsmPrinter &printer, GeneratorType type,
                            llvm::ArrayRef<mlir::TypedAttr> values,
                            mlir::DenseBoolArrayAttr mask);
mlir::ParseResult
parseBindParamsEntries(mlir::AsmParser &parser, GeneratorType type,
                       llvm::SmallVectorImpl<mlir::TypedAttr> &values,
                       mlir::DenseBoolArrayAttr &mask);

/// A generator's inputs checked against values that bind some of them: the
/// evaluator that rewrites the generator's body and metadata, the types of
/// the inputs left open, and which inputs were bound.
class PartiallySpecializedInputParams {
public:
  /// Checks `values` (one per input; `UnboundAttr` leaves an input open)
  /// against `inputTypes`. Empty when the binding is rejected; the reason
  /// goes to `emitError` when one is given.
  static std::optional<PartiallySpecializedInputParams>
  from(llvm::ArrayRef<mlir::Type> inputTypes,
       llvm::ArrayRef<mlir::TypedAttr> values,
       ParameterEvaluationContext *context,
       llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
       const llvm::BitVector &dischargedBodyConstraints);

  PartiallySpecializedInputParams(PartiallySpecializedInputParams &&other);
  PartiallySpecializedInputParams &
  operator=(PartiallySpecializedInputParams &&other) = delete;

  ParameterEvaluator evaluator;
  llvm::SmallVector<mlir::Type, 16> remainingInputTypes;
  llvm::BitVector boundInputMask;
  llvm::BitVector dischargedBodyConstraints;

private:
  PartiallySpecializedInputParams();
};

/// Specialises a generator type or value with plain input values, checked
/// against its inputs first; itself when there are none, null when the
/// values are rejected (the reason goes to `emitError`).
template <typename GeneratorT>
GeneratorT
specializeWithValues(GeneratorT generator,
                     llvm::ArrayRef<mlir::TypedAttr> values,
                     ParameterEvaluationContext *context,
                     llvm::function_ref<mlir::InFlightDiagnostic()> emitError) {
  if (values.empty())
    return generator;
  std::optional<PartiallySpecializedInputParams> params =
      PartiallySpecializedInputParams::from(generator.getInputParamTypes(),
                                            values, context, emitError, {});
  if (!params)
    return {};
  return generator.getSpecializedGenerator(*params, emitError);
}

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXPARAMEVALUATOR_H
