//===- MagicFunctions.cpp - Magic functions -------------------------------===//
//
// The built-in magic functions: origin_of, type_of, conforms_to and the rest.
// They look like calls but are keywords; each inspects values, types or the
// enclosing module at compile time, or reaches below the value model where
// the standard library needs it.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/AST/StabilityMarkers.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <deque>
#include <string>

using namespace Q::BROX::LIT;
using Q::BROX::DowncastAttr;
using Q::BROX::ParamListGetAttr;
using Q::BROX::ParamListType;
using Q::BROX::ParamType;
using Q::BROX::PointerType;
using Q::BROX::StructFieldTypesAttr;
using Q::BROX::SugarAttr;
using Q::BROX::TypeConformsToTraitAttr;
using Q::BROX::TypeParamAttr;

namespace Q {

/// Reports a broken invariant and aborts the process when it goes out of
/// scope: the constructor writes "path:line: ", the raiser streams its
/// message into `getStorage()`.
class FailedAssertion {
public:
  /// The text of the assertion being raised on this thread.
  struct Storage {
    // The stream writes straight into `text`, so the destructor can read the string without
    // flushing first. `text` has to stay declared before `stream`, which holds a reference to it.
    Storage() : stream(text) { stream.SetUnbuffered(); }
    std::string text;
    llvm::raw_string_ostream stream;
  };

  // The object is meant to be used as a temporary: the message is streamed in the same full
  // expression, and the destructor then prints it and aborts at the end of that statement. A named
  // object would delay the abort until its scope ends.
  FailedAssertion(llvm::StringRef path, unsigned line) {
    getStorage() << path << ':' << line << ": ";
  }
  FailedAssertion(const FailedAssertion &) = delete;
  FailedAssertion &operator=(const FailedAssertion &) = delete;
  ~FailedAssertion() {
    llvm::errs() << getThreadStorage().text << "\n";
    llvm::errs().flush();
    std::abort();
  }

  llvm::raw_ostream &getStorage() { return getThreadStorage().stream; }

private:
  // Each thread has its own storage, so messages raised at the same moment on two threads do not
  // mix their text.
  static Storage &getThreadStorage() {
    thread_local Storage storage;
    return storage;
  }
};

} // namespace Q

namespace {

/// The operand count a magic function takes, or none when any count goes.
std::optional<size_t> getExpectedOperandCount(ExprNode::Kind kind) {
  switch (kind) {
  case ExprNode::kGetMValueAsLitRef:
  case ExprNode::kGetLitRefAsMValue:
  case ExprNode::kGetAddressAsUninitLValue:
  case ExprNode::kGetAddressAsOwned:
  case ExprNode::kTypeOf:
    return 1;
  case ExprNode::kConformsTo:
  case ExprNode::kStructFieldRef:
    return 2;
  case ExprNode::kFunctionsInModule:
  case ExprNode::kGetCurrentFunctionName:
    return 0;
  default:
    return std::nullopt;
  }
}

/// Whether using the magic function is reported as unstable.
bool isUnstableMagicFunction(ExprNode::Kind kind) {
  switch (kind) {
  case ExprNode::kGetMValueAsLitRef:
  case ExprNode::kGetLitRefAsMValue:
  case ExprNode::kGetAddressAsUninitLValue:
  case ExprNode::kGetAddressAsOwned:
  case ExprNode::kGetCurrentFunctionName:
  case ExprNode::kStructFieldRef:
    return true;
  default:
    return false;
  }
}

/// The nearest declaration, from `decl` outwards, that holds an `OpT`.
template <typename OpT> ASTDecl *findEnclosing(ASTDecl &decl) {
  return decl.getNearestDeclOfType<OpT>();
}

} // namespace

