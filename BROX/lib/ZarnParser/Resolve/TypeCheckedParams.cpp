//===- TypeCheckedParams.cpp - Type-checked compile-time parameter lists --===//

#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Overloads/ParamInf.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/EvaluationBudget.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

// The result and error slots are recognised by their resolved convention, not by how the entry was
// written. `getPassingKind` and `emitDefault` both rely on this test, so such an entry is passed
// implicitly and never needs a default.
bool isImplicitResultSlot(const ParsedArgument &entry) {
  return entry.resolvedConvention == ArgConvention::byref_result ||
         entry.resolvedConvention == ArgConvention::byref_error;
}

} // namespace

// The result-slot test has to come before the switch: a slot also carries some `kwArgHandling`,
// and reading that first would give it an ordinary passing kind. The switch has no `default`, so
// that the compiler can warn about an enumerator that is not handled, and a value outside the
// enumeration ends in the fatal error.
PassingKind Q::BROX::LIT::getPassingKind(const ParsedArgument &entry) {
  if (isImplicitResultSlot(entry))
    return PassingKind::implicit;
  switch (entry.kwArgHandling) {
  case ParsedArgument::Inferred:
    return PassingKind::inferred;
  case ParsedArgument::PositionalOnly:
    return PassingKind::pos;
  case ParsedArgument::PositionalOrKeyword:
    return PassingKind::pos_or_kw;
  case ParsedArgument::KeywordOnly:
    return PassingKind::kw;
  }
  llvm::report_fatal_error("unhandled KWArgHandling");
}

/// The builtin collection a variadic parameter of element type `written`
/// stands for: "ParameterList" of values of a type, else "TypeList" of
/// types of a trait, with the parameters inferred from the element. Null
/// after a report, with `variadicKind` reset when the element itself
/// failed.
static ASTType typeVariadicParameter(ParsedArgument &p, ASTType written,
                                     TypeCheckedParamList &list,
                                     VariadicKind &variadicKind) {
  // The work goes in two rounds of `addImplicitTypeParams`. The first opens up the element type,
  // with its new parameters appended as implicit ones; the second opens up the finished collection
  // type, with its new parameters inferred. In between, the element is bound into the collection's
  // own signature.
  ASTDecl &decl = list.getDecl();
  SharedState &state = decl.getState();
  ASTType element = addImplicitTypeParams(p.name, written, list,
                                          /*isVariadic=*/true, p.loc,
                                          /*expandGenerators=*/true);
  // Clearing both the entry's `vararg` and the caller's `variadicKind` makes the rest of `create`
  // treat the entry as a plain parameter. The caller read its copy before this call, so resetting
  // the entry alone would leave the two in disagreement.
  if (!element) {
    p.vararg = ParsedArgument::NotVararg;
    variadicKind = VariadicKind::not_vararg;
    return {};
  }
  // The choice looks one level up, at the type of the element. If the element is a struct type,
  // its metatype is a `StructMetaType`, so the arguments are values of it and "ParameterList" is
  // used. An element with no metatype, or with one not named here, is taken to constrain types and
  // gets "TypeList".
  mlir::Type meta = SugarAttr::strip(element.extractMetaType());
  bool ofValues =
      llvm::isa_and_nonnull<StructMetaType, NonStructTypeType, TraitType>(meta);
  ASTType collection = state.lookupBuiltinType(
      ofValues ? "ParameterList" : "TypeList", decl, p.loc);
  if (collection.isTypeCheckErrorType())
    return collection;
  ASTDecl *collectionDecl = collection.getDecl(state);
  auto structOp =
      collectionDecl ? collectionDecl->getOpAs<StructDeclOp>() : StructDeclOp();
  // The bindings below name exactly two parameters, the element ("type" or "Trait") and "values".
  // A library struct of another shape could not take them, so it is reported before any binding is
  // built.
  if (!structOp || structOp.getSignature().getParamTypes().size() != 2) {
    state.emitError(p.loc, "malformed ParameterList");
    p.vararg = ParsedArgument::NotVararg;
    return {};
  }
  mlir::MLIRContext *context = structOp.getContext();
  SyntheticNode site(p.loc, AnyValue());
  // Without a written type expression the bindings are attributed to a synthetic node at the
  // parameter's location. `site` lives on the stack, so neither it nor `bindings` may be kept
  // beyond this function.
  ParamBindings bindings(decl, p.typeExpr ? p.typeExpr : &site);
  bindings.add(&site, PValue(element.getPValue()),
               mlir::StringAttr::get(context, ofValues ? "type" : "Trait"));
  // "values" is deliberately bound to an unbound attribute: the element is known at the
  // declaration, but the arguments come with each use.
  bindings.add(&site, PValue(UnboundAttr::get(UnresolvedType::get(context))),
               mlir::StringAttr::get(context, "values"));
  ASTType specialized = ParamInf::inferStructType(
      structOp, bindings, collectionDecl, &list.getDeferredTypingContext());
  // This failure gives the error type, not null. `create` passes null on as a failed list, while
  // an error type travels through its later steps as the parameter's type.
  if (!specialized)
    return state.getTypeCheckErrorType();
  // `isVariadic` is false here although the parameter is variadic, because the inputs now opened
  // belong to the collection, not to the element. They therefore join the inferred group and go
  // through `checkDependencies`, which has its own message for a `ParamListType` whose element
  // type is not inferred.
  return addImplicitTypeParams(p.name, specialized, list, /*isVariadic=*/false,
                               p.loc,
                               /*expandGenerators=*/true);
}

