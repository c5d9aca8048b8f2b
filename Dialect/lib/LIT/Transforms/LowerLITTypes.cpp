//===- LowerLITTypes.cpp - LIT types and attributes to core forms ---------===//
//
// The rules of the LIT type lowering and the lowering of struct types.
// References become pointers and reference packs structs of pointers;
// origins, which carry no run-time data, become the empty struct; LIT meta
// types and traits become `!brox.type` or type values; LIT struct values and
// their field reads become core struct values.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/LowerLITTypes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"

#include "mlir/IR/Diagnostics.h"

using namespace mlir;

namespace Q::BROX::LIT {

using FnLiteralTypeGeneratorMetaMetaType =
    MetaTypeOf<FnLiteralTypeGeneratorMetaType>;
using CoreStructType = Q::BROX::StructType;

// In the value domain a typed attribute is handed to lower without naming that domain, and the
// skip keeps the walk from descending into the answer. Other attributes are declined with nullopt.
LowerLITReplacer::LowerLITReplacer() {
  addReplacement(
      [this](
          Attribute attr) -> std::optional<std::pair<Attribute, WalkResult>> {
        if (!isa<TypedAttr>(attr))
          return std::nullopt;
        return std::make_pair(lower(attr), WalkResult::skip());
      },
      kValueDomain);
}

namespace {

/// The record of `type`'s struct; reports and answers null when the table
/// has none, which the declaration lowering never lets happen.
StructDecl *findDecl(StructDecls &decls, StructType type) {
  if (StructDecl *decl = decls.lookup(type.getName()))
    return decl;
  // A type has no source position, so the error is reported at an unknown location.
  emitError(UnknownLoc::get(type.getContext()))
      << "struct decl not found: '" << type.getName().getValue() << "'";
  return nullptr;
}

/// The bindings of `decl`'s parameters to `type`'s values.
ParameterEvaluator bindParams(const StructDecl &decl, StructType type,
                              ParameterEvaluationContext &evaluationContext) {
  // A struct without parameters has a null list, which is bound as an empty one.
  ArrayRef<ParamDeclAttr> params;
  if (decl.params)
    params = decl.params.getValue();
  ParameterEvaluator evaluator(params, type.getParamValues());
  // Only the address is kept by this call, so the evaluation context must outlive the returned
  // evaluator.
  evaluator.setContext(&evaluationContext);
  return evaluator;
}

/// Reports a form the earlier steps of the lowering remove.
Attribute internalError(MLIRContext *context, StringRef message) {
  emitError(UnknownLoc::get(context)) << message;
  return {};
}

/// The rules, with what they share.
class Rules {
public:
  Rules(StructDecls &decls, LowerLITReplacer &replacer,
        ParameterEvaluationContext &evaluationContext, MLIRContext *context)
      : decls(decls), replacer(replacer), evaluationContext(evaluationContext),
        context(context), typeType(TypeType::get(context)),
        none(NoneType::get(context)),
        emptyStruct(CoreStructType::get(context, ArrayRef<Type>(),
                                        /*isMemoryOnly=*/false, TypedAttr())),
        emptyValue(StructAttr::get(context, {}, emptyStruct)) {}

  void populate();

private:
  // The default domain turns a type into its core form, the one run-time values have. The value
  // domain turns it into a type value instead: a struct becomes a reference to its generator, and
  // a trait keeps its symbols.
  static constexpr uint64_t kDefault = LowerLITReplacer::kDefaultDomain;
  static constexpr uint64_t kValue = LowerLITReplacer::kValueDomain;

