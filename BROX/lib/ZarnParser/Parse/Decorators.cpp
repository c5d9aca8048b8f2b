//===- Decorators.cpp - Decorators of declarations ------------------------===//
//
// Decorator expressions are looked at as written: a plain name, or a call of
// a plain name with its operands. Only the compiler decorators of the body
// pass are evaluated.
//
//===----------------------------------------------------------------------===//

#include "Parse/Decorators.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/AST/StabilityMarkers.h"
#include "BROX/ZarnParser/Closures/Captures.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/EntryExport.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/EvaluationBudget.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FormatVariadic.h"

#include <algorithm>
#include <string>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;
using llvm::StringRef;

//===----------------------------------------------------------------------===//
// Decorator expressions as written
//===----------------------------------------------------------------------===//

namespace {

/// A decorator seen without evaluating it: its name, and for a call the
/// call with its operands.
struct WrittenDecorator {
  // For a call this is the callee's name, so `@align` and `@align(8)` both give "align".
  StringRef name;
  /// The name's node.
  const DeclRefNode *nameNode = nullptr;
  /// Null for a plain name.
  const CallNode *call = nullptr;

  // An empty list stands for a plain name as well as for a call with empty parentheses. Code that
  // must tell `@no_inline` from `@no_inline()` has to look at `call` instead.
  llvm::ArrayRef<Operand> operands() const {
    return call ? call->operands : llvm::ArrayRef<Operand>();
  }
};

} // namespace

// Accepts null and answers null for it, so callers need no check of their own before asking.
const DeclRefNode *Q::BROX::LIT::asPlainName(const ExprNode *expr) {
  return llvm::dyn_cast_if_present<DeclRefNode>(expr);
}

/// A plain name or a call of one; nothing for any other expression.
static std::optional<WrittenDecorator> getWritten(const ExprNode *expr) {
  if (const DeclRefNode *ref = asPlainName(expr))
    return WrittenDecorator{ref->name.name, ref, nullptr};
  // A callee that is not a plain name, such as the attribute reference in `@a.b(1)`, falls through
  // to the empty result. FnSigDecorators::apply tells that case apart afterwards.
  if (const auto *call = llvm::dyn_cast<CallNode>(expr))
    if (const DeclRefNode *callee = asPlainName(call->callee))
      return WrittenDecorator{callee->name.name, callee, call};
  return std::nullopt;
}

bool Q::BROX::LIT::isPlainName(const ExprNode *expr, StringRef name) {
  const DeclRefNode *ref = asPlainName(expr);
  return ref && ref->name.name == name;
}

// Hands back the call itself so that callers can reach its operands. A bare `@name` does not
// match, so a decorator that may be written both ways needs isPlainName as well.
const CallNode *Q::BROX::LIT::asCallOf(const ExprNode *expr, StringRef name) {
  const auto *call = llvm::dyn_cast_if_present<CallNode>(expr);
  return call && isPlainName(call->callee, name) ? call : nullptr;
}

static bool isCallOf(const ExprNode *expr, StringRef name) {
  return asCallOf(expr, name) != nullptr;
}

// The name attribute is tested before its value is read, because a null StringAttr has no value to
// ask for.
static bool isKeyword(const Operand &operand, StringRef keyword) {
  return operand.unpackStyle == ArgUnpackStyle::kKeyword && operand.name &&
         operand.name.getValue() == keyword;
}

static bool isPositional(const Operand &operand) {
  return operand.unpackStyle == ArgUnpackStyle::kPositional;
}

/// The decoded text of a string literal, whose pieces are joined.
static std::string getStringValue(const StringLiteralNode &literal) {
  std::string value;
  // Each piece is decoded before it is joined, so an escape at the end of one is not read together
  // with the start of the next.
  for (StringRef spelling : literal.spellings)
    value += Lexer::getStringLiteralValue(spelling);
  return value;
}

static const StringLiteralNode *asStringLiteral(const ExprNode *expr) {
  return llvm::dyn_cast_if_present<StringLiteralNode>(expr);
}

// A callback that claims nothing. Failure means "not consumed", so a decorator offered to it stays
// with the pass that offered it.
mlir::LogicalResult Q::BROX::LIT::consumeNoDecorator(ExprNode *) {
  return mlir::failure();
}

//===----------------------------------------------------------------------===//
// Signature-time pass
//===----------------------------------------------------------------------===//

Decorators::Decorators(SharedState &state, ASTDecl &decl, bool reportUnconsumed)
    : state(state), decl(decl), reportUnconsumed(reportUnconsumed) {}

// Puts the decorators in source order and offers them in turn to the message, stability and
// doc_hidden handlers and last to `callback`. What nobody takes is either reported as one error or
// stored on the declaration, where applyBodyDecorators picks it up. The stability combinations are
// checked after the loop, because the marks they compare are set inside it.
void Decorators::applySignatureDecorators(
    llvm::ArrayRef<std::pair<ExprNode *, LexerCursor>> decorators,
    DecoratorCallback callback) {
  // The parser lists the decorator nearest to the declaration first; they
  // apply in the order they are written, so later ones win.
  // Ties keep the list's order: positions are unique in parsed source.
  llvm::SmallVector<std::pair<const char *, size_t>, 4> keys;
  keys.reserve(decorators.size());
  for (size_t i = 0; i < decorators.size(); ++i)
    keys.emplace_back(decorators[i].first->getRangeStart().getPointer(), i);
  // Pairs compare by source pointer first and by index second. With `@a` written above `@b` the
  // list holds b, a; the pointer of a is lower, so the keys become (a, 1), (b, 0) and `ordered`
  // ends up as a, b.
  llvm::sort(keys);
  llvm::SmallVector<ExprNode *, 4> ordered;
  ordered.reserve(decorators.size());
  for (const auto &key : keys)
    ordered.push_back(decorators[key.second].first);

  // The two setters differ in the attribute they write and nothing else, which lets
  // handleMessageDecorator do the parsing for both decorators.
  auto setDeprecation = [](StabilityDecoratorInterface op,
                           mlir::StringAttr message,
                           mlir::StringAttr replacement) {
    op.setDeprecationInfoAttr(DeprecationInfoAttr::get(message, replacement));
  };
  auto setUnavailable = [](StabilityDecoratorInterface op,
                           mlir::StringAttr message,
                           mlir::StringAttr replacement) {
    op.setUnavailableInfoAttr(UnavailableInfoAttr::get(message, replacement));
  };
  // Passed for "unavailable" alone. "deprecated" has no such check and may stand on whatever
  // declaration implements StabilityDecoratorInterface.
  auto onlyFunctions = [this](mlir::Operation *op,
                              ExprNode *expr) -> mlir::LogicalResult {
    if (llvm::isa<FnOp>(op))
      return mlir::success();
    state.emitError(expr->getLoc(),
                    "@unavailable can only be applied to functions and "
                    "methods");
    return mlir::failure();
  };

  llvm::SmallVector<ExprNode *, 2> unconsumed;
  for (ExprNode *expr : ordered) {
    // True means the decorator was recognized, even if an error was reported for it. A malformed
    // `@deprecated` is therefore not offered further and not reported a second time as
    // unsupported.
    if (handleMessageDecorator(expr, decl, "deprecated", setDeprecation))
      continue;
    if (handleMessageDecorator(expr, decl, "unavailable", setUnavailable,
                               onlyFunctions))
      continue;
    // applyStable reports its own errors and returns nothing, so both spellings count as consumed
    // whatever the outcome.
    if (isPlainName(expr, "stable") || isCallOf(expr, "stable")) {
      applyStable(expr);
      continue;
    }
    // On a declaration other than an alias or a struct field this gives false. The decorator then
    // goes to `callback` and, if unclaimed there, may reach the body pass, whose list of known
    // names contains it.
    if (applyDocHidden(expr))
      continue;
    if (mlir::failed(callback(expr)))
      unconsumed.push_back(expr);
  }

  // One error covers the unclaimed decorators together: its range runs from the start of the first
  // to the end of the last, including consumed ones that stand between them. Nothing is stored for
  // the body pass in this case.
  if (!unconsumed.empty() && reportUnconsumed) {
    state.emitError(unconsumed.front()->getLoc(),
                    "decorator on this statement is unsupported; remove, "
                    "replace, or correct the decorator")
        << Q::SourceRange(unconsumed.front()->getRangeStart(),
                          unconsumed.back()->getRangeEnd());
    return;
  }
  // `ordered` may be empty, and front() of an empty vector is not allowed, so the declaration's
  // own position serves then.
  checkStabilityCombinations(ordered.empty() ? decl.getLoc()
                                             : ordered.front()->getLoc());
  // Reached with unclaimed decorators only when reportUnconsumed is false. They are stored in
  // written order, which is the order in which applyBodyDecorators evaluates them.
  decl.setBodyDecorators(unconsumed);
}