TypeCheckedParamList::TypeCheckedParamList(ASTDecl &decl)
    : decl(&decl), state(&decl.getState()) {}

std::optional<TypeCheckedParamList>
TypeCheckedParamList::create(ParsedParamList &parsed, ASTDecl &decl) {
  // `params`, `names`, `passingKinds`, `variadicKinds`, `defaults` and `locations` are parallel:
  // index i describes the same parameter in all six. Any code that adds to one must add to the
  // others at the same position.
  TypeCheckedParamList list(decl);
  // The constraints are only stored at this point. They may mention any parameter of the list, so
  // `emitBodyConstraints` evaluates them after the loop has declared all of them.
  list.parsedConstraints.assign(parsed.constraints.begin(),
                                parsed.constraints.end());
  SharedState &state = decl.getState();
  // The emitter records into `list.deferred` what it cannot decide while it emits types and
  // defaults; `emitBodyConstraints` goes through those items later.
  IREmitter emitter(decl, EC_TypeSpecification, &list.deferred);
  // Defaults paired with the parsed entries: implicit parameters shift the
  // list's own positions, and the ordering check must not see them.
  llvm::SmallVector<mlir::TypedAttr, 3> entryDefaults;
  // An error sets this flag and the loop goes on, so that one run can report problems in several
  // parameters. The list is given up only at the end.
  bool failed = false;

  for (unsigned i = 0, e = parsed.params.size(); i != e; ++i) {
    ParsedArgument &p = parsed.params[i];
    ASTType type;
    if (!p.typeExpr) {
      state.emitError(p.loc, "parameters must always have a type");
      p.erroneous = true;
    } else {
      // Open parameters of the type become implicit parameters below.
      type = emitter.emitExprType(p.typeExpr, /*allowUnbound=*/true);
    }
    // The error type stands in for the missing one so that the parameter is still declared and
    // later entries can name it. Dropping the variadic marking keeps the code below from looking
    // for a collection of a type that does not exist.
    if (!type) {
      type = state.getTypeCheckErrorType();
      p.vararg = ParsedArgument::NotVararg;
      failed = true;
    }
    if (p.vararg == ParsedArgument::PackVararg)
      llvm::report_fatal_error("parameters may not be variadic packs");
    // This is read after the reset above, so a failed type yields a non-variadic kind. It is
    // passed by reference to `typeVariadicParameter`, which may reset it once more.
    VariadicKind variadicKind = p.getVariadicKind();
    if (p.vararg == ParsedArgument::PosVararg && !type.isTypeCheckErrorType())
      type = typeVariadicParameter(p, type, list, variadicKind);

    // The implicit parameters enter the list before the parameter itself is appended, so they
    // precede it and its type may refer to them. Generators are not expanded: a parameter declared
    // with a generator type keeps that type.
    ASTType checked = type ? addImplicitTypeParams(p.name, type, list,
                                                   /*isVariadic=*/false, p.loc,
                                                   /*expandGenerators=*/false)
                           : ASTType();
    if (!checked) {
      checked = state.getTypeCheckErrorType();
      failed = true;
    }

    // The parameter's type must be final here, since the default is converted to it. Its name is
    // not registered until the end of the iteration, so a default sees the parameters before it
    // but not its own.
    mlir::TypedAttr defaultValue = emitDefault(
        parsed.params, i, checked, entryDefaults, emitter, EC_DefaultParameter);
    entryDefaults.push_back(defaultValue);
    list.defaults.push_back(defaultValue);

    if (p.convention != ParsedArgument::Unspec) {
      state.emitError(p.loc, "parameters must always be passed by-value");
      failed = true;
    }

    // The declaration carries the mangled name, while `list.names` keeps the written one.
    // References are matched by the mangled name and diagnostics show the written name, as
    // `checkDependencies` does.
    auto paramDecl =
        ParamDeclAttr::get(decl.mangleUserDefinedParamName(p.name), checked);
    list.params.push_back(paramDecl);
    list.locations.push_back(p.loc);
    list.passingKinds.push_back(getPassingKind(p));
    list.names.push_back(p.name);
    list.variadicKinds.push_back(variadicKind);

    DeclValue value;
    if (auto ref = llvm::dyn_cast<mlir::TypedAttr>(
            mlir::Attribute(ParamDeclRefAttr::get(paramDecl))))
      value = ref;
    // Declaring inside the loop is what lets the type and default of the next entry refer to this
    // parameter. Moving it after the loop would leave such references unresolved.
    ASTDecl *declared = state.getDeclResolver().addFullyResolvedDecl(
        value, p.name, p.loc, &decl);
    state.notifyListenerOnParameterDecl(*declared, p.loc);
  }

  if (failed)
    return std::nullopt;
  return list;
}

