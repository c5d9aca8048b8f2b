//===- BROXAttrsPogList.cpp - Argument and parameter lists ----------------===//
//
// The hand-written operations of `PogListAttr`: convenience builders,
// per-entry queries, the verifier, specialization for bound parameters,
// prepending inferred parameters and the signature text of generators; and
// the passing-kind order and markers that the signature texts share.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXPogList.h"

#include "BROX/BROXDialect/BROXParamEvaluator.h"
#include "BROX/BROXDialect/BROXSignatureSyntax.h"
#include "BROX/BROXDialect/BROXTypeSyntax.h"
#include "BROX/BROXDialect/BROXUtils.h"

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
  if (names.size() != passingKinds.size() ||
      (!variadicKinds.empty() && variadicKinds.size() != names.size()) ||
      (!defaults.empty() && defaults.size() != names.size()))
    llvm::report_fatal_error("argument/parameter list columns must be "
                             "parallel to the names");
  SmallVector<PogMetadataAttr> pogs;
  pogs.reserve(names.size());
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
  return get(
      context, toPogs(context, names, passingKinds, variadicKinds, defaults),
      bodyConstraints, variadicConvention.value_or(ArgConvention::byref_error));
}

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
  ArrayRef<PogMetadataAttr> pogs = list.getPogs();
  if (pogs.empty())
    return {};
  if (index >= pogs.size())
    llvm::report_fatal_error("argument/parameter index out of range");
  return pogs[index];
}

StringAttr PogListAttr::getName(size_t index) const {
  PogMetadataAttr pog = entryAt(*this, index);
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

TypedAttr PogListAttr::getDefault(size_t index) const {
  PogMetadataAttr pog = entryAt(*this, index);
  return pog ? pog.getDefaultValue() : TypedAttr();
}

bool PogListAttr::hasAnyVarArg() const {
  return llvm::any_of(getPogs(), [](PogMetadataAttr pog) {
    return pog.getVariadic() != VariadicKind::not_vararg;
  });
}

//===----------------------------------------------------------------------===//
// Verification
//===----------------------------------------------------------------------===//

static bool takesPackConvention(VariadicKind kind) {
  return kind == VariadicKind::pos_vararg || kind == VariadicKind::pack_vararg;
}

LogicalResult PogListAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                  ArrayRef<PogMetadataAttr> pogs,
                                  ArrayRef<ConstraintAttr> bodyConstraints,
                                  ArgConvention convention) {
  for (PogMetadataAttr pog : pogs)
    if (!pog || !pog.getName())
      return emitError() << "argument/parameter name cannot be null";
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
    if (kind == VariadicKind::not_vararg)
      continue;
    if (takesPackConvention(kind)) {
      sawPack = true;
      if (!hasConvention)
        return emitError() << "variadic convention not specified";
    }
    if (TypedAttr value = pog.getDefaultValue();
        value && !isa<UnknownAttr>(value))
      return emitError() << "default value of variadic "
                         << (kind == VariadicKind::pack_vararg ? "pack " : "")
                         << "must be UnknownAttr";
  }
  if (hasConvention && !sawPack)
    return emitError() << "pack convention specified without pack";
  return success();
}