AnyValue MagicFunctionNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  Kind kind = getKind();
  // The stability check comes before the operand count, so it also runs for a call that is then
  // refused for its count.
  if (isUnstableMagicFunction(kind))
    checkMagicFunctionAndWarn(spelling, loc, emitter.getDecl(), state,
                              getRange());

  if (std::optional<size_t> expected = getExpectedOperandCount(kind);
      expected && *expected != subExprs.size()) {
    // The plural stays for every count: the message is matched as written.
    state.emitError(loc, "expected ")
        << *expected << " arguments, but this call has " << subExprs.size()
        << " arguments" << getRange();
    return {};
  }

  // The four kinds grouped first work on run-time memory and share one builder check.
  // `kStructFieldRef` and `kIsRunInComptimeInterpreter` make the same check inside their own
  // emitters, while forms such as `type_of` go ahead without one and so remain usable in parameter
  // expressions.
  switch (kind) {
  case kGetMValueAsLitRef:
  case kGetLitRefAsMValue:
  case kGetAddressAsUninitLValue:
  case kGetAddressAsOwned:
    if (!emitter.hasBuilder())
      return emitter.emitErrorForDynamicValueInParameter(this);
    if (kind == kGetMValueAsLitRef)
      return emitGetMValueAsLitRef(dest, emitter);
    if (kind == kGetLitRefAsMValue)
      return emitGetLitRefAsMValue(dest, emitter);
    // Both remaining kinds share this emitter, which asks `getKind()` again to choose between an
    // uninitialized place and an owned value.
    return emitAddressAsReference(dest, emitter);
  case kOriginOf:
    return emitOriginOf(dest, emitter);
  case kTypeOf:
    return emitTypeOf(dest, emitter);
  case kConformsTo:
    return emitConformsTo(dest, emitter);
  case kFunctionsInModule:
    return emitFunctionsInModule(dest, emitter);
  case kGetCurrentFunctionName:
    return emitGetCurrentFunctionName(dest, emitter);
  case kStructFieldRef:
    return emitStructFieldRef(dest, emitter);
  case kIsRunInComptimeInterpreter:
    return emitIsRunInComptimeInterpreter(dest, emitter);
  default:
    llvm::report_fatal_error("not a magic function kind");
  }
}

// The address of a memory value is handed out as an ordinary register value holding the reference;
// `emitGetLitRefAsMValue` goes the opposite way. A value that lives only in a register has no
// address to give, hence the error.
AnyValue MagicFunctionNode::emitGetMValueAsLitRef(ExprDest &dest,
                                                  IREmitter &emitter) const {
  CValue value = emitter.emitExprCValue(subExprs[0], dest.getContext());
  if (!value)
    return {};
  if (!value.isMValue()) {
    emitter.getSharedState().emitError(loc, "cannot use non-memory value")
        << getRange();
    return {};
  }
  return emitter.emitResult(AnyValue(SRValue(value.getMValueReference())), this,
                            dest);
}

AnyValue MagicFunctionNode::emitGetLitRefAsMValue(ExprDest &dest,
                                                  IREmitter &emitter) const {
  const ExprNode *operand = subExprs[0];
  ExprContext context = dest.getContext();
  CValue value = emitter.emitExprCValue(operand, context);
  if (!value)
    return {};
  // The operand may itself be stored in memory, so it is first brought into a register; what is
  // wanted is the reference it holds, not the place where that reference is kept.
  SRValue reg =
      emitter.emitSRValue({AnyValue(std::move(value)), operand}, context);
  // An error type marks an operand that was already diagnosed, so the function leaves without a
  // second message.
  if (!reg || reg.getType().isTypeCheckErrorType())
    return {};
  if (!llvm::isa<RefType>(reg.get().getType())) {
    emitter.getSharedState().emitError(loc, "operand isn't a '!lit.ref' type ")
        << ASTType(reg.get().getType()) << getRange();
    return {};
  }
  // No instruction is created for the conversion itself: the same reference is merely seen as the
  // memory value it points to.
  return emitter.emitResult(AnyValue(CValue::getMValueForRef(reg.get())), this,
                            dest);
}