  // Registers one rule under both domains, for forms whose result does not depend on the domain.
  // Being non-recursive, a rule must itself lower the parts it keeps.
  template <typename T, typename Fn> void both(Fn rule) {
    replacer.addNonRecursiveReplacement<T>(kDefault, rule);
    replacer.addNonRecursiveReplacement<T>(kValue, rule);
  }
  template <typename T> void bothToTypeType() {
    both<T>([this](T) -> Type { return typeType; });
  }
  // For attributes that carry nothing into the core form. The types of such values go to
  // emptyStruct, the type of emptyValue, so that value and type still agree.
  template <typename T> void bothToEmptyValue() {
    both<T>([this](T) -> Attribute { return emptyValue; });
  }
  template <typename T> void bothToEmptyStruct() {
    both<T>([this](T) -> Type { return emptyStruct; });
  }
  template <typename T> T lower(T element, uint64_t domain = kDefault) {
    return replacer.lower(element, domain);
  }
  // Goes through the plain Attribute form because a rule may answer with another attribute class.
  // The result is null when the lowering fails and also when the answer has no type, so callers
  // need one check.
  TypedAttr lowerValue(TypedAttr value) {
    return dyn_cast_if_present<TypedAttr>(lower(Attribute(value)));
  }
  void addRecursionBreaker(uint64_t domain, bool usePlaceholders);

  Attribute lowerBindParams(BindParamsAttr attr);
  Attribute lowerTypeParam(TypeParamAttr attr);
  Type lowerGenerator(GeneratorType generator, uint64_t domain);
  Attribute lowerRefPack(RefPackAttr attr);
  Type lowerRefPackType(RefPackType type);
  Attribute lowerStructValue(LITStructAttr attr);
  Attribute lowerFieldExtract(StructExtractAttr attr);
  Type lowerStructTypeValue(StructType type);

