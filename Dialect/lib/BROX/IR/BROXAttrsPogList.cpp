//===- BROXAttrsPogList.cpp - Argument and parameter lists ----------------===//
//
// The hand-written operations of `PogListAttr`: convenience builders,
// per-entry queries, the verifier, specialization for bound parameters,
// prepending inferred parameters and the signature text of generators; and
// the passing-kind order and markers that the signature texts share.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXPogList.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

SmallVector<PogMetadataAttr>
PogListAttr::toPogs(MLIRContext *context, ArrayRef<StringAttr> names,
                    ArrayRef<PassingKind> passingKinds,
                    ArrayRef<VariadicKind> variadicKinds,
                    ArrayRef<TypedAttr> defaults) {
  // Checked up front because the loop below indexes the columns by the position of the name. The
  // variadic and default columns may be left empty, but a column that is present must have one
  // slot per name. A mismatch ends the process instead of returning an error, so callers that work
  // from parsed text have to compare the lengths first.
  if (names.size() != passingKinds.size() ||
      (!variadicKinds.empty() && variadicKinds.size() != names.size()) ||
      (!defaults.empty() && defaults.size() != names.size()))
    llvm::report_fatal_error("argument/parameter list columns must be "
                             "parallel to the names");
  SmallVector<PogMetadataAttr> pogs;
  pogs.reserve(names.size());
  // An empty column gives each entry its neutral value: not_vararg for the variadic kind and a
  // null attribute for the default. Two names with both columns empty thus become two plain
  // entries without defaults.
  for (size_t i = 0, e = names.size(); i != e; ++i)
    pogs.push_back(PogMetadataAttr::get(
        context, names[i], passingKinds[i],
        variadicKinds.empty() ? VariadicKind::not_vararg : variadicKinds[i],
        defaults.empty() ? TypedAttr() : defaults[i]));
  return pogs;
}

PogListAttr PogListAttr::get(MLIRContext *context, size_t count) {
  return get(context, count, ArrayRef<ConstraintAttr>());
}

// Builds `count` copies of the default entry. As no variadic information is passed in, the
// convention is stored as byref_error, the value that the verifier reads as "none given".
PogListAttr PogListAttr::get(MLIRContext *context, size_t count,
                             ArrayRef<ConstraintAttr> bodyConstraints) {
  SmallVector<PogMetadataAttr> pogs(count, PogMetadataAttr::get(context));
  return get(context, pogs, bodyConstraints, ArgConvention::byref_error);
}

PogListAttr PogListAttr::get(MLIRContext *context,
                             ArrayRef<PogMetadataAttr> pogs) {
  return get(context, pogs, ArrayRef<ConstraintAttr>(),
             ArgConvention::byref_error);
}

PogListAttr PogListAttr::get(MLIRContext *context, ArrayRef<StringAttr> names,
                             ArrayRef<PassingKind> passingKinds) {
  // Both columns are cut to the shorter length, so the fatal length check in toPogs cannot fire
  // here. With 3 names and 2 kinds the result has 2 entries and the third name is dropped.
  size_t count = std::min(names.size(), passingKinds.size());
  return get(context, toPogs(context, names.take_front(count),
                             passingKinds.take_front(count), {}, {}));
}

PogListAttr PogListAttr::get(MLIRContext *context, ArrayRef<StringAttr> names,
                             ArrayRef<PassingKind> passingKinds,
                             ArrayRef<VariadicKind> variadicKinds,
                             ArrayRef<TypedAttr> defaults,
                             std::optional<ArgConvention> variadicConvention,
                             ArrayRef<ConstraintAttr> bodyConstraints) {
  // A missing convention is stored as byref_error. If `variadicKinds` holds a pos_vararg or
  // pack_vararg, the caller must pass a convention, since the verifier rejects such an entry
  // without one.
  return get(
      context, toPogs(context, names, passingKinds, variadicKinds, defaults),
      bodyConstraints, variadicConvention.value_or(ArgConvention::byref_error));
}

// Swaps the entries but carries over the body constraints and the variadic convention unchanged.
// The new entries must therefore still fit that convention: if one is recorded, at least one entry
// has to be a pos_vararg or pack_vararg.
PogListAttr PogListAttr::cloneWith(ArrayRef<PogMetadataAttr> pogs) const {
  return get(getContext(), pogs, getBodyConstraints(),
             getOrigVariadicConvention());
}

//===----------------------------------------------------------------------===//
// Per-entry queries
//===----------------------------------------------------------------------===//

/// Entry `index`, or null for the empty list (which stands for unnamed
/// positional-only entries).
static PogMetadataAttr entryAt(PogListAttr list, size_t index) {
  // The empty list answers for any index, because it does not record how many entries it stands
  // for. A non-empty list is strict, and an index past its end is a fatal error. The per-index
  // getters below turn the null result into their own neutral value.
  ArrayRef<PogMetadataAttr> pogs = list.getPogs();
  if (pogs.empty())
    return {};
  if (index >= pogs.size())
    llvm::report_fatal_error("argument/parameter index out of range");
  return pogs[index];
}

