//===- ParserStmtsLoops.cpp - Loops, break and continue -------------------===//
//
// A run-time loop becomes a `lit.loop` whose body tests for the next
// iteration at its top and leaves through `lit.loop.break.else`; a
// compile-time loop becomes a `brox.param.for` over the iterator value.
// What a `for` loop walks lives until the loop is left, however it is
// left: when nothing else holds it that long, the loop sits in a `lit.try`
// whose finally region uses it.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Parse/StmtParser.h"

#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <optional>

using namespace Q::BROX::LIT;
using llvm::SMLoc;

bool StmtParser::atElseClause(uint64_t indentation) const {
  const Token &token = getToken();
  return token.is(Token::kw_else) &&
         static_cast<uint64_t>(token.getIndentation()) >= indentation;
}

/// The loop test: an `hlcf.if` on `cond` whose then region goes on and
/// whose else region leaves the loop; the builder ends up behind it.
static void emitLoopTest(mlir::OpBuilder &builder, mlir::Location loc,
                         mlir::Value cond) {
  auto test = Q::HLCF::IfOp::create(builder, loc, cond);
  mlir::OpBuilder inner(builder.getContext());
  inner.createBlock(&test.getThenRegion());
  Q::HLCF::YieldOp::create(inner, loc);
  inner.createBlock(&test.getElseRegion());
  LoopBreakElseOp::create(inner, loc);
  builder.setInsertionPointAfter(test);
}

/// The register value of the scalar boolean of `expr`, or null after a
/// report.
static mlir::Value emitConditionRegister(IREmitter &emitter,
                                         ASTExprAnd<CValue> value,
                                         ExprContext context) {
  RValue scalar = emitter.emitScalarBool(value, context);
  SRValue reg = emitter.emitSRValue({AnyValue(scalar), value.expr}, context);
  return reg.get();
}

/// Skips the lines of a loop whose header was not emitted, with its `else`
/// clause: read on, they would be over-indented statements, a 'break'
/// outside its loop and an 'else' of nothing.
static void skipLoop(ParserBase &parser, uint64_t indentation) {
  parser.skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
  const Token &token = parser.getToken();
  if (token.is(Token::kw_else) && token.isFirstOnLine() &&
      static_cast<uint64_t>(token.getIndentation()) >= indentation) {
    parser.consumeToken();
    parser.skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
  }
}

//===----------------------------------------------------------------------===//
// while
//===----------------------------------------------------------------------===//

bool StmtParser::parseWhileStmt(uint64_t indentation) {
  SMLoc whileLoc = consumeToken(Token::kw_while).getLoc();
  ExprNode *cond;
  if (failed(parseExpression(cond, indentation, kWalrus)))
    return false;
  mlir::Location location = state.translateLocation(whileLoc);
  mlir::OpBuilder saved = builder;
  llvm::scope_exit restore([&] { builder = saved; });

  auto loop = LoopOp::create(builder, location);
  mlir::Block *body = &loop.getBodyRegion().emplaceBlock();
  mlir::Block *elseBlock = &loop.getElseRegion().emplaceBlock();
  builder.setInsertionPointToEnd(body);
  IREmitter emitter(*scope, builder, functionBuilder);
  mlir::Value test = emitConditionRegister(
      emitter, {emitter.emitExprCValue(cond, EC_BooleanCondition), cond},
      EC_BooleanCondition);
  if (failed(parseToken(Token::colon, "expected ':' after expression")))
    return false;
  if (!test) {
    skipLoop(*this, indentation);
    LoopContinueOp::create(builder, location);
    builder.setInsertionPointToEnd(elseBlock);
    LoopYieldOp::create(builder, location);
    return true;
  }
  emitLoopTest(builder, location, test);
  if (!parseLocalScopeSuite(int64_t(indentation)))
    return false;
  LoopContinueOp::create(builder, location);

  builder.setInsertionPointToEnd(elseBlock);
  if (atElseClause(indentation)) {
    consumeToken();
    if (failed(parseToken(Token::colon, "expected ':' after else")) ||
        !parseLocalScopeSuite(int64_t(indentation)))
      return false;
  }
  LoopYieldOp::create(builder, location);
  return true;
}

//===----------------------------------------------------------------------===//
// for
//===----------------------------------------------------------------------===//

