//===- SignatureModel.cpp - Signatures as records and source text --------===//

#include "BROX/ZarnParser/AST/SignatureModel.h"

#include "BROX/ZarnParser/AST/ASTType.h"

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <optional>

using namespace Q::BROX;
using llvm::StringRef;

// Turns compiler types, parameters, arguments and constraints into small records, then prints
// those records as source-like signature text. Parameters are collected first, because the
// evaluator that step returns carries the bindings which argument types, defaults and constraints
// are then rewritten with. Constraints are rendered to text and folded into the bounds of the
// parameters they name, and whatever finds no parameter becomes a where clause. The print
// functions at the end work on the finished records and write lists, markers and byte ranges to a
// string stream. Odd input mostly falls back to a plainer rendering instead of an error.
static constexpr StringRef kBlanks = " \t\n\v\f\r";

//===----------------------------------------------------------------------===//
// Collecting parameters
//===----------------------------------------------------------------------===//

/// Whether `view` is the builtin "ParameterList" or "TypeList" struct.
static bool isParameterListType(LIT::SharedState &state, LIT::ASTType view) {
  return static_cast<bool>(view.getParameterListInfo(&state).elementType);
}

// Builds the text by unwrapping `type` step by step and printing what is left. A missing
// convention marks a type that is not an ordinary argument, such as a parameter's, and switches
// off reference peeling. A null type gives an empty string.
std::string
Q::BROX::generateTypeString(LIT::SharedState &state, mlir::Type type,
                            VariadicKind variadicKind, mlir::Type selfType,
                            std::optional<ArgConvention> convention) {
  std::string text;
  if (!type)
    return text;
  LIT::ASTType view(type);
  // Dereferences `convention`, so it may run only after a check that a convention is present. When
  // nothing can be stripped, `view` stays as it was.
  auto stripConvention = [&] {
    if (mlir::Type stripped =
            LIT::RefType::stripRefConvention(view.getMlirType(), *convention))
      view = LIT::ASTType(stripped);
  };
  // Shapes that do not decode print as the whole type: declarations read
  // from packages or made by the compiler are shown, not checked.
  if (variadicKind == VariadicKind::pack_vararg) {
    if (convention)
      stripConvention();
    // The shape is tested after stripping, since a pack argument may sit behind a reference. Once
    // it matches, the result is "*" followed by the pack's type list instead of the type itself.
    if (!view.hasVariadicPackShape())
      return view.getAsString({&state, selfType});
    llvm::raw_string_ostream os(text);
    os << '*';
    LIT::ASTType::printParam(os, view.getVariadicPackInfo().typeList,
                             {&state, mlir::Type()});
    return text;
  }
  bool isParamList = isParameterListType(state, view);
  if (variadicKind == VariadicKind::pos_vararg) {
    // An ordinary variadic argument shows its element type, so the list wrapper is removed after
    // the reference. It returns here, which keeps the reference step further down from peeling the
    // element a second time.
    if (convention && !isParamList) {
      stripConvention();
      if (view.hasVariadicListShape())
        if (mlir::Type element = view.getVariadicListInfo().elementType)
          view = LIT::ASTType(element);
      return view.getAsString({&state, selfType});
    }
    if (mlir::Type element = view.getParameterListInfo(&state).elementType)
      view = LIT::ASTType(element);
    // `view` may now be the element, so the flag is computed again: the reference step below must
    // judge the element and not the list it came from.
    isParamList = isParameterListType(state, view);
  }
  // Arguments passed by reference show the type they refer to.
  if (convention && *convention != ArgConvention::read &&
      *convention != ArgConvention::owned && !isParamList)
    if (mlir::Type element = view.getReferenceElementType())
      view = LIT::ASTType(element);
  // A keyword variadic is held as a dictionary, and its value type is what gets shown. The test
  // for bindings keeps a type without any from being asked for a value type.
  if (variadicKind == VariadicKind::kw_vararg &&
      !view.getParamBindings().empty())
    view = view.getKwargsDictValueType();
  return view.getAsString({&state, selfType});
}

