//===- ParserStmtsSimple.cpp - Simple and compile-time statements ---------===//
//
// Statements that fit on one line and own no suite (expression statements,
// `return`, `raise`, `assert`), and those that begin with `comptime` or
// its deprecated spellings.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Parse/StmtParser.h"

#include "BROX/ZarnParser/Emit/DLValues.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;
using Q::BROX::ArgConvention;
using Q::BROX::FnEffects;
using Q::BROX::FuncType;
using Q::BROX::SugarAttr;

// Run-time statements emit through an emitter made here, which carries both builders. The
// compile-time statements further down build theirs from a scope and a context code alone, so it
// has no builder to emit run-time code with.
IREmitter StmtParser::makeEmitter() {
  return IREmitter(*scope, builder, functionBuilder);
}

/// Whether the next token still belongs to a statement at `indentation`:
/// it is on the same line or begins a deeper line.
static bool continuesStatement(const Token &token, uint64_t indentation) {
  // End of file ends the statement, whatever indentation its token reports.
  if (token.is(Token::eof))
    return false;
  // For a `return` at indentation 4, a token on the next line at indentation 4 begins a new
  // statement and leaves the return bare, while one at indentation 8 is read as its operand.
  return !token.isFirstOnLine() ||
         uint64_t(token.getIndentation()) > indentation;
}

//===----------------------------------------------------------------------===//
// Decorators of compile-time statements
//===----------------------------------------------------------------------===//

/// Whether `node` is the plain name "parameter".
static bool isParameterDecorator(const ExprNode *node) {
  // A null node is accepted and answers false.
  const auto *ref = llvm::dyn_cast_if_present<DeclRefNode>(node);
  return ref && !ref->name.isBacktick && ref->name.name == "parameter";
}

// Works by reading the decorators a second time: the lexer goes back to `start`, parses the list
// and, with `restoreLexer`, returns to the token it stood on. Without `restoreLexer` it stays
// where the decorator list ended, so a caller that still needs the statement's own tokens must ask
// for the restore.
bool StmtParser::hasParameterDecorator(const LexerCursor &start,
                                       uint64_t indentation, bool reportOthers,
                                       bool restoreLexer,
                                       llvm::StringRef stmtName) {
  // Equal cursors mean the statement began at the current token, so no decorators were skipped on
  // the way to it.
  if (start.curPtr == lexer.getCursor().curPtr)
    return false;
  LexerCursor saved = lexer.getCursor();
  bool wasSilent = lexer.isSilent();
  // The decorators were lexed, and their lexical errors reported, when the
  // dispatcher skipped them.
  lexer.setSilent(true);
  lexer.restoreCursor(start);
  DecoratorList decorators = parseDecorators(indentation);
  // The earlier mode is put back rather than plain false, since a caller may itself be running the
  // lexer silently.
  lexer.setSilent(wasSilent);
  bool found = false;
  // The list holds the innermost decorator first; reports go in source order.
  for (const auto &entry : llvm::reverse(decorators)) {
    const ExprNode *decorator = entry.first;
    if (isParameterDecorator(decorator)) {
      found = true;
      // The scan goes on after a match, so other decorators beside `@parameter` are still reported
      // when `reportOthers` is set.
      continue;
    }
    if (!reportOthers)
      continue;
    ZarnInflightDiag diag = emitError(
        decorator->getRange().getStart(),
        "'" + stmtName +
            "' statement does not support decorators; remove the decorator");
    diag.addSourceRange(decorator->getRange());
  }
  if (restoreLexer)
    lexer.restoreCursor(saved);
  return found;
}

//===----------------------------------------------------------------------===//
// Expression statements
//===----------------------------------------------------------------------===//

/// Reads the deferred accesses in `value`, an unused statement value: a
/// getter runs, with its checks, as a call whose result is dropped does.
/// Null after a report.
static CValue readDeferredAccesses(CValue value, IREmitter &emitter) {
  // A value that is not a deferred access is handed back unchanged, and no load is emitted for it.
  DLValue deferred = value.getIfDLValue();
  if (!deferred)
    return value;
  // A tuple of places reads only the accesses among its elements: loading
  // it whole would copy every element.
  const ExprNode *node = deferred->getNode();
  if (llvm::isa_and_nonnull<TupleNode>(node)) {
    const auto &tuple = static_cast<const TupleDLValue &>(*deferred.get());
    // Tuples nest, so the walk is recursive: in `(a.x, (b.y, c))` the accesses `a.x` and `b.y` are
    // loaded if they are deferred, while a plain `c` is left untouched. The first element that
    // fails ends the walk with a null value.
    for (const ASTExprAnd<AnyValue> &element : tuple.getElements())
      if (CValue place = element.ir.getIfCValue())
        if (!readDeferredAccesses(place, emitter))
          return {};
    // The tuple itself is returned, not what was loaded from it, so the caller can still warn that
    // the whole tuple is unused.
    return value;
  }
  ExprDest dest(EC_ExprStatement);
  return deferred->emitLoad(dest, emitter);
}

// Answers true even when emission fails: the statement was already parsed by the caller, and a
// null value merely suppresses the warning about an unused result.
bool StmtParser::emitExprStmt(ExprNode *node) {
  IREmitter emitter = makeEmitter();
  CValue value = emitter.emitExprCValue(node, EC_ExprStatement);
  // Loading a deferred access emits code, so it is tried only where the emitter has a builder to
  // emit into.
  if (value && emitter.hasBuilder())
    value = readDeferredAccesses(value, emitter);
  // Tested again because the read above can itself fail and leave the value null.
  if (value)
    diagnoseIgnoredResult(node, value, state);
  return true;
}

