//===- ZarnDiags.cpp - Diagnostics of the front end -----------------------===//
//
// The notes compare consecutive recorded values. Finding the difference
// walks both values in step; values that turn out canonically equal on the
// way, or a walk that ends without naming both parts, give no note rather
// than stopping the process: a diagnostic is already being reported.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/State/ZarnDiags.h"
#include "AST/ASTDeclLookups.h"

#include "BROX/ZarnParser/AST/SignatureModel.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/SmallPtrSet.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// The shared state of the engine `diag` reports to, or null.
static SharedState *getSharedState(const Q::InflightDiag &diag) {
  Q::Diags *engine = diag.getDiags();
  return engine ? static_cast<SharedState *>(engine->getOwner()) : nullptr;
}

//===----------------------------------------------------------------------===//
// Lifetime
//===----------------------------------------------------------------------===//

ZarnInflightDiag::ZarnInflightDiag(Q::InflightDiag &&diag)
    : Q::InflightDiag(std::move(diag)) {
  registerWith(getSharedState(*this));
}

ZarnInflightDiag::ZarnInflightDiag(ZarnInflightDiag &&other) noexcept
    : Q::InflightDiag(std::move(other)),
      emittedParams(std::move(other.emittedParams)) {
  other.emittedParams.clear();
  other.unregister();
  registerWith(getSharedState(*this));
}

ZarnInflightDiag &
ZarnInflightDiag::operator=(ZarnInflightDiag &&other) noexcept {
  if (this == &other)
    return *this;
  unregister();
  Q::InflightDiag::operator=(std::move(other));
  emittedParams = std::move(other.emittedParams);
  other.emittedParams.clear();
  other.unregister();
  registerWith(getSharedState(*this));
  return *this;
}

ZarnInflightDiag::~ZarnInflightDiag() {
  if (!isInert() && getSharedState(*this) && !emittedParams.empty())
    addNotes();
  unregister();
}

void ZarnInflightDiag::registerWith(ZarnDiags *engine) {
  if (!engine)
    return;
  frontEndEngine = engine;
  engine->liveDiags.insert(this);
}

void ZarnInflightDiag::unregister() {
  if (frontEndEngine)
    frontEndEngine->liveDiags.erase(this);
  frontEndEngine = nullptr;
}

//===----------------------------------------------------------------------===//
// Notes
//===----------------------------------------------------------------------===//

ZarnInflightDiag &ZarnInflightDiag::attachNote(llvm::SMLoc loc) & {
  Q::InflightDiag::attachNote(loc);
  return *this;
}

ZarnInflightDiag &&ZarnInflightDiag::attachNote(llvm::SMLoc loc) && {
  Q::InflightDiag::attachNote(loc);
  return std::move(*this);
}

ZarnInflightDiag &ZarnInflightDiag::attachNote(mlir::Location loc) & {
  Q::InflightDiag::attachNote(loc);
  return *this;
}

ZarnInflightDiag &&ZarnInflightDiag::attachNote(mlir::Location loc) && {
  Q::InflightDiag::attachNote(loc);
  return std::move(*this);
}

ZarnInflightDiag &ZarnInflightDiag::attachNote(mlir::Location loc,
                                               mlir::TypedAttr value) & {
  SharedState *state = getSharedState(*this);
  if (!state)
    return *this;
  Q::InflightDiag::attachNote(loc);
  if (state->convertLocToSMLoc(loc).isValid() || !value)
    return *this;
  std::string text = ASTType::getParamAsString(value, state);
  if (!text.empty())
    addCustomLineText(text);
  return *this;
}

ZarnInflightDiag &&ZarnInflightDiag::attachNote(mlir::Location loc,
                                                mlir::TypedAttr value) && {
  attachNote(loc, value);
  return std::move(*this);
}

ZarnInflightDiag &ZarnInflightDiag::attachNote(const ASTDecl &decl) & {
  SharedState *state = getSharedState(*this);
  if (!state)
    return *this;
  // Declarations without a source line to show (made by the compiler, read
  // from a package) show their signature in its place.
  mlir::Operation *op = decl.getOp();
  // The printers make the declaration the naming context, which only
  // the resolver's bookkeeping changes.
  auto *mutableDecl = const_cast<ASTDecl *>(&decl);
  auto addSignature = [&](llvm::StringRef marker) {
    std::string signature = synthesizeDeclSignature(op, *state, mutableDecl);
    if (!signature.empty())
      addCustomLineText(signature + marker);
  };
  mlir::Location loc =
      op ? op->getLoc() : state->translateLocation(decl.getLoc());
  Q::InflightDiag::attachNote(loc);
  if (auto fn = llvm::dyn_cast_if_present<FnOp>(op); fn && fn.isSynthetic()) {
    addSignature("    # note - generated function");
    return *this;
  }
  if (state->convertLocToSMLoc(loc).isValid())
    return *this;
  addSignature("    # note - synthetic signature");
  return *this;
}

