//===- LowerLITTypes.h - LIT types and values to core forms -----*- C++ -*-===//
//
// The last step of the LIT lowering removes every LIT type, attribute and
// value operation that the declaration lowering left. One replacer holds the
// rules, so a type is lowered alike wherever it occurs. It works in two
// domains: in the default one a LIT type becomes the type of its run-time
// representation; in the value domain a struct type becomes a reference to
// the struct generator made from its declaration.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_LOWERLITTYPES_H
#define DIALECT_LIT_TRANSFORMS_LOWERLITTYPES_H

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Dialect/LIT/Transforms/StructDecls.h"
#include "IR/Diagnostics/AttrTypeReplacer.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Support/LLVM.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace Q::BROX {
class ParameterEvaluationContext;
} // namespace Q::BROX

namespace Q::BROX::LIT {

/// Fails, after reporting "struct has recursive reference to itself" at the
/// struct concerned, when a struct of `decls` holds itself by value,
/// directly or through other structs. A pointer may lead back to the struct,
/// and so may a function type: a struct met again below a function type gets
/// its recursive-reference flag, so that its type lowering breaks the cycle.
/// Every struct examined gets its visited flag.
mlir::LogicalResult detectIllegalStructDeclsRecursion(StructDecls &decls);

/// The rules of the LIT type lowering, with the placeholder lowerings of the
/// structs that refer to themselves through a function type.
class LowerLITReplacer : public Q::DomainAwareReplacer {
public:
  static constexpr uint64_t kDefaultDomain = 0;
  static constexpr uint64_t kValueDomain = 1;

  /// Registers the first rule: a typed attribute reached in the value domain
  /// is lowered in the default domain unless a later rule takes it.
  LowerLITReplacer();

  /// `element` lowered in `domain`; null when a rule gave up (it reported).
  template <typename T> T lower(T element, uint64_t domain = kDefaultDomain) {
    return cachedReplaceImpl(element, domain);
  }

  /// Registers `rule` for the elements of class `T` in `domain`. Its answer
  /// is final (nothing inside it is replaced again); null fails the
  /// replacement. Other classes are left to the other rules.
  template <typename T, typename Fn>
  void addNonRecursiveReplacement(uint64_t domain, Fn rule) {
    using Base = std::conditional_t<std::is_base_of_v<mlir::Type, T>,
                                    mlir::Type, mlir::Attribute>;
    addReplacement(
        [rule = std::move(rule)](
            Base element) -> std::optional<std::pair<Base, mlir::WalkResult>> {
          auto derived = llvm::dyn_cast<T>(element);
          if (!derived)
            return std::nullopt;
          return std::make_pair(Base(rule(derived)), mlir::WalkResult::skip());
        },
        domain);
  }

  /// The placeholder lowering of each recursive struct type, by the uniqued
  /// type: filled by the struct type lowering, read by the cycle breaker.
  llvm::DenseMap<mlir::Type, mlir::Type> &getRecursiveStructPlaceholders() {
    return recursiveStructPlaceholders;
  }

  /// Keeps what registered rules refer to alive as long as the replacer.
  void keepAlive(std::shared_ptr<void> state) {
    ruleStates.push_back(std::move(state));
  }

private:
  llvm::DenseMap<mlir::Type, mlir::Type> recursiveStructPlaceholders;
  llvm::SmallVector<std::shared_ptr<void>, 1> ruleStates;
};

/// Registers the lowering rules of every LIT type and attribute. `decls`,
/// `evaluationContext` and the replacer itself must outlive its use.
void populateReplacer(StructDecls &decls, LowerLITReplacer &replacer,
                      ParameterEvaluationContext &evaluationContext,
                      mlir::MLIRContext *context);

/// The default-domain form of the LIT struct `type`: a core struct type, or
/// the lowered type of the only field of a single-element struct. In
/// placeholder mode, fields holding a struct or a function by value become
/// opaque pointers, so the result does not depend on those fields' types.
mlir::FailureOr<mlir::Type>
lowerStructType(StructDecls &decls, LowerLITReplacer &replacer,
                ParameterEvaluationContext &evaluationContext,
                mlir::MLIRContext *context, NoneType none, StructType type,
                bool placeholderMode);

/// Removes every LIT type, attribute and value operation from `module`,
/// whose declarations the LIT lowering has made core declarations and
/// recorded in `decls`. Fails after reporting; the module is then left
/// partly lowered. Outside struct generators an op without regions that
/// holds what the last one of its name held before its replacement is
/// given what that one was made.
mlir::LogicalResult lowerLITTypes(mlir::ModuleOp module, StructDecls &decls,
                                  mlir::SymbolTableCollection &symbols);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_LOWERLITTYPES_H
