//===- ParserStmtsTry.cpp - Try and with statements -----------------------===//
//
// A `try` statement is one `lit.try` whose error variable receives what its
// body raises. The order in which its regions are created matters: the
// search for the handler of a raise passes over a `lit.try` whose except
// region begins with `brox.unreachable`, so a statement without anywhere
// to send an error gets that marker before its body is read, and one with
// an `except` clause gets its except region only after the body.
//
// A `with` statement wraps its body in `lit.try` constructs: `__exit__`
// runs in the finally region, and when an error can leave the statement
// and `__exit__` takes it, an inner `lit.try` offers the error first. A
// statement that keeps a value alive until it is left (a `for` loop over
// what its iterator does not hold) sits in a `lit.try` whose finally region
// only uses that value.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Parse/StmtParser.h"

#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/ScopeExit.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;

static bool hasUnresolvedElement(mlir::Value ref) {
  auto type = llvm::dyn_cast<RefType>(ref.getType());
  return type && llvm::isa<UnresolvedType>(type.getElementType());
}

/// Gives an error variable that nothing raised into the builtin "Error";
/// without that type the variable stays unresolved.
static void resolveErrorVariable(SharedState &state, ASTDecl &scope,
                                 VarDeclOp var, SMLoc loc) {
  if (!hasUnresolvedElement(var.getResult()))
    return;
  ASTType error = state.lookupBuiltinType("Error", scope, loc);
  if (!error || llvm::isa<TypeCheckErrorType>(error.getMlirType()))
    return;
  var.changeElementType(error.getMlirType());
}

/// The value of the synthetic error variable `error`, given up to whatever
/// receives it: an error passed on is moved, never copied, so that error
/// types that are not implicitly copyable pass through as well.
static AnyValue takeErrorVariable(VarDeclOp error) {
  return AnyValue(MRValue(error.getResult()));
}

/// Moves the value of the error variable `error` into the enclosing error
/// slot `slot` and raises it there. A slot whose type is still unresolved
/// gets it from the store, and the inferred type is checked at `checkLoc`.
static void emitReraise(IREmitter &emitter, MLValue slot, VarDeclOp error,
                        SMLoc loc, SMLoc checkLoc) {
  bool slotUnresolved = hasUnresolvedElement(slot.get());
  auto slotVar = slot.get().getDefiningOp<VarDeclOp>();
  ExprDest dest = slotUnresolved && slotVar
                      ? ExprDest(slotVar, EC_RaisedValue)
                      : ExprDest(LValue(slot), EC_RaisedValue);
  SyntheticNode value(loc, takeErrorVariable(error));
  emitter.emitResult(value.value, &value, dest);
  if (slotUnresolved && !hasUnresolvedElement(slot.get()))
    emitter.checkInferredErrorType(
        ASTType(llvm::cast<RefType>(slot.get().getType()).getElementType()),
        checkLoc);
  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Location location = error.getLoc();
  RaiseOp::create(builder, location);
  TryYieldOp::create(builder, location);
}

/// Whether `kind` at the current token is a clause of a statement at
/// `indentation`: clauses stand at least as deep as their statement.
static bool atClause(const ParserBase &parser, Token::Kind kind,
                     uint64_t indentation) {
  const Token &token = parser.getToken();
  return token.is(kind) &&
         static_cast<uint64_t>(token.getIndentation()) >= indentation;
}

//===----------------------------------------------------------------------===//
// try
//===----------------------------------------------------------------------===//