ZarnInflightDiag &&ZarnInflightDiag::attachNote(const ASTDecl &decl) && {
  attachNote(decl);
  return std::move(*this);
}

namespace {

std::string printInContext(SharedState &state, mlir::TypedAttr value,
                           ASTDecl *decl) {
  DeclResolver::DiagnosticDeclContextChanger scope(decl);
  return ASTType::getParamAsString(value, &state);
}

/// Descends two values that differ to the innermost parts that do.
class ParamDiffer {
public:
  explicit ParamDiffer(SharedState &state) : state(state) {}

  void diff(mlir::TypedAttr lhs, mlir::TypedAttr rhs);
  void diff(ASTType lhs, ASTType rhs);

  /// Whether the walk named both parts: a walk that met equal values on
  /// its way says nothing about where the values part.
  bool succeeded() const { return !broken && leftNested && rightNested; }

  std::string path;
  mlir::TypedAttr leftNested, rightNested;

private:
  bool isEqualForDiff(mlir::Type lhs, mlir::Type rhs);

  SharedState &state;
  bool broken = false;
};

} // namespace

static bool areCorrespondingImplicitOrigins(mlir::TypedAttr lhs,
                                            mlir::TypedAttr rhs) {
  auto left = sugarDynCast<ImplicitOriginRefAttr>(lhs);
  auto right = sugarDynCast<ImplicitOriginRefAttr>(rhs);
  return left && right && left.getDepth() == right.getDepth() &&
         left.getIndex() == right.getIndex();
}

static bool areOriginsEqualForDiff(mlir::TypedAttr lhs, mlir::TypedAttr rhs) {
  return isEqualCanon(lhs, rhs) || areCorrespondingImplicitOrigins(lhs, rhs);
}

bool ParamDiffer::isEqualForDiff(mlir::Type lhs, mlir::Type rhs) {
  if (ASTType(lhs).isEqualCanon(rhs))
    return true;
  auto left = llvm::dyn_cast<RefType>(lhs);
  auto right = llvm::dyn_cast<RefType>(rhs);
  return left && right &&
         isEqualCanon(left.getAddressSpace(), right.getAddressSpace()) &&
         areOriginsEqualForDiff(left.getOrigin(), right.getOrigin()) &&
         isEqualForDiff(left.getElementType(), right.getElementType());
}

void ParamDiffer::diff(mlir::TypedAttr lhs, mlir::TypedAttr rhs) {
  if (broken)
    return;
  if (!lhs || !rhs || isEqualCanon(lhs, rhs)) {
    broken = true;
    return;
  }
  auto leftType = llvm::dyn_cast<TypeParamAttr>(lhs);
  auto rightType = llvm::dyn_cast<TypeParamAttr>(rhs);
  if (leftType && rightType) {
    if (!ASTType(leftType.getTypeValue())
             .isEqualCanon(rightType.getTypeValue()))
      return diff(ASTType(leftType.getTypeValue()),
                  ASTType(rightType.getTypeValue()));
    if (!ASTType(lhs.getType()).isEqualCanon(rhs.getType())) {
      path += ".metatype";
      return diff(ASTType(lhs.getType()), ASTType(rhs.getType()));
    }
  }
  auto innerOf = [](SugarAttr sugar) {
    return sugar.getKind() == SugarKind::member_alias ? sugar.getExpanded()
                                                      : sugar.getSugared();
  };
  if (auto sugar = llvm::dyn_cast<SugarAttr>(lhs)) {
    diff(innerOf(sugar), rhs);
    if (leftNested == sugar.getSugared())
      leftNested = sugar;
    return;
  }
  if (auto sugar = llvm::dyn_cast<SugarAttr>(rhs)) {
    diff(lhs, innerOf(sugar));
    if (rightNested == sugar.getSugared())
      rightNested = sugar;
    return;
  }
  leftNested = lhs;
  rightNested = rhs;
}