// Walks the parameters in order and grows the evaluator by one binding per parameter, so a type or
// default can be rewritten in terms of the parameters before it. `out` receives just the visible
// ones, while the returned evaluator knows them all and is of the kind populateArgumentInfos and
// renderConstraintProposition take.
ParameterEvaluator Q::BROX::populateParameterInfos(
    LIT::SharedState &state, llvm::ArrayRef<mlir::Type> paramTypes,
    PogListAttr list, llvm::SmallVectorImpl<ParameterInfo> &out,
    mlir::Type selfType) {
  ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
  llvm::ArrayRef<PogMetadataAttr> pogs =
      list ? list.getPogs() : llvm::ArrayRef<PogMetadataAttr>();
  for (auto [i, rawType] : llvm::enumerate(paramTypes)) {
    // A list shorter than `paramTypes`, or none at all, leaves the remaining parameters without
    // metadata. They are then nameless, pos_or_kw, not variadic and without a default.
    PogMetadataAttr pog = i < pogs.size() ? pogs[i] : PogMetadataAttr();
    mlir::TypedAttr defaultValue;
    if (pog && pog.getDefaultValue()) {
      // The default is rewritten before this parameter is bound, so it sees earlier parameters and
      // not itself. If the replacement yields null, the default is kept as it was.
      defaultValue = evaluator.replace(pog.getDefaultValue());
      if (!defaultValue)
        defaultValue = pog.getDefaultValue();
    }
    mlir::Type type = evaluator.replace(rawType);
    if (!type)
      type = rawType;
    StringRef name = pog ? pog.getName().getValue() : StringRef();
    PassingKind kind = pog ? pog.getPassingKind() : PassingKind::pos_or_kw;
    VariadicKind variadic = pog ? pog.getVariadic() : VariadicKind::not_vararg;
    // Must stay ahead of the `continue` below. Bindings are found by position, so a hidden
    // parameter needs its slot too: with three parameters and the second one implicit, index 2 has
    // to reach the third.
    evaluator.appendIndexBinding(ParamDeclRefAttr::get(
        mlir::StringAttr::get(type.getContext(), name), type));
    // Hides parameters that are implicit, whose name changes when demangled, or that are inferred
    // and nameless. A nameless parameter of another kind is still listed.
    if (kind == PassingKind::implicit ||
        demangleParameterName(name, /*dropQualifier=*/true) != name ||
        (name.empty() && kind == PassingKind::inferred))
      continue;
    ParameterInfo &info = out.emplace_back();
    info.name = name;
    info.type = generateTypeString(state, type, variadic, selfType);
    info.passingKind = kind;
    info.variadicKind = variadic;
    info.defaultValue = defaultValue;
  }
  return evaluator;
}

//===----------------------------------------------------------------------===//
// Collecting arguments
//===----------------------------------------------------------------------===//

std::string Q::BROX::generatePValueString(LIT::SharedState &state,
                                          mlir::TypedAttr value) {
  std::string text;
  if (!value)
    return text;
  llvm::raw_string_ostream os(text);
  LIT::ASTType::printParam(os, value, {&state, mlir::Type()});
  return text;
}

// Gives the text of a reference's origin, or an empty string when there is no origin or when it is
// an implicit parameter of `generator`. A null generator, or `showOriginAlways`, skips that second
// test.
std::string Q::BROX::getSignatureOrigin(LIT::SharedState &state,
                                        mlir::TypedAttr origin,
                                        FuncTypeGeneratorType generator,
                                        bool showOriginAlways) {
  if (!origin)
    return {};
  // Casts of mutability and rebinds say nothing the signature shows.
  for (mlir::TypedAttr previous; previous != origin;) {
    previous = origin;
    origin = LIT::OriginMutCastAttr::strip(origin);
    origin = ParamOperatorAttr::stripRebind(origin);
  }
  // An origin that is an implicit parameter of the function itself is not
  // written by the user. A function's own type names its parameters by
  // name, its generator by position: both forms are recognised.
  if (!showOriginAlways && generator)
    if (PogListAttr list = generator.getParamListAttrs()) {
      // Sugar is removed for the comparison alone. The text further down is still printed from
      // `origin`, sugar included.
      mlir::TypedAttr stripped = SugarAttr::strip(origin);
      std::optional<size_t> param;
      if (auto index = llvm::dyn_cast<ParamIndexRefAttr>(stripped)) {
        // An index of any other depth leaves `param` unset, so such an origin is printed and not
        // hidden.
        if (index.getDepth() == 0)
          param = index.getIndex();
      } else if (auto named = llvm::dyn_cast<ParamDeclRefAttr>(stripped)) {
        for (auto [i, pog] : llvm::enumerate(list.getPogs()))
          if (pog.getName() == named.getName())
            param = i;
      }
      // The index comes from the attribute and may lie beyond the list, so it is checked against
      // the size before the passing kind is read.
      if (param && *param < list.getPogs().size() &&
          list.getPassingKind(*param) == PassingKind::implicit)
        return {};
    }
  std::string text;
  llvm::raw_string_ostream os(text);
  LIT::ASTType::printRefOriginParam(os, origin, &state);
  return text;
}

