//===- ASTPrinter.cpp - Compile-time values in source syntax --------------===//
//
// With a shared state the text is what users read; without one it is the
// context-free form that mangled names are built from, so that form must not
// change. Printing never stops the process: a value whose shape this printer
// does not expect is written in the shared parameter syntax.
//
//===----------------------------------------------------------------------===//

#include "AST/ASTPrinter.h"
#include "AST/ASTDeclLookups.h"

#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Dialect/POP/IR/POPAttrs.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringMap.h"

namespace Q::BROX::LIT {

/// The shared parameter syntax: what any value prints as when no rule
/// applies or its shape is not the one a rule expects.
static void printRaw(llvm::raw_ostream &os, mlir::Attribute value) {
  os << getParamAsString(value);
}

// The texts carry their own spaces because `printCall` passes them to `printList` as separators.
// The map is built on the first call and shared afterwards.
static const llvm::StringMap<llvm::StringRef> &getBinaryOpNames() {
  static const llvm::StringMap<llvm::StringRef> names = {
      {"__add__", " + "},      {"__sub__", " - "},
      {"__mul__", " * "},      {"__mod__", " % "},
      {"__truediv__", " / "},  {"__floordiv__", " // "},
      {"__xor__", " ^ "},      {"__and__", " & "},
      {"__or__", " | "},       {"__lshift__", " << "},
      {"__rshift__", " >> "},  {"__eq__", " == "},
      {"__lt__", " < "},       {"__le__", " <= "},
      {"__in__", " in "},      {"__ne__", " != "},
      {"__gt__", " > "},       {"__ge__", " >= "},
      {"__matmul__", " @ "},   {"__pow__", " ** "},
      {"__is__", " is "},      {"__isnot__", " isnot "},
      {"__contains__", " in "}};
  return names;
}

static const llvm::StringMap<llvm::StringRef> &getUnaryOpNames() {
  static const llvm::StringMap<llvm::StringRef> names = {
      {"__invert__", "not "}, {"__neg__", "-"}, {"__pos__", "+"}};
  return names;
}

static llvm::StringRef getLiteralOperatorText(POP::IntLiteralBinKind kind) {
  switch (kind) {
  case POP::IntLiteralBinKind::add:
    return " + ";
  case POP::IntLiteralBinKind::sub:
    return " - ";
  case POP::IntLiteralBinKind::mul:
    return " * ";
  case POP::IntLiteralBinKind::floordiv:
    return " // ";
  case POP::IntLiteralBinKind::mod:
    return " % ";
  case POP::IntLiteralBinKind::lshift:
    return " << ";
  case POP::IntLiteralBinKind::rshift:
    return " >> ";
  case POP::IntLiteralBinKind::_and:
    return " & ";
  case POP::IntLiteralBinKind::_or:
    return " | ";
  case POP::IntLiteralBinKind::_xor:
    return " ^ ";
  case POP::IntLiteralBinKind::pow:
    return " ** ";
  }
  // The switch has no default case, so this text is reached only by a kind that none of the cases
  // names.
  return " ? ";
}

/// A field access is dropped from values in lists: the struct prints for it.
static mlir::TypedAttr dropStructExtract(mlir::TypedAttr value) {
  // Removes one level only: an access to a field of a field still prints the outer struct as an
  // access.
  if (auto extract = llvm::dyn_cast_if_present<StructExtractAttr>(value))
    return extract.getStructValue();
  return value;
}

/// Whether `value` is a one-field struct value of `condition`, as a `Bool`
/// made of a truth value is: the choice between it and another is then the
/// `and` or `or` of a constraint, written so.
static bool isSameTruth(mlir::TypedAttr value, mlir::TypedAttr condition) {
  // All sugar is removed first, so a `Bool` written through an alias is recognised too. The field
  // is then compared with the condition as an attribute, not by evaluating either of them.
  auto literal = llvm::dyn_cast_if_present<LITStructAttr>(
      Q::BROX::SugarAttr::strip(value, /*aliasesOnly=*/false));
  return literal && literal.getValues().size() == 1 &&
         literal.getValues().front().second == condition;
}

// Differs from `printSeparated` in two ways: it writes the enclosing brackets, even around an
// empty list, and it drops a field access from each value.
static void printList(llvm::raw_ostream &os,
                      llvm::ArrayRef<mlir::TypedAttr> values,
                      llvm::StringRef separator, llvm::StringRef open,
                      llvm::StringRef close, ASTTypePrinterContext ctx) {
  os << open;
  llvm::interleave(
      values,
      [&](mlir::TypedAttr value) {
        ASTType::printParam(os, dropStructExtract(value), ctx);
      },
      [&] { os << separator; });
  os << close;
}

static void printSeparated(llvm::raw_ostream &os,
                           llvm::ArrayRef<mlir::TypedAttr> values,
                           llvm::StringRef separator,
                           ASTTypePrinterContext ctx) {
  llvm::interleave(
      values,
      [&](mlir::TypedAttr value) { ASTType::printParam(os, value, ctx); },
      [&] { os << separator; });
}

//===----------------------------------------------------------------------===//
// Symbols and names
//===----------------------------------------------------------------------===//

llvm::StringRef trimBuiltinNamespace(llvm::StringRef name) {
  if ((name.size() >= 5 && name.starts_with("std::")) ||
      (name.size() >= 8 && name.starts_with("layout::")))
    return name.substr(name.rfind("::"));
  return name;
}

static llvm::StringRef getLeafName(mlir::SymbolRefAttr symbol) {
  return symbol.getLeafReference().getValue();
}

llvm::StringRef getNameFromSymbolRef(mlir::SymbolRefAttr symbol) {
  llvm::StringRef leaf = getLeafName(symbol);
  // Cuts the parameter and argument parts off the leaf: `f[T](Int)` and `f(Int)` both become `f`.
  // A leaf without brackets is returned whole, and the result refers to the symbol's own text.
  return leaf.substr(0, leaf.find_first_of("[("));
}

// The name just before the leaf, which for a method is its type: `@m::@S::@f` gives `S`. With
// fewer than two nested references there is nothing between root and leaf, and the result is
// empty.
llvm::StringRef tryGetTypeNameFromSymbolRef(mlir::SymbolRefAttr symbol) {
  llvm::ArrayRef<mlir::FlatSymbolRefAttr> nested = symbol.getNestedReferences();
  if (nested.size() < 2)
    return {};
  return nested[nested.size() - 2].getValue();
}

std::pair<mlir::SymbolRefAttr, llvm::ArrayRef<mlir::TypedAttr>>
tryGetSymbolNameAndParams(mlir::TypedAttr value) {
  if (!value)
    return {};
  // Rebinds and sugar around the callee are looked through, so a function reached by an alias
  // still gives its symbol. A null symbol in the result tells the caller that the callee is
  // something else.
  auto constant =
      sugarDynCast<SymbolConstantAttr>(ParamOperatorAttr::stripRebind(value));
  if (!constant)
    return {};
  return {constant.getSymbol(), constant.getParamValues()};
}

void printSymbol(llvm::raw_ostream &os, mlir::SymbolRefAttr symbol,
                 SharedState *state) {
  // Messages get the bare name. Without a state the whole nested path is written, since functions
  // that differ only in their path or signature need different texts in mangled names.
  if (state) {
    os << trimBuiltinNamespace(getNameFromSymbolRef(symbol));
    return;
  }
  std::string text;
  llvm::raw_string_ostream textStream(text);
  printNestedSymbolReference(textStream, symbol);
  os << trimBuiltinNamespace(text);
}

// Takes off one upcast, so that a conformance names the type itself and not its view as a trait.
mlir::TypedAttr stripUpcast(mlir::TypedAttr value) {
  if (auto upcast = llvm::dyn_cast_if_present<UpcastAttr>(value))
    return upcast.getInputTypeValue();
  return value;
}

// Finds the argument whose inferred parameters these values are. Each value has to be a reference
// to a mangled parameter with a qualified name, and the qualifiers must agree: names that demangle
// to `a.n` and `a.m` give `a`, while `a.n` and `b.m` give nothing. An empty list gives an empty
// name as well.
llvm::StringRef
getIdentityReconstructionArgName(llvm::ArrayRef<mlir::TypedAttr> values) {
  llvm::StringRef prefix;
  for (mlir::TypedAttr value : values) {
    auto ref = sugarDynCast<ParamDeclRefAttr>(value);
    if (!ref)
      return {};
    llvm::StringRef name = ref.getName().getValue();
    llvm::StringRef demangled =
        demangleParameterName(name, /*dropQualifier=*/false);
    // A name that demangling leaves unchanged is an ordinary parameter, even if it contains a dot,
    // and so does not stand for part of an argument's type.
    if (demangled == name || demangled.empty())
      return {};
    size_t dot = demangled.find('.');
    if (dot == llvm::StringRef::npos)
      return {};
    llvm::StringRef valuePrefix = demangled.substr(0, dot);
    if (!prefix.empty() && prefix != valuePrefix)
      return {};
    prefix = valuePrefix;
  }
  return prefix;
}

/// The part of a mangled parameter name a user wrote: before the first
/// backquote, after the last dot there.
static llvm::StringRef getShortParamName(llvm::StringRef name) {
  return demangleParameterName(name, /*dropQualifier=*/true);
}

// Shortens a member of a type rebuilt from an argument's own parameters: instead of `S[a.n,
// a.m].member` the text is `a.member`. When this returns false nothing has been written, so the
// caller can go on with the long form.
bool tryPrintIdentityReconstruction(llvm::raw_ostream &os,
                                    mlir::TypedAttr typeValue,
                                    llvm::StringRef member,
                                    SharedState *state) {
  auto typeParam = sugarDynCast<TypeParamAttr>(typeValue);
  if (!typeParam || !state)
    return false;
  auto structType = llvm::dyn_cast<StructType>(typeParam.getTypeValue());
  if (!structType)
    return false;
  llvm::ArrayRef<mlir::TypedAttr> values = structType.getParamValues();
  llvm::StringRef name = getIdentityReconstructionArgName(values);
  if (name.empty())
    return false;
  // A common qualifier is not enough. If the struct's declaration is known, the values must also
  // be its parameters, equal in number and in the declared order; `S[a.m, a.n]` for a struct
  // declared with `n, m` is a different type and keeps its long form.
  if (ASTDecl *decl = state->getDeclResolver().getDeclForTypeSymbolIfExists(
          structType.getSymbol())) {
    auto declOp = llvm::dyn_cast_if_present<DeclInterface>(decl->getOp());
    if (!declOp)
      return false;
    auto inputs = declOp.getInputParams();
    if (inputs.size() != values.size())
      return false;
    for (auto [value, input] : llvm::zip_equal(values, inputs)) {
      // The reference cannot be null here, because `getIdentityReconstructionArgName` has already
      // rejected lists with any other kind of value.
      auto ref = sugarDynCast<ParamDeclRefAttr>(value);
      if (getShortParamName(ref.getName().getValue()) !=
          getShortParamName(input.getName().getValue()))
        return false;
    }
  }
  os << name << "." << member;
  return true;
}

// Turns a parameter known only by position into a named one for messages. It starts from the
// diagnostic context and goes outwards; an index beyond one declaration's parameters is tried on
// the enclosing one. Without a state, or when no declaration has that many, the result is null and
// the caller writes the position.
ParamDeclRefAttr findDeclRefForIndexRef(ParamIndexRefAttr ref,
                                        SharedState *state) {
  if (!state)
    return {};
  for (ASTDecl *decl = detail::getDiagnosticContextDecl(*state); decl;
       decl = decl->getParent()) {
    mlir::Operation *op = decl->getOp();
    if (auto fn = llvm::dyn_cast_if_present<FnOp>(op)) {
      // A function is asked for its collected parameters before its declared inputs are
      // considered, so the first of the two lists that is long enough decides.
      llvm::SmallVector<ParamDeclAttr> params = fn.collectAllParams(false);
      if (ref.getIndex() < params.size())
        return ParamDeclRefAttr::get(params[ref.getIndex()]);
    }
    if (auto declOp = llvm::dyn_cast_if_present<DeclInterface>(op)) {
      auto inputs = declOp.getInputParams();
      if (ref.getIndex() < inputs.size())
        return ParamDeclRefAttr::get(inputs[ref.getIndex()]);
    }
  }
  return {};
}

/// The name an argument of `fn` goes by in messages.
static std::string getArgumentName(FuncType body, unsigned index) {
  llvm::StringRef name = body.getArgName(index);
  if (!name.empty())
    return name.str();
  // An unnamed argument is called by its position, counted from zero: the second one becomes
  // `arg1`.
  return "arg" + std::to_string(index);
}

// Looks only at the direct bindings of the type. A parameter used deeper, inside another binding,
// is not found.
static bool isBindingOf(ParamDeclRefAttr ref, mlir::Type type) {
  return llvm::is_contained(ASTType(type).getParamBindings(),
                            mlir::TypedAttr(ref));
}

// Writes a parameter as the source would refer to it. A name that was not mangled is written as it
// is. An inferred one is tied to the parameter or argument whose type binds it, so that `n`
// inferred from an argument `x` reads `x.n`. Where no such owner is found, the short name stands
// alone.
void prettyPrintParamName(ParamDeclRefAttr ref, SharedState &state,
                          llvm::raw_ostream &os) {
  llvm::StringRef fullName = ref.getName().getValue();
  llvm::StringRef shortName = getShortParamName(fullName);
  // The variables the front end makes for a call's result or its error have
  // no name in the source.
  if (shortName == "__call_result_tmp__" || shortName == "__never_error__") {
    os << "a temporary";
    return;
  }
  if (shortName == fullName) {
    os << fullName;
    return;
  }
  ASTDecl *context = detail::getDiagnosticContextDecl(state);
  if (!context) {
    os << shortName;
    return;
  }
  // The enclosing declaration whose inputs hold the parameter tells whose
  // inferred parameter it is.
  ASTDecl::ParamReference owner = context->lookupParamReference(ref);
  if (!owner.decl) {
    os << shortName;
    return;
  }
  // Parameters of the same declaration come before function arguments. The owner is printed
  // through `printParam`, which comes back here for it, so a parameter inferred through another
  // inferred one gets a chain such as `p.q.n`.
  for (ParamDeclAttr input : owner.params) {
    if (isBindingOf(ref, input.getType())) {
      ASTType::printParam(os, ParamDeclRefAttr::get(input),
                          {&state, {}, false});
      os << "." << shortName;
      return;
    }
  }
  if (auto fn = owner.decl->getOpAs<FnOp>()) {
    FuncType body = fn.getFuncTypeGenerator().getBody();
    llvm::ArrayRef<ArgConvention> conventions = body.getArgConventions();
    llvm::ArrayRef<mlir::Type> inputTypes = fn.getFunctionType().getInputs();
    for (auto [index, type] : llvm::enumerate(inputTypes)) {
      // An argument without a recorded convention is treated as `read`. The convention is needed
      // to take off the reference that passing adds, since otherwise the bindings of the type
      // beneath it would not be seen.
      ArgConvention convention =
          index < conventions.size() ? conventions[index] : ArgConvention::read;
      if (isBindingOf(ref, RefType::stripRefConvention(type, convention))) {
        os << getArgumentName(body, index) << "." << shortName;
        return;
      }
      // A parameter that is the origin of a reference argument is written as the argument itself,
      // with no member: what it describes is where that argument lives.
      if (auto refType = llvm::dyn_cast<RefType>(type))
        if (auto origin = llvm::dyn_cast<ParamDeclRefAttr>(refType.getOrigin());
            origin && origin.getName() == ref.getName()) {
          os << getArgumentName(body, index);
          return;
        }
    }
  }
  os << shortName;
}

//===----------------------------------------------------------------------===//
// Parameter lists and calls
//===----------------------------------------------------------------------===//

namespace {
// One item to be written between the brackets. `pos_vararg` puts a star before the value, and a
// non-null `name` writes it as a keyword.
struct ParamListEntry {
  VariadicKind kind;
  mlir::TypedAttr value;
  mlir::StringAttr name;
};
} // namespace

// Writes the parameters in the shortest form that still says which is which. Values equal to their
// defaults, inferred ones and implicit ones are left out, and the brackets disappear when nothing
// remains. The entries are collected first because both the brackets and the commas depend on what
// survives.
void printParamList(llvm::raw_ostream &os, PogListAttr metadata,
                    llvm::ArrayRef<mlir::TypedAttr> values,
                    ASTTypePrinterContext ctx, bool stripImplicitCtorCalls) {
  if (values.empty())
    return;
  llvm::SmallVector<ParamListEntry, 1> entries;
  if (!metadata || metadata.getPogs().size() != values.size()) {
    // Metadata that does not match the values describes none of them.
    for (mlir::TypedAttr value : values)
      entries.push_back({VariadicKind::not_vararg, value, {}});
  } else {
    // A default may refer to other parameters, so it is evaluated with the actual values before
    // the comparison. For `[A, B = A]` with values 4 and 4, the default of `B` becomes 4, and only
    // `[4]` is written.
    ParameterEvaluator evaluator(values);
    bool keywordsFromNowOn = false;
    for (auto [index, value] : llvm::enumerate(values)) {
      if (metadata.getVariadicKind(index) == VariadicKind::pos_vararg &&
          value) {
        ASTType::ParameterListInfo info =
            ASTType(value.getType()).getParameterListInfo(ctx.sharedState);
        // A variadic list is spread into the surrounding one, its elements becoming ordinary
        // entries. An empty list adds none.
        if (auto list =
                llvm::dyn_cast_if_present<ParamListAttr>(info.paramList)) {
          for (mlir::TypedAttr element : list.getValues())
            entries.push_back({VariadicKind::not_vararg, element, {}});
          continue;
        }
        // Here the elements are known only as one list value, so that list is written with a star
        // in place of its elements.
        if (info.paramList && sugarDynCast<SingletonAttr>(value)) {
          entries.push_back({VariadicKind::pos_vararg, info.paramList, {}});
          continue;
        }
      }
      PassingKind kind = metadata.getPassingKind(index);
      if (mlir::TypedAttr defaultValue = metadata.getDefault(index)) {
        mlir::TypedAttr replaced = evaluator.replace(defaultValue);
        // An evaluation that gives nothing falls back to the default as declared.
        if (!replaced)
          replaced = defaultValue;
        // A positional-only value is written even when it equals its default, because it cannot be
        // named and leaving it out would shift those after it.
        if (kind != PassingKind::pos && value &&
            isEqualCanon(value, replaced)) {
          // Once a value that could be positional is skipped, the later ones no longer stand at
          // their own position and need names. For `[A = 1, B = 2]` with values 1 and 5, `A` is
          // dropped and the result is `[B=5]`.
          if (kind == PassingKind::pos_or_kw)
            keywordsFromNowOn = true;
          continue;
        }
      }
      // These were not written by the user at the call. The check follows the default handling,
      // which skips matching ones earlier with the same effect.
      if (kind == PassingKind::implicit || kind == PassingKind::inferred)
        continue;
      mlir::StringAttr name;
      if (kind == PassingKind::kw ||
          (kind == PassingKind::pos_or_kw && keywordsFromNowOn))
        name = metadata.getName(index);
      entries.push_back({VariadicKind::not_vararg, value, name});
    }
  }
  if (entries.empty())
    return;
  os << "[";
  llvm::interleaveComma(entries, os, [&](const ParamListEntry &entry) {
    if (entry.name)
      os << entry.name.getValue() << "=";
    if (entry.kind == VariadicKind::pos_vararg)
      os << "*";
    // A copy is taken because `removeImplicitCtorCall` replaces its argument in place, and the
    // entry is const.
    mlir::TypedAttr value = entry.value;
    if (stripImplicitCtorCalls && ctx.sharedState)
      removeImplicitCtorCall(value, ctx.sharedState);
    ASTType::printParam(os, value, ctx);
  });
  os << "]";
}

/// The elements of a variadic argument built at compile time, or none when
/// it was built some other way.
static std::optional<llvm::SmallVector<mlir::TypedAttr>>
getVariadicElements(mlir::TypedAttr argument) {
  // The expected shape is a store of an apply whose last operand holds the elements, either as a
  // pack of references or as a stored array. Each element must itself be a store, and its stored
  // value is what gets returned.
  auto store = llvm::dyn_cast_if_present<StoreToMemAttr>(argument);
  auto init =
      store ? llvm::dyn_cast<ParamOperatorAttr>(store.getValue()) : nullptr;
  if (!init || init.getOpcode() != POC::apply || init.getOperands().empty())
    return std::nullopt;
  mlir::TypedAttr last = init.getOperands().back();
  llvm::ArrayRef<mlir::TypedAttr> elements;
  // A pointer as the last operand leaves `elements` empty, so the result is an empty list and not
  // a failure. The caller writes nothing in the first case and the raw value in the second.
  if (auto pack = llvm::dyn_cast<RefPackAttr>(last))
    elements = pack.getValues();
  else if (auto storedArray = llvm::dyn_cast<StoreToMemAttr>(last)) {
    auto array = llvm::dyn_cast<POP::ArrayAttr>(storedArray.getValue());
    if (!array)
      return std::nullopt;
    elements = array.getValues();
  } else if (!llvm::isa<PointerAttr>(last))
    return std::nullopt;
  llvm::SmallVector<mlir::TypedAttr> result;
  for (mlir::TypedAttr element : elements) {
    auto stored = llvm::dyn_cast_if_present<StoreToMemAttr>(element);
    if (!stored)
      return std::nullopt;
    result.push_back(stored.getValue());
  }
  return result;
}

// Matches the arguments with the signature to write keywords and spread variadics. `selfWritten`
// means that the receiver already stands before the dot and has been taken off `args`, so the
// signature is read from its second entry.
static void printCallArguments(llvm::raw_ostream &os,
                               llvm::ArrayRef<mlir::TypedAttr> args,
                               FnTypeGeneratorType signature, bool selfWritten,
                               ASTTypePrinterContext ctx) {
  if (!signature) {
    printList(os, args, ", ", "(", ")", ctx);
    return;
  }
  FuncType body = signature.getBody();
  PogListAttr argList = body.getArgListAttrs();
  // The argument list also has entries for a result returned through memory and for the error of a
  // throwing function. Neither is an argument in the source, so each takes one off the count. A
  // method with `self`, `x` and a memory result has three entries and counts two; with `self`
  // written, one argument is expected.
  size_t count = argList ? argList.getPogs().size() : 0;
  if (count && body.hasMemoryOnlyResult())
    --count;
  if (count && (body.getFnEffects() & FnEffects::throws) == FnEffects::throws)
    --count;
  size_t first = selfWritten ? 1 : 0;
  // The first test comes before the subtraction because the sizes are unsigned: 0 less 1 would
  // wrap to a huge number.
  if (count < first || count - first != args.size()) {
    // Arguments the signature does not describe are written as they are.
    printList(os, args, ", ", "(", ")", ctx);
    return;
  }
  llvm::ArrayRef<ArgConvention> conventions = body.getArgConventions();
  os << "(";
  bool wroteOne = false;
  for (auto [offset, argument] : llvm::enumerate(args)) {
    size_t index = first + offset;
    PassingKind kind = argList.getPassingKind(index);
    VariadicKind variadic = argList.getVariadicKind(index);
    if (variadic == VariadicKind::pos_vararg ||
        variadic == VariadicKind::pack_vararg) {
      // An unexpected shape prints raw, but an empty variadic prints nothing at all. That is why
      // the comma is tied to `wroteOne` and not to the index: it must not appear before an
      // argument that leaves no text.
      std::optional<llvm::SmallVector<mlir::TypedAttr>> elements =
          getVariadicElements(argument);
      if (!elements) {
        if (wroteOne)
          os << ", ";
        printRaw(os, argument);
        wroteOne = true;
        continue;
      }
      if (elements->empty())
        continue;
      if (wroteOne)
        os << ", ";
      printList(os, *elements, ", ", "", "", ctx);
      wroteOne = true;
      continue;
    }
    if (wroteOne)
      os << ", ";
    if (kind == PassingKind::kw)
      os << argList.getName(index).getValue() << "=";
    mlir::TypedAttr value = argument;
    ArgConvention convention =
        index < conventions.size() ? conventions[index] : ArgConvention::read;
    // For the other conventions the argument is a place in memory holding the value. The store is
    // looked for through sugar, so the stored value is printed and not the sugared spelling of the
    // place.
    if (convention != ArgConvention::read && convention != ArgConvention::owned)
      if (auto stored = sugarDynCast<StoreToMemAttr>(argument))
        value = stored.getValue();
    ASTType::printParam(os, value, ctx);
    wroteOne = true;
  }
  os << ")";
}

// Builtin structs whose value lies in their parameters. They are matched by declaration through
// `detail::isBuiltinStruct`, so a new entry has an effect only if the state knows a builtin of
// that name.
static const llvm::StringLiteral kLiteralWrapperNames[] = {
    "Origin", "IntLiteral", "FloatLiteral", "StringLiteral"};

static bool isLiteralWrapper(SharedState *state, mlir::SymbolRefAttr symbol) {
  return llvm::any_of(kLiteralWrapperNames, [&](llvm::StringRef name) {
    return detail::isBuiltinStruct(state, symbol, name);
  });
}

/// Whether `symbol` names a method of the builtin struct `name`.
static bool isMethodOfBuiltin(SharedState *state, mlir::SymbolRefAttr symbol,
                              llvm::StringRef name) {
  llvm::ArrayRef<mlir::FlatSymbolRefAttr> nested = symbol.getNestedReferences();
  if (nested.empty())
    return false;
  // Dropping the leaf turns the method's symbol into that of the type enclosing it. A symbol
  // without nested references has no enclosing type and was refused above.
  auto owner =
      mlir::SymbolRefAttr::get(symbol.getRootReference(), nested.drop_back());
  return detail::isBuiltinStruct(state, owner, name);
}

static bool isLiteralWrapperMethod(SharedState *state,
                                   mlir::SymbolRefAttr symbol) {
  return llvm::any_of(kLiteralWrapperNames, [&](llvm::StringRef name) {
    return isMethodOfBuiltin(state, symbol, name);
  });
}

/// A compile-time call: operators as operators, methods as member calls.
static void printCall(llvm::raw_ostream &os,
                      llvm::ArrayRef<mlir::TypedAttr> ops,
                      ASTTypePrinterContext ctx) {
  SharedState *state = ctx.sharedState;
  // `ops[0]` is the callee and the rest are its operands, so callers must pass at least one;
  // `printOperator` checks that before it calls.
  auto [symbol, symbolParams] = tryGetSymbolNameAndParams(ops[0]);
  llvm::ArrayRef<mlir::TypedAttr> operands = ops.drop_front();
  size_t argc = operands.size();
  // A callee that is not a plain symbol, such as a parameter holding a function, has no name to
  // judge by and is printed as a value followed by its arguments.
  if (!symbol) {
    ASTType::printParam(os, ops[0], ctx);
    printList(os, operands, ", ", "(", ")", ctx);
    return;
  }
  llvm::StringRef name = getNameFromSymbolRef(symbol);
  // A `Bool` made from a conformance test is only a wrapper: the message says `conforms_to(T,
  // Trait)` without a constructor around it.
  if (name == "__init__" && argc >= 1 &&
      llvm::isa<TypeConformsToTraitAttr>(operands.back())) {
    if (isMethodOfBuiltin(state, symbol, "Bool")) {
      ASTType::printParam(os, operands.back(), ctx);
      return;
    }
  }
  // The conversion of a `Bool` to its raw truth value has no counterpart in the source, so just
  // the operand is shown.
  if (name == "__mlir_i1__" && argc == 1) {
    ASTType::printParam(os, operands[0], ctx);
    return;
  }
  const auto &binary = getBinaryOpNames();
  // The operator text serves as the separator, and the parentheses keep nested expressions
  // unambiguous: `(a + b)` inside a product gives `((a + b) * c)`.
  if (auto it = binary.find(name); it != binary.end()) {
    if (name == "__contains__" && argc == 2) {
      // The method is called on the container with the item second, while `in` puts the item
      // first, so the two change places.
      mlir::TypedAttr swapped[] = {operands[1], operands[0]};
      printList(os, swapped, it->second, "(", ")", ctx);
      return;
    }
    printList(os, operands, it->second, "(", ")", ctx);
    return;
  }
  const auto &unary = getUnaryOpNames();
  if (auto it = unary.find(name); it != unary.end()) {
    if (operands.empty()) {
      // A unary operator method called without its operand.
      os << it->second;
      printRaw(os, ops[0]);
      return;
    }
    os << it->second;
    ASTType::printParam(os, operands[0], ctx);
    return;
  }
  if (name == "__getitem__" && argc >= 1) {
    ASTType::printParam(os, operands[0], ctx);
    os << "[";
    printSeparated(os, operands.drop_front(), ", ", ctx);
    os << "]";
    return;
  }

  FnOp fn;
  ASTDecl *parent = nullptr;
  // The declaration tells whether the symbol is a method and whether it is static. Without a
  // state, or for a symbol no declaration is found for, `parent` stays null and the call is
  // written as the symbol with all operands in the parentheses.
  if (state)
    if (ASTDecl *decl = state->getDeclResolver().getDeclForFuncSymbol(symbol)) {
      fn = llvm::dyn_cast_if_present<FnOp>(decl->getOp());
      if (fn)
        parent = decl->tryGetMethodParentDecl();
    }
  llvm::ArrayRef<mlir::TypedAttr> args = operands;
  bool selfWritten = false;
  bool writeSymbol = true;
  if (parent && fn.getIsStatic()) {
    llvm::StringRef typeName = tryGetTypeNameFromSymbolRef(symbol);
    // A static method of a literal wrapper with one operand is written as that operand alone.
    if (name != "__init__" && argc == 1 &&
        isLiteralWrapperMethod(state, symbol)) {
      ASTType::printParam(os, operands[0], ctx);
      return;
    }
    // A constructor is written as its type's name, so the symbol with its `__init__` is left out.
    // The bound parameters still follow, giving `S[4](x)`.
    if (name == "__init__" && symbol.getNestedReferences().size() >= 2) {
      llvm::StringRef argName = getIdentityReconstructionArgName(symbolParams);
      // With no operands, and with parameters that all come from one argument, the constructed
      // value is shown by that argument's name.
      if (argc == 0 && !argName.empty()) {
        os << argName;
        return;
      }
      os << typeName;
      writeSymbol = false;
    } else {
      os << typeName << ".";
    }
  } else if (parent && argc >= 1) {
    // For a method that is not static the first operand is the receiver: `f(x, y)` becomes
    // `x.f(y)`. It leaves `args` so that it is not written twice.
    ASTType::printParam(os, args[0], ctx);
    os << ".";
    args = args.drop_front();
    selfWritten = true;
  }
  if (writeSymbol)
    printSymbol(os, symbol, state);
  // A null signature is accepted by both printers below: parameters are then written without names
  // or omissions, and arguments as a plain list.
  FnTypeGeneratorType signature;
  if (fn)
    signature = fn.getFullSignature();
  printParamList(os, signature ? signature.getParamListAttrs() : PogListAttr(),
                 symbolParams, ctx, false);
  printCallArguments(os, args, signature, selfWritten, ctx);
}

// Connectives and choices get their source syntax, applications go to `printCall`, and a rebind
// shows what it wraps. The operand counts are checked before anything is written, so the raw form
// does not follow half a text.
static void printOperator(llvm::raw_ostream &os, ParamOperatorAttr expr,
                          ASTTypePrinterContext ctx) {
  llvm::ArrayRef<mlir::TypedAttr> ops = expr.getOperands();
  POC opcode = expr.getOpcode();
  switch (opcode) {
  case POC::and_:
    printSeparated(os, ops, " and ", ctx);
    return;
  case POC::or_:
    printSeparated(os, ops, " or ", ctx);
    return;
  case POC::cond: {
    if (ops.size() < 3) {
      printRaw(os, expr);
      return;
    }
    mlir::TypedAttr cond = dropStructExtract(ops[0]);
    // The operands are the condition, the value if true and the value if false. A choice that
    // gives `a` when `c` holds and `c` otherwise is `c and a`; one that gives `c` when it holds
    // and `b` otherwise is `c or b`. Direct equality counts only with a state, so without one such
    // a choice keeps the `if` form unless a one-field struct wraps the condition.
    if ((ctx.sharedState && cond == ops[2]) || isSameTruth(ops[2], cond)) {
      ASTType::printParam(os, cond, ctx);
      os << " and ";
      ASTType::printParam(os, ops[1], ctx);
    } else if ((ctx.sharedState && cond == ops[1]) ||
               isSameTruth(ops[1], cond)) {
      ASTType::printParam(os, cond, ctx);
      os << " or ";
      ASTType::printParam(os, ops[2], ctx);
    } else {
      ASTType::printParam(os, ops[1], ctx);
      os << " if ";
      ASTType::printParam(os, cond, ctx);
      os << " else ";
      ASTType::printParam(os, ops[2], ctx);
    }
    return;
  }
  case POC::apply:
  case POC::apply_result_slot:
    if (ops.empty()) {
      printRaw(os, expr);
      return;
    }
    printCall(os, ops, ctx);
    return;
  case POC::rebind:
    if (ops.empty()) {
      printRaw(os, expr);
      return;
    }
    ASTType::printParam(os, ops[0], ctx);
    return;
  // Opcodes without a source form show their own name before the operands, in parentheses.
  default:
    os << "(" << stringifyPOC(opcode) << " ";
    printSeparated(os, ops, ", ", ctx);
    os << ")";
    return;
  }
}

//===----------------------------------------------------------------------===//
// Struct values, generators and literals
//===----------------------------------------------------------------------===//

static void printStructValue(llvm::raw_ostream &os, LITStructAttr value,
                             ASTTypePrinterContext ctx) {
  llvm::ArrayRef<StructFieldValue> fields = value.getValues();
  auto structType =
      llvm::dyn_cast<StructType>(SugarAttr::strip(mlir::Type(value.getType())));
  // These short forms are for messages only. Without a state the struct is written in full, with
  // its type, which the context-free text relies on to tell `Int` from `UInt`.
  if (ctx.sharedState && fields.size() == 1 && structType) {
    mlir::TypedAttr single = fields.front().second;
    llvm::StringRef name = getLeafName(structType.getSymbol());
    if (name == "Int" || name == "UInt" ||
        detail::isBuiltinStruct(ctx.sharedState, structType.getSymbol(),
                                "Bool")) {
      ASTType::printParam(os, dropStructExtract(single), ctx);
      return;
    }
    if (name == "DType")
      if (auto dtype = sugarDynCast<DTypeConstantAttr>(single)) {
        os << "DType." << dtype.getDType().getAsString(true);
        return;
      }
    if (name == "AddressSpace")
      if (auto inner = llvm::dyn_cast_if_present<LITStructAttr>(single);
          inner && inner.getValues().size() == 1)
        if (auto integer = llvm::dyn_cast_if_present<mlir::IntegerAttr>(
                SugarAttr::strip(inner.getValues().front().second));
            integer && integer.getValue().isZero()) {
          os << "AddressSpace.GENERIC";
          return;
        }
  }
  // The general form looks like a constructor call: the type and then the field values in order,
  // without field names.
  ASTType(value.getType()).print(os, ctx);
  os << "(";
  llvm::interleaveComma(fields, os, [&](const StructFieldValue &field) {
    ASTType::printParam(os, dropStructExtract(field.second), ctx);
  });
  os << ")";
}

static void printFloatLiteral(llvm::raw_ostream &os,
                              POP::FloatLiteralAttr value) {
  // The special values are handled by name first, since the conversion below is meant for finite
  // numbers and the cases other than `normal` already have a fixed spelling.
  switch (value.getSpecial().getValue()) {
  case POP::FloatLiteralSpecialValues::neg_zero:
    os << "-0.0";
    return;
  case POP::FloatLiteralSpecialValues::inf:
    os << "inf";
    return;
  case POP::FloatLiteralSpecialValues::neg_inf:
    os << "-inf";
    return;
  case POP::FloatLiteralSpecialValues::nan:
    os << "nan";
    return;
  case POP::FloatLiteralSpecialValues::normal:
    break;
  }
  mlir::MLIRContext *context = value.getContext();
  auto f64 = SIMDType::get(context, 1, BROXDType(DType::F64));
  // The literal is converted to a 64-bit float to obtain digits, so a literal with more precision
  // is shown rounded. If the conversion does not fold to a constant, the raw form is used.
  auto folded = llvm::dyn_cast_if_present<SIMDAttr>(
      POP::FloatLiteralConvertAttr::get(context, f64, value));
  if (!folded || folded.getValues().empty()) {
    printRaw(os, value);
    return;
  }
  llvm::SmallString<32> text;
  // A precision of 0 asks for as many digits as the double needs, and the padding limit of 3
  // decides when an exponent replaces filling zeros.
  folded.getValues().front().getFloatVal().toString(text, 0, 3, true);
  os << text;
}

// A return of false means that nothing was written and `printParam` should go on with its later
// rules. A wrapper with unexpected parameters is still handled here, by its raw form.
static bool printSingletonLiteral(llvm::raw_ostream &os, SingletonAttr value,
                                  ASTTypePrinterContext ctx) {
  auto structType = llvm::dyn_cast<StructType>(value.getType());
  if (!structType)
    return false;
  mlir::SymbolRefAttr symbol = structType.getSymbol();
  llvm::ArrayRef<mlir::TypedAttr> params = structType.getParamValues();
  if (detail::isBuiltinStruct(ctx.sharedState, symbol, "Origin")) {
    // The origin itself is the second of two parameters, and its type is checked before it is
    // handed to the origin printer.
    if (params.size() != 2 || !params[1] ||
        !llvm::isa<OriginType>(params[1].getType()))
      printRaw(os, value);
    else
      ASTType::printOriginParam(os, params[1], ctx.sharedState, false);
    return true;
  }
  if (!isLiteralWrapper(ctx.sharedState, symbol))
    return false;
  if (params.size() != 1)
    printRaw(os, value);
  else
    ASTType::printParam(os, params[0], ctx);
  return true;
}

// The central dispatch: the first matching kind decides, and nested values come back here with the
// same context, so one choice of state holds for the whole text. The order of the tests matters
// where a value fits more than one, as with origins and with singletons.
void ASTType::printParam(llvm::raw_ostream &os, mlir::TypedAttr value,
                         ASTTypePrinterContext ctx) {
  SharedState *state = ctx.sharedState;
  if (!value) {
    os << "<<NULL ATTR>>";
    return;
  }
  // Casts to and from builtin types are invisible in the source, so only their argument is
  // printed.
  if (auto cast = llvm::dyn_cast<CastFromBuiltinAttr>(value))
    return printParam(os, cast.getArg(), ctx);
  if (auto cast = llvm::dyn_cast<CastToBuiltinAttr>(value))
    return printParam(os, cast.getArg(), ctx);
  if (auto bind = llvm::dyn_cast<BindParamsAttr>(value)) {
    printParam(os, bind.getGenerator(), ctx);
    printList(os, bind.getParamValues(), ", ", "[", "]", ctx);
    return;
  }
  if (auto generator = llvm::dyn_cast<GeneratorAttr>(value)) {
    os << "comptime";
    printGeneratorValue(os, generator, ctx);
    return;
  }
  // Tested before the general singleton rule further down, which handles struct types only and
  // would leave a function literal to the raw form.
  if (auto singleton = llvm::dyn_cast<SingletonAttr>(value);
      singleton && llvm::isa<FuncLiteralType>(singleton.getType())) {
    os << "fn_literal";
    return;
  }
  if (auto constant = llvm::dyn_cast<SymbolConstantAttr>(value)) {
    printSymbol(os, constant.getSymbol(), state);
    if (!constant.getParamValues().empty())
      printList(os, constant.getParamValues(), ", ", "[", "]", ctx);
    return;
  }
  if (auto pack = llvm::dyn_cast<RefPackAttr>(value))
    return printSeparated(os, pack.getValues(), ", ", ctx);
  if (auto expr = llvm::dyn_cast<ParamOperatorAttr>(value))
    return printOperator(os, expr, ctx);
  if (auto witness = llvm::dyn_cast<GetWitnessAttr>(value)) {
    llvm::StringRef name = witness.getWitnessName().getValue();
    // The shortened form is tried with a state only; it writes nothing when it fails, so the long
    // form can follow directly.
    if (state &&
        tryPrintIdentityReconstruction(os, witness.getTypeValue(), name, state))
      return;
    printParam(os, witness.getTypeValue(), ctx);
    os << "." << name;
    return;
  }
  if (auto typeParam = llvm::dyn_cast<TypeParamAttr>(value))
    return ASTType(typeParam.getTypeValue()).print(os, ctx);
  if (auto upcast = llvm::dyn_cast<UpcastAttr>(value))
    return printParam(os, upcast.getInputTypeValue(), ctx);
  if (auto downcast = llvm::dyn_cast<DowncastAttr>(value)) {
    printParam(os, downcast.getInputTypeValue(), ctx);
    os << "(";
    ASTType(downcast.getType()).print(os, ctx);
    os << ")";
    return;
  }
  if (auto identical = llvm::dyn_cast<ParamIdenticalAttr>(value)) {
    os << "identical(";
    printSeparated(os, identical.getOperands(), ", ", ctx);
    os << ")";
    return;
  }
  if (auto conforms = llvm::dyn_cast<TypeConformsToTraitAttr>(value)) {
    // A conformance over an empty list of types holds trivially and reads `True`. A list with
    // elements is written as `conforms_to(A, B, Trait)`, the trait coming last.
    auto list = sugarDynCast<ParamListAttr>(conforms.getTypeValue());
    if (list && list.getValues().empty()) {
      os << "True";
      return;
    }
    os << "conforms_to(";
    if (list)
      llvm::interleaveComma(list.getValues(), os, [&](mlir::TypedAttr type) {
        printParam(os, stripUpcast(type), ctx);
      });
    else
      printParam(os, stripUpcast(conforms.getTypeValue()), ctx);
    os << ", ";
    printParam(os, conforms.getTraitType(), ctx);
    os << ")";
    return;
  }
  if (auto extract = llvm::dyn_cast<StructExtractAttr>(value)) {
    printParam(os, extract.getStructValue(), ctx);
    // In messages the field `_mlir_value` is hidden, so the access reads as the struct itself; the
    // context-free form keeps it.
    if (!state || extract.getField().getValue() != "_mlir_value")
      os << "." << extract.getField().getValue();
    return;
  }
  if (auto list = llvm::dyn_cast<ParamListAttr>(value))
    return printSeparated(os, list.getValues(), ", ", ctx);
  if (auto reduce = llvm::dyn_cast<ParamListReduceAttr>(value)) {
    // The generator is checked before the first character is written, so that the raw form
    // replaces the whole text.
    auto generator = llvm::dyn_cast<GeneratorAttr>(reduce.getGenerator());
    if (!generator)
      return printRaw(os, value);
    os << "#brox.param_list.reduce(";
    printParam(os, reduce.getParamList(), ctx);
    os << ", base=";
    printParam(os, reduce.getBase(), ctx);
    os << ", reducer=";
    printGeneratorValue(os, generator, ctx);
    os << ")";
    return;
  }
  if (auto concat = llvm::dyn_cast<ParamListConcatAttr>(value)) {
    os << "#brox.param_list.concat(";
    printParam(os, concat.getParamLists(), ctx);
    os << ")";
    return;
  }
  if (auto tabulate = llvm::dyn_cast<ParamListTabulateAttr>(value)) {
    auto generator = llvm::dyn_cast<GeneratorAttr>(tabulate.getGenerator());
    if (!generator)
      return printRaw(os, value);
    os << "#brox.param_list.tabulate(";
    printParam(os, tabulate.getCount(), ctx);
    os << ", ";
    printGeneratorValue(os, generator, ctx);
    os << ")";
    return;
  }
  if (auto size = llvm::dyn_cast<ParamListSizeAttr>(value)) {
    os << "len(";
    printParam(os, size.getParamList(), ctx);
    os << ")";
    return;
  }
  if (auto get = llvm::dyn_cast<ParamListGetAttr>(value)) {
    printParam(os, get.getParamList(), ctx);
    os << "[";
    printParam(os, get.getIndex(), ctx);
    os << "]";
    return;
  }
  if (auto dtype = llvm::dyn_cast<DTypeConstantAttr>(value)) {
    os << dtype.getDType().getAsString(true);
    return;
  }
  if (auto boolean = llvm::dyn_cast<mlir::BoolAttr>(value)) {
    os << (boolean.getValue() ? "True" : "False");
    return;
  }
  if (auto simd = llvm::dyn_cast<SIMDAttr>(value);
      simd && isScalarOf<(unsigned char)1>(simd.getType())) {
    os << (simd.getAsBool() ? "True" : "False");
    return;
  }
  if (llvm::isa<NoneAttr>(value)) {
    os << "None";
    return;
  }
  if (auto string = llvm::dyn_cast<mlir::StringAttr>(value)) {
    os << '"';
    printAsZarnStringLiteral(string.getValue(), os);
    os << '"';
    return;
  }
  // A store in memory is how a value is passed, not something a user wrote, so the value alone is
  // printed.
  if (auto store = llvm::dyn_cast<StoreToMemAttr>(value))
    return printParam(os, store.getValue(), ctx);
  if (auto structValue = llvm::dyn_cast<LITStructAttr>(value))
    return printStructValue(os, structValue, ctx);
  if (auto convert = llvm::dyn_cast<POP::IntLiteralConvertAttr>(value))
    return printParam(os, convert.getInput(), ctx);
  if (auto bin = llvm::dyn_cast<POP::IntLiteralBinAttr>(value)) {
    mlir::TypedAttr operands[] = {bin.getLhs(), bin.getRhs()};
    printList(os, operands, getLiteralOperatorText(bin.getOper().getValue()),
              "(", ")", ctx);
    return;
  }
  if (auto literal = llvm::dyn_cast<POP::FloatLiteralAttr>(value))
    return printFloatLiteral(os, literal);
  if (auto singleton = llvm::dyn_cast<SingletonAttr>(value);
      singleton && state && printSingletonLiteral(os, singleton, ctx))
    return;
  // With a state the position is replaced by the name of a parameter in scope. Otherwise index 2
  // prints as `$2` at depth 0 and as `$1|2` at depth 1.
  if (auto indexRef = llvm::dyn_cast<ParamIndexRefAttr>(value)) {
    if (ParamDeclRefAttr named = findDeclRefForIndexRef(indexRef, state))
      return printParam(os, named, ctx);
    os << "$";
    if (indexRef.getDepth() != 0)
      os << indexRef.getDepth() << "|";
    os << indexRef.getIndex();
    return;
  }
  // This test is on the value's type and comes before the one for parameter references: a
  // parameter that is an origin must go to the origin printer and not be written as a plain name.
  if (llvm::isa<OriginType>(value.getType()))
    return printOriginParam(os, value, state, false);
  if (auto ref = llvm::dyn_cast<ParamDeclRefAttr>(value)) {
    // Only the form with a state shortens the name. Without one the full mangled name is written,
    // so parameters that share a short name stay distinct.
    if (state)
      return prettyPrintParamName(ref, *state, os);
    printAsZarnStringLiteral(ref.getName().getValue(), os);
    return;
  }
  if (auto sugar = llvm::dyn_cast<SugarAttr>(value)) {
    // Without a state the sugar is expanded, so that the same value gives the same text whichever
    // alias it was written through. Messages keep the spelling the user chose.
    if (!state)
      return printParam(os, sugar.getExpanded(), ctx);
    bool memberAlias = sugar.getKind() == SugarKind::member_alias;
    llvm::StringRef member =
        sugar.getMemberName() ? sugar.getMemberName().getValue() : "";
    // A member alias holds its base in `getSugared`, and the member's name is added after it. The
    // shortened form already includes the member, hence the return.
    if (memberAlias &&
        tryPrintIdentityReconstruction(os, sugar.getSugared(), member, state))
      return;
    printParam(os, sugar.getSugared(), ctx);
    if (memberAlias)
      os << "." << member;
    return;
  }
  // What a task or a coroutine borrows, in a message: its members as one
  // union of origins, in the words a reference's origin is written in,
  // rather than the set's own syntax with the compiler's names of locals.
  // A member it may change is marked, which tells apart a task that writes
  // from one that only reads what it borrows.
  if (auto set = llvm::dyn_cast<OriginSetAttr>(value);
      set && state && !set.getOperands().empty()) {
    os << "origin_of(";
    llvm::interleave(
        set.getOperands(), os,
        [&](mlir::TypedAttr member) {
          if (OriginType::isMutableKnown(member, true))
            os << "mut ";
          printOriginParam(os, member, state, /*bare=*/true);
        },
        ", ");
    os << ")";
    return;
  }
  if (auto originEq = llvm::dyn_cast<OriginEqAttr>(value)) {
    os << "origin_eq(";
    printOriginParam(os, originEq.getLhs(), state, false);
    os << " == ";
    printOriginParam(os, originEq.getRhs(), state, false);
    os << ")";
    return;
  }
  if (llvm::isa<UnboundAttr>(value)) {
    os << "_";
    return;
  }
  printRaw(os, value);
}

// A null state selects the context-free text, so the same value can give two different strings;
// they should not be compared with each other.
std::string ASTType::getParamAsString(mlir::TypedAttr value,
                                      SharedState *state) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printParam(os, value, {state, {}, false});
  return text;
}