/// Whether a value of `type` may be dropped without a word.
static bool isIgnorableType(ASTType type) {
  // A missing type and the type-check error type count as ignorable, so an expression that already
  // failed does not draw a second message about its result.
  if (!type || type.isNoneType() || type.isTypeCheckErrorType())
    return true;
  // Sugar is removed first so that a type reached through another spelling is judged by what it
  // stands for.
  mlir::Type stripped = Q::BROX::SugarAttr::strip(type.getMlirType());
  if (llvm::isa<Q::BROX::NeverType>(stripped))
    return true;
  // A struct type with parameter bindings is not ignorable, whatever its name; the names below are
  // compared only for structs without any.
  auto structType = llvm::dyn_cast<StructType>(stripped);
  if (!structType || !ASTType(structType).getParamBindings().empty())
    return false;
  llvm::StringRef name = structType.getName();
  return name == "object" || name == "NoneType" || name == "PythonObject";
}

// Gives at most one warning, trying the most specific first: a function named but not called, then
// a value that could be awaited, then any other unused value. The order matters because a later
// case would also accept the values of an earlier one.
void StmtParser::diagnoseIgnoredResult(const ExprNode *expr,
                                       const CValue &value,
                                       SharedState &state) {
  ASTType type = value.getRValueType();
  // An assignment has used its value and a type pattern is no computed result, so neither is
  // reported.
  if (isIgnorableType(type) || expr->getKind() == ExprNode::kAssign ||
      expr->getKind() == ExprNode::kTypePattern)
    return;
  Q::SourceRange range = expr->getRange();

  mlir::Type stripped = Q::BROX::SugarAttr::strip(type.getMlirType());
  if (llvm::isa<FnTypeGeneratorType, FnLiteralTypeGeneratorType>(stripped)) {
    FuncType function =
        FnOrFnLiteralTypeGeneratorType::get(stripped).getFuncType();
    bool throws =
        bitEnumContainsAny(function.getFnEffects(), FnEffects::throws);
    // Slots for the error and for a memory-only result are counted among the function's arguments
    // though no caller writes them. A function that raises and returns through memory has 2 such
    // arguments; if its list holds exactly 2, the user can call it with `()`.
    size_t hidden = (throws ? 1 : 0) + (function.hasMemoryOnlyResult() ? 1 : 0);
    // Both conditions are needed for the `()` advice: nothing is left for the user to pass, and
    // the call's own result could be dropped in turn without another warning.
    if (function.getArguments().size() == hidden &&
        isIgnorableType(function.getUserResultType())) {
      state.emitWarning(expr->getLoc(),
                        "function is not called; add '()' after name")
          << range << Q::FixIt::insertAfterToken(range.getEnd(), "()", state);
      return;
    }
  }

  // Awaitable types are recognised by their `__await__` member, not by a fixed list of types.
  if (state.typeHasMember(type.getDecl(state), "__await__", expr->getLoc())) {
    state.emitWarning(expr->getLoc(), "")
        << type << " value is not awaited; use 'await' to get its result"
        << range << Q::FixIt::insertBeforeToken(range.getStart(), "await ");
    return;
  }
  state.emitWarning(expr->getLoc(), "")
      << type << " value is unused; assign to '_' to discard the result"
      << range << Q::FixIt::insertBeforeToken(range.getStart(), "_ = ");
}

//===----------------------------------------------------------------------===//
// return
//===----------------------------------------------------------------------===//

/// `node` without the parentheses around it.
static const ExprNode *stripParens(const ExprNode *node) {
  // A loop, because parentheses nest: `((x))` gives `x`.
  while (const auto *paren = llvm::dyn_cast<ParenNode>(node))
    node = paren->subExpr;
  return node;
}

/// Reports a returned reference whose type `returned` differs from the
/// declared `expected` other than by a zero-cost conversion.
static void reportIncompatibleReturnedRef(SharedState &state,
                                          const ExprNode *expr,
                                          RefType returned, RefType expected) {
  // The message names a single difference, found by elimination: equal origins leave the address
  // space, origins that agree once mutability casts are removed leave the mutability, and anything
  // else is put down to the origin itself.
  ZarnInflightDiag diag = state.emitError(
      expr->getLoc(), "cannot return reference with incompatible ");
  if (returned.getOrigin() == expected.getOrigin()) {
    diag << "address space: " << returned.getAddressSpace() << " vs "
         << expected.getAddressSpace();
    return;
  }
  if (OriginMutCastAttr::strip(returned.getOrigin()) ==
      OriginMutCastAttr::strip(expected.getOrigin())) {
    diag << "origin mutability: " << returned.isMutable() << " vs "
         << expected.isMutable();
    return;
  }
  diag << "origin: '"
       << ASTType::getOriginAsString(returned.getOrigin(), &state) << "' vs '"
       << ASTType::getOriginAsString(expected.getOrigin(), &state) << "'";
}

