//===- ParserEvaluationContext.h - Folding while parsing --------*- C++ -*-===//
//
// Compile-time parameter expressions are folded while the front end still
// parses. This evaluation context finds the declarations behind symbols
// through the declaration resolver, resolving them on demand, and answers
// conformance, refinement and downcast queries with the front end's own
// conformance check. The shared state owns one for the whole run.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_EMIT_PARSEREVALUATIONCONTEXT_H
#define BROX_ZARNPARSER_EMIT_PARSEREVALUATIONCONTEXT_H

#include "Dialect/BROX/IR/BROXParamEvaluator.h"

#include <optional>
#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;
class SharedState;

class ParserEvaluationContext : public Q::BROX::ParameterEvaluationContext {
public:
  explicit ParserEvaluationContext(SharedState &state) : state(state) {}
  ~ParserEvaluationContext() override;

  /// The struct declaration behind a struct type value, resolved
  /// completely; the handle's front-end slot holds its declaration.
  std::optional<ResolvedStructHandle> resolveStructOp(mlir::TypedAttr value,
                                                      bool flag) override;
  /// The struct's conformance to `trait`, resolved completely, or null.
  mlir::Operation *resolveConformanceForStruct(ResolvedStructHandle handle,
                                               TraitSymbolAttr trait) override;
  void withEvaluator(
      llvm::ArrayRef<ParamDeclAttr> decls,
      llvm::ArrayRef<mlir::TypedAttr> values,
      llvm::function_ref<void(ParameterEvaluator &)> callback) override;
  /// Conformance, refinement and downcast queries; nothing else.
  std::optional<mlir::TypedAttr>
  evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) override;
  /// The function declared under `symbol`, unresolved; null when none.
  FuncInterface resolveFunctionDecl(mlir::SymbolRefAttr symbol) override;

  /// `AttrT::get(args...)` evaluated in this context, or the attribute as
  /// built when it does not evaluate; null when the builder gives null.
  template <typename AttrT, typename... Args>
  mlir::TypedAttr getAndFold(Args &&...args) {
    return fold(AttrT::get(std::forward<Args>(args)...));
  }
  mlir::TypedAttr fold(mlir::TypedAttr attr);

  /// Asks conformance queries from `scope` while it lives: a struct then
  /// also has the traits of the extensions seen there, as a bound by the
  /// trait sees them. Scopes nest; a null scope adds none.
  class QueryScope {
  public:
    QueryScope(ParserEvaluationContext &context, ASTDecl *scope)
        : context(context), previous(context.queryScope) {
      if (scope)
        context.queryScope = scope;
    }
    ~QueryScope() { context.queryScope = previous; }
    QueryScope(const QueryScope &) = delete;
    QueryScope &operator=(const QueryScope &) = delete;

  private:
    ParserEvaluationContext &context;
    ASTDecl *previous;
  };

  /// How many answers so far asked about a trait a struct does not declare:
  /// such an answer may differ where other extensions are seen, so what
  /// rests on one is not kept for the whole run.
  unsigned getScopeDependentAnswerCount() const {
    return scopeDependentAnswers;
  }

private:
  std::optional<mlir::TypedAttr>
  evaluateConformsTo(TypeConformsToTraitAttr query);

  SharedState &state;
  ASTDecl *queryScope = nullptr;
  unsigned scopeDependentAnswers = 0;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_EMIT_PARSEREVALUATIONCONTEXT_H
