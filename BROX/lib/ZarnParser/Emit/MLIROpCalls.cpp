//===- MLIROpCalls.cpp - Inline MLIR operations ---------------------------===//
//
// `__mlir_op.<name>`, its attribute subscript and its call. The call builds
// the named operation at the insertion point, verifies and folds it; an
// operation whose attributes or result types wait for parameters becomes a
// `brox.deferred` that elaboration turns into the real one.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/InlineMLIR.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/DiagnosticHandler.h"
#include "IR/Diagnostics/SourceRange.h"

#include "mlir/IR/Matchers.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/ErrorHandling.h"

#include <cstddef>
#include <memory>
#include <optional>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// The result carries only the name and an empty attribute dictionary. That empty dictionary is
// what `bindAttributesToMLIROperatorCall` takes to mean that no attributes are bound yet. No check
// is made here that the operation exists; `emitMLIROperatorCall` does that when the call is
// emitted.
mlir::TypedAttr Q::BROX::LIT::synthesizeMLIROpFromString(llvm::StringRef name,
                                                         IREmitter &emitter) {
  mlir::MLIRContext *context = emitter.getSharedState().getContext();
  return UnboundMLIROperationAttr::get(context,
                                       mlir::StringAttr::get(context, name),
                                       mlir::DictionaryAttr::get(context));
}

//===----------------------------------------------------------------------===//
// Binding attributes
//===----------------------------------------------------------------------===//

/// Whether `expr` is a `DeclRefNode` written exactly `__mlir_attr`.
static bool isMLIRAttrName(const ExprNode *expr) {
  // The match is on spelling alone, without name lookup. A null base counts as no match, so
  // callers can pass the base of a subscript or member as it is.
  const auto *ref = llvm::dyn_cast_if_present<DeclRefNode>(expr);
  return ref && ref->name.name == "__mlir_attr";
}

/// The value of the keyword operand `expr`. The `__mlir_attr` forms are
/// parsed here by their written name, so that an untyped attribute (a unit,
/// an array) reaches the operation as written rather than wrapped as a
/// compile-time value. Null after a report, or for an empty member name.
static mlir::Attribute emitAttributeValue(const ExprNode *expr,
                                          IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  if (const auto *subscript = llvm::dyn_cast<SubscriptNode>(expr);
      subscript && isMLIRAttrName(subscript->base)) {
    // The subscript form `__mlir_attr[...]` is first flattened to one text, with its operands
    // substituted, and then parsed as a whole. An empty text ends the binding here and never
    // reaches the parser.
    std::string text = substituteMLIRMagic(*subscript, emitter);
    if (text.empty())
      return {};
    return parseMLIRAttrFromStringWithError(text, subscript->getLoc(), state);
  }
  if (const auto *member = llvm::dyn_cast<AttributeRefNode>(expr);
      member && isMLIRAttrName(member->base)) {
    // In the member form the written name itself is the attribute's text, so there is nothing to
    // substitute.
    if (member->attr.name.empty())
      return {};
    return parseMLIRAttrFromStringWithError(member->attr.name, member->getLoc(),
                                            state);
  }
  // Any other expression must be a compile-time value, such as a parameter or a type. Its
  // attribute may still have a deferred type, which `emitMLIROperatorCall` detects through
  // `isDeferredValue`.
  return emitter.emitExprPValue(expr, EC_MLIRMagic).get();
}