// Reads the marks from the operation, not from the decorator list, so it must run after the
// setters. The three pairs are tested independently: a declaration that carries all three marks
// gets three errors.
void Decorators::checkStabilityCombinations(SMLoc loc) {
  auto op = decl.getOpAs<StabilityDecoratorInterface>();
  if (!op)
    return;
  bool stable = op.getHasStableDecorator();
  bool deprecated = static_cast<bool>(op.getDeprecationInfoAttr());
  bool unavailable = static_cast<bool>(op.getUnavailableInfoAttr());
  if (stable && deprecated)
    state.emitError(loc, "@deprecated and @stable cannot be used together");
  if (unavailable && deprecated)
    state.emitError(loc,
                    "@unavailable and @deprecated cannot be used together");
  if (unavailable && stable)
    state.emitError(loc, "@unavailable and @stable cannot be used together");
}

// Takes the plain name alone, so `@doc_hidden()` is not consumed. The result tells whether a flag
// was set, unlike handleMessageDecorator, which also gives true after an error.
bool Decorators::applyDocHidden(ExprNode *expr) {
  if (!isPlainName(expr, "doc_hidden"))
    return false;
  // The operation may be absent; the casts below accept null, and the decorator then stays
  // unconsumed.
  mlir::Operation *op = decl.getOp();
  if (auto alias = llvm::dyn_cast_if_present<AliasDeclOp>(op)) {
    alias.setHasDocHiddenDecorator(true);
    return true;
  }
  if (auto field = llvm::dyn_cast_if_present<StructFieldOp>(op)) {
    field.setIsDocHidden(true);
    return true;
  }
  return false;
}

/// The name a message built from `use` gives the decorated declaration.
static std::string getUseDisplayName(mlir::Operation *op) {
  if (auto fn = llvm::dyn_cast<FnOp>(op)) {
    std::optional<StringRef> source = fn.getSourceName();
    return source ? source->str() : std::string("<anonymous function>");
  }
  if (auto alias = llvm::dyn_cast<AliasDeclOp>(op))
    return Q::BROX::demangleParameterName(alias.getName().getValue(),
                                          /*dropQualifier=*/false)
        .str();
  // Stands last because it is the most general test: an operation with its own case above would
  // lose its readable name if it were caught here first.
  if (auto symbol = llvm::dyn_cast<mlir::SymbolOpInterface>(op))
    return symbol.getName().str();
  // An operation kind that is to accept `use` must either be a symbol or get a case above, or the
  // process ends here.
  llvm::report_fatal_error("unexpected declaration for a message decorator");
}

// The result says whether `expr` is the decorator `name`, not whether it was valid: it stays true
// after an error. The setter runs at most once, on success, and gets a null replacement when the
// decorator gave a plain message.
bool Decorators::handleMessageDecorator(ExprNode *expr, ASTDecl &decl,
                                        StringRef name, MessageSetter setter,
                                        MessageCheck check) {
  SharedState &state = decl.getState();
  // The bare name lacks its required argument. The fix-it adds it behind the name, turning
  // `@deprecated` into `@deprecated("insert deprecated message here")`.
  if (isPlainName(expr, name)) {
    state.emitError(
        expr->getLoc(),
        llvm::formatv("@{0} requires a reason message or a replacement symbol "
                      "(with 'use')",
                      name))
        << Q::FixIt::insertAfterToken(
               expr->getRangeEnd(),
               llvm::formatv("(\"insert {0} message here\")", name).str(),
               state);
    return true;
  }
  if (!isCallOf(expr, name))
    return false;
  const auto *call = llvm::cast<CallNode>(expr);

  auto op = decl.getOpAs<StabilityDecoratorInterface>();
  // The setter writes through this interface, so a declaration without it is turned away before
  // the operands are looked at.
  if (!op) {
    state.emitError(expr->getLoc(), "@")
        << name << " decorator is not supported on this declaration";
    return true;
  }
  // The check reports its own error, so a failure needs no further message. Without a check, an
  // operation that has the interface is accepted.
  if (check && mlir::failed(check(op.getOperation(), expr)))
    return true;
  if (call->operands.size() != 1) {
    state.emitError(expr->getLoc(),
                    llvm::formatv("@{0} accepts either a reason message or a "
                                  "replacement symbol (with 'use')",
                                  name));
    return true;
  }
  mlir::MLIRContext *context = state.getContext();
  const Operand &operand = call->operands.front();
  // `@deprecated("text")` and `@deprecated(reason="text")` mean the same. The text must be a
  // literal because it is read from the syntax tree and not evaluated.
  if (isPositional(operand) || isKeyword(operand, "reason")) {
    const StringLiteralNode *literal = asStringLiteral(operand.expr);
    if (!literal) {
      state.emitError(operand.expr->getLoc(),
                      "'reason' argument must be a string literal");
      return true;
    }
    setter(op, mlir::StringAttr::get(context, getStringValue(*literal)), {});
    return true;
  }
  if (isKeyword(operand, "use")) {
    const DeclRefNode *useName = asPlainName(operand.expr);
    if (!useName) {
      state.emitError(operand.expr->getLoc(), "'use' must reference a symbol");
      return true;
    }
    // For a method the search covers its parent declaration and nothing outside it, so `use=other`
    // finds a sibling method but not a module-level `other`. For other declarations it starts at
    // the parent and goes outward.
    ASTDecl *methodParent = decl.tryGetMethodParentDecl();
    ASTDecl *scope = methodParent ? methodParent : decl.getParent();
    DeclLookupResult found = state.lookupAndResolveDecl(
        useName->name.name, useName->getLoc(), scope,
        /*lookInParents=*/!methodParent, /*resolveAllFound=*/true);
    // A failed lookup ends quietly, whereas a name that simply does not exist gets its error
    // below.
    if (found.isFailed())
      return true;
    if (!found.isFound() || found.getDecls().empty()) {
      state.emitError(useName->getLoc(), "cannot reference unknown value '")
          << useName->name.name << "'";
      return true;
    }
    std::string display = getUseDisplayName(op.getOperation());
    // With `@deprecated(use=new_fn)` on `old_fn` the message becomes "'old_fn' is deprecated, use
    // 'new_fn' instead". The replacement is stored as the written name; the declaration found
    // above only proves that it exists.
    setter(op,
           mlir::StringAttr::get(
               context, llvm::formatv("'{0}' is {1}, use '{2}' instead",
                                      display, name, useName->name.name)
                            .str()),
           mlir::StringAttr::get(context, useName->name.name));
    return true;
  }
  // What is left is a keyword other than `reason` and `use`, or an operand that is neither
  // positional nor a keyword.
  state.emitError(expr->getLoc(),
                  llvm::formatv("{0} must specify either a message or a "
                                "symbol (with the 'use' argument)",
                                name));
  return true;
}