void ParamDiffer::diff(ASTType lhs, ASTType rhs) {
  if (broken)
    return;
  if (!lhs || !rhs || lhs.isEqualCanon(rhs)) {
    broken = true;
    return;
  }
  mlir::Type left = lhs.getMlirType(), right = rhs.getMlirType();
  if (auto l = llvm::dyn_cast<ParamType>(left))
    if (auto r = llvm::dyn_cast<ParamType>(right))
      return diff(l.getParam(), r.getParam());
  if (auto l = llvm::dyn_cast<TypeValueType>(left))
    if (auto r = llvm::dyn_cast<TypeValueType>(right))
      return diff(l.getTypeValue(), r.getTypeValue());
  if (auto l = llvm::dyn_cast<StructMetaType>(left))
    if (auto r = llvm::dyn_cast<StructMetaType>(right))
      return diff(ASTType(l.getType()), ASTType(r.getType()));
  if (auto l = llvm::dyn_cast<GeneratorType>(left))
    if (auto r = llvm::dyn_cast<GeneratorType>(right);
        r && l.getParamListAttrs() == r.getParamListAttrs() &&
        l.getInputParamTypes().size() == r.getInputParamTypes().size()) {
      for (auto [index, inputs] : llvm::enumerate(llvm::zip_equal(
               l.getInputParamTypes(), r.getInputParamTypes()))) {
        auto [leftInput, rightInput] = inputs;
        if (ASTType(leftInput).isEqualCanon(rightInput))
          continue;
        path += ".";
        if (l.getParamListAttrs())
          path += l.getParamListAttrs().getName(index).getValue();
        return diff(ASTType(leftInput), ASTType(rightInput));
      }
      return diff(ASTType(l.getBody()), ASTType(r.getBody()));
    }
  if (auto l = llvm::dyn_cast<FuncLiteralType>(left))
    if (auto r = llvm::dyn_cast<FuncType>(right))
      if (!ASTType(l.getFuncType()).isEqualCanon(r))
        return diff(ASTType(l.getFuncType()), rhs);
  if (auto l = llvm::dyn_cast<FuncType>(left))
    if (auto r = llvm::dyn_cast<FuncLiteralType>(right))
      if (!ASTType(l).isEqualCanon(r.getFuncType()))
        return diff(lhs, ASTType(r.getFuncType()));
  if (auto l = llvm::dyn_cast<FuncType>(left))
    if (auto r = llvm::dyn_cast<FuncType>(right);
        r && l.getArguments().size() == r.getArguments().size() &&
        l.getArgConventions().size() == l.getArguments().size() &&
        r.getArgConventions().size() == r.getArguments().size()) {
      PogListAttr leftList = l.getArgListAttrs(),
                  rightList = r.getArgListAttrs();
      for (size_t i = 0, e = l.getArguments().size(); i != e; ++i) {
        ArgConvention convention = l.getArgConventions()[i];
        if (isEqualForDiff(l.getArguments()[i], r.getArguments()[i]) ||
            convention != r.getArgConventions()[i] ||
            leftList.getVariadicKind(i) != rightList.getVariadicKind(i))
          continue;
        if (convention == ArgConvention::byref_error) {
          path += "error type";
        } else if (convention == ArgConvention::byref_result) {
          path += "result type";
        } else {
          llvm::StringRef name = l.getArgName(i);
          if (name.empty())
            name = r.getArgName(i);
          path += ".";
          if (name.empty())
            path += "arg" + std::to_string(i);
          else
            path += name;
        }
        return diff(ASTType(l.getArguments()[i]), ASTType(r.getArguments()[i]));
      }
    }
  if (auto l = llvm::dyn_cast<RefType>(left))
    if (auto r = llvm::dyn_cast<RefType>(right)) {
      if (!isEqualCanon(l.getAddressSpace(), r.getAddressSpace())) {
        path += ".address_space";
        return diff(l.getAddressSpace(), r.getAddressSpace());
      }
      if (!areOriginsEqualForDiff(l.getOrigin(), r.getOrigin())) {
        path += ".origin";
        return diff(l.getOrigin(), r.getOrigin());
      }
      if (!ASTType(l.getElementType()).isEqualCanon(r.getElementType()))
        return diff(ASTType(l.getElementType()), ASTType(r.getElementType()));
    }
  ASTDecl *decl = lhs.getDecl(state);
  if (decl && decl == rhs.getDecl(state)) {
    llvm::ArrayRef<mlir::TypedAttr> leftBindings = lhs.getParamBindings();
    llvm::ArrayRef<mlir::TypedAttr> rightBindings = rhs.getParamBindings();
    auto structDecl = llvm::dyn_cast_if_present<StructDeclOp>(decl->getOp());
    if (structDecl && leftBindings.size() == rightBindings.size()) {
      auto params = structDecl.getParams();
      for (size_t i = 0, e = leftBindings.size(); i != e; ++i) {
        mlir::TypedAttr l = leftBindings[i], r = rightBindings[i];
        if (!l || !r || isEqualCanon(l, r) ||
            llvm::isa<OriginType>(l.getType()))
          continue;
        path += ".";
        if (i < params.size())
          path += llvm::cast<ParamDeclAttr>(params[i]).getName().getValue();
        return diff(l, r);
      }
    }
  }
  leftNested = lhs.getPValue();
  rightNested = rhs.getPValue();
}

