//===- InferenceState.cpp - Values gathered for a callee's parameters -----===//

#include "BROX/ZarnParser/Overloads/InferenceState.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"

#include "llvm/ADT/DenseMap.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {
/// Decides whether a value refers, at the binder level of the state, to a
/// parameter without usable value; answers are memoised per (depth, value).
class ConcretenessChecker {
public:
  // The bindings are kept as a view, so the array must outlive the checker. The memo holds answers
  // for these exact entries; after a binding changes, a new checker is needed.
  explicit ConcretenessChecker(llvm::ArrayRef<mlir::TypedAttr> bindings)
      : bindings(bindings) {}

  // `depth` counts the binders entered on the way down from the starting value. A parameter
  // reference belongs to the bindings only when its own depth equals that count.
  bool hasUnresolvedImpl(mlir::Attribute attr, uint64_t depth);
  bool hasUnresolvedImpl(mlir::Type type, uint64_t depth);

private:
  template <typename T> bool anySubElementUnresolved(T value, uint64_t depth);

  llvm::ArrayRef<mlir::TypedAttr> bindings;
  // Attributes and types share the map through their opaque pointers. The depth is part of the key
  // because the same value can name one of the bindings at one level and an inner binder's
  // parameter at another.
  llvm::DenseMap<std::pair<uint64_t, const void *>, bool> memo;
};
} // namespace

// Uses an emitter of its own for `decl` in the type-parameter context. The result has to be tested
// for null before use, as setInferredValue does.
mlir::TypedAttr Q::BROX::LIT::emitParamValueConversion(ASTDecl &decl,
                                                       const ExprNode *expr,
                                                       mlir::TypedAttr value,
                                                       mlir::Type target) {
  IREmitter emitter(decl, EC_TypeParameter);
  return emitter
      .emitPValue(ASTExprAnd<AnyValue>{AnyValue(PValue(value)), expr},
                  EC_TypeParameter, ASTType(target))
      .get();
}

// `evaluator` and `diag` are initialised from the member `shared`, so `shared` must stay declared
// before both in the class.
InferenceState::InferenceState(ASTDecl &decl,
                               llvm::ArrayRef<mlir::Type> paramTypes,
                               PogListAttr pogList, llvm::SMLoc loc,
                               bool discardDiag,
                               DeferredTypingContext *deferredTypingContext)
    : deferredTypingContext(deferredTypingContext), decl(decl),
      shared(decl.getState()), evaluator(shared.getParameterEvaluator()),
      paramTypes(paramTypes), pogList(pogList), diag(shared, loc, discardDiag),
      discardDiag(discardDiag) {
  // One null entry per parameter goes in up front, so evaluator index i always matches
  // paramTypes[i] and setInferredValue can overwrite entries in whatever order values are found.
  for (size_t i = 0, e = paramTypes.size(); i != e; ++i)
    evaluator.appendIndexBinding({});
}

InferenceState::~InferenceState() = default;

// Binds one parameter after rewriting both the value and the parameter's declared type with the
// bindings known so far. It fails only when the conversion below yields nothing, and then neither
// the binding nor the conversion count has changed.
mlir::LogicalResult
InferenceState::setInferredValue(uint64_t index, mlir::TypedAttr value,
                                 bool suppressMaterialization) {
  value = evaluator.replace(value);
  assert(index < paramTypes.size() && "no such inferred parameter");
  // A parameter's type may mention other parameters, so the value is checked against the
  // substituted type and not against the declared one.
  mlir::Type target = evaluator.replaceImpl(paramTypes[index], 0);
  assert(value && target && "substituting the bindings failed");

  if (!suppressMaterialization && isTypeExpr(value)) {
    if (mlir::Type materialized =
            ASTType(value).getNonmaterializableTarget(shared)) {
      PValue targetValue(materialized);
      std::optional<TriState> canUpCast = IREmitter::canMetaTypeUpCastTo(
          shared, shared.translateLocation(decl.getLoc()),
          targetValue.get().getType(), target, &decl);
      // The answer is optional and three-valued. An empty or inconclusive one compares unequal to
      // Yes, and the value is then bound as it was given.
      if (canUpCast == TriState::Yes) {
        // An inferred value has no expression in the source, so this node, placed at the
        // declaration, gives the conversion one to refer to. It lives only until the end of this
        // block.
        SyntheticNode node(decl.getLoc(), targetValue);
        mlir::TypedAttr converted =
            emitParamValueConversion(decl, &node, targetValue.get(), target);
        if (!converted)
          return mlir::failure();
        value = converted;
        ++numConversions;
      }
    }
  }

  assert(isEqualCanon(value.getType(), target) &&
         "the inferred value does not have the parameter's type");
  // The assertion compares canonical types, so the value's type may still be spelled differently
  // from `target`; the rebind gives the stored value the parameter's own type.
  evaluator.overwriteIndexBinding(index, getRebind(value, target));
  return mlir::success();
}