bool StmtParser::handleRaisingFinallyRegion(
    TryOp tryOp, SMLoc loc, llvm::function_ref<bool()> parseFinally) {
  IREmitter emitter(*scope, builder, functionBuilder);
  MLValue slot = emitter.findNearestErrorSlot();
  if (!slot)
    return parseFinally();
  mlir::MLIRContext *context = state.getContext();
  mlir::Location location = tryOp.getLoc();
  VarDeclOp error =
      emitter.emitVarDecl("__finally_error__", UnresolvedType::get(context),
                          location, VarDeclKind::synth);
  auto inner = TryOp::create(builder, location, error.getResult(),
                             /*suppressWarnings=*/true);
  mlir::OpBuilder regions(context);
  regions.createBlock(&inner.getElseRegion());
  TryYieldOp::create(regions, location);
  regions.createBlock(&inner.getFinallyRegion());
  TryYieldOp::create(regions, location);
  mlir::OpBuilder outer = builder;
  builder.setInsertionPointToEnd(&inner.getTryRegion().emplaceBlock());
  if (!parseFinally())
    return false;
  builder.setInsertionPointToEnd(&inner.getTryRegion().front());
  TryYieldOp::create(builder, location);

  builder.setInsertionPointToEnd(&inner.getExceptRegion().emplaceBlock());
  if (hasUnresolvedElement(error.getResult())) {
    Q::BROX::UnreachableOp::create(builder, location,
                                   /*isAfterUnreachableCall=*/false);
  } else {
    IREmitter raiser(*scope, builder, functionBuilder);
    emitReraise(raiser, slot, error, loc, loc);
  }
  builder = outer;
  builder.setInsertionPointAfter(inner);
  return true;
}

/// Whether an `except` clause follows the body of the `try` at
/// `indentation` that starts at the current token. Moves nothing.
static bool exceptClauseFollows(ParserBase &parser, uint64_t indentation) {
  Lexer &lexer = parser.getLexer();
  LexerCursor saved = lexer.getCursor();
  bool wasSilent = lexer.isSilent();
  // The body is lexed again, and reported, when it is parsed.
  lexer.setSilent(true);
  // The body is the rest of the colon's line, or the lines from the next
  // one on that stand at least as deep as its first line; one that stands
  // no deeper than the `try` is missing and skips nothing.
  const Token &first = parser.getToken();
  if (!first.isFirstOnLine())
    parser.skipUntilIndentation(StmtParser::kNoIndentation,
                                /*stopAtSemicolon=*/false);
  else if (static_cast<uint64_t>(first.getIndentation()) > indentation)
    parser.skipUntilIndentation(uint64_t(first.getIndentation()) - 1,
                                /*stopAtSemicolon=*/false);
  bool found = atClause(parser, Token::kw_except, indentation);
  lexer.restoreCursor(saved);
  lexer.setSilent(wasSilent);
  return found;
}

