//===- OverloadFitness.cpp - How well one candidate fits a call -----------===//
//
// Evaluation never reports: every error a candidate meets lands in its
// fitness, and resolution decides whether it is shown.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Overloads/OverloadFitness.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using mlir::Type;
using mlir::TypedAttr;

//===----------------------------------------------------------------------===//
// Operands needing origins
//===----------------------------------------------------------------------===//

ArgConvention OperandNeedingOrigin::getArgConvention() const {
  // Variadic and pack arguments are looked up through the variadic convention; getArgConvention on
  // the body answers for ordinary arguments only. `argIdx` must be a position in the callee's
  // argument list.
  FuncType body = calleeType.getBody();
  if (body.isPosVarArg(argIdx) || body.isPack(argIdx))
    return body.getVariadicConvention(argIdx);
  return body.getArgConvention(argIdx);
}

//===----------------------------------------------------------------------===//
// The fitness record
//===----------------------------------------------------------------------===//

OverloadFitness OverloadFitness::getInvalid(ZarnInflightDiag &&diag) {
  // Holding a diagnostic is what makes a fitness invalid; there is no separate flag, so every
  // rejection has to come with one.
  OverloadFitness fitness;
  fitness.diag.emplace(std::move(diag));
  return fitness;
}

// The unprovable constraints are copied because the view points into the inference, which ends
// with the evaluation. No diagnostic is set, so the result is valid if that list is empty and
// inconclusive otherwise.
OverloadFitness OverloadFitness::getAccepted(
    VerifiedParamBindings &&bindings, llvm::ArrayRef<ConstraintAttr> unprovable,
    OperandsNeedingOriginsList &&operandsNeedingOrigins,
    uint64_t numConversions, uint64_t passingCost, bool usesVariadic) {
  OverloadFitness fitness;
  fitness.paramBindings = std::move(bindings);
  fitness.unprovableConstraints.assign(unprovable.begin(), unprovable.end());
  fitness.operandsNeedingOrigins = std::move(operandsNeedingOrigins);
  fitness.numConversions = numConversions;
  fitness.passingCost = passingCost;
  fitness.usesVariadic = usesVariadic;
  return fitness;
}

// The members take their defaults before the assignment runs, so it finds no diagnostic of this
// object to abandon.
OverloadFitness::OverloadFitness(OverloadFitness &&other) noexcept {
  *this = std::move(other);
}

OverloadFitness &OverloadFitness::operator=(OverloadFitness &&other) noexcept {
  if (this == &other)
    return *this;
  // A started error that is simply dropped would be reported, so the one about to be overwritten
  // is abandoned first. The self-assignment test above keeps an object from abandoning its own
  // reason.
  if (diag)
    diag->abandon();
  paramBindings = std::move(other.paramBindings);
  diag = std::move(other.diag);
  // A moved-from optional still counts as holding a value. Without the reset the source would go
  // on looking invalid, and its destructor would act on a diagnostic that has moved away.
  other.diag.reset();
  unprovableConstraints = std::move(other.unprovableConstraints);
  operandsNeedingOrigins = std::move(other.operandsNeedingOrigins);
  numConversions = other.numConversions;
  passingCost = other.passingCost;
  usesVariadic = other.usesVariadic;
  refutedConstraint = other.refutedConstraint;
  return *this;
}

// Discarding a candidate is silent: a reason that nobody took with takeDiag is abandoned here. The
// assertion holds because a diagnostic and unprovable constraints are not set together.
OverloadFitness::~OverloadFitness() {
  if (!diag)
    return;
  assert(getValidity() == Validity::kInvalid &&
         "getValidity() == Validity::kInvalid");
  diag->abandon();
}

OverloadFitness::Validity OverloadFitness::getValidity() const {
  // Constraints are tested before the diagnostic, so a fitness that held both would be called
  // inconclusive.
  if (!unprovableConstraints.empty())
    return Validity::kFunctionConstraintInconclusive;
  if (diag)
    return Validity::kInvalid;
  return Validity::kValid;
}

static uint64_t getNumInferredValues(const VerifiedParamBindings &bindings) {
  return bindings.values ? bindings.values.getValue().size() : 0;
}

// Compares by conversions, then variadic use, then passing cost, then the number of inferred
// values; a later criterion counts only when the earlier ones tie. A variadic candidate with 0
// conversions therefore beats a non-variadic one with 2. On a full tie neither candidate is better
// than the other, and an inconclusive one is ranked like a valid one.
bool OverloadFitness::isBetter(const OverloadFitness &other) const {
  assert(getValidity() != Validity::kInvalid &&
         other.getValidity() != Validity::kInvalid &&
         "only candidates that may be called are ranked");
  if (numConversions != other.numConversions)
    return numConversions < other.numConversions;
  // The two flags differ here, so this candidate wins exactly when it is the one that does without
  // variadics.
  if (usesVariadic != other.usesVariadic)
    return !usesVariadic;
  if (passingCost != other.passingCost)
    return passingCost < other.passingCost;
  // Missing values count as zero inferred values, and no count is below zero, so such a candidate
  // cannot be beaten on this last criterion.
  if (!other.paramBindings.values)
    return false;
  return getNumInferredValues(paramBindings) <
         getNumInferredValues(other.paramBindings);
}

