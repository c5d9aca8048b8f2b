//===- SignatureTypes.cpp - Argument types and reference origins ----------===//
//
// The type, convention, default, input type and declaration of each argument
// of a function signature, and the reference types of `ref` origin
// specifiers with the implicit origin parameters they need.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Overloads/ParamInf.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/ErrorHandling.h"

#include <string>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;

namespace {

// The conventions listed here are the ones for which typeCheckOneArgument wraps the argument type
// in a reference with an origin parameter of its own. `ref` and `mutref` give false because
// processRefOriginSpecifier has already built their reference, and `read` gives false because the
// value is passed as it is.
bool isImplicitRefConvention(ArgConvention convention) {
  switch (convention) {
  case ArgConvention::read_mem:
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
  case ArgConvention::mut:
  case ArgConvention::byref_result:
  case ArgConvention::byref_error:
    return true;
  default:
    return false;
  }
}

/// The compile-time extraction of the stored field `field` of a struct
/// value, or null when the value's type names no struct with that field.
mlir::TypedAttr extractStructField(mlir::TypedAttr value, llvm::StringRef field,
                                   SMLoc loc, SharedState &state) {
  // A null value gives a null result, so isAddressSpace can chain two extractions and test just
  // the last one.
  if (!value)
    return {};
  ASTType type(value.getType());
  ASTDecl *decl = type.getDecl(state);
  // The type is tested with its sugar stripped, so an alias of a struct counts as the struct. A
  // declaration alone is not enough, since a type that is no struct may have one as well.
  if (!decl || !llvm::isa<LIT::StructType>(SugarAttr::strip(value.getType())))
    return {};
  // Parents are not searched, so a name from an enclosing scope cannot pass for a field of the
  // struct. A name with several declarations, or one that is not a stored field, ends in null
  // below rather than in an error.
  DeclLookupResult found = state.lookupAndResolveDecl(
      field, loc, decl, /*lookInParents=*/false, /*resolveAllFound=*/false);
  if (!found.isFound() || found.getDecls().size() != 1)
    return {};
  auto fieldOp = found.getDecls().front()->getOpAs<StructFieldOp>();
  if (!fieldOp)
    return {};
  return LIT::StructExtractAttr::get(value, fieldOp.getNameAttr(),
                                     fieldOp.getType());
}

/// Whether `value` is an address space: an `index`, or a struct whose
/// "_value" field holds a struct whose "_mlir_value" is one.
bool isAddressSpace(mlir::TypedAttr value, SMLoc loc, SharedState &state) {
  if (llvm::isa<mlir::IndexType>(SugarAttr::strip(value.getType())))
    return true;
  mlir::TypedAttr inner = extractStructField(value, "_value", loc, state);
  mlir::TypedAttr raw = extractStructField(inner, "_mlir_value", loc, state);
  return raw && llvm::isa<mlir::IndexType>(SugarAttr::strip(raw.getType()));
}

} // namespace

// Reports a trait written where a type belongs and shows the rewrite. For `def f(x: Tr)` the text
// is `def f[T: Tr](x: T)`, and for a method whose receiver is named `self` it is `def f[T:
// Tr](self, x: T)`. In other cases just the parameter and the argument are spelt out, with `_` for
// a missing name. `arg` must be the element of argList itself and not a copy, because it is
// recognized by its address.
void TypeCheckedFnSignature::reportTraitArgumentType(const ParsedArgument &arg,
                                                     ASTType trait,
                                                     ASTDecl *fnDecl) const {
  SharedState &state = paramList.getDecl().getState();
  SMLoc at = arg.typeExpr ? arg.typeExpr->getLoc() : arg.loc;
  ZarnInflightDiag diag = state.emitError(at, "");
  diag << trait << " is a trait, not a type; ";
  std::string traitText =
      trait.getAsString(ASTTypePrinterContext{&state, {}, false});
  llvm::StringRef name = arg.name ? arg.name.getValue() : "";
  std::optional<std::string> function =
      fnDecl ? fnDecl->getUserNameIfOperation() : std::nullopt;
  // The whole head is spelt out when it is short: the argument, after a
  // receiver, and no compile-time parameters.
  size_t first = selfType && argList.args.front().name &&
                         argList.args.front().name.getValue() == "self"
                     ? 1
                     : 0;
  // The size is compared first, which keeps `args[first]` in range when the receiver is the sole
  // argument. Existing compile-time parameters rule out the short form, since the suggested head
  // would drop them.
  bool onlyArgument = argList.args.size() == first + 1 &&
                      &argList.args[first] == &arg &&
                      paramList.getNames().empty();
  if (function && !name.empty() && onlyArgument)
    diag << "write 'def " << *function << "[T: " << traitText << "]("
         << (first ? "self, " : "") << name << ": T)'";
  else
    diag << "take a type that conforms to it as a compile-time parameter, "
            "as in '[T: "
         << traitText << "]', and write '" << (name.empty() ? "_" : name)
         << ": T'";
  if (arg.typeExpr)
    diag << arg.typeExpr->getRange();
}

