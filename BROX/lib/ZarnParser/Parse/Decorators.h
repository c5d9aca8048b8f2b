//===- Decorators.h - Decorators of declarations ----------------*- C++ -*-===//
//
// The decorators written before a declaration stay unevaluated expressions
// until its resolution steps apply them. The signature step handles those
// that mean the same on every declaration (deprecation, unavailability,
// stability, hiding from documentation) and offers the rest to a callback of
// the declaration kind; what nobody consumed is kept for the body step, which
// offers it once more and evaluates the remainder as compiler decorators. A
// function's own decorators (inlining, export and linkage names, `extern`,
// implicit conversions, captures, LLVM metadata) are the callback of
// `FnSigDecorators`; `@fieldwise_init` is the struct body's request of
// `StructDecorators`.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ZARNPARSER_PARSE_DECORATORS_H
#define BROX_LIB_ZARNPARSER_PARSE_DECORATORS_H

#include "BROX/ZarnParser/Lex/Lexer.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

#include <functional>
#include <optional>
#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;
class ExprNode;
class SharedState;
class TypeCheckedFnSignature;
struct Operand;

/// Offered one decorator expression; success when it consumed it.
using DecoratorCallback = llvm::function_ref<mlir::LogicalResult(ExprNode *)>;

/// The callback of declarations without decorators of their own.
mlir::LogicalResult consumeNoDecorator(ExprNode *decorator);

class CallNode;
class DeclRefNode;

/// The decorator `expr` written as a bare name; null for anything else.
const DeclRefNode *asPlainName(const ExprNode *expr);
/// Whether `expr` is the bare name `name`.
bool isPlainName(const ExprNode *expr, llvm::StringRef name);
/// `expr` as a call of the bare name `name`; null for anything else.
const CallNode *asCallOf(const ExprNode *expr, llvm::StringRef name);

class Decorators {
public:
  /// Stores what a message decorator found on the declaration's operation;
  /// `replacement` is null when a reason was given.
  using MessageSetter = llvm::function_ref<void(StabilityDecoratorInterface op,
                                                mlir::StringAttr message,
                                                mlir::StringAttr replacement)>;
  /// May refuse the decorated operation, after reporting why.
  using MessageCheck = llvm::function_ref<mlir::LogicalResult(
      mlir::Operation *op, ExprNode *decorator)>;

  /// `reportUnconsumed` makes a decorator that nobody consumed an error
  /// instead of a body decorator.
  Decorators(SharedState &state, ASTDecl &decl, bool reportUnconsumed);

  /// The signature-time pass over `decorators`, applied in source order;
  /// what is not consumed becomes the declaration's body decorators. Reports
  /// its problems; never stops the step.
  void applySignatureDecorators(
      llvm::ArrayRef<std::pair<ExprNode *, LexerCursor>> decorators,
      DecoratorCallback callback = consumeNoDecorator);
  /// The body-time pass: offers the body decorators to `callback`, evaluates
  /// the others and stores them as the operation's compiler decorators.
  void applyBodyDecorators(DecoratorCallback callback = consumeNoDecorator);

  /// Whether `expr` is the message decorator `name` (`deprecated`,
  /// `unavailable`), handled with or without errors.
  static bool handleMessageDecorator(ExprNode *expr, ASTDecl &decl,
                                     llvm::StringRef name, MessageSetter setter,
                                     MessageCheck check = nullptr);

private:
  /// `@stable` in any form; always consumed.
  void applyStable(ExprNode *expr);
  void markStable(llvm::SMLoc loc, mlir::StringAttr version);
  /// A plain `doc_hidden` on an operation that records it.
  bool applyDocHidden(ExprNode *expr);
  void checkStabilityCombinations(llvm::SMLoc loc);

  SharedState &state;
  ASTDecl &decl;
  bool reportUnconsumed;
};

/// The name of an evaluated decorator: the leaf of its symbol, cut before
/// the first '(' or '['.
std::optional<llvm::StringRef> extractDecoratorName(mlir::TypedAttr value);

/// The struct decorators that need the struct's body.
class StructDecorators {
public:
  StructDecorators(SharedState &state, ASTDecl &structDecl)
      : state(state), structDecl(structDecl) {}

  /// `@fieldwise_init` at `loc`: the fieldwise initializer is synthesized
  /// unless the struct declares one; `implicit` makes it an implicit
  /// conversion, which needs a single stored field.
  void processFieldwiseInitDecorator(llvm::SMLoc loc, bool implicit);

private:
  SharedState &state;
  ASTDecl &structDecl;
};

/// An error emitter that makes an error without position in `context` and
/// drops it at once, so that a verification run with it reports nothing.
std::function<mlir::InFlightDiagnostic()> silenceErrors(mlir::MLIRContext *ctx);

/// Stores `name` as the linkage name of the function `decl` holds; true when
/// a different one was there, which it reports at `loc`. Nothing for a
/// declaration that holds no function.
bool trySetLinkageName(llvm::SMLoc loc, ASTDecl &decl,
                       Q::BROX::LinkageNameAttr name);

/// The function decorators of one signature step: the callback the
/// signature-time pass offers the decorators of a `def` to, then
/// `finalize`, which writes what they collected on the `lit.fn`.
class FnSigDecorators {
public:
  /// `fnDecl` holds the function; `scope` is the step's parameter scope.
  FnSigDecorators(ASTDecl &fnDecl, ASTDecl &scope, SharedState &state,
                  llvm::StringRef name, TypeCheckedFnSignature &signature);
  FnSigDecorators(const FnSigDecorators &) = delete;
  FnSigDecorators &operator=(const FnSigDecorators &) = delete;

  /// The callback: success when `decorator` is a function decorator, which
  /// is then applied.
  mlir::LogicalResult apply(ExprNode *decorator);
  mlir::LogicalResult operator()(ExprNode *decorator) {
    return apply(decorator);
  }

  /// After the pass: reconciles `extern` with inlining and `export` with the
  /// linkage name, and stores the LLVM metadata.
  void finalize();

  /// The flat key/value array of one metadata decorator's operands.
  mlir::ArrayAttr getLLVMMetadataArray(llvm::ArrayRef<Operand> operands);

private:
  /// A metadata key named by a compile-time alias becomes its value.
  mlir::Attribute resolveMetadataKey(llvm::StringRef key);

  SharedState &state;
  ASTDecl &fnDecl;
  ASTDecl &scope;
  FnOp fn;
  llvm::StringRef name;
  TypeCheckedFnSignature &signature;
  llvm::SmallVector<mlir::ArrayAttr, 6> argMetadata;
  llvm::SmallVector<mlir::Attribute, 6> fnMetadata;
};

} // namespace Q::BROX::LIT

#endif // BROX_LIB_ZARNPARSER_PARSE_DECORATORS_H