// The reference points into this fitness, so it is good only while the fitness lives and has not
// been moved from.
const VerifiedParamBindings &OverloadFitness::getParamBindings() const {
  assert(getValidity() != Validity::kInvalid &&
         "an invalid candidate has no bindings");
  return paramBindings;
}

llvm::ArrayRef<ConstraintAttr>
OverloadFitness::getUnprovableConstraints() const {
  assert(isInconclusive() && "only an inconclusive candidate has them");
  return unprovableConstraints;
}

uint64_t OverloadFitness::getNumImplicitConversions() const {
  assert(getValidity() != Validity::kInvalid &&
         "an invalid candidate has no conversions");
  // The stored count is finer than the number returned: 2 gives 1, 3 also gives 1, and 1 gives 0.
  // isBetter compares the raw count, so the odd step still matters for ranking.
  return numConversions / 2;
}

// Afterwards the diagnostic is gone and getValidity no longer answers kInvalid, so validity has to
// be asked first and the reason taken once, at the end.
ZarnInflightDiag OverloadFitness::takeDiag() {
  assert(getValidity() == Validity::kInvalid &&
         "only an invalid candidate holds a reason");
  ZarnInflightDiag taken = std::move(*diag);
  diag.reset();
  return taken;
}

//===----------------------------------------------------------------------===//
// Evaluation
//===----------------------------------------------------------------------===//

namespace {

/// The error of a candidate, started at `loc`; it is only reported if
/// resolution takes it into its report.
ZarnInflightDiag startCandidateError(SharedState &shared, llvm::SMLoc loc) {
  return shared.emitError(loc, llvm::Twine());
}

/// The fitness of a candidate whose inference failed, or left an error
/// behind: invalid whatever the bindings, never valid without them. An
/// inference fails without a reason of its own only where an emission it
/// asked for reported its error already (a conversion that a query
/// accepted); the reason is then one nobody reports again.
OverloadFitness getRejected(std::optional<ZarnInflightDiag> reason,
                            mlir::MLIRContext *context) {
  if (reason)
    return OverloadFitness::getInvalid(std::move(*reason));
  // Validity is read from the presence of a diagnostic, so a candidate without a reason still
  // needs this empty one to count as invalid.
  return OverloadFitness::getInvalid(ZarnInflightDiag(
      Q::InflightDiag(mlir::UnknownLoc::get(context), nullptr, false)));
}

/// The trait that declares the method `decl`, or null.
ASTDecl *getTraitOfMethod(ASTDecl *decl) {
  // A null declaration is accepted, because evaluation may be given a signature that has none.
  if (!decl || !decl->getOpAs<FnOp>())
    return nullptr;
  ASTDecl *parent = decl->tryGetMethodParentDecl();
  return parent && parent->getOpAs<TraitDeclOp>() ? parent : nullptr;
}

/// The name of the closure variable the receiver of a `__call__` denotes,
/// and the operation whose scope records its captures.
std::pair<mlir::StringAttr, mlir::Operation *>
findCalledClosure(const ASTExprAnd<AnyValue> &receiver, SharedState &shared) {
  // Recognises two forms of receiver: one whose type is a parameter naming a closure, and one
  // defined directly by a variable of closure type. For the rest the pair is empty, so the caller
  // tests both the name and the operation.
  mlir::Value value = receiver.ir.getMlirValue();
  if (!value)
    return {};
  // The scope is the operation around the block the value belongs to; a value without a block has
  // none.
  mlir::Operation *scopeOp =
      value.getParentBlock() ? value.getParentBlock()->getParentOp() : nullptr;
  if (ASTType type = receiver.ir.getRValueTypeIfResolvable()) {
    if (auto param = llvm::dyn_cast<ParamType>(type.getMlirType()))
      if (auto ref =
              llvm::dyn_cast_if_present<ParamDeclRefAttr>(param.getParam()))
        if (ClosureEmitter::isClosureType(shared, ref.getType()))
          return {ref.getName(), scopeOp};
  }
  if (auto var = value.getDefiningOp<VarDeclOp>())
    if (ClosureEmitter::isClosureType(shared, var.getResult().getType()))
      return {var.getNameAttr(), scopeOp};
  return {};
}

} // namespace