bool StmtParser::parseTryStmt(uint64_t indentation) {
  SMLoc tryLoc = consumeToken(Token::kw_try).getLoc();
  mlir::Location location = state.translateLocation(tryLoc);
  if (failed(parseToken(Token::colon, "expected ':' after 'try'")))
    return false;
  mlir::MLIRContext *context = state.getContext();
  mlir::OpBuilder saved = builder;
  llvm::scope_exit restore([&] { builder = saved; });

  IREmitter emitter(*scope, builder, functionBuilder);
  MLValue enclosing = emitter.findNearestErrorSlot();
  bool hasHandler = enclosing || exceptClauseFollows(*this, indentation);
  VarDeclOp error =
      emitter.emitVarDecl("__try_error__", UnresolvedType::get(context),
                          location, VarDeclKind::synth);
  auto tryOp = TryOp::create(builder, location, error.getResult(),
                             /*suppressWarnings=*/false);
  mlir::Region &exceptRegion = tryOp.getExceptRegion();
  if (!hasHandler) {
    mlir::OpBuilder marker(context);
    marker.createBlock(&exceptRegion);
    Q::BROX::UnreachableOp::create(marker, location,
                                   /*isAfterUnreachableCall=*/false);
  }

  builder.setInsertionPointToEnd(&tryOp.getTryRegion().emplaceBlock());
  if (!parseLocalScopeSuite(int64_t(indentation)))
    return false;
  auto yieldHere = [&] {
    TryYieldOp::create(builder, state.translateLocation(getToken().getLoc()));
  };
  yieldHere();
  resolveErrorVariable(state, *scope, error, tryLoc);

  bool hasFinally = false;
  if (atClause(*this, Token::kw_finally, indentation)) {
    SMLoc finallyLoc = consumeToken().getLoc();
    if (enclosing) {
      builder.setInsertionPointToEnd(&exceptRegion.emplaceBlock());
      IREmitter raiser(*scope, builder, functionBuilder);
      emitReraise(raiser, enclosing, error, tryLoc, finallyLoc);
    }
    if (exceptRegion.empty()) {
      builder.setInsertionPointToEnd(&exceptRegion.emplaceBlock());
      Q::BROX::UnreachableOp::create(builder, location,
                                     /*isAfterUnreachableCall=*/false);
    }
    builder.setInsertionPointToEnd(&tryOp.getElseRegion().emplaceBlock());
    TryYieldOp::create(builder, location);
    hasFinally = true;
  } else if (atClause(*this, Token::kw_except, indentation)) {
    consumeToken();
    ExprNode *target = nullptr;
    if (getToken().isNot(Token::colon)) {
      if (failed(parseTargetListExpr(target, indentation)))
        return false;
      error->setLoc(state.translateLocation(target->getLoc()));
    }
    if (failed(parseToken(Token::colon, "expected ':' after 'except'")))
      return false;
    // The look-ahead and the suite end the body alike; should they not,
    // the clause read wins over the marker.
    exceptRegion.getBlocks().clear();
    // The except body in a scope of its own, where a named target is the
    // error variable made an ordinary variable.
    auto parseExceptBody = [&] {
      Q::DebugInfo::DIBuilder::ScopeGuard guard;
      ASTDecl *savedScope;
      pushChildScope(guard, savedScope);
      llvm::scope_exit restoreScope([&] { scope = savedScope; });
      if (!target)
        return parseSuite(int64_t(indentation));
      const ExprNode *name = target->getWithoutParens();
      std::optional<llvm::StringRef> bound;
      if (const auto *ref = llvm::dyn_cast<DeclRefNode>(name))
        bound = ref->name.name;
      else if (name->getKind() == ExprNode::kDiscardLiteral)
        bound = "_";
      else
        emitError(target->getLoc(),
                  "expected a name or '_' as the 'except' target")
            << target->getRange();
      if (bound) {
        error.setName(*bound);
        error.setKind(VarDeclKind::var);
        ASTDecl *var = state.getDeclResolver().addFullyResolvedDecl(
            error.getOperation(), *bound, target->getLoc(), scope);
        state.notifyListenerOnVariableDecl(*var, target->getLoc());
      }
      return parseSuite(int64_t(indentation));
    };
    builder.setInsertionPointToEnd(&exceptRegion.emplaceBlock());
    if (!parseExceptBody())
      return false;
    yieldHere();
    builder.setInsertionPointToEnd(&tryOp.getElseRegion().emplaceBlock());
    if (atElseClause(indentation)) {
      consumeToken();
      if (failed(parseToken(Token::colon, "expected ':' after 'else'")) ||
          !parseLocalScopeSuite(int64_t(indentation)))
        return false;
    }
    yieldHere();
    if (atClause(*this, Token::kw_finally, indentation)) {
      consumeToken();
      hasFinally = true;
    }
  } else {
    emitError(getToken().getLoc(), "expected 'except' or 'finally' block");
    return false;
  }

  builder.setInsertionPointToEnd(&tryOp.getFinallyRegion().emplaceBlock());
  if (hasFinally && !handleRaisingFinallyRegion(tryOp, tryLoc, [&] {
        if (failed(parseToken(Token::colon, "expected ':' after 'finally'")))
          return false;
        return parseLocalScopeSuite(int64_t(indentation));
      }))
    return false;
  TryYieldOp::create(builder, location);
  return true;
}

//===----------------------------------------------------------------------===//
// Values kept alive by a statement
//===----------------------------------------------------------------------===//

