//===- OverloadSet.cpp - Lookup, resolution and ranking of overloads ------===//
//
// The set is filled by a member lookup on a type and consumed by a call,
// which resolves it: every candidate is tried against the operands, the
// best viable ones are kept, and one winner is called or the failure is
// reported with a note per candidate. A speculative resolution (no
// reports, an emitter without insertion point) answers questions such as
// whether a type can be constructed from given operands.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/OverloadSet.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/InferenceState.h"
#include "BROX/ZarnParser/ParserEvaluationContext.h"
#include "BROX/ZarnParser/SharedState.h"
#include "BROX/ZarnParser/StabilityMarkers.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/BitVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;
using llvm::StringRef;

/// The front end's own code misused the set.
[[noreturn]] static void internalError(const char *text) {
  llvm::report_fatal_error(text);
}

static mlir::Type stripSugar(mlir::Type type) {
  return type ? SugarAttr::strip(type) : type;
}

//===----------------------------------------------------------------------===//
// The set
//===----------------------------------------------------------------------===//

static void checkCandidatesResolved(llvm::ArrayRef<ASTDecl *> fnDecls) {
  for (ASTDecl *decl : fnDecls)
    if (decl->getResolvedness() < DeclResolvedness::signature)
      internalError("Overload set must contain fully resolved declarations");
}

OverloadSet::OverloadSet(StringRef baseName, llvm::ArrayRef<ASTDecl *> fnDecls,
                         ParamBindings &&bindings, CallSyntax syntax,
                         bool isErroneous)
    : baseName(baseName), fnDecls(fnDecls.begin(), fnDecls.end()),
      paramBindings(std::move(bindings)), syntax(syntax),
      isErroneous(isErroneous) {
  checkCandidatesResolved(fnDecls);
}

OverloadSet::OverloadSet(StringRef baseName, llvm::ArrayRef<ASTDecl *> fnDecls,
                         CallSyntax syntax, bool isErroneous)
    : baseName(baseName), fnDecls(fnDecls.begin(), fnDecls.end()),
      syntax(syntax), isErroneous(isErroneous) {
  checkCandidatesResolved(fnDecls);
}

OverloadSet::OverloadSet(OverloadSet &&other) = default;
OverloadSet &OverloadSet::operator=(OverloadSet &&other) = default;
OverloadSet::~OverloadSet() = default;

void OverloadSet::setParamBindings(ParamBindings &&bindings) {
  paramBindings.emplace(std::move(bindings));
}

bool OverloadSet::hasBoundValues() const {
  return paramBindings && paramBindings->getOperands().size() != 0;
}

const ExprNode *OverloadSet::getUseExpr() const {
  return getParamBindings().getOperands().getExpr();
}

SMLoc OverloadSet::getLoc() const { return getUseExpr()->getLoc(); }

Q::SourceRange OverloadSet::getRange() const {
  return getUseExpr()->getRange();
}

OverloadSet OverloadSet::withBindingsFor(ASTDecl &scope,
                                         const ExprNode *expr) const {
  OverloadSet copy(baseName, fnDecls, ParamBindings(scope, expr), syntax,
                   isErroneous);
  copy.selfValue = selfValue;
  copy.selfResultType = selfResultType;
  return copy;
}

//===----------------------------------------------------------------------===//
// Lookup
//===----------------------------------------------------------------------===//

namespace {
/// How a search of one declaration ended.
enum class SearchOutcome {
  /// Go on with the next place to search.
  Continue,
  /// A non-function ended the lookup with what was collected.
  Stop,
  /// A found declaration failed to resolve.
  Failed,
};
} // namespace

static bool holdsNothing(const ASTDecl &decl) {
  return std::holds_alternative<std::monostate>(decl.getValue());
}

/// Appends the functions named `name` in `searched`'s own scope to `out`.
/// With `stopAtNonFunction` the first found declaration that is not a
/// function ends the lookup; otherwise such declarations are skipped.
static SearchOutcome searchDecl(SharedState &state, ASTDecl &searched,
                                StringRef name, SMLoc loc,
                                bool stopAtNonFunction,
                                llvm::SmallVectorImpl<ASTDecl *> &out) {
  DeclLookupResult found = state.lookupAndResolveDecl(name, loc, &searched,
                                                      /*lookInParents=*/false,
                                                      /*resolveAllFound=*/true);
  if (found.isFailed())
    return SearchOutcome::Failed;
  if (!found.isFound())
    return SearchOutcome::Continue;
  for (ASTDecl *decl : found.getDecls()) {
    if (!decl || holdsNothing(*decl))
      continue;
    if (decl->getOpAs<FnOp>()) {
      out.push_back(decl);
      continue;
    }
    if (stopAtNonFunction)
      return SearchOutcome::Stop;
  }
  return SearchOutcome::Continue;
}