// Works in stages, and the first that fails returns an invalid fitness with its reason: implicit
// conversion allowed, trait aliases substituted, operands assigned to slots, parameters inferred,
// and last the checks that need the specialised signature. `decl` may be null.
OverloadFitness OverloadFitness::evaluate(FnTypeGeneratorType fnType,
                                          ASTDecl *decl,
                                          const OverloadSet &callable,
                                          CallOperands &operands,
                                          bool allowImplicitConversions) {
  const ParamBindings &bindings = callable.getParamBindings();
  SharedState &shared = bindings.getSharedState();
  llvm::SMLoc loc = callable.getLoc();
  CallSyntax syntax = callable.getSyntax();
  // Null when there is no declaration or it is not a function; the tests below check `fn` before
  // relying on it.
  FnOp fn = decl ? decl->getOpAs<FnOp>() : FnOp();

  // A function not marked for implicit conversion is turned down before slots or parameters are
  // looked at.
  if (fn && syntax == CallSyntax::kImplicitConvert &&
      fn.getImplicitConversion() == ImplicitConversionKind::none) {
    ASTType target = callable.getSelfResultType();
    assert(target && "an implicit conversion knows the type converted to");
    assert(operands.size() != 0 && "an implicit conversion has an operand");
    ZarnInflightDiag diag = startCandidateError(shared, loc);
    diag << "cannot implicitly convert";
    // The operand may have no resolvable type yet, and then the text goes straight on to the
    // target. With both known it reads like "cannot implicitly convert Int to Float: add an
    // explicit cast".
    if (ASTType source =
            operands.getOperands().front().value.ir.getRValueTypeIfResolvable())
      diag << " " << source;
    diag << " to " << target << ": add an explicit cast";
    return getInvalid(std::move(diag));
  }

  // A trait method's signature is written in terms of the trait's aliases, which only the
  // receiver's type, taken from the first operand, can settle. This has to come before slot
  // assignment and inference, as both read `fnType`.
  if (ASTDecl *traitDecl = getTraitOfMethod(decl)) {
    if (operands.size() != 0) {
      if (ASTType selfType = operands.getOperands()
                                 .front()
                                 .value.ir.getIfCValue()
                                 .getRValueType())
        fnType = substituteTraitAliasesIntoSignature(
            shared.getDeclResolver(), *traitDecl, fn, fnType,
            PValue(selfType.getMlirType()));
    }
  }

  // Declared outside the block because inference still needs it; the diagnostic for the assignment
  // ends with the block.
  PogAssignment assignment;
  {
    OptionalDiag assignDiag(shared, loc, /*discard=*/true);
    bool assigned = operands.assignToPogs(
        fnType.getBody().getArgListAttrs(), /*isParamBinding=*/false,
        assignment, [&](llvm::SMLoc at) -> ZarnInflightDiag & {
          return assignDiag.getDiag()(at);
        });
    if (!assigned) {
      // The reason is moved out while `assignDiag` is still alive, since that object discards what
      // it holds.
      std::optional<ZarnInflightDiag> reason = assignDiag.takeDiag();
      assert(reason && "a failed slot assignment started its error");
      return getInvalid(std::move(*reason));
    }
  }

  // Declared before `inference`, so it outlives it; at the end it moves into the accepted fitness.
  OperandsNeedingOriginsList needingOrigins;
  CallParamInf inference(bindings, fnType.getInputParamTypes(),
                         fnType.getParamListAttrs(), allowImplicitConversions,
                         decl, /*discardDiags=*/false, fnType, operands,
                         assignment, needingOrigins);

  // When a closure is called, the variables it captured supply parameters of its `__call__`. They
  // are bound before inference starts, so inference already finds them in place.
  if (fn && operands.size() != 0 && fn.getSourceName() == "__call__") {
    auto [name, scopeOp] =
        findCalledClosure(operands.getOperands().front().value, shared);
    size_t numInputs = fnType.getInputParamTypes().size();
    size_t numOwn = fn.getFuncTypeGenerator().getInputParamTypes().size();
    // The comparison keeps the unsigned subtraction below from wrapping around.
    if (name && scopeOp && numOwn <= numInputs) {
      // The method's own parameters follow those of the closure's struct.
      size_t first = numInputs - numOwn;
      PogListAttr params = fnType.getParamListAttrs();
      // A parameter the caller bound by keyword keeps the caller's value; the capture for it is
      // skipped.
      auto isBoundByKeyword = [&](mlir::StringAttr paramName) {
        for (const OperandValue &operand : bindings.getOperands().getOperands())
          if (operand.keyword == paramName)
            return true;
        return false;
      };
      size_t index = first;
      // Captures fill the method's own parameters in order. With 5 inputs of which 2 are its own,
      // `first` is 3, two captures go to 3 and 4, and a third finds index 5 and ends the loop.
      for (auto [captureName, captureType] :
           shared.lookupClosureCaptureFromOp(scopeOp, name)) {
        if (index >= numInputs)
          break;
        // Without a parameter list, or past its end, there is no name to compare with the
        // keywords, so the capture is bound. A failed binding is ignored here: it leaves the entry
        // as it was, and inference carries on from there.
        if (!params || index >= params.getPogs().size() ||
            !isBoundByKeyword(params.getName(index)))
          (void)inference.setInferredValue(
              index, ParamDeclRefAttr::get(captureName, captureType),
              /*suppressMaterialization=*/false);
        // Advances for skipped parameters too; otherwise every later capture would land one
        // parameter too early.
        ++index;
      }
    }
  }

  VerifiedParamBindings verified = inference.inferForCall();
  std::optional<ZarnInflightDiag> reason = inference.getDiag().takeDiag();
  // Both are tested because an inference may return bindings and still have left an error behind.
  if (!verified || reason) {
    OverloadFitness rejected =
        getRejected(std::move(reason), fnType.getContext());
    // getRejected knows only the reason, so the mark that a constraint was refuted has to be
    // carried over separately.
    rejected.refutedConstraint = inference.getDiag().hasRefutedConstraint();
    return rejected;
  }

  // specializeGeneratorType may return a bare body, but not for a function type, so this cast
  // succeeds for a signature.
  auto spec = llvm::dyn_cast_if_present<GeneratorType>(
      verified.specializeGeneratorType(fnType));
  assert(spec && FuncTypeGeneratorType::classof(spec) &&
         "a specialised signature is a function-type generator");
  FuncType specBody = FnTypeGeneratorType(spec).getBody();

  // Checked only now because a result that is generic in the declaration gets its actual type from
  // the specialisation. The first result that cannot travel in a register rejects the candidate.
  for (Type result : specBody.getResults()) {
    if (ASTType(result).isRegisterPassable(loc, shared))
      continue;
    ZarnInflightDiag diag = startCandidateError(shared, loc);
    diag << "result cannot bind __TypeOfAllTypes type to memory-only type "
         << ASTType(result);
    return getInvalid(std::move(diag));
  }

  // The type a constructor returns must agree with the parameters inferred for it. If it returns
  // its struct with the first parameter 4 while inference found 8, the loop stops at i = 0 and the
  // error gives 4 as the value and 8 as the expected one.
  if (syntax == CallSyntax::kTypeCall) {
    ASTType resultType(specBody.getUserResultType());
    llvm::ArrayRef<TypedAttr> bound = resultType.getParamBindings();
    llvm::ArrayRef<TypedAttr> inferred = verified.values.getValue();
    // The struct's parameters come first among the inferred values and the constructor's own
    // follow, so there may be more inferred values than bound ones, never fewer.
    assert(inferred.size() >= bound.size() &&
           "a constructor infers its struct's parameters");
    for (size_t i = 0, e = bound.size(); i != e; ++i) {
      // Canonical comparison lets two spellings of the same value pass.
      if (Q::BROX::isEqualCanon(bound[i], inferred[i]))
        continue;
      ASTDecl *resultDecl = resultType.getDecl(shared);
      assert(resultDecl && "result type should have an associated decl");
      auto structOp = resultDecl->getOpAs<StructDeclOp>();
      assert(structOp && "result type decl should have an operation");
      // Bound values and the struct's parameters share their order, so i also finds the parameter
      // to name in the message.
      ParamDeclAttr param = structOp.getParams()[i];
      DeclResolver::DiagnosticDeclContextChanger context(decl);
      ZarnInflightDiag diag = startCandidateError(shared, loc);
      diag << "return type " << resultType << " parameter "
           << TypedAttr(ParamDeclRefAttr::get(param.getName(), param.getType()))
           << " has value " << bound[i] << " that doesn't match expected "
           << inferred[i];
      return getInvalid(std::move(diag));
    }
  }

  return getAccepted(std::move(verified), inference.unprovableConstraints,
                     std::move(needingOrigins), inference.numConversions,
                     inference.getPassingCost(), inference.getUsesVariadic());
}