// Works out one argument in stages: declared type, convention, default value, input type, then the
// declaration. Calls must come in index order starting from 0, because each call appends one entry
// to argTypes, defaultValues and inputTypes and later code reads them by argument index. Errors do
// not stop the call: the argument is marked erroneous or given the error type, so that the lists
// stay parallel and later arguments can still be checked.
void TypeCheckedFnSignature::typeCheckOneArgument(size_t index,
                                                  ASTDecl *fnDecl) {
  ASTDecl &scope = paramList.getDecl();
  SharedState &state = scope.getState();
  ParsedArgument &arg = argList.args[index];
  IREmitter emitter(scope, EC_TypeSpecification,
                    &paramList.getDeferredTypingContext());
  FnOp fn = fnDecl ? fnDecl->getOpAs<FnOp>() : FnOp();
  bool isStatic = selfType && fn && fn.getIsStatic();
  bool isAsync = argList.effects & FnEffect::Async;
  ASTType errorType = state.getTypeCheckErrorType();

  ASTType declared;
  if (arg.typeExpr) {
    if (arg.vararg == ParsedArgument::PosVararg ||
        arg.vararg == ParsedArgument::PackVararg)
      declared = typeVariadicArgument(arg, emitter);
    else
      // Open parameters of the type become implicit parameters below.
      declared = emitter.emitExprType(arg.typeExpr, /*allowUnbound=*/true);
    // The trait gets its own message here, and clearing `declared` sends the argument through the
    // same recovery as a type that failed to emit.
    if (declared && IREmitter::isTraitNamedAsType(declared, state)) {
      reportTraitArgumentType(arg, declared, fnDecl);
      declared = ASTType();
    }
    // Dropping the variadic kind along with the type keeps the variadic and keyword stages below
    // from running on the error type.
    if (!declared) {
      declared = errorType;
      arg.erroneous = true;
      arg.vararg = ParsedArgument::NotVararg;
    }
    declared = addImplicitTypeParams(arg.name, declared, paramList,
                                     /*isVariadic=*/true, arg.loc,
                                     /*expandGenerators=*/true);
    if (!declared)
      llvm::report_fatal_error("must have an argument type");
  } else if (index != 0 || isStatic || !selfType) {
    state.emitError(arg.loc, "argument type must be specified")
        << Q::SourceRange::getByteLevel(arg.loc, arg.loc);
    declared = errorType;
    arg.vararg = ParsedArgument::NotVararg;
    arg.erroneous = true;
  } else {
    declared = selfType;
    if (arg.isVariadic()) {
      state.emitError(arg.loc, "'self' argument must not be variadic; remove "
                               "'*' before 'self'");
      arg.vararg = ParsedArgument::NotVararg;
      arg.erroneous = true;
    }
  }
  argTypes.push_back(declared);

  // A function type that still has open input parameters cannot be the type of a runtime argument.
  // Parameters whose type is a singleton are let through. The loop stops at the first offender, so
  // an argument gets one such error however many parameters are open. The variadic kind is kept
  // here, so the stages below can meet an argument that is both erroneous and variadic.
  if (auto generator = llvm::dyn_cast<FnTypeGeneratorType>(
          SugarAttr::strip(declared.getMlirType()))) {
    for (mlir::Type input : generator.getInputParamTypes()) {
      if (ASTType(input).isSingleton(state))
        continue;
      arg.erroneous = true;
      SMLoc at = arg.typeExpr ? arg.typeExpr->getLoc() : arg.loc;
      state.emitError(at, "parametric functions must not be used as "
                          "arguments; pass as a parameter instead")
              .attachNote(at)
          << "alternatively, bind its type parameters to create a concrete "
             "function";
      break;
    }
  }

  // Each refused `deinit` falls back to `var`, which lets the rest of the function go on with a
  // convention it handles. This matters for variadics, because the element convention switch below
  // ends in a fatal error for `deinit`. An argument that is already erroneous is changed without a
  // second message.
  if (arg.convention == ParsedArgument::Deinit) {
    const char *problem = nullptr;
    if (arg.erroneous)
      arg.convention = ParsedArgument::Var;
    else if (!selfType)
      problem = "'deinit' convention is only valid on struct method arguments";
    else if (!declared.getWithoutParameters(state).isEqualCanon(
                 selfType.getWithoutParameters(state)))
      problem = "'deinit' must only be applied to arguments of Self type";
    else if (arg.isVariadic())
      problem = "'deinit' arguments must not be variadic";
    if (problem) {
      state.emitError(arg.loc, problem);
      // A sole `deinit` argument of an initializer is legal and keeps its convention. It gets a
      // warning because it reads like a move constructor, which has a special name of its own.
      arg.convention = ParsedArgument::Var;
    } else if (arg.convention == ParsedArgument::Deinit &&
               special.kind == SpecialFunctionKind::kInit &&
               argList.args.size() == 1) {
      state.emitWarning(arg.loc, "'deinit' argument '")
          << arg.name.getValue() << "' does not define a move constructor; "
          << "declare it as '"
          << SpecialFunctionInfo::get(SpecialFunctionKind::kMoveInit).name
          << "'";
    }
  } else if (arg.convention == ParsedArgument::Unspec) {
    // An argument without a convention is read-only from here on. A keyword variadic must arrive
    // with a convention already set, and anything else is an internal error.
    if (arg.vararg == ParsedArgument::KwVararg)
      llvm::report_fatal_error("kwargs argument has no convention");
    arg.convention = ParsedArgument::Imm;
  }

  // The call sees the defaults of the arguments before this one, since its own entry is appended
  // after it returns.
  defaultValues.push_back(emitDefault(argList.args, index, declared,
                                      defaultValues, emitter,
                                      EC_DefaultArgument));

  mlir::Type input = declared;
  switch (arg.convention) {
  case ParsedArgument::Mut:
    arg.resolvedConvention = ArgConvention::mut;
    break;
  case ParsedArgument::Var:
    arg.resolvedConvention = ArgConvention::owned_in_mem;
    break;
  // A trivially register-passable value travels by value as `read`, with its declared type as the
  // input type. Other types become `read_mem` and get an immutable reference below. The async
  // error does not mark the argument erroneous, so the rest of the signature is built as usual.
  case ParsedArgument::Imm: {
    arg.resolvedConvention = ArgConvention::read_mem;
    TypeConvention passability =
        declared.getRegisterPassability(arg.loc, state);
    if (passability == TypeConvention::register_passable_trivial)
      arg.resolvedConvention = ArgConvention::read;
    else if (passability == TypeConvention::register_passable &&
             arg.vararg != ParsedArgument::PackVararg && isAsync) {
      ZarnInflightDiag diag = state.emitError(
          arg.loc, "TODO: read-only non-trivial register-passable arguments "
                   "are not yet supported in async functions");
      // A positional variadic is such a value whatever its elements are.
      if (arg.vararg == ParsedArgument::PosVararg)
        diag << "; take the values in a 'List' argument instead";
      else if (arg.name)
        diag << "; declare it 'var " << arg.name.getValue()
             << "' to give the coroutine a value of its own";
    }
    break;
  }
  case ParsedArgument::Ref: {
    if (arg.isVariadic()) {
      state.emitError(arg.loc,
                      "TODO: variadic isn't supported with 'ref' convention "
                      "yet; declare 'mut *")
          << (arg.name ? arg.name.getValue() : llvm::StringRef("values"))
          << "' to change the values or '*"
          << (arg.name ? arg.name.getValue() : llvm::StringRef("values"))
          << "' to read them";
      // Without this reset the variadic switch below would reach its fatal default, which has no
      // case for `ref`.
      arg.vararg = ParsedArgument::NotVararg;
      // With the list type kept, every call would be refused again for a
      // type its operands never name.
      declared = errorType;
      // The entry was appended before the convention was looked at, so it has to be replaced
      // together with `declared`.
      argTypes[index] = errorType;
    }
    // At this point inputTypes and declaredArgs hold just the earlier arguments. An origin
    // specifier can therefore name an argument to its left, while the argument itself and those
    // after it are not yet known by these tables.
    RefType ref = processRefOriginSpecifier(
        arg.refOriginExpr, declared,
        arg.name ? arg.name.getValue() : llvm::StringRef(), paramList,
        RefSpecifierKind::Argument);
    // `mutref` needs a mutability known to be true. An origin whose mutability is still open gives
    // `ref`.
    arg.resolvedConvention =
        ref.isMutableKnown(true) ? ArgConvention::mutref : ArgConvention::ref;
    // The error type comes back when the specifier failed or the declared type was already bad.
    if (llvm::isa<TypeCheckErrorType>(ref.getElementType()))
      arg.erroneous = true;
    input = ref;
    break;
  }
  case ParsedArgument::Deinit:
    arg.resolvedConvention = ArgConvention::deinit_mem;
    break;
  case ParsedArgument::Unspec:
    llvm::report_fatal_error("should be resolved by now");
  case ParsedArgument::Out:
    llvm::report_fatal_error("Should remove this");
  case ParsedArgument::RefResult:
    llvm::report_fatal_error("shouldn't occur in an argument list");
  }

  // For a variadic the collection and its elements have separate conventions, and this replaces
  // the one chosen above. With `mut *xs` the list is passed as `read_mem` while its elements are
  // `mut`, so the implicit reference to the list is immutable although the elements can be
  // changed. With `var` both are owned.
  if (arg.vararg == ParsedArgument::PosVararg ||
      arg.vararg == ParsedArgument::PackVararg) {
    switch (arg.convention) {
    case ParsedArgument::Mut:
      arg.resolvedConvention = ArgConvention::read_mem;
      arg.resolvedElementConvention = ArgConvention::mut;
      break;
    case ParsedArgument::Var:
      arg.resolvedConvention = ArgConvention::owned_in_mem;
      arg.resolvedElementConvention = ArgConvention::owned_in_mem;
      break;
    case ParsedArgument::Imm:
      arg.resolvedConvention = ArgConvention::read_mem;
      arg.resolvedElementConvention = ArgConvention::read_mem;
      break;
    default:
      llvm::report_fatal_error("not a variadic arg convention");
    }
    // A coroutine keeps a list it reads as the read-only argument above
    // does, and the values of an owned one in the caller's storage, which
    // their move ends: neither is lowered yet. A borrowed pack is.
    if (isAsync && !arg.erroneous &&
        (arg.convention == ParsedArgument::Var ||
         (arg.convention == ParsedArgument::Mut &&
          arg.vararg == ParsedArgument::PosVararg)))
      state.emitError(arg.loc, arg.convention == ParsedArgument::Var
                                   ? "TODO: owned variadic arguments are not "
                                     "yet supported in async functions; take "
                                     "the values in a 'List' argument instead"
                                   : "TODO: read-only non-trivial "
                                     "register-passable arguments are not yet "
                                     "supported in async functions; take the "
                                     "values in a 'List' argument instead");
  }
  if (static_cast<uint32_t>(arg.resolvedConvention) > 9)
    llvm::report_fatal_error("invalid argument convention");

  // This must follow the variadic switch, which may have changed the convention that decides
  // mutability. Keyword variadics are left out because their reference is made below, once the
  // dictionary type is known. A call here too would add a second origin parameter for one
  // argument.
  if (isImplicitRefConvention(arg.resolvedConvention) &&
      arg.vararg != ParsedArgument::KwVararg)
    input = makeImplicitRefTypeForArg(arg, index, declared,
                                      arg.resolvedConvention !=
                                          ArgConvention::read_mem);

  if (arg.vararg == ParsedArgument::KwVararg) {
    // Every way out keeps the argument's entries parallel: an erroneous
    // argument passed by a reference to the error type.
    auto giveUp = [&] {
      arg.erroneous = true;
      argTypes[index] = errorType;
      inputTypes.push_back(
          RefType::getAnyOrigin(errorType, /*isMutable=*/true));
    };
    // The argument is received as an owned StringDict of the declared value type, so `**kw: Int`
    // becomes a mutable reference to `StringDict[Int]`. The one entry in argTypes stays the value
    // type, `Int`, and just the input type names the dictionary.
    ASTType dict = state.getStandardCollectionType(arg.loc, "StringDict");
    auto dictType = llvm::dyn_cast_if_present<LIT::StructType>(
        SugarAttr::strip(dict.getMlirType()));
    TraitType valueTrait;
    // The trait is read from the type of the dictionary's single parameter. It is what the
    // declared value type is converted to below, so a type that cannot be converted gives up
    // there.
    if (dictType && dictType.getParamValues().size() == 1)
      valueTrait = llvm::dyn_cast<TraitType>(
          SugarAttr::strip(dictType.getParamValues().front().getType()));
    if (!valueTrait) {
      state.emitError(arg.loc, "internal compiler error: StringDict type has "
                               "unexpected parameter signature; please file a "
                               "bug");
      return giveUp();
    }
    if (arg.erroneous)
      return giveUp();
    SyntheticNode element(arg.loc, PValue(declared.getPValue()));
    PValue value =
        emitter.emitExprPValue(&element, EC_KwargsDict, ASTType(valueTrait));
    if (!value)
      return giveUp();
    LIT::StructType bound = dictType.bindAll({value.get()});
    arg.resolvedConvention = ArgConvention::owned_in_mem;
    input = makeImplicitRefTypeForArg(arg, index, bound, /*isMutable=*/true);
  }

  // The declaration made below is mapped to `index`, and getOriginOfDeclaredArgument uses that to
  // read this entry. The push therefore has to come before the next argument is checked.
  inputTypes.push_back(input);

  if (!arg.hasName())
    return;
  mlir::Location loc = state.translateLocation(arg.loc);
  // With a function declaration the block argument goes into its body. Without one, as for a
  // signature that stands alone, it goes into a block the shared state owns, and the listener is
  // told of the argument below.
  if (fnDecl)
    addBodyArgument(fnDecl, input, arg.loc);
  else
    state.getArgumentOwningBlock()->addArgument(input, loc);
  // The body binds the declaration to its block argument.
  ASTDecl *declaredArg = state.getDeclResolver().addFullyResolvedDecl(
      DeclValue(), arg.name, arg.loc, &scope);
  declaredArgs[declaredArg] = index;
  if (!fnDecl)
    state.notifyListenerOnArgumentDecl(*declaredArg, arg.name.getValue(),
                                       arg.loc);
}