namespace {

/// The implicit parameters one call of `addImplicitTypeParams` creates,
/// kept apart until they go into the list as one block. Each new parameter
/// stands, in the types of the inputs after it, for the input it replaces.
class ImplicitParamBuilder {
public:
  ImplicitParamBuilder(mlir::StringAttr owner, TypeCheckedParamList &list,
                       bool isVariadic, llvm::SMLoc loc)
      : owner(owner), list(list), decl(list.getDecl()), state(decl.getState()),
        isVariadic(isVariadic), loc(loc),
        evaluator(state.getParameterEvaluator()) {}

  /// Adds the parameter for the open input `inputName` of type `inputType`
  /// and answers its reference.
  ParamDeclRefAttr add(mlir::StringAttr inputName, mlir::Type inputType);

  /// Rewrites `constraints` with the new parameters into the list's body
  /// constraints.
  void copyConstraints(llvm::ArrayRef<ConstraintAttr> constraints);

  llvm::ArrayRef<mlir::TypedAttr> getRefs() const { return refs; }
  bool failed() const { return hasFailed; }

  /// Inserts the new parameters into the list: after its leading inferred
  /// parameters, or at its end for the element of a variadic parameter.
  template <typename P, typename N, typename K, typename V, typename D,
            typename L>
  void insertInto(P &toParams, N &toNames, K &toPassingKinds,
                  V &toVariadicKinds, D &toDefaults, L &toLocations);

private:
  /// Reports the first reference in `type` to a parameter that is not
  /// inferred; an implicit parameter can only be inferred from what it
  /// depends on when that is inferred too.
  mlir::Type checkDependencies(mlir::Type type);