StringAttr PogListAttr::getName(size_t index) const {
  PogMetadataAttr pog = entryAt(*this, index);
  // The empty list yields an empty string attribute and not a null one, so callers can use
  // getValue() on the result without a check.
  return pog ? pog.getName() : StringAttr::get(getContext());
}

PassingKind PogListAttr::getPassingKind(size_t index) const {
  PogMetadataAttr pog = entryAt(*this, index);
  return pog ? pog.getPassingKind() : PassingKind::pos;
}

VariadicKind PogListAttr::getVariadicKind(size_t index) const {
  PogMetadataAttr pog = entryAt(*this, index);
  return pog ? pog.getVariadic() : VariadicKind::not_vararg;
}

bool PogListAttr::isAnyVarArg(size_t index) const {
  return getVariadicKind(index) != VariadicKind::not_vararg;
}
bool PogListAttr::isPosVarArg(size_t index) const {
  return getVariadicKind(index) == VariadicKind::pos_vararg;
}
bool PogListAttr::isPack(size_t index) const {
  return getVariadicKind(index) == VariadicKind::pack_vararg;
}
bool PogListAttr::isKwVarArg(size_t index) const {
  return getVariadicKind(index) == VariadicKind::kw_vararg;
}

// A null result has two sources: the list is empty, or the entry has no default value. Callers
// cannot tell them apart here.
TypedAttr PogListAttr::getDefault(size_t index) const {
  PogMetadataAttr pog = entryAt(*this, index);
  return pog ? pog.getDefaultValue() : TypedAttr();
}

// Scans the stored entries directly, so the empty list gives false, which agrees with
// getVariadicKind returning not_vararg for it.
bool PogListAttr::hasAnyVarArg() const {
  return llvm::any_of(getPogs(), [](PogMetadataAttr pog) {
    return pog.getVariadic() != VariadicKind::not_vararg;
  });
}

//===----------------------------------------------------------------------===//
// Verification
//===----------------------------------------------------------------------===//

static bool takesPackConvention(VariadicKind kind) {
  // Tells which variadic kinds need a convention recorded on the list. A kw_vararg is variadic too
  // but does not count: it neither requires a convention nor justifies one.
  return kind == VariadicKind::pos_vararg || kind == VariadicKind::pack_vararg;
}

LogicalResult PogListAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                  ArrayRef<PogMetadataAttr> pogs,
                                  ArrayRef<ConstraintAttr> bodyConstraints,
                                  ArgConvention convention) {
  // This has to come first, since the later checks call methods on the entries and would otherwise
  // do so on a null attribute. An unnamed entry carries an empty name, not a null one.
  for (PogMetadataAttr pog : pogs)
    if (!pog || !pog.getName())
      return emitError() << "argument/parameter name cannot be null";
  // Covers the order of the sections, but treats pos and inferred as the same section. The loop
  // below adds the missing rule that inferred entries come first: for [pos, inferred] this call
  // succeeds and the `sawOther` test reports the error.
  if (failed(verifyPassingKinds(emitError, pogs, "argument/parameter list")))
    return failure();
  // byref_error in this field records that no convention was given.
  bool hasConvention = convention != ArgConvention::byref_error;
  bool sawOther = false, sawPack = false;
  for (PogMetadataAttr pog : pogs) {
    if (pog.getPassingKind() == PassingKind::inferred) {
      if (sawOther)
        return emitError()
               << "'inferred' parameter follows non-inferred parameter";
    } else {
      sawOther = true;
    }
    VariadicKind kind = pog.getVariadic();
    // Entries that are not variadic may have whatever default they like, so the remaining checks
    // are skipped for them.
    if (kind == VariadicKind::not_vararg)
      continue;
    if (takesPackConvention(kind)) {
      sawPack = true;
      if (!hasConvention)
        return emitError() << "variadic convention not specified";
    }
    // A variadic entry may have no default at all or an UnknownAttr; a concrete value is refused.
    if (TypedAttr value = pog.getDefaultValue();
        value && !isa<UnknownAttr>(value))
      return emitError() << "default value of variadic "
                         << (kind == VariadicKind::pack_vararg ? "pack " : "")
                         << "must be UnknownAttr";
  }
  // The reverse of the check in the loop: a convention without a pos_vararg or pack_vararg to
  // apply to is an error. Code that removes entries must therefore also reset the convention to
  // byref_error when the last such entry goes.
  if (hasConvention && !sawPack)
    return emitError() << "pack convention specified without pack";
  return success();
}

