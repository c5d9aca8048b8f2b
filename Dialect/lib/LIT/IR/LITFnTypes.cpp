//===- LITFnTypes.cpp - Origins of function types and generator views -----===//
//
// The origin queries lit defines on the core function type, the
// substitution of implicit origins, and the generator views. A function
// type without lit origin metadata (one the core syntax built) answers no
// implicit origins, the empty capture set and clear flags.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITFnTypes.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITParamRemappers.h"

using mlir::Attribute;
using mlir::InFlightDiagnostic;
using mlir::StringAttr;
using mlir::Type;
using mlir::TypedAttr;
using Q::BROX::ArgConvention;
using Q::BROX::ConstraintAttr;
using Q::BROX::FuncType;
using Q::BROX::GeneratorType;
using Q::BROX::ParamDeclAttr;
using Q::BROX::PogListAttr;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Origin queries of function types
//===----------------------------------------------------------------------===//

/// The lit metadata of `type`, or null for a type without metadata; other
/// metadata is a caller's mistake.
static FnMetaOriginDataAttr getOriginMetadata(FuncType type) {
  // Null metadata is accepted and returned as null, which each query below turns into its default.
  // With assertions disabled, metadata of another kind gives null as well.
  Q::BROX::FnMetadataAttrInterface metadata = type.getMetadata();
  assert((!metadata || llvm::isa<FnMetaOriginDataAttr>(metadata)) &&
         "expected lit origin metadata on the function type");
  return llvm::dyn_cast_if_present<FnMetaOriginDataAttr>(metadata);
}

TypedAttr FuncType::getCaptureOrigins() const {
  if (FnMetaOriginDataAttr metadata = getOriginMetadata(*this))
    return metadata.getCaptureOrigins();
  // The fallback is a real attribute for the empty set rather than null, so a type without
  // metadata looks like one that captures nothing.
  return OriginSetAttr::get(getContext(), {});
}

bool FuncType::getIsNestedOriginsReadOnly() const {
  FnMetaOriginDataAttr metadata = getOriginMetadata(*this);
  return metadata && metadata.getIsNestedOriginsReadOnly();
}

bool FuncType::getDefinesInteriorOrigins() const {
  FnMetaOriginDataAttr metadata = getOriginMetadata(*this);
  return metadata && metadata.getDefinesInteriorOrigins();
}

uint64_t FuncType::getNumImplicitOriginDecls() const {
  FnMetaOriginDataAttr metadata = getOriginMetadata(*this);
  return metadata ? metadata.getNumImplicitOriginDecls() : 0;
}

// The other three metadata values are read through the queries and carried over. On a type without
// metadata this attaches fresh metadata with a count of 0 and both flags clear. The argument list
// attributes are passed on because `getWithMetadata` takes them too.
FuncType FuncType::getWithCaptureOrigins(TypedAttr origins) const {
  auto metadata = FnMetaOriginDataAttr::get(
      getContext(), getNumImplicitOriginDecls(), origins,
      getIsNestedOriginsReadOnly(), getDefinesInteriorOrigins());
  return getWithMetadata(metadata, getArgListAttrs());
}