/// The name of the argument of `fn` that the function owns and whose origin
/// `origin` lies in; none when it lies in no such argument.
static std::optional<llvm::StringRef>
findOwnedArgumentOf(FnOp fn, mlir::TypedAttr origin) {
  // Climbs from a part to the whole that contains it. An origin for field `b` of field `a` of
  // argument `x` takes two steps through the field bases and ends at the origin of `x`, which is
  // then looked up among the arguments.
  while (true) {
    // Sugar is stripped on both sides of the mutability cast because it can wrap the cast as well
    // as the origin inside it.
    mlir::TypedAttr stripped =
        SugarAttr::strip(OriginMutCastAttr::strip(SugarAttr::strip(origin)));
    if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(stripped)) {
      origin = interior.getBase();
    } else if (auto field = llvm::dyn_cast<OriginFieldAttr>(stripped)) {
      origin = field.getBase();
    } else {
      origin = stripped;
      break;
    }
  }
  FuncType fnType = fn.getFuncTypeGenerator().getBody();
  for (mlir::BlockArgument argument :
       fn.getBodyRegion().front().getArguments()) {
    unsigned index = argument.getArgNumber();
    // The entry block may have more arguments than the function type lists; the convention and the
    // name can only be asked for by an index within that list.
    if (index >= fnType.getArguments().size())
      break;
    ArgConvention convention = fnType.getArgConvention(index);
    // Just these two conventions mark an argument that the function owns in memory. A reference
    // into an argument of another convention is not refused here.
    if (convention != ArgConvention::owned_in_mem &&
        convention != ArgConvention::deinit_mem)
      continue;
    auto ref = llvm::dyn_cast<RefType>(argument.getType());
    if (ref && SugarAttr::strip(ref.getOrigin()) == origin)
      return fnType.getArgName(index);
  }
  return std::nullopt;
}

// Answers false only when the operand cannot be parsed. Errors of meaning are reported and answer
// true, since the statement's tokens have been consumed by then and parsing can go on with the
// next one.
bool StmtParser::parseReturnStmt(uint64_t indentation) {
  SMLoc returnLoc = consumeToken(Token::kw_return).getLoc();
  ExprNode *expr = nullptr;
  if (continuesStatement(getToken(), indentation) &&
      failed(parseExpressionList(expr, indentation, {})))
    return false;
  // Looked up after the operand is parsed, so a `return` outside a function still consumes its
  // whole statement before the report.
  auto fn = decl->getOpAs<FnOp>();
  if (!fn) {
    emitError(returnLoc, "'return' must be inside a function; move this into "
                         "a function body");
    return true;
  }
  IREmitter emitter = makeEmitter();
  std::optional<llvm::StringRef> namedResult = fn.getNamedResult();
  // A bare `return` either leaves at once, when the result already has its place, or goes on with
  // a synthetic None. That None then takes the same path as a written `return None`, including the
  // conversion to the declared result type and its errors.
  if (!expr) {
    // The return itself loads a named result, and stores None into a
    // result slot.
    if (namedResult ||
        (fn.getFuncTypeGenerator().getBody().hasMemoryOnlyResult() &&
         ASTType(getUserResultType(fn)).isNoneType())) {
      emitter.emitNormalReturn(returnLoc, mlir::Value(), /*endFunction=*/false);
      return true;
    }
    // A bare return gives None.
    expr = new (state.getAllocator()) SyntheticNode(
        returnLoc, AnyValue(PValue(mlir::TypedAttr(
                       Q::BROX::NoneAttr::get(state.getContext())))));
  }

  FuncType fnType = fn.getFuncTypeGenerator().getBody();
  ASTType resultType = getUserResultType(fn);
  bool memoryOnly = fnType.hasMemoryOnlyResult();
  std::optional<ExprDest> dest;
  // A memory-only result is written straight into the entry block's last argument, the result
  // slot. Otherwise the destination only gives the type wanted, and the value goes out with the
  // return operation below.
  if (memoryOnly) {
    mlir::Block &entry = fn.getBodyRegion().front();
    dest.emplace(
        LValue(MLValue(entry.getArgument(entry.getNumArguments() - 1))),
        EC_ReturnValue);
  } else {
    dest.emplace(resultType, EC_ReturnValue);
  }

  // Leaves the destination settled, whatever it received.
  auto settle = [&] {
    // Each way out between here and the plain `settle()` call further down must run this, failures
    // included; an early return added there has to do the same.
    if (dest->isSpecified())
      dest->resetForError(emitter);
  };
  AnyValue value;
  if (bitEnumContainsAny(fnType.getFnEffects(), FnEffects::refresult)) {
    // Null when the declared result type did not come out as a reference. The checks against it
    // are then skipped, and only the returned expression is examined.
    auto expected = llvm::dyn_cast<RefType>(resultType.getMlirType());
    // An argument the function owns is destroyed as the function returns.
    if (std::optional<llvm::StringRef> owned =
            expected ? findOwnedArgumentOf(fn, expected.getOrigin())
                     : std::nullopt) {
      state.emitError(expr->getLoc(), "cannot return a reference into '")
          << *owned
          << "', which the function owns and destroys as it returns; take '"
          << *owned << "' as 'ref' or 'mut', or return a value"
          << expr->getRange();
      return settle(), true;
    }
    // The expression is emitted with the type referred to as its context, and the reference is
    // taken from the outcome. The reference type itself is not the context, because the operand is
    // written as an ordinary expression.
    AnyValue referenced = emitter.emitExpr(
        expr, EC_ReturnValue,
        expected ? ASTType(expected.getElementType()) : ASTType());
    mlir::Value ref = emitter.emitRefValue({referenced, expr}, EC_ReturnValue);
    if (!ref)
      return settle(), true;
    auto returned = llvm::cast<RefType>(ref.getType());
    // A result whose origin could not be read was reported with it.
    if (expected && ASTType(expected.getElementType()).isTypeCheckErrorType())
      return settle(), true;
    // Only a definite Yes lets a differing type through; an answer that is not certain is reported
    // like a No.
    if (expected && !ASTType(returned).isEqualCanon(expected) &&
        IREmitter::canZeroCostConvert(returned, expected, state, *scope) !=
            Q::BROX::TriState::Yes) {
      reportIncompatibleReturnedRef(state, expr, returned, expected);
      return settle(), true;
    }
    // The result register, or the result slot of a raising function, holds
    // the reference itself.
    if (expected && returned != expected)
      ref = emitter.emitRebindOpIfNeeded(ref, expected, expr->getLoc());
    // From here the reference is handled as a plain register value. With a result slot it is
    // stored there now; without one it is converted and returned at the end of the method.
    value = AnyValue(SRValue(ref));
    if (memoryOnly)
      value = emitter.emitResult(value, expr, *dest);
  } else {
    value = emitter.emitExpr(expr, *dest);
  }
  if (!value)
    return settle(), true;

  // Parentheses do not hide the name: with a result named `out`, both `return out` and `return
  // (out)` are rejected. Other expressions are accepted and have already been emitted into the
  // destination.
  if (namedResult) {
    const auto *ref = llvm::dyn_cast<DeclRefNode>(stripParens(expr));
    if (ref && ref->name.name == *namedResult) {
      ZarnInflightDiag diag = emitError(
          returnLoc, "'out' argument cannot be returned by name; remove the "
                     "return statement entirely or change it to just 'return'");
      diag.attachNote(expr->getLoc())
          << "remove the expression if the return slot is already initialized"
          << Q::FixIt::remove(expr->getRange());
      return settle(), true;
    }
  }

  settle();
  // A function without a result register returns nothing more.
  if (memoryOnly || fn.getFunctionType().getNumResults() == 0) {
    // The value is already in its slot, so the return carries none.
    emitter.emitNormalReturn(returnLoc, mlir::Value(), /*endFunction=*/false);
    return true;
  }
  // Brings the value to the exact type of the function's single register result. If that fails the
  // result is null and no return operation is emitted.
  SRValue result = emitter.emitSRValue({value, expr}, EC_ReturnValue,
                                       fn.getFunctionType().getResult(0));
  if (result)
    emitter.emitNormalReturn(returnLoc, result.get(), /*endFunction=*/false);
  return true;
}