// Judges a function without call operands, from the parameter bindings alone. Conversions, cost
// and variadic use are equal for all candidates accepted here, so isBetter ranks them by the
// number of inferred values.
OverloadFitness OverloadFitness::evaluate(ASTDecl &decl,
                                          const OverloadSet &callable,
                                          PValue self) {
  FnOp fn = decl.getOpAs<FnOp>();
  assert(fn && "a candidate holds a function");
  FnTypeGeneratorType signature = fn.getFullSignature();
  // Without `self` there is nothing to look the trait's aliases up in, and the signature keeps
  // them as written.
  if (self)
    if (ASTDecl *traitDecl = getTraitOfMethod(&decl))
      signature = substituteTraitAliasesIntoSignature(
          decl.getState().getDeclResolver(), *traitDecl, fn, signature, self);

  ParamInf inference(callable.getParamBindings(),
                     signature.getInputParamTypes(),
                     signature.getParamListAttrs(),
                     /*allowImplicitConversions=*/true, &decl,
                     /*discardDiags=*/true);
  VerifiedParamBindings verified = inference.inferForStruct();
  std::optional<ZarnInflightDiag> reason = inference.getDiag().takeDiag();
  if (!verified || reason)
    return getRejected(std::move(reason), signature.getContext());
  return getAccepted(std::move(verified), inference.unprovableConstraints,
                     OperandsNeedingOriginsList(), 0, 0, false);
}