namespace {
/// Implicit origin references of the function type at the walk's depth
/// become the given values; an index past them is reported, once per
/// reference and depth, and fails the substitution.
class ImplicitOriginSubstitutor
    : public Q::BROX::IndexParameterReplacer<ImplicitOriginSubstitutor> {
public:
  // The values and the diagnostic callback are held by reference, not copied, so both must outlive
  // the substitutor. It is meant to be used as a local within one call.
  ImplicitOriginSubstitutor(llvm::ArrayRef<TypedAttr> values,
                            llvm::function_ref<InFlightDiagnostic()> emitError)
      : values(values), emitError(emitError) {}

  Attribute tryReplace(Attribute attr, uint64_t depth) {
    auto ref = llvm::dyn_cast<ImplicitOriginRefAttr>(attr);
    // Depth tells whose origin is meant. While the walk is at depth 1, a reference with depth 1
    // belongs to the type being substituted, whereas one with depth 0 belongs to the nested
    // function type and is left alone.
    if (!ref || ref.getDepth() != depth)
      return nullptr;
    // With two values, indexes 0 and 1 are replaced and index 2 is reported.
    if (ref.getIndex() < values.size())
      return values[ref.getIndex()];
    emitError() << "implicit origin reference at depth " << depth
                << " has an out-of-range index: " << ref.getIndex()
                << " >= " << values.size();
    failed = true;
    // Null already means "not handled here", so the failure is kept in a flag and the reference is
    // returned unchanged. The result of the walk must therefore not be used before `hasFailed` has
    // been asked.
    return attr;
  }
  bool hasFailed() const { return failed; }

private:
  llvm::ArrayRef<TypedAttr> values;
  llvm::function_ref<InFlightDiagnostic()> emitError;
  bool failed = false;
};
} // namespace

mlir::FunctionType FuncType::substituteImplicitOriginsIntoValues(
    llvm::ArrayRef<TypedAttr> values,
    llvm::function_ref<InFlightDiagnostic()> emitError) const {
  // Matching counts do not make the range check redundant: the types may still contain a reference
  // whose index lies past the declared count.
  assert(values.size() == getNumImplicitOriginDecls() &&
         "Incorrect # implicit origins specified");
  ImplicitOriginSubstitutor substitutor(values, emitError);
  // Only the argument and result types are rewritten. The metadata, including the capture origins,
  // is not part of the returned type.
  mlir::FunctionType result = substitutor.replace(getValues());
  if (substitutor.hasFailed())
    return {};
  return result;
}

// A memory-only result is passed as a reference in the last argument, so its type is the element
// type of that reference. Otherwise the first result is the answer, or null when there are no
// results.
Type FuncType::getUserResultType() const {
  if (hasMemoryOnlyResult())
    return llvm::cast<RefType>(getArguments().back()).getElementType();
  return getResults().empty() ? Type() : getResults().front();
}

// Gives null unless the effects include `throws`. The error slot is then second to last: with four
// arguments it is index 2, ahead of the final one.
Type FuncType::getUserThrownType() const {
  if (!bitEnumContainsAll(getFnEffects(), Q::BROX::FnEffects::throws))
    return {};
  llvm::ArrayRef<Type> arguments = getArguments();
  // The size must be checked first, since subtracting 2 from a smaller unsigned size would wrap
  // around.
  assert(arguments.size() >= 2 &&
         getArgConvention(arguments.size() - 2) == ArgConvention::byref_error &&
         "byref_error must be the second to last argument");
  return llvm::cast<RefType>(arguments[arguments.size() - 2]).getElementType();
}

// Null means that the argument is neither a pack nor a positional variadic. For the others the
// reference that the convention adds is removed, leaving the list or pack type itself.
Type FuncType::getIfVariadicListOrPack(unsigned index) const {
  if (!isPack(index) && !isPosVarArg(index))
    return {};
  return RefType::stripRefConvention(getArguments()[index],
                                     getArgConvention(index));
}

//===----------------------------------------------------------------------===//
// Function-type generators
//===----------------------------------------------------------------------===//

FnTypeGeneratorType
FnTypeGeneratorType::getWithCaptureOrigins(TypedAttr origins) const {
  // Only the body is exchanged; the generator around it is kept.
  return FnTypeGeneratorType(
      getWithBody(getBody().getWithCaptureOrigins(origins)));
}

Type FnTypeGeneratorType::replaceImplicitOriginsWithIndexes(
    Type type, llvm::ArrayRef<ParamDeclAttr> decls, uint64_t depthOffset) {
  if (decls.empty())
    return type;
  return NameToImplicitOriginRefRemapper(decls, depthOffset).replace(type);
}