// Returns the collection type that holds a variadic argument's values, VariadicPack for a pack and
// VariadicList otherwise. A null result makes typeCheckOneArgument mark the argument erroneous and
// drop its variadic kind.
ASTType TypeCheckedFnSignature::typeVariadicArgument(ParsedArgument &arg,
                                                     IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  ASTDecl &scope = paramList.getDecl();
  bool isPack = arg.vararg == ParsedArgument::PackVararg;
  ASTType element;
  mlir::TypedAttr packValue;
  // A pack's annotation is emitted as a value, because it names a list of types and not one type.
  // That value is later unpacked into the collection's parameters, while `element` keeps the type
  // of the list.
  if (isPack) {
    PValue list = emitter.emitExprPValue(arg.typeExpr, EC_TypeSpecification);
    if (!list)
      return {};
    ASTType listType(list.get().getType());
    ASTType expanded = addImplicitTypeParams(arg.name, listType, paramList,
                                             /*isVariadic=*/true, arg.loc,
                                             /*expandGenerators=*/true);
    if (!expanded)
      return {};
    if (!ASTType(expanded).getParameterListInfo(&state).elementType) {
      state.emitError(arg.typeExpr->getLoc(),
                      "pack argument type list must reference a variadic list")
          << arg.typeExpr->getRange();
      return {};
    }
    element = expanded;
    // If the implicit parameters changed the list type, the value emitted earlier no longer
    // matches it, and a singleton of the new type takes its place.
    packValue = expanded == listType
                    ? list.get()
                    : mlir::TypedAttr(SingletonAttr::get(expanded));
  } else {
    element = emitter.emitExprType(arg.typeExpr, /*allowUnbound=*/true);
    if (!element)
      return {};
    element = addImplicitTypeParams(arg.name, element, paramList,
                                    /*isVariadic=*/true, arg.loc,
                                    /*expandGenerators=*/true);
    if (!element)
      return {};
  }

  const char *builtin = isPack ? "VariadicPack" : "VariadicList";
  unsigned expectedParams = isPack ? 7 : 5;
  ASTType collection = state.lookupBuiltinType(builtin, scope, arg.loc);
  if (collection.isTypeCheckErrorType())
    return {};
  ASTDecl *collectionDecl = collection.getDecl(state);
  auto structOp =
      collectionDecl ? collectionDecl->getOpAs<StructDeclOp>() : StructDeclOp();
  auto structType = llvm::dyn_cast<LIT::StructType>(
      SugarAttr::strip(collection.getMlirType()));
  // The bindings below rely on the layout of the builtin struct, so its parameter count is checked
  // first. A change to the parameters of either builtin has to be matched here and in the
  // bindings.
  if (!structOp || !structType ||
      structType.getParamValues().size() != expectedParams) {
    state.emitError(arg.loc, isPack ? "malformed VariadicPack"
                                    : "malformed VariadicList");
    return {};
  }
  // The collection's parameters are inferred over its signature from what
  // the argument says: the element (types), mutability and ownership; the
  // origin stays open.
  mlir::MLIRContext *context = structType.getContext();
  SyntheticNode site(arg.loc, AnyValue());
  ParamBindings bindings(scope, &site);
  // This runs before typeCheckOneArgument turns a missing convention into `Imm`, so both have to
  // be tested. `*xs` gives false for both flags, `mut *xs` a mutable element that is not owned,
  // and `var *xs` true for both.
  bool eltIsMutable = arg.convention != ParsedArgument::Unspec &&
                      arg.convention != ParsedArgument::Imm;
  bool isVar = arg.convention == ParsedArgument::Var;
  bindings.add(&site, PValue(SIMDAttr::getScalarBool(context, eltIsMutable)),
               mlir::StringAttr::get(context, "elt_is_mutable"));
  bindings.add(&site, PValue(UnboundAttr::get(UnresolvedType::get(context))),
               mlir::StringAttr::get(context, "origin"));
  if (isPack) {
    mlir::Type trait = element.getParameterListInfo(&state).elementType;
    bindings.add(&site, PValue(trait),
                 mlir::StringAttr::get(context, "element_trait"));
    bindings.add(&site, PValue(SIMDAttr::getScalarBool(context, isVar)), {});
    bindings.add(
        &site, PValue(UnpackedAttr::get(packValue, false, packValue.getType())),
        {});
  } else {
    // Bindings with an empty name have nothing but their order to tell them apart, so the element
    // must stay ahead of the ownership flag.
    bindings.add(&site, PValue(element), {});
    bindings.add(&site, PValue(SIMDAttr::getScalarBool(context, isVar)), {});
  }
  return ParamInf::inferStructType(structOp, bindings, collectionDecl,
                                   &paramList.getDeferredTypingContext());
}