/// "[" origin text ", " address space "] " of `type`, or empty.
static std::string makeRefPrefix(LIT::SharedState &state, LIT::RefType type,
                                 std::string originText) {
  std::string text = std::move(originText);
  if (!type.isDefaultAddrSpace()) {
    // The address space is a struct wrapping its number: show the number.
    mlir::TypedAttr space = type.getAddressSpace();
    // Peels up to two field extractions. A pass that finds none leaves `space` alone, so a value
    // with fewer layers is printed from wherever the peeling stopped.
    for (int unwrap = 0; unwrap != 2; ++unwrap)
      if (auto extract = llvm::dyn_cast_if_present<StructExtractAttr>(
              SugarAttr::strip(space)))
        space = extract.getStructValue();
    if (!text.empty())
      text += ", ";
    text += generatePValueString(state, space);
  }
  if (text.empty())
    return text;
  // The trailing blank belongs to the prefix, and renderArgumentInfo relies on it. Origin "a" with
  // address space 3 gives "[a, 3] ", a default address space gives "[a] ", and an empty origin
  // with space 3 gives "[3] ".
  return "[" + text + "] ";
}

std::string Q::BROX::getRefPrefixAsString(LIT::SharedState &state,
                                          LIT::RefType type,
                                          FuncTypeGeneratorType generator,
                                          bool showOriginAlways) {
  if (!type)
    return {};
  return makeRefPrefix(
      state, type,
      getSignatureOrigin(state, type.getOrigin(), generator, showOriginAlways));
}

// Appends one record per visible argument, so positions in `out` can differ from positions in
// `argTypes`. `evaluator` should already hold the parameter bindings, since types and defaults are
// rewritten through it. A null generator adds nothing.
void Q::BROX::populateArgumentInfos(LIT::SharedState &state,
                                    FuncTypeGeneratorType generator,
                                    llvm::ArrayRef<mlir::Type> argTypes,
                                    mlir::Type selfType,
                                    ParameterEvaluator &evaluator,
                                    llvm::function_ref<bool()> resultSlotIsSelf,
                                    llvm::SmallVectorImpl<ArgumentInfo> &out) {
  if (!generator)
    return;
  FuncType body = generator.getBody();
  llvm::ArrayRef<ArgConvention> conventions = body.getArgConventions();
  PogListAttr argList = body.getArgListAttrs();
  llvm::ArrayRef<PogMetadataAttr> pogs =
      argList ? argList.getPogs() : llvm::ArrayRef<PogMetadataAttr>();
  // A verified signature has one convention and one entry per argument;
  // anything else is printed without them rather than stop the note.
  if (conventions.size() != argTypes.size())
    conventions = {};
  if (pogs.size() != argTypes.size())
    pogs = {};
  // The callback is asked once, before the loop, and may be null, which counts as no.
  bool selfIsResultSlot = resultSlotIsSelf && resultSlotIsSelf();

  for (auto [i, rawType] : llvm::enumerate(argTypes)) {
    PogMetadataAttr pog = pogs.empty() ? PogMetadataAttr() : pogs[i];
    VariadicKind variadic = pog ? pog.getVariadic() : VariadicKind::not_vararg;
    std::optional<ArgConvention> convention;
    if (!conventions.empty()) {
      convention = conventions[i];
      // A positional variadic takes the convention recorded for the list as a whole in place of
      // the one at its own position. The value byref_error is the exception and leaves the
      // convention from `conventions` standing.
      if (variadic == VariadicKind::pos_vararg &&
          argList.getOrigVariadicConvention() != ArgConvention::byref_error)
        convention = argList.getOrigVariadicConvention();
    }
    StringRef name = pog && pog.getName() ? pog.getName().getValue() : "";
    mlir::Type type = evaluator.replace(rawType);
    if (!type)
      type = rawType;

    ArgumentInfo info;
    info.name = name;
    info.passingKind = pog ? pog.getPassingKind() : PassingKind::pos_or_kw;
    info.variadicKind = variadic;
    if (pog && pog.getDefaultValue()) {
      info.defaultValue = evaluator.replace(pog.getDefaultValue());
      if (!info.defaultValue)
        info.defaultValue = pog.getDefaultValue();
    }
    // An absent convention is shown like `read`, but `convention` itself stays empty, so
    // generateTypeString further down will not peel a reference from the type.
    switch (convention.value_or(ArgConvention::read)) {
    case ArgConvention::read:
    case ArgConvention::read_mem:
      info.convention = ArgumentConvention::imm;
      break;
    case ArgConvention::owned:
    case ArgConvention::owned_in_mem:
      info.convention = ArgumentConvention::var;
      break;
    case ArgConvention::deinit_mem:
      info.convention = ArgumentConvention::deinit;
      break;
    case ArgConvention::mut:
      info.convention = ArgumentConvention::mut;
      break;
    case ArgConvention::ref:
    case ArgConvention::mutref:
      if (auto ref = llvm::dyn_cast<LIT::RefType>(SugarAttr::strip(type))) {
        info.convention = ArgumentConvention::ref;
        // The generator's own argument refers to its parameters by
        // position, which tells its implicit origins apart even where a
        // package kept no names for them; the text names them.
        mlir::Type own = body.getArguments().size() == argTypes.size()
                             ? body.getArguments()[i]
                             : mlir::Type();
        auto positional = llvm::dyn_cast_if_present<LIT::RefType>(
            own ? SugarAttr::strip(own) : mlir::Type());
        std::string origin;
        // The positional form decides whether the origin is shown, and the rewritten type supplies
        // the text. If the first call comes back empty, the origin is implicit and `origin` stays
        // empty, so the prefix holds at most an address space.
        if (!positional ||
            !getSignatureOrigin(state, positional.getOrigin(), generator, false)
                 .empty())
          origin = getSignatureOrigin(state, ref.getOrigin(), generator,
                                      /*showOriginAlways=*/false);
        info.refPrefix = makeRefPrefix(state, ref, std::move(origin));
      } else {
        // The type is not a reference after all. Clearing the convention makes generateTypeString
        // print it whole, and no prefix is set.
        convention.reset();
      }
      break;
    case ArgConvention::byref_result:
      // The slot named "__result__" is the ordinary return value and gets no record. A result slot
      // with another name is listed as an `out` argument.
      if (name == "__result__")
        continue;
      info.convention = ArgumentConvention::out;
      info.isSelf = true;
      // Copies the kind of the argument before it so that the list keeps a printable order. After
      // a `kw` argument, for example, a pos_or_kw slot would make hasPrintableOrder fail and drop
      // the markers of the whole list.
      info.passingKind =
          out.empty() ? PassingKind::pos_or_kw : out.back().passingKind;
      break;
    case ArgConvention::byref_error:
      continue;
    }
    // Without a self type no argument counts as self, not even a result slot. With one, the
    // argument at raw index 0 is self, unless the result slot plays that part; then the flag keeps
    // the value it had after the switch.
    if (!selfType)
      info.isSelf = false;
    else if (!selfIsResultSlot)
      info.isSelf = i == 0;
    // The argument's own implicit parameters appear in its type as "name.something", so the name
    // is passed along to have them removed.
    info.type = stripImplicitArgParams(
        generateTypeString(state, type, variadic, selfType, convention), name);
    out.push_back(std::move(info));
  }
}

