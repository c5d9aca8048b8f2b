//===- IREmitterTypes.cpp - Types, conditions, indices and library values -===//
//
// The few fixed shapes the language's machinery asks of an expression: a
// type, a scalar boolean condition, an `index`, the standard library's
// "Bool", "Int", "Origin" and "Tuple" values, and a value learnt without
// leaving IR behind.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Overloads/ParamInf.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinTypes.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// This one name is used both to take a "Bool" record apart and to build one, including the
// mutability flag of an "Origin". It has to match the field name the library's struct declares,
// because getBoolConstantScalar finds the field by comparing strings.
static constexpr llvm::StringLiteral kBoolValueField = "_mlir_value";

/// Whether `type` is a scalar boolean.
static bool isScalarBool(mlir::Type type) {
  return type && isScalarOf<(unsigned char)1>(type);
}

//===----------------------------------------------------------------------===//
// A value without its IR
//===----------------------------------------------------------------------===//

namespace {
/// The name tables of a chain of declarations and the values of their
/// entries, put back as they were when the scope ends: an expression
/// emitted only for its type may declare or refine names whose IR goes
/// away with it.
class NameTableSnapshot {
public:
  // Walks parent links from `innermost` and includes `outermost` itself before stopping. If
  // `outermost` is not on that chain, the walk runs on to the root.
  NameTableSnapshot(ASTDecl *innermost, ASTDecl *outermost) {
    for (ASTDecl *decl = innermost; decl; decl = decl->getParent()) {
      Saved &saved = tables.emplace_back();
      saved.decl = decl;
      // A declaration without a table is still recorded, with `hadTable` false, so that a table
      // created during the scope can be emptied afterwards.
      if (ASTDecl::NameTable *table = decl->getNameTable()) {
        saved.hadTable = true;
        saved.table = *table;
        // The copied table holds only pointers to declarations, so restoring it would not undo a
        // value replaced on one of them. Those values are therefore saved separately.
        for (auto &entry : *table)
          for (ASTDecl *member : entry.second)
            values.emplace_back(member, member->getValue());
      }
      if (decl == outermost)
        break;
    }
  }
  // The change notice goes out once, through the first saved declaration, whether or not anything
  // really changed. Tables and values are then put back independently of each other.
  ~NameTableSnapshot() {
    if (!tables.empty())
      tables.front().decl->getState().noteDeclsChanged();
    for (Saved &saved : tables) {
      // The table is fetched again because it may not have existed when the snapshot was taken.
      // One that is new since then is cleared, not removed.
      ASTDecl::NameTable *table = saved.decl->getNameTable();
      if (table && saved.hadTable)
        *table = std::move(saved.table);
      else if (table)
        table->clear();
    }
    for (auto &[member, value] : values)
      member->replaceValue(value);
  }
  // A copy would restore the same state a second time from its own destructor, so the snapshot is
  // tied to a single scope.
  NameTableSnapshot(const NameTableSnapshot &) = delete;
  NameTableSnapshot &operator=(const NameTableSnapshot &) = delete;

private:
  struct Saved {
    ASTDecl *decl = nullptr;
    bool hadTable = false;
    ASTDecl::NameTable table;
  };
  llvm::SmallVector<Saved, 2> tables;
  // One flat list serves all the tables. A declaration reachable under several names is listed
  // repeatedly, but each entry carries the same value because all are read before the scope's work
  // starts.
  llvm::SmallVector<std::pair<ASTDecl *, DeclValue>, 16> values;
};
} // namespace