/// Digits first, then digits, '.' and ASCII letters: "1.0", "2.0rc1".
static bool isVersionString(StringRef text) {
  // The test for empty text must come first, because front() needs a character. "v1.0" fails at
  // its first character and "1.0-rc" at the dash.
  return !text.empty() && llvm::isDigit(text.front()) &&
         llvm::all_of(text, [](char c) {
           return llvm::isDigit(c) || c == '.' || llvm::isAlpha(c);
         });
}

// Without parentheses the declaration is marked with no version. With them exactly one keyword
// operand is required, so `@stable()` is an error and not another spelling of `@stable`.
void Decorators::applyStable(ExprNode *expr) {
  const auto *call = llvm::dyn_cast<CallNode>(expr);
  if (!call) {
    markStable(expr->getLoc(), {});
    return;
  }
  if (call->operands.size() != 1) {
    state.emitError(call->getLoc(), "@stable accepts only one argument, either "
                                    "'since' or 'recursive'");
    return;
  }
  const Operand &operand = call->operands.front();
  if (isPositional(operand)) {
    state.emitError(operand.expr->getLoc(),
                    "@stable requires a keyword argument ('since' or "
                    "'recursive'), not a positional argument");
    return;
  }
  if (isKeyword(operand, "recursive")) {
    // `recursive` leads to no mark here: a literal True is reported as belonging to import
    // statements, and anything else as not being True.
    const auto *literal = llvm::dyn_cast<BoolLiteralNode>(operand.expr);
    if (literal && literal->value)
      state.emitError(expr->getLoc(),
                      "@stable(recursive=True) is only valid on import "
                      "statements");
    else
      state.emitError(operand.expr->getLoc(),
                      "'recursive' argument to @stable must be True");
    return;
  }
  if (isKeyword(operand, "since")) {
    const StringLiteralNode *literal = asStringLiteral(operand.expr);
    if (!literal) {
      state.emitError(operand.expr->getLoc(),
                      "'since' argument must be a string literal");
      return;
    }
    std::string version = getStringValue(*literal);
    if (!isVersionString(version)) {
      state.emitError(operand.expr->getLoc(),
                      "'since' argument must be a valid version string (e.g. "
                      "\"1.0\", \"1.2.3\", \"2.0rc1\")");
      return;
    }
    markStable(expr->getLoc(),
               mlir::StringAttr::get(state.getContext(), version));
    return;
  }
  state.emitError(operand.expr->getLoc(),
                  "@stable only accepts keyword arguments 'since' or "
                  "'recursive'");
}

void Decorators::markStable(SMLoc loc, mlir::StringAttr version) {
  auto op = decl.getOpAs<StabilityDecoratorInterface>();
  if (!op) {
    state.emitError(loc, "@stable decorator is not supported on this "
                         "declaration");
    return;
  }
  // Runs before the flag is written, so a member that the check turns down stays unmarked.
  if (checkStableMemberInUnstableParent(decl, loc, state))
    return;
  op.setHasStableDecorator(true);
  // `@stable` without `since` passes a null version, and the version attribute is then left alone.
  if (version)
    op.setStableSinceVersionAttr(version);
}

//===----------------------------------------------------------------------===//
// Body-time pass
//===----------------------------------------------------------------------===//

/// The compiler decorators later passes read, in the order they are known.
static constexpr StringRef kCompilerDecorators[] = {
    "doc_hidden",
    "lldb_formatter_wrapping_type",
    "register_internal",
    "register_shape_function",
    "enforce_io_param",
    "register",
    "elementwise",
    "view_kernel",
    "mutable"};

/// A call of a decorator with arguments: the callee, then at most six
/// arguments.
static constexpr size_t kMaxApplyOperands = 7;

/// The name of the decorator `expr` and the kind of declaration that alone
/// takes it, for the decorators that the resolver of structs and traits
/// applies; none for any other.
static std::optional<std::pair<llvm::StringRef, llvm::StringRef>>
getDecoratorOwner(const ExprNode *expr) {
  // The table is static, so the text references in the result stay valid after the function
  // returns.
  static constexpr std::pair<llvm::StringLiteral, llvm::StringLiteral>
      kOwned[] = {{"fieldwise_init", "structs"},
                  {"align", "structs"},
                  {"explicit_destroy", "structs and traits"}};
  for (const auto &[name, owner] : kOwned)
    if (isPlainName(expr, name) || asCallOf(expr, name))
      return std::pair<llvm::StringRef, llvm::StringRef>(name, owner);
  return std::nullopt;
}

// Works on the list that applySignatureDecorators stored. `callback` takes its share first; the
// rest is evaluated as compile-time values and written to the operation as one attribute. An
// erroneous declaration is skipped, so it gets no follow-up errors from here.
void Decorators::applyBodyDecorators(DecoratorCallback callback) {
  if (decl.isErroneous())
    return;
  llvm::SmallVector<ExprNode *, 2> kept;
  for (ExprNode *expr : decl.getBodyDecorators())
    if (mlir::failed(callback(expr)))
      kept.push_back(expr);

  IREmitter emitter(decl, EC_Decorator);
  llvm::SmallVector<mlir::TypedAttr, 2> values;
  for (ExprNode *expr : kept) {
    // A decorator that only a struct or a trait takes names no value, so
    // on a function it would be looked up as an unknown name.
    auto owned = decl.getOpAs<FnOp>() ? getDecoratorOwner(expr) : std::nullopt;
    if (owned) {
      const auto *call = llvm::dyn_cast<CallNode>(expr);
      state.emitError(call ? call->callee->getLoc() : expr->getLoc(), "'@")
          << owned->first << "' applies only to " << owned->second
          << "; remove it" << expr->getRange();
      continue;
    }
    PValue value = emitter.emitExprPValue(expr, EC_Decorator);
    // The value must be tested before get() is used for the size check. A decorator that fails
    // either test adds nothing to the stored list.
    if (!value || !checkComptimeValueSize(state, value.get(), expr->getLoc(),
                                          expr->getRange()))
      continue;
    mlir::TypedAttr attr = value.get();
    // A function that is named but not called carries its symbol in its type. The symbol is what
    // gets stored, so plain and called decorators can both be traced to a symbol by
    // extractDecoratorName.
    if (auto literal =
            llvm::dyn_cast<FnLiteralTypeGeneratorType>(attr.getType()))
      attr = literal.getSymbolConstantAttr();
    std::optional<StringRef> name = extractDecoratorName(attr);
    bool known = name && llvm::is_contained(kCompilerDecorators, *name);
    auto op = llvm::dyn_cast<ParamOperatorAttr>(attr);
    // A value that is no parameter operator passes this test, and its name alone decides. Among
    // operators only `apply`, a call of the decorator, is accepted.
    bool plain = !op || (op.getOpcode() == POC::apply &&
                         op.getOperands().size() < kMaxApplyOperands);
    if (!known || !plain)
      state.emitError(expr->getLoc(), "unsupported compiler decorator")
          << expr->getRange();
    values.push_back(attr);
  }
  // The attribute is written once, after the loop, with the values in the order in which the
  // decorators were visited.
  if (auto op = decl.getOpAs<ASTDeclInterface>())
    op.setDecoratorsAttr(DecoratorsAttr::get(state.getContext(), values));
}

