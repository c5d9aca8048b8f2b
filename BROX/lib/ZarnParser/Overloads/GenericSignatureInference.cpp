//===- GenericSignatureInference.cpp - Generic signature fits -------------===//
//
// The generic signature is the declared side and the function the actual
// side. The function's own parameters become by-name references before
// matching, so that only the generic's positional references are inferred.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Overloads/GenericSignatureInference.h"

#include "BROX/ZarnParser/Emit/ExprConversions.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/ParamMatcher.h"

#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinTypes.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using mlir::failure;
using mlir::FailureOr;
using mlir::Type;
using mlir::TypedAttr;

namespace {

/// Positional references to the function's own parameters (at the walk's
/// starting depth) with an index below the number of names become by-name
/// references to the parameter of that index; their types are rewritten
/// the same way.
class ParamRefRemapper : public IndexParameterReplacer<ParamRefRemapper> {
public:
  explicit ParamRefRemapper(llvm::ArrayRef<ParamDeclAttr> params)
      : params(params) {}

  // Returns null for an attribute it does not rewrite. With two names, index 1 at the walk's depth
  // becomes a reference to the second name, while index 2, or a reference at another depth, gives
  // null.
  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth) {
    auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr);
    if (!ref || ref.getDepth() != depth || ref.getIndex() >= params.size())
      return nullptr;
    // The reference's type can itself mention the function's parameters, so it is rewritten at the
    // same depth before the new reference is built around it.
    Type type = replaceImpl(ref.getType(), depth);
    if (!type)
      return nullptr;
    return ParamDeclRefAttr::get(params[ref.getIndex()].getName(), type);
  }

  // A null type passes straight through, so a caller that cannot accept null has to test the
  // result, as the argument loop in `inferSpecialization` does.
  Type remap(Type type) { return type ? replaceImpl(type, 0) : type; }

private:
  // A view, not a copy: the parameter list must outlive the remapper. Position in the list is what
  // a reference's index selects.
  llvm::ArrayRef<ParamDeclAttr> params;
};

bool isResultSlot(ArgConvention convention) {
  return convention == ArgConvention::byref_result ||
         convention == ArgConvention::byref_error;
}

/// Runs `match` with a matcher over `state`; no failure it records
/// survives.
template <typename MatchFn>
bool withMatcher(InferenceState &state, const ExprNode *expr, MatchFn match) {
  // The matcher records its inferences in `state`, so they outlast this short-lived matcher and
  // later matches build on them.
  ParamMatcher matcher(expr, state, /*allowImplicitConversions=*/false);
  bool matched = match(matcher);
  matcher.clearFailureReason();
  return matched;
}

/// `match` in a failable scope that is reverted when it fails.
template <typename MatchFn>
bool tryInScope(ParamMatcher &matcher, MatchFn match) {
  // Several attempts may share one matcher, and each gets its own scope so that undoing one leaves
  // the successful ones before it in place.
  ParamMatcher::FailableScope scope(matcher);
  if (mlir::succeeded(match()))
    return true;
  scope.revert();
  return false;
}

} // namespace

SpecializeInf::SpecializeInf(ASTDecl &decl, const ExprNode *expr,
                             llvm::ArrayRef<Type> paramTypes,
                             PogListAttr pogList, llvm::SMLoc loc,
                             bool discardDiag)
    : InferenceState(decl, paramTypes, pogList, loc, discardDiag,
                     /*deferredTypingContext=*/nullptr),
      expr(expr) {}

SpecializeInf::~SpecializeInf() = default;

// The index is ignored: no parameter counts as explicitly unbound during this inference, which
// goes with the assertion on the collected bindings.
bool SpecializeInf::isExplicitlyUnbound(uint64_t) const { return false; }

FailureOr<llvm::SmallVector<TypedAttr>>
SpecializeInf::inferSpecialization(FnTypeGeneratorType generic, FnOp fn) {
  return inferSpecialization(generic, fn.getFuncTypeGenerator(),
                             fn.getParams());
}