LogicalResult
Q::BROX::verifyPassingKinds(function_ref<InFlightDiagnostic()> emitError,
                            ArrayRef<PogMetadataAttr> pogs, StringRef) {
  // `state` is the latest section entered and starts at pos, the earliest. The sections must come
  // in the order pos or inferred, pos_or_kw, kw, implicit; sections may be skipped but not
  // revisited. For [pos, kw, pos_or_kw] the state is kw when the third entry arrives, so that
  // entry fails.
  PassingKind state = PassingKind::pos, remembered = PassingKind::pos;
  for (PogMetadataAttr pog : pogs) {
    PassingKind kind = pog.getPassingKind();
    auto fail = [&] {
      return emitError() << stringifyPassingKind(kind)
                         << " passing kind cannot follow "
                         << stringifyPassingKind(remembered);
    };
    switch (kind) {
    case PassingKind::implicit:
      // Implicit is the last section, so it may follow whatever came before and needs no test.
      state = remembered = PassingKind::implicit;
      continue;
    case PassingKind::kw:
      if (state == PassingKind::implicit)
        return fail();
      state = remembered = PassingKind::kw;
      continue;
    case PassingKind::pos_or_kw:
      if (state == PassingKind::implicit || state == PassingKind::kw)
        return fail();
      state = remembered = PassingKind::pos_or_kw;
      continue;
    case PassingKind::pos:
    case PassingKind::inferred:
      if (state != PassingKind::pos)
        return fail();
      // The state is left alone because it can only be pos at this point, so inferred and pos
      // entries may mix as far as this function is concerned.
      continue;
    }
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Specialization and prepending
//===----------------------------------------------------------------------===//

PogListAttr PogListAttr::getSpecializedMetadata(
    ParameterEvaluator &evaluator, const llvm::BitVector &boundMask,
    function_ref<InFlightDiagnostic()>,
    const llvm::BitVector &dischargedMask) const {
  // Returns a list for the parameters that stay unbound. A null result means failure: either the
  // discharged mask does not fit the constraints, or the evaluator could not rewrite an entry or a
  // constraint that is kept.
  ArrayRef<ConstraintAttr> constraints = getBodyConstraints();
  // A partial binding carries the mask of the generator it was made for; a
  // mask of another length belongs to another generator and cannot be
  // applied.
  if (!dischargedMask.empty() && dischargedMask.size() != constraints.size())
    return {};

  ArrayRef<PogMetadataAttr> pogs = getPogs();
  // The mask may be shorter or longer than the list. Entries past the end of the mask count as
  // unbound and are kept, and surplus mask bits are ignored. With 3 entries and a mask of 2 bits
  // where bit 0 is set, entries 1 and 2 remain.
  size_t walked = std::min<size_t>(boundMask.size(), pogs.size());
  SmallVector<PogMetadataAttr> kept;
  kept.reserve(pogs.size());
  bool keptVariadic = false;
  for (size_t i = 0; i != pogs.size(); ++i) {
    if (i < walked && boundMask.test(i))
      continue;
    keptVariadic |= pogs[i].getVariadic() != VariadicKind::not_vararg;
    // Kept entries are rewritten as well, since their attributes, such as a default value, can
    // refer to parameters that are now bound.
    auto rewritten = evaluator.replace(pogs[i]);
    if (!rewritten)
      return {};
    kept.push_back(rewritten);
  }

  SmallVector<ConstraintAttr> keptConstraints;
  for (size_t i = 0; i != constraints.size(); ++i) {
    // An empty mask means that nothing has been discharged: the size test fails for each index, so
    // no constraint is skipped.
    if (i < dischargedMask.size() && dischargedMask.test(i))
      continue;
    auto rewritten = evaluator.replace(constraints[i]);
    if (!rewritten)
      return {};
    keptConstraints.push_back(rewritten);
  }
  // Once no variadic entry is left, the recorded convention has nothing to describe and the
  // verifier would reject it, so it falls back to byref_error.
  ArgConvention convention =
      keptVariadic ? getOrigVariadicConvention() : ArgConvention::byref_error;
  return get(getContext(), kept, keptConstraints, convention);
}

PogListAttr PogListAttr::prependAsInferredParams(
    ArrayRef<StringAttr> names, ArrayRef<TypedAttr> defaults,
    ArrayRef<ConstraintAttr> constraints) const {
  // Checked here because the loop below reads `defaults` by the index of the name, and an empty
  // column is the one other accepted shape.
  if (!defaults.empty() && defaults.size() != names.size())
    llvm::report_fatal_error("defaults is either empty (no default column) or "
                             "parallel to names");
  MLIRContext *context = getContext();
  SmallVector<PogMetadataAttr> pogs;
  pogs.reserve(names.size() + getPogs().size());
  // The new entries go in front because the verifier requires inferred parameters to precede the
  // others. They are created as not_vararg, so the convention of the existing list can be passed
  // on unchanged.
  for (size_t i = 0; i != names.size(); ++i)
    pogs.push_back(PogMetadataAttr::get(
        context, names[i], PassingKind::inferred, VariadicKind::not_vararg,
        defaults.empty() ? TypedAttr() : defaults[i]));
  llvm::append_range(pogs, getPogs());
  // Constraints follow the same order as the entries: those that come with the new parameters
  // first, then the ones already on the list. A discharged mask goes by position, so one made for
  // the old list does not fit the result if constraints were added.
  SmallVector<ConstraintAttr> allConstraints(constraints);
  llvm::append_range(allConstraints, getBodyConstraints());
  return get(context, pogs, allConstraints, getOrigVariadicConvention());
}

PogListAttr
PogListAttr::prependContextualParamsFromOps(ArrayRef<StringAttr> names,
                                            ArrayRef<Operation *>) const {
  return prependAsInferredParams(names, {}, {});
}

//===----------------------------------------------------------------------===//
// Names
//===----------------------------------------------------------------------===//

StringRef Q::BROX::demangleParameterName(StringRef name, bool dropQualifier) {
  // Cuts the name at its first backtick, then optionally drops the qualifier up to the last point.
  // "Foo.T`2" gives "Foo.T", and "T" when `dropQualifier` is set. The result is a view into
  // `name`, so it must not outlive that storage.
  StringRef text = name.take_until([](char c) { return c == '`'; });
  if (!dropQualifier)
    return text;
  size_t point = text.rfind('.');
  // Nothing follows a final point: the qualified text is the only name
  // there is.
  if (point == StringRef::npos || point + 1 == text.size())
    return text;
  return text.drop_front(point + 1);
}

//===----------------------------------------------------------------------===//
// Passing-kind markers
//===----------------------------------------------------------------------===//

PassingKindPrinter::PassingKindPrinter(raw_ostream &os, uint64_t count,
                                       KindFn kindOf, bool exemptSingleLeading,
                                       char posOnlyMarker,
                                       StringRef inferredMarker)
    : os(os), count(count), kindOf(std::move(kindOf)),
      exemptSingleLeading(exemptSingleLeading), posOnlyMarker(posOnlyMarker),
      inferredMarker(inferredMarker) {}

// Takes the count from the stored entries, so an empty list gives a count of 0 and no markers get
// written, even if it stands for some unnamed positional entries. Code that knows the real number
// of entries should use the other constructor.
PassingKindPrinter::PassingKindPrinter(AsmPrinter &printer, PogListAttr list,
                                       char posOnlyMarker,
                                       StringRef inferredMarker)
    : os(printer.getStream()), count(list.getPogs().size()),
      kindOf([list](uint64_t i) { return list.getPassingKind(i); }),
      exemptSingleLeading(false), posOnlyMarker(posOnlyMarker),
      inferredMarker(inferredMarker) {}

// Call this right before printing each entry, in index order and after the separating comma,
// because it compares the kind with the one left in `previous`. With '|' and "+" as markers, the
// kinds [inferred, pos, kw] for A, B and C print as "A, +, B, |, *, C".
void PassingKindPrinter::printOptionalStarSlash(uint64_t index) {
  if (count == 0)
    return;
  PassingKind kind = kindOf(index);
  if (kind == previous)
    return;
  // Keyword and implicit sections are marked at their start, while inferred and positional-only
  // sections are marked at their end. One change of kind can therefore write two markers: one
  // closes the old section and the other opens the new one.
  auto openSection = [&] {
    if (kind == PassingKind::kw)
      os << "*, ";
    else if (kind == PassingKind::implicit)
      os << "?, ";
  };
  switch (previous) {
  case PassingKind::inferred:
    // At index 0 no inferred entry has been printed yet, so there is no section to close.
    if (index != 0)
      os << inferredMarker << ", ";
    openSection();
    break;
  case PassingKind::pos:
    // With `exemptSingleLeading`, a lone positional-only entry at the front gets no marker. That
    // is the case when the kind changes at index 1; a change at index 2 or later writes the marker
    // as usual.
    if (!(index == 1 && exemptSingleLeading))
      os << posOnlyMarker << ", ";
    openSection();
    break;
  case PassingKind::pos_or_kw:
    if (kind == PassingKind::pos)
      llvm::report_fatal_error(
          "positional-only argument cannot follow positional-or-keyword");
    openSection();
    break;
  case PassingKind::kw:
    if (kind != PassingKind::implicit)
      llvm::report_fatal_error("only implicit arguments can follow keyword "
                               "arguments");
    os << "?, ";
    break;
  case PassingKind::implicit:
    // Reached only when the kind changes after an implicit entry, because equal kinds have
    // returned above.
    llvm::report_fatal_error("implicit must be the last passing kind");
  }
  previous = kind;
}

// Closes a section that runs to the end of the list, where no later entry would trigger its
// marker. Call it after printing the entry and after printOptionalStarSlash for the same index,
// which leaves the kind of the last entry in `previous`. Keyword and implicit sections were marked
// at their start and need nothing here.
void PassingKindPrinter::printOptionalTrailingSlash(uint64_t index) {
  if (index + 1 != count || (count == 1 && exemptSingleLeading))
    return;
  if (previous == PassingKind::inferred)
    os << ", " << inferredMarker;
  else if (previous == PassingKind::pos)
    os << ", " << posOnlyMarker;
}

//===----------------------------------------------------------------------===//
// Signature text
//===----------------------------------------------------------------------===//

void Q::BROX::printOptionalDefaultValue(AsmPrinter &printer, TypedAttr value,
                                        Type expectedType) {
  if (!value)
    return;
  printer << " = ";
  // The type is written only when it differs from the type of the entry, as ":type " before the
  // value. parseOptionalDefaultValue reads a missing type as the expected one, so both sides must
  // be given the same expected type.
  if (value.getType() != expectedType) {
    printer << ':';
    printBROXType(printer, value.getType());
    printer << ' ';
  }
  printParamValue(printer, value);
}

void Q::BROX::printVariadicness(AsmPrinter &printer, VariadicKind kind,
                                char separator) {
  if (kind == VariadicKind::not_vararg)
    return;
  printer << separator << stringifyVariadicKind(kind);
}

void Q::BROX::printConventionAndVariadicness(AsmPrinter &printer,
                                             ArgConvention convention,
                                             VariadicKind kind) {
  // `read` is the convention the parser assumes when none is written, so it is left out and the
  // variadic kind follows a space. For other conventions the kind is joined with '|', which is how
  // parseConventionAndVariadicness tells the two forms apart.
  if (convention != ArgConvention::read) {
    printer << ' ' << stringifyArgConvention(convention);
    printVariadicness(printer, kind, '|');
    return;
  }
  printVariadicness(printer, kind, ' ');
}

static void printBodyConstraints(AsmPrinter &printer,
                                 ArrayRef<ConstraintAttr> constraints) {
  llvm::interleaveComma(constraints, printer, [&](ConstraintAttr constraint) {
    printer.printStrippedAttrOrType(constraint);
  });
}

void Q::BROX::printOptionalParamSignature(AsmPrinter &printer,
                                          ArrayRef<Type> types,
                                          PogListAttr list, bool omitEmpty) {
  ArrayRef<ConstraintAttr> constraints =
      list ? list.getBodyConstraints() : ArrayRef<ConstraintAttr>();
  if (types.empty()) {
    // Constraints can exist without parameters, for example after all of them were bound, and must
    // still be printed. Without constraints, `omitEmpty` decides between writing nothing and
    // writing "<>".
    if (!constraints.empty()) {
      printer << "<{";
      printBodyConstraints(printer, constraints);
      printer << "}>";
    } else if (!omitEmpty) {
      printer << "<>";
    }
    return;
  }
  // A null list is replaced by the empty one, whose getters answer for any index with unnamed,
  // positional-only, non-variadic entries. The context comes from the first type, which exists
  // because the empty case has returned.
  if (!list)
    list = PogListAttr::get(types.front().getContext());
  // The count is the number of types and not the size of the list, as the list may be empty. Two
  // types A and B with an empty list print as "<A, B, |>".
  PassingKindPrinter markers(
      printer.getStream(), types.size(),
      [&](uint64_t i) { return list.getPassingKind(i); },
      /*exemptSingleLeading=*/false, '|', "+");
  printer << '<';
  for (auto [i, type] : llvm::enumerate(types)) {
    if (i != 0)
      printer << ", ";
    markers.printOptionalStarSlash(i);
    // Unnamed entries are printed as the bare type; parseOptionalName turns the absent string back
    // into an empty name.
    if (StringAttr name = list.getName(i); !name.getValue().empty()) {
      printer.printString(name.getValue());
      printer << ": ";
    }
    printBROXType(printer, type);
    printVariadicness(printer, list.getVariadicKind(i), ' ');
    printOptionalDefaultValue(printer, list.getDefault(i), type);
    markers.printOptionalTrailingSlash(i);
  }
  // The constraint block has to be the last item, since ListColumns::parseItem refuses whatever
  // follows it.
  if (!constraints.empty()) {
    printer << ", {";
    printBodyConstraints(printer, constraints);
    printer << '}';
  }
  printer << '>';
}

void PogListAttr::printGenerator(AsmPrinter &printer,
                                 GeneratorType generator) const {
  printer << "!lit.generator<";
  // The body need not be a function type. If it is one and carries metadata, an empty parameter
  // list is left out entirely; in the other cases it is printed as "<>".
  auto func = dyn_cast<FuncType>(generator.getBody());
  bool inlineBody = func && func.getMetadataAttr().getMetadata();
  printOptionalParamSignature(printer, generator.getInputParamTypes(), *this,
                              /*omitEmpty=*/inlineBody);
  if (func)
    printFuncType(printer, func);
  else
    printBROXType(printer, generator.getBody());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Reading signatures and parameter specs
//===----------------------------------------------------------------------===//

static constexpr char kMarkers[] = "+|*?";

// Call this once per list item, before reading it. `None` means that an entry follows, and it is
// counted here already, so the caller must then read exactly one entry. `Rejected` means that a
// diagnostic has been emitted.
PassingKindParser::Marker PassingKindParser::parseOptionalStarSlash() {
  // `*"name"` is a quoted parameter name, not the keyword-only marker.
  const char *next = parser.getCurrentLocation().getPointer();
  if (next && next[0] == '*' && next[1] == '"') {
    ++entries;
    return Marker::None;
  }
  int marker = -1;
  if (succeeded(parser.parseOptionalPlus()))
    marker = 0;
  else if (succeeded(parser.parseOptionalVerticalBar()))
    marker = 1;
  else if (succeeded(parser.parseOptionalStar()))
    marker = 2;
  else if (succeeded(parser.parseOptionalQuestion()))
    marker = 3;
  if (marker < 0) {
    ++entries;
    return Marker::None;
  }
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (seen[marker]) {
    parser.emitError(loc) << "only one '" << kMarkers[marker]
                          << "' allowed in signature";
    return Marker::Rejected;
  }
  // Refuses a marker that comes after one with a higher number, as '+' after '|'.
  // populatePassingKinds relies on this: with the markers in order, the recorded positions do not
  // decrease and its unsigned subtractions cannot wrap.
  if (marker != 3)
    for (int later = marker + 1; later < 4; ++later)
      if (seen[later]) {
        parser.emitError(loc) << "'" << kMarkers[later] << "' cannot precede '"
                              << kMarkers[marker] << "' in signature";
        return Marker::Rejected;
      }
  seen[marker] = true;
  // Records how many entries came before the marker. Markers do not count themselves, so in "A, +,
  // B, |" the '+' is stored at 1 and the '|' at 2.
  seenAt[marker] = entries;
  return Marker::Read;
}

void PassingKindParser::populatePassingKinds(
    SmallVectorImpl<PassingKind> &kinds) const {
  // Turns marker positions into section lengths; what no marker claims is pos_or_kw. For "A, +, B,
  // |, C, *, D, ?, E" the positions are 1, 2, 3 and 4 with n = 5, so a, b, k and c are each 1 and
  // one entry, C, is left as pos_or_kw. Run it after the whole list has been read, because `n` is
  // the total.
  uint64_t n = entries;
  uint64_t a = seen[0] ? seenAt[0] : 0;
  uint64_t b = seen[1] ? seenAt[1] - a : 0;
  uint64_t k = seen[2] ? (seen[3] ? seenAt[3] : n) - seenAt[2] : 0;
  uint64_t c = seen[3] ? n - seenAt[3] : 0;
  kinds.append(a, PassingKind::inferred);
  kinds.append(b, PassingKind::pos);
  kinds.append(n - (a + b + k + c), PassingKind::pos_or_kw);
  kinds.append(k, PassingKind::kw);
  kinds.append(c, PassingKind::implicit);
}

ParseResult Q::BROX::parseOptionalDefaultValue(AsmParser &parser,
                                               TypedAttr &value,
                                               Type expectedType) {
  // Cleared first so that a missing '=' reports success with a null value, which stands for "no
  // default".
  value = {};
  if (failed(parser.parseOptionalEqual()))
    return success();
  Type type = expectedType;
  if (succeeded(parser.parseOptionalColon()) && parseBROXType(parser, type))
    return failure();
  return parseParamValue(parser, value, type);
}

// Leaves `kind` untouched when no keyword follows, so the caller must initialize it. Once a
// keyword is present it has to be a variadic kind.
ParseResult Q::BROX::parseVariadicness(AsmParser &parser, VariadicKind &kind) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword)))
    return success();
  std::optional<VariadicKind> parsed = symbolizeVariadicKind(keyword);
  if (!parsed)
    return parser.emitError(loc) << "expected variadic kind, got: " << keyword;
  kind = *parsed;
  return success();
}