AnyValue MagicFunctionNode::emitAddressAsReference(ExprDest &dest,
                                                   IREmitter &emitter) const {
  const ExprNode *operand = subExprs[0];
  ExprContext context = dest.getContext();
  CValue value = emitter.emitExprCValue(operand, context);
  if (!value)
    return {};
  RValue owned =
      emitter.emitRValue({AnyValue(std::move(value)), operand}, context);
  if (!owned || owned.getRValueType().isTypeCheckErrorType())
    return {};
  // The type is read before `owned` is moved from in the next statement. It is kept for the error
  // message, which shows the type as the user knows it, with its sugar.
  ASTType ownedType = owned.getRValueType();
  SRValue reg = emitter.emitSRValue(
      {AnyValue(CValue(std::move(owned))), operand}, context);
  if (!reg)
    return {};
  // Sugar is removed before the test so that an alias of a pointer type is accepted too. The
  // rebind below then gives the operand the bare pointer type.
  mlir::Type stripped = SugarAttr::strip(reg.get().getType());
  if (!llvm::isa<PointerType>(stripped)) {
    emitter.getSharedState().emitError(
        loc, "operand must have '!brox.pointer<T>' type, not ")
        << ownedType << getRange();
    return {};
  }
  mlir::Value pointer =
      emitter.emitRebindOpIfNeeded(reg.get(), stripped, operand->getLoc());
  // The two flags of the reference are always opposites. For an uninitialized place the memory
  // starts without a value and must hold one at the end. For an owned value it starts initialized
  // and ends without one, since ownership passes to the result.
  bool uninitLValue = getKind() == kGetAddressAsUninitLValue;
  auto ref = RefFromPointerOp::create(
      emitter.getBuilder(), getLocation(emitter), pointer,
      AnyOriginAttr::get(pointer.getContext(), /*isMutable=*/true),
      /*startUninit=*/uninitLValue, /*endUninit=*/!uninitLValue);
  // The value category follows the flags: an `MLValue` is a place to be stored to, an `MRValue` is
  // a value in memory that its receiver owns.
  if (uninitLValue)
    return emitter.emitResult(AnyValue(MLValue(ref.getResult())), this, dest);
  return emitter.emitResult(AnyValue(MRValue(ref.getResult())), this, dest);
}

AnyValue MagicFunctionNode::emitOriginOf(ExprDest &dest,
                                         IREmitter &emitter) const {
  // Each operand adds one origin or ends the function, so after the loop a size of 1 means there
  // was a single operand and `originValue`, if set, belongs to it.
  llvm::SmallVector<mlir::TypedAttr, 2> origins;
  CValue originValue;
  for (const ExprNode *operand : subExprs) {
    // An operand that does not emit, or has no origin, was reported.
    bool found = false;
    // The operand is emitted into a scratch block only to learn its origin, so `origin_of(f())`
    // does not run `f`. The callback may not be reached when emission fails, which is why `found`
    // starts false for every operand.
    emitter.emitExpressionWithoutEvaluatingIt(
        operand, EC_OriginSpecifier, [&](CValue value, IREmitter &scratch) {
          SharedState &state = scratch.getSharedState();
          // Only a compile-time origin value outlives the scratch block the
          // operand is emitted into.
          if (value.getIfPValue() &&
              value.getRValueType().isOriginStruct(&state))
            originValue = value;
          // The origin is computed even for an operand that is itself an origin value, since it is
          // needed when that operand is one of several to be joined.
          if (mlir::TypedAttr origin = scratch.emitOriginOf({value, operand})) {
            origins.push_back(origin);
            found = true;
          }
        });
    if (!found)
      return {};
  }

  // The origin of an origin value is that value itself.
  if (origins.size() == 1 && originValue)
    return emitter.emitResult(AnyValue(originValue), this, dest);
  // For `origin_of(a, b)` the two origins are joined in one union attribute, which is then wrapped
  // in the standard library's origin type.
  mlir::MLIRContext *context = emitter.getSharedState().getContext();
  PValue result = emitter.getStdlibOriginOf(
      OriginUnionAttr::get(context, origins), getLocation(emitter));
  if (!result)
    return {};
  return emitter.emitResult(AnyValue(result), this, dest);
}