static bool isUnfoldedExpression(mlir::TypedAttr value) {
  return llvm::isa_and_present<ParamOperatorAttr>(SugarAttr::strip(value));
}

void ZarnInflightDiag::addNotes() {
  SharedState &state = *getSharedState(*this);
  // The notes print and compare the values as recorded; copying them keeps
  // the records the passes add apart from the diagnostic's own.
  llvm::SmallVector<EmittedParamInfo> work(emittedParams.begin(),
                                           emittedParams.end());
  mlir::Location primary = getPrimaryLoc();
  for (size_t i = 1, e = emittedParams.size(); i < e; ++i) {
    const EmittedParamInfo a = emittedParams[i - 1];
    const EmittedParamInfo b = emittedParams[i];
    if (isEqualCanon(a.value, b.value))
      continue;
    ParamDiffer differ(state);
    differ.diff(a.value, b.value);
    if (differ.path.empty() || !differ.succeeded())
      continue;
    // Short values are their own explanation.
    if (ASTType::getParamAsString(a.value, &state).size() > 30) {
      std::string left =
          printInContext(state, differ.leftNested, a.declContext);
      std::string right =
          printInContext(state, differ.rightNested, b.declContext);
      if (left != right) {
        llvm::StringRef kind = isTypeExpr(differ.leftNested) ? "type" : "value";
        Q::InflightDiag::attachNote(b.loc);
        addText(differ.path + " of the first " + kind + " is '" + left +
                "' but the second " + kind + " is '" + right + "'");
      }
    }
    work.push_back({a.loc, differ.leftNested, a.declContext});
    work.push_back({b.loc, differ.rightNested, b.declContext});
    if (isUnfoldedExpression(differ.leftNested) ||
        isUnfoldedExpression(differ.rightNested)) {
      Q::InflightDiag::attachNote(primary);
      addText("types parameters include unfolded expression at parser time; "
              "try rebinding to a consistent type?");
    }
  }

  llvm::SmallPtrSet<mlir::Attribute, 4> explained;
  for (const EmittedParamInfo &record : work) {
    mlir::TypedAttr stripped = SugarAttr::strip(record.value, true);
    if (stripped == record.value || !explained.insert(record.value).second)
      continue;
    std::string written =
        printInContext(state, record.value, record.declContext);
    std::string meant = printInContext(state, stripped, record.declContext);
    if (written == meant)
      continue;
    Q::InflightDiag::attachNote(record.loc);
    addText("'" + written + "' is aka '" + meant + "'");
  }
}

//===----------------------------------------------------------------------===//
// Streaming
//===----------------------------------------------------------------------===//

void Q::addToDiagnostic(mlir::TypedAttr value, InflightDiag &diag) {
  SharedState *state = getSharedState(diag);
  if (!state)
    return;
  diag.addText("'" + ASTType::getParamAsString(value, state) + "'");
  if (ZarnInflightDiag *frontEnd = state->getFrontEndDiag(diag))
    frontEnd->recordParam(
        {diag.getLastLoc(), value,
         Q::BROX::LIT::detail::getDiagnosticContextDecl(*state)});
}

void Q::addToDiagnostic(ASTType type, InflightDiag &diag) {
  if (!diag.getDiags())
    return;
  if (!type) {
    diag.addText("<<NULL TYPE>>");
    return;
  }
  addToDiagnostic(type.getPValue(), diag);
}

void Q::addToDiagnostic(ZarnInflightDiag &&inner, InflightDiag &outer) {
  SharedState *state = getSharedState(outer);
  ZarnInflightDiag *frontEnd = state ? state->getFrontEndDiag(outer) : nullptr;
  if (frontEnd)
    for (const ZarnInflightDiag::EmittedParamInfo &info :
         inner.getEmittedParams())
      frontEnd->recordParam(info);
  // `inner` is left inert, so it adds no notes of its own.
  outer.addDiag(std::move(inner));
}