// Turns the keyword operands of a subscript into a new operation value with a filled dictionary.
// For example, `__mlir_op.name[_type=T, value=V]` yields the entries `_type` and `value`. Names
// with a leading underscore that the call treats specially are stored like the others and told
// apart only in `emitMLIROperatorCall`. The first bad operand ends the binding with a null result.
mlir::TypedAttr Q::BROX::LIT::bindAttributesToMLIROperatorCall(
    const SubscriptNode &node, UnboundMLIROperationAttr operation,
    IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  llvm::SMLoc sloc = node.getLoc();
  // Attributes are bound in one subscript. A second subscript after a non-empty one is refused, so
  // there is no question of merging or overriding entries.
  if (!operation.getAttrs().empty()) {
    state.emitError(sloc, "operation already has attributes")
        << node.getRange();
    return {};
  }

  llvm::SmallVector<mlir::NamedAttribute, 4> attributes;
  // Where each name was bound first: a second binding would silently
  // collapse in the dictionary.
  llvm::SmallDenseMap<mlir::StringAttr, const Operand *, 4> seen;
  for (const Operand &operand : node.operands) {
    // The range runs from the keyword to the end of its value, so a report underlines the whole
    // `name=value`.
    Q::SourceRange range(operand.loc, operand.expr->getRange().getEnd());
    if (operand.unpackStyle != ArgUnpackStyle::kKeyword) {
      // The diagnostic is held in a variable so that the hint and the range can still be added to
      // it before it goes out.
      ZarnInflightDiag diag =
          state.emitError(sloc, "attribute spec requires a keyword parameter");
      // Writing `name: value` in a subscript parses as a slice, with the name as lower bound and
      // the value as upper bound. That shape alone gets the hint and a fix-it that turns the colon
      // into `=`. A slice with a second colon, as in `a:b:c`, or one without an upper bound gets
      // the plain error.
      if (const auto *slice = llvm::dyn_cast<SliceLiteralNode>(operand.expr))
        if (const auto *name =
                llvm::dyn_cast_if_present<DeclRefNode>(slice->lower);
            name && slice->upper && !slice->secondColonLoc.isValid())
          diag << "; did you mean '" << name->name.name << "=...'?"
               << Q::FixIt::replaceToken(slice->firstColonLoc, "=");
      diag << range;
      return {};
    }
    // The name is checked before the value is emitted, so a duplicate is reported without
    // evaluating its expression.
    if (!seen.try_emplace(operand.name, &operand).second) {
      state.emitError(operand.loc, "duplicate attribute '")
          << operand.name.getValue() << "'" << range;
      return {};
    }
    mlir::Attribute value = emitAttributeValue(operand.expr, emitter);
    if (!value)
      return {};
    // The canonical form is stored, so that sugar in the way a value was written does not become
    // part of the operation's attributes.
    attributes.emplace_back(operand.name, getCanonicalAttr(value));
  }
  // Attributes are immutable and uniqued in the context, so binding creates a new value and leaves
  // `operation` as it was.
  return UnboundMLIROperationAttr::get(
      state.getContext(), operation.getName(),
      mlir::DictionaryAttr::get(state.getContext(), attributes));
}

//===----------------------------------------------------------------------===//
// Result types
//===----------------------------------------------------------------------===//

/// The symbol of the struct a type names, or null.
static mlir::SymbolRefAttr getStructSymbol(mlir::Type type) {
  // Sugar is stripped first, so an alias of a struct gives the same symbol as the struct itself. A
  // null type, or one that is not a struct, gives a null symbol.
  if (auto structType =
          llvm::dyn_cast_if_present<LIT::StructType>(SugarAttr::strip(type)))
    return structType.getSymbol();
  return {};
}