StringRef Q::BROX::getConventionString(ArgumentConvention convention) {
  switch (convention) {
  case ArgumentConvention::imm:
    return "imm";
  case ArgumentConvention::deinit:
    return "deinit";
  case ArgumentConvention::mut:
    return "mut";
  case ArgumentConvention::var:
    return "var";
  case ArgumentConvention::ref:
    return "ref";
  case ArgumentConvention::out:
    return "out";
  }
  // Reached just for a value outside the enumerators, since each case above returns. It stops the
  // process.
  llvm::report_fatal_error("unknown convention");
}

//===----------------------------------------------------------------------===//
// Implicit argument parameters
//===----------------------------------------------------------------------===//

static bool isIdentifier(StringRef text) {
  if (text.empty() || !(llvm::isAlpha(text.front()) || text.front() == '_'))
    return false;
  return llvm::all_of(text.drop_front(),
                      [](char c) { return llvm::isAlnum(c) || c == '_'; });
}

/// "name.a.b": the argument's own implicit parameter.
static bool namesImplicitArgParam(StringRef entry, StringRef argumentName) {
  // Both the name and the dot must match. For the argument "x", the entry "x.a.b" qualifies, while
  // "xy.a" fails at the dot and "x..a" fails on its empty segment.
  if (!entry.consume_front(argumentName) || !entry.consume_front("."))
    return false;
  llvm::SmallVector<StringRef, 4> segments;
  entry.split(segments, '.');
  return llvm::all_of(segments, isIdentifier);
}

/// The index of the "]" matching the "[" at `open`, or npos.
static size_t findClosingBracket(StringRef text, size_t open) {
  // `text[open]` must be "[", so that depth is 1 after the first step. For "[a[b]]" with `open` at
  // 0, the bracket at 4 brings depth down to 1 and the one at 5 to 0, which returns 5.
  unsigned depth = 0;
  for (size_t i = open, e = text.size(); i != e; ++i) {
    if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']') {
      if (--depth == 0)
        return i;
    }
  }
  return StringRef::npos;
}

// The count is signed so that a "]" ahead of its "[" is caught: "a]b[" has equal numbers of both
// but fails at the first bracket. stripInto relies on this test having passed.
static bool bracketsBalance(StringRef text) {
  int depth = 0;
  for (char c : text) {
    if (c == '[')
      ++depth;
    else if (c == ']' && --depth < 0)
      return false;
  }
  return depth == 0;
}