bool StmtParser::parseForTargetAndSequence(uint64_t indentation, SMLoc &forLoc,
                                           ExprNode *&target,
                                           ExprNode *&sequence) {
  forLoc = consumeToken(Token::kw_for).getLoc();
  return succeeded(parseTargetListExpr(target, indentation)) &&
         succeeded(parseToken(Token::kw_in,
                              "expected 'in' after target identifier")) &&
         succeeded(parseExpression(sequence, std::nullopt, kFullExpr)) &&
         succeeded(parseToken(Token::colon, "expected ':' after expression"));
}

static bool raises(PValue callee) {
  Q::BROX::FuncType fnType =
      FnOrFnLiteralTypeGeneratorType::get(callee.get().getType()).getFuncType();
  return (fnType.getFnEffects() & Q::BROX::FnEffects::throws) ==
         Q::BROX::FnEffects::throws;
}

/// The destination of a loop target: a name there is bound to each element,
/// a declaration of the loop rather than an implicit one of the function.
static ExprDest forTargetDest(const ExprNode *target) {
  ExprDest dest(target, EC_ForIterator);
  dest.setPatternDeclKind(PatternDeclKind::kForBinding);
  return dest;
}

/// Calls the method `name` on the iterator variable with no arguments.
static CValue emitIteratorCall(IREmitter &emitter, llvm::StringRef name,
                               VarDeclOp iterator, const ExprNode *receiver,
                               ExprDest &&dest) {
  CallOperands operands(CallSyntax::kMethodCallSynthetic, receiver,
                        std::move(dest));
  operands.addSelf({AnyValue(MLValue(iterator.getResult())), receiver});
  return emitter.emitNamedMethodCall(name, std::move(operands));
}

/// The call of a raising `__next__` into `target`: its raise signals the end
/// of the iteration, so the call sits in a `lit.try` whose handler leaves
/// the loop; the builder ends up behind the `lit.try`.
static CValue emitRaisingNextCall(IREmitter &emitter, PValue next,
                                  VarDeclOp iterator, const ExprNode *receiver,
                                  const ExprNode *target,
                                  mlir::Location location) {
  CallOperands operands(CallSyntax::kMethodCallSynthetic, receiver,
                        forTargetDest(target));
  operands.addSelf({AnyValue(MLValue(iterator.getResult())), receiver});
  emitter.setBindsLoopElements(true);
  llvm::scope_exit bound([&] { emitter.setBindsLoopElements(false); });
  return emitter.emitIndirectCallInTryBlock(
      CValue(next), std::move(operands), [&](VarDeclOp) {
        LoopBreakElseOp::create(emitter.getBuilder(), location);
      });
}

/// The `__next__` that the iterator's type offers for a call with the
/// iterator as its only operand, found without a report; null when none.
static PValue resolveNext(IREmitter &emitter, ASTType iteratorType,
                          VarDeclOp iterator, const ExprNode *receiver) {
  CallOperands operands(CallSyntax::kMethodCallSynthetic, receiver,
                        ExprDest(EC_ForIterator));
  operands.addSelf({AnyValue(MLValue(iterator.getResult())), receiver});
  return OverloadSet::lookupAndResolve(iteratorType, "__next__", operands,
                                       /*onEmpty=*/{},
                                       /*emitErrors=*/false, emitter);
}

/// Marks the targets that `scope`, a loop's own, declares with the name the
/// loop's sequence is a part of: whether that name is read-only tells why
/// a target cannot change its element.
static void markLoopSource(ASTDecl &scope, const ExprNode *sequence) {
  const DeclRefNode *name = IREmitter::getNamedBase(sequence);
  ASTDecl::NameTable *targets = scope.getNameTable();
  if (!name || !targets)
    return;
  for (auto &entry : *targets)
    for (ASTDecl *target : entry.second)
      if (auto var = target->getOpAs<VarDeclOp>())
        IREmitter::setLoopSource(var, name->name.name);
}

/// Whether a declaration named `name` is visible from `scope`.
static bool isDeclaredAround(const ASTDecl *scope, llvm::StringRef name) {
  for (; scope; scope = scope->getParent())
    if (!scope->lookupInCurrentScope(name).empty())
      return true;
  return false;
}