//===----------------------------------------------------------------------===//
// Calls of standard-library helpers
//===----------------------------------------------------------------------===//

static SharedState::ImportPath libraryPath(llvm::StringRef module) {
  SharedState::ImportPath path;
  // `error` gives the path `std.builtin.error`.
  path.components = {"std", "builtin", module};
  return path;
}

//===----------------------------------------------------------------------===//
// raise
//===----------------------------------------------------------------------===//

/// The `lit.try` whose except region holds `block`, looking outward
/// through else regions; null when a function, or a try body, comes first.
static TryOp findParentTry(mlir::Block *block) {
  // Lets a bare `raise` find the error it repeats. The walk goes through regions of operations
  // other than `lit.try`, such as a loop inside the handler.
  for (mlir::Region *region = block->getParent(); region;) {
    mlir::Operation *op = region->getParentOp();
    // Stopping at a function keeps a nested function's bare `raise` from reaching an error caught
    // by the function around it.
    if (!op || llvm::isa<FnOp>(op))
      return {};
    if (auto tryOp = llvm::dyn_cast<TryOp>(op)) {
      unsigned index = region->getRegionNumber();
      // Region 0 is the `try` body. A bare `raise` there is not inside that statement's own
      // handler, and the search ends even if the whole `try` stands within an outer `except`.
      if (index == 0)
        return {};
      if (index == 1)
        return tryOp;
    }
    region = op->getParentRegion();
  }
  return {};
}

/// Whether `type` is known to be another type than the builtin "Error":
/// false without the builtins or that type.
static bool isOtherThanBuiltinError(SharedState &state, ASTDecl &scope,
                                    ASTType type, SMLoc loc) {
  if (!state.areBuiltinsEnabled())
    return false;
  ASTType error = state.lookupBuiltinType("Error", scope, loc);
  // A lookup that fails or gives the type-check error type answers false, so `parseRaiseStmt` then
  // takes its ordinary path instead of the one that explains an inferred error type.
  return error && !llvm::isa<TypeCheckErrorType>(error.getMlirType()) &&
         type.getMlirType() != error.getMlirType();
}