  StructDecls &decls;
  LowerLITReplacer &replacer;
  ParameterEvaluationContext &evaluationContext;
  MLIRContext *context;
  TypeType typeType;
  NoneType none;
  CoreStructType emptyStruct;
  // Built from emptyStruct. Members are initialised in the order of their declaration, so this one
  // has to stay below it.
  StructAttr emptyValue;
};

// Decides what happens when a type is met again while it is still being lowered. With
// placeholders, a struct that has one is answered by it; a struct without one is reported as
// recursive, and the null type makes the lowering fail. Types other than structs are declined.
void Rules::addRecursionBreaker(uint64_t domain, bool usePlaceholders) {
  replacer.addCycleBreaker(
      [this, usePlaceholders](Type type) -> std::optional<Type> {
        auto structType = dyn_cast<StructType>(type);
        if (!structType)
          return std::nullopt;
        if (usePlaceholders) {
          auto &placeholders = replacer.getRecursiveStructPlaceholders();
          if (Type placeholder = placeholders.lookup(structType))
            return placeholder;
        }
        StructDecl *decl = findDecl(decls, structType);
        if (decl)
          emitError(decl->loc) << "struct has recursive reference to itself";
        return Type();
      },
      domain);
}

// Lowers the generator and its arguments one by one and gives up at the first null. The discharged
// part is carried over unchanged.
Attribute Rules::lowerBindParams(BindParamsAttr attr) {
  TypedAttr generator = lowerValue(attr.getGenerator());
  if (!generator)
    return {};
  SmallVector<TypedAttr> values;
  for (TypedAttr value : attr.getParamValues()) {
    values.push_back(lowerValue(value));
    if (!values.back())
      return {};
  }
  return BindParamsAttr::get(context, generator, values, attr.getDischarged(),
                             &evaluationContext);
}

// Splits over the two domains: the type value is lowered as a value and its representation as a
// core type. For a struct type, the first names the generator with its arguments and the second is
// the core struct, or the bare field of a single-element struct.
Attribute Rules::lowerTypeParam(TypeParamAttr attr) {
  Type value = lower(attr.getTypeValue(), kValue);
  Type representation = lower(attr.getMlirType());
  Type type = lower(attr.getType());
  if (!value || !representation || !type)
    return {};
  return TypeParamAttr::get(context, value, representation, type);
}

// The parameter types are lowered in the default domain in either case, while the body and the
// parameter list follow the domain asked for. A missing body or list stays null and is no failure.
Type Rules::lowerGenerator(GeneratorType generator, uint64_t domain) {
  SmallVector<Type> inputs;
  for (Type input : generator.getInputParamTypes()) {
    inputs.push_back(lower(input));
    if (!inputs.back())
      return {};
  }
  Type body;
  // The assignment is part of the test, so an absent body is told apart from one that failed to
  // lower.
  if (generator.getBody() && !(body = lower(generator.getBody(), domain)))
    return {};
  Attribute metadata;
  if (PogListAttr params = generator.getParamListAttrs())
    if (!(metadata = lower(Attribute(params), domain)))
      return {};
  return GeneratorType::get(context, inputs, body, metadata);
}

Attribute Rules::lowerRefPack(RefPackAttr attr) {
  SmallVector<TypedAttr> values;
  for (TypedAttr value : attr.getValues()) {
    values.push_back(lowerValue(value));
    if (!values.back())
      return {};
  }
  // The pack's type must come out as a core struct, since the values become the fields of a struct
  // attribute.
  auto type = dyn_cast_if_present<CoreStructType>(lower(Type(attr.getType())));
  if (!type)
    return {};
  // The checked form reports values that do not match the type and returns null in place of
  // asserting.
  return StructAttr::getChecked(
      [&] { return emitError(UnknownLoc::get(context)); }, context,
      ArrayRef<TypedAttr>(values), type);
}

// The number of elements may still depend on a parameter, so the fields are one expression that
// maps each element type to a pointer in the address space. A pack of A and B becomes a struct of
// a pointer to A and a pointer to B.
Type Rules::lowerRefPackType(RefPackType type) {
  TypedAttr elements = lowerValue(type.getVariadic());
  TypedAttr addressSpace = lowerValue(type.getAddressSpace());
  if (!elements || !addressSpace)
    return {};
  TypedAttr pointers =
      ParamOperatorAttr::get(context, POC::variadic_ptr_map,
                             {elements, addressSpace}, elements.getType());
  if (!pointers)
    return {};
  // The pack flag is what lowerStructGER tests before it steps into a struct.
  return CoreStructType::get(context, pointers, /*isMemoryOnly=*/false,
                             TypedAttr(), /*isParamPack=*/true);
}

// Pairs values with declared fields by position and lowers each; the names are not compared.
Attribute Rules::lowerStructValue(LITStructAttr attr) {
  StructDecl *decl = findDecl(decls, attr.getType());
  if (!decl)
    return {};
  ArrayRef<StructFieldValue> fields = attr.getValues();
  // A value that does not fill its type exactly would shift every later
  // field into the wrong slot.
  if (fields.size() != decl->fields.size()) {
    emitError(decl->loc) << "struct value has " << fields.size()
                         << " fields but '"
                         << attr.getType().getName().getValue() << "' declares "
                         << decl->fields.size();
    return {};
  }
  SmallVector<TypedAttr> values;
  for (auto [field, declared] : llvm::zip_equal(fields, decl->fields)) {
    TypedAttr value = lowerValue(field.second);
    if (!value)
      return {};
    // lowerStructType makes each pointer field a pointer to none. The value is bitcast to that
    // form, or the struct attribute would not match its type. Address space and non-null flag are
    // taken from the value's own pointer.
    if (isa<PointerType>(declared.second)) {
      auto pointer = dyn_cast<PointerType>(value.getType());
      if (!pointer)
        return internalError(context, "pointer field of a struct value holds "
                                      "no pointer");
      Type opaque = PointerType::get(context, none, pointer.getAddressSpace(),
                                     pointer.getIsNonNull());
      value =
          ParamOperatorAttr::get(context, POC::ptr_bitcast, {value}, opaque);
      if (!value)
        return {};
    }
    values.push_back(value);
  }
  // The type lowers to its one field, so the value must do the same and no struct is built.
  if (decl->isSingleElement())
    return values.front();
  auto type = dyn_cast_if_present<CoreStructType>(lower(Type(attr.getType())));
  if (!type)
    return {};
  return StructAttr::getChecked([&] { return emitError(decl->loc); }, context,
                                ArrayRef<TypedAttr>(values), type);
}

// Reads the struct's name from the value before lowering it, since the lowered type no longer
// tells which declaration it came from.
Attribute Rules::lowerFieldExtract(StructExtractAttr attr) {
  auto structType = dyn_cast<StructType>(attr.getStructValue().getType());
  if (!structType)
    return internalError(context, "field read from a value that is no struct");
  StructDecl *decl = findDecl(decls, structType);
  if (!decl)
    return {};
  std::optional<int32_t> index =
      decls.getFieldIndex(structType.getName(), attr.getField());
  if (!index) {
    emitError(decl->loc) << "struct '" << structType.getName().getValue()
                         << "' has no field '" << attr.getField().getValue()
                         << "'";
    return {};
  }
  TypedAttr value = lowerValue(attr.getStructValue());
  if (!value)
    return {};
  // The lowered value already is the field. The index was still looked up, so an unknown field
  // name is reported for these structs too.
  if (decl->isSingleElement())
    return value;
  Type fieldType = lower(attr.getType());
  if (!fieldType)
    return {};
  return Q::BROX::StructExtractAttr::get(
      value, IntegerAttr::get(IndexType::get(context), *index), fieldType);
}

// Names the struct by its generator and lowered arguments and does not expand its fields, so a
// struct that contains itself causes no recursion through them here.
Type Rules::lowerStructTypeValue(StructType type) {
  StructDecl *decl = findDecl(decls, type);
  if (!decl)
    return {};
  if (!decl->generator) {
    emitError(decl->loc) << "struct '" << type.getName().getValue()
                         << "' has no generator to refer to";
    return {};
  }
  SmallVector<TypedAttr> values;
  for (TypedAttr value : type.getParamValues()) {
    values.push_back(lowerValue(value));
    if (!values.back())
      return {};
  }
  // The reference needs a type of its own: the meta type of the struct as named by its generator,
  // lowered in the default domain.
  Type meta = lower(Type(MetaType::get(
      StructType::get(decl->generator, values, type.getSignature()))));
  if (!meta)
    return {};
  return TypeValueType::get(
      TypeGeneratorRefAttr::get(context, decl->generator, values, meta));
}

void Rules::populate() {
  both<BindParamsAttr>(
      [this](BindParamsAttr attr) { return lowerBindParams(attr); });
  both<TypeParamAttr>(
      [this](TypeParamAttr attr) { return lowerTypeParam(attr); });
  both<DowncastAttr>([this](DowncastAttr attr) -> Attribute {
    Type type = lower(attr.getType());
    TypedAttr value = lowerValue(attr.getInputTypeValue());
    if (!type || !value)
      return {};
    return UpcastAttr::get(type, value);
  });
  // The answer is the constant true, whatever the attribute holds.
  both<IsRefinedTypeAttr>([this](IsRefinedTypeAttr) -> Attribute {
    // getLoadedDialect does not load anything, so the BROX dialect must already be loaded in the
    // context.
    return context->getLoadedDialect<BROXDialect>()->getScalarBool(true);
  });
  // Registered for the value domain alone: there a parameter that stands for a type is wrapped as
  // a type value.
  replacer.addNonRecursiveReplacement<ParamType>(
      kValue, [this](ParamType type) -> Type {
        TypedAttr value = lowerValue(type.getParam());
        return value ? TypeValueType::get(value) : Type();
      });
  addRecursionBreaker(kDefault, /*usePlaceholders=*/false);
  addRecursionBreaker(kValue, /*usePlaceholders=*/false);
  // One rule for each domain, because the body is lowered in the domain the generator itself was
  // met in.
  for (uint64_t domain : {kDefault, kValue})
    replacer.addNonRecursiveReplacement<GeneratorType>(
        domain, [this, domain](GeneratorType generator) {
          return lowerGenerator(generator, domain);
        });
  // These meta types all collapse into the one core type of types, so differences between them are
  // gone after the lowering.
  bothToTypeType<StructMetaType>();
  bothToTypeType<StructMetaMetaType>();
  bothToTypeType<AnyTraitType>();
  bothToTypeType<FnLiteralTypeGeneratorMetaType>();
  bothToTypeType<FnLiteralTypeGeneratorMetaMetaType>();
  bothToTypeType<NonStructTypeType>();
  both<RefPackAttr>([this](RefPackAttr attr) { return lowerRefPack(attr); });
  both<RefPackType>(
      [this](RefPackType type) { return lowerRefPackType(type); });
  for (uint64_t domain : {kDefault, kValue})
    replacer.addNonRecursiveReplacement<RefType>(
        domain, [this, domain](RefType type) -> Type {
          // The element follows the domain of the reference, while the address space is a value
          // and is lowered as one. The pointer is not marked non-null.
          Type element = lower(type.getElementType(), domain);
          TypedAttr addressSpace = lowerValue(type.getAddressSpace());
          if (!element || !addressSpace)
            return {};
          return PointerType::get(context, element, addressSpace,
                                  /*isNonNull=*/false);
        });
  // Values of origin kind become the empty struct value; the matching types follow further down.
  bothToEmptyValue<AnyOriginAttr>();
  bothToEmptyValue<StaticOriginAttr>();
  bothToEmptyValue<ComptimeOriginAttr>();
  bothToEmptyValue<OriginUnionAttr>();
  bothToEmptyValue<OriginMutCastAttr>();
  bothToEmptyValue<ImplicitOriginRefAttr>();
  bothToEmptyValue<OriginSetAttr>();
  bothToEmptyValue<EllipsisAttr>();
  // An earlier step has to remove these. Meeting one is reported and fails the lowering, and the
  // same holds for sugar below.
  both<OriginEqAttr>([this](OriginEqAttr) {
    return internalError(context, "OriginEqAttr should be replaced by now");
  });
  bothToEmptyStruct<OriginType>();
  bothToEmptyStruct<EllipsisType>();
  bothToEmptyStruct<OriginSetType>();
  // Placeholders are used in the default domain alone, as that is where a struct's fields are
  // expanded and can lead back to the struct.
  addRecursionBreaker(kDefault, /*usePlaceholders=*/true);
  both<LITStructAttr>(
      [this](LITStructAttr attr) { return lowerStructValue(attr); });
  both<StructExtractAttr>(
      [this](StructExtractAttr attr) { return lowerFieldExtract(attr); });
  both<SugarAttr>([this](SugarAttr) {
    return internalError(context, "sugar should be replaced by now");
  });
  // As a core type a trait is just the type of types; its symbols survive only in the value
  // domain, in the rule that follows.
  replacer.addNonRecursiveReplacement<TraitType>(
      kDefault, [this](TraitType) -> Type { return typeType; });
  replacer.addNonRecursiveReplacement<TraitType>(
      kValue, [this](TraitType type) -> Type {
        return TypeValueType::get(
            TraitInstanceRefAttr::get(context, type.getSymbols(), typeType));
      });
  // The null type stands for failure, which lowerStructType has as a separate state.
  replacer.addNonRecursiveReplacement<StructType>(
      kDefault, [this](StructType type) -> Type {
        FailureOr<Type> lowered =
            lowerStructType(decls, replacer, evaluationContext, context, none,
                            type, /*placeholderMode=*/false);
        return succeeded(lowered) ? *lowered : Type();
      });
  replacer.addNonRecursiveReplacement<StructType>(
      kValue, [this](StructType type) { return lowerStructTypeValue(type); });
}

} // namespace

// The rules keep references to decls, replacer and evaluationContext, so these must outlive any
// use of the replacer. The registered functions capture the address of the rules object, which is
// why it sits on the heap and is never moved.
void populateReplacer(StructDecls &decls, LowerLITReplacer &replacer,
                      ParameterEvaluationContext &evaluationContext,
                      MLIRContext *context) {
  // The rules live as long as the replacer that calls them.
  auto rules =
      std::make_shared<Rules>(decls, replacer, evaluationContext, context);
  rules->populate();
  replacer.keepAlive(std::move(rules));
}

FailureOr<Type> lowerStructType(StructDecls &decls, LowerLITReplacer &replacer,
                                ParameterEvaluationContext &evaluationContext,
                                MLIRContext *context, NoneType none,
                                StructType type, bool placeholderMode) {
  StructDecl *decl = findDecl(decls, type);
  if (!decl)
    return failure();
  ParameterEvaluator evaluator = bindParams(*decl, type, evaluationContext);

  // The placeholder must be in the table before any field is lowered, as the cycle breaker looks
  // there when the struct comes up again. The nested call runs in placeholder mode and so does not
  // enter this block. For fields index and a struct leading back here, the placeholder is a struct
  // of index and a pointer to none.
  if (!placeholderMode && decl->recursiveReference &&
      !replacer.getRecursiveStructPlaceholders().contains(type)) {
    FailureOr<Type> placeholder =
        lowerStructType(decls, replacer, evaluationContext, context, none, type,
                        /*placeholderMode=*/true);
    if (failed(placeholder))
      return failure();
    // The key is the unlowered type with its arguments, so each instantiation gets its own
    // placeholder.
    replacer.getRecursiveStructPlaceholders().try_emplace(type, *placeholder);
  }

  SmallVector<Type> fields;
  fields.reserve(decl->fields.size());
  for (const StructDecl::Field &field : decl->fields) {
    // The pointee is dropped without being lowered, so a struct that points to itself through such
    // a field ends here and never reaches the cycle breaker. The address space may depend on a
    // parameter and is still substituted.
    if (auto pointer = dyn_cast<PointerType>(field.second)) {
      TypedAttr addressSpace = evaluator.replace(pointer.getAddressSpace());
      if (!addressSpace)
        return failure();
      fields.push_back(PointerType::get(context, none, addressSpace,
                                        pointer.getIsNonNull()));
      continue;
    }
    // Substitution comes before lowering, while the field still names the parameters of the
    // declaration.
    Type substituted = evaluator.replace(field.second);
    if (!substituted)
      return failure();
    if (placeholderMode && isa<StructType, FuncTypeGeneratorType>(substituted))
      substituted = PointerType::get(none, 0u);
    fields.push_back(substituted);
  }

  // The field's own type stands for the struct. Alignment and the memory-only flag are not
  // consulted here; lowerVarDecl reads the alignment from the declaration.
  if (decl->isSingleElement()) {
    Type lowered = replacer.lower(fields.front());
    if (!lowered)
      return failure();
    return lowered;
  }
  for (Type &field : fields)
    if (!(field = replacer.lower(field)))
      return failure();
  // Null means either that there was no value or that lowering failed, so a caller with an
  // optional value has to test the input as well.
  auto lowerAttr = [&](TypedAttr value) -> TypedAttr {
    if (!value)
      return {};
    TypedAttr substituted = evaluator.replace(value);
    if (!substituted)
      return {};
    return dyn_cast_if_present<TypedAttr>(
        replacer.lower(Attribute(substituted)));
  };
  TypedAttr minAlignment;
  // An absent alignment is allowed and stays null; one that is present but does not lower is a
  // failure.
  if (decl->minAlignment && !(minAlignment = lowerAttr(decl->minAlignment)))
    return failure();
  // Unlike the alignment, this value is required, so a null fails in either case.
  TypedAttr memoryOnly = lowerAttr(decl->memoryOnly);
  if (!memoryOnly)
    return failure();
  return Type(CoreStructType::get(context, fields, memoryOnly, minAlignment));
}

} // namespace Q::BROX::LIT