  mlir::StringAttr owner;
  // The new parameters are not in this list until `insertInto` runs. Code that looks up a
  // reference before then has to search `params` as well.
  TypeCheckedParamList &list;
  ASTDecl &decl;
  SharedState &state;
  bool isVariadic;
  llvm::SMLoc loc;
  // Holds one index binding per parameter made, in input order, so that binding i is `refs[i]`.
  // Types and constraints of the generator or struct refer to inputs by index and are rewritten
  // through it.
  ParameterEvaluator evaluator;
  // Once set it stays set. `addImplicitTypeParams` tests it before it binds `refs` and again
  // before it returns.
  bool hasFailed = false;

  /// The new parameters and their references, in order; their names are
  /// their declarations', their passing kind follows `isVariadic`, and they
  /// have no variadic kind, default or location.
  llvm::SmallVector<ParamDeclAttr, 4> params;
  llvm::SmallVector<mlir::TypedAttr, 4> refs;
};

} // namespace

// Each reference is looked up in three places in turn: the parameters of this block, the list
// built so far, and the scopes around the declaration. For `[n: Int, v: Vec[n]]` with `n`
// positional, an open input of `Vec` whose type uses `n` finds it in the list with kind `pos` and
// is reported; were `n` inferred, it would pass.
mlir::Type ImplicitParamBuilder::checkDependencies(mlir::Type type) {
  llvm::SmallVector<ParamDeclRefAttr, 4> used;
  state.collectParamRefsInType(type, used);
  for (ParamDeclRefAttr ref : used) {
    mlir::StringAttr refName = ref.getName();
    // The parameters made so far are inferred: only a variadic element's
    // are implicit, and its dependencies are not checked.
    if (llvm::any_of(params, [&](ParamDeclAttr param) {
          return param.getName() == refName;
        }))
      continue;
    // Left empty when the list does not hold the name, which is different from finding it with a
    // kind that is not inferred: only the empty case goes on to the lookup in the declaration.
    std::optional<PassingKind> kind;
    mlir::StringAttr shownName = refName;
    for (auto [param, passing, written] :
         llvm::zip(list.getParams(), list.getPassingKinds(), list.getNames()))
      if (param.getName() == refName) {
        kind = passing;
        shownName = written;
        break;
      }
    if (kind) {
      if (*kind == PassingKind::inferred)
        continue;
      if (auto paramList = llvm::dyn_cast<ParamListType>(type))
        state.emitError(loc, "element type parameter ")
            << ASTType(paramList.getElementType())
            << " must be an 'inferred' parameter";
      else
        state.emitError(loc, "inferred parameter of type ")
            << ASTType(type) << " cannot depend on non-inferred parameter "
            << shownName;
      hasFailed = true;
      return state.getTypeCheckErrorType();
    }
    if (decl.lookupParamReference(ref).index >= 0)
      continue;
    state.emitError(loc, "INTERNAL ERROR: inferred parameter of type ")
        << ASTType(type) << " depends on unresolved parameter " << refName
        << "; please file a compiler bug";
    return state.getTypeCheckErrorType();
  }
  return type;
}

