//===- ParamMatcher.h - Inferring parameters by structural matching -*- C++
//-*-//
//
// The matcher walks an actual type or value (what a site supplies) and a
// declared one (what a callee's signature says, with its inferred
// parameters as positional references at the matcher's binder depth) in
// step. Wherever the declared side holds a parameter without a value, the
// actual part becomes its value in the inference state; where the two cannot
// agree, the reason is recorded for the caller's diagnostic. Failable scopes
// take back what a failed attempt inferred.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_OVERLOADS_PARAMMATCHER_H
#define BROX_ZARNPARSER_OVERLOADS_PARAMMATCHER_H

#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/State/ZarnDiags.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITFnTypes.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace Q::BROX::LIT {

class ExprNode;
class InferenceState;
class SharedState;

/// Why a match failed.
class MatchFailure {
public:
  /// An actual type value neither up-casts to the declared parameter's type
  /// nor conforms to its trait.
  struct TypeConflict {
    uint64_t index;
    mlir::Type expected;
    mlir::Type actual;
    ConstraintFailure constraints;
  };
  /// The parameter would need two different values.
  struct ValueConflict {
    uint64_t index;
    mlir::TypedAttr held;
    mlir::TypedAttr actual;
  };
  /// The declared side still depends on a parameter without value.
  struct DependsOnUnresolved {
    uint64_t index;
  };
  struct Unclassified {};
  /// The match would give a value to a parameter left unbound at the site.
  struct UnboundButInferrable {
    uint64_t index;
  };
  enum Kind : uint8_t {
    kTypeConflict = 0,
    kValueConflict = 1,
    kDependsOnUnresolved = 2,
    kUnclassified = 3,
    kUnboundButInferrable = 4,
  };
  using Storage = std::variant<TypeConflict, ValueConflict, DependsOnUnresolved,
                               Unclassified, UnboundButInferrable>;

  MatchFailure(Storage storage) : storage(std::move(storage)) {}
  template <typename T>
    requires std::is_constructible_v<Storage, T>
  MatchFailure(T kind) : storage(std::move(kind)) {}

  Kind getKind() const { return Kind(storage.index()); }
  template <typename T> const T *getIf() const {
    return std::get_if<T>(&storage);
  }

  /// Appends the reason to `diag`, whose text says what failed; nothing for
  /// a diagnostic that is not active.
  void addExplanation(ZarnInflightDiag &diag) const;

private:
  Storage storage;
};

class ParamMatcher {
public:
  ParamMatcher(const ExprNode *expr, InferenceState &state,
               bool allowImplicitConversions);

  /// The first operand is the actual side, the second the declared one.
  mlir::LogicalResult matchTypes(mlir::Type actual, mlir::Type declared);
  mlir::LogicalResult matchParams(mlir::TypedAttr actual,
                                  mlir::TypedAttr declared);
  mlir::LogicalResult matchFunctionTypes(FnTypeGeneratorType actual,
                                         FnTypeGeneratorType declared);
  /// Matches a value against a declared value that may be a field of a
  /// one-field struct, building the struct around the actual value.
  mlir::LogicalResult matchSingleEltStruct(mlir::TypedAttr actual,
                                           mlir::TypedAttr declared);

  /// `value` without up-casts and rebinds to its own type.
  static mlir::TypedAttr preAlignParam(mlir::TypedAttr value);

  /// Records `failure` as the reason; always failure.
  mlir::LogicalResult error(MatchFailure &&failure);

  const std::optional<MatchFailure> &getFailureReason() const {
    return failureReason;
  }
  void clearFailureReason() { failureReason.reset(); }
  uint64_t getDepth() const { return depth; }
  InferenceState &getState() const { return state; }

  /// Everything a match inside the scope infers can be taken back.
  class FailableScope {
  public:
    struct SavedStateTy {
      MatchFailure failure;
      llvm::SmallVector<mlir::TypedAttr, 8> bindings;
      uint64_t numConversions;
    };

    explicit FailableScope(ParamMatcher &matcher);

    /// Only after a failure: empties the bindings that were empty when the
    /// scope opened, restores the conversion count, clears the failure.
    void revert();
    /// The failure, bindings and count of `saved`, recorded again.
    static void restore(SavedStateTy saved, ParamMatcher &matcher);
    /// The recorded failure, every binding and the count.
    SavedStateTy save() const;

    /// What the up-cast checks inside the scope found.
    ConstraintFailure constraintFailure;

  private:
    ParamMatcher &matcher;
    llvm::BitVector setOnEntry;
    uint64_t numConversions;
  };

private:
  /// `declared` with the current bindings substituted.
  mlir::TypedAttr substitute(mlir::TypedAttr declared);
  mlir::Type substitute(mlir::Type declared);
  /// `value` shifted out of the binders entered so far.
  mlir::TypedAttr toTopLevel(mlir::TypedAttr value);
  mlir::Type toTopLevel(mlir::Type type);
  /// The inferred parameter `declared` (seen from the top level) refers to.
  std::optional<uint64_t> findInferredRef(mlir::TypedAttr declared);
  std::optional<uint64_t> findInferredRef(mlir::Type declared);

  mlir::LogicalResult matchParamLists(llvm::ArrayRef<mlir::TypedAttr> actual,
                                      llvm::ArrayRef<mlir::TypedAttr> declared);
  mlir::LogicalResult matchValues(mlir::TypedAttr actual,
                                  mlir::TypedAttr declared);
  mlir::LogicalResult matchBinding(mlir::TypedAttr actual,
                                   ParamIndexRefAttr declared);
  mlir::LogicalResult matchGeneratorTypes(GeneratorType actual,
                                          GeneratorType declared,
                                          bool &continueWithNextRule);
  /// Appends to `evaluator` the placeholder of a binder parameter of
  /// `type`, named after the position it takes.
  static void appendLocallyDefinedParam(mlir::MLIRContext *context,
                                        mlir::Type type,
                                        Q::BROX::ParameterEvaluator &evaluator);
  mlir::LogicalResult failUnmatched(mlir::Type actual, mlir::Type declared);
  mlir::LogicalResult failUnmatched(mlir::TypedAttr actual,
                                    mlir::TypedAttr declared);

  /// Raises the binder depth for its lifetime.
  struct BinderScope {
    explicit BinderScope(ParamMatcher &matcher) : matcher(matcher) {
      ++matcher.depth;
    }
    ~BinderScope() { --matcher.depth; }
    ParamMatcher &matcher;
  };

  std::optional<MatchFailure> failureReason;
  uint64_t depth = 0;
  const ExprNode *expr;
  InferenceState &state;
  SharedState &shared;
  bool allowImplicitConversions;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_OVERLOADS_PARAMMATCHER_H