// Emits `expr` into a temporary block, passes the result to `callback` while that block still
// exists, then erases it. The callback may keep what it learns, such as a type, but not a
// reference to the emitted IR. It is not called when there is no region to emit into or when
// emission yields no value.
void IREmitter::emitExpressionWithoutEvaluatingIt(
    const ExprNode *expr, ExprContext context,
    llvm::function_ref<void(CValue, IREmitter &)> callback) {
  // The search starts at the current declaration and moves outward until an operation with at
  // least one region is found, since the temporary block needs a region to live in.
  ASTDecl *owner = &decl;
  while (owner && !(owner->getOp() && owner->getOp()->getNumRegions() > 0))
    owner = owner->getParent();
  if (!owner) {
    getSharedState().emitError(expr->getLoc(),
                               "INTERNAL ERROR: could not find context to "
                               "emit IR into.  Please file a bug.");
    return;
  }
  mlir::Region &region = owner->getOp()->getRegion(0);
  // The region takes ownership of the block on push_back, so the block must be erased explicitly
  // at the end or it would remain in the real function or module body.
  auto *scratch = new mlir::Block();
  region.push_back(scratch);
  {
    // The enclosing braces matter: the snapshot restores names and values before the block is
    // erased, so no table entry is left referring to deleted IR.
    NameTableSnapshot snapshot(&decl, owner);
    mlir::OpBuilder scratchBuilder = mlir::OpBuilder::atBlockEnd(scratch);
    // Variables hoisted by name lookup land in the scratch block too.
    IREmitter scratchEmitter(decl, scratchBuilder,
                             mlir::OpBuilder::atBlockBegin(scratch));
    mlir::Location loc = expr->getLocation(scratchEmitter);
    mlir::MLIRContext *mlirContext = loc.getContext();
    // The expression is emitted inside a try operation, which needs a variable for its error. This
    // synthetic one has an unresolved type and disappears with the block.
    VarDeclOp error = scratchEmitter.emitVarDecl(
        "__try_error__", UnresolvedType::get(mlirContext), loc,
        VarDeclKind::synth);
    auto tryOp =
        TryOp::create(scratchEmitter.getBuilder(), loc, error.getResult(),
                      /*suppressWarnings=*/false);
    mlir::Block &body = tryOp.getTryRegion().emplaceBlock();
    // Without this move the expression's operations would land beside the try operation instead of
    // inside its region.
    scratchEmitter.getBuilder().setInsertionPointToStart(&body);
    if (CValue value = scratchEmitter.emitExprCValue(expr, context))
      callback(value, scratchEmitter);
  }
  // Erasing an operation whose results still have uses is an error in MLIR, so the uses are
  // dropped first.
  scratch->dropAllDefinedValueUses();
  scratch->erase();
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

ASTType IREmitter::emitExprType(const ExprNode *expr, bool allowUnbound) {
  // Parentheses carry no meaning in a type, so `((None))` is handled like `None`. The tuple
  // diagnostic below still uses the original `expr`, so its range covers the parentheses.
  const ExprNode *stripped = expr;
  while (const auto *paren = llvm::dyn_cast<ParenNode>(stripped))
    stripped = paren->subExpr;
  if (stripped->getKind() == ExprNode::kNoneLiteral)
    return ASTType(getSharedState().getNoneType());
  // `()` is accepted and becomes "Tuple" with no elements, while a non-empty form such as `(A, B)`
  // is rejected, since its elements would make a tuple value.
  if (const auto *tuple = llvm::dyn_cast<TupleNode>(stripped)) {
    if (tuple->exprs.empty())
      return getBuiltinTupleInstantiation(expr->getLoc(), {});
    getSharedState().emitError(expr->getLoc(),
                               "expected a type, found a tuple value; use "
                               "'Tuple[...]' to write a tuple type")
        << expr->getRange();
    return {};
  }
  // A failed emission gives a null value here, which emitType turns into a null type without
  // another diagnostic.
  PValue value = emitExprPValue(stripped, EC_TypeSpecification);
  return emitType({value, stripped}, allowUnbound);
}

// Turns a compile-time value into a type and, unless `allowUnbound` is set, insists that nothing
// in it is left to bind. A null result means failure, so callers must test for it.
ASTType IREmitter::emitType(ASTExprAnd<PValue> value, bool allowUnbound) {
  if (!value.ir)
    return {};
  SharedState &state = getSharedState();
  const ExprNode *expr = value.expr;
  mlir::Type type = value.ir.getIfTypeValue();
  if (!type) {
    state.emitError(expr->getLoc(), "expected a type, not a value")
        << expr->getRange();
    return {};
  }
  // Returning here skips every check below, so a caller that allows unbound types must cope with
  // missing parameters itself.
  if (allowUnbound)
    return type;
  // Sugar is stripped only for the test. The result is built from the original `type`, so later
  // messages print it as it was written.
  if (auto generator =
          llvm::dyn_cast<FnTypeGeneratorType>(SugarAttr::strip(type))) {
    if (llvm::isa_and_nonnull<UnboundAttr>(
            generator.getBody().getCaptureOrigins())) {
      state.emitError(expr->getLoc(),
                      "function type missing required origin set parameter")
          << expr->getRange();
      return {};
    }
    if (reportUnboundClosureParam(generator, expr))
      return {};
  }
  ASTType result(type);
  // One unbound entry is enough to reject the type: bindings of {bound, unbound} fail. A null
  // binding is not counted as unbound.
  if (llvm::any_of(result.getParamBindings(), [](mlir::TypedAttr binding) {
        return llvm::isa_and_nonnull<UnboundAttr>(binding);
      })) {
    state.emitError(expr->getLoc(), "")
        << result << " is not concrete, use '[]' to bind missing parameters";
    return {};
  }
  // A type can also be incomplete because its metatype is a generator that still takes input
  // parameters. A generator with no inputs passes.
  if (auto meta = llvm::dyn_cast_if_present<GeneratorType>(
          SugarAttr::strip(result.extractMetaType()))) {
    if (!meta.getInputParamTypes().empty()) {
      state.emitError(expr->getLoc(), "")
          << result
          << " is not a concrete type, use '[]' to bind missing parameters";
      return {};
    }
  }
  return result;
}

// The element types bind "Tuple"'s variadic parameter positionally; the
// struct parameter inference fills in the list they form.
ASTType
IREmitter::getBuiltinTupleInstantiation(llvm::SMLoc loc,
                                        llvm::ArrayRef<mlir::Type> elements) {
  SharedState &state = getSharedState();
  // An error type from the lookup ends the attempt quietly with a null result.
  ASTType tuple = state.lookupBuiltinType("Tuple", decl, loc);
  if (tuple.isTypeCheckErrorType())
    return {};
  // The library is user-supplied: its "Tuple" may have any shape, and only
  // a struct with parameters can take element types.
  ASTDecl *tupleDecl = tuple.getDecl(state);
  auto structOp =
      tupleDecl ? tupleDecl->getOpAs<StructDeclOp>() : StructDeclOp();
  // The signature must be resolved before getParams is read in the next check. The test on
  // `structOp` comes first so that a non-struct "Tuple" reaches the diagnostic below.
  if (structOp && !state.getDeclResolver().resolve(
                      tupleDecl, DeclResolvedness::signature, loc))
    return {};
  // With no elements, a parameterless "Tuple" is acceptable; with one or more, the struct must
  // declare at least one parameter to receive them.
  if (!structOp || (!elements.empty() && structOp.getParams().empty())) {
    state.emitError(loc, "malformed Tuple type");
    return {};
  }

  // Inference expects expressions to attach bindings to, and here there is none in the source, so
  // one node carrying only the location stands for all of them.
  SyntheticNode site(loc, AnyValue());
  ParamBindings bindings(*tupleDecl, &site);
  for (mlir::Type element : elements)
    bindings.add(&site, AnyValue(PValue(element)), mlir::StringAttr());
  return ParamInf::inferStructType(structOp, bindings, tupleDecl,
                                   getDeferredTypingContext());
}

//===----------------------------------------------------------------------===//
// Conditions and indices
//===----------------------------------------------------------------------===//

// Extracting a field of a symbolic struct value belongs to the struct
// machinery; until it lands the extraction is built directly, typed by the
// one field of "Bool" the emitter relies on.
static mlir::TypedAttr extractBoolValueField(mlir::TypedAttr value) {
  mlir::MLIRContext *context = value.getContext();
  mlir::Type scalarBool =
      context->getLoadedDialect<BROXDialect>()->getScalarBoolType();
  return LIT::StructExtractAttr::get(
      value, mlir::StringAttr::get(context, kBoolValueField), scalarBool);
}

/// The stored scalar of a compile-time "Bool", or null.
static mlir::TypedAttr getBoolConstantScalar(const CValue &value) {
  // Gives null for a runtime value, the stored field for a literal record, and an extraction
  // attribute for any other constant. The last case does not check the type, so callers must first
  // make sure the value is a "Bool".
  PValue constant = value.getIfPValue();
  if (!constant)
    return {};
  if (auto record =
          llvm::dyn_cast<LITStructAttr>(SugarAttr::strip(constant.get()))) {
    for (const StructFieldValue &field : record.getValues())
      if (field.first.getValue() == kBoolValueField)
        return field.second;
    return {};
  }
  return extractBoolValueField(constant.get());
}

/// A sugared builtin result stands for the value it expands to.
static CValue expandBuiltinSugar(CValue value) {
  // Only the outermost sugar is examined, and only the builtin kind is expanded; other constants
  // and runtime values come back unchanged.
  PValue constant = value.getIfPValue();
  if (!constant)
    return value;
  if (auto sugar = llvm::dyn_cast<SugarAttr>(constant.get()))
    if (sugar.getKind() == SugarKind::aibuiltin)
      return PValue(sugar.getExpanded());
  return value;
}

/// Calls the method `name` on `self` with nothing else.
static CValue emitUnaryMethodCall(IREmitter &emitter, llvm::StringRef name,
                                  ASTExprAnd<CValue> self,
                                  ExprContext context) {
  CallOperands operands(CallSyntax::kMethodCall, self.expr, ExprDest(context));
  operands.addSelf({AnyValue(self.ir), self.expr});
  return emitter.emitNamedMethodCall(name, std::move(operands));
}

// Tries the cheapest route first: a scalar passes through, a constant "Bool" has its field read,
// and anything else goes through method calls. A type without `__mlir_bool__` is converted by
// `__bool__`, whose result then gets the same constant shortcut before `__mlir_bool__` is called
// on it.
RValue IREmitter::emitScalarBool(ASTExprAnd<CValue> value,
                                 ExprContext context) {
  if (!value.ir)
    return {};
  SharedState &state = getSharedState();
  const ExprNode *expr = value.expr;
  ASTType type = value.ir.getRValueType();
  if (isScalarBool(type))
    return emitRValue({AnyValue(value.ir), expr}, context);
  // The lookup follows the scalar test, so a condition that is already scalar never needs the
  // library's "Bool".
  ASTType boolType = state.lookupBuiltinType("Bool", decl, expr->getLoc());
  // Used on the incoming value and again on the result of `__bool__`. The type comparison is what
  // makes reading the "Bool" field valid.
  auto constantShortcut = [&](const CValue &current) -> RValue {
    if (!current.getRValueType().isEqualCanon(boolType))
      return {};
    if (mlir::TypedAttr scalar = getBoolConstantScalar(current))
      return emitRValue({AnyValue(PValue(scalar)), expr}, context);
    return {};
  };
  if (RValue scalar = constantShortcut(value.ir))
    return scalar;
  CValue current = value.ir;
  if (!state.typeHasMember(type.getDecl(state), "__mlir_bool__",
                           expr->getLoc())) {
    current = emitUnaryMethodCall(*this, "__bool__", {current, expr}, context);
    if (!current)
      return {};
    if (RValue scalar = constantShortcut(current))
      return scalar;
  }
  CValue result = expandBuiltinSugar(
      emitUnaryMethodCall(*this, "__mlir_bool__", {current, expr}, context));
  return emitRValue({AnyValue(result), expr}, context);
}

RValue IREmitter::emitExprScalarBool(const ExprNode *expr,
                                     ExprContext context) {
  return emitScalarBool({emitExprCValue(expr, context), expr}, context);
}

// An `index` that is already concrete is returned untouched. A value without a concrete form is
// emitted under `context` first, because the `__mlir_index__` call needs a concrete receiver.
CValue IREmitter::emitIndex(ASTExprAnd<AnyValue> value, ExprContext context) {
  CValue concrete = value.ir.getIfCValue();
  if (!value.ir)
    return {};
  if (concrete &&
      llvm::isa<mlir::IndexType>(SugarAttr::strip(concrete.getRValueType())))
    return concrete;
  if (!concrete) {
    concrete = emitCValue(value, context);
    if (!concrete)
      return {};
  }
  return expandBuiltinSugar(emitUnaryMethodCall(
      *this, "__mlir_index__", {concrete, value.expr}, context));
}

CValue IREmitter::emitIndex(const ExprNode *expr, ExprContext context) {
  return emitIndex({AnyValue(emitExprCValue(expr, context)), expr}, context);
}

//===----------------------------------------------------------------------===//
// Library values
//===----------------------------------------------------------------------===//

CValue IREmitter::emitBool(ASTExprAnd<PValue> value, ExprDest &dest) {
  // Wraps a compile-time value as "Bool" in one of two ways, and `dest` is handed on exactly once
  // in either, which the overload taking a context asserts.
  const ExprNode *expr = value.expr;
  SharedState &state = getSharedState();
  ASTType boolType = state.lookupBuiltinType("Bool", decl, expr->getLoc());
  mlir::TypedAttr attr = value.ir.get();
  assert(attr && "a Bool is built from a value");
  auto boolStruct = llvm::dyn_cast<StructType>(SugarAttr::strip(boolType));
  // A literal scalar boolean can be put straight into a record without calling a constructor. This
  // needs "Bool" to be a struct; symbolic values and failed record construction fall through to
  // the constructor.
  if (llvm::isa<SIMDAttr>(attr) && isScalarBool(attr.getType()) && boolStruct) {
    mlir::TypedAttr record = LITStructAttr::get(
        {StructFieldValue(
            mlir::StringAttr::get(attr.getContext(), kBoolValueField), attr)},
        boolStruct);
    if (record)
      return emitRValue({AnyValue(PValue(record)), expr}, dest);
  }
  ASTExprAnd<AnyValue> operand{AnyValue(value.ir), expr};
  // `dest` is moved into the operands here, so it must not be used for anything else after this
  // point.
  CallOperands operands(CallSyntax::kImplicitConvert, expr, std::move(dest),
                        operand);
  return emitConstructorCall(boolType, std::move(operands));
}

CValue IREmitter::emitBool(ASTExprAnd<PValue> value, ExprContext context) {
  ExprDest dest(context);
  CValue result = emitBool(std::move(value), dest);
  assert(!dest.isSpecified() && "the destination is consumed");
  return result;
}

CValue IREmitter::emitInt(ASTExprAnd<AnyValue> value, ExprDest &dest) {
  const ExprNode *expr = value.expr;
  ASTType intType =
      getSharedState().lookupBuiltinType("Int", decl, expr->getLoc());
  // The operand is passed by the keyword `mlir_value`, so the library's "Int" must have a
  // constructor accepting that name. Unlike emitBool, there is no shortcut for constants.
  CallOperands operands(CallSyntax::kTypeCall, expr, std::move(dest));
  operands.add(
      mlir::StringAttr::get(intType.getMlirType().getContext(), "mlir_value"),
      value, ArgUnpackStyle::kKeyword);
  return emitConstructorCall(intType, std::move(operands));
}

CValue IREmitter::emitInt(ASTExprAnd<AnyValue> value, ExprContext context) {
  ExprDest dest(context);
  CValue result = emitInt(std::move(value), dest);
  assert(!dest.isSpecified() && "the destination is consumed");
  return result;
}

// Finds a value of the library's "Origin" type for a raw origin, whose type must be an OriginType
// or the cast asserts. It binds "Origin" to the mutability and the origin, then prefers a
// parameter in scope of that exact type over a newly made singleton.
PValue IREmitter::getStdlibOriginOf(mlir::TypedAttr origin,
                                    mlir::Location loc) {
  auto originType = llvm::cast<OriginType>(SugarAttr::strip(origin.getType()));
  SharedState &state = getSharedState();
  llvm::SMLoc smLoc = decl.getLoc();
  // Printers ask this to name origins: without the library's "Origin" in
  // scope there is no answer, and nothing to report.
  if (!state.areBuiltinsEnabled() &&
      !state.lookupAllDeclsWithName("Origin", smLoc, &decl, false).isFound())
    return {};
  ASTType originStruct = state.lookupBuiltinType("Origin", decl, smLoc);
  if (originStruct.isTypeCheckErrorType())
    return {};
  // The library is user-supplied: its "Origin" may have any shape.
  ASTDecl *originDecl = originStruct.getDecl(state);
  auto structDecl =
      originDecl ? originDecl->getOpAs<StructDeclOp>() : StructDeclOp();
  // Left empty when the struct has no signature, so the size test below fails and the "malformed"
  // diagnostic is reached instead of an out-of-range access.
  llvm::ArrayRef<mlir::Type> paramTypes;
  if (structDecl && structDecl.getSignature())
    paramTypes = structDecl.getSignature().getParamTypes();
  auto mutability =
      paramTypes.size() == 2
          ? llvm::dyn_cast<StructType>(SugarAttr::strip(paramTypes[0]))
          : StructType();
  // The accepted shape is exactly two parameters: a struct for mutability, then an origin. The
  // arguments bound below rely on this order.
  if (!structDecl || structDecl.getParams().size() != 2 || !mutability ||
      !llvm::isa<OriginType>(SugarAttr::strip(paramTypes[1]))) {
    state.emitError(loc, "malformed Origin type");
    return {};
  }
  mlir::MLIRContext *context = origin.getContext();
  // The origin's type stores mutability in scalar form, while the parameter wants a struct, so it
  // is wrapped in a record of the parameter's own declared type.
  mlir::TypedAttr mutableFlag = LITStructAttr::get(
      {StructFieldValue(mlir::StringAttr::get(context, kBoolValueField),
                        originType.getIsMutable())},
      mutability);
  StructType bound = structDecl.bindReference({mutableFlag, origin});

  // Mutability casts are removed so that a cast parameter is still recognised as a reference to
  // that parameter.
  mlir::TypedAttr stripped =
      SugarAttr::strip(OriginType::stripMutCastAndRebind(origin));
  if (auto ref = llvm::dyn_cast<ParamDeclRefAttr>(stripped)) {
    // A negative index means the reference was not found. Otherwise only later parameters are
    // searched, since one whose type depends on this origin must follow it: for index 1 of four,
    // parameters 2 and 3 are compared and the first match wins.
    ASTDecl::ParamReference found = decl.lookupParamReference(ref);
    if (found.index >= 0)
      for (ParamDeclAttr param : found.params.drop_front(found.index + 1))
        if (isEqualCanon(param.getType(), bound))
          return PValue(mlir::TypedAttr(ParamDeclRefAttr::get(param)));
  }
  // Reached when the origin is not a parameter reference, cannot be found, or has no later
  // parameter of the bound type.
  return PValue(mlir::TypedAttr(SingletonAttr::get(bound)));
}