ParamDeclRefAttr ImplicitParamBuilder::add(mlir::StringAttr inputName,
                                           mlir::Type inputType) {
  // The input's type may mention earlier inputs by index; this swaps in the parameters already
  // made for them. Inputs must therefore be added in order. If input 1 has a type that uses input
  // 0, that type now uses `refs[0]`.
  mlir::Type type = evaluator.replace(inputType);
  if (!type) {
    // The input's type does not survive the substitution: nothing the
    // parameter could be inferred as.
    hasFailed = true;
    type = state.getTypeCheckErrorType();
  } else if (!isVariadic) {
    type = checkDependencies(type);
  }
  // The name joins owner and input, so input `size` of parameter `v` becomes `v.size` before
  // mangling, and an input without a name gives `v.`. A parameter is made even after a failure, so
  // that later inputs keep their index.
  auto param = ParamDeclAttr::get(
      decl.mangleParamName(
          (owner.getValue() + "." + (inputName ? inputName.getValue() : ""))
              .str()),
      type);
  auto ref = ParamDeclRefAttr::get(param);
  params.push_back(param);
  refs.push_back(ref);
  // Must follow every parameter made, as the binding's position is the input's index. Skipping one
  // would shift all later substitutions.
  evaluator.appendIndexBinding(ref);
  return ref;
}

void ImplicitParamBuilder::copyConstraints(
    llvm::ArrayRef<ConstraintAttr> constraints) {
  // Runs after the inputs have been added, because a constraint may mention any of them. Location
  // and message are kept, so a later report still points at the generator's own constraint.
  llvm::SmallVector<ConstraintAttr, 4> copied;
  for (ConstraintAttr constraint : constraints) {
    mlir::TypedAttr proposition =
        evaluator.replace(constraint.getProposition());
    if (!proposition)
      llvm::report_fatal_error(
          "a generator's body constraint does not survive binding its inputs");
    copied.push_back(ConstraintAttr::get(proposition, constraint.getLoc(),
                                         constraint.getMessage()));
  }
  list.addBodyConstraints(copied);
}

template <typename P, typename N, typename K, typename V, typename D,
          typename L>
void ImplicitParamBuilder::insertInto(P &toParams, N &toNames,
                                      K &toPassingKinds, V &toVariadicKinds,
                                      D &toDefaults, L &toLocations) {
  // With a list of kinds `inferred, pos`, two new parameters go in at 1 and give `inferred,
  // inferred, inferred, pos`. For a variadic element they go in at 2, just before the variadic
  // parameter that `create` appends next. The position is computed once, before `toPassingKinds`
  // changes, and used for all six arrays.
  size_t at = toParams.size();
  if (!isVariadic) {
    at = 0;
    while (at != toPassingKinds.size() &&
           toPassingKinds[at] == PassingKind::inferred)
      ++at;
  }
  size_t count = params.size();
  toParams.insert(toParams.begin() + at, params.begin(), params.end());
  auto names = llvm::map_range(
      params, [](ParamDeclAttr param) { return param.getName(); });
  toNames.insert(toNames.begin() + at, names.begin(), names.end());
  toPassingKinds.insert(toPassingKinds.begin() + at, count,
                        isVariadic ? PassingKind::implicit
                                   : PassingKind::inferred);
  toVariadicKinds.insert(toVariadicKinds.begin() + at, count,
                         VariadicKind::not_vararg);
  toDefaults.insert(toDefaults.begin() + at, count, mlir::TypedAttr());
  toLocations.insert(toLocations.begin() + at, count, llvm::SMLoc());
}