//===----------------------------------------------------------------------===//
// Diagnostics shared with inference and resolution
//===----------------------------------------------------------------------===//

void Q::BROX::LIT::printUValueTypeInfo(const AnyValue &value,
                                       ZarnInflightDiag &diag) {
  // Only an initializer literal can describe itself here; the other values without a type are
  // worded as overloads.
  InitializerUValue literal = value.getIfInitializerUValue();
  if (!literal) {
    diag << "unknown overload";
    return;
  }
  diag << InitializerUValue::getDescription(literal.getSyntax());
}

/// The struct `type` names, or null for any other type.
static mlir::SymbolRefAttr getStructSymbol(ASTType type) {
  // Sugar is removed so that a struct reached through an alias is still recognised.
  auto structType = llvm::dyn_cast_if_present<LIT::StructType>(
      SugarAttr::strip(type.getMlirType()));
  return structType ? structType.getSymbol() : mlir::SymbolRefAttr();
}

/// `symbol` written as its module path and name joined by dots.
static std::string getQualifiedName(mlir::SymbolRefAttr symbol) {
  // A root `a` with the nested parts `b` and `S` gives "a.b.S".
  std::string name = symbol.getRootReference().str();
  for (mlir::FlatSymbolRefAttr part : symbol.getNestedReferences())
    name += "." + part.getValue().str();
  return name;
}

// Adds its note only when two different structs share their last name part, as `a.Point` and
// `b.Point` do: the error would otherwise seem to say that a type does not convert to itself. The
// same struct with different parameters has one symbol and gets no note.
void Q::BROX::LIT::noteSameNamedTypes(ZarnInflightDiag &diag, llvm::SMLoc loc,
                                      ASTType from, ASTType to) {
  if (!from || !to)
    return;
  // Messages name a struct by its own name alone.
  mlir::SymbolRefAttr fromSymbol = getStructSymbol(from);
  mlir::SymbolRefAttr toSymbol = getStructSymbol(to);
  if (!fromSymbol || !toSymbol || fromSymbol == toSymbol ||
      fromSymbol.getLeafReference() != toSymbol.getLeafReference())
    return;
  diag.attachNote(loc) << "two types are named '"
                       << fromSymbol.getLeafReference().getValue()
                       << "': the value is a '" << getQualifiedName(fromSymbol)
                       << "', and a '" << getQualifiedName(toSymbol)
                       << "' is expected";
}

namespace {

/// The operand's type, or what kind of unresolved value it is.
void printOperandType(const AnyValue &value, ZarnInflightDiag &diag) {
  if (ASTType type = value.getRValueTypeIfResolvable())
    diag << type;
  else
    printUValueTypeInfo(value, diag);
}

/// The note on why a value in memory cannot bind the reference `expected`:
/// the first part of the two references that differs.
void noteReferenceMismatch(ZarnInflightDiag &diag, llvm::SMLoc loc,
                           RefType actual, RefType expected,
                           SharedState &shared, ASTDecl &decl) {
  // The parts are compared in a fixed order: element type, address space, mutability, origin. Each
  // step relies on the earlier ones having matched, and at most one note is attached.
  if (!ASTType(actual.getElementType())
           .isEqualCanon(ASTType(expected.getElementType()))) {
    diag.attachNote(loc) << "operand element type "
                         << ASTType(actual.getElementType())
                         << " doesn't match expected element type "
                         << ASTType(expected.getElementType());
    return;
  }
  if (!Q::BROX::isEqualCanon(actual.getAddressSpace(),
                             expected.getAddressSpace())) {
    diag.attachNote(loc) << "operand address space " << actual.getAddressSpace()
                         << " doesn't match expected address space "
                         << expected.getAddressSpace();
    return;
  }
  // An inconclusive answer is treated like a refusal and reported as a mutability mismatch.
  if (IREmitter::canZeroCostConvert(ASTType(actual.getOriginType()),
                                    ASTType(expected.getOriginType()), shared,
                                    decl) != TriState::Yes) {
    diag.attachNote(loc) << "operand mutability " << actual.isMutable()
                         << " doesn't match expected mutability "
                         << expected.isMutable();
    return;
  }
  // If the whole reference converts at no cost, the mismatch lies elsewhere and a note would
  // mislead.
  if (IREmitter::canZeroCostConvert(ASTType(actual), ASTType(expected), shared,
                                    decl) == TriState::Yes)
    return;
  TypedAttr actualOrigin =
      OriginType::stripMutCastAndRebind(actual.getOrigin());
  TypedAttr expectedOrigin =
      OriginType::stripMutCastAndRebind(expected.getOrigin());
  // Origins that differ only in their casts are told apart by the casts.
  if (actualOrigin == expectedOrigin) {
    // Without their casts both origins would print the same text, and the note would set two equal
    // strings against each other.
    actualOrigin = actual.getOrigin();
    expectedOrigin = expected.getOrigin();
  }
  diag.attachNote(loc) << "operand origin '"
                       << ASTType::getOriginAsString(actualOrigin, &shared)
                       << "' doesn't match expected origin '"
                       << ASTType::getOriginAsString(expectedOrigin, &shared)
                       << "'";
}

/// The names that a closure of type `type` captures, in the order of its
/// fields; none for any other type.
llvm::SmallVector<llvm::StringRef, 2> getCapturedNames(ASTType type,
                                                       SharedState &shared) {
  llvm::SmallVector<llvm::StringRef, 2> names;
  if (!type ||
      !llvm::isa<LIT::StructType>(SugarAttr::strip(type.getMlirType())))
    return names;
  ASTDecl *decl = type.getDecl(shared);
  auto structOp = decl ? decl->getOpAs<StructDeclOp>() : StructDeclOp();
  // An ordinary struct has fields too, but only those of a struct that defines a closure are
  // captures.
  if (!structOp || !structOp.getDefinesClosure())
    return names;
  for (StructFieldOp field : structOp.getBody()->getOps<StructFieldOp>())
    names.push_back(field.getName());
  return names;
}

} // namespace

