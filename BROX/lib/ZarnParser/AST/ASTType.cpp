//===- ASTType.cpp - The front end's view of a type -----------------------===//

#include "BROX/ZarnParser/AST/ASTType.h"
#include "AST/ASTDeclLookups.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"

#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/ErrorHandling.h"

namespace Q::BROX::LIT {

/// A type the compiler built itself has the wrong shape.
[[noreturn]] static void brokenInvariant(const char *text) {
  llvm::report_fatal_error(text);
}

// Null passes through unchanged, so a caller whose type may be unset must follow this with a cast
// that accepts null.
static mlir::Type stripSugar(mlir::Type type) {
  return type ? SugarAttr::strip(type) : type;
}

// A null value gives the null ASTType, which later queries answer with null. A non-null value that
// is not a type expression is a compiler error and ends the process, so test with isTypeExpr first
// when the value may be an ordinary one.
ASTType::ASTType(mlir::TypedAttr value) {
  if (!value)
    return;
  if (!isTypeExpr(value))
    brokenInvariant("parameter expr must be a type expression");
  mlirType = ParamType::get(value);
}

// Goes the opposite way to the constructor: the type becomes a parameter value whose own type is
// the meta type found by extractMetaType. Null gives a null value.
mlir::TypedAttr ASTType::getPValue() const {
  if (!mlirType)
    return {};
  return TypeParamAttr::get(mlirType, extractMetaType());
}

// The reference carries the origin of the whole list, so all elements of one list share that
// origin.
mlir::Type ASTType::VariadicListInfo::getElementRefType() const {
  return RefType::get(elementType, origin, 0u);
}

//===----------------------------------------------------------------------===//
// Declarations and bindings
//===----------------------------------------------------------------------===//

mlir::Type ASTType::extractMetaType() const {
  if (!mlirType)
    return {};
  // The meta type that the type itself supplies wins. The cases below apply only when it has none,
  // and the last one makes sure that a type without a more specific meta type still gets an
  // answer.
  if (auto typed = llvm::dyn_cast<ParameterTypeInterface>(stripSugar(mlirType)))
    if (mlir::Type meta = typed.getMetaType())
      return meta;
  if (llvm::isa<FnLiteralTypeGeneratorType>(mlirType))
    return MetaType::get(mlirType);
  return NonStructTypeType::get(mlirType.getContext());
}

/// The generator value a type stands for, when its body is a type.
static GeneratorAttr getTypeGenerator(mlir::Type type) {
  auto param = llvm::dyn_cast<ParamType>(type);
  if (!param)
    return {};
  // Sugar around the generator value is looked through, but the type itself has to be a ParamType
  // as it stands. getParamBindings and getSignature use the result to carry on with the
  // generator's body.
  auto generator = sugarDynCast<GeneratorAttr>(param.getParam());
  if (!generator || !generator.getBody() || !isTypeExpr(generator.getBody()))
    return {};
  return generator;
}

// Reduces a type to the struct, trait or module type whose declaration defines it. A struct S, its
// meta type and its meta-meta type are all traced back to S, and a type parameter is traced to the
// trait that bounds it. Null means that no declaration stands behind the type.
mlir::Type ASTType::getDeclDefineType(mlir::Type type) {
  if (!type)
    return {};
  if (auto param = llvm::dyn_cast<ParamType>(type))
    if (auto generator = sugarDynCast<GeneratorAttr>(param.getParam())) {
      // A generator is defined by whatever its body is. When the body is not a type the search
      // stops here with null, instead of going on to examine the generator as if it were a type.
      mlir::TypedAttr body = generator.getBody();
      if (!body || !isTypeExpr(body))
        return {};
      return getDeclDefineType(ASTType(body));
    }
  // Canonicalising first means that different spellings of one type reach the same definition.
  mlir::Type canonical = getCanonicalType(type);
  // A struct defines itself; its meta type need not be formed to say so.
  if (auto structType = llvm::dyn_cast<StructType>(stripSugar(canonical)))
    return structType;
  mlir::Type meta = ASTType(canonical).extractMetaType();
  mlir::Type stripped = stripSugar(meta);
  // Types with these meta types have no declaration to find, so they leave before the unwrapping
  // below.
  if (llvm::isa<FnLiteralTypeGeneratorMetaType, NonStructTypeType, TypeType>(
          stripped))
    return {};
  // The meta type is itself a parameter, so the bound is the type of that parameter's value. For a
  // parameter T bounded by trait A this turns the meta type into the AnyTraitType of A, which the
  // last test below unwraps to A.
  if (auto param = llvm::dyn_cast<ParamType>(meta)) {
    meta = SugarAttr::strip(param.getParam()).getType();
    meta = stripSugar(meta);
    if (!llvm::isa<AnyTraitType>(meta))
      brokenInvariant("type parameter must be bounded by a trait");
  }
  // Each getType call removes one meta level: a struct's meta type needs one to reach the struct,
  // a meta-meta type needs two.
  if (auto structMeta = llvm::dyn_cast<StructMetaType>(meta))
    return structMeta.getType();
  if (auto metaMeta = llvm::dyn_cast<StructMetaMetaType>(meta))
    return metaMeta.getType().getType();
  if (auto trait = llvm::dyn_cast<AnyTraitType>(meta))
    return trait.getType();
  // Whatever is left is handed back as it is. getDecl picks modules out of it and answers null for
  // kinds it does not know.
  return meta;
}

// Null has two meanings here: nothing defines the type, or the struct or module that does is not
// registered with the resolver. Callers that must tell these apart have to ask getDeclDefineType
// as well.
ASTDecl *ASTType::getDecl(SharedState &state) const {
  mlir::Type defining = getDeclDefineType(mlirType);
  if (!defining)
    return nullptr;
  if (auto structType = llvm::dyn_cast<StructType>(defining))
    return state.getDeclResolver().getDeclForTypeSymbolIfExists(
        structType.getSymbol());
  if (auto trait = llvm::dyn_cast<TraitType>(defining))
    return detail::lookupTraitDecl(state, trait);
  if (auto module = llvm::dyn_cast<ModuleType>(defining))
    return state.getDeclResolver().getDeclForTypeSymbolIfExists(
        module.getSymbol());
  return nullptr;
}

// Finds the parameter values at whatever level the type stands: on the struct itself, through the
// meta type when this is a meta type, or in the body of a generator. An empty list is the answer
// both for a struct without parameters and for a type that cannot have them.
llvm::ArrayRef<mlir::TypedAttr> ASTType::getParamBindings() const {
  if (auto structType = llvm::dyn_cast<StructType>(stripSugar(mlirType)))
    return structType.getParamValues();
  mlir::Type meta = stripSugar(extractMetaType());
  if (auto structMeta = llvm::dyn_cast_if_present<StructMetaType>(meta))
    return structMeta.getParamValues();
  if (auto metaMeta = llvm::dyn_cast_if_present<StructMetaMetaType>(meta))
    return metaMeta.getParamValues();
  if (GeneratorAttr generator = getTypeGenerator(mlirType))
    return ASTType(generator.getBody()).getParamBindings();
  return {};
}

mlir::Type ASTType::getSignature() const {
  // Unlike getParamBindings there is no shortcut for a plain struct: its signature is read from
  // its meta type. Null means that neither the meta type nor a generator body leads to a struct.
  mlir::Type meta = stripSugar(extractMetaType());
  if (auto structMeta = llvm::dyn_cast_if_present<StructMetaType>(meta))
    return structMeta.getSignature();
  if (auto metaMeta = llvm::dyn_cast_if_present<StructMetaMetaType>(meta))
    return metaMeta.getSignature();
  if (GeneratorAttr generator = getTypeGenerator(mlirType))
    return ASTType(generator.getBody()).getSignature();
  return {};
}

/// The struct declaration `decl` holds, which it must.
static StructDeclOp getStructDeclOp(ASTDecl *decl) {
  // Both checks end the process, so callers that can meet an unregistered struct must test the
  // declaration for null before they come here.
  if (!decl)
    brokenInvariant("struct decl not found");
  auto op = llvm::dyn_cast_if_present<StructDeclOp>(decl->getOp());
  if (!op)
    brokenInvariant("expected a struct declaration");
  return op;
}

// Has three outcomes: null when no declaration defines the type, the type unchanged when its
// definition is not a struct or is not registered, and otherwise the struct with an empty binding
// list.
ASTType ASTType::getWithoutParameters(SharedState &state) const {
  if (!mlirType)
    return {};
  mlir::Type defining = getDeclDefineType(mlirType);
  if (!defining)
    return {};
  if (!llvm::isa<StructType>(defining))
    return *this;
  ASTDecl *decl = getDecl(state);
  // A struct whose declaration is not registered stays as it is.
  if (!decl)
    return *this;
  mlir::Type unbound = getStructDeclOp(decl).bindReference({});
  // getDecl found the struct through any meta level, so the level has to be put back: one MetaType
  // wrapper for a meta type, two for a meta-meta type. Without this a meta type would come back as
  // the struct it describes.
  if (llvm::isa<StructMetaType>(mlirType))
    return MetaType::get(unbound);
  if (llvm::isa<StructMetaMetaType>(mlirType))
    return MetaType::get(MetaType::get(unbound));
  return unbound;
}

bool ASTType::hasUnboundParameters() const {
  // A null binding does not count as unbound.
  return llvm::any_of(getParamBindings(), [](mlir::TypedAttr binding) {
    return llvm::isa_and_present<UnboundAttr>(binding);
  });
}

//===----------------------------------------------------------------------===//
// Equality
//===----------------------------------------------------------------------===//

bool ASTType::isEqualCanon(ASTType other) const {
  // Types are uniqued in the MLIR context, so identical handles mean identical types. This also
  // makes two null types equal, while the next test makes null differ from everything else.
  if (mlirType == other.mlirType)
    return true;
  if (!mlirType || !other.mlirType)
    return false;
  // A struct's meta type is uniqued on the struct: two structs have one
  // meta type exactly when they are one, which is known without forming
  // either meta type.
  auto leftStruct = llvm::dyn_cast<StructType>(stripSugar(mlirType));
  auto rightStruct = llvm::dyn_cast<StructType>(stripSugar(other.mlirType));
  if (leftStruct && rightStruct) {
    // Two structs that differ here are not yet unequal: their parameters may differ only in sugar,
    // which the canonical comparison at the end settles.
    if (leftStruct == rightStruct)
      return true;
  } else {
    mlir::Type meta = extractMetaType();
    if (llvm::isa<StructMetaType>(meta) && meta == other.extractMetaType())
      return true;
  }
  return getCanonicalType(mlirType) == getCanonicalType(other.mlirType);
}

// The allowance works in one direction only: an unbound parameter on this side matches anything on
// the other. S[_, Int] accepts S[Bool, Int], but with the two swapped the first pair compares Bool
// with an unbound value and the answer is false.
bool ASTType::isEqualAllowingUnbound(ASTType other, SharedState &state) const {
  if (isEqualCanon(other))
    return true;
  if (getDecl(state) != other.getDecl(state))
    return false;
  llvm::ArrayRef<mlir::TypedAttr> lhs = getParamBindings();
  llvm::ArrayRef<mlir::TypedAttr> rhs = other.getParamBindings();
  // The paired walk below requires equal lengths. Lists of one declaration that differ in length
  // mean a malformed type, so this is fatal and not merely unequal.
  if (lhs.size() != rhs.size())
    brokenInvariant(
        "Type with the same decl should have consistent number of params");
  for (auto [left, right] : llvm::zip_equal(lhs, rhs)) {
    if (llvm::isa_and_present<UnboundAttr>(left))
      continue;
    // A missing value matches only another missing value, and must be dealt with here before the
    // canonical forms are asked for.
    if (!left || !right) {
      if (left != right)
        return false;
      continue;
    }
    if (getCanonicalAttr(left) != getCanonicalAttr(right))
      return false;
  }
  return true;
}

bool ASTType::isNoneType() const {
  return llvm::isa_and_present<NoneType>(stripSugar(mlirType));
}

bool ASTType::isTypeCheckErrorType() const {
  return llvm::isa_and_present<TypeCheckErrorType>(stripSugar(mlirType));
}

//===----------------------------------------------------------------------===//
// Origins
//===----------------------------------------------------------------------===//

mlir::TypedAttr ASTType::isOriginStruct(SharedState *state) const {
  // The answer is the origin held in the second parameter, not a yes or no. Null stands for every
  // type that is not the built-in Origin struct with two parameters.
  auto structType = llvm::dyn_cast_if_present<StructType>(stripSugar(mlirType));
  if (!structType || structType.getParamValues().size() != 2 ||
      !detail::isBuiltinStruct(state, structType.getSymbol(), "Origin"))
    return {};
  mlir::TypedAttr origin = structType.getParamValues()[1];
  mlir::Type originType = stripSugar(origin.getType());
  // An origin that already failed type checking gives null, so that a mistake in the user's
  // program does not run into the fatal check below.
  if (llvm::isa<TypeCheckErrorType>(originType))
    return {};
  if (!llvm::isa<OriginType>(originType))
    brokenInvariant("Origin struct should have a !lit.origin parameter");
  return origin;
}

// Accepts an origin in three forms: a value of the Origin struct yields the origin inside it, a
// value of plain origin type is returned itself, and a value whose type only canonicalises to an
// origin is wrapped. Anything else gives null. The value must not be null, as its type is read at
// once.
mlir::TypedAttr ASTType::extractOriginOf(mlir::TypedAttr value,
                                         SharedState *state) {
  if (mlir::TypedAttr origin = ASTType(value.getType()).isOriginStruct(state))
    return origin;
  if (llvm::isa<OriginType>(value.getType()))
    return value;
  mlir::Type canonical = getCanonicalType(value.getType());
  if (!llvm::isa<OriginType>(canonical))
    return {};
  // The rebind gives the result the canonical origin type, so callers that test for OriginType
  // directly recognise it.
  return ParamOperatorAttr::get(POC::rebind, {value}, canonical);
}

mlir::Type ASTType::getNonmaterializableTarget(SharedState &state) const {
  ASTDecl *decl = getDecl(state);
  if (!decl) {
    // Function literals have no declaration, but they do have a target: the type of the symbol
    // constant they stand for.
    if (auto literal = llvm::dyn_cast_if_present<FnLiteralTypeGeneratorType>(
            stripSugar(mlirType)))
      return literal.getSymbolConstantAttr().getType();
    return {};
  }
  // The type is then itself a struct's meta type, for which getDecl still finds the struct. The
  // struct's target is not handed on to it.
  if (llvm::isa<StructMetaMetaType>(extractMetaType()))
    return {};
  auto op = llvm::dyn_cast_if_present<StructDeclOp>(decl->getOp());
  if (!op || !op.getNonmaterializableTarget())
    return {};
  return *op.getNonmaterializableTarget();
}

//===----------------------------------------------------------------------===//
// References, lists and packs
//===----------------------------------------------------------------------===//

mlir::Type ASTType::getReferenceElementType() const {
  auto ref = llvm::dyn_cast_if_present<RefType>(stripSugar(mlirType));
  return ref ? ref.getElementType() : mlir::Type();
}

// For an argument x this makes a reference whose origin is a parameter named x followed by a
// backquote, with isMutable stored in the type of that origin. The type must not be null, since
// the context is taken from it.
mlir::Type ASTType::getRefForArgument(llvm::StringRef name,
                                      bool isMutable) const {
  mlir::MLIRContext *context = mlirType.getContext();
  // The backquote keeps the name apart from every source identifier.
  std::string originName = (name + "`").str();
  auto origin =
      ParamDeclRefAttr::get(originName, OriginType::get(context, isMutable));
  return RefType::get(mlirType, origin, 0u);
}

/// Whether the bindings of `type` are one per `Kinds`, each of that kind
/// once sugar is stripped.
template <typename... Kinds> static bool matchesBindings(mlir::Type type) {
  llvm::ArrayRef<mlir::TypedAttr> bindings = ASTType(type).getParamBindings();
  // The length test must come first: it keeps the index below in range for every kind.
  if (bindings.size() != sizeof...(Kinds))
    return false;
  size_t index = 0;
  // The fold runs from left to right and stops at the first mismatch, so the order of Kinds has to
  // be the order of the bindings.
  return (... && [&] {
    mlir::TypedAttr binding = bindings[index++];
    return binding && llvm::isa<Kinds>(stripSugar(binding.getType()));
  }());
}

static bool matchesVariadicList(mlir::Type type) {
  if (!matchesBindings<StructType, OriginType, StructType, TraitType,
                       StructType>(type))
    return false;
  // Binding 4 may be read only after the match above. Its first field has to be a known SIMD
  // constant, because getVariadicListInfo turns that field into a bool without testing it again.
  auto flags = sugarDynCast<LITStructAttr>(ASTType(type).getParamBindings()[4]);
  return flags && !flags.getValues().empty() &&
         sugarDynCast<SIMDAttr>(flags.getValues().front().second);
}

static bool matchesVariadicPack(mlir::Type type) {
  return matchesBindings<StructType, OriginType, StructType, AnyTraitType,
                         ParamListType, StructType, StructType>(type);
}

// Asks without risk of a fatal error what getVariadicListInfo insists on. A reference answers
// false, so callers strip the reference first. The pack version below works in the same way.
bool ASTType::hasVariadicListShape() const {
  return mlirType && !llvm::isa<RefType>(mlirType) &&
         matchesVariadicList(mlirType);
}

bool ASTType::hasVariadicPackShape() const {
  return mlirType && !llvm::isa<RefType>(mlirType) &&
         matchesVariadicPack(mlirType);
}

ASTType::ParameterListInfo
ASTType::getParameterListInfo(SharedState *state) const {
  // Other types give an empty result, which callers notice by its null element type. Once the name
  // has matched one of the two built-in structs, a wrong parameter layout is fatal.
  auto structType = llvm::dyn_cast_if_present<StructType>(stripSugar(mlirType));
  if (!structType ||
      (!detail::isBuiltinStruct(state, structType.getSymbol(),
                                "ParameterList") &&
       !detail::isBuiltinStruct(state, structType.getSymbol(), "TypeList")))
    return {};
  llvm::ArrayRef<mlir::TypedAttr> bindings = structType.getParamValues();
  auto isTrait = [](mlir::TypedAttr binding) {
    return binding &&
           llvm::isa<TraitType, AnyTraitType>(stripSugar(binding.getType()));
  };
  if (bindings.size() != 2 || !isTrait(bindings[0]) || !bindings[1] ||
      !llvm::isa<ParamListType>(stripSugar(bindings[1].getType())))
    brokenInvariant("Not a VariadicList struct?");
  return {ASTType(bindings[0]).getMlirType(), bindings[1]};
}

ASTType::VariadicListInfo ASTType::getVariadicListInfo() const {
  if (llvm::isa<RefType>(mlirType))
    brokenInvariant("looking at a RefType not a VariadicList");
  if (!matchesVariadicList(mlirType))
    brokenInvariant("Not a VariadicList struct?");
  // The shape was checked above, so neither the flag struct nor its first field can be null here.
  // Binding 1 is the origin, binding 3 the element type and binding 4 holds the flag.
  llvm::ArrayRef<mlir::TypedAttr> bindings = getParamBindings();
  auto flags = sugarDynCast<LITStructAttr>(bindings[4]);
  auto flag = sugarDynCast<SIMDAttr>(flags.getValues().front().second);
  return {ASTType(bindings[3]).getMlirType(), bindings[1], flag.getAsBool()};
}

static llvm::ArrayRef<mlir::TypedAttr> getVariadicPackBindings(mlir::Type t) {
  if (llvm::isa<RefType>(t))
    brokenInvariant("looking at a RefType not a VariadicPack");
  if (!matchesVariadicPack(t))
    brokenInvariant("Not a VariadicPack struct?");
  return ASTType(t).getParamBindings();
}

ASTType::VariadicPackInfo ASTType::getVariadicPackInfo() const {
  llvm::ArrayRef<mlir::TypedAttr> bindings = getVariadicPackBindings(mlirType);
  // The values are given by position, with binding 6 ahead of binding 5. Reordering the fields of
  // VariadicPackInfo requires the same change here.
  return {bindings[4], bindings[6], bindings[5]};
}

// Builds a reference pack type from the element list in binding 4 and the origin in binding 1. A
// wrong overall shape is fatal, but an element list that the pack type rejects is reported as a
// diagnostic and gives null, which the caller has to handle.
mlir::Type ASTType::getVariadicPackInfo(SharedState &state) const {
  llvm::ArrayRef<mlir::TypedAttr> bindings = getVariadicPackBindings(mlirType);
  mlir::MLIRContext *context = mlirType.getContext();
  mlir::TypedAttr addressSpace =
      mlir::IntegerAttr::get(mlir::IndexType::get(context), 0);
  // The element list comes from the library's declaration, which may list
  // values instead of types: report that and answer no pack.
  auto emitError = [&] {
    ASTDecl *decl = getDecl(state);
    mlir::Location loc = decl ? state.translateLocation(decl->getLoc())
                              : mlir::UnknownLoc::get(context);
    return mlir::emitError(loc) << "malformed 'VariadicPack': ";
  };
  return RefPackType::getChecked(emitError, context, bindings[4], bindings[1],
                                 addressSpace);
}

// The first parameter of the dictionary is taken as the value type. A type without bindings is
// fatal, so code that must not stop checks getParamBindings beforehand, as printArguments does.
ASTType ASTType::getKwargsDictValueType() const {
  llvm::ArrayRef<mlir::TypedAttr> bindings = getParamBindings();
  if (bindings.empty())
    brokenInvariant("keyword dictionary without parameters");
  return ASTType(bindings[0]);
}

ASTType ASTType::getKwargsDictRefValueType() const {
  return ASTType(getReferenceElementType()).getKwargsDictValueType();
}

ASTType ASTType::getSignatureUserResultType() const {
  auto generator = FnOrFnLiteralTypeGeneratorType::get(mlirType);
  FuncType function = generator.getFuncType();
  // A result returned through memory leaves the result list empty.
  llvm::ArrayRef<mlir::Type> results = function.getResults();
  // The qualifier is needed: inside this member the plain name would find the member itself
  // instead of the free function. That function receives a null type when the result list is
  // empty, and the arguments in any case.
  return LIT::getSignatureUserResultType(generator, function.getArguments(),
                                         results.empty() ? mlir::Type()
                                                         : results.front());
}

// Drops the parameters that still refer to a generator input by index and keeps the others. S[Int,
// #0], with #0 such a reference, becomes S[Int, _].
ASTType ASTType::getWithUnknownParametersReplaced(SharedState &state) const {
  auto fallback = [&] {
    ASTType withoutParameters = getWithoutParameters(state);
    return withoutParameters ? withoutParameters : *this;
  };
  auto structType = llvm::dyn_cast_if_present<StructType>(stripSugar(mlirType));
  if (!structType)
    return fallback();
  ParamIndexRefAttrFinder finder;
  llvm::SmallVector<mlir::TypedAttr> bindings;
  bool keptOne = false;
  for (mlir::TypedAttr binding : structType.getParamValues()) {
    if (!binding || !finder.findOneReference(binding)) {
      bindings.push_back(binding);
      keptOne = true;
      continue;
    }
    mlir::Type type = binding.getType();
    // The type of the binding can contain an index reference too, and an unbound value of that
    // type would bring the reference back. An unbound type takes its place.
    if (finder.findOneReference(type))
      type = ParamType::get(UnboundAttr::get(TypeType::get(type.getContext())));
    bindings.push_back(UnboundAttr::get(type));
  }
  // Nothing was kept, either because each binding held a reference or because there were none, so
  // the fully unbound form is used.
  if (!keptOne)
    return fallback();
  ASTDecl *decl = getDecl(state);
  if (!decl)
    return *this;
  return getStructDeclOp(decl).bindReference(bindings);
}

/// Origins that name a place the program can refer to at run time.
static bool isMaterializableOrigin(mlir::TypedAttr origin) {
  origin = OriginType::stripMutCastAndRebind(origin);
  // A field origin is judged by its base, so the origin of a.b.c is judged by that of a. Each base
  // may be wrapped in casts again, hence the repeated stripping.
  while (auto field = sugarDynCast<OriginFieldAttr>(origin))
    origin = OriginType::stripMutCastAndRebind(field.getBase());
  mlir::TypedAttr stripped = SugarAttr::strip(origin);
  return llvm::isa<StaticOriginAttr, AnyOriginAttr, ParamDeclRefAttr,
                   ImplicitOriginRefAttr, InteriorOriginAttr>(stripped);
}

bool ASTType::containsUnmaterializableOrigins(SharedState &state) const {
  // Every constant a statement emits asks of its type; the answer depends
  // on the uniqued type alone and is kept for the run.
  auto [entry, inserted] =
      state.getImpl().unmaterializableOriginHolders.try_emplace(
          mlirType.getAsOpaquePointer(), false);
  if (!inserted)
    return entry->second;
  // The finder lists the members of origin unions one by one, so an empty
  // union (a value that refers to nothing) is materialisable.
  entry->second = llvm::any_of(
      state.getOriginFinder().findOriginsIn({getCanonicalType(mlirType)}, {}),
      [](mlir::TypedAttr origin) { return !isMaterializableOrigin(origin); });
  return entry->second;
}

// Origins and origin sets count outright, and otherwise only a struct without fields does. A
// struct that has no declaration is fatal here, unlike in the queries that return the type
// unchanged.
bool ASTType::isSingleton(SharedState &state) const {
  mlir::Type stripped = stripSugar(mlirType);
  if (llvm::isa<OriginType, OriginSetType>(stripped))
    return true;
  if (!llvm::isa<StructType>(stripped))
    return false;
  ASTDecl *decl = getDecl(state);
  StructDeclOp op = getStructDeclOp(decl);
  // The field list may be read only once the body is resolved. If that fails the answer is false,
  // the same as for a struct with fields.
  if (!detail::resolveDeclBody(*decl))
    return false;
  return op.getFieldDecls().empty();
}

} // namespace Q::BROX::LIT

namespace Q::BROX {

template <unsigned char DType> bool isSIMDOf(mlir::Type type) {
  auto simd =
      llvm::dyn_cast_if_present<SIMDType>(type ? SugarAttr::strip(type) : type);
  if (!simd)
    return false;
  // An element type that is still a parameter has no resolved value and so matches no code.
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  return dtype && dtype->getCode() == DType;
}

template <unsigned char DType> bool isScalarOf(mlir::Type type) {
  if (!isSIMDOf<DType>(type))
    return false;
  // The unconditional cast relies on the test above, which has already ruled out null and types
  // that are not SIMD. A width that is not resolved yet gives false, as does any known width other
  // than 1.
  std::optional<int64_t> width =
      llvm::cast<SIMDType>(SugarAttr::strip(type)).getResolvedSize();
  return width && *width == 1;
}

// The template bodies are defined in a source file, so users elsewhere link against these
// instantiations. Asking for another code needs another pair of lines here.
template bool isSIMDOf<(unsigned char)1>(mlir::Type type);
template bool isScalarOf<(unsigned char)1>(mlir::Type type);

} // namespace Q::BROX