ASTType Q::BROX::LIT::addImplicitTypeParams(mlir::StringAttr name, ASTType type,
                                            TypeCheckedParamList &list,
                                            bool isVariadic, llvm::SMLoc loc,
                                            bool expandGenerators) {
  // Null is passed through, so a caller can chain calls and test only the last result. A type with
  // nothing open adds no parameters and is returned as it came, sugar included, since `stripped`
  // serves only for the case distinction.
  if (!type)
    return {};
  SharedState &state = list.getDecl().getState();
  mlir::MLIRContext *context = state.getContext();
  mlir::Type stripped = SugarAttr::strip(type.getMlirType());
  ImplicitParamBuilder builder(name, list, isVariadic, loc);
  ASTType result = type;

  // Adds one parameter per input of `generator`, named after the entries of
  // its parameter list.
  auto addInputs = [&](GeneratorType generator) {
    PogListAttr inputList = generator.getParamListAttrs();
    for (auto [index, input] : llvm::enumerate(generator.getInputParamTypes()))
      builder.add(inputList ? inputList.getName(index) : mlir::StringAttr(),
                  input);
  };

  if (auto fnGenerator = llvm::dyn_cast<FnTypeGeneratorType>(stripped)) {
    // For a function type only an unbound set of capture origins is opened, as a single parameter
    // named `__origins__`. This case comes before the general generator case, so the function
    // type's own inputs are left as they are.
    mlir::TypedAttr origins = fnGenerator.getBody().getCaptureOrigins();
    if (auto unbound = llvm::dyn_cast_if_present<UnboundAttr>(origins)) {
      ParamDeclRefAttr ref = builder.add(
          mlir::StringAttr::get(context, "__origins__"), unbound.getType());
      if (!builder.failed())
        result = ASTType(fnGenerator.getWithCaptureOrigins(ref));
    }
  } else if (auto generator = llvm::dyn_cast<GeneratorType>(stripped);
             generator && expandGenerators) {
    // The generator is replaced by its body with each input bound to its new parameter. The
    // constraints must be copied first: the instantiated body no longer states them, so the list
    // has to carry them. A specialization that fails gives a null result.
    addInputs(generator);
    if (!builder.failed()) {
      builder.copyConstraints(generator.getBodyConstraints());
      GeneratorType specialized = generator.getSpecializedGenerator(
          builder.getRefs(), &state.getEvaluationContext(),
          state.translateLocation(loc));
      result =
          specialized ? ASTType(specialized.getInstantiatedBody()) : ASTType();
    }
  } else if (auto param = llvm::dyn_cast<ParamType>(stripped);
             param && llvm::isa<GeneratorType>(param.getParam().getType())) {
    // Here the type is itself a compile-time value with open inputs, so it is bound as an
    // attribute instead of being instantiated.
    auto paramGenerator = llvm::cast<GeneratorType>(param.getParam().getType());
    addInputs(paramGenerator);
    if (!builder.failed()) {
      builder.copyConstraints(paramGenerator.getBodyConstraints());
      // Every constraint is marked as discharged because `copyConstraints` has just moved the
      // obligation to the list, where the new parameters have to satisfy it.
      llvm::SmallVector<bool, 4> discharged(
          paramGenerator.getBodyConstraints().size(), true);
      mlir::TypedAttr bound = BindParamsAttr::get(
          context, param.getParam(), builder.getRefs(),
          mlir::DenseBoolArrayAttr::get(context, discharged),
          &state.getEvaluationContext());
      result = bound ? ASTType(bound) : ASTType();
    }
  } else {
    // Null means that there was nothing to bind or that an input failed. Both callers then leave
    // `result` alone, and the `failed` test at the end tells the two apart.
    auto bindStruct = [&](StructMetaType meta) -> StructMetaType {
      TypeSignatureType signature = meta.getSignature();
      if (!signature || signature.getParamTypes().empty())
        return {};
      PogListAttr inputList = signature.getParamListAttrs();
      for (auto [index, input] : llvm::enumerate(signature.getParamTypes()))
        builder.add(inputList.getName(index), input);
      if (builder.failed())
        return {};
      return meta.bindUnbound(builder.getRefs());
    };
    // Two forms reach the struct: a type whose metatype is a struct's, and a type that is such a
    // metatype itself. The result is wrapped to match, the struct type in the first case and the
    // metatype in the second.
    if (auto meta = llvm::dyn_cast_if_present<StructMetaType>(
            SugarAttr::strip(type.extractMetaType()))) {
      if (StructMetaType bound = bindStruct(meta))
        result = ASTType(bound.getType());
    } else if (auto meta = llvm::dyn_cast<StructMetaType>(stripped)) {
      if (StructMetaType bound = bindStruct(meta))
        result = ASTType(mlir::Type(bound));
    }
  }

  // This also runs after a failure, so that the parameters made so far still enter all six arrays
  // together; the caller learns of the failure from the null result.
  builder.insertInto(list.params, list.names, list.passingKinds,
                     list.variadicKinds, list.defaults, list.locations);
  if (builder.failed())
    return {};
  return result;
}