// Without a location the reason goes into the candidate's own diagnostic and the refuted mark is
// set, which evaluation reads later. With a location a separate error is started there instead.
ZarnInflightDiag &
InferenceState::startConstraintDiag(std::optional<mlir::Location> loc) {
  if (!loc) {
    // The candidate's reason: the call's report shows it with the others'.
    diag.markRefutedConstraint();
    return diag.getDiag()(std::nullopt);
  }
  // emplace destroys a located error kept from an earlier call, so a reference returned by that
  // call must not be used after this point.
  ZarnInflightDiag &started =
      locatedConstraintDiag.emplace(shared.emitError(*loc, ""));
  // A speculative inference keeps its reasons to itself.
  if (discardDiag)
    started.abandon();
  return started;
}

// The callback puts off starting an error until the check asks for one. Constraints that can be
// neither proved nor refuted are gathered in unprovableConstraints, which later makes the
// candidate inconclusive instead of invalid.
TriState InferenceState::discharge(llvm::ArrayRef<ConstraintAttr> constraints) {
  return canDischargeConstraintsInScope(
      decl, pogList, constraints, /*written=*/{},
      [this](std::optional<mlir::Location> loc) -> ZarnInflightDiag & {
        return startConstraintDiag(loc);
      },
      &unprovableConstraints, &evaluator);
}

// Checks the given constraints first, then those of the parameter list's body that are already
// concrete. Only a definite No rejects; an inconclusive answer still returns true.
bool InferenceState::checkBodyConstraints(
    llvm::ArrayRef<ConstraintAttr> constraints) {
  if (discharge(constraints) == TriState::No)
    return false;

  llvm::ArrayRef<ConstraintAttr> body =
      pogList ? pogList.getBodyConstraints() : llvm::ArrayRef<ConstraintAttr>();
  // Clearing before resizing drops the bits of an earlier check; resize alone would keep them. Bit
  // i stands for body constraint i.
  dischargedConstraints.clear();
  dischargedConstraints.resize(body.size());
  if (body.empty())
    return true;

  // Constraints over a parameter that stays unbound wait until it is bound.
  ConcretenessChecker checker(evaluator.getIndexBindings());
  // The two lists run in parallel. With three body constraints of which the second is unresolved,
  // `concrete` holds two entries, `indices` holds 0 and 2, and only those bits are set afterwards.
  llvm::SmallVector<ConstraintAttr, 6> concrete;
  llvm::SmallVector<unsigned, 6> indices;
  for (auto [i, constraint] : llvm::enumerate(body)) {
    if (checker.hasUnresolvedImpl(constraint.getProposition(), 0))
      continue;
    concrete.push_back(constraint);
    indices.push_back(i);
  }
  if (concrete.empty())
    return true;
  bool ok = discharge(concrete) != TriState::No;
  // A bit records that the constraint was dealt with here, not that it was proved: an inconclusive
  // one is marked too.
  for (unsigned i : indices)
    dischargedConstraints.set(i);
  return ok;
}

//===----------------------------------------------------------------------===//
// Concreteness
//===----------------------------------------------------------------------===//

bool ConcretenessChecker::hasUnresolvedImpl(mlir::Attribute attr,
                                            uint64_t depth) {
  if (!attr)
    return false;
  auto key = std::make_pair(depth, attr.getAsOpaquePointer());
  if (auto it = memo.find(key); it != memo.end())
    return it->second;
  // The key above uses the depth outside the value, while its contents are judged one level deeper
  // if it is a binder. Under one binder, a reference of depth 1 means the bindings and one of
  // depth 0 means that binder's own parameter.
  uint64_t inner = Q::BROX::detail::isBinder(attr) ? depth + 1 : depth;
  bool unresolved = false;
  if (auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr);
      ref && ref.getDepth() == inner) {
    // With two bindings, index 2 has no entry and counts as unresolved; testing the size first
    // also keeps the array access in range.
    unresolved = ref.getIndex() >= bindings.size() ||
                 llvm::isa_and_nonnull<UnboundAttr>(bindings[ref.getIndex()]);
  } else {
    // A reference of another depth comes here too, since what it holds, such as its type, may
    // still mention an unresolved parameter.
    unresolved = anySubElementUnresolved(attr, inner);
  }
  // The recursion above may have grown the map and invalidated iterators, so the entry is looked
  // up afresh.
  memo[key] = unresolved;
  return unresolved;
}

bool ConcretenessChecker::hasUnresolvedImpl(mlir::Type type, uint64_t depth) {
  if (!type)
    return false;
  auto key = std::make_pair(depth, type.getAsOpaquePointer());
  if (auto it = memo.find(key); it != memo.end())
    return it->second;
  bool unresolved = anySubElementUnresolved(
      type, Q::BROX::detail::isBinder(type) ? depth + 1 : depth);
  memo[key] = unresolved;
  return unresolved;
}

// Walks one level only and recurses through hasUnresolvedImpl, so that each nested binder raises
// the depth. The callbacks cannot stop the walk; once the flag is set they merely skip the
// remaining work.
template <typename T>
bool ConcretenessChecker::anySubElementUnresolved(T value, uint64_t depth) {
  bool unresolved = false;
  value.walkImmediateSubElements(
      [&](mlir::Attribute sub) {
        unresolved = unresolved || hasUnresolvedImpl(sub, depth);
      },
      [&](mlir::Type sub) {
        unresolved = unresolved || hasUnresolvedImpl(sub, depth);
      });
  return unresolved;
}