/// Gives an `Error` in `slot` that has no place yet the place of the
/// `raise` at `loc`, so that one nothing catches names its line; another
/// error type, or none without the builtins, is left alone.
bool StmtParser::placeRaisedError(IREmitter &emitter, MLValue slot, SMLoc loc) {
  // The steps below either leave the error alone or emit one library call. The slot must already
  // hold the error when this runs, as the call is given the slot and not the raised expression.
  if (!state.areBuiltinsEnabled())
    return true;
  ASTType error = state.lookupBuiltinType("Error", *decl, loc);
  if (!error || llvm::isa<TypeCheckErrorType>(error.getMlirType()) ||
      slot.getType().getReferenceElementType() != error.getMlirType())
    return true;
  // A library whose errors keep no place declares no such function.
  llvm::SmallVector<ASTDecl *, 2> places = state.findOptionalBuiltinFunction(
      *decl, libraryPath("error"), "__zarn_place_raised", loc);
  if (places.empty())
    return true;
  // The call machinery wants a source expression beside each argument; this node stands in for one
  // and places it at the `raise`.
  auto *node = new (state.getAllocator()) SyntheticNode(loc, AnyValue(slot));
  llvm::SmallVector<ASTExprAnd<AnyValue>, 1> arguments = {
      {AnyValue(slot), node}};
  (void)OverloadSet::emitLibraryCall("__zarn_place_raised", places,
                                     CallOperands(CallSyntax::kDirectCall, node,
                                                  ExprDest(EC_ExprStatement),
                                                  arguments),
                                     emitter);
  return true;
}

// The error travels through memory: it is emitted into the nearest error slot, given its place,
// and only then does the raise operation transfer control. The steps after emission depend on that
// order, since they work on the filled slot.
bool StmtParser::parseRaiseStmt(uint64_t indentation) {
  Token keyword = consumeToken(Token::kw_raise);
  SMLoc raiseLoc = keyword.getLoc();
  ExprNode *expr = nullptr;
  if (continuesStatement(getToken(), indentation) &&
      failed(parseExpression(expr, indentation, kFullExpr)))
    return false;

  MLValue slot;
  // Without a function builder there is no function body to search, and the empty slot leads to
  // the same report as a missing handler.
  if (functionBuilder)
    slot = makeEmitter().findNearestErrorSlot();
  if (!slot) {
    ZarnInflightDiag diag =
        emitError(raiseLoc, "'raise' requires a surrounding 'try' block or "
                            "the enclosing function to declare 'raises'");
    diag << Q::SourceRange(keyword.getLoc(), keyword.getLoc());
    // The note is added when a `try` does surround the `raise` but has no `except`, where the
    // general message alone would be puzzling.
    if (functionBuilder)
      if (TryOp bare = makeEmitter().findTryWithoutExcept())
        diag.attachNote(bare.getLoc())
            << "the 'try' around the 'raise' has no 'except' to catch its "
               "error; add one";
    return true;
  }
  IREmitter emitter = makeEmitter();
  ASTType errorType = slot.getType().getReferenceElementType();
  // An unresolved element type means that no earlier `raise` has fixed what this slot holds.
  bool inferred = llvm::isa<UnresolvedType>(errorType.getMlirType());
  std::optional<ExprDest> dest;
  // Null when the slot is a block argument, such as one belonging to the function, because block
  // arguments have no defining operation.
  auto var = slot.get().getDefiningOp<VarDeclOp>();
  // Given the variable itself as destination, emission can settle its type from the raised value.
  // In the other case the slot's type is already fixed and the value has to fit it.
  if (inferred && var)
    dest.emplace(var, EC_RaisedValue);
  else
    dest.emplace(LValue(slot), EC_RaisedValue);
  auto settle = [&] {
    if (dest->isSpecified())
      dest->resetForError(emitter);
  };

  const ExprNode *raised = expr;
  if (expr && var && !inferred &&
      isOtherThanBuiltinError(state, *decl, errorType, raiseLoc)) {
    // An earlier raise in the `try` body fixed its error type to one that
    // is not "Error": a value that does not fit is reported with the place
    // that type came from.
    CValue value = emitter.emitExprCValue(expr, EC_RaisedValue);
    if (!value)
      return settle(), true;
    ASTType type = value.getRValueType();
    // If either side is already the type-check error type, the mismatch follows from an earlier
    // error and is not reported again.
    if (!type.isTypeCheckErrorType() && !errorType.isTypeCheckErrorType() &&
        !IREmitter::canImplicitlyConvertToType({value, expr}, errorType, *decl,
                                               {})) {
      ZarnInflightDiag diag = emitError(expr->getLoc(), "cannot raise ");
      diag << type << " in context that supports an error type of " << errorType
           << expr->getRange();
      emitter.noteInferredErrorType(diag, slot, type, expr);
      return settle(), true;
    }
    // The value emitted for the check is reused. Calling `emitExpr` again would emit the
    // expression's code, and its side effects, twice.
    if (!emitter.emitResult(value, expr, *dest))
      return settle(), true;
  } else if (expr) {
    if (!emitter.emitExpr(expr, *dest))
      return settle(), true;
  } else {
    // A bare `raise` raises the handler's error anew. Having a slot is not enough: a function
    // declared `raises` has one throughout, yet outside an `except` there is no caught error to
    // repeat.
    TryOp handler = findParentTry(builder.getInsertionBlock());
    if (!handler) {
      emitError(raiseLoc, "'raise' must live within an 'except' block or a "
                          "function marked 'raises'")
          << Q::SourceRange(keyword.getLoc(), keyword.getLoc());
      return settle(), true;
    }
    auto *caught = new (state.getAllocator())
        SyntheticNode(raiseLoc, AnyValue(MRValue(handler.getErr())));
    // Kept for the debugger hook below, which needs an expression even when the source wrote none.
    raised = caught;
    if (!emitter.emitExpr(caught, *dest))
      return settle(), true;
  }
  settle();
  if (!placeRaisedError(emitter, slot, raiseLoc))
    return false;

  const Q::BROX::CompilationOptions *options = state.getOptions();
  if (options && options->debugLevel !=
                     Q::BROX::CompilationOptions::DebugInfoLevel::None) {
    // Unlike the optional function that places the error, this hook must exist when debug
    // information is on; an empty lookup makes the statement fail.
    llvm::SmallVector<ASTDecl *, 2> hooks = state.getBuiltinFunction(
        *decl, libraryPath("error"), "__zarn_debugger_raise_hook", raiseLoc);
    if (hooks.empty())
      return false;
    (void)OverloadSet::emitLibraryCall(
        "__zarn_debugger_raise_hook", hooks,
        CallOperands(CallSyntax::kDirectCall, raised, ExprDest(EC_RaisedValue)),
        emitter);
    Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder();
    if (debugInfo && functionBuilder)
      Q::DebugInfo::LineTableLocOp::create(
          *functionBuilder,
          debugInfo->createScopedLoc(state.translateLocation(raiseLoc)));
  }
  // The type is read from the slot again instead of using `errorType`, which was taken before the
  // value was emitted and still holds the unresolved type.
  if (inferred)
    emitter.checkInferredErrorType(slot.getType().getReferenceElementType(),
                                   raiseLoc);
  // Takes no operand, because the error is already in its slot. It has to come last: the calls
  // above must run before control leaves.
  RaiseOp::create(builder, state.translateLocation(raiseLoc));
  return true;
}

