//===- Comprehensions.cpp - List, set and dict comprehensions -------------===//
//
// A comprehension is an expression whose IR the statement machinery builds:
// each `for` clause is a run-time loop of the `for` statement's emitter,
// each `if` clause a conditional region, and the innermost level adds one
// element to the result container through the container's own method. The
// container is obtained and constructed in front of the outermost loop.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Parse/StmtParser.h"

#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;

StmtParser::StmtParser(const ParserBase &base, ASTDecl *decl,
                       mlir::OpBuilder builder,
                       std::optional<mlir::OpBuilder> functionBuilder)
    : ParserBase(base), decl(decl), scope(decl), builder(std::move(builder)),
      functionBuilder(std::move(functionBuilder)) {}

/// Emits the first of `clauses` with the rest inside it, and `element` at
/// the innermost level. Each clause is a level of nesting: a comprehension
/// of many clauses is as deep as that many nested statements.
static bool emitComprehensionsAnd(StmtParser &parser,
                                  llvm::ArrayRef<ComprehensionClause> clauses,
                                  llvm::function_ref<bool()> element) {
  if (clauses.empty())
    return element();
  ParserBase::NestingGuard nesting(parser);
  if (nesting.failed())
    return false;
  const ComprehensionClause &clause = clauses.front();
  llvm::ArrayRef<ComprehensionClause> rest = clauses.drop_front();
  if (!clause.isIf) {
    auto [loop, status] = parser.emitForStmt(
        clause.loc, clause.target, clause.expr,
        [&] { return emitComprehensionsAnd(parser, rest, element); }, [] {});
    (void)status;
    return static_cast<bool>(loop);
  }

  SharedState &state = parser.getState();
  mlir::Location location = state.translateLocation(clause.loc);
  mlir::MLIRContext *context = state.getContext();
  mlir::OpBuilder &builder = parser.getBuilder();
  auto chain = Q::HLCF::ElifOp::create(builder, location, mlir::TypeRange(),
                                       /*count=*/2);
  mlir::OpBuilder regions(context);
  regions.createBlock(&chain->getRegion(1));
  IREmitter condEmitter(*parser.getScope(), regions,
                        parser.getFunctionBuilder());
  RValue scalar =
      condEmitter.emitExprScalarBool(clause.expr, EC_BooleanCondition);
  SRValue cond = condEmitter.emitSRValue({AnyValue(scalar), clause.expr},
                                         EC_BooleanCondition);
  if (!cond)
    return false;
  Q::HLCF::ElifYieldOp::create(regions, location, cond.get(),
                               mlir::ValueRange());
  mlir::Block *body = &chain->getRegion(2).emplaceBlock();
  mlir::OpBuilder saved = builder;
  builder.setInsertionPointToEnd(body);
  bool ok = emitComprehensionsAnd(parser, rest, element);
  builder = saved;
  if (!ok)
    return false;
  regions.setInsertionPointToEnd(body);
  Q::HLCF::YieldOp::create(regions, location);
  regions.createBlock(&chain->getRegion(0));
  Q::HLCF::YieldOp::create(regions, location);
  return true;
}

/// The standard collection of `kind` applied to the element's type, or to
/// the key's and the value's types; null after a report or when the
/// library has none.
static ASTType getStandardContainerType(IREmitter &emitter,
                                        const ComprehensionNode &node,
                                        mlir::Type key, mlir::Type value) {
  const char *name;
  switch (node.getKind()) {
  case ExprNode::kListComprehension:
    name = "List";
    break;
  case ExprNode::kSetComprehension:
    name = "Set";
    break;
  case ExprNode::kDictComprehension:
    name = "Dict";
    break;
  default:
    llvm::report_fatal_error("unhandled comprehension kind");
  }
  SharedState &state = emitter.getSharedState();
  SMLoc loc = node.getLoc();
  ASTType collection = state.getStandardCollectionType(loc, name);
  if (!collection || llvm::isa<TypeCheckErrorType>(collection.getMlirType()))
    return {};
  SyntheticNode base(loc, AnyValue(PValue(collection.getMlirType())));
  SyntheticNode keyType(loc, AnyValue(PValue(key)));
  SyntheticNode valueType(loc, AnyValue(PValue(value)));
  llvm::SmallVector<Operand, 2> indices;
  indices.emplace_back(&keyType, loc, ArgUnpackStyle::kPositional);
  if (value)
    indices.emplace_back(&valueType, loc, ArgUnpackStyle::kPositional);
  SubscriptNode subscript(&base, loc, indices, node.closeLoc);
  IREmitter typeEmitter(emitter.getDecl(), EC_TypeSpecification);
  return typeEmitter.emitExprType(&subscript);
}