StmtParser::KeepAliveTry StmtParser::openKeepAliveTry(mlir::Value value,
                                                      SMLoc loc) {
  mlir::Location location = state.translateLocation(loc);
  IREmitter emitter(*scope, builder, functionBuilder);
  KeepAliveTry open;
  open.value = value;
  open.enclosing = emitter.findNearestErrorSlot();
  open.error = emitter.emitVarDecl("__kept_error__",
                                   UnresolvedType::get(state.getContext()),
                                   location, VarDeclKind::synth);
  open.tryOp = TryOp::create(builder, location, open.error.getResult(),
                             /*suppressWarnings=*/true);
  // Without anywhere to send an error, the raises inside find the handler
  // around this construct, as they would without it.
  if (!open.enclosing) {
    mlir::OpBuilder marker(state.getContext());
    marker.createBlock(&open.tryOp.getExceptRegion());
    Q::BROX::UnreachableOp::create(marker, location,
                                   /*isAfterUnreachableCall=*/false);
  }
  builder.setInsertionPointToEnd(&open.tryOp.getTryRegion().emplaceBlock());
  return open;
}

void StmtParser::closeKeepAliveTry(KeepAliveTry open, SMLoc loc) {
  mlir::Location location = open.tryOp.getLoc();
  builder.setInsertionPointToEnd(&open.tryOp.getTryRegion().front());
  TryYieldOp::create(builder, location);
  resolveErrorVariable(state, *scope, open.error, loc);
  if (open.enclosing) {
    builder.setInsertionPointToEnd(
        &open.tryOp.getExceptRegion().emplaceBlock());
    if (hasUnresolvedElement(open.error.getResult())) {
      Q::BROX::UnreachableOp::create(builder, location,
                                     /*isAfterUnreachableCall=*/false);
    } else {
      IREmitter raiser(*scope, builder, functionBuilder);
      emitReraise(raiser, open.enclosing, open.error, loc, loc);
    }
  }
  builder.setInsertionPointToEnd(&open.tryOp.getElseRegion().emplaceBlock());
  TryYieldOp::create(builder, location);
  builder.setInsertionPointToEnd(&open.tryOp.getFinallyRegion().emplaceBlock());
  OwnershipUseOp::create(builder, location, open.value);
  TryYieldOp::create(builder, location);
  builder.setInsertionPointAfter(open.tryOp);
}

//===----------------------------------------------------------------------===//
// with
//===----------------------------------------------------------------------===//

namespace {

/// What one manager of a `with` statement needs while its construct is
/// emitted.
struct WithManager {
  VarDeclOp manager;
  ASTType type;
  bool hasExit = false;
  MLValue enclosing;
  /// The `__enter__` result when no `as` target binds it.
  CValue entered;
  const ExprNode *expr = nullptr;
};

} // namespace

/// The receiver operand of a call on the manager variable: the variable as
/// a place, or its value in memory, owned by the call, when the callee does
/// not mutate it.
static AnyValue managerReceiver(const WithManager &with, bool asOwned) {
  mlir::Value ref = VarDeclOp(with.manager).getResult();
  if (asOwned)
    return AnyValue(MRValue(ref));
  return AnyValue(MLValue(ref));
}

/// The signature of the manager's method `name` that overload resolution
/// chooses for the manager as receiver and, with `error`, one more argument
/// of that value; null when none fits. Nothing is reported: the call that
/// follows reports what does not fit.
static FnTypeGeneratorType lookupManagerMethod(IREmitter &emitter,
                                               const WithManager &with,
                                               llvm::StringRef name,
                                               const ExprNode *site,
                                               const SyntheticNode *error) {
  ExprContext context =
      name == "__enter__" ? EC_WithContextManager : EC_WithExitCall;
  CallOperands operands(CallSyntax::kMethodCallSynthetic, site,
                        ExprDest(context));
  operands.addSelf({managerReceiver(with, /*asOwned=*/false), site});
  if (error)
    operands.add({}, {error->value, error}, ArgUnpackStyle::kPositional);
  PValue method = OverloadSet::lookupAndResolve(with.type, name, operands,
                                                /*onEmpty=*/{},
                                                /*emitErrors=*/false, emitter);
  if (!method)
    return {};
  mlir::Type type = method.get().getType();
  // A method found on its struct is the literal of the function it names.
  if (auto literal =
          llvm::dyn_cast<Q::BROX::FuncLiteralTypeGeneratorType>(type))
    type = literal.getSymbolConstantAttr().getType();
  return llvm::dyn_cast<FnTypeGeneratorType>(type);
}