mlir::TypedAttr
Q::BROX::LIT::emitDefault(llvm::MutableArrayRef<ParsedArgument> entries,
                          unsigned index, ASTType type,
                          llvm::ArrayRef<mlir::TypedAttr> defaultsSoFar,
                          IREmitter &emitter, ExprContext context) {
  // There are three kinds of answer: the value, an `UnknownAttr` where an error was reported or a
  // placeholder is needed, and null for no default. `UnknownAttr` is not null, so the ordering
  // check counts such an entry as optional when it looks at later ones.
  if (index >= entries.size())
    llvm::report_fatal_error("default of an entry past the list");
  ParsedArgument &p = entries[index];
  SharedState &state = emitter.getSharedState();

  if (p.initExpr) {
    llvm::SmallVector<ParamDeclRefAttr, 4> refs;
    state.collectParamRefsInType(type, refs);
    PValue result;
    // With no parameter in the declared type, the default can be converted to it at once.
    if (refs.empty()) {
      result = emitter.emitExprPValue(p.initExpr, context, type);
    } else {
      AnyValue value = emitter.emitExpr(p.initExpr, context);
      CValue concrete;
      // An overload set or an initializer has no concrete type of its own, so it is emitted
      // against the declared type even though that type still has open parameters.
      if (value.isNull() || value.getIfOverloadSetUValue() ||
          value.getIfInitializerUValue())
        concrete = emitter.emitExprCValue(p.initExpr, context, type);
      else
        concrete = emitter.emitCValue({value, p.initExpr}, context);
      // The value keeps its own type: the declared one depends on
      // parameters that have no values yet.
      result = emitter.emitPValue({AnyValue(concrete), p.initExpr}, context);
    }
    if (result &&
        checkComptimeValueSize(state, result.get(), p.initExpr->getLoc(),
                               p.initExpr->getRange()))
      return result.get();
    p.erroneous = true;
    return UnknownAttr::get(type);
  }

  // Only entries that have a default already are examined: for entry 2 of a list being built,
  // `defaultsSoFar` holds two items and j takes 0 and 1. Inferred entries do not count, so `[T =
  // Int inferred, n]` leaves `n` free to be required.
  bool earlierOptional = false;
  for (unsigned j = 0,
                e = std::min<size_t>(entries.size(), defaultsSoFar.size());
       j != e && !earlierOptional; ++j)
    earlierOptional = j != index &&
                      entries[j].kwArgHandling != ParsedArgument::Inferred &&
                      defaultsSoFar[j];

  // A variadic entry may follow an optional one, as it can take no arguments at all. It gets a
  // placeholder default instead of the ordering error below.
  if (p.isVariadic() && earlierOptional)
    return UnknownAttr::get(state.getNoneType());
  // These entries are not filled by position, so a missing default is allowed wherever they stand.
  if (p.kwArgHandling == ParsedArgument::Inferred ||
      p.kwArgHandling == ParsedArgument::KeywordOnly || isImplicitResultSlot(p))
    return {};
  if (!earlierOptional)
    return {};
  const char *word = context == EC_DefaultParameter ? "parameter" : "argument";
  {
    ZarnInflightDiag diag = state.emitError(p.loc, "required ");
    diag << "positional"
         << " " << word << " follows optional "
         << "positional"
         << " " << word << "; change the ordering";
    if (p.typeExpr)
      diag << p.typeExpr->getRange();
  }
  // For `(a = 1, b, c)`, `b` is reported and gets an unknown default, and `c` is then reported
  // too, because `a` still counts as optional before it.
  p.erroneous = true;
  return UnknownAttr::get(type);
}