/// The edits that make `for var NAME in ...:` copy each element in its
/// body: the target names the element under a name of its own and the body,
/// whose first token is `first`, starts by declaring NAME as a copy of it.
/// None for a target that is not one `var` name or a body the declaration
/// cannot precede.
static llvm::SmallVector<Q::FixIt, 2>
getElementCopyFixIts(const ExprNode *target, const Token &first,
                     uint64_t indentation, const ASTDecl *scope) {
  const auto *pattern = llvm::dyn_cast<UnaryOpNode>(target);
  if (!pattern || pattern->getKind() != ExprNode::kVarPat)
    return {};
  const auto *named = llvm::dyn_cast<DeclRefNode>(pattern->subExpr);
  if (!named || named->name.isBacktick || first.is(Token::eof))
    return {};
  llvm::StringRef name = named->name.name;
  std::string element = (name + "_item").str();
  for (unsigned n = 2; isDeclaredAround(scope, element); ++n)
    element = (name + "_item" + llvm::Twine(n)).str();
  std::string declaration = ("var " + name + " = " + element + ".copy()").str();
  const char *at = first.getLoc().getPointer();
  if (first.isFirstOnLine()) {
    if (uint64_t(first.getIndentation()) <= indentation)
      return {};
    // The body's statements share the indentation of its first one.
    const char *lineStart = at;
    while (lineStart[-1] != '\n')
      --lineStart;
    llvm::StringRef indent(lineStart, at - lineStart);
    if (indent.find_first_not_of(" \t") != llvm::StringRef::npos)
      return {};
    declaration += "\n" + indent.str();
  } else {
    declaration += "; ";
  }
  return {Q::FixIt(target->getRange(), element),
          Q::FixIt::insertBeforeToken(first.getLoc(), declaration)};
}

/// Adds the origins of whole values that `origin` names a part, an
/// interior or another view of.
static void collectOriginRoots(mlir::TypedAttr origin,
                               llvm::SmallPtrSetImpl<mlir::Attribute> &roots) {
  mlir::TypedAttr root = Q::BROX::SugarAttr::strip(
      OriginType::stripMutCastAndRebind(Q::BROX::getCanonicalAttr(origin)));
  if (auto originUnion = llvm::dyn_cast<OriginUnionAttr>(root)) {
    for (mlir::TypedAttr member : originUnion.getOperands())
      collectOriginRoots(member, roots);
    return;
  }
  if (auto field = llvm::dyn_cast<OriginFieldAttr>(root))
    return collectOriginRoots(field.getBase(), roots);
  if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(root))
    return collectOriginRoots(interior.getBase(), roots);
  if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(root))
    return collectOriginRoots(subtree.getBase(), roots);
  roots.insert(root);
}

/// Whether the loop's `__iter__` only borrows what the loop walks: what it
/// takes over or copies lives in the iterator. False as well when no
/// `__iter__` fits, which the call reports.
static bool iterBorrowsWalkedValue(IREmitter &emitter, CValue walked,
                                   const ExprNode *sequence) {
  CallOperands operands(CallSyntax::kMethodCallSynthetic, sequence,
                        ExprDest(EC_ForIterator));
  operands.addSelf({AnyValue(walked), sequence});
  PValue iter = OverloadSet::lookupAndResolve(walked.getRValueType(),
                                              "__iter__", operands,
                                              /*onEmpty=*/{},
                                              /*emitErrors=*/false, emitter);
  if (!iter)
    return false;
  mlir::Type type = iter.get().getType();
  if (auto literal =
          llvm::dyn_cast<Q::BROX::FuncLiteralTypeGeneratorType>(type))
    type = literal.getSymbolConstantAttr().getType();
  auto signature = llvm::dyn_cast<FnTypeGeneratorType>(type);
  if (!signature || signature.getBody().getArguments().empty())
    return false;
  switch (signature.getBody().getArgConvention(0)) {
  case Q::BROX::ArgConvention::read:
  case Q::BROX::ArgConvention::read_mem:
    return true;
  // A place the iterator may change or refer into is borrowed too; a
  // deferred one is then read and written back by the call, around a value
  // of its own.
  case Q::BROX::ArgConvention::mut:
  case Q::BROX::ArgConvention::ref:
  case Q::BROX::ArgConvention::mutref:
    return walked.getKind() != IRValueKind::DLValue;
  default:
    return false;
  }
}

/// Whether the loop reads what it walks before `__iter__` does, to keep
/// what was read alive: a deferred place, or an owned register value with a
/// destructor, which the call would otherwise read into a value only the
/// call knows.
static bool needsReadingForKeeping(SharedState &state, CValue walked,
                                   const ExprNode *sequence) {
  if (walked.getIfDLValue())
    return true;
  return walked.getIfSRValue() &&
         !walked.getRValueType().isTrivial(sequence->getLoc(), state);
}