// Gives the argument a reference type over a new origin parameter, which is recorded in
// implicitOriginParams. The parameter takes the argument's name, or the index for one without a
// name: argument 3 gives `3_unnamed` before mangling. Each call adds a parameter, so it may be
// called once per argument.
RefType TypeCheckedFnSignature::makeImplicitRefTypeForArg(
    const ParsedArgument &arg, size_t index, mlir::Type type, bool isMutable) {
  std::string text = arg.hasName() ? arg.name.getValue().str()
                                   : std::to_string(index) + "_unnamed";
  mlir::StringAttr name = paramList.getDecl().mangleParamName(text);
  auto decl =
      ParamDeclAttr::get(name, OriginType::get(type.getContext(), isMutable));
  implicitOriginParams.push_back(decl);
  return RefType::get(type, ParamDeclRefAttr::get(decl), 0u);
}

// Finds the origin of a specifier that is just the name of an earlier argument, without emitting
// the expression. Null means no such answer: the expression is not a plain name, the name has no
// single declaration in this scope, or the argument is passed by value. The caller then emits the
// expression in full.
mlir::TypedAttr TypeCheckedFnSignature::getOriginOfDeclaredArgument(
    const ExprNode *expr) const {
  const auto *ref = llvm::dyn_cast<DeclRefNode>(expr->getWithoutParens());
  if (!ref)
    return {};
  llvm::ArrayRef<ASTDecl *> decls =
      paramList.getDecl().lookupInCurrentScope(ref->name.name);
  if (decls.size() != 1)
    return {};
  auto found = declaredArgs.find(decls.front());
  if (found == declaredArgs.end())
    return {};
  auto refType = llvm::dyn_cast<RefType>(inputTypes[found->second]);
  return refType ? refType.getOrigin() : mlir::TypedAttr();
}