ParseResult Q::BROX::parseConventionAndVariadicness(
    AsmParser &parser, ArgConvention &convention, VariadicKind &kind,
    std::optional<ArgConvention> &variadicConvention, uint64_t) {
  convention = ArgConvention::read;
  llvm::SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  if (succeeded(parser.parseOptionalKeyword(&keyword))) {
    // A single keyword may be either a convention or a variadic kind. Conventions are tried first,
    // and a variadic kind on its own keeps the `read` set above.
    if (std::optional<ArgConvention> parsed = symbolizeArgConvention(keyword)) {
      convention = *parsed;
      if (succeeded(parser.parseOptionalVerticalBar()) &&
          parseVariadicness(parser, kind))
        return failure();
    } else if (std::optional<VariadicKind> variadic =
                   symbolizeVariadicKind(keyword)) {
      kind = *variadic;
    } else {
      return parser.emitError(loc)
             << "expected convention|variadicness, got: " << keyword;
    }
  }
  // For a pos_vararg or pack_vararg the written convention moves to `variadicConvention`, and the
  // argument itself becomes read_mem unless owned_in_mem was written. A bare pos_vararg thus gives
  // a variadic convention of read and an argument convention of read_mem.
  if (takesPackConvention(kind)) {
    variadicConvention = convention;
    if (convention != ArgConvention::owned_in_mem)
      convention = ArgConvention::read_mem;
  }
  return success();
}