// Meant for a place where the type already stands in the text, so an implicit conversion to it
// would only repeat that type. The parameter is a copy, and the caller's value does not change.
void ASTType::printParamAfterType(llvm::raw_ostream &os, mlir::TypedAttr value,
                                  SharedState &state) {
  removeImplicitCtorCall(value, &state);
  printParam(os, value, {&state, {}, false});
}

// Replaces a call to an implicit constructor by its one argument: `S.__init__(x)` becomes `x` if
// that constructor allows implicit conversion. In all other cases `value` is left exactly as it
// came, sugar included, because the tests work on `examined`.
void removeImplicitCtorCall(mlir::TypedAttr &value, SharedState *state) {
  mlir::TypedAttr examined = value;
  if (auto sugar = llvm::dyn_cast_if_present<SugarAttr>(examined))
    examined = SugarAttr::strip(sugar.getSugared());
  auto call = llvm::dyn_cast_if_present<ParamOperatorAttr>(examined);
  // Two operands are the callee and one argument. A constructor call with more arguments was
  // written out by the user and has to stay visible.
  if (!call ||
      (call.getOpcode() != POC::apply &&
       call.getOpcode() != POC::apply_result_slot) ||
      call.getOperands().size() != 2)
    return;
  auto [symbol, params] = tryGetSymbolNameAndParams(call.getOperands()[0]);
  if (!symbol || getNameFromSymbolRef(symbol) != "__init__" || !state)
    return;
  ASTDecl *decl = state->getDeclResolver().getDeclForFuncSymbol(symbol);
  if (!decl)
    return;
  // The declaration alone tells whether the constructor converts implicitly, so without a state or
  // a known declaration the call is kept.
  auto fn = llvm::dyn_cast_if_present<FnOp>(decl->getOp());
  if (!fn || fn.getImplicitConversion() == ImplicitConversionKind::none)
    return;
  value = call.getOperands()[1];
}

} // namespace Q::BROX::LIT