LogicalResult
Q::BROX::verifyPassingKinds(function_ref<InFlightDiagnostic()> emitError,
                            ArrayRef<PogMetadataAttr> pogs, StringRef) {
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
  ArrayRef<ConstraintAttr> constraints = getBodyConstraints();
  // A partial binding carries the mask of the generator it was made for; a
  // mask of another length belongs to another generator and cannot be
  // applied.
  if (!dischargedMask.empty() && dischargedMask.size() != constraints.size())
    return {};

  ArrayRef<PogMetadataAttr> pogs = getPogs();
  size_t walked = std::min<size_t>(boundMask.size(), pogs.size());
  SmallVector<PogMetadataAttr> kept;
  kept.reserve(pogs.size());
  bool keptVariadic = false;
  for (size_t i = 0; i != pogs.size(); ++i) {
    if (i < walked && boundMask.test(i))
      continue;
    keptVariadic |= pogs[i].getVariadic() != VariadicKind::not_vararg;
    auto rewritten = evaluator.replace(pogs[i]);
    if (!rewritten)
      return {};
    kept.push_back(rewritten);
  }

  SmallVector<ConstraintAttr> keptConstraints;
  for (size_t i = 0; i != constraints.size(); ++i) {
    if (i < dischargedMask.size() && dischargedMask.test(i))
      continue;
    auto rewritten = evaluator.replace(constraints[i]);
    if (!rewritten)
      return {};
    keptConstraints.push_back(rewritten);
  }
  ArgConvention convention =
      keptVariadic ? getOrigVariadicConvention() : ArgConvention::byref_error;
  return get(getContext(), kept, keptConstraints, convention);
}

PogListAttr PogListAttr::prependAsInferredParams(
    ArrayRef<StringAttr> names, ArrayRef<TypedAttr> defaults,
    ArrayRef<ConstraintAttr> constraints) const {
  if (!defaults.empty() && defaults.size() != names.size())
    llvm::report_fatal_error("defaults is either empty (no default column) or "
                             "parallel to names");
  MLIRContext *context = getContext();
  SmallVector<PogMetadataAttr> pogs;
  pogs.reserve(names.size() + getPogs().size());
  for (size_t i = 0; i != names.size(); ++i)
    pogs.push_back(PogMetadataAttr::get(
        context, names[i], PassingKind::inferred, VariadicKind::not_vararg,
        defaults.empty() ? TypedAttr() : defaults[i]));
  llvm::append_range(pogs, getPogs());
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

PassingKindPrinter::PassingKindPrinter(AsmPrinter &printer, PogListAttr list,
                                       char posOnlyMarker,
                                       StringRef inferredMarker)
    : os(printer.getStream()), count(list.getPogs().size()),
      kindOf([list](uint64_t i) { return list.getPassingKind(i); }),
      exemptSingleLeading(false), posOnlyMarker(posOnlyMarker),
      inferredMarker(inferredMarker) {}

void PassingKindPrinter::printOptionalStarSlash(uint64_t index) {
  if (count == 0)
    return;
  PassingKind kind = kindOf(index);
  if (kind == previous)
    return;
  auto openSection = [&] {
    if (kind == PassingKind::kw)
      os << "*, ";
    else if (kind == PassingKind::implicit)
      os << "?, ";
  };
  switch (previous) {
  case PassingKind::inferred:
    if (index != 0)
      os << inferredMarker << ", ";
    openSection();
    break;
  case PassingKind::pos:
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
    llvm::report_fatal_error("implicit must be the last passing kind");
  }
  previous = kind;
}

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
    if (!constraints.empty()) {
      printer << "<{";
      printBodyConstraints(printer, constraints);
      printer << "}>";
    } else if (!omitEmpty) {
      printer << "<>";
    }
    return;
  }
  if (!list)
    list = PogListAttr::get(types.front().getContext());
  PassingKindPrinter markers(
      printer.getStream(), types.size(),
      [&](uint64_t i) { return list.getPassingKind(i); },
      /*exemptSingleLeading=*/false, '|', "+");
  printer << '<';
  for (auto [i, type] : llvm::enumerate(types)) {
    if (i != 0)
      printer << ", ";
    markers.printOptionalStarSlash(i);
    if (StringAttr name = list.getName(i); !name.getValue().empty()) {
      printer.printString(name.getValue());
      printer << ": ";
    }
    printBROXType(printer, type);
    printVariadicness(printer, list.getVariadicKind(i), ' ');
    printOptionalDefaultValue(printer, list.getDefault(i), type);
    markers.printOptionalTrailingSlash(i);
  }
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