/// How the chosen method `name` takes the manager; none when the manager's
/// type has no such method for the receiver alone.
static std::optional<Q::BROX::ArgConvention>
receiverConvention(IREmitter &emitter, const WithManager &with,
                   llvm::StringRef name, const ExprNode *site) {
  FnTypeGeneratorType signature =
      lookupManagerMethod(emitter, with, name, site, /*error=*/nullptr);
  if (!signature || signature.getBody().getArguments().empty())
    return std::nullopt;
  return signature.getBody().getArgConvention(0);
}

/// The exit of a manager once its body is done: `__exit__` without the
/// error, or, without `__exit__`, a use that keeps the entered value alive
/// to the end of the statement.
static void emitPlainExit(IREmitter &emitter, const WithManager &with,
                          SMLoc loc) {
  SyntheticNode node(loc, AnyValue());
  if (with.hasExit) {
    auto convention = receiverConvention(emitter, with, "__exit__", &node);
    bool owned = convention && *convention != Q::BROX::ArgConvention::mut;
    CallOperands operands(CallSyntax::kMethodCallSynthetic, &node,
                          ExprDest(EC_WithExitCall));
    operands.addSelf({managerReceiver(with, owned), &node});
    (void)emitter.emitNamedMethodCall("__exit__", std::move(operands));
    return;
  }
  if (!with.entered)
    return;
  BValue entered = emitter.emitBValue({AnyValue(with.entered), &node},
                                      EC_WithContextManager);
  if (mlir::Value value = entered.getMlirValue())
    OwnershipUseOp::create(emitter.getBuilder(),
                           emitter.getSharedState().translateLocation(loc),
                           value);
}

/// The signature of the manager's `__exit__` overload that takes the error,
/// chosen for the receiver and one argument of any type; null when the
/// type has none.
static FnTypeGeneratorType lookupExitTakingError(IREmitter &emitter,
                                                 const WithManager &with,
                                                 const ExprNode *managerExpr) {
  mlir::MLIRContext *context = emitter.getSharedState().getContext();
  SyntheticNode anyError(managerExpr->getLoc(),
                         AnyValue(PValue(Q::BROX::UnknownAttr::get(
                             NameLookupArgWildcardType::get(context)))));
  return lookupManagerMethod(emitter, with, "__exit__", managerExpr, &anyError);
}

/// Reports an `__exit__` that takes the error over, as `var`, when no copy
/// of the error can be made implicitly: the statement raises the error again
/// when `__exit__` answers false.
static bool exitTakesOverError(SharedState &state, ASTDecl &scope,
                               const WithManager &with,
                               FnTypeGeneratorType signature,
                               const ExprNode *managerExpr) {
  Q::BROX::FuncType body = signature.getBody();
  if (body.getArguments().size() < 2)
    return false;
  Q::BROX::ArgConvention convention = body.getArgConvention(1);
  if (convention != Q::BROX::ArgConvention::owned &&
      convention != Q::BROX::ArgConvention::owned_in_mem &&
      convention != Q::BROX::ArgConvention::deinit_mem)
    return false;
  mlir::Type errorType =
      RefType::stripRefConvention(body.getArguments()[1], convention);
  if (llvm::isa<NameLookupArgWildcardType, UnresolvedType>(errorType) ||
      ASTType(errorType).isImplicitlyCopyable(managerExpr->getLoc(), state,
                                              &scope))
    return false;
  ZarnInflightDiag diag = state.emitError(
      managerExpr->getLoc(), "'__exit__' of context manager of type ");
  diag << with.type
       << " takes the error as 'var', but 'with' raises the error again when "
          "'__exit__' returns false; remove 'var' from its error argument"
       << managerExpr->getRange();
  return true;
}

bool StmtParser::parseWithStmt(uint64_t indentation) {
  SMLoc withLoc = consumeToken(Token::kw_with).getLoc();
  return parseSingleWithStmt(indentation, withLoc,
                             state.translateLocation(withLoc));
}

