//===- ConcreteBindings.cpp - Dropping parameters whose values are known --===//

#include "Dialect/LIT/Transforms/ConcreteBindings.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"

#include "llvm/ADT/BitVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;

namespace Q::BROX {

// Substitutes known parameter values into a generator type or attribute and renumbers the
// parameters left open. The two overloads at the end go through specializeGenerator, which checks
// the count, builds one replacer and lets specialize rewrite the input types, then the body, then
// the metadata. These steps read the same bindings table, filled once here from the values, so
// they agree on the new numbering. Failure travels as a null type or attribute; a type conflict is
// also remembered in mismatch, which specialize reports.
ConcreteBindingReplacer::ConcreteBindingReplacer(ArrayRef<TypedAttr> values) {
  bindings.reserve(values.size());
  for (TypedAttr value : values) {
    // The new index counts the open entries before this one: for values [A, unbound, B, unbound]
    // the second entry gets 0 and the fourth gets 1. The 0 stored with a bound entry is a filler
    // that is not read.
    if (isa<UnboundAttr>(value)) {
      bindings.push_back({{}, static_cast<uint32_t>(unboundCount), false});
      ++unboundCount;
    } else {
      bindings.push_back({value, 0, true});
    }
  }
}

// Keeps the list order, so a type's position in the result equals the newIndex of its binding. An
// entry is null when its type could not be rewritten, and the caller has to look for that.
SmallVector<Type, 6>
ConcreteBindingReplacer::getRemappedUnboundParamTypes(ArrayRef<Type> types) {
  if (types.size() != bindings.size())
    llvm::report_fatal_error("mismatched param types and bindings");
  SmallVector<Type, 6> result;
  for (auto [type, binding] : llvm::zip_equal(types, bindings))
    if (!binding.bound)
      result.push_back(replaceImpl(type, 0));
  return result;
}

TypedAttr ConcreteBindingReplacer::typedValue(size_t index, Type type) {
  TypedAttr value = bindings[index].value;
  if (value.getType() == type)
    return value;
  // A value of another type would change what the body means; the caller
  // hears of it rather than getting a body that no longer type-checks.
  if (!isEqualCanon(value.getType(), type)) {
    // The first conflict is kept; later ones do not overwrite it.
    if (!mismatch)
      mismatch = Mismatch{index, value.getType(), type};
    return nullptr;
  }
  return getRebind(value, type);
}

Attribute ConcreteBindingReplacer::tryReplace(Attribute attr, uint64_t depth) {
  auto ref = dyn_cast<ParamIndexRefAttr>(attr);
  // Null here means that the reference belongs to another generator level, not that replacing
  // failed. doReplace tests the same depth before it treats a null answer as a failure.
  if (!ref || ref.getDepth() != depth)
    return nullptr;
  size_t index = ref.getIndex();
  if (index >= bindings.size())
    llvm::report_fatal_error("parameter index out of range");
  // The type of a parameter may itself name parameters, so it is rewritten first and a bound value
  // is then compared with the rewritten type.
  Type type = replaceImpl(ref.getType(), depth);
  if (!type)
    return nullptr;
  const ParamBinding &binding = bindings[index];
  if (binding.bound)
    return typedValue(index, type);
  // With [unbound, A, unbound], index 0 keeps its number and, if its type did not change, the very
  // same attribute, while index 2 becomes 1.
  if (binding.newIndex == index && type == ref.getType())
    return ref;
  return ParamIndexRefAttr::get(attr.getContext(), depth, binding.newIndex,
                                type);
}

Attribute ConcreteBindingReplacer::doReplace(Attribute attr, uint64_t depth) {
  // A reference to the generator's own inputs is never walked into: a null
  // answer for it is a failure, not a refusal.
  if (auto ref = dyn_cast<ParamIndexRefAttr>(attr);
      ref && ref.getDepth() == depth)
    return tryReplace(attr, depth);
  return IndexParameterReplacer<ConcreteBindingReplacer>::doReplace(attr,
                                                                    depth);
}

void ConcreteBindingReplacer::reportMismatch(
    ConcreteBindingErrorFn emitError) const {
  // A failure that recorded no type conflict prints nothing here.
  if (!emitError || !mismatch)
    return;
  emitError() << "binding for parameter " << mismatch->index << " has type "
              << mismatch->valueType << " but the parameter has type "
              << mismatch->paramType;
}

// Expects the values the constructor was given, since values[i], types[i] and bindings[i] are read
// side by side. Null comes back both for absent metadata and for a failure; specialize tells the
// two apart.
PogListAttr ConcreteBindingReplacer::specializeMetadata(
    PogListAttr metadata, ArrayRef<TypedAttr> values, ArrayRef<Type> types,
    ConcreteBindingErrorFn emitError) {
  if (!metadata)
    return nullptr;
  llvm::BitVector boundMask(values.size());
  SmallVector<TypedAttr> evaluated;
  evaluated.reserve(values.size());
  // The evaluator gets one entry per old parameter: the value itself, or a reference carrying the
  // new number. For [A, unbound] that is [A, reference to index 0], with just bit 0 of the mask
  // set.
  for (size_t i = 0, e = values.size(); i != e; ++i) {
    if (bindings[i].bound) {
      boundMask.set(i);
      evaluated.push_back(values[i]);
      continue;
    }
    Type type = replaceImpl(types[i], 0);
    if (!type)
      return nullptr;
    evaluated.push_back(ParamIndexRefAttr::get(metadata.getContext(), 0,
                                               bindings[i].newIndex, type));
  }
  ParameterEvaluator evaluator(evaluated);
  return metadata.getSpecializedMetadata(evaluator, boundMask, emitError,
                                         llvm::BitVector());
}

namespace {
/// The steps both overloads share: the new input types and metadata, null
/// metadata on failure only when there was metadata to start with.
struct Specialized {
  SmallVector<Type, 6> inputs;
  PogListAttr metadata;
  bool failed = false;
};

template <typename Body>
Specialized specialize(ConcreteBindingReplacer &replacer,
                       ArrayRef<Type> inputTypes, PogListAttr metadata,
                       ArrayRef<TypedAttr> bindings, Body &body,
                       ConcreteBindingErrorFn emitError) {
  Specialized result;
  result.inputs = replacer.getRemappedUnboundParamTypes(inputTypes);
  bool typesFailed = llvm::any_of(result.inputs, [](Type t) { return !t; });
  // The old body is kept because a null result counts as a failure only if there was a body to
  // begin with.
  Body oldBody = body;
  body = typesFailed ? Body() : replacer.replace(oldBody);
  if (typesFailed || (oldBody && !body)) {
    replacer.reportMismatch(emitError);
    result.failed = true;
    return result;
  }
  result.metadata =
      replacer.specializeMetadata(metadata, bindings, inputTypes, emitError);
  result.failed = metadata && !result.metadata;
  if (result.failed)
    replacer.reportMismatch(emitError);
  return result;
}

/// `generator` (a type or a value, `what` in messages) without its bound
/// inputs, rebuilt from its new inputs, body and metadata by `rebuild`.
template <typename Generator, typename Body, typename Rebuild>
Generator specializeGenerator(Generator generator, ArrayRef<TypedAttr> bindings,
                              ConcreteBindingErrorFn emitError, StringRef what,
                              Body body, PogListAttr metadata,
                              Rebuild rebuild) {
  // An empty list means nothing to bind and is answered before the count check, so even a
  // generator with inputs comes back unchanged.
  if (bindings.empty())
    return generator;
  size_t expected = generator.getInputParamTypes().size();
  if (bindings.size() != expected) {
    if (emitError)
      emitError() << what << " expects " << expected
                  << " parameters but got bindings for " << bindings.size();
    return nullptr;
  }
  ConcreteBindingReplacer replacer(bindings);
  // specialize overwrites body, so rebuild receives the rewritten one. Binding every input still
  // gives a generator, with an empty input list.
  Specialized result = specialize(replacer, generator.getInputParamTypes(),
                                  metadata, bindings, body, emitError);
  if (result.failed)
    return nullptr;
  return rebuild(result.inputs, body, result.metadata);
}
} // namespace

GeneratorType
getSpecializedWithConcreteBindings(GeneratorType generator,
                                   ArrayRef<TypedAttr> bindings,
                                   ConcreteBindingErrorFn emitError) {
  return specializeGenerator(
      generator, bindings, emitError, "generator type", generator.getBody(),
      generator.getParamListAttrs(),
      [&](ArrayRef<Type> inputs, Type body, PogListAttr metadata) {
        return GeneratorType::get(generator.getContext(), inputs, body,
                                  metadata);
      });
}

GeneratorAttr
getSpecializedWithConcreteBindings(GeneratorAttr generator,
                                   ArrayRef<TypedAttr> bindings,
                                   ConcreteBindingErrorFn emitError) {
  return specializeGenerator(
      generator, bindings, emitError, "generator attr", generator.getBody(),
      generator.getMetadata(),
      [&](ArrayRef<Type> inputs, TypedAttr body, PogListAttr metadata) {
        // The attribute takes its body ahead of the inputs, the reverse of GeneratorType::get
        // above.
        return GeneratorAttr::get(generator.getContext(), body, inputs,
                                  metadata);
      });
}

} // namespace Q::BROX