//===----------------------------------------------------------------------===//
// assert
//===----------------------------------------------------------------------===//

// `condition` and, after a comma, `message` of an assertion.
mlir::LogicalResult StmtParser::parseAssertion(uint64_t indentation,
                                               ExprNode *&condition,
                                               ExprNode *&message) {
  if (mlir::failed(parseExpression(condition, indentation, kFullExpr)))
    return mlir::failure();
  // Without a comma `message` is left as it was, so callers must set it to null beforehand and
  // read null as no message.
  if (getToken().isNot(Token::comma))
    return mlir::success();
  consumeToken();
  return parseExpression(message, indentation, kFullExpr);
}

bool StmtParser::parseAssertStmt(uint64_t indentation) {
  SMLoc assertLoc = consumeToken(Token::kw_assert).getLoc();
  // Unlike `return`, this is checked before the operands are parsed. Skipping stops at a
  // semicolon, so in `assert x; y` the statement `y` is still read.
  if (!decl->getOpAs<FnOp>()) {
    emitError(assertLoc, "'assert' must be inside a function; move this into "
                         "a function body");
    // The rest of the statement is read no further: skipped, it would hide
    // the statements after it from the suite.
    skipUntilIndentation(indentation, /*stopAtSemicolon=*/true);
    return true;
  }
  ExprNode *condition = nullptr, *message = nullptr;
  if (failed(parseAssertion(indentation, condition, message)))
    return false;
  llvm::SmallVector<ASTDecl *, 2> candidates = state.getBuiltinFunction(
      *scope, libraryPath("debug_assert"), "debug_assert", assertLoc);
  if (candidates.empty())
    return true;
  IREmitter emitter = makeEmitter();
  // The condition is emitted before the message, in source order, and both are ordinary call
  // arguments emitted ahead of the call.
  AnyValue conditionValue = emitter.emitExpr(condition, EC_ExprStatement);
  if (!conditionValue)
    return true;
  llvm::SmallVector<ASTExprAnd<AnyValue>, 2> arguments = {
      {conditionValue, condition}};
  if (message) {
    AnyValue messageValue = emitter.emitExpr(message, EC_ExprStatement);
    if (!messageValue)
      return true;
    arguments.push_back({messageValue, message});
  }
  (void)OverloadSet::emitLibraryCall(
      "debug_assert", candidates,
      CallOperands(CallSyntax::kDirectCall, condition,
                   ExprDest(EC_ExprStatement), arguments),
      emitter);
  return true;
}

//===----------------------------------------------------------------------===//
// comptime
//===----------------------------------------------------------------------===//

