//===- OverloadFitness.cpp - How well one candidate fits a call -----------===//
//
// Evaluation never reports: every error a candidate meets lands in its
// fitness, and resolution decides whether it is shown.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/OverloadFitness.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/Constraints.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/ParamBindings.h"
#include "BROX/ZarnParser/ParserEvaluationContext.h"
#include "BROX/ZarnParser/SharedState.h"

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
  FuncType body = calleeType.getBody();
  // For a variadic or pack argument the convention comes from the variadic lookup, so this test
  // has to come before the plain per-argument query.
  if (body.isPosVarArg(argIdx) || body.isPack(argIdx))
    return body.getVariadicConvention(argIdx);
  return body.getArgConvention(argIdx);
}

//===----------------------------------------------------------------------===//
// The fitness record
//===----------------------------------------------------------------------===//

OverloadFitness OverloadFitness::getInvalid(ZarnInflightDiag &&diag) {
  // Setting only the reason is enough: with no unprovable constraints recorded, getValidity()
  // reads the engaged diag as kInvalid.
  OverloadFitness fitness;
  fitness.diag.emplace(std::move(diag));
  return fitness;
}

// Builds the record of a candidate that may be called. The constraint list decides which kind:
// left empty the fitness is kValid, with one entry or more it is kFunctionConstraintInconclusive.
// No diag is set, so takeDiag() must not be asked of it.
OverloadFitness OverloadFitness::getAccepted(
    VerifiedParamBindings &&bindings, llvm::ArrayRef<ConstraintAttr> unprovable,
    OperandsNeedingOriginsList &&operandsNeedingOrigins,
    uint64_t numConversions, uint64_t passingCost, bool usesVariadic) {
  assert(bindings && "an accepted candidate has its bindings");
  OverloadFitness fitness;
  fitness.paramBindings = std::move(bindings);
  // The constraints arrive as a non-owning view, so they are copied; the fitness may outlive the
  // caller's array.
  fitness.unprovableConstraints.assign(unprovable.begin(), unprovable.end());
  fitness.operandsNeedingOrigins = std::move(operandsNeedingOrigins);
  fitness.numConversions = numConversions;
  fitness.passingCost = passingCost;
  fitness.usesVariadic = usesVariadic;
  return fitness;
}

// Delegates to the move assignment. The diag of the new object starts out empty, so the assignment
// finds nothing to abandon here.
OverloadFitness::OverloadFitness(OverloadFitness &&other) noexcept {
  *this = std::move(other);
}

OverloadFitness &OverloadFitness::operator=(OverloadFitness &&other) noexcept {
  // Without this guard a self-move would abandon the object's own reason and then reset it.
  if (this == &other)
    return *this;
  // A reason still held here is about to be overwritten, so it is given up first, just as the
  // destructor does.
  if (diag)
    diag->abandon();
  paramBindings = std::move(other.paramBindings);
  diag = std::move(other.diag);
  // A moved-from optional stays engaged. Without the reset the source would still count as
  // invalid, and its destructor would abandon a diagnostic whose content now belongs to this
  // object.
  other.diag.reset();
  unprovableConstraints = std::move(other.unprovableConstraints);
  operandsNeedingOrigins = std::move(other.operandsNeedingOrigins);
  numConversions = other.numConversions;
  passingCost = other.passingCost;
  usesVariadic = other.usesVariadic;
  return *this;
}

OverloadFitness::~OverloadFitness() {
  if (!diag)
    return;
  // A reason and unprovable constraints exclude each other: with both present getValidity()
  // answers kFunctionConstraintInconclusive and this check fails.
  assert(getValidity() == Validity::kInvalid &&
         "getValidity() == Validity::kInvalid");
  diag->abandon();
}

OverloadFitness::Validity OverloadFitness::getValidity() const {
  // Constraints are looked at before the reason. One open constraint and no diag gives the
  // inconclusive answer; neither of them gives kValid.
  if (!unprovableConstraints.empty())
    return Validity::kFunctionConstraintInconclusive;
  if (diag)
    return Validity::kInvalid;
  return Validity::kValid;
}