// The offset makes references one scope in, inside the body, come out at
// depth 0: implicit origins belong to the function type, not the generator.
FnTypeGeneratorType FnTypeGeneratorType::replaceImplicitOriginsWithIndexes(
    llvm::ArrayRef<ParamDeclAttr> originDecls) {
  // The position of a declaration in `originDecls` serves as its index, so the list must cover the
  // body's implicit origins one for one.
  assert(originDecls.size() == getBody().getNumImplicitOriginDecls() &&
         "Incorrect number of origin decls");
  // Passing a `Type` and an offset selects the static overload above. With offset 1, a reference
  // found at walk depth 1 is written with depth 0.
  Type replaced = replaceImplicitOriginsWithIndexes(Type(*this), originDecls,
                                                    /*depthOffset=*/1);
  // Replacement works on plain types, so the result is checked again before it is wrapped. Callers
  // get null if it is no longer a function-type generator.
  auto generator = llvm::dyn_cast_if_present<GeneratorType>(replaced);
  if (!generator || !classof(generator))
    return {};
  return FnTypeGeneratorType(generator);
}

// Parents come first in the result and the generator's own parameters follow. With two parents and
// three own parameters, own position 0 becomes 2, and the parents take positions 0 and 1. Every
// part of the generator that can mention a parameter has to go through the same shift, or its
// references would point at the wrong entry.
FnTypeGeneratorType FnTypeGeneratorType::prependParams(
    FnTypeGeneratorType generator, llvm::ArrayRef<ParamDeclAttr> parentParams,
    llvm::ArrayRef<StringAttr> paramNames,
    llvm::ArrayRef<TypedAttr> paramDefaults,
    llvm::ArrayRef<ConstraintAttr> parentConstraints) {
  mlir::MLIRContext *context = generator.getContext();
  size_t count = parentParams.size();
  assert((paramNames.empty() || paramNames.size() == count) &&
         "paramNames, when provided, must match parent parameter list size");
  assert((paramDefaults.empty() || paramDefaults.size() == count) &&
         "paramDefaults, when non-empty, must match parentParams");
  // `shifted` also moves the generator's own positions behind the parents'.
  Q::BROX::ParamDeclRemapper shifted(parentParams, count);
  Q::BROX::ParamDeclRemapper unshifted(parentParams, 0);

  llvm::SmallVector<Type> inputs;
  inputs.reserve(count + generator.getInputParamTypes().size());
  for (ParamDeclAttr param : parentParams)
    inputs.push_back(shifted.replace(param.getType()));
  for (Type input : generator.getInputParamTypes())
    inputs.push_back(shifted.replace(input));

  FuncType body = generator.getBody();
  // Stays null when the body has no metadata. The check near the end uses this to tell absent
  // metadata from a replacement that failed.
  Attribute metadata;
  if (Q::BROX::FnMetadataAttrInterface own = body.getMetadata())
    metadata = shifted.replace(Attribute(own));
  PogListAttr list = generator.getParamListAttrs();
  size_t ownCount = generator.getInputParamTypes().size();
  // The prepended entries need an entry per own input to stand beside.
  if (!list || list.getPogs().size() != ownCount)
    list = PogListAttr::get(context, ownCount);
  // The shift has to happen before the parents are prepended, because it applies to the
  // generator's own entries only.
  list = shifted.replace(list);

  llvm::SmallVector<StringAttr> names(paramNames.begin(), paramNames.end());
  // Without explicit names the parents keep the names they were declared with.
  if (names.empty())
    for (ParamDeclAttr param : parentParams)
      names.push_back(param.getName());
  // Defaults and constraints name only parents, whose positions stay.
  llvm::SmallVector<TypedAttr> defaults;
  // A null entry means that this parent has no default. It is kept as null so that the defaults
  // stay lined up with the parents.
  for (TypedAttr value : paramDefaults)
    defaults.push_back(value ? unshifted.replace(value) : TypedAttr());
  llvm::SmallVector<ConstraintAttr> constraints;
  for (ConstraintAttr constraint : parentConstraints)
    constraints.push_back(unshifted.replace(constraint));
  // A null type, constraint or list marks a replacement that failed, so the function gives up
  // before the list is extended.
  if (!list || llvm::is_contained(inputs, Type()) ||
      llvm::is_contained(constraints, ConstraintAttr()))
    return {};
  list = list.prependAsInferredParams(names, defaults, constraints);

  Attribute argList;
  if (PogListAttr own = body.getArgListAttrs())
    argList = shifted.replace(own);
  mlir::FunctionType values = shifted.replace(body.getValues());
  // Null metadata or a null argument list is an error only if the body had one to begin with.
  if (!values || (body.getMetadata() && !metadata) ||
      (body.getArgListAttrs() && !argList))
    return {};
  // Conventions and effects are reused as they are: remapping changes types in place and leaves
  // the number and order of arguments alone.
  return FnTypeGeneratorType(Q::BROX::FuncTypeGeneratorType::get(
      inputs, values, body.getArgConventions(), body.getFnEffects(), metadata,
      list, argList));
}