/// Whether `value` is the memory of an argument that the caller keeps, or
/// of a part of one: the caller's value outlives the loop.
static bool isKeptByCaller(mlir::Value value) {
  while (mlir::Operation *def = value.getDefiningOp()) {
    if (!llvm::isa<RefStructGEROp, Q::BROX::RebindOp, RefImmutOp, RefUpcastOp>(
            def))
      return false;
    value = def->getOperand(0);
  }
  auto argument = llvm::cast<mlir::BlockArgument>(value);
  auto fn = llvm::dyn_cast_or_null<FnOp>(argument.getOwner()->getParentOp());
  if (!fn || !fn.getFuncTypeGenerator())
    return false;
  Q::BROX::FuncType signature = fn.getFuncTypeGenerator().getBody();
  if (argument.getArgNumber() >= signature.getArgConventions().size())
    return false;
  switch (signature.getArgConvention(argument.getArgNumber())) {
  case Q::BROX::ArgConvention::owned:
  case Q::BROX::ArgConvention::owned_in_mem:
  case Q::BROX::ArgConvention::deinit_mem:
    return false;
  default:
    return true;
  }
}

/// Whether the iterator reaches what the loop walks, or what that refers
/// to (a view of a dictionary's items, a reversed list), through an
/// origin: the uses of the iterator and of the elements it hands out keep
/// that alive then.
static bool iteratorReachesWalkedValue(SharedState &state, mlir::Value walked,
                                       ASTType walkedType,
                                       ASTType iteratorType) {
  CachedOriginFinder &finder = state.getOriginFinder();
  llvm::SmallPtrSet<mlir::Attribute, 4> walkedRoots, reached;
  if (auto ref = llvm::dyn_cast<RefType>(walked.getType()))
    collectOriginRoots(ref.getOrigin(), walkedRoots);
  for (mlir::TypedAttr origin :
       finder.findOriginsIn(walkedType.getMlirType(), {}))
    collectOriginRoots(origin, walkedRoots);
  for (mlir::TypedAttr origin :
       finder.findOriginsIn(iteratorType.getMlirType(), {}))
    collectOriginRoots(origin, reached);
  return llvm::any_of(walkedRoots, [&](mlir::Attribute root) {
    return reached.contains(root);
  });
}

/// What the loop walks, when it must be kept alive until the loop is
/// left: memory that is no argument the caller keeps, that the iterator does
/// not reach through an origin and that `__iter__` only borrowed. Null when
/// nothing needs keeping.
static mlir::Value getWalkedValueToKeep(IREmitter &emitter, CValue walked,
                                        const ExprNode *sequence,
                                        ASTType iteratorType) {
  SharedState &state = emitter.getSharedState();
  switch (walked.getKind()) {
  case IRValueKind::MLValue:
  case IRValueKind::MRValue:
  case IRValueKind::MBValue:
  case IRValueKind::MBPValue:
    break;
  default:
    return {};
  }
  mlir::Value value = walked.getMlirValue();
  if (isKeptByCaller(value) ||
      iteratorReachesWalkedValue(state, value, walked.getRValueType(),
                                 iteratorType) ||
      !iterBorrowsWalkedValue(emitter, walked, sequence))
    return {};
  return value;
}