// Reads the value of `_type` into result types. A tuple type gives one result for each element,
// and another type gives exactly one. The types are appended to `types`, which may already hold
// some of a tuple's elements when failure is returned, so a caller must drop the list then. Each
// failure has been reported at `loc`.
mlir::LogicalResult Q::BROX::LIT::decodeMLIRResultTypes(
    mlir::TypedAttr value, llvm::SMLoc loc, IREmitter &emitter,
    llvm::SmallVectorImpl<mlir::Type> &types, bool &deferred) {
  SharedState &state = emitter.getSharedState();
  value = getCanonicalAttr(value);
  mlir::Type valueType = SugarAttr::strip(value.getType());

  // A type that is itself deferred cannot be taken apart yet. Only the flag is set and nothing is
  // appended to `types`.
  if (isTypeExpr(value) && getMLIREscapeKind(ASTType(value).getMlirType()) ==
                               MLIREscapeKind::DeferredType) {
    deferred = true;
    return mlir::success();
  }

  // Only a struct named like the tuple is looked up against it: without
  // builtins there may be no tuple to find, and looking reports that.
  if (auto meta = llvm::dyn_cast<StructMetaType>(valueType);
      meta && meta.getSymbol().getLeafReference().getValue() == "Tuple") {
    mlir::SymbolRefAttr tupleSymbol = getStructSymbol(
        state.lookupBuiltinType("Tuple", emitter.getDecl(), loc).getMlirType());
    // The whole symbol is compared, not just its last part. A user's own struct called `Tuple` in
    // another module therefore falls through and is treated as a single result type.
    if (tupleSymbol && meta.getSymbol() == tupleSymbol) {
      // A tuple type value lists its element types in its first parameter;
      // one that does not (still generic, a variadic parameter) names no
      // element types that could be results.
      auto tuple = llvm::dyn_cast_if_present<LIT::StructType>(
          SugarAttr::strip(ASTType(value).getMlirType()));
      llvm::ArrayRef<mlir::TypedAttr> params =
          tuple ? tuple.getParamValues() : llvm::ArrayRef<mlir::TypedAttr>();
      // The tuple struct is expected to carry exactly two parameters, the first being the list of
      // elements. With any other shape `elements` stays null and the error below is given.
      auto elements = params.size() == 2
                          ? llvm::dyn_cast<ParamListAttr>(params.front())
                          : ParamListAttr();
      if (!elements) {
        state.emitError(loc, "value in _type tuple is not a type");
        return mlir::failure();
      }
      // Element order becomes result order: a tuple of `A` and `B` makes `A` the type of result 0
      // and `B` that of result 1. An empty list appends nothing and so stands for an operation
      // without results.
      for (mlir::TypedAttr element : elements.getValues()) {
        if (!isTypeExpr(element)) {
          state.emitError(loc, "value in _type tuple is not a type");
          return mlir::failure();
        }
        types.push_back(ASTType(element).getMlirType());
      }
      return mlir::success();
    }
  }

  // Reached for values that are not the library's tuple. A compile-time value such as a number is
  // not a type and is refused here.
  if (!isTypeExpr(value)) {
    state.emitError(loc, "_type value is not a type");
    return mlir::failure();
  }
  types.push_back(ASTType(value).getMlirType());
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// The call
//===----------------------------------------------------------------------===//

namespace {

/// The properties of an operation not created yet, made and destroyed by
/// the operation's own hooks, so that members with constructors (attribute
/// handles, arrays) start out valid.
class PropertiesStorage {
public:
  // Picks the storage and has the operation construct its properties there. An operation without
  // properties leaves `data` null, so `get` returns a null pointer and the destructor has nothing
  // to destroy.
  explicit PropertiesStorage(mlir::OperationName name) : name(name) {
    size = name.getOpPropertyByteSize();
    if (size == 0)
      return;
    if (size_t(size) > sizeof(inlineStorage)) {
      // The size is rounded up to whole `max_align_t` units, which also gives the block the
      // strictest fundamental alignment. With 16-byte units, 41 bytes become (41 + 15) / 16 = 3
      // units, or 48 bytes, while 40 bytes still fit the inline buffer.
      heapStorage = std::make_unique<std::max_align_t[]>(
          (size_t(size) + sizeof(std::max_align_t) - 1) /
          sizeof(std::max_align_t));
      data = heapStorage.get();
    } else {
      data = inlineStorage;
    }
    // A null `init` asks for default-constructed properties, since there is no existing operation
    // to copy from.
    name.initOpProperties(get(), /*init=*/nullptr);
  }
  // `data` may point into this object's own inline buffer. A copy would point into the source
  // object, and both destructors would destroy the same properties.
  PropertiesStorage(const PropertiesStorage &) = delete;
  PropertiesStorage &operator=(const PropertiesStorage &) = delete;
  ~PropertiesStorage() {
    // The properties are destroyed before the members are released, so the heap block, if there is
    // one, is still alive while the hook runs.
    if (data)
      name.destroyOpProperties(get());
  }

  int getSize() const { return size; }
  mlir::OpaqueProperties get() const { return mlir::OpaqueProperties(data); }

private:
  mlir::OperationName name;
  int size = 0;
  void *data = nullptr;
  alignas(std::max_align_t) std::byte inlineStorage[40];
  std::unique_ptr<std::max_align_t[]> heapStorage;
};

} // namespace

/// Whether the attribute `value` waits for parameters.
static bool isDeferredValue(mlir::Attribute value) {
  // An untyped attribute, such as an array, has no type that could be deferred and so counts as
  // ready.
  auto typed = llvm::dyn_cast<mlir::TypedAttr>(value);
  return typed && llvm::isa<DeferredType>(SugarAttr::strip(typed.getType()));
}

/// The result types of `state` inferred by the registered operation
/// `name`; failure without a report of its own beyond MLIR's conversion
/// message.
static mlir::LogicalResult
inferResultTypes(mlir::RegisteredOperationName name,
                 mlir::OperationState &state,
                 llvm::SmallVectorImpl<mlir::Type> &types) {
  // An operation declared to have no results needs no inference, and `types` stays empty. This
  // must come before the interface check, because such an operation may not implement the
  // interface.
  if (name.hasTrait<mlir::OpTrait::ZeroResults>())
    return mlir::success();
  auto *inference = name.getInterface<mlir::InferTypeOpInterface>();
  if (!inference)
    return mlir::failure();
  mlir::MLIRContext *context = state.getContext();
  mlir::DictionaryAttr attributes = state.attributes.getDictionary(context);
  PropertiesStorage properties(name);
  // Properties are filled only when there are attributes to convert. Otherwise inference sees the
  // default-constructed ones.
  if (properties.getSize() != 0 && !state.attributes.empty()) {
    auto emitError = [&] {
      return mlir::emitError(state.location)
             << " failed properties conversion while building "
             << name.getStringRef() << " with `" << attributes << "`: ";
    };
    if (mlir::failed(name.setOpPropertiesFromAttribute(name, properties.get(),
                                                       attributes, emitError)))
      return mlir::failure();
  }
  // Inference runs before the operation exists, so it is given the parts of `state` separately:
  // operands, attributes, properties and regions. Regions therefore have to be added to the state
  // before this is called.
  if (mlir::failed(inference->inferReturnTypes(
          context, state.location, state.operands, attributes, properties.get(),
          state.regions, types)))
    return mlir::failure();
  // A null type among the inferred ones counts as failure, so callers can use each type without
  // checking it. An empty list passes.
  return mlir::success(llvm::all_of(types, [](mlir::Type t) { return t; }));
}

/// The region body declared under `name` in the emitter's declaration,
/// taken out of its `lit.unbound_region`; null after a report at `loc`.
static std::unique_ptr<mlir::Region>
takeRegionBody(mlir::StringAttr name, llvm::SMLoc loc, IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  // Parents are not searched, so a region has to be declared in the same declaration as the call
  // that uses it. More than one match is refused below, just like none.
  DeclLookupResult found =
      state.lookupAndResolveDecl(name.getValue(), loc, &emitter.getDecl(),
                                 /*lookInParents=*/false,
                                 /*resolveAllFound=*/true);
  UnboundRegionOp unbound;
  if (found.isFound() && found.getDecls().size() == 1)
    unbound = found.getDecls().front()->getOpAs<UnboundRegionOp>();
  if (!unbound) {
    state.emitError(
        loc,
        "MLIR operation region reference did not resolve to a region body");
    return nullptr;
  }
  auto region = std::make_unique<mlir::Region>();
  // The blocks move into the new region and leave the placeholder's region empty, which is why
  // `unbound` can be erased afterwards without losing the body.
  region->takeBody(unbound.getRegion());
  // The body is handed over once: the name no longer denotes a region.
  found.getDecls().front()->replaceValue(
      mlir::TypedAttr(mlir::BoolAttr::get(state.getContext(), false)));
  unbound.erase();
  return region;
}

/// The constant each operand of `op` is defined as, or null.
static llvm::SmallVector<mlir::Attribute, 4>
getConstantOperands(mlir::Operation *op) {
  // The list runs parallel to the operands, with a null entry for each one that is not a constant.
  // This is the form MLIR folders expect, so entries must not be skipped.
  llvm::SmallVector<mlir::Attribute, 4> constants;
  for (mlir::Value operand : op->getOperands()) {
    mlir::Attribute constant;
    (void)mlir::matchPattern(operand, mlir::m_Constant(&constant));
    constants.push_back(constant);
  }
  return constants;
}

/// The value of the one result of `op`, folded when its folder gives a
/// value defined elsewhere or a constant; null after a report.
static AnyValue foldSingleResult(mlir::Operation *op, mlir::StringRef opName,
                                 const CallNode &node, IREmitter &emitter) {
  // The operation is kept, and its own result returned, whenever folding fails, gives no separate
  // value, or gives an attribute without a type. Only a usable replacement leads to its erasure.
  mlir::Value result = op->getResult(0);
  llvm::SmallVector<mlir::OpFoldResult, 1> folded;
  if (mlir::failed(op->fold(getConstantOperands(op), folded)) ||
      folded.size() != 1)
    return SRValue(result);
  CValue value;
  if (auto folderValue = llvm::dyn_cast<mlir::Value>(folded.front())) {
    // Folded in place: the operation is its own value and stays.
    if (folderValue == result)
      return SRValue(result);
    value = SRValue(folderValue);
  } else if (auto constant = llvm::dyn_cast<mlir::TypedAttr>(
                 llvm::cast<mlir::Attribute>(folded.front()))) {
    value = PValue(constant);
  } else {
    return SRValue(result);
  }
  ASTType foldedType = value.getRValueType();
  // The check comes before the erasure because `result` belongs to `op`, and its type is needed
  // both for the comparison and for the message.
  if (!foldedType.isEqualCanon(result.getType())) {
    emitter.getSharedState().emitError(node.getLoc(), "'")
        << opName << "' operation folded to result type " << foldedType
        << " but we expected it to be " << ASTType(result.getType())
        << node.getRange();
    return {};
  }
  // The operation was just created and nothing uses its result yet, so it can go once `value`
  // stands in for it. If adding a constant zero to `x` folds to `x`, the addition disappears and
  // `x` is returned.
  op->erase();
  return value;
}

AnyValue Q::BROX::LIT::emitMLIROperatorCall(const CallNode &node,
                                            UnboundMLIROperationAttr operation,
                                            ExprDest &dest,
                                            IREmitter &emitter) {
  // Without a builder there is no insertion point, as when a parameter expression is evaluated, so
  // no operation can be created.
  if (!emitter.hasBuilder())
    return emitter.emitErrorForDynamicValueInParameter(&node);
  SharedState &state = emitter.getSharedState();
  mlir::MLIRContext *context = state.getContext();
  llvm::SMLoc cloc = node.getLoc();
  mlir::StringAttr opName = operation.getName();
  mlir::DictionaryAttr dictionary = operation.getAttrs();

  // Every operand is emitted before anything of the operation is built.
  llvm::SmallVector<mlir::Value, 4> operands;
  for (const Operand &operand : node.operands) {
    if (operand.unpackStyle != ArgUnpackStyle::kPositional) {
      state.emitError(operand.loc,
                      "MLIR operators only support positional arguments")
          << Q::SourceRange(operand.loc, operand.expr->getRange().getEnd());
      return {};
    }
    SRValue value = emitter.emitExprSRValue(operand.expr, EC_MLIRMagic);
    if (!value)
      return {};
    // Operands are brought to their canonical types. MLIR compares types by identity, so a sugared
    // spelling would count as different from the plain type that the operation expects.
    mlir::Value rebound = emitter.emitRebindOpIfNeeded(
        value.get(), getCanonicalType(value.get().getType()),
        operand.expr->getLoc());
    if (!rebound)
      return {};
    operands.push_back(rebound);
  }

  mlir::OperationState opState(state.translateLocation(cloc), opName);
  bool typesGiven = false;
  bool deferred = false;
  // Three cases follow. Without `_type` the results are inferred further down; with `None` the
  // operation has no results and `types` stays empty; any other value is decoded into result
  // types.
  if (mlir::Attribute given = dictionary.get("_type")) {
    typesGiven = true;
    if (given != state.getNoneAttr()) {
      auto typed = llvm::dyn_cast<mlir::TypedAttr>(given);
      if (!typed) {
        state.emitError(cloc, "unknown _type value");
        return {};
      }
      if (mlir::failed(decodeMLIRResultTypes(typed, cloc, emitter,
                                             opState.types, deferred)))
        return {};
    }
  }
  for (mlir::Type type : opState.types)
    if (llvm::isa<DeferredType>(SugarAttr::strip(type)))
      llvm::report_fatal_error("Deferred type is not allowed in return");
  // One deferred part is enough to defer the whole operation, be it the `_type` value, an
  // attribute or a single result type.
  deferred = deferred ||
             llvm::any_of(dictionary,
                          [](mlir::NamedAttribute entry) {
                            return isDeferredValue(entry.getValue());
                          }) ||
             llvm::any_of(opState.types, isMLIRDeferredType);
  // The name is switched before any attribute is added, since the attribute names of `DeferredOp`
  // are looked up through `opState.name` below. `opName` keeps the real name for messages and for
  // the lookup of the registered operation.
  if (deferred)
    opState.name = mlir::OperationName(DeferredOp::getOperationName(), context);
  opState.addOperands(operands);

  mlir::NamedAttrList deferredAttrs;
  mlir::Attribute properties;
  // `_type`, `_region` and `_properties` steer the construction and are not passed on as ordinary
  // attributes. Dictionary keys are unique, so at most one region can be attached this way.
  for (mlir::NamedAttribute entry : dictionary) {
    llvm::StringRef key = entry.getName().getValue();
    if (key == "_type")
      continue;
    if (key == "_region") {
      auto regionName = llvm::dyn_cast<mlir::StringAttr>(entry.getValue());
      if (!regionName) {
        state.emitError(cloc, "MLIR operation region must be a region "
                              "reference");
        return {};
      }
      std::unique_ptr<mlir::Region> region =
          takeRegionBody(regionName, cloc, emitter);
      if (!region)
        return {};
      opState.addRegion(std::move(region));
      continue;
    }
    // Held back because a real operation can take its properties only after it has been created,
    // while a deferred one stores them as an attribute.
    if (key == "_properties") {
      properties = entry.getValue();
      continue;
    }
    if (deferred)
      deferredAttrs.push_back(entry);
    else
      opState.attributes.push_back(entry);
  }
  if (deferred) {
    // The deferred operation records the real name and packs the user's attributes into a single
    // dictionary, so they are not mixed with its own attributes.
    opState.addAttribute(DeferredOp::getOpNameAttrName(opState.name), opName);
    opState.addAttribute(DeferredOp::getOpAttrsAttrName(opState.name),
                         deferredAttrs.getDictionary(context));
    if (properties)
      opState.addAttribute(DeferredOp::getOpPropertiesAttrName(opState.name),
                           properties);
  }

  auto quotedName = [&] { return ("'" + opName.getValue() + "'").str(); };
  std::optional<mlir::RegisteredOperationName> registered =
      mlir::RegisteredOperationName::lookup(opName.getValue(), context);
  if (!typesGiven) {
    auto unableToInfer = [&] {
      state.emitError(cloc, "unable to infer result type from MLIR operation " +
                                quotedName())
          << node.getRange();
      return AnyValue();
    };
    // An operation that is not registered offers no inference, so its call has to spell out
    // `_type`, even if only as `None`.
    if (!registered ||
        mlir::failed(inferResultTypes(*registered, opState, opState.types)))
      return unableToInfer();
    // The limit applies to inferred results only. Several results are accepted when `_type` lists
    // them in a tuple.
    if (opState.types.size() >= 2) {
      state.emitError(cloc,
                      "cannot use operations with multiple inferred results "
                      "(yet) " +
                          quotedName())
          << node.getRange();
      return {};
    }
  }

  for (mlir::Type type : opState.types)
    if (!ASTType(type).isRegisterPassable(cloc, state)) {
      // The message starts empty so that the type can be streamed in first.
      state.emitError(cloc, "")
          << ASTType(type)
          << " cannot be returned directly from __mlir_op as it is not a "
             "'RegisterPassable' types";
      return {};
    }

  // An operation name that is not registered may carry no dialect, so the dialect is also looked
  // up by namespace, the part before the first dot. For `foo.bar` that is `foo`. If neither finds
  // one, the call goes on only when the context allows unregistered dialects.
  mlir::Dialect *dialect = opState.name.getDialect();
  if (!dialect)
    dialect = context->getLoadedDialect(opState.name.getDialectNamespace());
  if (!dialect && !context->allowsUnregisteredDialects()) {
    state.emitError(cloc, "use of unregistered MLIR operation '" +
                              opState.name.getStringRef() + "'")
        << node.getRange();
    return {};
  }

  // The names are noted before creation so that the check below covers just what was passed in,
  // not what the operation adds by itself.
  llvm::SmallVector<mlir::StringAttr, 4> given;
  for (mlir::NamedAttribute entry : opState.attributes)
    given.push_back(entry.getName());
  mlir::Operation *op = emitter.getBuilder().create(opState);

  llvm::ArrayRef<mlir::StringAttr> inherent = op->getName().getAttributeNames();
  // A misspelled name would otherwise stay on the operation as an extra attribute without a
  // report. For a deferred operation the names checked are those of `DeferredOp`, because the
  // user's attributes sit inside its dictionary.
  for (mlir::StringAttr attrName : given)
    if (!llvm::is_contained(inherent, attrName)) {
      state.emitError(cloc, "attribute '" + attrName.getValue() +
                                "' is not an inherent attribute of '" +
                                op->getName().getStringRef() + "'");
      return {};
    }

  // The deferred case has already stored `properties` as an attribute above.
  if (properties && !deferred) {
    auto emitError = [&] { return op->emitError(); };
    if (mlir::failed(op->setPropertiesFromAttribute(properties, emitError))) {
      state.emitError(cloc, "cannot set property");
      return {};
    }
  }

  if (!op->hasTrait<mlir::OpTrait::IsTerminator>()) {
    std::string lastMessage;
    mlir::LogicalResult verified = mlir::success();
    {
      // Diagnostics of other threads sharing the context pass on.
      Q::DiagnosticHandler handler(context, /*onlyCurrentThread=*/true);
      // The handler collects what the verifier emits, and the last message is quoted in the report
      // below. Its scope ends before that report is made.
      verified = mlir::verify(op, /*verifyRecursively=*/true);
      if (!handler.diagnostics.empty())
        lastMessage = handler.diagnostics.back().str();
    }
    if (mlir::failed(verified)) {
      state.emitError(cloc, "MLIR verification error: " + lastMessage);
      return {};
    }
  }

  // A single result is tried for folding before delivery. The call to `deliverMLIROpResults` below
  // is therefore reached with no results or with at least two.
  if (op->getNumResults() == 1)
    return emitter.emitResult(foldSingleResult(op, opName, node, emitter),
                              &node, dest);
  return deliverMLIROpResults(op, node, dest, emitter);
}

// Maps the number of results to one value: none becomes `None`, one is passed through without
// folding, and several are packed into the library's tuple.
AnyValue Q::BROX::LIT::deliverMLIROpResults(mlir::Operation *op,
                                            const ExprNode &node,
                                            ExprDest &dest,
                                            IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  switch (op->getNumResults()) {
  case 1:
    return emitter.emitResult(SRValue(op->getResult(0)), &node, dest);
  case 0:
    return emitter.emitResult(PValue(state.getNoneAttr()), &node, dest);
  default:
    break;
  }
  ASTType tuple =
      state.lookupBuiltinType("Tuple", emitter.getDecl(), node.getLoc());
  // The error type means the lookup failed, so there is no struct whose constructor could be
  // called.
  if (tuple.isTypeCheckErrorType())
    return {};
  // `dest` is moved into the operands and must not be used after this point; the constructor call
  // delivers the value to it.
  CallOperands operands(CallSyntax::kTypeCall, &node, std::move(dest));
  for (mlir::Value result : op->getResults())
    operands.add({}, {SRValue(result), &node}, ArgUnpackStyle::kPositional);
  // The tuple is named without parameters and the results are passed in order, which leaves the
  // element types to be worked out from the operands.
  return emitter.emitConstructorCall(tuple.getWithoutParameters(state),
                                     std::move(operands));
}