// A quoted string must be followed by a colon. Without a string the name is empty but not null, as
// the verifier demands.
ParseResult Q::BROX::parseOptionalName(AsmParser &parser, StringAttr &name) {
  std::string text;
  if (failed(parser.parseOptionalString(&text))) {
    name = StringAttr::get(parser.getContext());
    return success();
  }
  if (parser.parseColon())
    return failure();
  name = StringAttr::get(parser.getContext(), text);
  return success();
}

namespace {
/// The columns of a list being read, and its body constraints.
struct ListColumns {
  // `names`, `variadics` and `defaults` run in parallel: the entry callbacks push to all three
  // together, after the entry has been read without error. The passing kinds are missing here
  // because they are known only once the last marker has been seen.
  SmallVector<StringAttr> names;
  SmallVector<VariadicKind> variadics;
  SmallVector<TypedAttr> defaults;
  SmallVector<ConstraintAttr> constraints;
  // Stays unset unless a pos_vararg or pack_vararg is read; `build` then stores byref_error.
  std::optional<ArgConvention> convention;
  bool constraintsRead = false;

  /// Reads one item: a marker, the constraint block, or an entry through
  /// `entry`.
  ParseResult parseItem(AsmParser &parser, PassingKindParser &markers,
                        function_ref<ParseResult()> entry) {
    // The flag is set as soon as '{' is read, so a second block, a marker or an entry after the
    // block is an error.
    if (constraintsRead)
      return parser.emitError(parser.getCurrentLocation())
             << "expected '>' after body constraints";
    if (succeeded(parser.parseOptionalLBrace())) {
      constraintsRead = true;
      // The list is read without delimiters of its own, so it needs at least one constraint and
      // "{}" is a parse error. The printers match this by leaving out the block when there are no
      // constraints.
      if (parser.parseCommaSeparatedList([&] {
            return parser.parseCustomAttributeWithFallback(
                constraints.emplace_back());
          }))
        return failure();
      return parser.parseRBrace();
    }
    switch (markers.parseOptionalStarSlash()) {
    case PassingKindParser::Marker::Read:
      return success();
    case PassingKindParser::Marker::Rejected:
      return failure();
    case PassingKindParser::Marker::None:
      break;
    }
    return entry();
  }