std::pair<LoopOp, StmtParser::ForStatus> StmtParser::emitForStmt(
    SMLoc loc, const ExprNode *target, const ExprNode *sequence,
    llvm::function_ref<bool()> body, llvm::function_ref<void()> onError,
    llvm::ArrayRef<Q::FixIt> elementCopyFixIts,
    llvm::function_ref<bool(LoopOp)> elseClause) {
  mlir::OpBuilder saved = builder;
  mlir::Location location = state.translateLocation(loc);
  LoopOp loop;
  ForStatus status = ForStatus::HeaderFailed;
  std::optional<KeepAliveTry> keepAlive;
  {
    Q::DebugInfo::DIBuilder::ScopeGuard guard;
    ASTDecl *savedScope = scope;
    llvm::scope_exit restoreScope([&] { scope = savedScope; });
    status = [&] {
      IREmitter emitter(*scope, builder, functionBuilder);
      CValue sequenceValue = emitter.emitExprCValue(sequence, EC_ForIterator);
      if (!sequenceValue)
        return ForStatus::HeaderFailed;
      // A sequence given up with `^` is the loop's own: the place ends
      // here, and the loop walks its value in a temporary.
      if (givesUpPlace({AnyValue(sequenceValue), sequence})) {
        sequenceValue = moveGivenUpPlace({AnyValue(sequenceValue), sequence},
                                         EC_ForIterator, emitter);
        if (!sequenceValue)
          return ForStatus::HeaderFailed;
      }
      VarDeclOp iterator = emitter.emitVarDecl(
          kLoopIteratorVarName, UnresolvedType::get(state.getContext()),
          location, VarDeclKind::synth);
      if (!iterator)
        return ForStatus::HeaderFailed;
      // What the call only reads of a deferred place (a subscript, a
      // property) or of an owned register value with a destructor is read
      // here into memory of its own, which the loop can keep alive.
      if (needsReadingForKeeping(state, sequenceValue, sequence) &&
          iterBorrowsWalkedValue(emitter, sequenceValue, sequence)) {
        if (DLValue deferred = sequenceValue.getIfDLValue()) {
          ExprDest loadDest(EC_ForIterator);
          sequenceValue = deferred->emitLoad(loadDest, emitter);
        }
        if (needsReadingForKeeping(state, sequenceValue, sequence))
          sequenceValue = emitter.emitMRValue(
              {AnyValue(sequenceValue), sequence}, EC_ForIterator);
        if (!sequenceValue)
          return ForStatus::HeaderFailed;
      }
      {
        // A struct without '__iter__' is told what a loop needs of it.
        ASTType sequenceType = sequenceValue.getRValueType();
        if (llvm::isa<StructType>(
                SugarAttr::strip(sequenceType.getMlirType()))) {
          bool missing = false;
          OverloadSet found = OverloadSet::lookup(
              *scope, sequenceType, "__iter__", sequence,
              CallSyntax::kMethodCallSynthetic, [&] { missing = true; });
          if (missing) {
            ZarnInflightDiag diag = emitError(sequence->getLoc(), "");
            diag << sequenceType
                 << " does not implement the '__iter__' method; conform it "
                    "to 'Iterator', which gives it one, or to 'Iterable' to "
                    "step through it with 'for'"
                 << sequence->getRange();
            return ForStatus::HeaderFailed;
          }
          if (found.getIsErroneous())
            return ForStatus::HeaderFailed;
        }
        CallOperands operands(CallSyntax::kMethodCallSynthetic, sequence,
                              ExprDest(iterator, EC_ForIterator));
        operands.addSelf({AnyValue(sequenceValue), sequence});
        if (!emitter.emitNamedMethodCall("__iter__", std::move(operands)))
          return ForStatus::HeaderFailed;
      }
      ASTType iteratorType(iterator.getType().getElementType());
      SyntheticNode receiver(loc, AnyValue());
      // What goes wrong with the element handed to the target (a copy it
      // cannot make) is told at the target.
      SyntheticNode element(target->getLoc(), AnyValue());
      PValue next = resolveNext(emitter, iteratorType, iterator, &receiver);
      if (!next) {
        ZarnInflightDiag diag = emitError(sequence->getLoc(), "");
        diag << iteratorType
             << " does not conform to 'Iterable'; add conformance to use in "
                "a 'for' loop"
             << sequence->getRange();
        diag.attachNote(sequence->getLoc())
            << "to conform to 'Iterable', add it to the struct declaration: "
               "'struct Foo(Iterable):'";
        return ForStatus::HeaderFailed;
      }

      if (mlir::Value walked = getWalkedValueToKeep(emitter, sequenceValue,
                                                    sequence, iteratorType))
        keepAlive = openKeepAliveTry(walked, loc);
      loop = LoopOp::create(builder, location);
      mlir::OpBuilder elseBuilder(state.getContext());
      elseBuilder.createBlock(&loop.getElseRegion());
      LoopYieldOp::create(elseBuilder, location);
      builder.setInsertionPointToEnd(&loop.getBodyRegion().emplaceBlock());
      pushChildScope(guard, savedScope);
      IREmitter bodyEmitter(*scope, builder, functionBuilder);
      CValue value;
      if (raises(next)) {
        bodyEmitter.setLoopElementCopyFixIts(elementCopyFixIts);
        value = emitRaisingNextCall(bodyEmitter, next, iterator, &element,
                                    target, location);
        bodyEmitter.setLoopElementCopyFixIts({});
      } else {
        CValue hasNext = emitIteratorCall(bodyEmitter, "__has_next__", iterator,
                                          &receiver, ExprDest(EC_ForIterator));
        mlir::Value test = emitConditionRegister(
            bodyEmitter, {hasNext, &receiver}, EC_ForIterator);
        if (!test) {
          loop = {};
          return ForStatus::HeaderFailed;
        }
        emitLoopTest(builder, location, test);
        IREmitter nextEmitter(*scope, builder, functionBuilder);
        nextEmitter.setBindsLoopElements(true);
        nextEmitter.setLoopElementCopyFixIts(elementCopyFixIts);
        value = emitIteratorCall(nextEmitter, "__next__", iterator, &element,
                                 forTargetDest(target));
      }
      if (!value) {
        loop = {};
        return ForStatus::HeaderFailed;
      }
      markLoopSource(*scope, sequence);
      if (!body()) {
        loop = {};
        return ForStatus::BodyFailed;
      }
      LoopContinueOp::create(builder, location);
      return ForStatus::Emitted;
    }();
  }
  if (status == ForStatus::Emitted && elseClause && !elseClause(loop)) {
    loop = {};
    status = ForStatus::BodyFailed;
  }
  if (keepAlive && status != ForStatus::BodyFailed)
    closeKeepAliveTry(*keepAlive, loc);
  if (status == ForStatus::HeaderFailed)
    onError();
  builder = saved;
  return {loop, status};
}

