//===- ASTTypePrinter.cpp - Types in source syntax ------------------------===//
//
// Without a shared state this is the form mangled names are built from
// (through `getAsString`), so every piece of it, down to the " thin -> "
// arrow and the order of the effects, is part of the symbols the compiler
// produces. Printing never stops the process: a part whose shape is not the
// one expected is written as MLIR or parameter text.
//
//===----------------------------------------------------------------------===//

#include "AST/ASTDeclLookups.h"
#include "AST/ASTPrinter.h"

#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/StringExtras.h"

#include <utility>

namespace Q::BROX::LIT {

// An empty result means the code has no alias, and printStructTypeName then writes the Scalar form
// instead. The spellings end up in printed types, so changing one changes the text everywhere that
// type appears.
static llvm::StringRef getDTypeAlias(uint8_t code) {
  static const std::pair<uint8_t, llvm::StringLiteral> aliases[] = {
      {3, "Int"},
      {4, "UInt"},
      {0x87, "Int8"},
      {0x86, "UInt8"},
      {0x89, "Int16"},
      {0x88, "UInt16"},
      {0x8b, "Int32"},
      {0x8a, "UInt32"},
      {0x8d, "Int64"},
      {0x8c, "UInt64"},
      {0x8f, "Int128"},
      {0x8e, "UInt128"},
      {0x91, "Int256"},
      {0x90, "UInt256"},
      {0x40, "Float4_e2m1fn"},
      {0x41, "Float6_e2m3fn"},
      {0x42, "Float6_e3m2fn"},
      {0x49, "Float8_e8m0fnu"},
      {0x4d, "Float8_e5m2"},
      {0x4e, "Float8_e5m2fnuz"},
      {0x4b, "Float8_e4m3fn"},
      {0x4c, "Float8_e4m3fnuz"},
      {0x4a, "Float8_e3m4"},
      {0x50, "BFloat16"},
      {0x4f, "Float16"},
      {0x51, "Float32"},
      {0x52, "Float64"}};
  for (const auto &[aliasCode, alias] : aliases)
    if (aliasCode == code)
      return alias;
  return {};
}

/// The MLIR text of a type no rule knows.
static void printMLIRType(llvm::raw_ostream &os, mlir::Type type,
                          bool withState) {
  // The type is printed to a string first because its text decides whether quotes are needed. With
  // a state, i32 becomes __mlir_type.i32, while tuple<i32> is put between backquotes since it is
  // not purely alphanumeric. Without a state the raw text is written.
  std::string text;
  llvm::raw_string_ostream textStream(text);
  type.print(textStream);
  if (!withState) {
    os << text;
    return;
  }
  bool plain = !text.empty() && llvm::isAlpha(text.front()) &&
               llvm::all_of(text, llvm::isAlnum);
  llvm::StringRef quote = plain ? "" : "`";
  os << "__mlir_type." << quote << text << quote;
}

// Writes the name a closure has in the source instead of its generated struct or trait name. When
// it returns false nothing has been written, so the caller can go on with the usual spelling. A
// null declaration is allowed and gives false.
static bool tryPrintClosureSourceName(llvm::raw_ostream &os, ASTDecl *decl) {
  if (!decl)
    return false;
  mlir::Operation *op = decl->getOp();
  std::optional<DebugInfo::SourceNameAttr> sourceName;
  bool definesClosure = false;
  if (auto structDecl = llvm::dyn_cast_if_present<StructDeclOp>(op)) {
    definesClosure = structDecl.getDefinesClosure();
    sourceName = structDecl.getSourceName();
  } else if (auto traitDecl = llvm::dyn_cast_if_present<TraitDeclOp>(op)) {
    definesClosure = traitDecl.getDefinesClosure();
    sourceName = traitDecl.getSourceName();
  } else {
    return false;
  }
  // Two kinds of absence are tested: no source name at all, and one that holds a null attribute.
  if (!definesClosure || !sourceName || !*sourceName)
    return false;
  os << sourceName->getName().getValue();
  return true;
}

/// The parameter value inside a one-field struct value, sugar stripped.
template <typename T> static T getSingleField(mlir::TypedAttr value) {
  auto structValue = sugarDynCast<LITStructAttr>(value);
  if (!structValue || structValue.getValues().size() != 1)
    return {};
  return sugarDynCast<T>(structValue.getValues().front().second);
}

static void printStructTypeName(llvm::raw_ostream &os,
                                mlir::SymbolRefAttr symbol,
                                llvm::ArrayRef<mlir::TypedAttr> values,
                                ASTDecl *decl, ASTTypePrinterContext ctx) {
  StructDeclOp declOp;
  if (decl)
    declOp = llvm::dyn_cast_if_present<StructDeclOp>(decl->getOp());
  // The short spellings need the declaration, which print looks up only with a shared state. Text
  // printed without a state therefore always has the full symbol and parameter list.
  if (declOp && values.size() == 2) {
    SharedState *state = ctx.sharedState;
    if (detail::isBuiltinStruct(state, symbol, "Origin")) {
      // A known mutability picks one of two short names. Otherwise the mutability parameter is
      // printed inside Origin[mut=...]. In neither case is the second parameter, the origin
      // itself, written.
      if (auto flag = getSingleField<SIMDAttr>(values[0])) {
        os << (flag.getAsBool() ? "MutOrigin" : "ImmOrigin");
        return;
      }
      os << "Origin[mut=";
      ASTType::printParam(os, values[0], ctx);
      os << "]";
      return;
    }
    if (detail::isBuiltinStruct(state, symbol, "SIMD")) {
      auto width = getSingleField<mlir::IntegerAttr>(values[1]);
      // Only width 1 is shortened. A known element type with an alias prints as the alias alone,
      // such as Float32; one that is still a parameter D prints as Scalar[D]. Width 4, or a width
      // that is not a constant, goes on to the general form below.
      if (width && width.getValue() == 1) {
        if (auto dtype = getSingleField<DTypeConstantAttr>(values[0])) {
          llvm::StringRef alias = getDTypeAlias(dtype.getDType().getCode());
          if (!alias.empty()) {
            os << alias;
            return;
          }
        }
        os << "Scalar[";
        ASTType::printParam(os, values[0], ctx);
        os << "]";
        return;
      }
    }
  }
  printSymbol(os, symbol, ctx.sharedState);
  PogListAttr metadata;
  // The metadata stays null without a declaration, and the parameter list is then printed from the
  // values alone.
  if (declOp)
    metadata = declOp.getSignature().getParamListAttrs();
  printParamList(os, metadata, values, ctx, /*stripImplicitCtorCalls=*/true);
}

static void printTraitComposition(llvm::raw_ostream &os, TraitType trait,
                                  ASTTypePrinterContext ctx) {
  llvm::SmallVector<TraitSymbolAttr, 6> symbols(trait.getSymbols());
  // A trait no declaration stands for cannot be reduced: all are written.
  if (ctx.sharedState)
    if (auto reduced =
            detail::reduceDeclaredTraitSymbols(*ctx.sharedState, symbols))
      symbols.assign(reduced->begin(), reduced->end());
  llvm::interleave(
      symbols,
      [&](TraitSymbolAttr symbol) {
        // A trait generated for a closure is shown by its source name. The return leaves only this
        // lambda, so the remaining traits and the separators are still written.
        if (ctx.sharedState &&
            tryPrintClosureSourceName(
                os,
                ctx.sharedState->getDeclResolver().getDeclForTypeSymbolIfExists(
                    symbol.getSymbol())))
          return;
        printSymbol(os, symbol.getSymbol(), ctx.sharedState);
      },
      [&] { os << " & "; });
}

static void printRef(RefType ref, llvm::raw_ostream &os,
                     ASTTypePrinterContext ctx) {
  // Writes only the prefix and leaves the element type to the caller, which is why each form ends
  // in a space: 'ref ', 'ref[origin] ', 'ref[space] ' or 'ref[origin, space] '. An unbound origin
  // and the default address space are left out.
  os << "ref";
  bool wrote = false;
  if (!llvm::isa<UnboundAttr>(ref.getOrigin())) {
    os << "[";
    ASTType::printRefOriginParam(os, ref.getOrigin(), ctx.sharedState);
    wrote = true;
  }
  if (!ref.isDefaultAddrSpace()) {
    os << (wrote ? ", " : "[");
    ASTType::printParam(os, ref.getAddressSpace(), ctx);
    wrote = true;
  }
  os << (wrote ? "] " : " ");
}

//===----------------------------------------------------------------------===//
// Generators and function types
//===----------------------------------------------------------------------===//

static mlir::Type replaceThrough(ParameterEvaluator &evaluator,
                                 mlir::Type type) {
  // The evaluator can answer null. The original is then kept, so that printing goes on with
  // something to show.
  mlir::Type replaced = evaluator.replace(type);
  return replaced ? replaced : type;
}

static mlir::TypedAttr replaceThrough(ParameterEvaluator &evaluator,
                                      mlir::TypedAttr value) {
  mlir::TypedAttr replaced = evaluator.replace(value);
  return replaced ? replaced : value;
}

/// Writes a generator's parameter list and binds its inputs to what they
/// print as; returns the body with those bindings.
template <typename BodyT>
static BodyT printGeneratorInterface(llvm::raw_ostream &os,
                                     llvm::ArrayRef<mlir::Type> inputs,
                                     PogListAttr metadata,
                                     ASTTypePrinterContext ctx, BodyT body,
                                     ParameterEvaluator &evaluator) {
  // References in the body name inputs by index, so every input must append exactly one binding,
  // in order, even if it is not printed. A path that skipped this would shift all later references
  // to the wrong input.
  SharedState *state = ctx.sharedState;
  if (!state) {
    os << "[";
    llvm::interleaveComma(
        inputs, os, [&](mlir::Type input) { ASTType(input).print(os, ctx); });
    os << "]";
    // Empty bindings keep the count right. The body is returned untouched, so index references in
    // it are printed as they are.
    for (size_t i = 0, e = inputs.size(); i != e; ++i)
      evaluator.appendIndexBinding({});
    return body;
  }
  auto replaceBody = [&]() -> BodyT {
    // The substitution may return another kind of type than the caller needs, for instance no
    // FuncType. The body from before is used in that case.
    auto replaced = llvm::dyn_cast_if_present<BodyT>(
        replaceThrough(evaluator, mlir::Type(body)));
    return replaced ? replaced : body;
  };
  if (inputs.empty())
    return replaceBody();
  // Input types and defaults are printed without the Self abbreviation and without the closure
  // setting, whatever the caller's context says.
  ASTTypePrinterContext plainCtx{state, {}, false};
  std::optional<PassingKind> prev;
  bool printed = false;
  bool hasPogs = metadata && !metadata.getPogs().empty();
  for (auto [index, input] : llvm::enumerate(inputs)) {
    // The type of an input can refer to the inputs before it. With T already bound, the second
    // input of [T: A, v: T] prints its type as T and not as an index.
    mlir::Type type = replaceThrough(evaluator, input);
    PassingKind kind =
        metadata ? metadata.getPassingKind(index) : PassingKind::pos;
    llvm::StringRef name =
        metadata ? metadata.getName(index).getValue() : llvm::StringRef();
    // These inputs are hidden from the reader but still need a binding. An origin input named
    // x._mlir_origin is bound to x, so the body shows the argument's name; the others are bound to
    // an unknown value.
    if (kind == PassingKind::implicit ||
        (kind == PassingKind::inferred && name.contains('.'))) {
      size_t originAt = name.find("._mlir_origin");
      if (llvm::isa<OriginType>(SugarAttr::strip(type)) &&
          originAt != llvm::StringRef::npos)
        evaluator.appendIndexBinding(
            ParamDeclRefAttr::get(name.substr(0, originAt), type));
      else
        evaluator.appendIndexBinding(UnknownAttr::get(type));
      // prev is left alone here, so a hidden input has no influence on the separators between the
      // visible ones.
      continue;
    }
    // An input without a name can only be shown by its index. One with a name is bound to it, so
    // later uses print that name.
    if (name.empty())
      evaluator.appendIndexBinding(ParamIndexRefAttr::get(index, type));
    else
      evaluator.appendIndexBinding(ParamDeclRefAttr::get(name, type));
    os << (printed ? ", " : "[");
    // marker is the passing kind in force before this input. It is reset once a slash is written,
    // so that a keyword-only input straight after it still gets its star.
    std::optional<PassingKind> marker = prev;
    if (prev) {
      // A separator is written where a run of one kind ends: '/' after positional-only inputs,
      // '//' after inferred ones. An inferred T followed by an ordinary v gives [T: A, //, v: B].
      if (*prev == PassingKind::pos && kind != PassingKind::pos) {
        os << "/, ";
        marker = PassingKind::pos_or_kw;
      } else if (*prev == PassingKind::inferred &&
                 kind != PassingKind::inferred) {
        os << "//, ";
        marker = PassingKind::pos_or_kw;
      }
    }
    if (metadata && metadata.isPosVarArg(index)) {
      os << "*";
      ASTType::ParameterListInfo info =
          ASTType(type).getParameterListInfo(state);
      // The star already says that there are many, so the element type is shown in place of the
      // list type. If the type is not a known list struct it is printed unchanged.
      if (info.elementType)
        type = info.elementType;
    } else if (kind == PassingKind::kw &&
               (index == 0 || marker != PassingKind::kw)) {
      os << "*, ";
    }
    if (!name.empty())
      os << name << ": ";
    ASTType(type).print(os, plainCtx);
    printed = true;
    if (hasPogs)
      if (mlir::TypedAttr defaultValue = metadata.getDefault(index)) {
        os << " = ";
        ASTType::printParam(os, defaultValue, plainCtx);
      }
    prev = kind;
  }
  // A run that reaches the end of the list has no following input to write its separator, so it is
  // closed here, as in [a: A, /].
  if (prev == PassingKind::pos)
    os << ", /";
  else if (prev == PassingKind::inferred)
    os << ", //";
  // The opening bracket is written with the first visible input, so a list whose inputs are all
  // hidden prints no brackets at all.
  if (printed)
    os << "]";
  return replaceBody();
}

static void printGeneratorBodyConstraints(llvm::raw_ostream &os,
                                          PogListAttr metadata,
                                          ParameterEvaluator &evaluator,
                                          ASTTypePrinterContext ctx) {
  // Constraints refer to inputs by index just as the body does, so the evaluator must already have
  // been through printGeneratorInterface when this runs.
  if (!metadata || metadata.getBodyConstraints().empty())
    return;
  os << " where ";
  llvm::interleaveComma(
      metadata.getBodyConstraints(), os, [&](ConstraintAttr constraint) {
        ASTType::printParam(
            os, replaceThrough(evaluator, constraint.getProposition()), ctx);
      });
}

void printGeneratorValue(llvm::raw_ostream &os, GeneratorAttr generator,
                         ASTTypePrinterContext ctx) {
  auto metadata =
      llvm::dyn_cast_if_present<PogListAttr>(generator.getMetadata());
  // Without metadata there is no parameter list to lay out, so the whole value is written as
  // parameter text.
  if (!metadata) {
    os << getParamAsString(generator);
    return;
  }
  ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
  ASTTypePrinterContext inputCtx{ctx.sharedState, {}, false};
  // The helper substitutes into a type, but the body here is a value. A None type stands in for it
  // while the bindings are collected, and the real body is substituted separately afterwards.
  mlir::Type placeholder = NoneType::get(generator.getContext());
  printGeneratorInterface(os, generator.getInputParamTypes(), metadata,
                          inputCtx, placeholder, evaluator);
  os << " ";
  mlir::TypedAttr body = generator.getBody();
  // Without a state the bindings are empty, so there is nothing to substitute.
  if (ctx.sharedState && body)
    body = replaceThrough(evaluator, body);
  ASTType::printParam(os, body, ctx);
  printGeneratorBodyConstraints(os, metadata, evaluator, ctx);
}

static bool hasEffect(FuncType type, FnEffects effect) {
  // Comparing with the effect instead of with zero requires all of its bits to be set.
  return (type.getFnEffects() & effect) == effect;
}

/// The error type of a raising function; null when its error slot is not
/// where raising functions keep it.
static mlir::Type getThrownType(FuncType function) {
  llvm::ArrayRef<mlir::Type> arguments = function.getArguments();
  llvm::ArrayRef<ArgConvention> conventions = function.getArgConventions();
  // The error slot is expected second to last, before the result slot. With the arguments (x,
  // error, result) it is index 1 of 3. The size tests keep the subtraction from wrapping around on
  // short lists.
  if (arguments.size() < 2 || conventions.size() != arguments.size() ||
      conventions[arguments.size() - 2] != ArgConvention::byref_error ||
      !llvm::isa<RefType>(arguments[arguments.size() - 2]))
    return {};
  return function.getUserThrownType();
}

static void printArguments(llvm::raw_ostream &os, FuncType function,
                           ASTTypePrinterContext ctx) {
  llvm::ArrayRef<mlir::Type> types = function.getArguments();
  llvm::ArrayRef<ArgConvention> conventions = function.getArgConventions();
  PogListAttr argList = function.getArgListAttrs();
  // The loop below reads both lists with one index. Unequal lengths are printed as raw text
  // between angle brackets instead of reading past the shorter one.
  if (types.size() != conventions.size()) {
    os << "<<";
    mlir::Type(function).print(os);
    os << ">>";
    return;
  }
  auto isOutputSlot = [](ArgConvention convention) {
    return convention == ArgConvention::byref_result ||
           convention == ArgConvention::byref_error;
  };
  // The result and error slots of a raising or async function come after
  // the arguments and are not printed, so the list closes at the last
  // argument that is.
  size_t end = types.size();
  while (end != 0 && isOutputSlot(conventions[end - 1]))
    --end;
  bool printedOne = false;
  bool namedSoFar = false;
  for (size_t i = 0; i != end; ++i) {
    mlir::Type type = types[i];
    ArgConvention convention = conventions[i];
    // The trimming above removes output slots only from the end, so one that stands between
    // ordinary arguments is passed over here, before any separator is written.
    if (isOutputSlot(convention))
      continue;
    if (printedOne)
      os << ", ";
    printedOne = true;
    PassingKind kind = argList.getPassingKind(i);
    // Tells whether this argument opens a new section of the list. It decides on the slash after
    // positional-only arguments and, further down, on the lone star before keyword-only ones.
    bool marker;
    if (i == 0) {
      marker = kind == PassingKind::pos_or_kw;
    } else if (argList.getPassingKind(i - 1) == PassingKind::pos) {
      // A variadic argument ends the positional-only run even if its own kind is positional. For a
      // positional-only a and a keyword-only b the list reads (a: A, /, *, b: B).
      marker = kind != PassingKind::pos ||
               argList.getVariadicKind(i) != VariadicKind::not_vararg;
      if (marker)
        os << "/, ";
    } else {
      // The star is due only when the previous argument could also be passed by position. Between
      // two keyword-only arguments it has already been written.
      marker = argList.getPassingKind(i - 1) == PassingKind::pos_or_kw;
    }
    bool hasName = !function.getArgName(i).empty();
    namedSoFar |= hasName;
    llvm::StringRef sigil;
    bool isPack = false;
    bool isKwVarArg = false;
    if (function.isPosVarArg(i)) {
      // The shape is tested first because getVariadicListInfo ends the process on a mismatch,
      // which printing must not do. A type of another shape is printed as it stands.
      mlir::Type list = RefType::stripRefConvention(type, convention);
      if (ASTType(list).hasVariadicListShape())
        type = ASTType(list).getVariadicListInfo().getElementRefType();
      // From here on the convention is that of the elements, so the switch below describes what
      // the caller passes and not how the list itself is passed.
      convention = function.getVariadicConvention(i);
      sigil = "*";
    } else if (function.isPack(i)) {
      type = RefType::stripRefConvention(type, convention);
      convention = function.getVariadicConvention(i);
      sigil = "*";
      isPack = true;
    } else if (function.isKwVarArg(i)) {
      // Both conditions protect getKwargsDictRefValueType, which needs a reference to a dictionary
      // with at least one parameter. If either fails the original type is printed.
      if (llvm::isa<RefType>(SugarAttr::strip(type)) &&
          !ASTType(ASTType(type).getReferenceElementType())
               .getParamBindings()
               .empty())
        type = ASTType(type).getKwargsDictRefValueType();
      sigil = "**";
      isKwVarArg = true;
    } else if (kind == PassingKind::kw && (i == 0 || marker)) {
      os << "*, ";
    }
    switch (convention) {
    case ArgConvention::owned_in_mem:
    case ArgConvention::deinit_mem:
    case ArgConvention::mut:
    case ArgConvention::byref_result:
      os << getUserSyntax(convention) << " ";
      break;
    case ArgConvention::ref:
    case ArgConvention::mutref:
      // The reference prefix is printed only if the type is still a reference at this point. The
      // element type follows later, once the reference has been stripped.
      if (auto ref = llvm::dyn_cast<RefType>(type))
        printRef(ref, os, ctx);
      break;
    default:
      break;
    }
    os << sigil;
    if (hasName)
      os << function.getArgName(i) << ": ";
    // A pack has a second star before its type, as in *args: *Ts. Without a name a space keeps the
    // two stars apart.
    if (isPack) {
      if (!hasName)
        os << " ";
      os << "*";
      mlir::Type packType = function.getIfVariadicListOrPack(i);
      if (ASTType(packType).hasVariadicPackShape())
        ASTType::printParam(
            os, ASTType(packType).getVariadicPackInfo().lastParam, ctx);
      else
        ASTType(type).print(os, ctx);
    } else {
      // The convention has been written already, so the reference that implements it is removed.
      // Keyword variadics skip this because their type was replaced by the value type above.
      if (!isKwVarArg)
        type = RefType::stripRefConvention(type, convention);
      ASTType(type).print(os, ctx);
    }
    // The closing slash is written only if some argument has a name: (a: A, /) but plain (A, B).
    // It relies on end excluding the trailing output slots, or the last visible argument would not
    // be recognised.
    if (namedSoFar && kind == PassingKind::pos && i + 1 == end)
      os << ", /";
  }
}

static void printFnGeneratorType(FnOrFnLiteralTypeGeneratorType generator,
                                 mlir::Type generatorType,
                                 llvm::raw_ostream &os,
                                 ASTTypePrinterContext ctx) {
  // The setting applies to the outermost function type only. It is cleared before anything nested
  // is printed, so a function type among the arguments or results gets the thin arrow.
  bool isClosureSignature = ctx.isClosureSignature;
  ctx.isClosureSignature = false;
  bool isLiteral =
      generator.getKind() == FnOrFnLiteralTypeGeneratorType::Kind::FnLiteral;
  FuncType function = generator.getFuncType();
  PogListAttr metadata = isLiteral
                             ? generator.getFnLiteral().getParamListAttrs()
                             : generator.getFn().getParamListAttrs();
  if (hasEffect(function, FnEffects::async))
    os << "async ";
  os << "def";
  if (isLiteral)
    os << " "
       << getNameFromSymbolRef(
              generator.getFnLiteral().getSymbolConstantAttr().getSymbol());
  ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
  // The generator is taken from the type as passed in, with its sugar removed, since the input
  // types are read from there and not from the wrapper.
  auto asGenerator = llvm::cast<GeneratorType>(SugarAttr::strip(generatorType));
  if (!asGenerator.getInputParamTypes().empty()) {
    FuncType replaced =
        printGeneratorInterface(os, asGenerator.getInputParamTypes(), metadata,
                                ctx, function, evaluator);
    if (ctx.sharedState)
      function = replaced;
  }
  os << "(";
  printArguments(os, function, ctx);
  os << ")";
  if (hasEffect(function, FnEffects::throws))
    os << " raises";
  if (hasEffect(function, FnEffects::capturing))
    os << " capturing";
  if (hasEffect(function, FnEffects::cabi))
    os << " abi(\"C\")";
  // The error type is written after all effects, which is why this test is repeated and not joined
  // with the one above. The usual Error is left out, and so is an error slot in an unexpected
  // place: a function raising E reads 'raises E thin -> None'.
  if (hasEffect(function, FnEffects::throws))
    if (mlir::Type thrown = getThrownType(function)) {
      auto structType = llvm::dyn_cast<StructType>(SugarAttr::strip(thrown));
      if (!structType ||
          structType.getSymbol().getLeafReference().getValue() != "Error") {
        os << " ";
        ASTType(thrown).print(os, ctx);
      }
    }
  os << (isClosureSignature ? " -> " : " thin -> ");
  mlir::Type result = function.getUserResultType();
  // A result returned by reference is split into the ref prefix and its element type. Any other
  // result type is printed whole.
  if (hasEffect(function, FnEffects::refresult))
    if (auto ref = llvm::dyn_cast_if_present<RefType>(result)) {
      printRef(ref, os, ctx);
      result = ref.getElementType();
    }
  // A null result does not count as None here; it goes to print, which writes its marker for a
  // null type.
  if (llvm::isa_and_present<NoneType>(result))
    os << "None";
  else
    ASTType(result).print(os, ctx);
  printGeneratorBodyConstraints(os, metadata, evaluator, ctx);
}

//===----------------------------------------------------------------------===//
// Dispatch
//===----------------------------------------------------------------------===//

void ASTType::print(llvm::raw_ostream &os, ASTTypePrinterContext ctx) const {
  // The cases are tried from the most specific down to raw MLIR text, and the order matters. Most
  // look at the type as written, while None and function types are also recognised beneath sugar.
  SharedState *state = ctx.sharedState;
  if (!mlirType) {
    os << "<<NULL ASTTYPE>>";
    return;
  }
  // This comes before all other cases, and the context is handed down to nested types, so Self
  // also replaces the type where it appears as a parameter or an element.
  if (ctx.selfType && isEqualCanon(ctx.selfType)) {
    os << "Self";
    return;
  }
  if (auto structType = llvm::dyn_cast<StructType>(mlirType)) {
    // The lookup needs a state. Without one the null declaration turns off closure names and the
    // short spellings of built-in structs.
    ASTDecl *decl = state ? getDecl(*state) : nullptr;
    if (tryPrintClosureSourceName(os, decl))
      return;
    printStructTypeName(os, structType.getSymbol(), structType.getParamValues(),
                        decl, ctx);
    return;
  }
  if (auto structMeta = llvm::dyn_cast<StructMetaType>(mlirType)) {
    ASTDecl *decl =
        state ? ASTType(structMeta.getType()).getDecl(*state) : nullptr;
    // For a closure the source name alone is written, without the AnyStruct wrapper, so its struct
    // and its meta type read the same.
    if (tryPrintClosureSourceName(os, decl))
      return;
    os << "AnyStruct[";
    printStructTypeName(os, structMeta.getSymbol(), structMeta.getParamValues(),
                        decl, ctx);
    os << "]";
    return;
  }
  if (auto trait = llvm::dyn_cast<TraitType>(mlirType))
    return printTraitComposition(os, trait, ctx);
  if (auto traitMeta = llvm::dyn_cast<AnyTraitType>(mlirType)) {
    os << "AnyTrait[";
    ASTType(traitMeta.getType()).print(os, ctx);
    os << "]";
    return;
  }
  if (isNoneType()) {
    os << "None";
    return;
  }
  if (auto ref = llvm::dyn_cast<RefType>(mlirType)) {
    printRef(ref, os, ctx);
    ASTType(ref.getElementType()).print(os, ctx);
    return;
  }
  if (auto list = llvm::dyn_cast<ParamListType>(mlirType)) {
    os << "BROXParamList[";
    ASTType(list.getElementType()).print(os, ctx);
    os << "]";
    return;
  }
  mlir::Type stripped = SugarAttr::strip(mlirType);
  // The unstripped type is passed on, and the function printer removes the sugar itself where it
  // needs the generator.
  if (llvm::isa<FnTypeGeneratorType, FnLiteralTypeGeneratorType>(stripped))
    return printFnGeneratorType(FnOrFnLiteralTypeGeneratorType::get(mlirType),
                                mlirType, os, ctx);
  if (auto param = llvm::dyn_cast<ParamType>(mlirType))
    return printParam(os, param.getParam(), ctx);
  if (auto generator = llvm::dyn_cast<GeneratorType>(mlirType)) {
    os << "__generator_type";
    // Each generator gets a fresh evaluator, because the bindings of one generator must not be
    // applied to the indices of another.
    ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
    auto metadata = generator.getParamListAttrs();
    mlir::Type body =
        printGeneratorInterface(os, generator.getInputParamTypes(), metadata,
                                ctx, generator.getBody(), evaluator);
    os << " ";
    ASTType(body).print(os, ctx);
    printGeneratorBodyConstraints(os, metadata, evaluator, ctx);
    return;
  }
  if (llvm::isa<TypeType>(mlirType)) {
    os << "__TypeOfAllTypes";
    return;
  }
  if (auto origin = llvm::dyn_cast<OriginType>(mlirType)) {
    // The mutability may be known to be true, known to be false, or still a parameter. Only in the
    // last case is it written out in brackets.
    if (origin.isMutableKnown(true)) {
      os << "LITMutOrigin";
    } else if (origin.isMutableKnown(false)) {
      os << "LITImmOrigin";
    } else {
      os << "LITOrigin[";
      printParam(os, origin.getIsMutable(), ctx);
      os << "]";
    }
    return;
  }
  if (llvm::isa<OriginSetType>(mlirType)) {
    os << "LITOriginSet";
    return;
  }
  if (auto module = llvm::dyn_cast<ModuleType>(mlirType))
    return printSymbol(os, module.getSymbol(), state);
  if (llvm::isa<NeverType>(mlirType)) {
    os << "Never";
    return;
  }
  printMLIRType(os, mlirType, state != nullptr);
}

// Replaces each '@' by '_' after printing, so a@b becomes a_b. Text taken directly from print or
// the stream operator keeps the '@' and is not interchangeable with this.
std::string ASTType::getAsString(ASTTypePrinterContext ctx) const {
  std::string text;
  llvm::raw_string_ostream os(text);
  print(os, ctx);
  std::replace(text.begin(), text.end(), '@', '_');
  return text;
}

llvm::raw_ostream &operator<<(llvm::raw_ostream &os, ASTType type) {
  // The empty context has no state, so streamed types show the plain form, without aliases or
  // closure names.
  type.print(os, {});
  return os;
}

//===----------------------------------------------------------------------===//
// Origins
//===----------------------------------------------------------------------===//

std::string ASTType::getOriginAsString(mlir::TypedAttr origin,
                                       SharedState *state) {
  std::string text;
  llvm::raw_string_ostream os(text);
  // This printer is set up for messages, which switches off interiors through showsInteriors. The
  // other entry points leave them on, so their text can be longer for the same origin.
  ASTOriginPrinter(state, /*forMessage=*/true).print(os, origin, false);
  return text;
}

void ASTType::printRefOriginParam(llvm::raw_ostream &os, mlir::TypedAttr origin,
                                  SharedState *state) {
  printOriginParam(os, origin, state, /*bare=*/true);
}

void ASTType::printOriginParam(llvm::raw_ostream &os, mlir::TypedAttr origin,
                               SharedState *state, bool bare) {
  ASTOriginPrinter(state).print(os, origin, bare);
}

ASTOriginPrinter::~ASTOriginPrinter() = default;

bool ASTOriginPrinter::isPrettyPrint() const { return state != nullptr; }

bool ASTOriginPrinter::showsInteriors() const { return !forMessage; }

void ASTOriginPrinter::printParam(llvm::raw_ostream &os,
                                  mlir::TypedAttr value) const {
  ASTType::printParam(os, value, {state, {}, false});
}

void ASTOriginPrinter::printDeclRef(llvm::raw_ostream &os,
                                    ParamDeclRefAttr ref) const {
  // Without a state the name is written as a string literal. There is no context declaration to
  // ask about it in that case.
  if (!state) {
    printAsZarnStringLiteral(ref.getName().getValue(), os);
    return;
  }
  ASTDecl *decl = detail::getDiagnosticContextDecl(*state);
  // An origin parameter may belong to a standard library Origin value that the reader knows by
  // another name. The emitter looks for it from the declaration that diagnostics currently refer
  // to.
  if (decl && llvm::isa<OriginType>(SugarAttr::strip(ref.getType()))) {
    IREmitter emitter(*decl, EC_OriginSpecifier);
    // Without an answer the parameter prints under its own name.
    mlir::Location loc = decl->getLoc().isValid()
                             ? state->translateLocation(decl->getLoc())
                             : mlir::UnknownLoc::get(ref.getContext());
    PValue stdlibOrigin = emitter.getStdlibOriginOf(ref, loc);
    // The answer is used only if it is again a named parameter, since the printing below handles
    // nothing else.
    if (auto named =
            llvm::dyn_cast_if_present<ParamDeclRefAttr>(stdlibOrigin.get()))
      ref = named;
  }
  prettyPrintParamName(ref, *state, os);
}

ParamDeclRefAttr
ASTOriginPrinter::resolveIndexRef(llvm::raw_ostream &,
                                  ParamIndexRefAttr ref) const {
  return findDeclRefForIndexRef(ref, state);
}

std::optional<std::string>
ASTOriginPrinter::resolveImplicitOriginRef(llvm::raw_ostream &,
                                           ImplicitOriginRefAttr ref) const {
  if (!state)
    return std::nullopt;
  // Searches outwards from the declaration that diagnostics refer to, so an argument of the
  // innermost function wins over one of an enclosing function. Declarations that are not functions
  // are stepped over.
  for (ASTDecl *decl = detail::getDiagnosticContextDecl(*state); decl;
       decl = decl->getParent()) {
    auto fn = llvm::dyn_cast_if_present<FnOp>(decl->getOp());
    if (!fn)
      continue;
    FuncType body = fn.getFuncTypeGenerator().getBody();
    for (auto [index, type] : llvm::enumerate(body.getArguments())) {
      auto refType = llvm::dyn_cast<RefType>(type);
      if (!refType || refType.getOrigin() != ref)
        continue;
      llvm::StringRef name = body.getArgName(index);
      // The right argument has been found but has no name to show, so the search ends here instead
      // of trying the enclosing functions.
      if (name.empty())
        return std::nullopt;
      return name.str();
    }
  }
  return std::nullopt;
}

mlir::TypedAttr ASTOriginPrinter::prepareSugarParam(llvm::raw_ostream &,
                                                    SugarAttr sugar) const {
  // With a state the origin is shown as it was spelled. Without one the expanded form is used, so
  // the text does not depend on the sugared spelling.
  return state ? sugar.getSugared() : sugar.getExpanded();
}

} // namespace Q::BROX::LIT