bool StmtParser::parseComptimeCompoundStmt(const LexerCursor &start,
                                           uint64_t indentation,
                                           bool hasDecorators) {
  // Chooses by the token after `comptime`: `if`, `for` and `assert` have their own parsers,
  // another keyword is an error, and what remains is read as a declaration.
  SMLoc comptimeLoc = consumeToken(Token::kw_comptime).getLoc();
  DeclKind kind = getDeclKind(decl);
  bool inFunctionBody = kind == DeclKind::Function;

  auto reportDecorators = [&](bool inBody, bool withKeyword) {
    if (!hasDecorators)
      return;
    // The keyword is copied into a string before `hasParameterDecorator` moves the lexer. Before
    // `if` it is " if", so the messages read 'comptime if'; for a declaration it is empty and they
    // read just 'comptime'.
    std::string keyword =
        withKeyword ? (" " + getToken().getSpelling()).str() : std::string();
    // The lexer must be restored here, because the caller goes on to parse from the token after
    // `comptime`.
    if (hasParameterDecorator(start, indentation, /*reportOthers=*/false,
                              /*restoreLexer=*/true, "comptime")) {
      emitError(getToken().getLoc(),
                "@parameter decorator is redundant on 'comptime" + keyword +
                    "'");
      return;
    }
    emitError(getToken().getLoc(),
              "'comptime" + keyword + "' statement " +
                  (inBody ? "in function body " : "") +
                  "does not support decorators; remove the decorator");
  };
  // Compile-time control flow is unrolled into function bodies only.
  auto notInFunction = [&] {
    if (kind != DeclKind::FileModule && kind != DeclKind::Struct &&
        kind != DeclKind::Trait && kind != DeclKind::Extension)
      return false;
    // Noted before the keyword is consumed, since the token is gone when the answer is needed.
    bool isIf = getToken().is(Token::kw_if);
    emitControlFlowNotInFunctionError(
        comptimeLoc, ("comptime " + getToken().getSpelling()).str());
    consumeToken();
    skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
    // The `elif` and `else` clauses of an `if` stand at its own indentation, where the skip above
    // ends. They are passed over separately, or they would be met as statements without an `if`.
    if (isIf)
      skipIfClauses(indentation);
    return true;
  };

  const Token &next = getToken();
  if (next.is(Token::kw_if)) {
    reportDecorators(/*inBody=*/false, /*withKeyword=*/true);
    if (notInFunction())
      return true;
    SMLoc ifLoc = consumeToken().getLoc();
    return parseParamIf(ifLoc, indentation);
  }
  if (next.is(Token::kw_for)) {
    reportDecorators(/*inBody=*/false, /*withKeyword=*/true);
    if (notInFunction())
      return true;
    SMLoc forLoc;
    ExprNode *target, *sequence;
    if (!parseForTargetAndSequence(indentation, forLoc, target, sequence))
      return false;
    // The builder is put back whether or not the loop parses, so the statements after it go on
    // from the insertion point held before it.
    mlir::OpBuilder saved = builder;
    bool result = parseParamFor(indentation, forLoc, target, sequence);
    builder = saved;
    return result;
  }
  if (next.is(Token::kw_assert)) {
    reportDecorators(/*inBody=*/false, /*withKeyword=*/true);
    consumeToken();
    return parseComptimeAssertStmtBody(indentation, comptimeLoc);
  }
  if (next.isStatementKeyword() || next.isDeclKeyword()) {
    emitError(next.getLoc(),
              "'comptime' cannot be used with '" + next.getSpelling() + "'");
    return false;
  }
  // Outside function bodies the decorators are not reported here; the declaration is given
  // `start`, the cursor ahead of them.
  if (inFunctionBody)
    reportDecorators(/*inBody=*/true, /*withKeyword=*/false);
  return parseAliasDeclStmtBody(start, indentation, comptimeLoc);
}

/// Skips the rest of a compile-time declaration; answers whether a "=" stood
/// in it outside brackets.
static bool skipDeclarationNotingAssign(ParserBase &parser,
                                        uint64_t indentation) {
  bool sawAssign = false;
  // Only a "=" at depth 0 counts. In `F[n: Int = 1]: T = G` the first stands at depth 1 and is
  // passed over, and the second is noted. A stray closing bracket leaves the depth at 0, as an
  // unsigned count would otherwise wrap around and hide later ones.
  unsigned depth = 0;
  parser.skipUntilIndentation(
      indentation, /*stopAtSemicolon=*/true, [&](const Token &token) {
        if (token.isAny(Token::l_paren, Token::l_square, Token::l_brace))
          ++depth;
        else if (token.isAny(Token::r_paren, Token::r_square, Token::r_brace) &&
                 depth)
          --depth;
        else if (token.is(Token::equal) && depth == 0)
          sawAssign = true;
        return false;
      });
  return sawAssign;
}