bool StmtParser::rejectOutsideFunction(uint64_t indentation) {
  switch (getDeclKind(decl)) {
  case DeclKind::FileModule:
  case DeclKind::Struct:
  case DeclKind::Trait:
  case DeclKind::Extension:
    break;
  default:
    return false;
  }
  emitControlFlowNotInFunctionError(getToken().getLoc(),
                                    getToken().getSpelling());
  consumeToken();
  skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
  // The statement's clauses go with it, or they would be read as
  // statements of their own.
  while (
      getToken().isAny(Token::kw_else, Token::kw_except, Token::kw_finally) &&
      static_cast<uint64_t>(getToken().getIndentation()) >= indentation &&
      getToken().isFirstOnLine()) {
    consumeToken();
    skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
  }
  return true;
}

bool StmtParser::parseForStmt(const LexerCursor &start, bool hasDecorators,
                              uint64_t indentation) {
  bool isParameter =
      hasDecorators && hasParameterDecorator(start, indentation,
                                             /*reportOthers=*/true,
                                             /*restoreLexer=*/true, "for");
  if (isParameter) {
    SMLoc at = start.token.getLoc();
    emitWarning(at, "'@parameter for' is deprecated; use 'comptime for'")
        << Q::FixIt(Q::SourceRange::getByteLevel(at, getToken().getLoc()),
                    "comptime ");
  }
  SMLoc forLoc;
  ExprNode *target, *sequence;
  if (!parseForTargetAndSequence(indentation, forLoc, target, sequence))
    return false;
  if (isParameter) {
    mlir::OpBuilder saved = builder;
    llvm::scope_exit restore([&] { builder = saved; });
    return parseParamFor(indentation, forLoc, target, sequence);
  }
  llvm::SmallVector<Q::FixIt, 2> elementCopyFixIts =
      getElementCopyFixIts(target, getToken(), indentation, scope);
  auto [loop, status] = emitForStmt(
      forLoc, target, sequence,
      [&] { return parseSuite(int64_t(indentation)); },
      [&] { skipLoop(*this, indentation); }, elementCopyFixIts,
      [&](LoopOp emitted) {
        if (!atElseClause(indentation))
          return true;
        consumeToken();
        builder.setInsertionPoint(&emitted.getElseRegion().front().back());
        return succeeded(parseToken(Token::colon, "expected ':' after else")) &&
               parseLocalScopeSuite(int64_t(indentation));
      });
  return loop || status != ForStatus::BodyFailed;
}

//===----------------------------------------------------------------------===//
// comptime for
//===----------------------------------------------------------------------===//

