//===- ParserStmtsIf.cpp - Conditional statements -------------------------===//
//
// A run-time `if` chain becomes one `hlcf.elif`. Each arm is read into a
// scratch `hlcf.elif` of its own at the statement's place, so that the
// statements of the arm see the same enclosing operations as in the final
// one; the final operation is created once the arms are known and takes
// their regions over, which keeps the chain linear in its arms. A
// compile-time chain becomes nested `brox.param.if`, each branch parsed in a
// scope that knows its condition.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Parse/StmtParser.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/AsyncCalls.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/STLExtras.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;

/// Whether a clause keyword continues a statement at `indentation`: on the
/// same line, or at a line indented at least as deep.
static bool continuesChain(const Token &token, uint64_t indentation) {
  return !token.isFirstOnLine() ||
         uint64_t(token.getIndentation()) >= indentation;
}

bool StmtParser::parseIfStmt(const LexerCursor &start, uint64_t indentation) {
  bool isParam = hasParameterDecorator(start, indentation,
                                       /*reportOthers=*/true,
                                       /*restoreLexer=*/true, "if");
  if (isParam) {
    Lexer atStart(state, start);
    atStart.setSilent(true);
    SMLoc startLoc = atStart.getToken().getLoc();
    emitWarning(startLoc, "'@parameter if' is deprecated; use 'comptime if'")
        << Q::FixIt(Q::SourceRange::getByteLevel(startLoc, getToken().getLoc()),
                    "comptime ");
  }
  SMLoc ifLoc = getToken().getLoc();
  if (failed(parseToken(Token::kw_if, "expected 'if' token after decorators")))
    return false;
  if (isParam)
    return parseParamIf(ifLoc, indentation);
  return parseElif(ifLoc, start, indentation);
}

void StmtParser::skipIfClauses(uint64_t indentation) {
  while (getToken().isAny(Token::kw_elif, Token::kw_else) &&
         getToken().isFirstOnLine() &&
         uint64_t(getToken().getIndentation()) >= indentation) {
    consumeToken();
    skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
  }
}

//===----------------------------------------------------------------------===//
// Run-time chains
//===----------------------------------------------------------------------===//

namespace {
/// One arm whose condition is a compile-time constant.
struct DeadCodeInfo {
  bool value;
  mlir::Location location;
  /// Of the arm's condition region among the arm regions.
  uint32_t index;
};
} // namespace

/// The most `elif` arms one `if` statement may have.
static constexpr size_t kMaxElifArms = 10000;

/// The most `elif` arms one `comptime if` statement may have. Its arms nest
/// from the parser on, one in the else region of the one before, and the
/// passes that follow them recurse once an arm on a worker's stack.
static constexpr size_t kMaxComptimeElifArms = 1000;

void StmtParser::emitTooManyArms(SMLoc elifLoc, size_t limit) {
  emitError(elifLoc, "'if' statement has too many 'elif' arms; the limit is " +
                         llvm::Twine(limit) +
                         " arms; split the choice among several functions");
}