/// The body type of a parametric type not applied yet; `type` otherwise.
static ASTType getUnappliedGeneratorBody(ASTType type) {
  auto param = llvm::dyn_cast_if_present<ParamType>(type.getMlirType());
  if (!param)
    return type;
  auto generator = sugarDynCast<GeneratorAttr>(param.getParam());
  if (!generator || !generator.getBody() || !isTypeExpr(generator.getBody()))
    return type;
  return ASTType(generator.getBody());
}

OverloadSet OverloadSet::lookup(ASTDecl &scope, ASTType baseType,
                                StringRef name, const ExprNode *useExpr,
                                CallSyntax syntax,
                                llvm::function_ref<void()> onEmpty) {
  OverloadSet set(name, {}, ParamBindings(scope, useExpr), syntax);
  if (baseType.isTypeCheckErrorType()) {
    set.isErroneous = true;
    return set;
  }
  SharedState &state = scope.getState();
  SMLoc loc = useExpr->getLoc();
  baseType = getUnappliedGeneratorBody(baseType);

  if (auto structType =
          llvm::dyn_cast<StructType>(stripSugar(baseType.getMlirType()))) {
    ASTDecl *typeDecl = baseType.getDecl(state);
    if (typeDecl)
      for (ASTDecl *searched : scope.collectTypeAndExtensions(typeDecl, loc))
        if (searchDecl(state, *searched, name, loc,
                       /*stopAtNonFunction=*/false,
                       set.fnDecls) == SearchOutcome::Failed) {
          set.isErroneous = true;
          return set;
        }
  } else if (ASTDecl *typeDecl = baseType.getDecl(state)) {
    switch (searchDecl(state, *typeDecl, name, loc,
                       /*stopAtNonFunction=*/true, set.fnDecls)) {
    case SearchOutcome::Failed:
      set.isErroneous = true;
      return set;
    case SearchOutcome::Stop:
      return set;
    case SearchOutcome::Continue:
      break;
    }
  }

  if (syntax != CallSyntax::kTypeCall && syntax != CallSyntax::kImplicitConvert)
    if (mlir::Type target = baseType.getNonmaterializableTarget(state))
      if (ASTDecl *targetDecl = ASTType(target).getDecl(state))
        // A failure here leaves the set as collected: the target only adds
        // candidates to those of the type itself.
        if (searchDecl(state, *targetDecl, name, loc,
                       /*stopAtNonFunction=*/true,
                       set.fnDecls) == SearchOutcome::Stop)
          return set;

  checkCandidatesResolved(set.fnDecls);
  if (set.fnDecls.empty() && onEmpty)
    onEmpty();
  return set;
}

PValue OverloadSet::lookupAndResolve(ASTType baseType, StringRef name,
                                     CallOperands &operands,
                                     llvm::function_ref<void()> onEmpty,
                                     bool emitErrors, IREmitter &emitter) {
  OverloadSet set = lookup(emitter.getDecl(), baseType, name,
                           operands.getExpr(), operands.getSyntax(), onEmpty);
  if (set.fnDecls.empty())
    return {};
  return set.filterOverloadSet(operands, emitErrors, emitter);
}

//===----------------------------------------------------------------------===//
// Emission
//===----------------------------------------------------------------------===//

CValue OverloadSet::emitCall(CallOperands operands, IREmitter &emitter) const {
  // Resolution follows with the fitness of candidates; until then the call
  // reports that it is not emitted.
  if (const ExprNode *expr = operands.getExpr())
    emitter.getSharedState().emitError(expr->getLoc(),
                                       "TODO: calls are not emitted yet")
        << expr->getRange();
  operands.getDest().resetForError(emitter);
  return {};
}