/// The function `name` of the standard library's iteration stubs bound to
/// `iteratorType` as its one explicit compile-time parameter, as the symbol
/// constant of the function so specialised; null after a report.
static mlir::TypedAttr getIterationStub(SharedState &state, ASTDecl &asking,
                                        llvm::StringRef name,
                                        ASTType iteratorType,
                                        const ExprNode *site) {
  SharedState::ImportPath stubs;
  stubs.components = {"std", "builtin", "_stubs"};
  llvm::SmallVector<ASTDecl *, 2> candidates =
      state.getBuiltinFunction(asking, stubs, name, site->getLoc());
  if (candidates.empty())
    return {};
  for (ASTDecl *candidate : candidates)
    if (!state.getDeclResolver().resolve(candidate, DeclResolvedness::signature,
                                         site->getLoc()))
      return {};
  ParamBindings bindings(asking, site);
  bindings.add(site, AnyValue(PValue(iteratorType.getPValue())),
               mlir::StringAttr());
  OverloadSet set(name, candidates, std::move(bindings),
                  CallSyntax::kDirectCall);
  PValue callee = set.filterOverloadSetForParamBindings(
      /*deferredTyping=*/nullptr);
  if (!callee)
    return {};
  // The loop keeps function values: the literal of the specialised function
  // stands for its symbol constant.
  if (auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(
          Q::BROX::SugarAttr::strip(callee.get().getType())))
    return literal.getSymbolConstantAttr();
  return callee.get();
}