bool StmtParser::parseElif(SMLoc ifLoc, const LexerCursor &,
                           uint64_t indentation) {
  mlir::OpBuilder saved = builder;
  mlir::Location location = state.translateLocation(ifLoc);
  size_t firstDecl = state.getDeclResolver().getAllDecls().size();

  // The arms as read, each in a scratch operation of its own.
  llvm::SmallVector<Q::HLCF::ElifOp, 4> arms;
  llvm::SmallVector<DeadCodeInfo, 2> deadCode;
  Q::HLCF::ElifOp chain;

  // Creates the one `hlcf.elif` from the arms read so far.
  auto assemble = [&] {
    mlir::OpBuilder at = saved;
    chain = Q::HLCF::ElifOp::create(at, location, mlir::TypeRange(),
                                    2 * arms.size());
    chain.getElseRegion().emplaceBlock();
    for (auto [index, arm] : llvm::enumerate(arms)) {
      chain.getElifRegions()[2 * index].takeBody(arm.getElifRegions()[0]);
      chain.getElifRegions()[2 * index + 1].takeBody(arm.getElifRegions()[1]);
      arm.erase();
    }
  };

  // Reads one arm at keyword location `loc`; `message` is the ':' error.
  auto parseArm = [&](SMLoc loc, const char *message) -> bool {
    mlir::Location armLocation = state.translateLocation(loc);
    mlir::OpBuilder at = saved;
    auto arm = Q::HLCF::ElifOp::create(at, location, mlir::TypeRange(), 2);
    arms.push_back(arm);
    mlir::Block *condition = &arm.getElifRegions()[0].emplaceBlock();
    mlir::Block *body = &arm.getElifRegions()[1].emplaceBlock();

    builder.setInsertionPointToEnd(condition);
    ExprNode *expr;
    if (failed(parseExpression(expr, indentation, kWalrus)))
      return false;
    IREmitter emitter = makeEmitter();
    RValue value = emitter.emitExprScalarBool(expr, EC_BooleanCondition);
    if (!value)
      return false;
    if (PValue constant = value.getIfPValue())
      if (auto simd = llvm::dyn_cast<Q::BROX::SIMDAttr>(
              Q::BROX::SugarAttr::strip(constant.get())))
        deadCode.push_back({simd.getAsBool(),
                            state.translateLocation(expr->getLoc()),
                            uint32_t(2 * (arms.size() - 1))});
    SRValue reg =
        emitter.emitSRValue({AnyValue(value), expr}, EC_BooleanCondition);
    if (!reg)
      return false;
    Q::HLCF::ElifYieldOp::create(builder, armLocation, reg.get(),
                                 mlir::ValueRange());

    if (failed(parseToken(Token::colon, message)))
      return false;
    builder.setInsertionPointToEnd(body);
    if (!parseLocalScopeSuite(int64_t(indentation)))
      return false;
    Q::HLCF::YieldOp::create(builder, armLocation);
    return true;
  };

  auto fail = [&] {
    assemble();
    builder = saved;
    return false;
  };

  if (!parseArm(ifLoc, "expected ':' after 'if' expression"))
    return fail();
  // The arms nest one in the else region of the one before from the
  // lowering on, and the walks over that nest are deep: past the limit the
  // chain is one error at the first arm too many, and the arms after it are
  // still read, so that nothing after them is reported in their place.
  bool tooMany = false;
  while (getToken().is(Token::kw_elif) &&
         continuesChain(getToken(), indentation)) {
    SMLoc elifLoc = consumeToken().getLoc();
    if (arms.size() == kMaxElifArms + 1 && !tooMany) {
      tooMany = true;
      emitTooManyArms(elifLoc, kMaxElifArms);
    }
    if (!parseArm(elifLoc, "expected ':' after 'elif' expression"))
      return fail();
  }

  assemble();
  builder.setInsertionPointToEnd(&chain.getElseRegion().front());
  if (getToken().is(Token::kw_else) &&
      continuesChain(getToken(), indentation)) {
    consumeToken();
    if (failed(parseToken(Token::colon, "expected ':' after else")) ||
        !parseLocalScopeSuite(int64_t(indentation))) {
      builder = saved;
      return false;
    }
  }
  if (tooMany) {
    Q::HLCF::YieldOp::create(builder, location);
    builder = saved;
    return false;
  }
  Q::HLCF::YieldOp::create(builder, location);

  // Reported last arm first; the dead regions are marked all at once.
  llvm::SmallVector<mlir::Region *, 4> dead;
  llvm::SmallPtrSet<mlir::Region *, 4> seen;
  auto markDead = [&](mlir::Region &region) {
    if (seen.insert(&region).second)
      dead.push_back(&region);
  };
  for (const DeadCodeInfo &info : llvm::reverse(deadCode)) {
    state.emitWarning(info.location, "'if' condition always evaluates to '")
        << (info.value ? "True" : "False") << "'"
        << (info.value ? "; 'else' branch is unreachable"
                       : "; 'if' branch is unreachable");
    if (!info.value) {
      markDead(chain.getElifRegions()[info.index + 1]);
      continue;
    }
    markDead(chain.getElseRegion());
    for (mlir::Region &region :
         chain.getElifRegions().drop_front(info.index + 2))
      markDead(region);
  }
  markRegionsUnreachable(dead, location, state, firstDecl);
  builder = saved;
  return true;
}

//===----------------------------------------------------------------------===//
// Compile-time chains
//===----------------------------------------------------------------------===//