// Handles two forms. A single name is only recorded, with the cursors around its source, and its
// type and value stay unresolved. A target list such as `a, b = pair` is evaluated and bound at
// once.
bool StmtParser::parseAliasDeclStmtBody(const LexerCursor &start,
                                        uint64_t indentation,
                                        SMLoc keywordLoc) {
  mlir::MLIRContext *context = state.getContext();
  DeclKind kind = getDeclKind(decl);
  if (getToken().isIdentifier()) {
    if (failed(rejectTokenAtStartOfLine("identifier")))
      return false;
    // Kept because one token cannot tell the forms apart: `N = 4` and `a, b = pair` both begin
    // with an identifier, and the second must be read again from its name.
    LexerCursor atName = lexer.getCursor();
    Token nameToken = consumeToken();
    // Backticks are quoting and no part of the name, so the first and last characters of such a
    // token are dropped.
    llvm::StringRef name =
        nameToken.is(Token::backtick_identifier)
            ? nameToken.getSpelling().drop_front().drop_back()
            : nameToken.getSpelling();
    const Token &after = getToken();
    // `where` is compared by its spelling because the lexer delivers it as an ordinary identifier.
    if (after.isAny(Token::colon, Token::equal, Token::l_square) ||
        (after.is(Token::identifier) && after.getSpelling() == "where")) {
      // The unresolved type and the null value mark a declaration whose text has been skipped but
      // not read.
      auto paramDecl = Q::BROX::ParamDeclAttr::get(
          decl->mangleParamName(name), UnresolvedType::get(context));
      auto alias =
          AliasDeclOp::create(builder, state.translateLocation(keywordLoc),
                              paramDecl, mlir::TypedAttr());
      // Must run before `addDecl`, which takes the lexer's position as the end of the declaration.
      bool defaulted = skipDeclarationNotingAssign(*this, indentation);
      // In a trait, an associated declaration without "=" is a requirement, and one with it
      // supplies a default. Elsewhere the flag stays false.
      alias.setDefaultedAssociatedAlias(kind == DeclKind::Trait && defaulted);
      // A string that follows is taken into the declaration's recorded range, so it is not parsed
      // as a statement of its own.
      if (getToken().is(Token::string))
        consumeToken();
      state.getDeclResolver().addDecl(alias.getOperation(), keywordLoc,
                                      mlir::StringAttr::get(context, name),
                                      scope, start, lexer.getCursor(),
                                      int64_t(indentation));
      return true;
    }
    lexer.restoreCursor(atName);
  }

  ExprNode *targets;
  if (failed(parseTargetListExpr(targets, indentation)))
    return false;
  if (getToken().isNot(Token::equal)) {
    emitError(keywordLoc, "expected '=' after comptime declaration");
    return false;
  }
  consumeToken();
  // Structs and traits are refused once the "=" is seen but before the value is parsed, so no part
  // of the value is evaluated for them.
  if (kind == DeclKind::Struct) {
    emitError(keywordLoc, "'comptime' constants inside structs must be "
                          "declared separately; break this into individual "
                          "declarations");
    return false;
  }
  if (kind == DeclKind::Trait) {
    emitError(keywordLoc, "a trait's associated types must be declared "
                          "separately; break this into individual "
                          "declarations");
    return false;
  }
  ExprNode *value;
  if (failed(parseVarInitExpression(value, indentation)))
    return false;
  IREmitter emitter(*scope, EC_ComptimeInitializer);
  // The initializer must yield a compile-time value; when it does not, nothing is bound to the
  // targets.
  PValue bound = emitter.emitExprPValue(value, EC_ComptimeInitializer);
  if (!bound)
    return false;
  return succeeded(emitter.emitDestructuringPValue(bound, targets));
}

/// The message of a compile-time assertion as a string attribute; null after
/// a report. A string literal is its text as written; any other expression
/// is brought to compile-time string data, which elaboration reads.
static mlir::TypedAttr emitAssertMessage(SharedState &state, ASTDecl &scope,
                                         const ExprNode *message,
                                         SMLoc keywordLoc) {
  if (const auto *literal = llvm::dyn_cast<StringLiteralNode>(message)) {
    std::string text;
    // Adjacent literals are joined without a separator: "ab" "cd" becomes abcd.
    for (llvm::StringRef spelling : literal->spellings)
      text += Lexer::getStringLiteralValue(spelling);
    return mlir::StringAttr::get(text,
                                 Q::BROX::StringType::get(state.getContext()));
  }
  IREmitter emitter(scope, EC_ComptimeAssert);
  CValue value = emitter.emitExprCValue(message, EC_ComptimeAssert);
  return emitter.emitStringExprAsDataToStr(value, message, keywordLoc,
                                           EC_ComptimeAssert);
}

bool StmtParser::parseComptimeAssertStmtBody(uint64_t indentation,
                                             SMLoc keywordLoc) {
  ExprNode *condition = nullptr, *message = nullptr;
  if (failed(parseAssertion(indentation, condition, message)))
    return false;
  // Tested after the operands are parsed, so a misplaced assertion has consumed its tokens and
  // parsing goes on behind it.
  if (getDeclKind(decl) != DeclKind::Function) {
    emitError(keywordLoc, "'comptime assert' must be inside a function; move "
                          "this into a function body");
    return true;
  }
  IREmitter emitter(*scope, EC_ComptimeAssert);
  RValue value = emitter.emitExprScalarBool(condition, EC_ComptimeAssert);
  if (!value)
    return false;
  // Empty when the condition depends on a run-time value, which is then reported at the condition.
  PValue constant = value.getIfPValue();
  if (!constant) {
    emitter.emitErrorForDynamicValueInParameter(condition);
    return false;
  }
  // A missing message becomes an empty string attribute, so a null `text` below can only mean that
  // reading a written message failed.
  mlir::TypedAttr text =
      message ? emitAssertMessage(state, *scope, message, keywordLoc)
              : mlir::StringAttr::get(
                    "", Q::BROX::StringType::get(state.getContext()));
  if (!text)
    return false;

  // A condition already known to be true needs no operation and adds nothing to assume. A constant
  // false goes on to the operation, as does one that still depends on parameters.
  if (auto simd = llvm::dyn_cast<Q::BROX::SIMDAttr>(
          Q::BROX::SugarAttr::strip(constant.get())))
    if (simd.getAsBool())
      return true;
  mlir::Location loc = state.translateLocation(keywordLoc);
  auto assertion =
      Q::BROX::ParamAssertOp::create(builder, loc, constant.get(), text);
  // The parser's scope is replaced by the assertion's own, nested in the old one. Later statements
  // look names up through it and see the assumption added below, while those before the assertion
  // do not.
  scope = state.getDeclResolver().addFullyResolvedDecl(
      assertion.getOperation(), mlir::StringAttr(), keywordLoc, scope);
  // The condition is recorded unnegated: after `comptime assert n > 0`, the code that follows may
  // rely on `n > 0`.
  scope->insertKnownAssumptions(
      {buildBranchAssumption(constant.get(), /*negate=*/false, loc)});
  return true;
}