AnyValue ComprehensionNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  mlir::Location location = state.translateLocation(getLoc());
  if (!emitter.hasBuilder()) {
    const char *what = getKind() == kListComprehension  ? "list"
                       : getKind() == kSetComprehension ? "set"
                                                        : "dict";
    state.emitError(getLoc(), what)
        << " comprehension must execute in runtime contexts; remove "
           "'comptime' and move this into a function body"
        << getRange();
    return emitter.emitResult(AnyValue(), this, dest);
  }

  // The parser reads no text; its empty text stands at the comprehension,
  // where what it reports about its own state (its nesting) is placed.
  llvm::StringRef noText(openLoc.getPointer(), 0);
  Lexer lexer(state, noText, noText.begin(), /*silent=*/true);
  ParserBase base(state, lexer);
  std::optional<mlir::OpBuilder> functionBuilder;
  if (emitter.hasDeclBuilder())
    functionBuilder = emitter.getDeclBuilder();
  auto placeholder =
      ReturnOp::create(emitter.getBuilder(), location, mlir::ValueRange());
  llvm::scope_exit erasePlaceholder([&] { placeholder->erase(); });
  StmtParser parser(base, &emitter.getDecl(), emitter.getBuilder(),
                    functionBuilder);
  // What the outer emitter emits lands in front of the loops.
  IREmitter outer(emitter.getDecl(), mlir::OpBuilder(placeholder),
                  functionBuilder);
  Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder();
  Q::DebugInfo::DIScopeAttr surroundings =
      debugInfo ? debugInfo->getCurrentScope() : Q::DebugInfo::DIScopeAttr();

  MLValue result;
  auto element = [&]() -> bool {
    IREmitter inner(*parser.getScope(), parser.getBuilder(),
                    parser.getFunctionBuilder());
    CValue key = inner.emitExprCValue(expr, EC_Comprehension);
    if (!key)
      return false;
    CValue item;
    if (getKind() == kDictComprehension) {
      item = inner.emitExprCValue(value, EC_Comprehension);
      if (!item)
        return false;
    }
    ASTType container = dest.getExpectedTypeIfSpecified();
    if (!container)
      container = getStandardContainerType(
          inner, *this, key.getRValueType().getMlirType(),
          item ? item.getRValueType().getMlirType() : mlir::Type());
    if (!container)
      return false;
    {
      // The result belongs to the comprehension's surroundings, not to the
      // innermost loop.
      std::optional<Q::DebugInfo::DIBuilder::ScopeGuard> restoreScope;
      if (debugInfo)
        restoreScope.emplace(*debugInfo, surroundings);
      result = dest.getMLValueForResult(getLoc(), container, outer);
    }
    if (!result)
      return false;
    const char *method = getKind() == kListComprehension  ? "append"
                         : getKind() == kSetComprehension ? "add"
                                                          : "__setitem__";
    CallOperands operands(CallSyntax::kMethodCallSynthetic, this,
                          ExprDest(EC_Comprehension));
    operands.addSelf({AnyValue(result), this});
    operands.add({}, {AnyValue(key), expr}, ArgUnpackStyle::kPositional);
    if (item)
      operands.add({}, {AnyValue(item), value}, ArgUnpackStyle::kPositional);
    (void)inner.emitNamedMethodCall(method, std::move(operands));
    return true;
  };

  if (emitComprehensionsAnd(parser, clauses, element) && result) {
    mlir::OpBuilder &after = parser.getBuilder();
    emitter.getBuilder().setInsertionPoint(after.getInsertionBlock(),
                                           after.getInsertionPoint());
    ASTType elementType(
        llvm::cast<RefType>(result.get().getType()).getElementType());
    CallOperands operands(CallSyntax::kTypeCall, this,
                          ExprDest(LValue(result), EC_Comprehension));
    (void)outer.emitConstructorCall(elementType, std::move(operands));
    // The container is a value of its own, built in the destination's
    // memory or a temporary, not a variable that a use would copy.
    return emitter.emitCResult(CValue(MRValue(result.get())), this, dest);
  }
  return emitter.emitResult(AnyValue(), this, dest);
}