  PogListAttr build(AsmParser &parser, llvm::SMLoc loc,
                    const PassingKindParser &markers) {
    SmallVector<PassingKind> kinds;
    markers.populatePassingKinds(kinds);
    // toPogs ends the process on columns of unequal length, so the mismatch is turned into a
    // diagnostic here first.
    if (kinds.size() != names.size()) {
      parser.emitError(loc) << "expected an entry after the last marker";
      return {};
    }
    MLIRContext *context = parser.getContext();
    // getChecked runs the verifier and reports through `loc`, giving a null list on failure. The
    // callers turn that null into a parse failure.
    return PogListAttr::getChecked(
        [&] { return parser.emitError(loc); }, context,
        ArrayRef<PogMetadataAttr>(
            PogListAttr::toPogs(context, names, kinds, variadics, defaults)),
        ArrayRef<ConstraintAttr>(constraints),
        convention.value_or(ArgConvention::byref_error));
  }
};
} // namespace

ParseResult Q::BROX::parseOptionalParamSignature(
    AsmParser &parser, SmallVectorImpl<Type> &types, PogListAttr &list,
    function_ref<ParseResult()> hook) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  // Set before the '<' is looked for, so that an absent signature succeeds with an empty list. In
  // that case `hook` is not run.
  list = PogListAttr::get(parser.getContext());
  if (failed(parser.parseOptionalLess()))
    return success();
  PassingKindParser markers(parser);
  ListColumns columns;
  if (failed(parser.parseOptionalGreater())) {
    auto entry = [&]() -> ParseResult {
      StringAttr name;
      Type type;
      VariadicKind variadic = VariadicKind::not_vararg;
      TypedAttr value;
      if (parseOptionalName(parser, name) || parseBROXType(parser, type) ||
          parseVariadicness(parser, variadic) ||
          parseOptionalDefaultValue(parser, value, type))
        return failure();
      // The signature text has no place for a convention, but the verifier demands one for these
      // kinds, so read_mem is recorded. parseOptionalParameterSpec records `read` at the same
      // step.
      if (takesPackConvention(variadic))
        columns.convention = ArgConvention::read_mem;
      columns.names.push_back(name);
      columns.variadics.push_back(variadic);
      columns.defaults.push_back(value);
      types.push_back(type);
      return success();
    };
    if (parser.parseCommaSeparatedList(
            [&] { return columns.parseItem(parser, markers, entry); }) ||
        parser.parseGreater())
      return failure();
  }
  // Runs after the closing '>' and before the list is built, so the hook can read further text and
  // its failure comes ahead of list verification errors. It also runs for "<>".
  if (hook && hook())
    return failure();
  list = columns.build(parser, loc, markers);
  return success(static_cast<bool>(list));
}