// Each call starts with an empty memo. Code that asks about many values over the same bindings
// does better to share one checker, as checkBodyConstraints does.
bool Q::BROX::LIT::hasUnresolvedParams(mlir::Attribute attr,
                                       llvm::ArrayRef<mlir::TypedAttr> bindings,
                                       uint64_t depth) {
  return ConcretenessChecker(bindings).hasUnresolvedImpl(attr, depth);
}

bool Q::BROX::LIT::hasUnresolvedParams(mlir::Type type,
                                       llvm::ArrayRef<mlir::TypedAttr> bindings,
                                       uint64_t depth) {
  return ConcretenessChecker(bindings).hasUnresolvedImpl(type, depth);
}

//===----------------------------------------------------------------------===//
// Verified bindings
//===----------------------------------------------------------------------===//

VerifiedParamBindings VerifiedParamBindings::fromState(InferenceState &state) {
  VerifiedParamBindings verified;
  llvm::ArrayRef<mlir::TypedAttr> bindings = state.getBindings();
  // Even an empty list of bindings needs a context to be built in; without a parameter list it
  // comes from the declaration's operation.
  mlir::MLIRContext *context = state.getPogList()
                                   ? state.getPogList().getContext()
                                   : state.getDecl().getOp()->getContext();
  verified.values = ParameterExprArrayAttr::get(context, bindings);
  verified.dischargedConstraints = state.dischargedConstraints;
  verified.evalContext = state.getEvaluator().getContext();
  verified.shared = &state.getSharedState();
  return verified;
}

mlir::TypedAttr
VerifiedParamBindings::specializeStructType(StructDeclOp op) const {
  assert(*this && "specialising with failed bindings");
  return PValue(mlir::Type(op.bindReference(values.getValue()))).get();
}

mlir::TypedAttr
VerifiedParamBindings::specializeGenerator(mlir::TypedAttr generator) const {
  assert(*this && "specialising with failed bindings");
  // The casts look only at the outermost type, so sugar around a struct meta type or a generator
  // has to come off first.
  mlir::Type type = SugarAttr::strip(generator.getType());
  if (auto meta = llvm::dyn_cast<StructMetaType>(type)) {
    StructType bound = meta.getType().bindUnbound(values.getValue());
    mlir::Type boundMeta = MetaType::get(bound);
    assert(llvm::isa<StructMetaType>(boundMeta) && "not a struct meta type");
    return TypeParamAttr::get(bound, boundMeta);
  }
  auto generatorType = llvm::cast<GeneratorType>(type);
  // Needed only by the assertion below; the void cast keeps builds without assertions free of an
  // unused-variable warning.
  mlir::Type specialized = specializeGeneratorType(generatorType);
  mlir::TypedAttr result = BindParamsAttr::get(
      generator.getContext(), generator, values.getValue(),
      getDenseBoolArrayAttr(generator.getContext(), dischargedConstraints),
      evalContext);
  assert(result && isEqualCanon(result.getType(), specialized) &&
         "the binding does not have the specialised generator type");
  (void)specialized;
  return result;
}

mlir::Type
VerifiedParamBindings::specializeGeneratorType(GeneratorType type) const {
  assert(*this && "specialising with failed bindings");
  // A signature without inputs, specialized with nothing discharged, is
  // rebuilt to itself unless it holds something evaluation changes; most
  // callees are such signatures, and rebuilding one walks all of it.
  bool bindsNothing =
      type.getInputParamTypes().empty() && dischargedConstraints.none();
  GeneratorType specialized;
  if (bindsNothing && shared && shared->isKnownUnchangedBySpecializing(type)) {
    specialized = type;
  } else {
    std::optional<PartiallySpecializedInputParams> params =
        PartiallySpecializedInputParams::from(type.getInputParamTypes(),
                                              values.getValue(), evalContext,
                                              nullptr, dischargedConstraints);
    assert(params && "verified bindings do not fit the generator");
    specialized = type.getSpecializedGenerator(*params, nullptr);
    assert(specialized && "specialising the generator failed");
    // The signature is remembered only after a full rebuild gave back the same type, so the
    // shortcut above never skips a rebuild that would have changed it.
    if (bindsNothing && shared && specialized == type &&
        shared->getImpl().isLeftAloneWithoutBindings(type))
      shared->rememberUnchangedBySpecializing(type);
  }
  mlir::Type body = SugarAttr::strip(specialized.getBody());
  // A generator with no inputs and no open constraint is replaced by its body, but function types
  // keep the wrapper because evaluation casts the result back to a generator. With no constraints
  // at all, all() holds as well as none().
  if (specialized.getInputParamTypes().empty() && dischargedConstraints.all() &&
      body && !llvm::isa<FuncType, FuncLiteralType>(body))
    return specialized.getBody();
  return specialized;
}