// Copies `text` to `out` without the bracket entries that name the argument's implicit parameters.
// The brackets must balance, or findClosingBracket would return npos. For "x", the text "List[x.T,
// Pair[x.U, Int]]" loses "x.T" at the outer level and "x.U" in the recursive call, giving
// "List[Pair[Int]]".
static void stripInto(StringRef text, StringRef argumentName,
                      std::string &out) {
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('[', i);
    out.append(text.substr(i, open - i));
    if (open == StringRef::npos)
      return;
    size_t close = findClosingBracket(text, open);
    StringRef inside = text.slice(open + 1, close);

    llvm::SmallVector<StringRef, 4> kept;
    unsigned depth = 0;
    size_t start = 0;
    auto takeEntry = [&](size_t end) {
      StringRef entry = inside.slice(start, end).trim(kBlanks);
      if (!namesImplicitArgParam(entry, argumentName))
        kept.push_back(entry);
    };
    for (size_t j = 0, e = inside.size(); j != e; ++j) {
      char c = inside[j];
      if (c == '[') {
        ++depth;
      } else if (c == ']') {
        --depth;
      } else if (c == ',' && depth == 0) {
        takeEntry(j);
        start = j + 1;
      }
    }
    // The last entry has no comma after it and is taken here. For "[]" this keeps one empty entry,
    // so empty brackets survive.
    takeEntry(inside.size());

    // When each entry was removed, the brackets go too: "Ref[x.o]" becomes "Ref" for the argument
    // "x". Kept entries are joined with ", " whatever the spacing was before.
    if (!kept.empty()) {
      out.push_back('[');
      llvm::interleave(
          kept, [&](StringRef entry) { stripInto(entry, argumentName, out); },
          [&] { out.append(", "); });
      out.push_back(']');
    }
    i = close + 1;
  }
}

std::string Q::BROX::stripImplicitArgParams(StringRef text,
                                            StringRef argumentName) {
  // A printed string value may hold a bracket of its own; such a text is
  // not a parameter list to take apart.
  if (argumentName.empty() || !bracketsBalance(text))
    return text.str();
  std::string out;
  out.reserve(text.size());
  stripInto(text, argumentName, out);
  return out;
}

//===----------------------------------------------------------------------===//
// conforms_to constraints
//===----------------------------------------------------------------------===//

bool Q::BROX::parseConformsToString(StringRef text, StringRef &parameter,
                                    StringRef &traits) {
  if (!text.consume_front("conforms_to(") || !text.consume_back(")"))
    return false;
  size_t comma = text.find(", ");
  if (comma == StringRef::npos || comma + 2 == text.size())
    return false;
  StringRef param = text.take_front(comma);
  StringRef rest = text.drop_front(comma + 2);
  // Accepts one plain parameter and one trait text. A dotted parameter such as "Self.T" is
  // refused, and so is "conforms_to(T, A) and conforms_to(T, B)", where a further comma turns up
  // in the rest.
  if (param.contains(',') || param.contains('.') || rest.contains(','))
    return false;
  parameter = param;
  traits = rest;
  return true;
}

/// The pieces of `text` split at every " and " outside parentheses.
static llvm::SmallVector<StringRef, 2> splitTopLevelAnd(StringRef text) {
  llvm::SmallVector<StringRef, 2> pieces;
  constexpr StringRef kAnd = " and ";
  unsigned depth = 0;
  size_t start = 0;
  for (size_t i = 0, e = text.size(); i != e; ++i) {
    if (text[i] == ')') {
      // An unmatched ")" is ignored; the unsigned depth would otherwise wrap and no later " and "
      // would split.
      if (depth > 0)
        --depth;
    } else if (text[i] == '(') {
      ++depth;
    } else if (depth == 0 && text.substr(i).starts_with(kAnd)) {
      pieces.push_back(text.slice(start, i));
      start = i + kAnd.size();
      // The loop's own increment then lands on `start`. In "a and b" the match at 1 sets `start`
      // to 6 and `i` to 5, and the next step looks at "b".
      i = start - 1;
    }
  }
  // Runs for text without a match as well, so the result holds at least one piece.
  pieces.push_back(text.substr(start));
  return pieces;
}

// Joins terms about the same parameter: "conforms_to(T, A) and conforms_to(T, B)" becomes
// "conforms_to(T, A & B)". It is all or nothing: one piece of another form, or about another
// parameter, returns the whole text unchanged.
std::string Q::BROX::combineConformsToTerms(StringRef text) {
  llvm::SmallVector<StringRef, 2> pieces = splitTopLevelAnd(text);
  if (pieces.size() == 1)
    return text.str();
  StringRef commonParam;
  llvm::SmallVector<StringRef, 4> traits;
  for (StringRef piece : pieces) {
    StringRef param, pieceTraits;
    if (!parseConformsToString(piece.trim(kBlanks), param, pieceTraits) ||
        (!commonParam.empty() && param != commonParam))
      return text.str();
    commonParam = param;
    // Duplicates are found by comparing the whole trait text of a piece, so "A" is still added
    // after "A & B".
    if (!llvm::is_contained(traits, pieceTraits))
      traits.push_back(pieceTraits);
  }
  std::string out = "conforms_to(" + commonParam.str() + ", ";
  llvm::raw_string_ostream os(out);
  llvm::interleave(traits, os, " & ");
  os << ")";
  return out;
}