static uint64_t getNumInferredValues(const VerifiedParamBindings &bindings) {
  return bindings.values ? bindings.values.getValue().size() : 0;
}

// Ranks lexicographically: fewer conversions, then no variadic, then lower passing cost, then
// fewer inferred values. A later criterion counts only when all earlier ones tie, so 2 conversions
// with a variadic beat 3 without. Whether a candidate is valid or inconclusive plays no part, so
// callers must weigh that themselves.
bool OverloadFitness::isBetter(const OverloadFitness &other) const {
  assert(getValidity() != Validity::kInvalid &&
         other.getValidity() != Validity::kInvalid &&
         "only candidates that may be called are ranked");
  if (numConversions != other.numConversions)
    return numConversions < other.numConversions;
  // The flags differ at this point, so this candidate wins exactly when it is the one that does
  // without the variadic.
  if (usesVariadic != other.usesVariadic)
    return !usesVariadic;
  if (passingCost != other.passingCost)
    return passingCost < other.passingCost;
  // Null values count as zero inferred values, and no candidate can have fewer than that.
  if (!other.paramBindings.values)
    return false;
  // The comparison is strict. With 1 value against 3 this candidate is better; with 2 against 2
  // neither is better than the other, which is how a tie shows itself to the caller.
  return getNumInferredValues(paramBindings) <
         getNumInferredValues(other.paramBindings);
}

const VerifiedParamBindings &OverloadFitness::getParamBindings() const {
  assert(getValidity() != Validity::kInvalid &&
         "an invalid candidate has no bindings");
  return paramBindings;
}

llvm::ArrayRef<ConstraintAttr>
OverloadFitness::getUnprovableConstraints() const {
  assert(isInconclusive() && "only an inconclusive candidate has them");
  // This is a view into the fitness's own storage, so it must not be used after the fitness is
  // moved from, assigned to or destroyed.
  return unprovableConstraints;
}

uint64_t OverloadFitness::getNumImplicitConversions() const {
  assert(getValidity() != Validity::kInvalid &&
         "an invalid candidate has no conversions");
  // The stored count is halved with integer division, so 4 and 5 both report 2 conversions.
  // isBetter() compares the undivided numbers and still prefers 4 over 5.
  return numConversions / 2;
}

// Hands the reason over to the caller, who then decides whether it is reported. Call it once and
// as the last use: afterwards the fitness holds neither a reason nor constraints, so getValidity()
// no longer answers kInvalid.
ZarnInflightDiag OverloadFitness::takeDiag() {
  assert(getValidity() == Validity::kInvalid &&
         "only an invalid candidate holds a reason");
  ZarnInflightDiag taken = std::move(*diag);
  // Clearing the optional keeps the destructor from abandoning a diagnostic that has been handed
  // out.
  diag.reset();
  return taken;
}

//===----------------------------------------------------------------------===//
// Evaluation
//===----------------------------------------------------------------------===//

// The evaluation against a call and against explicit bindings follows once
// the overload set carries its bindings; until then every candidate is
// invalid with a reason nobody reports.
static OverloadFitness getNotEvaluatedYet(mlir::MLIRContext *context) {
  return OverloadFitness::getInvalid(ZarnInflightDiag(
      Q::InflightDiag(mlir::UnknownLoc::get(context), nullptr, false)));
}

OverloadFitness OverloadFitness::evaluate(FnTypeGeneratorType fnType,
                                          ASTDecl *decl,
                                          const OverloadSet &callable,
                                          CallOperands &operands,
                                          bool allowImplicitConversions) {
  return getNotEvaluatedYet(fnType.getContext());
}

OverloadFitness OverloadFitness::evaluate(ASTDecl &decl,
                                          const OverloadSet &callable,
                                          PValue self) {
  return getNotEvaluatedYet(decl.getState().getContext());
}

//===----------------------------------------------------------------------===//
// Diagnostics shared with inference and resolution
//===----------------------------------------------------------------------===//