/// The leaf of `symbol` before any parameter list of the name.
static StringRef getDecoratorLeafName(SymbolConstantAttr symbol) {
  StringRef leaf = symbol.getSymbol().getLeafReference().getValue();
  // find_first_of gives npos when there is no bracket, and take_front then returns the whole text.
  // So "register" stays as it is, and "register[x](y)" is cut to "register".
  return leaf.take_front(leaf.find_first_of("(["));
}

// Recognizes three shapes in turn: a symbol, a value whose type is a function literal, and an
// `apply` whose first operand is a symbol. Everything else gives none. The null test has to come
// first, because getType() cannot be asked of a null attribute.
std::optional<StringRef>
Q::BROX::LIT::extractDecoratorName(mlir::TypedAttr value) {
  if (!value)
    return std::nullopt;
  if (auto symbol = llvm::dyn_cast<SymbolConstantAttr>(value))
    return getDecoratorLeafName(symbol);
  if (auto literal =
          llvm::dyn_cast<FnLiteralTypeGeneratorType>(value.getType()))
    if (SymbolConstantAttr symbol = literal.getSymbolConstantAttr())
      return getDecoratorLeafName(symbol);
  if (auto op = llvm::dyn_cast<ParamOperatorAttr>(value))
    if (op.getOpcode() == POC::apply && !op.getOperands().empty())
      if (auto symbol =
              llvm::dyn_cast<SymbolConstantAttr>(op.getOperands().front()))
        return getDecoratorLeafName(symbol);
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Struct decorators
//===----------------------------------------------------------------------===//

/// Whether `fn` takes exactly the stored fields, in order, by value or by
/// reference to them.
static bool isFieldwiseInitializer(FnOp fn,
                                   llvm::ArrayRef<StructFieldOp> fields) {
  FnTypeGeneratorType generator = fn.getFuncTypeGenerator();
  if (!generator)
    return false;
  FuncType body = generator.getBody();
  llvm::ArrayRef<mlir::Type> args = body.getArguments();
  llvm::ArrayRef<ArgConvention> conventions = body.getArgConventions();
  // The smaller size keeps both arrays within bounds in the loops below.
  size_t count = std::min(args.size(), conventions.size());
  // Result and error slots at the end are no values the caller passes. The conventions owned,
  // owned, byref_result leave a count of 2, which is then compared with the fields. A slot that
  // stands before a value is not trimmed and is turned down by the switch.
  while (count > 0 && (conventions[count - 1] == ArgConvention::byref_result ||
                       conventions[count - 1] == ArgConvention::byref_error))
    --count;
  // For a struct without fields the count must be 0, so an initializer that has nothing but
  // trailing result or error slots matches.
  if (count != fields.size())
    return false;
  for (size_t i = 0; i < count; ++i) {
    // A variadic argument takes a varying number of values, so it cannot stand for a single field.
    if (body.isAnyVarArg(i))
      return false;
    ASTType type(args[i]);
    switch (conventions[i]) {
    // Under these conventions the argument's type is compared with the field's type directly.
    case ArgConvention::read:
    case ArgConvention::owned:
    case ArgConvention::ref:
    case ArgConvention::mutref:
      break;
    // Here the argument's type is a reference, so the type it refers to is compared with the
    // field's type.
    case ArgConvention::read_mem:
    case ArgConvention::owned_in_mem:
    case ArgConvention::deinit_mem:
      type = type.getReferenceElementType();
      break;
    default:
      return false;
    }
    StructFieldOp field = fields[i];
    // A null type is turned down before the comparison. Comparing canonical types lets two
    // spellings of the same type match.
    if (!type || !type.isEqualCanon(ASTType(field.getType())))
      return false;
  }
  return true;
}

// Adds the fieldwise initializer unless the struct declares one of the same shape itself. The
// fields are read from the struct's body, so they must be there before this runs, and `implicit`
// takes effect only after the synthesis has succeeded.
void StructDecorators::processFieldwiseInitDecorator(SMLoc loc, bool implicit) {
  auto structOp = structDecl.getOpAs<StructDeclOp>();
  assert(structOp && "fieldwise_init decorates a struct");
  llvm::SmallVector<StructFieldOp, 4> fields(
      structOp.getBody()->getOps<StructFieldOp>());
  DeclLookupResult found =
      state.lookupAndResolveDecl("__init__", structDecl.getLoc(), &structDecl,
                                 /*lookInParents=*/false,
                                 /*resolveAllFound=*/true);
  // A failed lookup skips the search for a clash, and the synthesis still goes ahead. The lookup
  // stays within the struct, so an `__init__` of an outer scope does not count.
  if (!found.isFailed()) {
    for (ASTDecl *init : found.getDecls()) {
      auto fn = init->getOpAs<FnOp>();
      if (!fn || !isFieldwiseInitializer(fn, fields))
        continue;
      ZarnInflightDiag diag = state.emitError(loc, "'");
      diag << structOp.getSymName()
           << "' has an explicitly declared fieldwise initializer";
      diag.attachNote(*init) << "initializer declared here";
      // Leaves without synthesizing, as a second initializer with the same arguments would clash
      // with the declared one.
      return;
    }
  }
  FnOp synthesized = StructEmitter(structDecl).synthesizeFieldwiseInit();
  if (!synthesized || !implicit)
    return;
  // An implicit conversion starts from a single value, so the struct must have exactly one field.
  // With two fields the initializer is still added, but it stays explicit and the error below is
  // reported.
  if (fields.size() == 1) {
    synthesized.setImplicitConversion(ImplicitConversionKind::implicit);
    return;
  }
  state.emitError(loc, "@fieldwise_init(\"implicit\") is only valid on "
                       "structs with a single field");
}

std::function<mlir::InFlightDiagnostic()>
Q::BROX::LIT::silenceErrors(mlir::MLIRContext *context) {
  // An InFlightDiagnostic reports itself when it is destroyed; abandoning it before it is handed
  // out keeps it quiet. The lambda holds the context as a pointer, so the context must outlive the
  // returned function.
  return [context] {
    mlir::InFlightDiagnostic diag =
        mlir::emitError(mlir::UnknownLoc::get(context));
    diag.abandon();
    return diag;
  };
}

//===----------------------------------------------------------------------===//
// Function decorators
//===----------------------------------------------------------------------===//

bool Q::BROX::LIT::trySetLinkageName(SMLoc loc, ASTDecl &decl,
                                     Q::BROX::LinkageNameAttr name) {
  // True means that a conflict was reported, not that the name was set. A first name, the same
  // name given again and a declaration that is no function all give false.
  auto fn = decl.getOpAs<FnOp>();
  if (!fn)
    return false;
  if (Q::BROX::LinkageNameAttr existing = fn.getLinkageNameAttr()) {
    if (existing == name)
      return false;
    decl.getState().emitError(loc, "function has conflicting linkage name "
                                   "from a previous @__name or @export "
                                   "decorator");
    return true;
  }
  fn.setLinkageNameAttr(name);
  return false;
}

FnSigDecorators::FnSigDecorators(ASTDecl &fnDecl, ASTDecl &scope,
                                 SharedState &state, StringRef name,
                                 TypeCheckedFnSignature &signature)
    : state(state), fnDecl(fnDecl), scope(scope), fn(fnDecl.getOpAs<FnOp>()),
      name(name), signature(signature) {
  assert(fn && "function decorators decorate a function");
}

namespace {

/// The work of one function decorator; the class keeps the state.
class FnDecoratorApplier {
public:
  FnDecoratorApplier(FnSigDecorators &owner, SharedState &state,
                     ASTDecl &fnDecl, ASTDecl &scope, FnOp fn, StringRef name,
                     TypeCheckedFnSignature &signature,
                     llvm::SmallVectorImpl<mlir::ArrayAttr> &argMetadata,
                     llvm::SmallVectorImpl<mlir::Attribute> &fnMetadata,
                     const WrittenDecorator &written, const ExprNode *expr)
      : owner(owner), state(state), fnDecl(fnDecl), scope(scope), fn(fn),
        name(name), signature(signature), argMetadata(argMetadata),
        fnMetadata(fnMetadata), written(written), expr(expr),
        loc(expr->getLoc()) {}

  mlir::LogicalResult dispatch();

private:
  void applyArgumentless(llvm::function_ref<void()> action);
  void applyAlwaysInline();
  void applyImplicit();
  void applyExtern();
  void applyExportLike(bool isExport);
  void applyLLVMArgMetadata();
  void applyCopyOrMoveCapture(bool isMove);
  void applyChangesInterior();

  // Returns a reference on purpose: `args().effects |= ...` in the handlers has to change the
  // signature itself and not a copy.
  ParsedArgumentList &args() { return signature.getArgList(); }

  FnSigDecorators &owner;
  SharedState &state;
  ASTDecl &fnDecl;
  ASTDecl &scope;
  FnOp fn;
  StringRef name;
  TypeCheckedFnSignature &signature;
  // This list and fnMetadata belong to the FnSigDecorators object, not to this short-lived one.
  // Entries can so gather over several decorators until finalize() writes them to the operation.
  llvm::SmallVectorImpl<mlir::ArrayAttr> &argMetadata;
  llvm::SmallVectorImpl<mlir::Attribute> &fnMetadata;
  // Refers to a local of FnSigDecorators::apply, so this object must not outlive that call.
  const WrittenDecorator &written;
  const ExprNode *expr;
  SMLoc loc;
};

} // namespace

// Runs `action` for the plain name alone. Empty parentheses are refused too: `@no_inline()` is a
// call, so it gets the error and sets no inline level.
void FnDecoratorApplier::applyArgumentless(llvm::function_ref<void()> action) {
  if (!written.call) {
    action();
    return;
  }
  Q::SourceRange removed = Q::SourceRange::getByteLevel(
      written.nameNode->getRangeStart(),
      SMLoc::getFromPointer(written.call->rParenLoc.getPointer() + 1));
  state.emitError(loc, "'@")
      << written.name << "' cannot have arguments" << Q::FixIt::remove(removed);
}

void FnDecoratorApplier::applyAlwaysInline() {
  llvm::ArrayRef<Operand> operands = written.operands();
  // `@always_inline` and `@always_inline()` are the same here, since operands() is empty for both.
  if (operands.empty()) {
    fn.setInlineLevel(InlineLevel::AlwaysInline);
    return;
  }
  if (operands.size() > 1) {
    state.emitError(loc,
                    "'@always_inline' decorator takes 0 or 1 arguments, found ")
        << std::to_string(operands.size());
    return;
  }
  if (operands.front().isPositionalStringLiteral("nodebug"))
    fn.setInlineLevel(InlineLevel::AlwaysInlineNoDebug);
  else if (operands.front().isPositionalStringLiteral("builtin"))
    fn.setInlineLevel(InlineLevel::AlwaysInlineBuiltin);
  else
    state.emitError(loc, "'@always_inline' operand must be \"nodebug\" or "
                         "\"builtin\"");
}

void FnDecoratorApplier::applyImplicit() {
  llvm::ArrayRef<Operand> operands = written.operands();
  if (operands.size() >= 2) {
    state.emitError(loc, "'@implicit' decorator takes 0 or 1 arguments, found ")
        << std::to_string(operands.size());
    return;
  }
  ImplicitConversionKind kind = ImplicitConversionKind::implicit;
  if (operands.size() == 1) {
    const Operand &operand = operands.front();
    const auto *literal = llvm::dyn_cast<BoolLiteralNode>(operand.expr);
    // The value must be a literal because the conversion kind is chosen from the syntax tree,
    // without evaluating an expression.
    if (!isKeyword(operand, "deprecated") || !literal) {
      state.emitError(loc, "'@implicit' may only have a keyword argument "
                           "'deprecated' with literal boolean value");
      return;
    }
    // `@implicit(deprecated=False)` therefore means the same as a plain `@implicit`.
    if (literal->value)
      kind = ImplicitConversionKind::deprecated;
  }
  if (signature.getSpecialFunctionKind() != SpecialFunctionKind::kInit) {
    state.emitError(expr->getLoc(),
                    "'@implicit' may only be applied to '__init__' methods");
    return;
  }
  // One positional value argument; the others have defaults or are
  // variadic, and the synthesized result slots do not count.
  bool accepted = false;
  llvm::ArrayRef<ParsedArgument> parsed = args().args;
  // Walks from the last argument to the first; testing `i-- > 0` lets the unsigned index stop
  // after 0. For `(value, scale=2)` the default at index 1 is passed over and index 0 decides. For
  // `(a, b)` the loop breaks at b, and `accepted` stays false, as it does for an empty list.
  for (size_t i = parsed.size(); i-- > 0;) {
    const ParsedArgument &arg = parsed[i];
    if (arg.convention == ParsedArgument::RefResult)
      continue;
    if (i != 0) {
      if (!arg.initExpr && !arg.isVariadic())
        break;
      continue;
    }
    accepted = arg.kwArgHandling == ParsedArgument::PositionalOnly ||
               arg.kwArgHandling == ParsedArgument::PositionalOrKeyword;
  }
  if (!accepted) {
    state.emitError(fnDecl.getLoc(), "'@implicit' initializers must accept a "
                                     "single positional argument value");
    return;
  }
  fn.setImplicitConversion(kind);
}

void FnDecoratorApplier::applyExtern() {
  llvm::ArrayRef<Operand> operands = written.operands();
  // Exactly one operand also proves that the decorator was written as a call, which the uses of
  // `written.call` further down depend on.
  if (operands.size() != 1) {
    state.emitError(loc, "'@extern' requires 1 argument");
    return;
  }
  const Operand &operand = operands.front();
  const StringLiteralNode *literal = asStringLiteral(operand.expr);
  if (!isPositional(operand) || !literal) {
    state.emitError(operand.loc, "'@extern' requires a string literal "
                                 "argument");
    return;
  }
  // The op's own parameters are only written once the head is complete.
  if (!signature.getParamList().getParams().empty() ||
      !fn.getParams().empty()) {
    state.emitError(written.call->getLoc(),
                    "'@extern' cannot be applied to a function with "
                    "parameters");
    return;
  }
  fn.setLinkageNameAttr(LinkageNameAttr::get(state.getContext(),
                                             getStringValue(*literal),
                                             /*mangle=*/false));
  ASTDecl *parent = fnDecl.getParent();
  if (parent &&
      llvm::isa_and_present<StructDeclOp, TraitDeclOp>(parent->getOp())) {
    state.emitError(written.call->getLoc(),
                    "'@extern' cannot be applied to a method");
    return;
  }
  // Reported without a return, so the function is still marked external and finalize() still
  // applies its rule for external functions.
  if (!args().abi)
    state.emitError(loc, "'@extern' requires an explicit 'abi()' effect on "
                         "the function");
  // finalize() reads this flag to turn down forced inlining and to set NoInline.
  fn.setExternal(true);
}

/// A method that changes `self` only inside one named interior, as a
/// list's element setter changes the elements and not the storage its
/// walks hold; the lifetime check ends only what lies inside that interior
/// and takes the method's word for it, hence unsafe.
void FnDecoratorApplier::applyChangesInterior() {
  llvm::ArrayRef<Operand> operands = written.operands();
  // The null pointer folds three failures into one message: a wrong number of operands, an operand
  // that is not positional, and one that is no string literal.
  const StringLiteralNode *literal =
      operands.size() == 1 && isPositional(operands.front())
          ? asStringLiteral(operands.front().expr)
          : nullptr;
  if (!literal) {
    state.emitError(loc, "'@__unsafe_changes_interior' requires the name "
                         "of an interior as its one string literal argument");
    return;
  }
  // The text is stored as written; nothing here checks that an interior of that name exists.
  fn->setAttr(
      kChangesInteriorAttrName,
      mlir::StringAttr::get(state.getContext(), getStringValue(*literal)));
}

// Serves both decorators. They share the reading of the operands and the setting of the linkage
// name, unmangled for `@export` and mangled for `@__name`. After that `@__name` is done, while
// `@export` goes on to the export kind, the ABI rules and the registration of the symbol.
void FnDecoratorApplier::applyExportLike(bool isExport) {
  StringRef display = isExport ? "@export" : "@__name";
  llvm::ArrayRef<Operand> operands = written.operands();
  if (operands.size() > 2) {
    state.emitError(loc, display) << " requires at most 2 arguments";
    return;
  }
  if (!isExport && operands.empty()) {
    state.emitError(loc, display) << " must have at least 1 argument";
    return;
  }
  mlir::MLIRContext *context = state.getContext();
  SMLoc callLoc = written.call ? written.call->getLoc() : loc;
  std::optional<std::string> abi;
  mlir::TypedAttr linkageText;
  for (const Operand &operand : operands) {
    const StringLiteralNode *literal = asStringLiteral(operand.expr);
    // Remembering the ABI here matters further down, where it adds the C effect to the signature
    // and turns on the checks for a C symbol. The operand may stand before or after the name.
    if (literal && isKeyword(operand, "ABI")) {
      abi = getStringValue(*literal);
      if (*abi != "C") {
        state.emitError(operand.expr->getLoc(),
                        "only \"C\" ABI is supported at the moment");
        return;
      }
      state.emitWarning(operand.expr->getLoc(),
                        "ABI=\"C\" is deprecated; use abi(\"C\") instead");
      continue;
    }
    // Turns down a literal given under another keyword, a non-literal name for `@export`, and a
    // non-literal that is not positional for `@__name`. The evaluation below is therefore reached
    // by `@__name` alone.
    if ((literal && !isPositional(operand)) || (!literal && isExport) ||
        (!literal && !isPositional(operand))) {
      state.emitError(callLoc, display)
          << " requires a string specifying the name of the exported symbol";
      return;
    }
    if (literal) {
      if (linkageText) {
        state.emitError(callLoc, display) << " must have at most 1 name "
                                             "argument";
        return;
      }
      linkageText = mlir::StringAttr::get(getStringValue(*literal),
                                          StringType::get(context));
      continue;
    }
    // The expression is evaluated in the function's parameter scope, so a computed name can refer
    // to the function's own parameters.
    IREmitter emitter(scope, EC_Decorator);
    CValue value = emitter.emitExprCValue(operand.expr, EC_Decorator);
    if (!value) {
      state.emitError(callLoc, display) << " requires a string specifying the "
                                           "linkage name of the symbol";
      return;
    }
    // A computed name stays a compile-time string expression; the
    // elaborator folds it to the symbol's text.
    mlir::TypedAttr text = emitter.emitStringExprAsDataToStr(
        value, operand.expr, callLoc, EC_Decorator);
    if (!text) {
      state.emitError(callLoc, "failure to create linkage name");
      return;
    }
    linkageText = text;
  }

  LinkageNameAttr linkage;
  // The name used by the checks below. Only a linkage name that is already plain text replaces the
  // source name; for a computed one the text is not known yet, so the source name stays.
  StringRef effective = name;
  if (linkageText) {
    linkage = LinkageNameAttr::get(linkageText, /*mangle=*/!isExport);
    if (auto text = llvm::dyn_cast<mlir::StringAttr>(linkageText))
      effective = text.getValue();
  }
  // `@export` on `main` ends here without an error and without setting the export kind.
  // `@export("main")` on another function is an error, and `@export("x")` on `main` is caught by
  // the next test.
  if (effective == "main") {
    if (name != "main")
      state.emitError(loc, "only 'main' can be exported as 'main'");
    return;
  }
  if (name == "main") {
    state.emitError(loc, "'main' can only be exported as 'main'");
    return;
  }
  // Comes before the export kind is set, so a function with conflicting names is not marked as
  // exported by this decorator.
  if (linkage && trySetLinkageName(loc, fnDecl, linkage))
    return;
  if (!isExport)
    return;
  fn.setExportKind(ExportKind::exported);
  // The deprecated ABI="C" operand adds the C effect itself. Without it the effect is expected in
  // the signature, and its absence gives a warning but does not stop the export.
  if (abi) {
    args().effects |= FnEffect::CABI;
    // `effective` is checked, so `@export("a-b", ABI="C")` fails whatever the function is called
    // in the source. The return keeps such a name from being registered.
    if (!Q::isCIdentifier(effective)) {
      state.emitError(loc, effective) << " is not a valid C identifier";
      return;
    }
    if (args().effects & FnEffect::Throws) {
      state.emitError(loc, "'abi(\"C\")' function may not be marked 'raises'; "
                           "remove 'raises' or use 'abi(\"Zarn\")'");
      return;
    }
  } else if (!args().abi) {
    state.emitWarning(loc, display)
        << " requires an explicit 'abi()' effect on the function";
  }
  (void)registerAndCheckExport(state, effective, loc);
}

void FnDecoratorApplier::applyLLVMArgMetadata() {
  llvm::ArrayRef<Operand> operands = written.operands();
  if (operands.empty()) {
    state.emitError(loc, "'@__llvm_arg_metadata' requires operands");
    return;
  }
  const Operand &first = operands.front();
  const DeclRefNode *argName = asPlainName(first.expr);
  if (!isPositional(first) || !argName) {
    state.emitError(first.loc, "First argument of '@__llvm_arg_metadata' must "
                               "be an argument name");
    return;
  }
  // A name alone has no metadata to attach, so it is accepted without effect and before the name
  // is looked up among the arguments.
  if (operands.size() == 1)
    return;
  llvm::ArrayRef<ParsedArgument> parsed = args().args;
  const auto *found = llvm::find_if(parsed, [&](const ParsedArgument &arg) {
    return arg.hasName() && arg.name.getValue() == argName->name.name;
  });
  if (found == parsed.end()) {
    state.emitError(first.loc, "Function decorated by '@__llvm_arg_metadata' "
                               "has no argument named '")
        << argName->name.name << "'";
    return;
  }
  // The first use fills in one empty array per argument, which keeps positions and arguments in
  // step. With three arguments and metadata on the second the list reads [], [entries], []. It
  // stays empty if the decorator is not used, and finalize() then writes nothing.
  if (argMetadata.empty())
    argMetadata.assign(parsed.size(),
                       mlir::ArrayAttr::get(state.getContext(), {}));
  // This is an assignment, so a later decorator for the same argument replaces the earlier
  // entries. The argument's name itself is dropped from the operands.
  argMetadata[found - parsed.begin()] =
      owner.getLLVMMetadataArray(operands.drop_front());
}

// Evaluates each named value in front of the function and declares the result under the same name
// in `scope`. Lookups that start there find the captured value before the outer one. The capture
// is also recorded on the function, together with the outer declaration it came from.
void FnDecoratorApplier::applyCopyOrMoveCapture(bool isMove) {
  llvm::ArrayRef<Operand> operands = written.operands();
  // After this test the decorator is known to be a call, so `written.call` may be used below.
  if (operands.empty()) {
    state.emitError(loc, "'@") << written.name << "' must have arguments";
    return;
  }
  ASTDecl *parent = fnDecl.getParent();
  SMLoc callLoc = written.call->getLoc();
  for (const Operand &operand : operands) {
    const DeclRefNode *captured = asPlainName(operand.expr);
    if (!captured) {
      state.emitError(operand.loc, "'@")
          << written.name << "' expected a declaration";
      continue;
    }
    StringRef capturedName = captured->name.name;
    // The search starts at the parent, so the function's own arguments and parameters cannot be
    // found in place of the outer value.
    DeclLookupResult found =
        state.lookupAndResolveDecl(capturedName, captured->getLoc(), parent,
                                   /*lookInParents=*/true,
                                   /*resolveAllFound=*/true);
    if (found.isFailed())
      continue;
    if (!found.isFound() || found.getDecls().empty()) {
      state.emitError(captured->getLoc(), "cannot capture unknown value '")
          << capturedName << "'";
      continue;
    }
    // A capture holds one value, and an overload set does not say which of its declarations is
    // meant.
    if (found.getDecls().size() > 1) {
      state.emitError(captured->getLoc(), "cannot capture overloaded value '")
          << capturedName << "'";
      continue;
    }
    // Without an enclosing function there is no code in which the capture could run. This holds
    // for the remaining operands as well, hence the return where the errors above continue.
    if (!fn->getParentOfType<FnOp>()) {
      state.emitError(captured->getLoc(), "'@")
          << written.name << "' decorator only applies to nested functions";
      return;
    }
    // Emitting in front of the function operation makes the capture part of the enclosing
    // function, at the place where the nested one is defined.
    mlir::OpBuilder before(fn);
    IREmitter emitter(*parent, before);
    // A move transfers the name's value, as writing the transfer operator
    // after it does.
    const ExprNode *capturedExpr = captured;
    if (isMove)
      capturedExpr = state.allocPersistent<UnaryOpNode>(
          ExprNode::kTransfer, captured->getRangeEnd(),
          const_cast<DeclRefNode *>(captured));
    RValue value = emitter.emitExprRValue(capturedExpr, EC_Capture);
    if (!value)
      return;
    ASTType type = value.getType();
    if (!isMove && !type.isTrivial(callLoc, state))
      state.emitError(callLoc, "TODO: @__copy_capture only works as intended "
                               "with trivial register-passable types");
    CValue materialised(value);
    // A compile-time value is first turned into a run-time one, in the form that suits its type:
    // one path for register-passable types, the other for the rest. Other values are captured as
    // they were emitted.
    if (value.getIfPValue()) {
      if (type.isRegisterPassable(callLoc, state))
        materialised = CValue(
            emitter.emitSRValue({AnyValue(value), captured}, EC_Capture, type));
      else
        materialised = CValue(
            emitter.emitMRValue({AnyValue(value), captured}, EC_Capture, type));
      if (!materialised)
        return;
    }
    // Both calls are needed: this one makes the name visible in `scope`, the next one records the
    // capture on the function.
    state.getDeclResolver().addFullyResolvedDecl(
        DeclValue(materialised), capturedName, scope.getLoc(), &scope);
    state.addCaptureToScope(
        fnDecl, found.getDecls().front(),
        Capture{AnyValue(materialised), CaptureConvention::Var, capturedName});
  }
}

// Chooses the handler by name. Success means that the name was recognized, even if the handler
// reported an error. Failure leaves the decorator to the caller, either because the name is
// unknown or because `@export` met a parametric function, which is then erroneous as well.
mlir::LogicalResult FnDecoratorApplier::dispatch() {
  StringRef decorator = written.name;
  if (decorator == "staticmethod") {
    applyArgumentless([&] {
      if (!fnDecl.tryGetMethodParentDecl())
        state.emitError(written.nameNode->getLoc(),
                        "only methods on structs may be declared static");
    });
    fn.setIsStatic(true);
    return mlir::success();
  }
  if (decorator == "always_inline") {
    applyAlwaysInline();
    return mlir::success();
  }
  if (decorator == "no_inline") {
    applyArgumentless([&] { fn.setInlineLevel(InlineLevel::NoInline); });
    return mlir::success();
  }
  if (decorator == "implicit") {
    applyImplicit();
    return mlir::success();
  }
  // Both spellings have the same effect; the older one also gets a warning with a fix-it for the
  // new name.
  if (decorator == "parameter" || decorator == "__parameter") {
    if (decorator == "parameter")
      state.emitWarning(written.nameNode->getLoc(),
                        "'@parameter' is deprecated; use '@__parameter'")
          << Q::FixIt::replaceToken(written.nameNode->getLoc(), "__parameter");
    applyArgumentless([&] { args().effects |= FnEffect::Capturing; });
    return mlir::success();
  }
  if (decorator == "export") {
    // An exported symbol stands for one function body, so a parameter that could take different
    // values is refused. A singleton type leaves nothing to choose, so such a parameter is passed
    // over.
    for (ParamDeclAttr param : signature.getParamList().getParams()) {
      if (ASTType(param.getType()).isSingleton(state))
        continue;
      state.emitError(loc, "@export can not be applied on parametric "
                           "functions");
      fnDecl.setErroneous();
      return mlir::failure();
    }
    applyExportLike(/*isExport=*/true);
    return mlir::success();
  }
  if (decorator == "__name") {
    applyExportLike(/*isExport=*/false);
    return mlir::success();
  }
  if (decorator == "extern") {
    applyExtern();
    return mlir::success();
  }
  if (decorator == "__copy_capture" || decorator == "__move_capture") {
    applyCopyOrMoveCapture(decorator == "__move_capture");
    return mlir::success();
  }
  if (decorator == "__llvm_metadata") {
    if (written.operands().empty()) {
      state.emitError(loc, "'@__llvm_metadata' requires operands");
      return mlir::success();
    }
    mlir::ArrayAttr entries = owner.getLLVMMetadataArray(written.operands());
    // Appending lets several `@__llvm_metadata` decorators on one function add up.
    fnMetadata.append(entries.begin(), entries.end());
    return mlir::success();
  }
  if (decorator == "__llvm_arg_metadata") {
    applyLLVMArgMetadata();
    return mlir::success();
  }
  if (decorator == "__allow_legacy_custom_self_type") {
    applyArgumentless([&] { signature.setLegacyCustomSelf(true); });
    return mlir::success();
  }
  if (decorator == "__unsafe_changes_interior") {
    applyChangesInterior();
    return mlir::success();
  }
  if (decorator == "__unsafe_nested_origins_read_only") {
    applyArgumentless([&] { signature.setNestedOriginsReadOnly(true); });
    return mlir::success();
  }
  return mlir::failure();
}

mlir::LogicalResult FnSigDecorators::apply(ExprNode *decorator) {
  std::optional<WrittenDecorator> written = getWritten(decorator);
  if (!written) {
    // A call through an attribute, as in `@a.b(1)`, is left unconsumed without an error, so the
    // caller can offer it elsewhere. Other shapes such as `@a.b` or `@f()()` are errors and mark
    // the function erroneous.
    if (llvm::isa<CallNode>(decorator) &&
        llvm::isa<AttributeRefNode>(llvm::cast<CallNode>(decorator)->callee))
      return mlir::failure();
    state.emitError(decorator->getLoc(), "invalid expression in decorator");
    fnDecl.setErroneous();
    return mlir::failure();
  }
  return FnDecoratorApplier(*this, state, fnDecl, scope, fn, name, signature,
                            argMetadata, fnMetadata, *written, decorator)
      .dispatch();
}

// Has to run after the last decorator was applied, because its rules compare what different
// decorators have set. Checking here makes the order of, say, `@extern` and `@always_inline`
// irrelevant.
void FnSigDecorators::finalize() {
  mlir::MLIRContext *context = state.getContext();
  if (fn.getExternal()) {
    InlineLevel level = fn.getInlineLevel();
    // Default and NoInline are compatible with an external function, and both end up as NoInline.
    // A forced level is reported and left as it is.
    if (level != InlineLevel::Default && level != InlineLevel::NoInline) {
      state.emitError(fn.getLoc(), "extern functions cannot be inlined");
      return;
    }
    fn.setInlineLevel(InlineLevel::NoInline);
  }
  // An exported function without a linkage name gets its source name, unmangled. Doing this last
  // lets a name given by `@__name` or `@export` come first, wherever it stands in the list.
  if (fn.getExportKind() == ExportKind::exported && !fn.getLinkageNameAttr())
    (void)trySetLinkageName(fnDecl.getLoc(), fnDecl,
                            LinkageNameAttr::get(context, name,
                                                 /*mangle=*/false));
  if (!argMetadata.empty())
    fn.setLLVMArgMetadataArrayAttr(mlir::ArrayAttr::get(
        context, llvm::ArrayRef<mlir::Attribute>(argMetadata.begin(),
                                                 argMetadata.end())));
  if (!fnMetadata.empty())
    fn.setLLVMMetadataArrayAttr(mlir::ArrayAttr::get(context, fnMetadata));
}

// Builds a flat list in which a key is followed by its value. A keyword operand gives its name and
// its evaluated value, a bare name gives a key with a unit attribute. `(a, b=3)` becomes the key
// a, unit, the key b, 3.
mlir::ArrayAttr
FnSigDecorators::getLLVMMetadataArray(llvm::ArrayRef<Operand> operands) {
  mlir::MLIRContext *context = state.getContext();
  IREmitter emitter(scope, EC_Decorator);
  llvm::SmallVector<mlir::Attribute, 6> entries;
  for (const Operand &operand : operands) {
    StringRef key;
    const ExprNode *valueExpr = nullptr;
    if (!isPositional(operand)) {
      if (!operand.name) {
        state.emitError(operand.loc, "LLVM metadata requires a name");
        continue;
      }
      key = operand.name.getValue();
      valueExpr = operand.expr;
    } else if (const DeclRefNode *keyName = asPlainName(operand.expr)) {
      key = keyName->name.name;
    } else {
      state.emitError(operand.loc, "Expected LLVM metadata name");
      continue;
    }
    // The key is not always the written text: a name that belongs to a compile-time alias is
    // replaced by the alias's value.
    entries.push_back(resolveMetadataKey(key));
    if (!valueExpr) {
      entries.push_back(mlir::UnitAttr::get(context));
      continue;
    }
    PValue value = emitter.emitExprPValue(valueExpr, EC_Decorator);
    if (value && checkComptimeValueSize(state, value.get(), valueExpr->getLoc(),
                                        valueExpr->getRange()))
      entries.push_back(value.get());
  }
  return mlir::ArrayAttr::get(context, entries);
}

/// What `scope` itself lists under `name`; a scope whose body is still being
/// read has its table already.
static llvm::ArrayRef<ASTDecl *> lookupOwnTable(const ASTDecl &scope,
                                                mlir::StringAttr name) {
  if (scope.getResolvedness() == DeclResolvedness::body)
    return scope.lookupInCurrentScope(name);
  // A scope without a table and a table without the name give the same empty result, so the caller
  // simply moves on to the next scope.
  if (ASTDecl::NameTable *table = scope.getNameTable())
    if (auto it = table->find(name); it != table->end())
      return it->second;
  return {};
}

// Walks outward, and the innermost scope that lists the name decides. An alias gives its value, an
// import is resolved and looked up once more, and another kind of declaration is an error. In the
// remaining cases the key's own text is returned, so the result is not null even after a report.
mlir::Attribute FnSigDecorators::resolveMetadataKey(StringRef key) {
  mlir::MLIRContext *context = state.getContext();
  mlir::StringAttr text = mlir::StringAttr::get(context, key);
  DeclResolver &resolver = state.getDeclResolver();
  // The function's own parameters are not visible: the search starts
  // outside the parameter scope and ends with the file module.
  for (ASTDecl *lookup = scope.getParent(); lookup;
       lookup = lookup->getParent()) {
    llvm::ArrayRef<ASTDecl *> found = lookupOwnTable(*lookup, text);
    if (found.empty()) {
      // The test comes after the lookup, so the file module's own names are still searched before
      // the walk ends there.
      if (lookup->getOpAs<FileModuleOp>())
        break;
      continue;
    }
    ASTDecl *decl = found.back();
    // An unresolved import says nothing yet about what the name stands for, so it has to be
    // resolved before the kind of declaration can be tested.
    if (decl->getOpAs<UnresolvedImportOp>()) {
      if (!resolver.resolve(decl, DeclResolvedness::body, fnDecl.getLoc())) {
        state.emitError(fnDecl.getLoc(), "cannot resolve comptime value '")
            << key << "' used in '@__llvm_metadata'";
        return text;
      }
      // The import put what it found in its place.
      found = lookupOwnTable(*lookup, text);
      if (found.empty())
        return text;
      decl = found.back();
    }
    if (auto alias = decl->getOpAs<AliasDeclOp>()) {
      // An alias gets its value from its own steps; one that fails there
      // has reported why.
      if (!resolver.resolve(decl, DeclResolvedness::body, fnDecl.getLoc()))
        return text;
      // An alias that was resolved but holds no value falls back to the text of the key.
      if (mlir::TypedAttr value = alias.getValueAttr())
        return value;
      return text;
    }
    state.emitError(fnDecl.getLoc(), "name '")
        << key << "' cannot be used in '@__llvm_metadata'";
    return text;
  }
  // A name found nowhere is an ordinary metadata key, so this is no error.
  return text;
}