// Moves constraints into the parameters' type texts and returns the rest as where clauses. With T
// of type "B", "conforms_to(T, A)" turns the type into "B & A". A text of another form, or about a
// parameter not in `params`, yields " where " plus the text, once for each such constraint.
std::string
Q::BROX::mergeConformsToTexts(llvm::ArrayRef<std::string> constraintTexts,
                              llvm::MutableArrayRef<ParameterInfo> params) {
  std::string whereClause;
  for (const std::string &text : constraintTexts) {
    StringRef param, traits;
    ParameterInfo *target = nullptr;
    if (parseConformsToString(text, param, traits)) {
      auto *it = llvm::find_if(params, [&](const ParameterInfo &info) {
        return info.name == param;
      });
      if (it != params.end())
        target = it;
    }
    if (!target) {
      whereClause += " where ";
      whereClause += text;
      continue;
    }
    llvm::SmallVector<StringRef, 4> bounds;
    traits.split(bounds, " & ");
    for (StringRef bound : bounds) {
      bound = bound.trim(kBlanks);
      // "AnyType" is dropped as a bound. A constraint with no other bound therefore leaves no
      // trace, neither in the type nor in the where clause.
      if (bound.empty() || bound == "AnyType")
        continue;
      target->type += " & ";
      target->type += bound;
    }
  }
  return whereClause;
}

/// The `cond` that `and` and `or` are written as, behind the field
/// extraction that turns its value into the scalar a proposition is.
static ParamOperatorAttr asCondition(mlir::TypedAttr sugared,
                                     StructExtractAttr &extract) {
  mlir::TypedAttr value = SugarAttr::strip(sugared);
  extract = llvm::dyn_cast_if_present<StructExtractAttr>(value);
  if (extract)
    value = SugarAttr::strip(extract.getStructValue());
  auto cond = llvm::dyn_cast_if_present<ParamOperatorAttr>(value);
  // Three operands are required because printProposition reads the second or third one without
  // checking again. `extract` may have been set even when the result is null.
  if (!cond || cond.getOpcode() != POC::cond || cond.getOperands().size() != 3)
    return {};
  return cond;
}

// Prints `and` and `or` as words when sugar still holds the written form. The expanded side tells
// which operator it is, and the sugared side supplies the operands. Anything else goes to the
// general printer.
void Q::BROX::printProposition(llvm::raw_ostream &os,
                               mlir::TypedAttr proposition,
                               LIT::SharedState &state) {
  if (auto sugar = llvm::dyn_cast_if_present<SugarAttr>(proposition)) {
    auto logical = llvm::dyn_cast_if_present<ParamOperatorAttr>(
        SugarAttr::strip(sugar.getExpanded()));
    StructExtractAttr extract;
    ParamOperatorAttr cond = asCondition(sugar.getSugared(), extract);
    if (logical && cond &&
        (logical.getOpcode() == POC::and_ || logical.getOpcode() == POC::or_)) {
      bool isAnd = logical.getOpcode() == POC::and_;
      // In the three-operand `cond`, the right-hand side of `and` is the branch taken when the
      // first operand holds, and that of `or` is the branch taken when it does not. Hence operand
      // 1 for one and operand 2 for the other.
      mlir::TypedAttr second = cond.getOperands()[isAnd ? 1 : 2];
      // The extraction was around the whole `cond`, so it is put back around the operand taken out
      // of it. If no such attribute results, the bare operand is printed.
      if (extract)
        if (mlir::TypedAttr wrapped = StructExtractAttr::get(
                second, extract.getFieldNo(), extract.getType()))
          second = wrapped;
      printProposition(os, cond.getOperands()[0], state);
      os << (isAnd ? " and " : " or ");
      printProposition(os, second, state);
      return;
    }
  }
  LIT::ASTType::printParam(os, proposition, {&state, mlir::Type()});
}

// Rewrites the proposition through the evaluator first, so that it prints with the parameters
// bound there, and then joins conforms_to terms. The evaluator may be null, and a failed
// replacement keeps the proposition as given.
std::string Q::BROX::renderConstraintProposition(mlir::TypedAttr proposition,
                                                 ParameterEvaluator *evaluator,
                                                 LIT::SharedState &state) {
  if (!proposition)
    return {};
  if (evaluator)
    if (mlir::TypedAttr replaced = evaluator->replace(proposition))
      proposition = replaced;
  std::string text;
  llvm::raw_string_ostream os(text);
  printProposition(os, proposition, state);
  return combineConformsToTerms(text);
}

// Renders the constraints in order, then lets mergeConformsToTexts change `params` and return the
// where clause. The parameters must be collected beforehand, since constraints are matched to them
// by name.
std::string Q::BROX::mergeConformsToConstraints(
    llvm::ArrayRef<ConstraintAttr> constraints, ParameterEvaluator *evaluator,
    LIT::SharedState &state, llvm::MutableArrayRef<ParameterInfo> params) {
  llvm::SmallVector<std::string, 2> texts;
  texts.reserve(constraints.size());
  for (ConstraintAttr constraint : constraints)
    texts.push_back(renderConstraintProposition(constraint.getProposition(),
                                                evaluator, state));
  return mergeConformsToTexts(texts, params);
}