std::pair<mlir::TypedAttr, bool>
OverloadSet::canConstructType(ASTType, CallOperands &, ASTDecl &,
                              llvm::SmallVectorImpl<OperandNeedingOrigin> *) {
  // Resolution follows with the fitness of candidates; until then no
  // constructor is found.
  return {mlir::TypedAttr(), true};
}

//===----------------------------------------------------------------------===//
// Filtering and ranking
//===----------------------------------------------------------------------===//

PValue OverloadSet::filterOverloadSet(
    CallOperands &, bool, IREmitter &, bool,
    llvm::SmallVectorImpl<OperandNeedingOrigin> *) const {
  // The body follows with the fitness of candidates.
  return {};
}

bool OverloadSet::filterForBestCandidates(
    llvm::SmallVectorImpl<CandidateRecord> &) {
  // The body follows with the fitness of candidates.
  return false;
}

void OverloadSet::emitInconclusiveCandidatesError(
    SharedState &, const ExprNode *, StringRef,
    llvm::MutableArrayRef<CandidateRecord>, bool) {
  // The body follows with the fitness of candidates.
}

PValue OverloadSet::getCallee(ASTDecl &decl, const ParamBindings &bindings,
                              CallSyntax syntax,
                              const VerifiedParamBindings &verified,
                              bool emitErrors) {
  (void)decl;
  (void)bindings;
  (void)syntax;
  (void)verified;
  (void)emitErrors;
  // The body follows.
  return {};
}

bool OverloadSet::isNeverCallableSynthesizedCandidate(ASTDecl &decl) {
  auto fn = decl.getOpAs<FnOp>();
  if (!fn || !fn.isSynthetic())
    return false;
  FnTypeGeneratorType signature = fn.getFullSignature();
  if (!signature)
    return false;
  PogListAttr params = signature.getParamListAttrs();
  if (!params)
    return false;
  return llvm::any_of(params.getBodyConstraints(), isTriviallyFalseConstraint);
}

mlir::LogicalResult OverloadSet::emitOperandsNeedingOriginsToMemory(
    llvm::ArrayRef<OperandNeedingOrigin>, CallOperands &, IREmitter &) {
  // The body follows with the records of inference.
  return mlir::failure();
}

//===----------------------------------------------------------------------===//
// Printing
//===----------------------------------------------------------------------===//

/// One line per candidate: the operation's name and symbol, or the value.
static void printDeclLine(llvm::raw_ostream &os, const ASTDecl &decl) {
  if (mlir::Operation *op = decl.getOp()) {
    os << op->getName();
    if (auto symbol = op->getAttrOfType<mlir::StringAttr>(
            mlir::SymbolTable::getSymbolAttrName()))
      os << " @" << symbol.getValue();
    if (auto fn = llvm::dyn_cast<FnOp>(op))
      if (mlir::StringAttr source = fn.getSourceNameAttr())
        os << " \"" << source.getValue() << "\"";
    return;
  }
  if (mlir::TypedAttr value = decl.getCompiledValue()) {
    value.print(os);
    return;
  }
  os << "<null decl>";
}

void OverloadSet::print(llvm::raw_ostream &os) const {
  os << "OverloadSet{ " << baseName << " base name, " << " functions:\n";
  for (ASTDecl *decl : fnDecls) {
    os << "\t";
    printDeclLine(os, *decl);
    os << "\n";
  }
  if (hasBoundValues()) {
    // As `ParamBindings::dump` prints them, to the stream asked for.
    os << "param bindings: " << paramBindings->getOperands() << "\n";
  } else {
    os << "no bound params, ";
  }
  os << syntax << " call syntax";
  if (isErroneous)
    os << ", <ERRONEOUS>";
  os << "\n}\n";
}

void OverloadSet::dump() const { print(llvm::errs()); }

//===----------------------------------------------------------------------===//
// Calls and function values
//===----------------------------------------------------------------------===//

PValue OverloadSet::getIfPValue() const {
  if (selfValue.ir || fnDecls.size() != 1)
    return {};
  ASTDecl *decl = fnDecls.front();
  auto fn = decl->getOpAs<FnOp>();
  // A trait method denotes a witness of the receiver's type, which only the
  // bindings of a use can name.
  if (!fn || llvm::isa_and_present<TraitDeclOp>(fn->getParentOp()))
    return {};
  return PValue(
      getFuncLiteralGenerator(fn, decl->getState().getEvaluationContext(),
                              ParameterExprArrayAttr(), llvm::BitVector()));
}