AnyValue MagicFunctionNode::emitTypeOf(ExprDest &dest,
                                       IREmitter &emitter) const {
  // The type stays null when the operand fails to emit, and that is the signal to leave without a
  // result.
  ASTType type;
  // Only the operand's type is wanted: it is type-checked, never run.
  emitter.emitExpressionWithoutEvaluatingIt(subExprs[0], EC_OriginSpecifier,
                                            [&](CValue value, IREmitter &) {
                                              if (value)
                                                type = value.getRValueType();
                                            });
  if (!type)
    return {};
  // The type becomes a parameter value, so the result can be used wherever a compile-time type is
  // expected.
  return emitter.emitResult(AnyValue(PValue(type.getMlirType())), this, dest);
}

AnyValue MagicFunctionNode::emitConformsTo(ExprDest &dest,
                                           IREmitter &emitter) const {
  // `emitIR` has already turned a wrong count into a user error, so a mismatch here means the
  // emitter was reached in some other way, and the process stops.
  if (subExprs.size() != 2)
    Q::FailedAssertion("BROX/lib/ZarnParser/ExprNodes", __LINE__).getStorage()
        << "Assertion failed: (subExprs.size() == 2) is false.\n"
        << "conforms_to requires exactly two operands";
  SharedState &state = emitter.getSharedState();
  const ExprNode *first = subExprs[0], *second = subExprs[1];

  // The count of reported errors is taken before the operand is emitted. If it has grown by the
  // time emission fails, the user has been told why and the general message is left out.
  uint64_t errorsBefore = state.getNumErrorsReported();
  PValue typeValue = emitter.emitExprPValue(first, EC_ConformsTo);
  if (!typeValue) {
    // An operand that said why it is no parameter value (a run-time value)
    // needs no second word.
    if (state.getNumErrorsReported() == errorsBefore)
      state.emitError(first->getLoc(), "expected a type or param_list operand")
          << first->getRange();
    return {};
  }
  // Two shapes are accepted: a parameter list whose elements are types, or a single type
  // expression. A list of plain values, such as integers, is refused.
  mlir::Type typeValueType = SugarAttr::strip(typeValue.getType());
  if (llvm::isa<ParamListType>(typeValueType)) {
    if (!isVariadicOfMetaType(typeValueType)) {
      state.emitError(first->getLoc(),
                      "param_list operand must contain type expressions")
          << first->getRange();
      return {};
    }
  } else if (!isFirstLevelTypeExpr(typeValue.get())) {
    state.emitError(first->getLoc(), "")
        << typeValue.get() << " is not a type expression" << first->getRange();
    return {};
  }

  PValue traitValue = emitter.emitExprPValue(second, EC_ConformsTo);
  if (!traitValue)
    return {};
  // The operand's own type is tested, not its value: a trait used as an expression has an
  // `AnyTraitType`, whereas a struct name does not.
  if (!llvm::isa<AnyTraitType>(SugarAttr::strip(traitValue.getType()))) {
    state.emitError(second->getLoc(),
                    "expected a trait for the second argument")
        << second->getRange();
    return {};
  }
  // A pack's element is seen as conforming to the pack's bound, which no
  // call checks; asked about, it answers as the type it is, so that a
  // callee can still refuse an argument that breaks the bound.
  mlir::TypedAttr tested = typeValue.get();
  // The downcast is removed only when it wraps an element taken from a parameter list. Any other
  // downcast is kept, so the query there still sees the conformance it states.
  if (auto downcast = llvm::dyn_cast<DowncastAttr>(SugarAttr::strip(tested)))
    if (llvm::isa<ParamListGetAttr>(
            SugarAttr::strip(downcast.getInputTypeValue())))
      tested = downcast.getInputTypeValue();
  // A list of types becomes one query per element joined by "and"; the
  // query folds now when it can be answered, from here, else it stays
  // symbolic.
  ParserEvaluationContext &evaluation = state.getEvaluationContext();
  // The scope object has to be a named local so that it is still in force during the fold on the
  // next statement. It tells the evaluation from which declaration the question is asked.
  ParserEvaluationContext::QueryScope asked(evaluation, &emitter.getDecl());
  mlir::TypedAttr query =
      evaluation.getAndFold<TypeConformsToTraitAttr>(tested, traitValue.get());
  // The folded or symbolic query is a parameter value either way, and `emitBool` turns it into the
  // result for the destination.
  return emitter.emitBool({PValue(query), this}, dest);
}