ParseResult Q::BROX::parseOptionalParameterSpec(AsmParser &parser,
                                                ParamDeclArrayAttr &decls,
                                                PogListAttr &list) {
  MLIRContext *context = parser.getContext();
  llvm::SMLoc loc = parser.getCurrentLocation();
  decls = ParamDeclArrayAttr::get(context, {});
  list = PogListAttr::get(context);
  if (failed(parser.parseOptionalLess()))
    return success();
  PassingKindParser markers(parser);
  ListColumns columns;
  SmallVector<ParamDeclAttr> declared;
  if (failed(parser.parseOptionalGreater())) {
    auto entry = [&]() -> ParseResult {
      StringAttr name;
      // An entry may start with a bracketed name, as in ["U"] T, which overrides the name taken
      // from the declaration. `name` stays null without it, and that is what the test further down
      // relies on.
      if (succeeded(parser.parseOptionalLSquare())) {
        std::string text;
        if (parser.parseString(&text) || parser.parseRSquare())
          return failure();
        name = StringAttr::get(context, text);
      }
      ParamDeclAttr decl;
      VariadicKind variadic = VariadicKind::not_vararg;
      TypedAttr value;
      if (parseParamDecl(parser, decl) || parseVariadicness(parser, variadic) ||
          parseOptionalDefaultValue(parser, value, decl.getType()))
        return failure();
      // Without brackets, entries after the '?' marker are unnamed, and others take the declared
      // name up to its first backtick, so a declaration named "T`1" is listed as "T". The printer
      // omits the brackets under the same rules.
      if (!name)
        name = markers.sawImplicitMarker()
                   ? StringAttr::get(context)
                   : StringAttr::get(context,
                                     decl.getName().getValue().take_until(
                                         [](char c) { return c == '`'; }));
      if (takesPackConvention(variadic))
        columns.convention = ArgConvention::read;
      columns.names.push_back(name);
      columns.variadics.push_back(variadic);
      columns.defaults.push_back(value);
      declared.push_back(decl);
      return success();
    };
    if (parser.parseCommaSeparatedList(
            [&] { return columns.parseItem(parser, markers, entry); }))
      return failure();
    if (succeeded(parser.parseOptionalArrow()))
      return parser.emitError(loc) << "expected no result parameters";
    if (parser.parseGreater())
      return failure();
  }
  decls = ParamDeclArrayAttr::get(context, declared);
  list = columns.build(parser, loc, markers);
  return success(static_cast<bool>(list));
}