bool StmtParser::parseSingleWithStmt(uint64_t indentation, SMLoc withLoc,
                                     mlir::Location withLocation) {
  // Each manager's construct nests in the protected region of the one
  // before it; the managers are read one after the other and their
  // constructs closed innermost first.
  struct Open {
    WithManager with;
    TryOp outer;
    TryOp inner;
    VarDeclOp withError;
    VarDeclOp withExc;
    VarDeclOp innerError;
    Q::DebugInfo::DIBuilder::ScopeGuard guard;
    // Managers after the first nest as deep as `with` statements one in
    // the body of another, and the values of each pass out through all the
    // constructs around it: a long list of them counts against the same
    // limit, where thousands grew the IR as their square.
    std::optional<NestingGuard> nesting;
  };
  llvm::SmallVector<std::unique_ptr<Open>, 2> open;
  mlir::MLIRContext *context = state.getContext();
  // Every exit, also after an error, pops the debug scopes innermost first
  // and restores the builder and the scope: the next statement follows the
  // first manager's construct.
  mlir::OpBuilder outerBuilder = builder;
  ASTDecl *outerScope = scope;
  llvm::scope_exit unwind([&] {
    while (!open.empty())
      open.pop_back();
    builder = outerBuilder;
    scope = outerScope;
  });

  bool bodyFollows = false;
  while (!bodyFollows) {
    bool first = open.empty();
    open.push_back(std::make_unique<Open>());
    Open &current = *open.back();
    if (!first && current.nesting.emplace(*this).failed())
      return false;
    ExprNode *managerExpr;
    if (failed(parseExpression(managerExpr, std::nullopt, kFullExpr)))
      return false;
    WithManager &with = current.with;
    with.expr = managerExpr;

    IREmitter emitter(*scope, builder, functionBuilder);
    with.manager = emitter.emitVarDecl(
        "$CONTEXTMGR", UnresolvedType::get(context),
        state.translateLocation(managerExpr->getLoc()), VarDeclKind::synth);
    if (!with.manager)
      return false;
    ExprDest managerDest(with.manager, EC_WithContextManager);
    if (!emitter.emitExpr(managerExpr, managerDest))
      return false;
    with.type = ASTType(with.manager.getType().getElementType());
    with.hasExit = state.typeHasMember(with.type.getDecl(state), "__exit__",
                                       managerExpr->getLoc());
    with.enclosing = emitter.findNearestErrorSlot();

    ExprNode *target = nullptr;
    if (getToken().is(Token::kw_as)) {
      consumeToken();
      if (failed(parseExpression(target, indentation, kPattern)))
        return false;
    }

    auto enterConvention =
        receiverConvention(emitter, with, "__enter__", managerExpr);
    bool ownedReceiver = false;
    if (enterConvention) {
      bool consuming =
          *enterConvention == Q::BROX::ArgConvention::owned_in_mem ||
          *enterConvention == Q::BROX::ArgConvention::deinit_mem;
      if (consuming && with.hasExit) {
        ZarnInflightDiag diag =
            emitError(managerExpr->getLoc(), "context manager of type ");
        diag << with.type
             << " defines a consuming __enter__ method as well as an __exit__ "
                "method; either remove 'var' from its '__enter__' method or "
                "remove the '__exit__' method"
             << managerExpr->getRange();
        if (ASTDecl *typeDecl = with.type.getDecl(state))
          diag.attachNote(typeDecl->getLoc()) << with.type << " declared here";
        ownedReceiver = true;
      } else {
        ownedReceiver =
            *enterConvention != Q::BROX::ArgConvention::mut && !with.hasExit;
      }
    }

    ASTDecl *enclosingScope;
    pushChildScope(current.guard, enclosingScope);
    {
      IREmitter enterEmitter(*scope, builder, functionBuilder);
      ExprDest enterDest = target ? ExprDest(target, EC_WithContextManager)
                                  : ExprDest(EC_WithContextManager);
      CallOperands operands(CallSyntax::kMethodCallSynthetic, managerExpr,
                            std::move(enterDest));
      operands.addSelf({managerReceiver(with, ownedReceiver), managerExpr});
      CValue entered =
          enterEmitter.emitNamedMethodCall("__enter__", std::move(operands));
      if (!entered)
        return false;
      if (!target)
        with.entered = entered;
    }

    IREmitter tryEmitter(*scope, builder, functionBuilder);
    current.withError =
        tryEmitter.emitVarDecl("__with_error__", UnresolvedType::get(context),
                               withLocation, VarDeclKind::synth);
    current.outer =
        TryOp::create(builder, withLocation, current.withError.getResult(),
                      /*suppressWarnings=*/true);
    mlir::OpBuilder regions(context);
    regions.createBlock(&current.outer.getExceptRegion());
    if (!with.enclosing)
      Q::BROX::UnreachableOp::create(regions, withLocation,
                                     /*isAfterUnreachableCall=*/false);
    regions.createBlock(&current.outer.getElseRegion());
    TryYieldOp::create(regions, withLocation);
    builder.setInsertionPointToEnd(
        &current.outer.getTryRegion().emplaceBlock());

    FnTypeGeneratorType exitSignature;
    if (with.enclosing && with.hasExit)
      exitSignature = lookupExitTakingError(tryEmitter, with, managerExpr);
    if (exitSignature &&
        exitTakesOverError(state, *scope, with, exitSignature, managerExpr))
      exitSignature = {};
    if (exitSignature) {
      // `__exit__` takes the error: the body's raises are offered to it.
      mlir::OpBuilder front(context);
      front.setInsertionPoint(current.outer);
      IREmitter frontEmitter(*scope, front, functionBuilder);
      mlir::Type boolType = Q::BROX::SIMDType::getScalarBoolType(context);
      current.withExc = frontEmitter.emitVarDecl(
          "__with_exc__", boolType, withLocation, VarDeclKind::synth);
      auto trueValue = Q::BROX::ParamConstantOp::create(
          front, withLocation, Q::BROX::SIMDAttr::getScalarBool(context, true));
      RefStoreOp::create(front, withLocation, trueValue,
                         current.withExc.getResult());
      if (exitSignature.getBody().getArguments().size() < 2)
        llvm::report_fatal_error("'__exit__' taking the error has no error "
                                 "parameter");
      mlir::Type errorType = RefType::stripRefConvention(
          exitSignature.getBody().getArguments()[1],
          exitSignature.getBody().getArgConvention(1));
      if (llvm::isa<NameLookupArgWildcardType>(errorType))
        errorType = UnresolvedType::get(context);
      IREmitter innerEmitter(*scope, builder, functionBuilder);
      current.innerError = innerEmitter.emitVarDecl(
          "__inner_error__", errorType, withLocation, VarDeclKind::synth);
      current.inner =
          TryOp::create(builder, withLocation, current.innerError.getResult(),
                        /*suppressWarnings=*/true);
      TryYieldOp::create(builder, withLocation);
      regions.createBlock(&current.inner.getElseRegion());
      TryYieldOp::create(regions, withLocation);
      regions.createBlock(&current.inner.getFinallyRegion());
      TryYieldOp::create(regions, withLocation);
      builder.setInsertionPointToEnd(
          &current.inner.getTryRegion().emplaceBlock());
    }
    if (getToken().is(Token::colon)) {
      consumeToken();
      bodyFollows = true;
    } else if (getToken().is(Token::comma)) {
      consumeToken();
    } else {
      emitError(getTokenLocOrEndOfPreviousLineIfOnNewLine(),
                "expected ':' or ',' after 'with' expression");
      return false;
    }
  }

  if (!parseLocalScopeSuite(int64_t(indentation)))
    return false;

  // Close the constructs, innermost first.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    Open &current = **it;
    WithManager &with = current.with;
    TryYieldOp::create(builder, withLocation);
    VarDeclOp bodyError =
        current.inner ? current.innerError : current.withError;
    resolveErrorVariable(state, *scope, bodyError, withLoc);

    if (current.inner) {
      builder.setInsertionPointToEnd(
          &current.inner.getExceptRegion().emplaceBlock());
      IREmitter handler(*scope, builder, functionBuilder);
      auto falseValue = Q::BROX::ParamConstantOp::create(
          builder, withLocation,
          Q::BROX::SIMDAttr::getScalarBool(context, false));
      RefStoreOp::create(builder, withLocation, falseValue,
                         current.withExc.getResult());
      SyntheticNode node(withLoc, AnyValue());
      CallOperands operands(CallSyntax::kMethodCallSynthetic, &node,
                            ExprDest(EC_WithExitCall));
      operands.addSelf({AnyValue(MLValue(with.manager.getResult())), &node});
      operands.add({},
                   {AnyValue(MLValue(current.innerError.getResult())), &node},
                   ArgUnpackStyle::kPositional);
      CValue swallowed =
          handler.emitNamedMethodCall("__exit__", std::move(operands));
      RValue scalar =
          handler.emitScalarBool({swallowed, &node}, EC_WithExitCall);
      SRValue test =
          handler.emitSRValue({AnyValue(scalar), &node}, EC_WithExitCall);
      // The error has been reported; the scopes are restored on the way out.
      if (!test)
        return true;
      auto offer = Q::HLCF::IfOp::create(builder, withLocation, test.get());
      mlir::OpBuilder arms(context);
      arms.createBlock(&offer.getThenRegion());
      Q::HLCF::YieldOp::create(arms, withLocation);
      arms.createBlock(&offer.getElseRegion());
      {
        IREmitter raiser(*scope, arms, functionBuilder);
        SyntheticNode error(withLoc, takeErrorVariable(current.innerError));
        // A raising `__exit__` has already given the outer error variable
        // its type; otherwise this store does.
        ExprDest dest =
            hasUnresolvedElement(current.withError.getResult())
                ? ExprDest(current.withError, EC_RaisedValue)
                : ExprDest(LValue(MLValue(current.withError.getResult())),
                           EC_RaisedValue);
        raiser.emitResult(error.value, &error, dest);
        RaiseOp::create(arms, withLocation);
        Q::HLCF::YieldOp::create(arms, withLocation);
      }
      builder.setInsertionPointAfter(offer);
      TryYieldOp::create(builder, withLocation);
    }

    if (with.enclosing) {
      // The except block, made empty before the body so that the body's
      // raises land in this construct, gets the re-raise now.
      builder.setInsertionPointToEnd(&current.outer.getExceptRegion().front());
      if (hasUnresolvedElement(current.withError.getResult())) {
        Q::BROX::UnreachableOp::create(builder, withLocation,
                                       /*isAfterUnreachableCall=*/false);
      } else {
        IREmitter raiser(*scope, builder, functionBuilder);
        emitReraise(raiser, with.enclosing, current.withError, withLoc,
                    withLoc);
      }
    }

    builder.setInsertionPointToEnd(
        &current.outer.getFinallyRegion().emplaceBlock());
    auto exit = [&] {
      IREmitter exitEmitter(*scope, builder, functionBuilder);
      if (!current.withExc) {
        emitPlainExit(exitEmitter, with, withLoc);
        return true;
      }
      auto due =
          RefLoadOp::create(builder, withLocation, current.withExc.getResult());
      auto test = Q::HLCF::IfOp::create(builder, withLocation, due);
      mlir::OpBuilder arms(context);
      arms.createBlock(&test.getThenRegion());
      IREmitter armEmitter(*scope, arms, functionBuilder);
      emitPlainExit(armEmitter, with, withLoc);
      Q::HLCF::YieldOp::create(arms, withLocation);
      arms.createBlock(&test.getElseRegion());
      Q::HLCF::YieldOp::create(arms, withLocation);
      builder.setInsertionPointAfter(test);
      return true;
    };
    if (with.enclosing && with.hasExit) {
      if (!handleRaisingFinallyRegion(current.outer, withLoc, exit))
        return false;
    } else {
      exit();
    }
    TryYieldOp::create(builder, withLocation);
    // The enclosing manager's body region goes on behind this construct.
    builder.setInsertionPointAfter(current.outer);
  }
  return true;
}