//===----------------------------------------------------------------------===//
// Either view
//===----------------------------------------------------------------------===//

FnOrFnLiteralTypeGeneratorType FnOrFnLiteralTypeGeneratorType::get(Type type) {
  // Sugar is removed first, so the kind is decided by the underlying type and the view stores the
  // stripped generator.
  Type stripped = Q::BROX::SugarAttr::strip(type);
  if (FnTypeGeneratorType::classof(stripped))
    return {llvm::cast<GeneratorType>(stripped), Kind::Fn};
  assert(FnLiteralTypeGeneratorType::classof(stripped) &&
         "expected a function-type or function-literal generator");
  return {llvm::cast<GeneratorType>(stripped), Kind::FnLiteral};
}

FnTypeGeneratorType FnOrFnLiteralTypeGeneratorType::getFn() const {
  assert(kind == Kind::Fn && "not a function-type generator");
  return FnTypeGeneratorType(generator);
}

FnLiteralTypeGeneratorType
FnOrFnLiteralTypeGeneratorType::getFnLiteral() const {
  assert(kind == Kind::FnLiteral && "not a function-literal generator");
  return llvm::cast<FnLiteralTypeGeneratorType>(Type(generator));
}

// Gives the function type whichever kind is held. A literal needs one more step, since its body is
// not the function type but knows it.
FuncType FnOrFnLiteralTypeGeneratorType::getFuncType() const {
  if (kind == Kind::Fn)
    return getFn().getBody();
  return getFnLiteral().getBody().getFuncType();
}

//===----------------------------------------------------------------------===//
// Call helpers
//===----------------------------------------------------------------------===//

Type Q::BROX::LIT::getSignatureUserResultType(
    FnOrFnLiteralTypeGeneratorType signature,
    llvm::ArrayRef<Type> argumentTypes, Type resultType) {
  // The type comes from the arguments of the call, not from the signature as in
  // `getUserResultType`. When the result is memory-only, `argumentTypes` must not be empty and
  // must end with the result reference; otherwise `resultType` is returned untouched.
  if (!signature.getFuncType().hasMemoryOnlyResult())
    return resultType;
  return llvm::cast<RefType>(argumentTypes.back()).getElementType();
}

// Null covers three cases: an operation that is no call, a call without a callee attribute, and a
// callee whose type is not a function-type generator. Indirect calls are handled first, as they
// state their callee type directly.
FnTypeGeneratorType Q::BROX::LIT::getFnTypeFromCall(mlir::Operation &op) {
  if (auto indirect = llvm::dyn_cast<CallIndirectOp>(op))
    return indirect.getCalleeType();
  auto call = Q::BROX::dynCastCall(&op);
  if (!call || !call.getCallee())
    return {};
  // A core call's callee attribute may have any type in the IR's text; one
  // that is no function signature has none to give.
  Type callee = call.getCallee().getType();
  if (!FnTypeGeneratorType::classof(callee))
    return {};
  return FnTypeGeneratorType(llvm::cast<GeneratorType>(callee));
}