void Q::BROX::printOptionalParameterSpec(AsmPrinter &printer,
                                         ArrayRef<ParamDeclAttr> decls,
                                         PogListAttr list,
                                         ParameterEvaluator &evaluator) {
  // Must run before the replacements below, so that constraints and defaults are rewritten with
  // references to these declarations. The bindings are added in declaration order to the evaluator
  // of the caller and are not removed on return.
  for (ParamDeclAttr decl : decls)
    evaluator.appendIndexBinding(ParamDeclRefAttr::get(decl));
  ArrayRef<ConstraintAttr> constraints =
      list ? list.getBodyConstraints() : ArrayRef<ConstraintAttr>();
  auto printConstraints = [&] {
    llvm::interleaveComma(constraints, printer, [&](ConstraintAttr c) {
      Attribute rewritten = evaluator.replace(Attribute(c));
      // If the evaluator returns null, the constraint is printed as it stands, so the text does
      // not lose it. Defaults below fall back in the same way.
      printer.printStrippedAttrOrType(
          rewritten ? cast<ConstraintAttr>(rewritten) : c);
    });
  };
  // Without declarations and constraints nothing is printed, not even "<>"; the parser accepts a
  // missing '<' as an empty spec.
  if (decls.empty()) {
    if (!constraints.empty()) {
      printer << "<{";
      printConstraints();
      printer << "}>";
    }
    return;
  }
  PassingKindPrinter markers(
      printer.getStream(), decls.size(),
      [&](uint64_t i) {
        return list ? list.getPassingKind(i) : PassingKind::pos;
      },
      /*exemptSingleLeading=*/false, '|', "+");
  printer << '<';
  for (auto [i, decl] : llvm::enumerate(decls)) {
    if (i != 0)
      printer << ", ";
    markers.printOptionalStarSlash(i);
    // Implicit entries get no bracketed name, because the parser leaves entries after '?' unnamed.
    // For the others the brackets appear when the listed name differs from the declared one; an
    // empty name is printed as [""], since leaving it out would make the parser take the declared
    // name.
    if (list && list.getPassingKind(i) != PassingKind::implicit) {
      StringRef base =
          decl.getName().getValue().take_until([](char c) { return c == '`'; });
      if (list.getName(i).getValue() != base) {
        printer << '[';
        printer.printString(list.getName(i).getValue());
        printer << "] ";
      }
    }
    printParamDecl(printer, decl);
    if (list) {
      printVariadicness(printer, list.getVariadicKind(i), ' ');
      TypedAttr value = list.getDefault(i);
      if (value) {
        TypedAttr rewritten = evaluator.replace(value);
        printOptionalDefaultValue(printer, rewritten ? rewritten : value,
                                  decl.getType());
      }
    }
    markers.printOptionalTrailingSlash(i);
  }
  if (!constraints.empty()) {
    printer << ", {";
    printConstraints();
    printer << '}';
  }
  printer << '>';
}