namespace {
/// Stands each argument passed by reference for a reference of its type
/// while an origin specifier is emitted, so that a path below an argument
/// such as `self.items` names the origin of that field; the declarations go
/// back to having no value afterwards.
class ArgumentPlaceholders {
public:
  ArgumentPlaceholders(
      const llvm::SmallDenseMap<ASTDecl *, unsigned, 8> &declared,
      llvm::ArrayRef<mlir::Type> inputTypes, mlir::Location loc) {
    for (auto [decl, index] : declared) {
      auto ref = index < inputTypes.size()
                     ? llvm::dyn_cast<RefType>(inputTypes[index])
                     : RefType();
      // Declarations that already have a value are skipped, so the destructor, which clears what
      // is in `bound`, cannot wipe a value that was set elsewhere.
      if (!ref || !std::holds_alternative<std::monostate>(decl->getValue()))
        continue;
      decl->replaceValue(CValue::getMValueForRef(holder.addArgument(ref, loc)));
      bound.push_back(decl);
    }
  }
  ~ArgumentPlaceholders() {
    for (ASTDecl *decl : bound)
      decl->replaceValue(DeclValue());
    // The members are destroyed after this body, and MLIR does not allow a block argument to be
    // destroyed while it still has uses.
    for (mlir::BlockArgument argument : holder.getArguments())
      argument.dropAllUses();
  }
  ArgumentPlaceholders(const ArgumentPlaceholders &) = delete;
  ArgumentPlaceholders &operator=(const ArgumentPlaceholders &) = delete;

private:
  mlir::Block holder;
  llvm::SmallVector<ASTDecl *, 4> bound;
};
} // namespace