AnyValue MagicFunctionNode::emitFunctionsInModule(ExprDest &dest,
                                                  IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  ASTDecl *module = findEnclosing<FileModuleOp>(emitter.getDecl());
  if (!module)
    llvm::report_fatal_error("an expression is emitted outside a file module");

  // Functions are collected first and resolved afterwards, so the walk over the name table is
  // finished before the resolver starts to work on its declarations.
  llvm::SmallVector<std::pair<mlir::StringAttr, ASTDecl *>, 8> functions;
  // Without a name table the list stays empty, and the call at the end builds a tuple from no
  // operands.
  if (ASTDecl::NameTable *names = module->getNameTable())
    for (auto &[name, decls] : *names)
      for (ASTDecl *decl : decls) {
        // Kept are functions declared directly in this module and not synthesized. The parent test
        // drops names that are visible here but declared elsewhere, and `main` is left out by
        // name. Overloads of one name are separate declarations, so each gets its own tuple
        // element.
        auto fn = decl->getOpAs<FnOp>();
        if (decl->getParent() != module || !fn || fn.isSynthetic() ||
            name.getValue() == "main")
          continue;
        functions.emplace_back(name, decl);
      }

  DeclResolver &resolver = state.getDeclResolver();
  // Building the tuple needs the type of every function, so all signatures are resolved
  // beforehand. One failure ends the whole expression instead of leaving a gap in the tuple.
  for (auto &[name, decl] : functions)
    if (!resolver.resolve(decl, DeclResolvedness::signature, loc)) {
      state.emitError(decl->getLoc(), "failed to resolve signature for "
                                      "function ");
      return {};
    }

  // The tuple is built by calling the library's `Tuple` on one overload set
  // per function, as if the user had written the call; every node of it
  // stands at the keyword, where its diagnostics belong. The nodes live only
  // for the call.
  ASTType tupleType = state.lookupBuiltinType("Tuple", emitter.getDecl(), loc);
  if (tupleType.isTypeCheckErrorType())
    return {};
  // `operands` keeps pointers to these nodes. A deque does not move its elements when it grows at
  // the end, whereas a vector could reallocate and leave the earlier pointers dangling.
  std::deque<SyntheticNode> elements;
  llvm::SmallVector<Operand, 8> operands;
  for (auto &[name, decl] : functions) {
    // The set holds this one declaration, not every overload of the name, so the element refers to
    // exactly one function.
    OverloadSet set(name.getValue(), llvm::ArrayRef<ASTDecl *>(decl),
                    ParamBindings(emitter.getDecl(), this),
                    CallSyntax::kDirectCall);
    elements.emplace_back(loc,
                          AnyValue(OverloadSetUValue::create(std::move(set))));
    operands.emplace_back(&elements.back(), loc, ArgUnpackStyle::kPositional);
  }
  SyntheticNode tuple(loc, AnyValue(PValue(tupleType.getMlirType())));
  // The call node refers to the local `tuple`, `operands` and `elements`, so it has to be emitted
  // before this function returns.
  CallNode call(&tuple, loc, operands, endLoc);
  return call.emitIR(dest, emitter);
}