//===----------------------------------------------------------------------===//
// Entries
//===----------------------------------------------------------------------===//

llvm::Twine Q::BROX::prependVariadicIdentifiers(const StringRef &name,
                                                VariadicKind kind) {
  switch (kind) {
  case VariadicKind::pos_vararg:
  case VariadicKind::pack_vararg:
    return llvm::Twine("*") + name;
  case VariadicKind::kw_vararg:
    return llvm::Twine("**") + name;
  case VariadicKind::not_vararg:
    break;
  }
  return llvm::Twine(name);
}

void Q::BROX::dumpIdentifierWithType(llvm::raw_ostream &os, StringRef name,
                                     StringRef type, VariadicKind kind,
                                     bool omitType) {
  os << prependVariadicIdentifiers(name, kind);
  if (!omitType && !type.empty())
    os << ": " << type;
}

std::string Q::BROX::getDefaultValueString(mlir::TypedAttr value,
                                           LIT::SharedState *state) {
  std::string text;
  if (!value || !state)
    return text;
  llvm::raw_string_ostream os(text);
  LIT::ASTType::printParamAfterType(os, value, *state);
  return text;
}

static void renderDefault(mlir::TypedAttr value, LIT::SharedState *state,
                          llvm::raw_ostream &os) {
  if (value)
    os << " = " << getDefaultValueString(value, state);
}

void Q::BROX::renderParameterInfo(const ParameterInfo &info,
                                  LIT::SharedState *state,
                                  llvm::raw_ostream &os) {
  dumpIdentifierWithType(os, info.name, info.type, info.variadicKind,
                         /*omitType=*/false);
  // Constraints are written straight after the type with no separator, so their text must bring
  // its own leading blank.
  os << info.constraints;
  renderDefault(info.defaultValue, state, os);
}

void Q::BROX::renderArgumentInfo(const ArgumentInfo &info,
                                 LIT::SharedState *state,
                                 llvm::raw_ostream &os) {
  // `imm` is the default and prints no keyword. For the others the blank after the keyword comes
  // from here or from the end of the prefix, giving "mut x: T" but "ref[a] x: T".
  if (info.convention != ArgumentConvention::imm) {
    os << getConventionString(info.convention);
    if (info.refPrefix.empty())
      os << ' ';
  }
  os << info.refPrefix;
  StringRef name = info.name;
  bool omitType = false;
  // A self argument without a name prints as "self", and its type is left out when it is exactly
  // "Self". A mutable one then reads "mut self", while any other type is spelled out.
  if (info.isSelf) {
    if (name.empty())
      name = "self";
    omitType = info.type == "Self";
  }
  dumpIdentifierWithType(os, name, info.type, info.variadicKind, omitType);
  renderDefault(info.defaultValue, state, os);
}

//===----------------------------------------------------------------------===//
// Lists and signatures
//===----------------------------------------------------------------------===//

/// Whether the marker printer accepts the order of the kinds: it stops the
/// process on an order no verified list has, and declarations read from a
/// package or made by the compiler are printed all the same.
static bool
hasPrintableOrder(size_t count,
                  llvm::function_ref<PassingKind(uint64_t)> kindOf) {
  PassingKind previous = PassingKind::inferred;
  for (size_t i = 0; i != count; ++i) {
    PassingKind kind = kindOf(i);
    // Runs of one kind are skipped before the order test. Without this, a second implicit entry
    // would be refused, since nothing may follow `implicit` but more of the same.
    if (kind == previous)
      continue;
    // Refuses `pos` after `pos_or_kw`, anything but `implicit` after `kw`, and any change after
    // `implicit`. So pos, pos_or_kw, kw passes, and pos_or_kw, kw, pos fails at its last entry.
    if ((previous == PassingKind::pos_or_kw && kind == PassingKind::pos) ||
        (previous == PassingKind::kw && kind != PassingKind::implicit) ||
        previous == PassingKind::implicit)
      return false;
    previous = kind;
  }
  return true;
}

