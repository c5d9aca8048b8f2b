//===- InstanceNames.cpp - Names of symbols, types and instances ----------===//
//
// The queries compile-time code asks about names: the linkage name a
// function instance is emitted under, a function's source name, the
// printed name of a type and the bare name of a struct, and whether a type
// is a struct or a C-ABI function. They can only be answered once the
// instances behind them exist, so they are answered by the evaluation
// context of elaboration.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/InstanceNames.h"

#include "BROX/Elaborator/IREvaluatorContext.h"
#include "BROX/Elaborator/LinkageNames.h"
#include "BROX/Support/SymbolSanitizer.h"
#include "BROX/TransformUtils/Mangling.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/DTypeValue.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/LIT/IR/LITMangling.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/Path.h"

#include <string>

using namespace mlir;

namespace Q::BROX {

namespace {

/// The attribute through which a generator says that it only forwards to
/// another function, as an expression over its input parameters.
constexpr llvm::StringLiteral kThunkCalleeAttrName =
    "brox.transparent_thunk_callee_expr";

/// The longest instance name a GPU symbol gets.
constexpr size_t kGPUNameLimit = 32;

/// The short name of a builtin struct printed without qualified builtins.
llvm::StringRef getBuiltinShortName(llvm::StringRef fullName) {
  // Matching is exact and on the "::" spelling, so the lookup has to run before separators are
  // rewritten. An empty result tells the caller to keep the full name.
  return llvm::StringSwitch<llvm::StringRef>(fullName)
      .Case("std::builtin::bool::Bool", "Bool")
      .Case("std::builtin::int::Int", "Int")
      .Case("std::collections::list::List", "List")
      .Case("std::builtin::simd::SIMD", "SIMD")
      .Case("std::collections::string::string::String", "String")
      .Case("std::builtin::uint::UInt", "UInt")
      .Default({});
}

/// Whether `type`, sugar stripped, is a one-element SIMD of booleans.
bool isScalarBool(Type type) {
  auto simd = dyn_cast<SIMDType>(SugarAttr::strip(type));
  // A size or element type that is still parametric resolves to nothing and counts as not scalar,
  // so such a value keeps its type suffix when printed.
  if (!simd)
    return false;
  std::optional<int64_t> size = simd.getResolvedSize();
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  return size && *size == 1 && dtype && dtype->isBool();
}

/// The struct instance reference a type value's type holds, or null.
TypeInstanceRefAttr getInstanceRefOf(Type typeValue) {
  auto value = dyn_cast_if_present<TypeValueType>(typeValue);
  return value ? dyn_cast_if_present<TypeInstanceRefAttr>(value.getTypeValue())
               : TypeInstanceRefAttr();
}

/// Writes the bytes of a string between double quotes, with the quote and
/// the backslash escaped: two different strings never print alike.
void printQuotedBytes(llvm::raw_ostream &os, llvm::ArrayRef<uint8_t> bytes) {
  os << '"';
  for (uint8_t byte : bytes) {
    // The bytes a"b come out as "a\"b". Other bytes, line breaks and non-ASCII ones included, are
    // written through unchanged.
    if (byte == '"' || byte == '\\')
      os << '\\';
    os << static_cast<char>(byte);
  }
  os << '"';
}

ErrorTree makeError(Location loc, llvm::StringRef opName,
                    const llvm::Twine &message) {
  return ErrorTree(loc, Error("'" + opName + "' " + message));
}

} // namespace

// Gives the pointee of a pointer type value, and null when the value is absent, is no type
// parameter or is no pointer. evaluateGetTypeNameAttr relies on that null to tell plain types from
// references.
TypedAttr getElementTypeFromPointer(TypedAttr typeValue) {
  auto param = dyn_cast_if_present<TypeParamAttr>(SugarAttr::strip(typeValue));
  if (!param)
    return {};
  // Sugar can sit around the attribute and again around the type it holds, so it is stripped at
  // both levels before each cast.
  auto pointer = dyn_cast<PointerType>(SugarAttr::strip(param.getTypeValue()));
  if (!pointer)
    return {};
  // A pointee that already wraps a type value is unwrapped to that value. Any other pointee is
  // wrapped in a new type parameter that keeps the type of the original one.
  Type element = pointer.getElementType();
  if (auto value = dyn_cast<TypeValueType>(element))
    return value.getTypeValue();
  return TypeParamAttr::get(element, param.getType());
}

void printDType(llvm::raw_ostream &os, BROXDType dtype,
                bool qualifiedBuiltins) {
  if (qualifiedBuiltins)
    os << "std.builtin.dtype.";
  os << "DType." << dtype.getAsString(/*languageForm=*/true);
}

// There are three outcomes: no value means the generator is not a thunk, an error means its
// expression failed to evaluate, and otherwise the callee is returned, which can itself be null.
std::optional<SmartVariant<ErrorTree, SymbolConstantAttr>>
IREvaluatorContext::resolveTransparentThunkCallee(GeneratorOp gen,
                                                  SymbolConstantAttr sym,
                                                  Location loc) {
  auto expr =
      dyn_cast_if_present<TypedAttr>(gen->getAttr(kThunkCalleeAttrName));
  if (!expr)
    return std::nullopt;

  // The handler and location belong to the whole context, so they are borrowed for this evaluation
  // and put back by the scope guard on every return path. Without that, later errors would be
  // written into a local variable that is gone.
  ErrorHandler savedHandler = std::move(errorHandler);
  std::optional<Location> savedLoc = errorLoc;
  llvm::scope_exit restore([&] {
    errorHandler = std::move(savedHandler);
    errorLoc = savedLoc;
  });
  std::optional<ErrorTree> kept;
  // Errors are captured rather than reported, which leaves the decision to the caller. If several
  // arrive, the last one replaces those before it.
  errorHandler = [&kept](ErrorTree error) { kept = std::move(error); };
  errorLoc = loc;

  // The expression is written over the generator's input parameters. Binding them to this symbol's
  // values gives the callee for this one instance.
  ParameterEvaluator evaluator(gen.getInputParams(), sym.getParamValues());
  evaluator.setContext(this);
  SymbolConstantAttr callee =
      extractSymbolConstantAttr(evaluator.replace<TypedAttr>(expr));
  // The error is checked before the callee, since a failed evaluation can also leave the callee
  // null and the reason would then be lost.
  if (kept)
    return SmartVariant<ErrorTree, SymbolConstantAttr>(std::move(*kept));
  return SmartVariant<ErrorTree, SymbolConstantAttr>(callee);
}

// Follows thunks to the final function, mangles its parameter values and then applies an explicit
// linkage name if it has one. Errors are returned, not reported. A null name without an error is a
// separate result that callers must handle.
SmartVariant<ErrorTree, StringAttr>
IREvaluatorContext::evaluateMangledName(TypedAttr func, bool sanitize,
                                        Location loc, llvm::StringRef opName) {
  SymbolConstantAttr sym = extractSymbolConstantAttr(func);
  if (!sym)
    return makeError(loc, opName,
                     "function argument did not resolve to a concrete "
                     "function");

  // A thunk is named after the function it forwards to, through any number
  // of thunks; one that comes back to itself is an error, not a recursion
  // without end.
  llvm::SmallDenseSet<SymbolConstantAttr, 4> visited;
  GeneratorOp gen;
  while (true) {
    llvm::StringRef leaf = sym.getSymbol().getLeafReference().getValue();
    // Checked for every function along the chain, because a thunk can forward to a callee that
    // still lacks parameter bindings.
    size_t unbound = sym.getType().getInputParamTypes().size();
    if (unbound)
      return makeError(loc, opName,
                       "function is not fully bound: " + leaf + " missing " +
                           llvm::Twine(unbound) + " parameter binding(s)");
    Operation *genOp = getGenerator(sym.getSymbol());
    if (!genOp)
      return makeError(loc, opName,
                       "expected a valid generator reference, but got " + leaf +
                           "\n");
    gen = dyn_cast<GeneratorOp>(genOp);
    if (!gen)
      return makeError(loc, opName,
                       "expected a valid generator reference, but got " + leaf +
                           "\n");
    // The key is the symbol together with its parameter values, so a generator may forward to
    // itself with other values. For A to B to A, the third round finds A already present and
    // stops.
    if (!visited.insert(sym).second)
      return makeError(loc, opName,
                       "transparent thunk '" + leaf + "' forwards to itself");

    std::optional<SmartVariant<ErrorTree, SymbolConstantAttr>> callee =
        resolveTransparentThunkCallee(gen, sym, loc);
    // On leaving the loop, sym and gen both describe the final function, and everything below
    // depends on the two matching.
    if (!callee)
      break;
    if (callee->is<ErrorTree>())
      return callee->take<ErrorTree>();
    sym = callee->get<SymbolConstantAttr>();
    // No callee and no error gives a null name, which evaluateGetLinkageNameAttr passes on as a
    // null attribute and not as a failure.
    if (!sym)
      return StringAttr();
  }

  llvm::StringRef leaf = sym.getSymbol().getLeafReference().getValue();
  // Computed even when a linkage name exists, because applyLinkageName takes the mangled form as
  // an input as well.
  StringAttr mangled = StringAttr::get(
      gen.getContext(), mangleParameterValues(gen, sym.getParamValues()));
  LinkageNameAttr linkage = gen.getLinkageNameAttr();
  // Without an explicit linkage name the mangled name is final, cut to alphanumerics and the GPU
  // length limit when sanitizing. With one, the flag is handed to applyLinkageName instead.
  if (!linkage)
    return sanitize ? sanitizeSymbolToAlnum(mangled, kGPUNameLimit) : mangled;

  // A linkage name can depend on the input parameters, so it is evaluated with this instance's
  // values and must end up as a constant string.
  ParameterEvaluator evaluator(gen.getInputParams(), sym.getParamValues());
  evaluator.setContext(this);
  TypedAttr replaced = evaluator.replace<TypedAttr>(linkage);
  if (!replaced)
    return StringAttr();
  auto replacedLinkage = dyn_cast<LinkageNameAttr>(replaced);
  auto text = replacedLinkage ? dyn_cast<StringAttr>(replacedLinkage.getName())
                              : StringAttr();
  if (!text)
    return makeError(loc, opName,
                     "failed to resolve linkage name for '" + leaf + "'");
  // The string attribute is rebuilt from its text alone, which drops whatever type the evaluated
  // attribute carried.
  return applyLinkageName(StringAttr::get(gen.getContext(), text.getValue()),
                          linkage, sanitize, mangled.getValue(),
                          sym.getType().getBody().getValues());
}

FailureOr<TypedAttr>
IREvaluatorContext::evaluateGetLinkageNameAttr(GetLinkageNameAttr attr) {
  Location loc = getRequiredErrorLoc("get_linkage_name");
  auto target = dyn_cast<TargetParamAttr>(attr.getTarget());
  if (!target) {
    report("'get_linkage_name' target did not narrow to a constant target");
    return failure();
  }
  // Sanitizing follows the target: it is on exactly when the target is a GPU.
  SmartVariant<ErrorTree, StringAttr> name = evaluateMangledName(
      attr.getFunc(), isGPUTarget(target.getTarget()), loc, "get_linkage_name");
  // evaluateMangledName hands its error back, so it has to be reported here before failing. The
  // context's own handler is in place again by this point.
  if (name.is<ErrorTree>()) {
    report(name.take<ErrorTree>());
    return failure();
  }
  StringAttr text = name.get<StringAttr>();
  // Success with a null attribute, which is distinct from failure: nothing has been reported on
  // this path.
  if (!text)
    return TypedAttr();
  return TypedAttr(StringAttr::get(text.getValue(), attr.getType()));
}

FailureOr<TypedAttr>
IREvaluatorContext::evaluateGetSourceNameAttr(GetSourceNameAttr attr) {
  // Thunks are not followed here, unlike in evaluateMangledName, and unbound parameters are
  // accepted: the answer is the source name of the very function that was passed.
  SymbolConstantAttr sym = extractSymbolConstantAttr(attr.getFunc());
  if (!sym) {
    report("'get_source_name' function argument did not resolve to a "
           "concrete function");
    return failure();
  }
  llvm::StringRef leaf = sym.getSymbol().getLeafReference().getValue();
  // The cast accepts null, so an unknown symbol and a symbol that names another kind of operation
  // end in the same error.
  auto gen = dyn_cast_if_present<GeneratorOp>(getGenerator(sym.getSymbol()));
  if (!gen) {
    report("'get_source_name' expected a valid generator reference, but got " +
           leaf);
    return failure();
  }
  std::optional<llvm::StringRef> sourceName = gen.getSourceName();
  if (!sourceName) {
    report("function '" + leaf + "' has no source name");
    return failure();
  }
  return TypedAttr(StringAttr::get(*sourceName, attr.getType()));
}

// Builds a name such as List[Int] from the generator's symbol and the instance's parameter values.
// It is mutually recursive with printParamValue, which calls back for struct types found among
// those values.
FailureOr<std::string>
IREvaluatorContext::stringifyTypeInstanceRef(TypeInstanceRefAttr ref,
                                             bool qualifiedBuiltins) {
  // Names come from the program: every struct instance a name shows, also
  // one among another's parameter values, must be one the elaboration made.
  ParamNodeBase *node = lookupParamNodeBase(ref.getSymbol());
  // With no node the view stays default-constructed and its generator is null, which the cast
  // below turns into the unknown-instance error.
  ParamNodeView view;
  if (node)
    view = viewParamNode(*node);
  auto structGen =
      dyn_cast_if_present<StructGeneratorOp>(view.generator.getOperation());
  if (!structGen) {
    report("unknown struct instance '" +
           ref.getSymbol().getRootReference().getValue() + "'");
    return failure();
  }
  // An instance among its own parameter values would print without end.
  if (!instancesBeingNamed.insert(ref).second) {
    report("struct instance '" + ref.getSymbol().getRootReference().getValue() +
           "' names itself among its parameter values");
    return failure();
  }
  // The set holds just the instances on the current nesting path, so one instance may appear twice
  // side by side, as in Pair[Int, Int]. The guard is created after the check above, so a rejected
  // inner call does not remove the entry of the outer one.
  llvm::scope_exit done([&] { instancesBeingNamed.erase(ref); });

  llvm::StringRef fullName = structGen.getSymName();
  llvm::StringRef name = fullName;
  if (!qualifiedBuiltins && fullName.size() > 4 &&
      fullName.starts_with("std::")) {
    llvm::StringRef shortName = getBuiltinShortName(fullName);
    if (!shortName.empty())
      name = shortName;
  }
  std::string text;
  llvm::raw_string_ostream os(text);
  // Turns "a::b::C" into "a.b.C". The extra increment skips the second colon of a pair, and a lone
  // colon is copied as it is.
  for (size_t i = 0; i < name.size(); ++i) {
    if (name.substr(i).starts_with("::")) {
      os << '.';
      ++i;
    } else {
      os << name[i];
    }
  }

  // An instance without parameter values prints without brackets. The loop stops at the shorter of
  // declarations and values, so neither array is read past its end.
  if (!view.paramValues.empty()) {
    llvm::ArrayRef<ParamDeclAttr> decls = structGen.getInputParams();
    os << '[';
    for (size_t i = 0; i < decls.size() && i < view.paramValues.size(); ++i) {
      if (i)
        os << ", ";
      if (failed(printParamValue(os, decls[i], view.paramValues[i],
                                 qualifiedBuiltins)))
        return failure();
    }
    os << ']';
  }
  return text;
}

// Tries the attribute kinds in turn and falls back to a placeholder. Failure comes solely from
// naming a struct instance, directly or inside a nested value, and has already been reported by
// then.
LogicalResult IREvaluatorContext::printParamValue(llvm::raw_ostream &os,
                                                  ParamDeclAttr decl,
                                                  TypedAttr value,
                                                  bool qualifiedBuiltins) {
  if (auto dtype = dyn_cast<DTypeConstantAttr>(value)) {
    printDType(os, dtype.getDType(), qualifiedBuiltins);
    return success();
  }
  if (auto integer = dyn_cast<IntegerAttr>(value)) {
    // One-bit integers print as True or False. Wider ones print as a bare number, with the type
    // suffix left out.
    if (integer.getType().isSignlessInteger(1))
      os << (integer.getValue().isZero() ? "False" : "True");
    else
      integer.print(os, /*elideType=*/true);
    return success();
  }
  if (isa<NoneAttr>(value)) {
    os << "None";
    return success();
  }
  if (isa<UnboundAttr>(value)) {
    os << '?';
    return success();
  }
  if (auto param = dyn_cast<TypeParamAttr>(value)) {
    Type typeValue = param.getTypeValue();
    // A direct struct reference takes precedence. A pointer is looked through only when there is
    // none, and its pointee then prints as ref[Name].
    TypeInstanceRefAttr ref = getInstanceRefOf(typeValue);
    bool isReference = false;
    if (auto pointer = dyn_cast<PointerType>(typeValue); pointer && !ref) {
      ref = getInstanceRefOf(pointer.getElementType());
      isReference = true;
    }
    // A type that leads to no struct instance, directly or through one pointer, drops out of the
    // chain to the placeholder at the end.
    if (ref) {
      FailureOr<std::string> name =
          stringifyTypeInstanceRef(ref, qualifiedBuiltins);
      if (failed(name))
        return failure();
      if (isReference)
        os << "ref[" << *name << ']';
      else
        os << *name;
      return success();
    }
  } else if (auto structValue = dyn_cast<StructAttr>(value)) {
    os << '{';
    bool first = true;
    // Fields print by value without their names, so a struct holding 1 and a true bit becomes {1,
    // True}. Each field goes through the same rules, nested structs included.
    for (TypedAttr field : structValue.getValues()) {
      if (!first)
        os << ", ";
      first = false;
      if (failed(printParamValue(os, decl, field, qualifiedBuiltins)))
        return failure();
    }
    os << '}';
    return success();
  } else if (auto memref = dyn_cast<MemRefAttr>(value)) {
    // The verifier of memory references keeps the index in range.
    MemoryBlobAttr blob =
        memref.getModel().getMemory().getValue()[memref.getIndex()];
    AlignedBlob bytes = blob.getHandle().getMemory();
    // Memory that is not marked as a string has no readable form here and falls through to the
    // placeholder.
    if (bytes.isString) {
      printQuotedBytes(os, bytes.getBytes());
      return success();
    }
  } else if (auto simd = dyn_cast<SIMDAttr>(value)) {
    SIMDType type = simd.getType();
    std::optional<BROXDType> dtype = type.getResolvedDType();
    if (dtype) {
      printDTypeValues(os, simd.getValues(), *dtype);
      // A scalar boolean prints as its bare value. Other vectors need the suffix to tell element
      // types and widths apart: four elements end in " : SIMD[DType.", the element type and ",
      // 4]".
      if (!isScalarBool(type)) {
        os << " : ";
        if (qualifiedBuiltins)
          os << "std.builtin.simd.";
        os << "SIMD[";
        printDType(os, *dtype, qualifiedBuiltins);
        os << ", " << simd.getValues().size() << ']';
      }
      return success();
    }
  }
  // This counts as success, so one value without a printed form does not cost the caller the rest
  // of the type name.
  os << "<unprintable>";
  return success();
}

FailureOr<TypedAttr>
IREvaluatorContext::evaluateGetTypeNameAttr(GetTypeNameAttr attr) {
  auto flag = dyn_cast<SIMDAttr>(attr.getQualifiedBuiltins());
  if (!flag) {
    report("'get_type_name' name did not narrow to a constant");
    return failure();
  }
  bool qualifiedBuiltins = flag.getAsBool();
  // For a pointer the pointee is what gets named, and the ref[...] wrapper is added afterwards.
  // For any other type this is null and the type itself is looked up.
  TypedAttr element = getElementTypeFromPointer(attr.getTypeValue());
  auto ref =
      dyn_cast_if_present<TypeInstanceRefAttr>(getTypeRefForTypeValueIfResolved(
          element ? element : attr.getTypeValue()));
  // Only types that resolve to a struct instance can be named here. The whole attribute is printed
  // into the message to show what was asked.
  if (!ref) {
    std::string printed;
    llvm::raw_string_ostream(printed) << attr;
    report("'get_type_name' requires a concrete type, got " + printed);
    return failure();
  }
  FailureOr<std::string> text =
      stringifyTypeInstanceRef(ref, qualifiedBuiltins);
  if (failed(text))
    return failure();
  // Uses the same form as printParamValue, so a reference reads alike at the top level and inside
  // a parameter list: a pointer to Int gives ref[Int] with short names.
  if (element)
    *text = "ref[" + *text + "]";
  return TypedAttr(StringAttr::get(*text, attr.getType()));
}

FailureOr<TypedAttr>
IREvaluatorContext::evaluateIsStructTypeAttr(IsStructTypeAttr attr) {
  TypedAttr typeValue = attr.getTypeValue();
  bool isStruct = false;
  // A type can be recognised directly when it is a struct type after stripping sugar. This needs
  // no lookup of instances.
  if (auto param =
          dyn_cast_if_present<TypeParamAttr>(SugarAttr::strip(typeValue)))
    isStruct = isa<StructType>(SugarAttr::strip(param.getTypeValue()));
  // Otherwise the type is resolved to an instance and its generator decides. A type that does not
  // resolve answers false rather than raising an error.
  if (!isStruct) {
    auto ref = dyn_cast_if_present<TypeInstanceRefAttr>(
        getTypeRefForTypeValueIfResolved(typeValue));
    if (ParamNodeBase *node =
            ref ? lookupParamNodeBase(ref.getSymbol()) : nullptr)
      isStruct = isa_and_present<StructGeneratorOp>(
          viewParamNode(*node).generator.getOperation());
  }
  return TypedAttr(BoolAttr::get(context, isStruct));
}

FailureOr<TypedAttr>
IREvaluatorContext::evaluateFnTypeIsCABIAttr(FnTypeIsCABIAttr attr) {
  // Stays false for anything that is not a function type, so asking about another type is no
  // error. For a function type, the C-ABI bit must be among its effects.
  bool isCABI = false;
  if (auto param = dyn_cast_if_present<TypeParamAttr>(
          SugarAttr::strip(attr.getTypeValue())))
    if (auto generator = dyn_cast<FuncTypeGeneratorType>(param.getMlirType()))
      isCABI = bitEnumContainsAll(generator.getBody().getFnEffects(),
                                  FnEffects::cabi);
  return TypedAttr(BoolAttr::get(context, isCABI));
}

// Accepts a reference to a struct instance or to a struct generator whose parameters are not
// bound, since the bare name does not depend on parameter values. Anything else gives null.
StringAttr IREvaluatorContext::getBaseTypeName(TypedAttr typeRef) {
  TypedAttr stripped = SugarAttr::strip(typeRef);
  Operation *op = nullptr;
  if (auto instance = dyn_cast_if_present<TypeInstanceRefAttr>(stripped)) {
    if (ParamNodeBase *node = lookupParamNodeBase(instance.getSymbol()))
      op = viewParamNode(*node).generator.getOperation();
  } else if (auto generator =
                 dyn_cast_if_present<TypeGeneratorRefAttr>(stripped)) {
    op = getGenerator(generator.getSymbol());
  }
  auto structGen = dyn_cast_if_present<StructGeneratorOp>(op);
  if (!structGen)
    return {};
  // The name is read from the generator's value domain type, not from its symbol, so a generator
  // without a struct instance type there has no base name.
  auto instanceType =
      dyn_cast_if_present<StructInstanceType>(structGen.getValueDomainType());
  if (!instanceType)
    return {};
  llvm::StringRef name = instanceType.getName().getValue();
  // Keeps the part after the last separator: in "a::b::Point" it is found at index 4, and the text
  // from index 6 is "Point". A name without a separator is kept whole.
  size_t separator = name.rfind("::");
  if (separator != llvm::StringRef::npos)
    name = name.substr(separator + 2);
  return StringAttr::get(context, name);
}

FailureOr<TypedAttr>
IREvaluatorContext::evaluateGetBaseTypeNameAttr(GetBaseTypeNameAttr attr) {
  // This query does not fail: a type that is unresolved or is no struct yields the text
  // "<unknown>", where evaluateGetTypeNameAttr would report an error.
  TypedAttr ref = getTypeRefForTypeValueIfResolved(attr.getTypeValue());
  StringAttr name = ref ? getBaseTypeName(ref) : StringAttr();
  return TypedAttr(
      StringAttr::get(name ? name.getValue() : "<unknown>", attr.getType()));
}

} // namespace Q::BROX