AnyValue
MagicFunctionNode::emitGetCurrentFunctionName(ExprDest &dest,
                                              IREmitter &emitter) const {
  // The name stays empty when no function encloses the expression or the function has no source
  // name; a string is built in that case too, without an error.
  std::string name;
  if (ASTDecl *fnDecl = findEnclosing<FnOp>(emitter.getDecl()))
    if (std::optional<llvm::StringRef> source =
            fnDecl->getOpAs<FnOp>().getSourceName())
      name = source->str();
  // The name is delivered through the string literal's constructor call, so it converts to the
  // destination's type as a written literal would.
  return StringLiteralNode::emitCtorCall(name, this, dest, emitter);
}

AnyValue MagicFunctionNode::emitStructFieldRef(ExprDest &dest,
                                               IREmitter &emitter) const {
  if (!emitter.hasBuilder())
    return emitter.emitErrorForDynamicValueInParameter(this);
  SharedState &state = emitter.getSharedState();
  const ExprNode *indexExpr = subExprs[0], *structExpr = subExprs[1];

  // `AnyType` serves below as the bound for the symbolic field types.
  TraitType anyType = state.lookupBuiltinTraitType("AnyType", loc);
  if (!anyType) {
    state.emitError(loc, "can not locate 'AnyType'");
    return {};
  }

  CValue index = emitter.emitIndex(indexExpr, EC_MLIRMagic);
  if (!index)
    return {};
  // The index has to be known at compile time because it selects the result's type, and fields of
  // one struct can differ in type. It may still be symbolic, for example a parameter of the
  // enclosing function.
  PValue indexValue = index.getIfPValue();
  if (!indexValue) {
    state.emitError(indexExpr->getLoc(),
                    "struct_field_ref requires a compile-time integer index")
        << indexExpr->getRange();
    return {};
  }

  AnyValue container = emitter.emitExpr(structExpr, dest.getContext());
  if (!container)
    return {};
  // The kind is read before `container` is moved from on the next statement. It is needed at the
  // end, since `borrowed` no longer tells whether the original was mutable.
  IRValueKind containerKind = container.getKind();
  MBValue borrowed = emitter.emitMBValue({std::move(container), structExpr},
                                         dest.getContext());
  if (!borrowed) {
    state.emitError(structExpr->getLoc(),
                    "struct_field_ref requires a reference to a struct")
        << structExpr->getRange();
    return {};
  }

  mlir::Value ref = borrowed.get();
  auto refType = llvm::cast<RefType>(ref.getType());
  mlir::Type element = refType.getElementType();
  auto structType = llvm::dyn_cast<StructType>(SugarAttr::strip(element));
  // An error here is not reported: it only means that the index is still symbolic, which selects
  // the parametric branch below.
  Q::ErrorOr<int64_t> constantIndex =
      Q::BROX::POP::getScalarIndexValue(indexValue.get());
  mlir::Location location = getLocation(emitter);
  mlir::OpBuilder &builder = emitter.getBuilder();

  mlir::Value field;
  if (!structType || !constantIndex) {
    // A parametric struct or index: the field's type is the symbolic
    // element of the struct's field-type list.
    mlir::Type structValueType = structType ? mlir::Type(structType) : element;
    mlir::TypedAttr typeValue = TypeParamAttr::get(structValueType, anyType);
    mlir::TypedAttr fieldTypes =
        state.getEvaluationContext().getAndFold<StructFieldTypesAttr>(
            state.getContext(), typeValue, ParamListType::get(anyType));
    // With index parameter `i`, the field's type is written as element `i` of the struct's
    // field-type list, to be settled once `i` and the struct are known.
    auto fieldType = ParamListGetAttr::get(state.getContext(), anyType,
                                           fieldTypes, indexValue.get());
    RefType fieldRef =
        refType.getWithElement(ParamType::get(state.getContext(), fieldType));
    field = RefStructGEROp::create(builder, location, fieldRef,
                                   indexValue.get(), ref);
  } else {
    // When the element type is sugar over the struct, the reference is rebound to the bare struct
    // type before the field is addressed through its declaration.
    if (!llvm::isa<StructType>(element))
      ref = emitter.emitRebindOpIfNeeded(
          ref, refType.getWithElement(structType), loc);
    ASTDecl *structDecl =
        state.getDeclResolver().getDeclForTypeSymbol(structType.getSymbol());
    auto structOp =
        structDecl ? structDecl->getOpAs<StructDeclOp>() : StructDeclOp();
    if (!structOp) {
      std::string symbol;
      llvm::raw_string_ostream(symbol) << structType.getSymbol();
      state.emitError(loc, "could not find struct declaration for " + symbol);
      return {};
    }
    // `count++ == wanted` compares first and counts afterwards. For `wanted` 2 the fields are
    // tested as 0, 1, 2 and the third is taken. For `wanted` 3 in a struct of three fields no test
    // succeeds, `field` stays null and the error below is raised.
    int64_t wanted = *constantIndex, count = 0;
    if (wanted >= 0)
      for (StructFieldOp fieldOp : structOp.getFieldDecls())
        if (count++ == wanted) {
          field = RefStructGEROp::create(builder, location, ref, fieldOp);
          break;
        }
    // A negative index is out of bounds like one past the last field.
    if (!field) {
      state.emitError(indexExpr->getLoc(), "struct field index ")
          << llvm::Twine(wanted) << " is out of bounds"
          << indexExpr->getRange();
      return {};
    }
  }

  // The scope's assumptions may refine the field's type.
  auto fieldRefType = llvm::cast<RefType>(field.getType());
  // The refined type can be null or equal to the present one, and then no rebind is needed.
  // Otherwise the reference is rebound so that later uses see what the scope assumes about the
  // field.
  if (mlir::Type refined = maybeRefineTypeWithAssumptions(
          fieldRefType.getElementType(), emitter.getDecl());
      refined && refined != fieldRefType.getElementType())
    field = emitter.emitRebindOpIfNeeded(
        field, fieldRefType.getWithElement(refined), loc);

  // The field takes over the container's kind: a field of an `MLValue` can be assigned to, a field
  // of an `MBPValue` stays one, and any other container yields a borrowed field.
  CValue result;
  if (containerKind == IRValueKind::MLValue)
    result = CValue(MLValue(field));
  else if (containerKind == IRValueKind::MBPValue)
    result = CValue(MBPValue(field));
  else
    result = CValue(MBValue(field));
  return emitter.emitCResult(std::move(result), this, dest);
}

AnyValue
MagicFunctionNode::emitIsRunInComptimeInterpreter(ExprDest &dest,
                                                  IREmitter &emitter) const {
  if (!emitter.hasBuilder())
    return emitter.emitErrorForDynamicValueInParameter(this);
  SharedState &state = emitter.getSharedState();
  // The operation leaves the answer open in the IR, so the same function body can take one path in
  // the interpreter and another at run time.
  auto query = Q::BROX::IsRunInComptimeInterpreterOp::create(
      emitter.getBuilder(), getLocation(emitter));
  ASTType boolType = state.lookupBuiltinType("Bool", emitter.getDecl(), loc);
  ASTExprAnd<AnyValue> operand{AnyValue(SRValue(query.getResult())), this};
  // The raw result is turned into the library's `Bool` by an implicit conversion. `dest` is moved
  // into the call operands, so it must not be used after this point.
  return emitter.emitConstructorCall(
      boolType, CallOperands(CallSyntax::kImplicitConvert, this,
                             std::move(dest), llvm::ArrayRef(operand)));
}