// Returns false without having written to `diag`, so the caller can still give another
// explanation; true means the full text is there. All tests therefore come before the first
// output.
bool Q::BROX::LIT::emitCapturesForThinDiag(ZarnInflightDiag &diag,
                                           const AnyValue &value,
                                           ASTType expected, uint64_t argIdx,
                                           PogListAttr pogs,
                                           llvm::StringRef calleeName,
                                           SharedState &shared) {
  // A thin function type is a function type without the capturing effect;
  // the plain one stands for a closure trait, which takes captures.
  auto expectedFn = llvm::dyn_cast_if_present<FnTypeGeneratorType>(
      SugarAttr::strip(expected.getMlirType()));
  FuncType body = expectedFn ? expectedFn.getBody() : FuncType();
  if (!body || bitEnumContainsAny(body.getFnEffects(), FnEffects::capturing))
    return false;
  llvm::SmallVector<llvm::StringRef, 2> captured =
      getCapturedNames(value.getRValueTypeIfResolvable(), shared);
  if (captured.empty())
    return false;

  // Stays empty without a parameter list or when the index lies past its end; the wording below
  // then says "this argument".
  llvm::StringRef argName;
  if (pogs && argIdx < pogs.getPogs().size())
    argName = pogs.getName(argIdx).getValue();
  auto listCaptures = [&] {
    for (auto [i, name] : llvm::enumerate(captured)) {
      // For three names the separators are ", " and then " and ", giving 'x', 'y' and 'z'; for two
      // names only " and " is used.
      if (i != 0)
        diag << (i + 1 == captured.size() ? " and " : ", ");
      diag << "'" << name << "'";
    }
  };
  diag << "the function passed";
  if (!argName.empty())
    diag << " to '" << argName << "'";
  diag << " captures ";
  listCaptures();
  diag << ", and ";
  // With argument `f`, callee `sort` and one capture `n`, the text reads: the function passed to
  // 'f' captures 'n', and the 'f' of 'sort' must capture nothing.
  if (argName.empty())
    diag << "this argument";
  else
    diag << "the '" << argName << "'";
  if (calleeName.empty())
    diag << " of the call";
  else
    diag << " of '" << calleeName << "'";
  // A compile-time value is read without being captured.
  diag << " must capture nothing; make it read only its arguments and "
          "compile-time values, e.g. with 'comptime "
       << captured.front() << " = ...' and no capture list";
  return true;
}

// Applies the same tests as emitCapturesForThinDiag but attaches a note, leaving the error's own
// text alone. The advice about a struct is added only for a returned closure.
void Q::BROX::LIT::noteCapturesForThinConversion(ZarnInflightDiag &diag,
                                                 llvm::SMLoc loc, ASTType from,
                                                 ASTType to, bool returned,
                                                 SharedState &shared) {
  if (!from || !to)
    return;
  auto fnType =
      llvm::dyn_cast<FnTypeGeneratorType>(SugarAttr::strip(to.getMlirType()));
  FuncType body = fnType ? fnType.getBody() : FuncType();
  // A function type with the capturing effect accepts captures, so they cannot be what stopped the
  // conversion.
  if (!body || bitEnumContainsAny(body.getFnEffects(), FnEffects::capturing))
    return;
  llvm::SmallVector<llvm::StringRef, 2> captured =
      getCapturedNames(from, shared);
  if (captured.empty())
    return;
  ZarnInflightDiag &note = diag.attachNote(loc);
  note << "the closure captures ";
  for (auto [i, name] : llvm::enumerate(captured)) {
    if (i != 0)
      note << (i + 1 == captured.size() ? " and " : ", ");
    note << "'" << name << "'";
  }
  note << ", and a 'thin' function type holds only functions that capture "
          "nothing; make it read only its arguments and compile-time values";
  if (returned)
    note << ", or return a struct that holds the captured values and has a "
            "'__call__' method";
}