// Works from cheap to costly: conventions first, then the result type, then the arguments, and
// last the collected bindings. Declared types go through `evaluator` before each match, so what
// the result settled is already filled in when the arguments are compared.
FailureOr<llvm::SmallVector<TypedAttr>>
SpecializeInf::inferSpecialization(FnTypeGeneratorType generic,
                                   FnTypeGeneratorType function,
                                   llvm::ArrayRef<ParamDeclAttr> params) {
  FuncType gb = generic.getBody();
  FuncType fb = function.getBody();
  // True when the generic returns through a memory slot and the function returns directly. The
  // generic then carries one convention more than the function.
  bool resultSlotDiffers =
      gb.hasMemoryOnlyResult() && !fb.hasMemoryOnlyResult();

  llvm::ArrayRef<ArgConvention> genericConvs = gb.getArgConventions();
  llvm::ArrayRef<ArgConvention> fnConvs = fb.getArgConventions();
  // For example, a generic with two arguments and a result slot has three conventions, and fits a
  // function with two because 3 == 2 + 1. Without that difference the counts must be equal.
  if (genericConvs.size() != fnConvs.size() + (resultSlotDiffers ? 1 : 0))
    return failure();
  // `zip` stops at the shorter list, so an extra trailing slot of the generic is not compared
  // here.
  for (auto [genericConv, fnConv] : llvm::zip(genericConvs, fnConvs)) {
    // Result slots are never converted: if either side is one, both must have the same convention.
    if (isResultSlot(genericConv) || isResultSlot(fnConv)) {
      if (genericConv != fnConv)
        return failure();
    } else if (!checkConventionsConvertible(genericConv, fnConv)) {
      return failure();
    }
  }

  ParamRefRemapper remapper(params);
  // A function that returns through memory has its result type matched as an argument in the loop
  // below instead.
  if (!fb.hasMemoryOnlyResult()) {
    Type actual = remapper.remap(fb.getUserResultType());
    Type declared = evaluator.replaceImpl(gb.getUserResultType(), 0);
    if (!withMatcher(*this, expr, [&](ParamMatcher &matcher) {
          return mlir::succeeded(matcher.matchTypes(actual, declared));
        }))
      return failure();
  }

  llvm::ArrayRef<Type> genericArgs = gb.getArguments();
  llvm::ArrayRef<Type> fnArgs = fb.getArguments();
  for (size_t k = 0, e = genericConvs.size(); k != e; ++k) {
    // The direct result was already matched against the generic's user result type above, and the
    // function has no argument to pair with the extra slot.
    if (resultSlotDiffers && isResultSlot(genericConvs[k]))
      continue;
    // Only the generic's extra result slot lies past the function's
    // arguments.
    if (k >= fnArgs.size())
      return failure();
    Type actual = remapper.remap(fnArgs[k]);
    ArgConvention actualConv = fnConvs[k];
    if (!actual)
      return failure();
    if (!matchArgument(actual, actualConv,
                       ASTType(evaluator.replaceImpl(genericArgs[k], 0)),
                       genericConvs[k]))
      return failure();
  }

  llvm::SmallVector<TypedAttr> values;
  // The fit succeeds only if each generic parameter received a value; one left open fails the
  // whole inference. A state without parameters yields an empty list, which is still a success.
  for (TypedAttr binding : getBindings()) {
    if (!binding)
      return failure();
    assert(!llvm::isa<UnboundAttr>(binding) &&
           "a specialisation never binds a parameter to the unbound marker");
    values.push_back(binding);
  }
  return values;
}

