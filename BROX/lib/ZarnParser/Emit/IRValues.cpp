//===- IRValues.cpp - Categorised values of expression emission ----------===//

#include "BROX/ZarnParser/Emit/IRValues.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/POP/IR/POPTypes.h"

#include "llvm/ADT/BitVector.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"

#include <concepts>
#include <optional>

namespace Q::BROX::LIT {

/// The emitter's own code misused a value.
[[noreturn]] static void internalError(const char *text) {
  llvm::report_fatal_error(text);
}

static mlir::Type stripSugar(mlir::Type type) {
  return type ? SugarAttr::strip(type) : type;
}

/// The reference type of `value`, sugar stripped, or null.
static RefType getRefTypeOf(mlir::Value value) {
  return llvm::dyn_cast<RefType>(stripSugar(value.getType()));
}

//===----------------------------------------------------------------------===//
// Single kinds
//===----------------------------------------------------------------------===//

PValue::PValue(mlir::Type type) {
  if (type)
    attr = ASTType(type).getPValue();
}

mlir::Type PValue::getIfTypeValue() const {
  if (!attr || !isTypeExpr(attr))
    return {};
  return ParamType::get(attr);
}

/// A mutable reference, as an owned temporary, a variable slot or a
/// reference binding's slot requires.
static RefType checkMutableRef(mlir::Value reference, const char *text) {
  RefType type = getRefTypeOf(reference);
  // A flag that is the constant `true` says so whatever sugar its type has:
  // most references carry one, and the full question canonicalises the
  // flag's type, which costs more than the rest of wrapping the value.
  if (!type || (type.getMutabilityClass() != MutabilityClass::Mutable &&
                !type.isMutableKnown(true)))
    internalError(text);
  return type;
}

MRValue::MRValue(mlir::Value reference) : MlirValuePayload(reference) {
  if (reference)
    checkMutableRef(reference,
                    "MRValue can only be used for a mutable reference");
}

MBPValue::MBPValue(mlir::Value reference) : MlirValuePayload(reference) {
  if (!reference)
    return;
  RefType type = getRefTypeOf(reference);
  if (!type || type.getMutabilityClass() != MutabilityClass::Unknown)
    internalError(
        "MBPValue can only be used for a parametric mutability reference");
}

MBValue::MBValue(mlir::Value reference) : MlirValuePayload(reference) {
  if (reference && !getRefTypeOf(reference))
    internalError("MBValue can only be used for a reference");
}

MLValue::MLValue(mlir::Value reference) : MlirValuePayload(reference) {
  if (reference)
    checkMutableRef(reference,
                    "MLValue can only be used for a mutable reference");
}

RLValue::RLValue(mlir::Value slot) : MlirValuePayload(slot) {
  if (!slot)
    return;
  RefType type =
      checkMutableRef(slot, "RLValue can only be used for a mutable reference");
  if (!llvm::isa<RefType>(stripSugar(type.getElementType())))
    internalError("RLValue should be ref of ref");
}

namespace {
/// The texts of one compile-time memory kind's invariant.
struct ComptimeMemoryTexts {
  const char *notMemory;
  const char *notRef;
  const char *notComptime;
  const char *wrongMutability;
};
} // namespace

static void checkComptimeMemory(mlir::TypedAttr value, bool isMutable,
                                const ComptimeMemoryTexts &texts) {
  if (!llvm::isa<StoreToMemAttr>(SugarAttr::strip(value)))
    internalError(texts.notMemory);
  auto ref = llvm::dyn_cast<RefType>(stripSugar(value.getType()));
  if (!ref)
    internalError(texts.notRef);
  if (!llvm::isa<ComptimeOriginAttr>(SugarAttr::strip(ref.getOrigin())))
    internalError(texts.notComptime);
  if (!ref.isMutableKnown(isMutable))
    internalError(texts.wrongMutability);
}

/// `value` placed in compile-time memory of that mutability.
static mlir::TypedAttr placeInComptimeMemory(PValue value, bool isMutable) {
  if (!value)
    return {};
  mlir::MLIRContext *context = value.get().getContext();
  auto origin = ComptimeOriginAttr::get(context, isMutable);
  auto ref = RefType::get(value.get().getType(), origin, 0u);
  return StoreToMemAttr::get(value.get(), ref);
}

PMBValue::PMBValue(mlir::TypedAttr value) : attr(value) {
  if (value)
    checkComptimeMemory(
        value, /*isMutable=*/false,
        {"PMBValue can only be used for a comptime memory value",
         "PMBValue should be a ref", "PMBValue should have a comptime origin",
         "PMBValue should be immutable"});
}

PMBValue PMBValue::getFromPValue(PValue value) {
  return PMBValue(placeInComptimeMemory(value, /*isMutable=*/false));
}

PMRValue::PMRValue(mlir::TypedAttr value) : attr(value) {
  if (value)
    checkComptimeMemory(
        value, /*isMutable=*/true,
        {"PMRValue can only be used for a comptime memory value",
         "PMRValue should be a ref", "PMRValue should have a comptime origin",
         "PMRValue should be mutable"});
}

PMRValue PMRValue::getFromPValue(PValue value) {
  return PMRValue(placeInComptimeMemory(value, /*isMutable=*/true));
}

BaseDLValue::~BaseDLValue() = default;

DLValue &DLValue::operator=(const DLValue &other) {
  // The copy takes its reference before this handle drops its own, so that
  // assigning a handle to itself or to a copy of itself keeps the object.
  RCRef<BaseDLValue> copy = other.object;
  object = std::move(copy);
  return *this;
}

//===----------------------------------------------------------------------===//
// Unresolved values
//===----------------------------------------------------------------------===//

struct OverloadSetUValue::OverloadSetWrapper
    : NonAtomicallyReferenceCounted<OverloadSetWrapper> {
  explicit OverloadSetWrapper(OverloadSet &&set) : set(std::move(set)) {}
  OverloadSet set;
};

OverloadSetUValue::OverloadSetUValue() = default;
OverloadSetUValue::OverloadSetUValue(RCRef<OverloadSetWrapper> wrapper)
    : impl(std::move(wrapper)) {}
OverloadSetUValue::OverloadSetUValue(const OverloadSetUValue &other) = default;
OverloadSetUValue::OverloadSetUValue(OverloadSetUValue &&other) noexcept =
    default;
OverloadSetUValue::~OverloadSetUValue() = default;

OverloadSetUValue &
OverloadSetUValue::operator=(const OverloadSetUValue &other) {
  RCRef<OverloadSetWrapper> copy = other.impl;
  impl = std::move(copy);
  return *this;
}

OverloadSetUValue &
OverloadSetUValue::operator=(OverloadSetUValue &&other) noexcept = default;

OverloadSetUValue OverloadSetUValue::create(OverloadSet &&set) {
  return OverloadSetUValue(RCRef<OverloadSetWrapper>::create(std::move(set)));
}

const OverloadSet &OverloadSetUValue::getOverloadSet() const {
  return impl->set;
}

OverloadSet &OverloadSetUValue::getOverloadSet() { return impl->set; }

struct InitializerUValue::ImplWrapper
    : NonAtomicallyReferenceCounted<ImplWrapper> {
  explicit ImplWrapper(CallOperands &&operands)
      : operands(std::move(operands)) {}
  CallOperands operands;
};

InitializerUValue::InitializerUValue() = default;
InitializerUValue::InitializerUValue(const InitializerUValue &other) = default;
InitializerUValue::InitializerUValue(InitializerUValue &&other) noexcept =
    default;
InitializerUValue::~InitializerUValue() = default;

InitializerUValue &
InitializerUValue::operator=(const InitializerUValue &other) {
  RCRef<ImplWrapper> copy = other.impl;
  impl = std::move(copy);
  syntax = other.syntax;
  return *this;
}

InitializerUValue &
InitializerUValue::operator=(InitializerUValue &&other) noexcept = default;

InitializerUValue InitializerUValue::create(Syntax syntax,
                                            CallOperands &&operands) {
  InitializerUValue result;
  result.syntax = syntax;
  result.impl = RCRef<ImplWrapper>::create(std::move(operands));
  return result;
}

const CallOperands &InitializerUValue::getOperands() const {
  return impl->operands;
}

ASTType InitializerUValue::getDefaultType(SharedState &shared) const {
  const CallOperands &operands = getOperands();
  llvm::SMLoc loc = operands.getExprLoc();
  switch (syntax) {
  case Syntax::SliceLiteral: {
    if (operands.size() != 3)
      internalError("slice literal must have start, stop and step");
    PValue step = operands.getOperands()[2].value.ir.getIfPValue();
    if (step && step.getType().isNoneType())
      return shared.getBuiltinSliceType(loc, "ContiguousSlice");
    return shared.getBuiltinSliceType(loc, "Slice");
  }
  case Syntax::ListLiteral:
    return shared.getStandardCollectionType(loc, "Array");
  case Syntax::DictLiteral:
    return shared.getStandardCollectionType(loc, "Dict");
  case Syntax::SetInitLiteral:
    return shared.getStandardCollectionType(loc, "Set");
  }
  llvm_unreachable("unknown initializer syntax");
}

/// A copy of `operands` delivering to `dest`, which is left unspecified.
static CallOperands copyOperands(const CallOperands &operands, ExprDest &dest) {
  CallOperands copy(operands.getSyntax(), operands.getExpr(), std::move(dest));
  for (const OperandValue &operand : operands.getOperands()) {
    copy.add(operand.keyword, operand.value, operand.unpackStyle);
    copy.getOperands().back().readPoint = operand.readPoint;
  }
  return copy;
}

/// Appends the keyword operand `keyword` holding `None`, by which a library
/// type accepts construction from a literal. The value is the compile-time
/// `None` a `None` literal emits in the collection-literal context.
static void addNoneLiteralMarker(CallOperands &operands,
                                 llvm::StringRef keyword, IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  PValue none(mlir::TypedAttr(state.getNoneAttr()));
  if (!none)
    internalError("failed to emit None literal");
  operands.add(mlir::StringAttr::get(state.getContext(), keyword),
               {AnyValue(none), operands.getExpr()}, ArgUnpackStyle::kKeyword);
}

/// The marker keyword of a literal written as `syntax`, for the kinds that
/// always carry one.
static llvm::StringRef getMarkerKeyword(InitializerUValue::Syntax syntax) {
  switch (syntax) {
  case InitializerUValue::Syntax::SliceLiteral:
    return "__slice_literal__";
  case InitializerUValue::Syntax::ListLiteral:
    return "__list_literal__";
  case InitializerUValue::Syntax::DictLiteral:
    return "__dict_literal__";
  case InitializerUValue::Syntax::SetInitLiteral:
    return "__set_literal__";
  }
  llvm_unreachable("unknown initializer syntax");
}

CallOperands
InitializerUValue::getOperandsForInferredType(ASTType type, ExprDest &dest,
                                              IREmitter &emitter) const {
  const CallOperands &stored = getOperands();
  if (syntax != Syntax::SetInitLiteral) {
    CallOperands operands = copyOperands(stored, dest);
    addNoneLiteralMarker(operands, getMarkerKeyword(syntax), emitter);
    return operands;
  }
  if (llvm::any_of(stored.getOperands(), [](const OperandValue &operand) {
        return static_cast<bool>(operand.keyword);
      }))
    return copyOperands(stored, dest);

  SharedState &state = emitter.getSharedState();
  ASTDecl &scope = emitter.getDecl();
  type = type.getWithUnknownParametersReplaced(state);
  auto constructs = [&](CallOperands &candidate) {
    return static_cast<bool>(
        OverloadSet::canConstructType(type, candidate, scope).first);
  };

  if (stored.size() == 0) {
    auto emptyList = [&] {
      return InitializerUValue::create(
          Syntax::ListLiteral,
          CallOperands(CallSyntax::kTypeCall, stored.getExpr(),
                       ExprDest(EC_CollectionLiteral)));
    };
    CallOperands dict(
        CallSyntax::kTypeCall, stored.getExpr(), std::move(dest),
        {ASTExprAnd<AnyValue>{AnyValue(emptyList()), stored.getExpr()},
         ASTExprAnd<AnyValue>{AnyValue(emptyList()), stored.getExpr()}});
    addNoneLiteralMarker(dict, "__dict_literal__", emitter);
    if (constructs(dict))
      return dict;
    dest = std::move(dict.getDest());
  }

  CallOperands set = copyOperands(stored, dest);
  addNoneLiteralMarker(set, "__set_literal__", emitter);
  if (constructs(set))
    return set;
  dest = std::move(set.getDest());
  return copyOperands(stored, dest);
}

/// Whether `value` is a literal with no type of its own.
static bool isUntypedLiteral(const AnyValue &value) {
  InitializerUValue literal = value.getIfInitializerUValue();
  return literal && literal.needsContextualType();
}

bool InitializerUValue::needsContextualType() const {
  llvm::ArrayRef<OperandValue> operands = getOperands().getOperands();
  auto untyped = [](const OperandValue &operand) {
    return isUntypedLiteral(operand.value.ir);
  };
  switch (syntax) {
  case Syntax::SliceLiteral:
    return false;
  case Syntax::ListLiteral:
    return llvm::all_of(operands, untyped);
  case Syntax::DictLiteral:
    return llvm::any_of(operands, untyped);
  case Syntax::SetInitLiteral:
    return llvm::all_of(operands, untyped) ||
           llvm::any_of(operands, [](const OperandValue &operand) {
             return static_cast<bool>(operand.keyword);
           });
  }
  llvm_unreachable("unknown initializer syntax");
}

/// Whether some elements of a literal that has a type of its own have none
/// (`[[1], []]`): they take the element type that the others give, as the
/// collection's parameter is inferred from its constructor's operands.
static bool typesElementsFromNeighbours(const InitializerUValue &self) {
  return !self.needsContextualType() &&
         llvm::any_of(self.getOperands().getOperands(),
                      [](const OperandValue &operand) {
                        return isUntypedLiteral(operand.value.ir);
                      });
}

/// The elements of a collection literal emitted and merged to one type, as
/// the positional operands of a constructor call delivering to `dest`; none
/// after a report.
static std::optional<CallOperands>
unifyElements(const CallOperands &stored, ExprDest &dest, IREmitter &emitter) {
  if (stored.size() == 0)
    internalError("empty operands cannot be unified");
  llvm::SmallVector<ASTExprAnd<CValue>, 8> elements;
  elements.reserve(stored.size());
  for (const OperandValue &operand : stored.getOperands()) {
    CValue value = emitter.emitCValue(operand.value, EC_CollectionLiteral);
    if (!value)
      return std::nullopt;
    elements.push_back({value, operand.value.expr});
  }
  ASTExprAnd<CValue> &first = elements.front();
  llvm::SMLoc loc = first.expr->getLoc();
  auto merge = [&](ASTExprAnd<CValue> &element) {
    return emitter.coerceTypesToEachOther(loc, first.ir, first.expr, element.ir,
                                          element.expr, {}, {});
  };
  for (ASTExprAnd<CValue> &element : llvm::drop_begin(elements))
    if (!merge(element))
      return std::nullopt;
  // Elements converted before the last merge reach the final type too.
  CallOperands operands(CallSyntax::kTypeCall, stored.getExpr(),
                        std::move(dest));
  for (ASTExprAnd<CValue> &element : elements) {
    if (&element != &first && !merge(element)) {
      dest = std::move(operands.getDest());
      return std::nullopt;
    }
    operands.add({}, {AnyValue(element.ir), element.expr},
                 ArgUnpackStyle::kPositional);
  }
  return operands;
}

/// Whether a constructor of `type` names the marker `keyword`, or takes any
/// keyword: that is how a type opts into construction from a literal. A set
/// that cannot be looked up answers yes, so that the constructor call stays
/// the one to report (or to stay silent after an earlier error).
static bool takesLiteralMarker(ASTType type, llvm::StringRef keyword,
                               const ExprNode *expr, IREmitter &emitter) {
  ASTDecl &scope = emitter.getDecl();
  ASTType refined(maybeRefineTypeWithAssumptions(type, scope));
  OverloadSet set = OverloadSet::lookup(
      scope, refined ? refined : type, "__init__", expr, CallSyntax::kTypeCall);
  if (set.getIsErroneous())
    return true;
  return llvm::any_of(set.getFnDecls(), [&](ASTDecl *candidate) {
    FnOp fn = candidate->getOpAs<FnOp>();
    if (!fn)
      return false;
    PogListAttr pogs = fn.getFullSignature().getBody().getArgListAttrs();
    for (size_t i = 0, e = pogs.getPogs().size(); i != e; ++i) {
      mlir::StringAttr name = pogs.getName(i);
      if (pogs.isKwVarArg(i) || (name && name.getValue() == keyword))
        return true;
    }
    return false;
  });
}

llvm::StringRef InitializerUValue::getDescription(Syntax syntax) {
  switch (syntax) {
  case InitializerUValue::Syntax::SliceLiteral:
    return "slice literal";
  case InitializerUValue::Syntax::ListLiteral:
    return "list literal";
  case InitializerUValue::Syntax::DictLiteral:
    return "dictionary literal";
  case InitializerUValue::Syntax::SetInitLiteral:
    return "initializer list or set literal";
  }
  llvm_unreachable("unknown initializer syntax");
}

/// The most elements one call takes when a long list literal is built.
/// A call's variadic pack, its origins and the checks of every operation
/// that sees the pack grow with its length, so a longer literal of the
/// standard list is constructed from its first elements, and each next run
/// of elements is added by the list's method for the rest of a literal,
/// which takes them as the constructor does; the build stays linear.
static constexpr size_t kListLiteralRun = 64;

/// Whether code emitted now is the program's own: compile-time code holds
/// its values as the interpreter does, not in the program's memory.
static bool emitsProgramCode(IREmitter &emitter) {
  return emitter.hasBuilder() && emitter.getParamContext() == EC_InvalidContext;
}

/// Whether a list literal of `type` with `operands` is built in runs.
static bool isBuiltInRuns(ASTType type, const CallOperands &operands,
                          IREmitter &emitter) {
  // Compile-time code holds the list as a value, not in memory that later
  // calls could add to: it takes the one constructor call.
  if (operands.size() <= kListLiteralRun + 1 || !emitsProgramCode(emitter))
    return false;
  SharedState &state = emitter.getSharedState();
  ASTType list =
      state.getStandardCollectionType(operands.getExprLoc(), "Array");
  if (!list || list.isTypeCheckErrorType())
    return false;
  ASTType bare = type.getWithoutParameters(state);
  return bare && bare.isEqualCanon(list.getWithoutParameters(state));
}

//===----------------------------------------------------------------------===//
// Long literals of literals as tables
//===----------------------------------------------------------------------===//
//
// A long list literal (longer than one run) whose elements are all literals
// of one kind, with no type expected of it or the list of the kind's element
// type, makes that list as any list literal of them does: the literals merge
// to the element type, or convert to it, each converted as the library
// converts one. Instead of a conversion, a copy and a store per element, the
// program holds the converted values as one constant table (for texts: their
// bytes one after another and a table of their lengths), which a library
// function of the kind, inlined at the literal, makes the list of. Any other
// literal, or a library without the function, takes the constructor call.

namespace {

/// One kind of table: the library's literal type of its elements, the
/// function that makes the list, the module declaring it, and for numbers
/// the word each element becomes.
struct LiteralTable {
  const char *literal;
  const char *function;
  /// Dotted.
  const char *module;
  BROXDType word;
};

constexpr LiteralTable kIntegerTable = {"IntLiteral", "_int_list_of_words",
                                        "std.collections.list",
                                        BROXDType::getIndex()};
constexpr LiteralTable kFloatTable = {"FloatLiteral", "_float_list_of_words",
                                      "std.collections.list",
                                      BROXDType(DType::F64)};
constexpr LiteralTable kTextTable = {"StringLiteral", "_string_list_of_texts",
                                     "std.collections.string.string",
                                     BROXDType::getIndex()};

/// What a kind of table takes of the library: the literal type without its
/// value, the element type it becomes where it is materialised, and the
/// function's overloads.
struct LiteralTableDecls {
  ASTType literal, element;
  llvm::SmallVector<ASTDecl *, 2> function;
};

} // namespace

/// Whether `type` is the standard list of `element`.
static bool isListOf(ASTType type, ASTType element, llvm::SMLoc loc,
                     IREmitter &emitter) {
  if (!type || type.isTypeCheckErrorType())
    return false;
  SharedState &state = emitter.getSharedState();
  llvm::ArrayRef<mlir::TypedAttr> bound = type.getParamBindings();
  if (bound.size() != 1)
    return false;
  mlir::Type held = PValue(bound.front()).getIfTypeValue();
  if (!held || !ASTType(held).isEqualCanon(element))
    return false;
  ASTType list = state.getStandardCollectionType(loc, "Array");
  ASTType bare = type.getWithoutParameters(state);
  return list && !list.isTypeCheckErrorType() && bare &&
         bare.isEqualCanon(list.getWithoutParameters(state));
}

/// The library's declarations of `kind`, when it has them all and a literal
/// expected as `expected` (null: nothing expected) can become the table.
static std::optional<LiteralTableDecls>
getLiteralTableDecls(const LiteralTable &kind, ASTType expected,
                     llvm::SMLoc loc, IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  ASTDecl &scope = emitter.getDecl();
  ASTType literal = state.lookupBuiltinType(kind.literal, scope, loc);
  if (!literal || literal.isTypeCheckErrorType())
    return std::nullopt;
  literal = literal.getWithoutParameters(state);
  ASTType element = literal.getNonmaterializableTarget(state);
  if (!element || element.isTypeCheckErrorType() ||
      (expected && !isListOf(expected, element, loc, emitter)))
    return std::nullopt;
  SharedState::ImportPath module;
  llvm::StringRef(kind.module).split(module.components, '.');
  llvm::SmallVector<ASTDecl *, 2> function =
      state.findOptionalBuiltinFunction(scope, module, kind.function, loc);
  if (function.empty())
    return std::nullopt;
  return LiteralTableDecls{literal, element, std::move(function)};
}

/// The exact value an operand holds when it is an instance of the literal
/// type `literal`; null for any other operand.
static mlir::TypedAttr getLiteralValue(const OperandValue &operand,
                                       ASTType literal, SharedState &state) {
  CValue concrete = operand.value.ir.getIfCValue();
  ASTType type = concrete ? concrete.getRValueType() : ASTType();
  llvm::ArrayRef<mlir::TypedAttr> bound =
      type ? type.getParamBindings() : llvm::ArrayRef<mlir::TypedAttr>();
  if (bound.size() != 1)
    return {};
  ASTType bare = type.getWithoutParameters(state);
  return bare && bare.isEqualCanon(literal) ? bound.front() : mlir::TypedAttr();
}

/// The word an operand of a list literal puts in a table of numbers of
/// `kind`: a literal's exact value converted as the library's constructor
/// of the element type from the literal converts it, or for integers the
/// word of an `Int` constant (a negated literal is one); null for any other
/// operand.
static mlir::TypedAttr getTableWord(const OperandValue &operand,
                                    const LiteralTable &kind,
                                    const LiteralTableDecls &decls,
                                    SIMDType word, SharedState &state) {
  if (PValue constant = operand.value.ir.getIfPValue())
    if (auto fields =
            llvm::dyn_cast<LITStructAttr>(SugarAttr::strip(constant.get()))) {
      if (&kind != &kIntegerTable || fields.getValues().size() != 1 ||
          !ASTType(fields.getType()).isEqualCanon(decls.element))
        return {};
      auto bits =
          llvm::dyn_cast<mlir::IntegerAttr>(fields.getValues()[0].second);
      if (bits && bits.getType().isIndex())
        return SIMDAttr::get(static_cast<uint64_t>(bits.getInt()), word);
      return {};
    }
  mlir::TypedAttr exact = getLiteralValue(operand, decls.literal, state);
  mlir::MLIRContext *context = state.getContext();
  mlir::TypedAttr converted;
  if (auto integer = llvm::dyn_cast_if_present<POP::IntLiteralAttr>(exact))
    converted = POP::IntLiteralConvertAttr::get(context, word, integer);
  else if (auto real = llvm::dyn_cast_if_present<POP::FloatLiteralAttr>(exact))
    converted = POP::FloatLiteralConvertAttr::get(context, word, real);
  return llvm::isa_and_present<SIMDAttr>(converted) ? converted
                                                    : mlir::TypedAttr();
}

/// A pointer to the first of `words`, a constant of the program's own (an
/// instance parameter would spell its every value in the instance's name).
static mlir::Value emitWordTable(llvm::ArrayRef<mlir::TypedAttr> words,
                                 SIMDType word, mlir::Location at,
                                 IREmitter &emitter) {
  mlir::OpBuilder &builder = emitter.getBuilder();
  auto table = POP::ArrayAttr::get(
      words, POP::ArrayType::get(static_cast<int64_t>(words.size()), word));
  auto constant = POP::GlobalConstantOp::create(builder, at, table);
  return POP::PointerBitcastOp::create(
      builder, at, PointerType::get(word, 0, false), constant);
}

/// The call of the table function of `decls` with `pointers` and the
/// element count of `stored`, delivered to `dest`.
static CValue emitTableCall(const LiteralTable &kind,
                            const LiteralTableDecls &decls,
                            llvm::ArrayRef<mlir::Value> pointers,
                            const CallOperands &stored, ExprDest &dest,
                            IREmitter &emitter) {
  const ExprNode *expr = stored.getExpr();
  llvm::SmallVector<ASTExprAnd<AnyValue>, 3> arguments;
  for (mlir::Value pointer : pointers)
    arguments.push_back({AnyValue(SRValue(pointer)), expr});
  arguments.push_back(
      {AnyValue(PValue(mlir::IntegerAttr::get(
           mlir::IndexType::get(emitter.getSharedState().getContext()),
           static_cast<int64_t>(stored.size())))),
       expr});
  return OverloadSet::emitLibraryCall(
      kind.function, decls.function,
      CallOperands(CallSyntax::kDirectCall, expr, std::move(dest), arguments),
      emitter);
}

/// The table of numbers of `kind` that `stored` is, or none.
static std::optional<CValue> emitNumberTable(const LiteralTable &kind,
                                             const CallOperands &stored,
                                             ASTType expected, ExprDest &dest,
                                             IREmitter &emitter) {
  llvm::SMLoc loc = stored.getExprLoc();
  std::optional<LiteralTableDecls> decls =
      getLiteralTableDecls(kind, expected, loc, emitter);
  if (!decls)
    return std::nullopt;
  SharedState &state = emitter.getSharedState();
  auto word = SIMDType::get(state.getContext(), 1, kind.word);
  llvm::SmallVector<mlir::TypedAttr> words;
  words.reserve(stored.size());
  for (const OperandValue &operand : stored.getOperands()) {
    mlir::TypedAttr element = getTableWord(operand, kind, *decls, word, state);
    if (!element)
      return std::nullopt;
    words.push_back(element);
  }
  mlir::Location at = state.translateLocation(loc);
  mlir::Value first = emitWordTable(words, word, at, emitter);
  return emitTableCall(kind, *decls, {first}, stored, dest, emitter);
}

/// The table of texts that `stored` is, or none: the texts' bytes one after
/// another, and the table of their lengths.
static std::optional<CValue> emitTextTable(const CallOperands &stored,
                                           ASTType expected, ExprDest &dest,
                                           IREmitter &emitter) {
  llvm::SMLoc loc = stored.getExprLoc();
  std::optional<LiteralTableDecls> decls =
      getLiteralTableDecls(kTextTable, expected, loc, emitter);
  if (!decls)
    return std::nullopt;
  SharedState &state = emitter.getSharedState();
  mlir::MLIRContext *context = state.getContext();
  auto word = SIMDType::get(context, 1, kTextTable.word);
  std::string bytes;
  llvm::SmallVector<mlir::TypedAttr> lengths;
  lengths.reserve(stored.size());
  for (const OperandValue &operand : stored.getOperands()) {
    auto text = llvm::dyn_cast_if_present<mlir::StringAttr>(
        getLiteralValue(operand, decls->literal, state));
    if (!text || !llvm::isa<StringType>(text.getType()))
      return std::nullopt;
    bytes += text.getValue();
    lengths.push_back(SIMDAttr::get(text.getValue().size(), word));
  }
  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Location at = state.translateLocation(loc);
  mlir::Value blob = ParamConstantOp::create(
      builder, at, mlir::StringAttr::get(bytes, StringType::get(context)));
  mlir::Value first = POP::StringAddressOp::create(builder, at, blob);
  mlir::Value sizes = emitWordTable(lengths, word, at, emitter);
  return emitTableCall(kTextTable, *decls, {first, sizes}, stored, dest,
                       emitter);
}

/// The list that `stored`, a list literal's elements expected as `expected`
/// (null: nothing expected), makes as a table; none when it is no table.
static std::optional<CValue> emitLiteralTable(const CallOperands &stored,
                                              ASTType expected, ExprDest &dest,
                                              IREmitter &emitter) {
  if (stored.size() <= kListLiteralRun + 1 || !emitsProgramCode(emitter) ||
      llvm::any_of(stored.getOperands(), [](const OperandValue &operand) {
        return operand.keyword ||
               operand.unpackStyle != ArgUnpackStyle::kPositional;
      }))
    return std::nullopt;
  for (const LiteralTable *kind : {&kIntegerTable, &kFloatTable})
    if (std::optional<CValue> list =
            emitNumberTable(*kind, stored, expected, dest, emitter))
      return list;
  return emitTextTable(stored, expected, dest, emitter);
}

/// The constructor call of `type` for a list literal: `operands` holds the
/// elements, then the marker.
static CValue emitListConstruction(ASTType type, CallOperands operands,
                                   IREmitter &emitter) {
  if (!isBuiltInRuns(type, operands, emitter))
    return emitter.emitConstructorCall(type, std::move(operands));
  const ExprNode *expr = operands.getExpr();
  llvm::MutableArrayRef<OperandValue> elements =
      operands.getOperands().drop_back();
  auto addRun = [&](CallOperands &call, size_t begin) {
    size_t count = std::min(kListLiteralRun, elements.size() - begin);
    for (OperandValue &element : elements.slice(begin, count)) {
      call.add(element.keyword, std::move(element.value), element.unpackStyle);
      call.getOperands().back().readPoint = element.readPoint;
    }
  };
  ExprDest &dest = operands.getDest();
  auto fail = [&]() -> CValue {
    dest.resetForError(emitter);
    return {};
  };
  CallOperands first(CallSyntax::kTypeCall, expr,
                     ExprDest(EC_CollectionLiteral));
  addRun(first, 0);
  const OperandValue &marker = operands.getOperands().back();
  first.add(marker.keyword, marker.value, marker.unpackStyle);
  CValue constructed = emitter.emitConstructorCall(type, std::move(first));
  if (!constructed)
    return fail();
  MRValue list =
      emitter.emitMRValue({AnyValue(constructed), expr}, EC_CollectionLiteral);
  if (!list)
    return fail();
  for (size_t begin = kListLiteralRun; begin < elements.size();
       begin += kListLiteralRun) {
    CallOperands rest(CallSyntax::kMethodCallSynthetic, expr,
                      ExprDest(EC_CollectionLiteral));
    rest.addSelf({AnyValue(MLValue(list.get())), expr});
    addRun(rest, begin);
    if (!emitter.emitNamedMethodCall("_append_literal", std::move(rest)))
      return fail();
  }
  return emitter.emitResult(AnyValue(list), expr, dest).getIfCValue();
}

/// The function type of `constructor`, a callee constant as overload
/// resolution answers it; null for anything else.
static FuncType getConstructorFunction(mlir::TypedAttr constructor) {
  if (!constructor)
    return {};
  mlir::Type type = SugarAttr::strip(constructor.getType());
  if (auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(type))
    type = literal.getSymbolConstantAttr().getType();
  auto generator = llvm::dyn_cast_if_present<GeneratorType>(type);
  return llvm::dyn_cast_if_present<FuncType>(
      generator ? SugarAttr::strip(generator.getBody()) : mlir::Type());
}

/// The type the literal makes with nothing expected of it; null when its
/// elements make none.
static ASTType getOwnLiteralType(const InitializerUValue &self,
                                 IREmitter &emitter) {
  ASTDecl &scope = emitter.getDecl();
  SharedState &state = scope.getState();
  ASTType type = self.getDefaultType(state);
  if (!type)
    return {};
  type = type.getWithUnknownParametersReplaced(state);
  ExprDest dest(EC_CallArgument);
  CallOperands operands = self.getOperandsForInferredType(type, dest, emitter);
  FuncType function = getConstructorFunction(
      OverloadSet::canConstructType(type, operands, scope).first);
  return function ? ASTType(function.getUserResultType()) : ASTType();
}

/// The type through which an implicit constructor of `expected` takes an
/// empty literal of the kind of `self`: a literal of that kind does reach
/// `expected` then, only not with these elements. Null when none does.
static ASTType getImplicitLiteralSource(const InitializerUValue &self,
                                        ASTType expected, IREmitter &emitter) {
  using Syntax = InitializerUValue::Syntax;
  const ExprNode *expr = self.getOperands().getExpr();
  auto emptyLiteral = [&](Syntax syntax,
                          llvm::ArrayRef<ASTExprAnd<AnyValue>> operands) {
    return ASTExprAnd<AnyValue>{
        AnyValue(InitializerUValue::create(
            syntax, CallOperands(CallSyntax::kTypeCall, expr,
                                 ExprDest(EC_CollectionLiteral), operands))),
        expr};
  };
  ASTExprAnd<AnyValue> empty;
  switch (self.getSyntax()) {
  case Syntax::ListLiteral:
    empty = emptyLiteral(Syntax::ListLiteral, {});
    break;
  case Syntax::DictLiteral:
    empty = emptyLiteral(Syntax::DictLiteral,
                         {emptyLiteral(Syntax::ListLiteral, {}),
                          emptyLiteral(Syntax::ListLiteral, {})});
    break;
  case Syntax::SliceLiteral:
  case Syntax::SetInitLiteral:
    return {};
  }
  CallOperands probe(CallSyntax::kImplicitConvert, expr,
                     ExprDest(EC_CallArgument), {empty});
  FuncType function = getConstructorFunction(
      OverloadSet::canConstructType(expected, probe, emitter.getDecl()).first);
  if (!function)
    return {};
  // The one operand the constructor takes, in memory when it is owned.
  for (unsigned i = 0, e = function.getArguments().size(); i != e; ++i) {
    ArgConvention convention = function.getArgConvention(i);
    if (convention == ArgConvention::byref_result ||
        convention == ArgConvention::byref_error)
      continue;
    mlir::Type type = function.getArguments()[i];
    if (auto ref = llvm::dyn_cast<RefType>(type))
      type = ref.getElementType();
    return ASTType(type);
  }
  return {};
}

/// The literal's value as `expected`, delivered to `dest`.
static CValue emitForExpectedType(const InitializerUValue &self,
                                  ASTType expected, IREmitter &emitter,
                                  ExprDest &dest) {
  using Syntax = InitializerUValue::Syntax;
  const CallOperands &stored = self.getOperands();
  Syntax syntax = self.getSyntax();
  if (syntax == Syntax::ListLiteral)
    if (std::optional<CValue> table =
            emitLiteralTable(stored, expected, dest, emitter))
      return *table;
  if (syntax == Syntax::SetInitLiteral || expected.isTypeCheckErrorType() ||
      takesLiteralMarker(expected, getMarkerKeyword(syntax), stored.getExpr(),
                         emitter)) {
    CallOperands operands =
        self.getOperandsForInferredType(expected, dest, emitter);
    if (syntax == Syntax::ListLiteral)
      return emitListConstruction(expected, std::move(operands), emitter);
    return emitter.emitConstructorCall(expected, std::move(operands));
  }

  // A type that takes no such literal is reached through one of its
  // implicit constructors, whose argument the literal becomes: as overload
  // resolution lets the literal pass for a parameter of that type.
  ASTExprAnd<AnyValue> literal{AnyValue(self), stored.getExpr()};
  CallOperands probe(CallSyntax::kImplicitConvert, stored.getExpr(),
                     ExprDest(EC_CallArgument), {literal});
  if (OverloadSet::canConstructType(expected, probe, emitter.getDecl()).first)
    return emitter.emitConstructorCall(
        expected, CallOperands(CallSyntax::kImplicitConvert, stored.getExpr(),
                               std::move(dest), {literal}));

  llvm::StringRef name = InitializerUValue::getDescription(syntax);
  ZarnInflightDiag diag =
      emitter.getSharedState().emitError(stored.getExprLoc(), "");
  diag << "cannot convert a " << name << " to " << expected << ": ";
  if (ASTType through = getImplicitLiteralSource(self, expected, emitter)) {
    diag << "its elements do not make the " << through << " it converts from";
    if (ASTType own = getOwnLiteralType(self, emitter))
      diag << "; they make a " << own;
  } else {
    diag << "the type takes no " << name
         << ", directly or through an implicit constructor";
  }
  diag << stored.getExpr()->getRange();
  dest.resetForError(emitter);
  return {};
}

CValue InitializerUValue::emitAsCValue(IREmitter &emitter,
                                       ExprDest &dest) const {
  if (ASTType expected = dest.getExpectedTypeIfSpecified())
    return emitForExpectedType(*this, expected, emitter, dest);

  SharedState &state = emitter.getSharedState();
  const CallOperands &stored = getOperands();
  llvm::SMLoc loc = stored.getExprLoc();
  auto fail = [&](const char *message) -> CValue {
    if (message)
      state.emitError(loc, message);
    dest.resetForError(emitter);
    return {};
  };
  // The constructor call of the default collection `name`.
  auto construct = [&](llvm::StringRef name, CallOperands operands) -> CValue {
    ASTType type = state.getStandardCollectionType(loc, name);
    if (!type) {
      operands.getDest().resetForError(emitter);
      return {};
    }
    return emitter.emitConstructorCall(type, std::move(operands));
  };

  // The default collection, its parameters inferred from the elements,
  // when a literal's elements do not all have a type of their own; none
  // when they give no type, so that the elements report why.
  auto inferFromNeighbours =
      [&](llvm::StringRef name) -> std::optional<CValue> {
    if (!typesElementsFromNeighbours(*this))
      return std::nullopt;
    ASTType type = state.getStandardCollectionType(loc, name);
    if (!type || type.isTypeCheckErrorType())
      return std::nullopt;
    ASTType open = type.getWithUnknownParametersReplaced(state);
    ExprDest probeDest(EC_CallArgument);
    CallOperands probe = getOperandsForInferredType(open, probeDest, emitter);
    if (!OverloadSet::canConstructType(open, probe, emitter.getDecl()).first)
      return std::nullopt;
    return emitForExpectedType(*this, type, emitter, dest);
  };

  switch (syntax) {
  case Syntax::SliceLiteral:
    return fail("cannot emit slice expression without a contextual type");
  case Syntax::ListLiteral: {
    if (stored.size() == 0)
      return fail("cannot emit an empty list without a contextual type");
    if (std::optional<CValue> inferred = inferFromNeighbours("Array"))
      return *inferred;
    if (std::optional<CValue> table =
            emitLiteralTable(stored, ASTType(), dest, emitter))
      return *table;
    std::optional<CallOperands> operands = unifyElements(stored, dest, emitter);
    if (!operands)
      return fail(nullptr);
    addNoneLiteralMarker(*operands, "__list_literal__", emitter);
    ASTType type = state.getStandardCollectionType(loc, "Array");
    if (!type) {
      dest.resetForError(emitter);
      return {};
    }
    return emitListConstruction(type, std::move(*operands), emitter);
  }
  case Syntax::DictLiteral: {
    CallOperands operands = copyOperands(stored, dest);
    addNoneLiteralMarker(operands, "__dict_literal__", emitter);
    return construct("Dict", std::move(operands));
  }
  case Syntax::SetInitLiteral: {
    if (stored.size() == 0 ||
        llvm::any_of(stored.getOperands(), [](const OperandValue &operand) {
          return static_cast<bool>(operand.keyword);
        }))
      return fail(dest.getContext() == EC_DefaultArgument
                      ? "cannot infer initializer list type for default "
                        "value from parametric type; use an explicit "
                        "constructor call"
                      : "cannot emit initializer list without a contextual "
                        "type");
    if (std::optional<CValue> inferred = inferFromNeighbours("Set"))
      return *inferred;
    std::optional<CallOperands> operands = unifyElements(stored, dest, emitter);
    if (!operands)
      return fail(nullptr);
    addNoneLiteralMarker(*operands, "__set_literal__", emitter);
    return construct("Set", std::move(*operands));
  }
  }
  llvm_unreachable("unknown initializer syntax");
}

llvm::StringRef InitializerUValue::getSyntaxName(Syntax syntax) {
  switch (syntax) {
  case Syntax::SliceLiteral:
    return "SliceLiteral";
  case Syntax::ListLiteral:
    return "ListLiteral";
  case Syntax::DictLiteral:
    return "DictLiteral";
  case Syntax::SetInitLiteral:
    return "SetInitLiteral";
  }
  llvm_unreachable("unknown initializer syntax");
}

//===----------------------------------------------------------------------===//
// Categories
//===----------------------------------------------------------------------===//

template <typename Base>
VariantValueStorageBase::Storage
VariantRValue<Base>::fromAttribute(mlir::Attribute attr) {
  if (!attr)
    return NullRepresentation();
  auto typed = llvm::dyn_cast<mlir::TypedAttr>(attr);
  if (!typed)
    internalError("invalid value attribute");
  return PValue(typed);
}

template <typename Base>
VariantValueStorageBase::Storage
VariantRValue<Base>::fromType(mlir::Type type) {
  return Base::toStorage(PValue(type));
}

template class VariantRValue<VariantValueStorageBase>;

// The views copy the storage straight into the result: a filtered
// temporary would move it once more.
CValue VariantValueStorageBase::getIfCValue() const {
  return isKindIn(kConcreteKinds) ? CValue(storage) : CValue();
}
AnyValue VariantValueStorageBase::getIfUValue() const {
  return isKindIn(kUnresolvedKinds) ? AnyValue(storage) : AnyValue();
}
RValue VariantValueStorageBase::getIfRValue() const {
  return isKindIn(kRValueKinds) ? RValue(storage) : RValue();
}
BValue VariantValueStorageBase::getIfBValue() const {
  return isKindIn(kBValueKinds) ? BValue(storage) : BValue();
}
LValue VariantValueStorageBase::getIfLValue() const {
  return isKindIn(kLValueKinds) ? LValue(storage) : LValue();
}

mlir::Value VariantValueStorageBase::getMlirValue() const {
  return std::visit(
      [](const auto &payload) -> mlir::Value {
        if constexpr (requires {
                        { payload.get() } -> std::same_as<mlir::Value>;
                      })
          return payload.get();
        else
          return {};
      },
      storage);
}

mlir::Value VariantValueStorageBase::getMValueReference() const {
  switch (getKind()) {
  case IRValueKind::PMBValue:
  case IRValueKind::PMRValue:
    internalError("getMValueReference() doesn't work on PMBValue or PMRValue");
  default:
    if (!isMValue())
      internalError("invalid use of non-MValue");
    return getMlirValue();
  }
}

RefType VariantValueStorageBase::getMValueType() const {
  if (PMBValue value = getIfPMBValue())
    return llvm::cast<RefType>(stripSugar(value.get().getType()));
  if (PMRValue value = getIfPMRValue())
    return llvm::cast<RefType>(stripSugar(value.get().getType()));
  return llvm::cast<RefType>(stripSugar(getMValueReference().getType()));
}

mlir::Value VariantValueStorageBase::getSValueRegister() const {
  if (!isSValue())
    internalError("invalid use of non-SValue");
  return getMlirValue();
}

ASTType VariantValueStorageBase::getStorageType() const {
  switch (getKind()) {
  case IRValueKind::NullRepresentation:
    return {};
  case IRValueKind::PValue:
    return getIfPValue().getType();
  case IRValueKind::PMBValue:
    return getIfPMBValue().get().getType();
  case IRValueKind::PMRValue:
    return getIfPMRValue().get().getType();
  case IRValueKind::DLValue:
    return getIfDLValue().getType();
  case IRValueKind::OverloadSetUValue:
    internalError("overloaded rvalue has no type");
  case IRValueKind::InitializerUValue:
    internalError("unknown IRValue");
  default:
    return getMlirValue().getType();
  }
}

mlir::Type VariantValueStorageBase::getIfTypeValue() const {
  if (PValue value = getIfPValue())
    return value.getIfTypeValue();
  CValue concrete = getIfCValue();
  if (!concrete)
    return {};
  auto meta = llvm::dyn_cast_if_present<StructMetaType>(
      stripSugar(concrete.getRValueType()));
  return meta ? meta.getType() : mlir::Type();
}

ASTType AnyValue::getRValueTypeIfResolvable() const {
  if (CValue concrete = getIfCValue())
    return concrete.getRValueType();
  if (OverloadSetUValue set = getIfOverloadSetUValue())
    if (PValue callee = set.getOverloadSet().getIfPValue())
      return callee.getType();
  return {};
}

/// The element type of `type`, a reference.
static ASTType getElementType(ASTType type) {
  return type.getReferenceElementType();
}

std::optional<CValue> CValue::getForArgument(mlir::Value argument,
                                             ArgConvention convention) {
  switch (convention) {
  case ArgConvention::read:
    return CValue(SRValue(argument));
  case ArgConvention::read_mem:
    return CValue(MBValue(argument));
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return CValue(MRValue(argument));
  case ArgConvention::mut:
  case ArgConvention::mutref:
    return CValue(MLValue(argument));
  case ArgConvention::ref:
    return CValue(MBPValue(argument));
  case ArgConvention::byref_result:
  case ArgConvention::byref_error:
    return std::nullopt;
  case ArgConvention::owned:
    break;
  }
  internalError("a front-end signature passes nothing 'owned'");
}

CValue CValue::getMValueForRef(mlir::Value ref) {
  RefType type = getRefTypeOf(ref);
  if (!type)
    internalError("invalid use of non-MValue");
  switch (type.getMutabilityClass()) {
  case MutabilityClass::Unknown:
    return MBPValue(ref);
  case MutabilityClass::Immutable:
    return MBValue(ref);
  case MutabilityClass::Mutable:
    return MLValue(ref);
  }
  llvm_unreachable("unknown mutability class");
}

ASTType CValue::getType() const { return getStorageType(); }

ASTType CValue::getRValueType() const {
  if (isMValue())
    return getElementType(getStorageType());
  return getStorageType();
}

ASTType RValue::getType() const { return getStorageType(); }

ASTType RValue::getRValueType() const {
  if (isMValue())
    return getElementType(getStorageType());
  return getStorageType();
}

ASTType BValue::getRValueType() const {
  if (isMValue())
    return getElementType(getStorageType());
  return getStorageType();
}

ASTType LValue::getRValueType() const {
  switch (getKind()) {
  case IRValueKind::MLValue:
    return getElementType(getStorageType());
  case IRValueKind::RLValue:
    return getElementType(getElementType(getStorageType()));
  default:
    return getStorageType();
  }
}

//===----------------------------------------------------------------------===//
// Printing
//===----------------------------------------------------------------------===//

/// The dump prefix of each kind, by kind number.
static llvm::StringRef getKindPrefix(IRValueKind kind) {
  switch (kind) {
  case IRValueKind::PValue:
    return "P: ";
  case IRValueKind::SRValue:
    return "SR: ";
  case IRValueKind::MRValue:
    return "MR: ";
  case IRValueKind::OverloadSetUValue:
    return "OverloadSetUValue: ";
  case IRValueKind::InitializerUValue:
    return "InitializerUValue";
  case IRValueKind::SBValue:
    return "SB: ";
  case IRValueKind::MBPValue:
    return "MBP: ";
  case IRValueKind::PMBValue:
    return "PMB: ";
  case IRValueKind::PMRValue:
    return "PMR: ";
  case IRValueKind::MBValue:
    return "MB: ";
  case IRValueKind::DLValue:
    return "DLV ";
  case IRValueKind::MLValue:
    return "ML: ";
  case IRValueKind::RLValue:
    return "RL: ";
  case IRValueKind::NullRepresentation:
    return "";
  }
  return "";
}

static void printValue(llvm::raw_ostream &os,
                       const VariantValueStorageBase &value, bool withPrefix) {
  if (withPrefix)
    os << getKindPrefix(value.getKind());
  switch (value.getKind()) {
  case IRValueKind::NullRepresentation:
    os << "<NULL IR Value>\n";
    return;
  case IRValueKind::PValue:
    os << value.getIfPValue().get();
    return;
  case IRValueKind::PMBValue:
    os << value.getIfPMBValue().get();
    return;
  case IRValueKind::PMRValue:
    os << value.getIfPMRValue().get();
    return;
  case IRValueKind::DLValue:
    value.getIfDLValue()->print(os);
    return;
  case IRValueKind::OverloadSetUValue: {
    const OverloadSet &set = value.getIfOverloadSetUValue().getOverloadSet();
    os << '"' << set.getBaseName() << "\" " << set.getFnDecls().size()
       << " candidates.\n";
    set.dump();
    return;
  }
  case IRValueKind::InitializerUValue: {
    InitializerUValue literal = value.getIfInitializerUValue();
    os << "[" << InitializerUValue::getSyntaxName(literal.getSyntax())
       << "]:" << literal.getOperands();
    return;
  }
  case IRValueKind::SRValue:
  case IRValueKind::MRValue:
  case IRValueKind::SBValue:
  case IRValueKind::MBPValue:
  case IRValueKind::MBValue:
  case IRValueKind::MLValue:
  case IRValueKind::RLValue:
    os << value.getMlirValue();
    return;
  }
  os << "<UNKNOWN IRVALUE>";
}

llvm::raw_ostream &operator<<(llvm::raw_ostream &os, const AnyValue &value) {
  printValue(os, value, /*withPrefix=*/false);
  return os;
}

void VariantValueStorageBase::dump() const {
  printValue(llvm::dbgs(), *this, /*withPrefix=*/true);
  llvm::dbgs() << "\n";
}

} // namespace Q::BROX::LIT