// Returns an empty string when the symbol does not demangle or has no base name, so callers need
// their own fallback. Otherwise the result is the function's name, prefixed with its owner when
// that looks like a type.
std::string Q::BROX::getUserFunctionName(llvm::StringRef symbol,
                                         mlir::Location loc) {
  std::optional<LIT::MangledSymbol> demangled = LIT::MangledSymbol::demangle(
      mlir::StringAttr::get(loc->getContext(), symbol),
      /*parseFunctionType=*/false);
  if (!demangled || !demangled->baseName ||
      demangled->baseName.getValue().empty())
    return {};
  std::string name = demangled->baseName.getValue().str();
  llvm::ArrayRef<mlir::StringAttr> path = demangled->modulePath;
  // The search also looks inside nested locations, such as fused or call-site ones. Without a file
  // there is nothing to compare the owner with, so the plain name is used.
  auto file = loc->findInstanceOf<mlir::FileLineColLoc>();
  if (path.empty() || !file)
    return name;
  // The flat name does not tell a type from a module: the part before the
  // name is the function's module when it names the file it is written in.
  // A package's `__init__` file is its folder's module, whichever of the two
  // names the path gives it.
  llvm::StringRef fileName = file.getFilename().getValue();
  // The stem drops folder and extension. For a file "shapes/__init__" the module is "__init__" and
  // the package is "shapes"; for other files the package stays empty.
  llvm::StringRef module = llvm::sys::path::stem(fileName);
  llvm::StringRef package =
      module == "__init__"
          ? llvm::sys::path::filename(llvm::sys::path::parent_path(fileName))
          : llvm::StringRef();
  // A cell's module ("Zarn cell 1") is no identifier, so no type either.
  llvm::StringRef owner = path.back().getValue();
  bool isIdentifier =
      !owner.empty() && !llvm::isDigit(owner.front()) &&
      llvm::all_of(owner, [](char c) { return llvm::isAlnum(c) || c == '_'; });
  // In a file with stem "geometry", an owner "geometry" gives just "area", while an owner "Point"
  // gives "Point.area".
  if (!isIdentifier || owner == module ||
      (!package.empty() && owner == package))
    return name;
  return (owner + "." + name).str();
}

Q::FrameNamer Q::BROX::getFrameNamer(const CompilationOptions &options) {
  // An empty namer means that no user-facing names are supplied, so code that receives it must
  // test it before calling.
  if (!options.elaborationErrorsForUsers)
    return {};
  return getUserFunctionName;
}