void Q::BROX::LIT::printUValueTypeInfo(const AnyValue &value,
                                       ZarnInflightDiag &diag) {
  InitializerUValue literal = value.getIfInitializerUValue();
  if (!literal) {
    diag << "unknown overload";
    return;
  }
  // There is no default case, so a syntax that is not listed adds no text to the message.
  switch (literal.getSyntax()) {
  case InitializerUValue::Syntax::SliceLiteral:
    diag << "slice literal";
    return;
  case InitializerUValue::Syntax::ListLiteral:
    diag << "list literal";
    return;
  case InitializerUValue::Syntax::DictLiteral:
    diag << "dictionary literal";
    return;
  case InitializerUValue::Syntax::SetInitLiteral:
    diag << "initializer list or set literal";
    return;
  }
}

namespace {

/// The operand's type, or what kind of unresolved value it is.
void printOperandType(const AnyValue &value, ZarnInflightDiag &diag) {
  // A null type means that the value has not been settled to one type yet, so its kind is
  // described instead.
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
  // The checks run from coarse to fine and each mismatch returns, so at most one note is attached.
  // Types are compared canonically, so a difference in sugar alone is no mismatch.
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
  // Mutability is judged through conversion of the origin types, not by equality. An inconclusive
  // answer counts as a mismatch too.
  if (IREmitter::canZeroCostConvert(ASTType(actual.getOriginType()),
                                    ASTType(expected.getOriginType()), shared,
                                    decl) != TriState::Yes) {
    diag.attachNote(loc) << "operand mutability " << actual.isMutable()
                         << " doesn't match expected mutability "
                         << expected.isMutable();
    return;
  }
  // The parts agree and the whole reference converts at no cost, so there is no difference to
  // explain.
  if (IREmitter::canZeroCostConvert(ASTType(actual), ASTType(expected), shared,
                                    decl) == TriState::Yes)
    return;
  // Casts are stripped so that the note shows the underlying origins, which are easier to tell
  // apart.
  TypedAttr actualOrigin =
      OriginType::stripMutCastAndRebind(actual.getOrigin());
  TypedAttr expectedOrigin =
      OriginType::stripMutCastAndRebind(expected.getOrigin());
  // Origins that differ only in their casts are told apart by the casts.
  if (actualOrigin == expectedOrigin) {
    actualOrigin = actual.getOrigin();
    expectedOrigin = expected.getOrigin();
  }
  diag.attachNote(loc) << "operand origin '"
                       << ASTType::getOriginAsString(actualOrigin, &shared)
                       << "' doesn't match expected origin '"
                       << ASTType::getOriginAsString(expectedOrigin, &shared)
                       << "'";
}

} // namespace