// Writes the error's text in pieces and then attaches the notes that fit the case. The reference
// branch returns on each of its paths, so the closure and result-type notes at the end concern
// other expected types only.
void Q::BROX::LIT::emitWrongTypeDiag(
    ZarnInflightDiag &diag, ASTExprAnd<AnyValue> operand, ASTType expected,
    uint64_t argIdx, PogListAttr pogs, CallSyntax syntax, SharedState &shared,
    ASTDecl &currentDecl,
    llvm::function_ref<void(ZarnInflightDiag &)> explain) {
  // The reason belongs to the error's text: a note attached first would
  // take it. Every path below ends the text once.
  const AnyValue &value = operand.ir;
  // `explain` may be null. It runs before the note on equal names, because it adds to the text and
  // that text must be complete before a note follows.
  auto finishText = [&] {
    if (explain)
      explain(diag);
    noteSameNamedTypes(diag,
                       operand.expr ? operand.expr->getLoc() : llvm::SMLoc(),
                       value.getRValueTypeIfResolvable(), expected);
  };
  // Adds only the operand's type and the target, as in "Int value to String", and attaches none of
  // the notes further down.
  if (syntax == CallSyntax::kImplicitConvert) {
    printOperandType(value, diag);
    diag << " value to " << expected;
    finishText();
    return;
  }

  mlir::StringAttr name;
  if (pogs && argIdx < pogs.getPogs().size())
    name = pogs.getName(argIdx);
  if (name && !name.getValue().empty())
    diag << "value passed to " << name.getValue()
         << " cannot be converted from ";
  else
    diag << "value cannot be converted from ";
  if (operand.expr)
    diag << operand.expr->getRange();

  ASTType actual = value.getRValueTypeIfResolvable();
  // True when a type was passed where an instance of it is wanted, such as `Int` for an Int. The
  // text then reads: cannot be converted from type value Int to an instance of Int; did you mean
  // to instantiate Int?
  bool isTypeItself =
      actual && ASTType(expected.extractMetaType()).isEqualCanon(actual);
  if (isTypeItself)
    diag << "type value " << expected;
  else
    printOperandType(value, diag);
  diag << " to ";

  llvm::SMLoc loc = operand.expr ? operand.expr->getLoc() : llvm::SMLoc();
  // For a reference the text names only the element type; the address space, mutability and origin
  // are left to the notes.
  if (auto expectedRef =
          llvm::dyn_cast<RefType>(SugarAttr::strip(expected.getMlirType()))) {
    diag << "ref " << ASTType(expectedRef.getElementType());
    finishText();
    if (value.isKindIn(VariantValueStorageBase::kRValueKinds)) {
      ZarnInflightDiag &note = diag.attachNote(loc)
                               << "cannot bind an RValue to a reference";
      // A place given up with '^' is an owned value; the place itself is
      // what a reference binds.
      const auto *transfer = llvm::dyn_cast_or_null<UnaryOpNode>(
          operand.expr ? operand.expr->getWithoutParens() : nullptr);
      llvm::StringRef place;
      if (transfer && transfer->getKind() == ExprNode::kTransfer) {
        llvm::SMRange range =
            shared.convertToSMRange(transfer->subExpr->getRange());
        // The string is cut straight from the source buffer. Both ends must be valid and in order,
        // or the length computed from them would wrap around.
        if (range.Start.isValid() && range.End.isValid() &&
            range.Start.getPointer() <= range.End.getPointer())
          place = llvm::StringRef(range.Start.getPointer(),
                                  range.End.getPointer() -
                                      range.Start.getPointer());
      }
      // The source is quoted only when it is short and on one line. For the operand `x^` the place
      // is `x`, and the note suggests passing 'x' without '^'; otherwise the general advice is
      // given.
      if (!place.empty() && place.size() <= 40 && !place.contains('\n'))
        note << "; pass '" << place << "' without '^' to lend it to the call";
      else
        note << "; store the value in a variable and pass the variable";
      return;
    }
    // These kinds have no address that a reference could hold, so comparing reference types would
    // explain nothing.
    if (value.getKind() == IRValueKind::SBValue ||
        value.getKind() == IRValueKind::DLValue) {
      diag.attachNote(loc) << "operand does not have a memory representation";
      return;
    }
    if (!value.isMValue())
      return;
    if (RefType actualRef = value.getMValueType())
      noteReferenceMismatch(diag, loc, actualRef, expectedRef, shared,
                            currentDecl);
    return;
  }

  if (isTypeItself)
    diag << "an instance of ";
  diag << expected;
  if (isTypeItself)
    diag << "; did you mean to instantiate " << expected << "?";
  finishText();

  // Without an actual type there is nothing to compare, so the notes below are skipped.
  if (!actual) {
    // A literal is named by what it is; only a set of functions can be
    // resolved first.
    if (!value.getIfInitializerUValue())
      diag.attachNote(loc) << "try resolving the overloaded function first";
    return;
  }
  shared.getClosureEmitter().noteIncompatibility(diag, loc, actual, expected,
                                                 currentDecl);
  auto actualFn = llvm::dyn_cast<FuncTypeGeneratorType>(
      SugarAttr::strip(actual.getMlirType()));
  auto expectedFn = llvm::dyn_cast<FuncTypeGeneratorType>(
      SugarAttr::strip(expected.getMlirType()));
  if (!actualFn || !expectedFn)
    return;
  FuncType actualBody = actualFn.getBody();
  FuncType expectedBody = expectedFn.getBody();
  // The note is for one case only: both functions return the same type as the user sees it, but
  // just one of them returns it through memory. "payload" names the passed function and "argument"
  // the expected one, whichever returns by reference.
  if (actualBody.hasMemoryOnlyResult() == expectedBody.hasMemoryOnlyResult() ||
      actualBody.getUserResultType() != expectedBody.getUserResultType())
    return;
  diag.attachNote(loc) << "memory-only type bound to generic result type: "
                       << (actualBody.hasMemoryOnlyResult() ? "payload"
                                                            : "argument")
                       << " returns " << ASTType(actualBody.getUserResultType())
                       << " by reference";
}