// Shared by both list printers; the two callbacks hide whether entries are parameters or
// arguments. If the order is not printable, `markers` stays empty and the entries are printed
// without any "*" or "/" markers.
static void printInfoList(llvm::raw_string_ostream &os, size_t count,
                          llvm::function_ref<PassingKind(uint64_t)> kindOf,
                          llvm::function_ref<void(uint64_t)> render,
                          bool isArgumentList, bool exemptSingleLeading,
                          SignatureRanges *ranges) {
  std::optional<PassingKindPrinter> markers;
  if (hasPrintableOrder(count, kindOf))
    markers.emplace(
        os, count, [kindOf](uint64_t i) { return kindOf(i); },
        exemptSingleLeading, '/', "//");
  os << (isArgumentList ? '(' : '[');
  for (size_t i = 0; i != count; ++i) {
    if (i != 0)
      os << ", ";
    if (markers)
      markers->printOptionalStarSlash(i);
    // Taken after the comma and the leading marker, and closed before the trailing one, so a range
    // covers the entry's own text alone. Offsets count from the start of the stream's string,
    // including whatever was written before this list.
    uint32_t start = os.str().size();
    render(i);
    if (ranges)
      ranges->push_back({start, static_cast<uint32_t>(os.str().size())});
    if (markers)
      markers->printOptionalTrailingSlash(i);
  }
  os << (isArgumentList ? ')' : ']');
}

void Q::BROX::printParameterList(llvm::ArrayRef<ParameterInfo> params,
                                 LIT::SharedState *state,
                                 llvm::raw_string_ostream &os,
                                 SignatureRanges *ranges) {
  printInfoList(
      os, params.size(), [&](uint64_t i) { return params[i].passingKind; },
      [&](uint64_t i) { renderParameterInfo(params[i], state, os); },
      /*isArgumentList=*/false, /*exemptSingleLeading=*/false, ranges);
}

void Q::BROX::printArgumentList(llvm::ArrayRef<ArgumentInfo> args,
                                LIT::SharedState *state,
                                llvm::raw_string_ostream &os, bool isMethod,
                                SignatureRanges *ranges) {
  printInfoList(
      os, args.size(), [&](uint64_t i) { return args[i].passingKind; },
      [&](uint64_t i) { renderArgumentInfo(args[i], state, os); },
      /*isArgumentList=*/true, isMethod, ranges);
}

// Changes `args` for an initializer, so the caller's vector may come back reordered. Argument
// ranges follow the printed order, not the order passed in.
void Q::BROX::printFunctionSignatureFromInfos(
    StringRef name, llvm::SmallVectorImpl<ArgumentInfo> &args,
    llvm::ArrayRef<ParameterInfo> params, StringRef resultText,
    StringRef whereClause, bool isInitializer, bool isMethod,
    LIT::SharedState *state, llvm::raw_string_ostream &os,
    SignatureOffsets offsets) {
  // Read before the rotation, which moves the `out` argument away from the back. The same answer
  // is needed later to suppress the arrow.
  bool hasOutResult =
      !args.empty() && args.back().convention == ArgumentConvention::out;
  if (isInitializer && hasOutResult) {
    // Brings the result slot to the front, where an initializer's self is written: [a, b, self]
    // becomes [self, a, b].
    std::rotate(args.begin(), std::prev(args.end()), args.end());
    // Self takes the kind `pos` when the argument after it is `pos`. As pos_or_kw it would make
    // hasPrintableOrder refuse the list, and the markers would be lost.
    bool nextIsPos = args.size() > 1 && args[1].passingKind == PassingKind::pos;
    args.front().passingKind =
        nextIsPos ? PassingKind::pos : PassingKind::pos_or_kw;
  }
  os << "def " << name;
  if (!params.empty())
    printParameterList(params, state, os, offsets.parameterRanges);
  printArgumentList(args, state, os, isMethod, offsets.argumentRanges);
  // Marks the position right after the closing parenthesis, ahead of any arrow or where clause.
  if (offsets.argumentsEnd)
    *offsets.argumentsEnd = os.str().size();
  // A result already listed as an `out` argument is not repeated after an arrow.
  if (!hasOutResult && !resultText.empty())
    os << " -> " << resultText;
  os << whereClause;
}

// Fills just the parameter ranges of `offsets`. Empty parameters print no brackets, and the where
// clause follows directly, as mergeConformsToTexts starts each one with a blank.
void Q::BROX::printStructSignatureFromInfos(
    StringRef name, llvm::ArrayRef<ParameterInfo> params, StringRef whereClause,
    LIT::SharedState *state, llvm::raw_string_ostream &os,
    SignatureOffsets offsets) {
  os << "struct " << name;
  if (!params.empty())
    printParameterList(params, state, os, offsets.parameterRanges);
  os << whereClause;
}

// Prints no keyword: the name comes first, then parameters if there are any, then ": " and the
// value text unless that is empty, and the where clause last.
void Q::BROX::printAliasSignatureFromInfos(StringRef name, StringRef valueText,
                                           llvm::ArrayRef<ParameterInfo> params,
                                           StringRef whereClause,
                                           LIT::SharedState *state,
                                           llvm::raw_string_ostream &os,
                                           SignatureOffsets offsets) {
  os << name;
  if (!params.empty())
    printParameterList(params, state, os, offsets.parameterRanges);
  if (!valueText.empty())
    os << ": " << valueText;
  os << whereClause;
}