// Appends to a diagnostic the caller has already opened. The main sentence is built in pieces, so
// the order of the streaming steps is the order of the words; details go into notes.
void Q::BROX::LIT::emitWrongTypeDiag(ZarnInflightDiag &diag,
                                     ASTExprAnd<AnyValue> operand,
                                     ASTType expected, uint64_t argIdx,
                                     PogListAttr pogs, CallSyntax syntax,
                                     SharedState &shared,
                                     ASTDecl &currentDecl) {
  const AnyValue &value = operand.ir;
  // An implicit conversion gets only the short phrase, the operand's type followed by the target,
  // without the parameter's name or notes.
  if (syntax == CallSyntax::kImplicitConvert) {
    printOperandType(value, diag);
    diag << " value to " << expected;
    return;
  }

  mlir::StringAttr name;
  // Without a list, or with an index past its end, the name stays null and the wording that names
  // no parameter is used.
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
  // True when the operand is the expected type itself instead of a value of it. Passing Foo where
  // a Foo is wanted then reads "type value Foo to an instance of Foo; did you mean to instantiate
  // Foo?".
  bool isTypeItself =
      actual && ASTType(expected.extractMetaType()).isEqualCanon(actual);
  if (isTypeItself)
    diag << "type value " << expected;
  else
    printOperandType(value, diag);
  diag << " to ";

  llvm::SMLoc loc = operand.expr ? operand.expr->getLoc() : llvm::SMLoc();
  // Sugar is stripped first so that an alias of a reference type is recognized too. This branch
  // returns on every path, so the instantiation hint and the function notes below serve only
  // non-reference targets.
  if (auto expectedRef =
          llvm::dyn_cast<RefType>(SugarAttr::strip(expected.getMlirType()))) {
    diag << "ref " << ASTType(expectedRef.getElementType());
    if (value.isKindIn(VariantValueStorageBase::kRValueKinds)) {
      diag.attachNote(loc) << "cannot bind an RValue to a reference";
      return;
    }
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

  if (!actual) {
    diag.attachNote(loc) << "try resolving the overloaded function first";
    return;
  }
  auto actualFn = llvm::dyn_cast<FuncTypeGeneratorType>(
      SugarAttr::strip(actual.getMlirType()));
  auto expectedFn = llvm::dyn_cast<FuncTypeGeneratorType>(
      SugarAttr::strip(expected.getMlirType()));
  if (!actualFn || !expectedFn)
    return;
  FuncType actualBody = actualFn.getBody();
  FuncType expectedBody = expectedFn.getBody();
  // The note is meant for two functions that agree on the user-visible result type and differ only
  // in whether it is returned through memory.
  if (actualBody.hasMemoryOnlyResult() == expectedBody.hasMemoryOnlyResult() ||
      actualBody.getUserResultType() != expectedBody.getUserResultType())
    return;
  // Exactly one side has the memory-only result here: the operand's is called "payload", the
  // expected one "argument". Both have the same user result type, so printing the operand's is
  // right for either.
  diag.attachNote(loc) << "memory-only type bound to generic result type: "
                       << (actualBody.hasMemoryOnlyResult() ? "payload"
                                                            : "argument")
                       << " returns " << ASTType(actualBody.getUserResultType())
                       << " by reference";
}

void Q::BROX::LIT::emitUnprovableConstraintsFromFitness(
    llvm::ArrayRef<ConstraintAttr> constraints, SharedState &shared,
    llvm::SMLoc loc, ASTDecl *decl) {
  if (constraints.empty())
    return;
  // The error starts with empty text and is completed by streaming. All constraints go onto this
  // one diagnostic, not onto an error each.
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

// Rewrites a trait method's signature so that each alias declared in the trait is replaced by a
// witness looked up on `self`. It first binds every alias in the evaluator and only then replaces,
// so one pass over the signature sees all of them.
FnTypeGeneratorType Q::BROX::LIT::substituteTraitAliasesIntoSignature(
    DeclResolver &resolver, ASTDecl &traitDecl, FnOp fn,
    FnTypeGeneratorType signature, PValue self) {
  SharedState &shared = resolver.getState();
  ParameterEvaluator evaluator = shared.getParameterEvaluator();
  // An inherited method names the trait it came from, and the witnesses are asked of that one;
  // otherwise the trait declaration at hand is used.
  TraitSymbolAttr trait = fn.getInheritedFrom().value_or(TraitSymbolAttr());
  if (!trait)
    trait = TraitSymbolAttr::get(traitDecl.getSymbolRef());
  if (ASTDecl::NameTable *names = traitDecl.getNameTable()) {
    for (const auto &entry : *names) {
      for (ASTDecl *member : entry.second) {
        // The name table may hold null entries, and members other than aliases have nothing to
        // substitute.
        auto alias = member ? member->getOpAs<AliasDeclOp>() : AliasDeclOp();
        if (!alias)
          continue;
        ParamDeclAttr param = alias.getParamDecl();
        TypedAttr witness = GetWitnessAttr::get(
            self.get(), trait, param.getName(), param.getType());
        // Folding comes before binding, so the signature receives the folded form of the witness.
        witness = shared.getEvaluationContext().fold(witness);
        // Each alias name may be bound only once per evaluator.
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