bool StmtParser::parseParamIf(SMLoc ifLoc, uint64_t indentation) {
  mlir::OpBuilder saved = builder;
  mlir::Location location = state.translateLocation(ifLoc);
  auto restore = [&](bool result) {
    builder = saved;
    return result;
  };

  // Emits `expr` as a compile-time condition and opens a `brox.param.if`
  // on it at the builder.
  auto openIf = [&](ExprNode *expr, mlir::Location at,
                    mlir::TypedAttr &condition) -> Q::BROX::ParamIfOp {
    IREmitter emitter(*scope, EC_ComptimeIfCondition);
    RValue value = emitter.emitExprScalarBool(expr, EC_ComptimeIfCondition);
    if (!value)
      return {};
    PValue constant = value.getIfPValue();
    if (!constant) {
      emitError(expr->getLoc(),
                "'comptime if' condition must be evaluable at compile-time")
          << expr->getRange();
      return {};
    }
    condition = constant.get();
    return Q::BROX::ParamIfOp::create(builder, at, condition);
  };
  // Parses a suite in a child scope that knows `assumptions`.
  auto parseAssumedSuite = [&](llvm::ArrayRef<ConstraintAttr> assumptions) {
    Q::DebugInfo::DIBuilder::ScopeGuard guard;
    ASTDecl *savedScope;
    pushChildScope(guard, savedScope);
    scope->insertKnownAssumptions(assumptions);
    bool result = parseSuite(int64_t(indentation));
    scope = savedScope;
    return result;
  };

  ExprNode *expr;
  if (failed(parseExpression(expr, indentation, kWalrus)))
    return restore(false);
  mlir::TypedAttr condition;
  Q::BROX::ParamIfOp current = openIf(expr, location, condition);
  if (!current)
    return restore(false);
  if (failed(parseToken(Token::colon, "expected ':' after 'if' expression")))
    return restore(false);
  builder.setInsertionPointToEnd(&current.getThenRegion().emplaceBlock());
  if (!parseAssumedSuite(
          {buildBranchAssumption(condition, /*negate=*/false, location)}))
    return restore(false);
  Q::BROX::ParamYieldOp::create(builder, location);

  // Past the limit the rest of the chain is skipped, so that nothing in it
  // is reported in its place.
  llvm::SmallVector<ConstraintAttr, 4> assumptions;
  size_t numElifs = 0;
  while (getToken().is(Token::kw_elif) &&
         continuesChain(getToken(), indentation)) {
    SMLoc elifLoc = consumeToken().getLoc();
    if (++numElifs > kMaxComptimeElifArms) {
      emitTooManyArms(elifLoc, kMaxComptimeElifArms);
      skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
      skipIfClauses(indentation);
      return restore(false);
    }
    mlir::Location elifLocation = state.translateLocation(elifLoc);
    assumptions.push_back(
        buildBranchAssumption(condition, /*negate=*/true, elifLocation));
    // Bounded by the statement's indentation like the first condition, so
    // that a condition cut short does not run on into the lines below.
    if (failed(parseExpression(expr, indentation, kWalrus)))
      return restore(false);
    builder.setInsertionPointToEnd(&current.getElseRegion().emplaceBlock());
    Q::BROX::ParamIfOp nested = openIf(expr, elifLocation, condition);
    if (!nested)
      return restore(false);
    if (failed(
            parseToken(Token::colon, "expected ':' after 'elif' expression")))
      return restore(false);
    Q::BROX::ParamYieldOp::create(builder, elifLocation);
    current = nested;
    builder.setInsertionPointToEnd(&current.getThenRegion().emplaceBlock());
    llvm::SmallVector<ConstraintAttr, 4> known(assumptions);
    known.push_back(
        buildBranchAssumption(condition, /*negate=*/false, elifLocation));
    if (!parseAssumedSuite(known))
      return restore(false);
    Q::BROX::ParamYieldOp::create(builder, elifLocation);
  }

  builder.setInsertionPointToEnd(&current.getElseRegion().emplaceBlock());
  const Token &token = getToken();
  bool lessIndented =
      token.is(Token::eof) ||
      (token.isFirstOnLine() && uint64_t(token.getIndentation()) < indentation);
  if (!lessIndented && token.is(Token::kw_else)) {
    consumeToken();
    if (failed(parseToken(Token::colon, "expected ':' after else")))
      return restore(false);
    assumptions.push_back(
        buildBranchAssumption(condition, /*negate=*/true, location));
    if (!parseAssumedSuite(assumptions))
      return restore(false);
  }
  Q::BROX::ParamYieldOp::create(builder, location);
  return restore(true);
}