bool StmtParser::parseParamFor(uint64_t indentation, SMLoc forLoc,
                               const ExprNode *target,
                               const ExprNode *sequence) {
  auto fail = [&] {
    skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
    return false;
  };
  mlir::MLIRContext *context = state.getContext();
  IREmitter paramEmitter(*scope, EC_ComptimeForSequence);
  PValue sequenceValue =
      paramEmitter.emitExprPValue(sequence, EC_ComptimeForSequence);
  if (!sequenceValue)
    return fail();
  paramEmitter.setParamContext(EC_ForIterator);
  CallOperands iterOperands(CallSyntax::kMethodCallSynthetic, sequence,
                            ExprDest(EC_ForIterator));
  iterOperands.addSelf({AnyValue(sequenceValue), sequence});
  PValue iterator =
      paramEmitter.emitPValue({AnyValue(paramEmitter.emitNamedMethodCall(
                                   "__iter__", std::move(iterOperands))),
                               sequence},
                              EC_ForIterator);
  if (!iterator)
    return fail();
  ASTType iteratorType(iterator.get().getType());
  // The loop steps through copies of an iterator that hands out values. One
  // of the library's that hands out only references (a list's of elements
  // that cannot be copied) is refused in the loop's terms, not by the
  // signatures of the steps the loop is made of; a program's own iterator
  // is told what to add to its traits by those.
  auto isOwnIterator = [&] {
    ASTDecl *decl = iteratorType.getDecl(state);
    return decl && isLocationInOwnCode(state.translateLocation(decl->getLoc()));
  };
  if (auto [conforms, trait] = iteratorType.conformsToBuiltinTrait(
          "Iterator", sequence->getLoc(), state, {});
      trait && conforms == Q::BROX::TriState::No && !isOwnIterator()) {
    ZarnInflightDiag diag = emitError(sequence->getLoc(), "");
    diag << "a 'comptime for' cannot step through "
         << ASTType(sequenceValue.get().getType())
         << ", whose iterator does not hand out values ('Iterator'); loop "
            "over 'range(len(...))' and read the elements by index"
         << sequence->getRange();
    return fail();
  }
  SyntheticNode site(forLoc, AnyValue());
  mlir::TypedAttr hasNext =
      getIterationStub(state, *scope, "paramfor_has_next", iteratorType, &site);
  if (!hasNext)
    return fail();
  mlir::TypedAttr nextIter = getIterationStub(
      state, *scope, "paramfor_next_iter", iteratorType, &site);
  if (!nextIter)
    return fail();
  mlir::TypedAttr nextValue = getIterationStub(
      state, *scope, "paramfor_next_value", iteratorType, &site);
  if (!nextValue)
    return fail();

  mlir::Location location = state.translateLocation(forLoc);
  // A loop whose iterator knows its length is refused before it runs when
  // the length is over the budget, rather than after stepping through
  // millions of values at compile time. A library without the check steps.
  SharedState::ImportPath stubs;
  stubs.components = {"std", "builtin", "_stubs"};
  if (!state
           .findOptionalBuiltinFunction(*scope, stubs, "paramfor_within_budget",
                                        forLoc)
           .empty()) {
    mlir::TypedAttr budget = getIterationStub(
        state, *scope, "paramfor_within_budget", iteratorType, &site);
    if (!budget)
      return fail();
    SyntheticNode start(forLoc, AnyValue(iterator));
    CallOperands operands(CallSyntax::kDirectCall, &start,
                          ExprDest(EC_ForIterator));
    operands.add({}, {start.value, &start}, ArgUnpackStyle::kPositional);
    PValue fits = paramEmitter
                      .emitScalarBool({paramEmitter.emitIndirectCall(
                                           PValue(budget), std::move(operands)),
                                       &start},
                                      EC_ForIterator)
                      .getIfPValue();
    if (!fits)
      return fail();
    auto known = llvm::dyn_cast<Q::BROX::SIMDAttr>(
        Q::BROX::SugarAttr::strip(fits.get()));
    if (!known || !known.getAsBool()) {
      // The budget is the standard library stub's, the elaborator's limit.
      auto message = mlir::StringAttr::get(
          "comptime for would unroll more than 16777215 iterations; iterate "
          "fewer values, or use a run-time 'for'",
          Q::BROX::StringType::get(context));
      auto assertion = Q::BROX::ParamAssertOp::create(builder, location,
                                                      fits.get(), message);
      scope = state.getDeclResolver().addFullyResolvedDecl(
          assertion.getOperation(), mlir::StringAttr(), forLoc, scope);
    }
  }
  auto loopVariable = Q::BROX::ParamDeclAttr::get(
      scope->mangleParamName("iter"), iteratorType.getMlirType());
  auto loop = Q::BROX::ParamForOp::create(builder, location, iterator.get(),
                                          hasNext, nextIter, loopVariable);
  mlir::OpBuilder saved = builder;
  llvm::scope_exit restore([&] { builder = saved; });
  mlir::OpBuilder loopBuilder(context);
  loopBuilder.createBlock(&loop.getBody());
  SyntheticNode variable(forLoc,
                         AnyValue(PValue(Q::BROX::ParamDeclRefAttr::get(
                             loopVariable.getName(), loopVariable.getType()))));
  auto applyStub = [&](mlir::TypedAttr stub) {
    CallOperands operands(CallSyntax::kDirectCall, &variable,
                          ExprDest(EC_ForIterator));
    operands.add({}, {variable.value, &variable}, ArgUnpackStyle::kPositional);
    return paramEmitter.emitIndirectCall(PValue(stub), std::move(operands));
  };
  PValue more =
      paramEmitter
          .emitScalarBool({applyStub(hasNext), &variable}, EC_ForIterator)
          .getIfPValue();
  if (!more)
    return fail();
  auto test = Q::BROX::ParamIfOp::create(loopBuilder, location, more.get());
  mlir::Block *thenBlock = &test.getThenRegion().emplaceBlock();
  mlir::OpBuilder elseBuilder(context);
  elseBuilder.createBlock(&test.getElseRegion());
  Q::BROX::ParamForGotoElseOp::create(elseBuilder, location);
  Q::BROX::UnreachableOp::create(loopBuilder, location,
                                 /*isAfterUnreachableCall=*/false);
  PValue element = paramEmitter.emitPValue(
      {AnyValue(applyStub(nextValue)), &variable}, EC_ForIterator);
  if (!element)
    return fail();

  {
    Q::DebugInfo::DIBuilder::ScopeGuard guard;
    ASTDecl *savedScope;
    pushChildScope(guard, savedScope);
    llvm::scope_exit restoreScope([&] { scope = savedScope; });
    IREmitter bindEmitter(*scope, EC_ForIterator);
    if (failed(bindEmitter.emitDestructuringPValue(element, target)))
      return false;
    builder.setInsertionPointToStart(thenBlock);
    if (!parseSuite(int64_t(indentation)))
      return false;
    Q::BROX::ParamForContinueOp::create(builder, location);
  }
  builder.setInsertionPointToEnd(&loop.getElseRegion().emplaceBlock());
  if (atElseClause(indentation)) {
    consumeToken();
    if (failed(parseToken(Token::colon, "expected ':' after else")) ||
        !parseLocalScopeSuite(int64_t(indentation)))
      return false;
  }
  Q::BROX::ParamYieldOp::create(builder, location);
  return true;
}

//===----------------------------------------------------------------------===//
// break and continue
//===----------------------------------------------------------------------===//

bool StmtParser::parseBreakOrContinueStmt(Token::Kind kind,
                                          llvm::StringRef opName) {
  SMLoc loc = consumeToken(kind).getLoc();
  mlir::OperationState op(state.translateLocation(loc), opName);
  builder.create(op);
  return true;
}