void TypeCheckedParamList::emitBodyConstraints() {
  IREmitter emitter(*decl, EC_RequiresClause, &deferred);
  // A constraint that fails is reported and skipped, so the remaining ones are still checked. Each
  // one that succeeds becomes a known assumption of the declaration at once, which makes it
  // available to the deferred checks below.
  for (const ParsedConstraint &parsed : parsedConstraints) {
    RValue value =
        emitter.emitExprScalarBool(parsed.propExpr, EC_RequiresClause);
    if (value.isNull()) {
      state->emitError(parsed.loc, "failed to emit constraint expression");
      continue;
    }
    PValue comptime = value.getIfPValue();
    if (!comptime) {
      emitter.emitErrorForDynamicValueInParameter(parsed.loc);
      continue;
    }
    auto constraint = ConstraintAttr::get(
        deShortCircuitCond(comptime.get()),
        mlir::LocationAttr(state->translateLocation(parsed.loc)),
        parsed.message);
    constraints.push_back(constraint);
    decl->insertKnownAssumptions(constraint);
  }

  // This loop must come after the one above: a binding in the signature may hold only because of a
  // trailing `where` clause, and would be reported as unproven if that clause were not yet an
  // assumption.
  for (const DeferredConstraint &item : deferred.getDeferredConstraints()) {
    llvm::SmallVector<ConstraintAttr, 2> undecided;
    std::optional<ZarnInflightDiag> refuted;
    auto startDiag =
        [&](std::optional<mlir::Location> loc) -> ZarnInflightDiag & {
      // `refuted` owns the diagnostic, so the reference handed to the check stays valid until this
      // iteration ends. The item's own location is used when the check supplies none.
      return refuted.emplace(loc ? state->emitError(*loc, "")
                                 : state->emitError(item.loc, ""));
    };
    TriState outcome = canDischargeConstraintsInScope(
        *decl, PogListAttr(), item.constraint, {}, startDiag, &undecided);
    // A decided outcome needs no further report here, as the check has `startDiag` for a refuted
    // constraint. What is left is neither proved nor disproved, and the notes below name each such
    // constraint.
    if (outcome != TriState::Inconclusive)
      continue;
    ZarnInflightDiag diag = state->emitError(
        item.loc,
        "invalid bindings in signature: lacking evidence to prove correctness");
    for (ConstraintAttr constraint : undecided) {
      emitConstraintInconclusive(state->getDeclResolver(), diag, constraint);
      diag.attachNote(decl->getLoc())
          << "add a trailing 'where' clause that requires "
          << constraint.getProposition();
    }
  }
}

void TypeCheckedParamList::addImplicitParam(ParamDeclAttr param,
                                            llvm::SMLoc loc) {
  // The parameter goes at the end of all six arrays, to keep them in step. It has no written name,
  // so its declared name serves for both.
  params.push_back(param);
  names.push_back(param.getName());
  passingKinds.push_back(PassingKind::implicit);
  variadicKinds.push_back(VariadicKind::not_vararg);
  locations.push_back(loc);
  defaults.push_back({});
}

PogListAttr TypeCheckedParamList::getParamListAttr() const {
  // An element convention is set as soon as one parameter is variadic and stays empty otherwise.
  // `constraints` is read as it is now, so what `emitBodyConstraints` adds is included only if
  // that has run first.
  std::optional<ArgConvention> elementConvention;
  if (llvm::any_of(variadicKinds, [](VariadicKind k) {
        return k != VariadicKind::not_vararg;
      }))
    elementConvention = ArgConvention::read_mem;
  return PogListAttr::get(decl->getState().getContext(), names, passingKinds,
                          variadicKinds, defaults, elementConvention,
                          constraints);
}