// The declared convention picks the rule, and the actual convention decides how the value type is
// obtained from `actualType`. The caller has already paired the conventions.
bool SpecializeInf::matchArgument(Type actualType, ArgConvention actualConv,
                                  ASTType declaredType,
                                  ArgConvention declaredConv) {
  ASTType declared(evaluator.replaceImpl(declaredType, 0));
  auto matchAsValue = [&](ASTType declaredValue) {
    Type actual = actualType;
    // `read` and `owned` actuals already have the value's own type; for the others the reference
    // belonging to the convention is removed first.
    if (actualConv != ArgConvention::read && actualConv != ArgConvention::owned)
      actual = RefType::stripRefConvention(actual, actualConv);
    return matchValueType(ASTType(actual), declaredValue);
  };

  switch (declaredConv) {
  case ArgConvention::read_mem:
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    // These conventions declare a reference to memory, so the comparison is made on the element
    // type.
    return matchAsValue(ASTType(declared.getReferenceElementType()));
  case ArgConvention::owned:
    llvm_unreachable("not used by the zarn parser");
  case ArgConvention::mut:
  case ArgConvention::byref_result:
  case ArgConvention::byref_error: {
    // The actual side must also be a mutable reference or a result slot; a `read` actual, for
    // instance, is refused here.
    if (actualConv != ArgConvention::mut &&
        actualConv != ArgConvention::mutref &&
        actualConv != ArgConvention::byref_result &&
        actualConv != ArgConvention::byref_error)
      return false;
    Type actual = RefType::stripRefConvention(actualType, actualConv);
    Type declaredElement = declared.getReferenceElementType();
    // Matches directly, without the fallback to a materialized type that `matchValueType` offers.
    return withMatcher(*this, expr, [&](ParamMatcher &matcher) {
      return mlir::succeeded(matcher.matchTypes(actual, declaredElement));
    });
  }
  case ArgConvention::ref:
  case ArgConvention::mutref: {
    // Sugar is stripped first because the cast would not see a reference type wrapped in it.
    auto declaredRef =
        llvm::dyn_cast<RefType>(SugarAttr::strip(declared.getMlirType()));
    assert(declaredRef && "a declared reference argument has a reference type");
    bool actualIsValue = actualConv == ArgConvention::read ||
                         actualConv == ArgConvention::owned ||
                         isResultSlot(actualConv);
    if (actualIsValue) {
      // Only a reference known to be mutable is refused; one whose mutability is still a parameter
      // goes on and can be bound to immutable below.
      if (declaredRef.isMutableKnown(true))
        return false;
      // Open origin and address-space parameters take what a value passed
      // for a reference gets: an immutable origin of any provenance in the
      // default address space.
      withMatcher(*this, expr, [&](ParamMatcher &matcher) {
        mlir::MLIRContext *context = declaredRef.getContext();
        // Both attempts are optional and their results are ignored. A failed origin match neither
        // rejects the argument nor prevents the address space from being bound.
        tryInScope(matcher, [&] {
          return matcher.matchSingleEltStruct(
              AnyOriginAttr::get(context, false), declaredRef.getOrigin());
        });
        tryInScope(matcher, [&] {
          return matcher.matchSingleEltStruct(
              mlir::IntegerAttr::get(mlir::IndexType::get(context), 0),
              declaredRef.getAddressSpace());
        });
        return true;
      });
      return matchAsValue(ASTType(declaredRef.getElementType()));
    }

    auto actualRef = llvm::dyn_cast<RefType>(SugarAttr::strip(actualType));
    if (!actualRef)
      return false;
    // Under the remaining conventions the reference is narrowed to immutable, so that a declared
    // reference cannot infer mutability from it.
    if (actualConv != ArgConvention::mut && actualConv != ArgConvention::ref &&
        actualConv != ArgConvention::mutref && !actualRef.isMutableKnown(false))
      actualRef = actualRef.getWithMutability(false);
    // Elements go first so that parameters they bind are filled in when the whole reference type
    // is substituted next.
    if (!withMatcher(*this, expr, [&](ParamMatcher &matcher) {
          return mlir::succeeded(matcher.matchTypes(
              actualRef.getElementType(), declaredRef.getElementType()));
        }))
      return false;
    ASTType substituted(evaluator.replaceImpl(declared, 0));
    // If parameters are still open, the full match has to infer them. Otherwise nothing is left to
    // infer and a zero-cost conversion is enough; an undecided answer counts as no.
    if (refFinder.findOneReference(substituted.getMlirType()))
      return withMatcher(*this, expr, [&](ParamMatcher &matcher) {
        return mlir::succeeded(matcher.matchTypes(actualRef, substituted));
      });
    return IREmitter::canZeroCostConvert(ASTType(actualRef), substituted,
                                         shared, decl) == TriState::Yes;
  }
  case ArgConvention::read:
    break;
  }
  // `read`, and any code outside the enumeration.
  return matchAsValue(declared);
}

bool SpecializeInf::matchValueType(ASTType actual, ASTType declared) {
  ASTType substituted(evaluator.replaceImpl(declared, 0));
  // Canonically equal types need no further inference, so no matcher is set up.
  if (actual.isEqualCanon(substituted))
    return true;
  return withMatcher(*this, expr, [&](ParamMatcher &matcher) {
    if (tryInScope(matcher,
                   [&] { return matcher.matchTypes(actual, substituted); }))
      return true;
    // Second chance for a type that is replaced by another when materialized: that target is
    // matched instead. The failed first attempt has been reverted by then, so it leaves no partial
    // bindings behind.
    Type target = actual.getNonmaterializableTarget(shared);
    if (!target)
      return false;
    return tryInScope(matcher,
                      [&] { return matcher.matchTypes(target, substituted); });
  });
}