// Reports a single error for all the constraints, each explained in turn on the same diagnostic.
// An empty list reports nothing, so callers need not test for it.
void Q::BROX::LIT::emitUnprovableConstraintsFromFitness(
    llvm::ArrayRef<ConstraintAttr> constraints, SharedState &shared,
    llvm::SMLoc loc, ASTDecl *decl) {
  if (constraints.empty())
    return;
  // Nothing abandons this diagnostic, so it is reported when it goes out of scope, after the loop
  // has added its explanations.
  ZarnInflightDiag diag = shared.emitError(loc, llvm::Twine());
  diag << "invalid bindings for ";
  if (decl)
    diag << "'" << decl->getUserNameIfOperation().value_or("") << "'";
  else
    diag << "parametric value";
  diag << ": lacking evidence to prove correctness";
  if (decl)
    diag.attachNote(*decl) << "cannot prove constraint"
                           << (constraints.size() == 1 ? "" : "s");
  for (ConstraintAttr constraint : constraints)
    emitConstraintInconclusive(shared.getDeclResolver(), diag, constraint);
}

// Binds each alias of the trait to the witness that `self` has for it, then rewrites the whole
// signature with these bindings. The signature passed in is not changed; the rewritten one is
// returned.
FnTypeGeneratorType Q::BROX::LIT::substituteTraitAliasesIntoSignature(
    DeclResolver &resolver, ASTDecl &traitDecl, FnOp fn,
    FnTypeGeneratorType signature, PValue self) {
  SharedState &shared = resolver.getState();
  ParameterEvaluator evaluator = shared.getParameterEvaluator();
  // The trait recorded on the method as the one it was inherited from takes precedence; the trait
  // it was found in serves only when none is recorded.
  TraitSymbolAttr trait = fn.getInheritedFrom().value_or(TraitSymbolAttr());
  if (!trait)
    trait = TraitSymbolAttr::get(traitDecl.getSymbolRef());
  // Without a name table no alias is bound, and the signature goes through the evaluator with no
  // replacement from this trait.
  if (ASTDecl::NameTable *names = traitDecl.getNameTable()) {
    for (const auto &entry : *names) {
      // One name can stand for several members, and entries may be null; whatever is not an alias
      // is passed over.
      for (ASTDecl *member : entry.second) {
        auto alias = member ? member->getOpAs<AliasDeclOp>() : AliasDeclOp();
        if (!alias)
          continue;
        ParamDeclAttr param = alias.getParamDecl();
        TypedAttr witness = GetWitnessAttr::get(
            self.get(), trait, param.getName(), param.getType());
        // Folding resolves the witness as far as `self` allows, so the signature can receive the
        // alias's value in place of a lookup.
        witness = shared.getEvaluationContext().fold(witness);
        // A name may be bound once only; a second alias of the same name would silently replace
        // the first in the rewritten signature.
        assert(!evaluator.lookupDeclBinding(param.getName()) &&
               "parameter already declared!");
        evaluator.setDeclBinding(param, witness);
      }
    }
  }
  auto substituted = llvm::dyn_cast_if_present<FnTypeGeneratorType>(
      evaluator.replaceImpl(mlir::Type(signature), 0));
  assert(substituted &&
         "a signature with its aliases substituted is a function-type "
         "generator");
  return substituted;
}