// Builds the reference type for a `ref` argument or result. A specifier is one element or a tuple,
// and each element is an origin, an address space or `_`, which adds nothing. One origin is used
// as it is and several become a union, so `ref [a, b]` may refer to either. With no origin left,
// even if an address space was given, `kind` decides what happens. Failures return a reference to
// the error type, not null.
RefType TypeCheckedFnSignature::processRefOriginSpecifier(
    const ExprNode *specifier, ASTType type, llvm::StringRef name,
    TypeCheckedParamList &params, RefSpecifierKind kind) {
  ASTDecl &scope = params.getDecl();
  SharedState &state = scope.getState();
  mlir::MLIRContext *context = state.getContext();
  auto errorRef = [&] {
    return RefType::getAnyOrigin(state.getTypeCheckErrorType(),
                                 /*isMutable=*/true);
  };
  // The type was reported where it failed, so the specifier is not checked and adds no further
  // errors.
  if (type.isTypeCheckErrorType())
    return errorRef();

  llvm::SmallVector<const ExprNode *, 4> elements;
  if (specifier) {
    if (const auto *tuple = llvm::dyn_cast<TupleNode>(specifier))
      elements.append(tuple->exprs.begin(), tuple->exprs.end());
    else
      elements.push_back(specifier);
  }

  llvm::SmallVector<mlir::TypedAttr, 2> origins;
  mlir::TypedAttr addressSpace;
  IREmitter emitter(scope, EC_OriginSpecifier,
                    &params.getDeferredTypingContext());
  for (const ExprNode *element : elements) {
    if (element->getKind() == ExprNode::kDiscardLiteral)
      continue;
    // `base["name"]` is the named interior of base's origin, such as a
    // container's elements: a reference into it ends when base is mutated.
    llvm::SmallVector<std::string, 1> interiorNames;
    const ExprNode *stripped = element->getWithoutParens();
    // The outermost subscript is peeled first, so `a["x"]["y"]` collects `y`, then `x`, and leaves
    // `a`. addOrigin walks the names in reverse and builds interior `x` of `a`, then interior `y`
    // of that. A subscript that is not one positional string literal ends the loop: `a[i]["x"]`
    // keeps `a[i]` as the base.
    while (const auto *subscript = llvm::dyn_cast<SubscriptNode>(stripped)) {
      const auto *name =
          subscript->operands.size() == 1 &&
                  subscript->operands.front().unpackStyle ==
                      ArgUnpackStyle::kPositional
              ? llvm::dyn_cast<StringLiteralNode>(
                    subscript->operands.front().expr->getWithoutParens())
              : nullptr;
      if (!name)
        break;
      interiorNames.push_back(name->getValue());
      stripped = subscript->base->getWithoutParens();
    }
    if (!interiorNames.empty())
      element = stripped;
    auto addOrigin = [&](mlir::TypedAttr origin) {
      // What is no origin is reported below; a subtree has no interiors.
      if (llvm::isa<OriginType>(origin.getType()) &&
          !reachesOriginSubtree(origin))
        for (const std::string &name : llvm::reverse(interiorNames))
          origin = InteriorOriginAttr::get(origin, name);
      origins.push_back(origin);
    };
    // Plain argument names are settled before any placeholders are made, since their origin is
    // already in inputTypes.
    if (mlir::TypedAttr origin = getOriginOfDeclaredArgument(element)) {
      addOrigin(origin);
      continue;
    }
    // Stays true unless the callback runs and recognizes the value, so an expression that fails to
    // emit also ends in the error reference.
    bool failed = true;
    // Made anew for each element and gone at the end of the iteration, so no declaration keeps a
    // placeholder value once the specifier has been read.
    ArgumentPlaceholders placeholders(
        declaredArgs, inputTypes, state.translateLocation(element->getLoc()));
    emitter.emitExpressionWithoutEvaluatingIt(
        element, EC_OriginSpecifier, [&](CValue value, IREmitter &scratch) {
          PValue comptime = value.getIfPValue();
          // The address space test comes before the origin test. An element with interior names
          // skips it, because a named interior makes sense only for an origin.
          if (comptime && interiorNames.empty() &&
              isAddressSpace(comptime.get(), element->getLoc(), state)) {
            if (addressSpace)
              state.emitError(element->getLoc(),
                              "address space must be specified once; remove "
                              "duplicate address space specifications")
                  << element->getRange();
            addressSpace = comptime.get();
            failed = false;
            return;
          }
          if (mlir::TypedAttr origin =
                  scratch.emitOriginOf({std::move(value), element})) {
            addOrigin(origin);
            failed = false;
          }
        });
    if (failed)
      return errorRef();
  }

  mlir::TypedAttr origin;
  if (origins.size() == 1)
    origin = origins.front();
  else if (!origins.empty())
    origin = OriginUnionAttr::get(context, origins);

  // An argument named `x` without an origin gets two implicit parameters, a boolean `x_is_mut` and
  // an origin `x_is_origin` whose mutability is that boolean. The boolean has to be added first,
  // because the type of the origin refers to it. A named result gets one origin that is mutable,
  // and a `ref` result is an error, as nothing says what it refers to.
  if (!origin) {
    auto addImplicit = [&](llvm::StringRef suffix, mlir::Type paramType) {
      mlir::StringAttr mangled = scope.mangleParamName((name + suffix).str());
      auto decl = ParamDeclAttr::get(mangled, paramType);
      params.addImplicitParam(decl, specifier ? specifier->getLoc() : SMLoc());
      return ParamDeclRefAttr::get(decl);
    };
    switch (kind) {
    case RefSpecifierKind::RefResult: {
      SMLoc at = specifier ? specifier->getLoc() : scope.getLoc();
      ZarnInflightDiag diag =
          state.emitError(at, "cannot infer origin for a function result");
      if (specifier)
        diag << specifier->getRange();
      return errorRef();
    }
    case RefSpecifierKind::OutResult:
      origin = addImplicit("_is_origin", OriginType::get(context, true));
      break;
    case RefSpecifierKind::Argument: {
      ParamDeclRefAttr isMut =
          addImplicit("_is_mut", SIMDType::getScalarBoolType(context));
      origin = addImplicit("_is_origin", OriginType::get(isMut));
      break;
    }
    }
  }

  // Elements were collected without a check of their type, so this is where a value that is no
  // origin is turned away.
  if (!llvm::isa<OriginType>(origin.getType())) {
    SMLoc at = specifier ? specifier->getLoc() : scope.getLoc();
    ZarnInflightDiag diag =
        state.emitError(at, "result reference origin has unexpected type ");
    diag << ASTType(origin.getType());
    if (specifier)
      diag << specifier->getRange();
    return errorRef();
  }
  if (!addressSpace)
    return RefType::get(type, origin, 0u);
  return RefType::get(type, origin, addressSpace);
}
