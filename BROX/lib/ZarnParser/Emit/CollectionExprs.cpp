//===- CollectionExprs.cpp - Collections and tuples -----------------------===//
//
// Parentheses, list, dictionary and set literals, tuples and tuple patterns.
// Collection literals pick no type of their own: each becomes an initializer
// value that a constructor call of the expected type consumes. A tuple is a
// tuple of places when all its elements are places, else a "Tuple" value.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/Emit/DLValues.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Parentheses
//===----------------------------------------------------------------------===//

AnyValue ParenNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  return emitter.emitExpr(subExpr, dest);
}

ExprNode::ELVIITResult
ParenNode::emitLValueIfImplicitlyTyped(IREmitter &emitter,
                                       PatternDeclKind patternKind,
                                       bool isAssignmentTarget) const {
  return subExpr->emitLValueIfImplicitlyTyped(emitter, patternKind,
                                              isAssignmentTarget);
}

mlir::LogicalResult
ParenNode::emitDestructuringPValue(PValue toBind, IREmitter &emitter) const {
  return subExpr->emitDestructuringPValue(toBind, emitter);
}

//===----------------------------------------------------------------------===//
// Collection literals
//===----------------------------------------------------------------------===//

/// The operands of a literal: a constructor call whose type is chosen
/// later, so its own destination stays unspecified.
static CallOperands makeLiteralOperands(const ExprNode *node) {
  return CallOperands(CallSyntax::kTypeCall, node,
                      ExprDest(EC_CollectionLiteral));
}

/// `value`, or an owned copy of it when it names a place whose type is
/// copied only explicitly: the literal takes its elements, so writing a
/// variable in it hands over a copy, made where the element is reached. A
/// place of an implicitly copied type is left to the call, which copies it;
/// one of a type that cannot be copied keeps its refusal there.
static AnyValue copyExplicitlyCopyablePlace(AnyValue value,
                                            const ExprNode *element,
                                            IREmitter &emitter) {
  CValue place = value.getIfCValue();
  if (!place || place.isKindIn(VariantValueStorageBase::kRValueKinds) ||
      !emitter.hasBuilder())
    return value;
  SharedState &state = emitter.getSharedState();
  llvm::SMLoc loc = element->getLoc();
  const ASTDecl *scope = &emitter.getDecl();
  ASTType type = place.getRValueType();
  if (!type || type.isTrivial(loc, state) ||
      type.isImplicitlyCopyable(loc, state, scope) ||
      !type.isExplicitlyCopyable(loc, state, scope))
    return value;
  // A getter's value is read first: one it hands out owned needs no copy.
  if (DLValue deferred = place.getIfDLValue()) {
    ExprDest readDest(EC_CollectionLiteral);
    place = deferred->emitLoad(readDest, emitter);
    if (readDest.isSpecified())
      readDest.resetForError(emitter);
    if (!place)
      return {};
    if (place.isKindIn(VariantValueStorageBase::kRValueKinds))
      return AnyValue(place);
  }
  CallOperands operands(CallSyntax::kImplicitCopy, element,
                        ExprDest(EC_CollectionLiteral));
  operands.add(mlir::StringAttr::get(state.getContext(), "copy"),
               {AnyValue(place), element}, ArgUnpackStyle::kKeyword);
  CValue copy = emitter.emitConstructorCall(type, std::move(operands));
  if (!copy)
    return {};
  return AnyValue(
      emitter.emitMRValue({AnyValue(copy), element}, EC_CollectionLiteral));
}

/// `value`, or, when `element` transfers a place with `^`, the value moved
/// out of that place into a temporary: the place gives up its value where
/// the literal reaches it, not where the literal is built, so an element
/// after it that reads the place reads a moved value.
static AnyValue takeTransferredPlace(AnyValue value, const ExprNode *element,
                                     IREmitter &emitter) {
  MRValue owned = value.getIfMRValue();
  if (!owned || !emitter.hasBuilder() ||
      element->getWithoutParens()->getKind() != ExprNode::kTransfer)
    return value;
  VarDeclOp temp =
      emitter.emitVarDecl("anonymous*", CValue(owned).getRValueType(),
                          element->getLocation(emitter), VarDeclKind::synth);
  if (!temp)
    return {};
  ExprDest tempDest(LValue(MLValue(temp.getResult())), EC_CollectionLiteral);
  if (!emitter.emitRValue({value, element}, tempDest)) {
    if (tempDest.isSpecified())
      tempDest.resetForError(emitter);
    return {};
  }
  return AnyValue(MRValue(temp.getResult()));
}

/// The value of the literal's element `element`, as the literal takes it.
static AnyValue emitLiteralElement(const ExprNode *element,
                                   IREmitter &emitter) {
  AnyValue value = emitter.emitExpr(element, EC_CollectionLiteral);
  if (!value)
    return {};
  return copyExplicitlyCopyablePlace(
      takeTransferredPlace(std::move(value), element, emitter), element,
      emitter);
}

/// The operands of `elements`, emitted in order, each noted in `order`;
/// none at the first element that fails, with the later ones not emitted.
static std::optional<CallOperands>
emitLiteralElements(const ExprNode *node, llvm::ArrayRef<ExprNode *> elements,
                    IREmitter &emitter, OperandOrderTracker &order) {
  CallOperands operands = makeLiteralOperands(node);
  for (const ExprNode *element : elements) {
    AnyValue value = emitLiteralElement(element, emitter);
    if (!value)
      return std::nullopt;
    operands.add(mlir::StringAttr(), {std::move(value), element},
                 ArgUnpackStyle::kPositional);
    order.noteEmitted();
  }
  return operands;
}

/// The list initializer of `elements`, emitted in order; null at the first
/// element that fails, with the later ones not emitted.
static AnyValue emitListLiteral(const ExprNode *node,
                                llvm::ArrayRef<ExprNode *> elements,
                                IREmitter &emitter) {
  OperandOrderTracker order(emitter);
  std::optional<CallOperands> operands =
      emitLiteralElements(node, elements, emitter, order);
  if (!operands)
    return {};
  // The literal owns its elements: each is copied as it is reached.
  order.apply(operands->getOperands());
  if (mlir::failed(order.readChangedPlaces(operands->getOperands())))
    return {};
  return AnyValue(InitializerUValue::create(
      InitializerUValue::Syntax::ListLiteral, std::move(*operands)));
}

AnyValue ListLiteralNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  return emitter.emitResult(emitListLiteral(this, exprs, emitter), this, dest);
}

AnyValue DictLiteralNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  if (entries.empty())
    llvm::report_fatal_error("empty syntax doesn't turn into dict literal");
  llvm::SmallVector<ExprNode *, 6> keys;
  llvm::SmallVector<ExprNode *, 6> values;
  for (const Entry &entry : entries) {
    if (!entry.first) {
      emitter.getSharedState().emitError(
          entry.second->getLoc(),
          "TODO: unpack emission in dict literal not supported yet")
          << entry.second->getRange();
      return {};
    }
    keys.push_back(entry.first);
    values.push_back(entry.second);
  }
  // Every key is evaluated before any value; both halves are emitted even
  // when the keys fail, so that each reports its own errors.
  OperandOrderTracker order(emitter);
  std::optional<CallOperands> keyOperands =
      emitLiteralElements(this, keys, emitter, order);
  std::optional<CallOperands> valueOperands =
      emitLiteralElements(this, values, emitter, order);
  if (!keyOperands || !valueOperands)
    return {};
  // A key is copied as it is reached when later keys or the values change
  // it, and so is a value.
  llvm::SmallVector<OperandValue, 12> all(keyOperands->getOperands());
  llvm::append_range(all, valueOperands->getOperands());
  order.apply(all);
  if (mlir::failed(order.readChangedPlaces(all)))
    return {};
  llvm::MutableArrayRef<OperandValue> halves[] = {keyOperands->getOperands(),
                                                  valueOperands->getOperands()};
  size_t next = 0;
  for (llvm::MutableArrayRef<OperandValue> half : halves)
    for (OperandValue &operand : half)
      operand = all[next++];
  AnyValue keyList(InitializerUValue::create(
      InitializerUValue::Syntax::ListLiteral, std::move(*keyOperands)));
  AnyValue valueList(InitializerUValue::create(
      InitializerUValue::Syntax::ListLiteral, std::move(*valueOperands)));
  CallOperands operands = makeLiteralOperands(this);
  operands.add(mlir::StringAttr(), {std::move(keyList), this},
               ArgUnpackStyle::kPositional);
  operands.add(mlir::StringAttr(), {std::move(valueList), this},
               ArgUnpackStyle::kPositional);
  AnyValue literal(InitializerUValue::create(
      InitializerUValue::Syntax::DictLiteral, std::move(operands)));
  return emitter.emitResult(std::move(literal), this, dest);
}

AnyValue SetInitLiteralNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  CallOperands operands = makeLiteralOperands(this);
  OperandOrderTracker order(emitter);
  // A literal with a named entry is only ever the initializer of its
  // type, whose call takes the entries; any other may be a set, which owns
  // its elements as a list does.
  bool initializerOnly = llvm::any_of(
      entries, [](const Entry &entry) { return entry.first != nullptr; });
  for (const Entry &entry : entries) {
    mlir::StringAttr keyword;
    if (entry.first) {
      const auto *name = llvm::dyn_cast<DeclRefNode>(entry.first);
      if (!name) {
        state.emitError(entry.first->getLoc(),
                        "expected identifier in initializer list");
        return {};
      }
      keyword = mlir::StringAttr::get(state.getContext(), name->name.name);
    }
    AnyValue value = initializerOnly
                         ? emitter.emitExpr(entry.second, EC_CollectionLiteral)
                         : emitLiteralElement(entry.second, emitter);
    if (!value)
      return {};
    operands.add(keyword, {std::move(value), entry.second},
                 keyword ? ArgUnpackStyle::kKeyword
                         : ArgUnpackStyle::kPositional);
    order.noteEmitted();
  }
  // The literal owns its entries: each is copied as it is reached.
  order.apply(operands.getOperands());
  if (mlir::failed(order.readChangedPlaces(operands.getOperands())))
    return {};
  AnyValue literal(InitializerUValue::create(
      InitializerUValue::Syntax::SetInitLiteral, std::move(operands)));
  return emitter.emitResult(std::move(literal), this, dest);
}

//===----------------------------------------------------------------------===//
// Tuples
//===----------------------------------------------------------------------===//

/// The element types of a "Tuple" type, or none when its first binding is
/// not a concrete list. `message` names the broken invariant of a "Tuple"
/// without its two bindings.
static std::optional<llvm::SmallVector<mlir::Type, 4>>
getTupleElementTypes(ASTType tuple, const char *message) {
  llvm::ArrayRef<mlir::TypedAttr> bindings = tuple.getParamBindings();
  if (bindings.size() != 2)
    llvm::report_fatal_error(message);
  auto list = llvm::dyn_cast_if_present<ParamListAttr>(
      SugarAttr::strip(bindings.front()));
  if (!list)
    return std::nullopt;
  llvm::SmallVector<mlir::Type, 4> types;
  for (mlir::TypedAttr value : list.getValues())
    types.push_back(ASTType(value).getMlirType());
  return types;
}

/// Whether `type`, without its parameters, is the builtin "Tuple".
static bool isTupleType(ASTType type, ASTType tuple, SharedState &state) {
  ASTType bare = type.getWithoutParameters(state);
  return bare && bare.isEqualCanon(tuple.getWithoutParameters(state));
}

/// The tuple of places `elements` stand for, delivered to `dest`; null when
/// the "Tuple" of their types cannot be formed.
static AnyValue emitTupleOfPlaces(llvm::ArrayRef<ASTExprAnd<AnyValue>> elements,
                                  const TupleNode *node, ExprDest &dest,
                                  IREmitter &emitter) {
  llvm::SmallVector<mlir::Type, 4> types;
  for (const ASTExprAnd<AnyValue> &element : elements)
    types.push_back(element.ir.getIfLValue().getRValueType().getMlirType());
  ASTType tuple = emitter.getBuiltinTupleInstantiation(node->getLoc(), types);
  if (!tuple || tuple.isTypeCheckErrorType())
    return {};
  DLValue places(Q::RCRef<BaseDLValue>(
      Q::RCRef<TupleDLValue>::create(elements, tuple, node)));
  return emitter.emitResult(AnyValue(CValue(places)), node, dest);
}

/// Asks each element whether it is a place without emitting the rest: a
/// tuple of places, or the node to emit the ordinary way (this one, or one
/// in which the elements already emitted are synthetic nodes).
static ExprNode::ELVIITResult
emitSpeculatively(const TupleNode *node, ExprDest &dest, IREmitter &emitter) {
  llvm::SmallVector<ExprNode::ELVIITResult, 4> results;
  bool allPlaces = true;
  bool anyChanged = false;
  for (ExprNode *element : node->exprs) {
    ExprNode::ELVIITResult result = element->emitLValueIfImplicitlyTyped(
        emitter, dest.getPatternDeclKind(), /*isAssignmentTarget=*/false);
    if (const auto *value = std::get_if<AnyValue>(&result)) {
      if (!*value)
        return AnyValue();
      if (!value->isKindIn(AnyValue::kLValueKinds))
        allPlaces = false;
      anyChanged = true;
    } else if (const auto *other = std::get_if<const ExprNode *>(&result)) {
      allPlaces = false;
      anyChanged |= *other != element;
    } else {
      allPlaces = false;
      anyChanged = true;
    }
    results.push_back(std::move(result));
  }

  if (allPlaces) {
    llvm::SmallVector<ASTExprAnd<AnyValue>, 4> places;
    for (auto [element, result] : llvm::zip_equal(node->exprs, results))
      places.push_back({std::get<AnyValue>(result), element});
    return emitTupleOfPlaces(places, node, dest, emitter);
  }
  if (!anyChanged)
    return static_cast<const ExprNode *>(node);

  SharedState &state = emitter.getSharedState();
  llvm::SmallVector<ExprNode *, 4> rewritten;
  for (auto [element, result] : llvm::zip_equal(node->exprs, results)) {
    if (auto *value = std::get_if<AnyValue>(&result)) {
      rewritten.push_back(state.allocPersistentDestroyed<SyntheticNode>(
          element->getLoc(), *value));
      continue;
    }
    // A target with a declared type is emitted the ordinary way, which
    // declares it with that type.
    if (std::holds_alternative<LValueContextualType>(result)) {
      rewritten.push_back(element);
      continue;
    }
    const ExprNode *other = std::get<const ExprNode *>(result);
    if (!other)
      llvm::report_fatal_error("a tuple element left nothing to emit");
    rewritten.push_back(const_cast<ExprNode *>(other));
  }
  return static_cast<const ExprNode *>(state.allocPersistent<TupleNode>(
      node->loc, state.getPersistentCopy(llvm::ArrayRef(rewritten))));
}

/// Whether `node` is a prefix `var` or `ref` pattern.
static bool isVarOrRefPattern(const ExprNode *node) {
  return llvm::isa<UnaryOpNode>(node) &&
         (node->getKind() == ExprNode::kVarPat ||
          node->getKind() == ExprNode::kRefPat);
}

/// Declares the names of a tuple target that cannot take its value with
/// the error type, so that their uses report nothing more.
static void declareTargetsForError(const TupleNode &node, const ExprDest &dest,
                                   IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  for (const ExprNode *element : node.exprs) {
    ExprDest errorDest(LValueInitializerType{state.getTypeCheckErrorType()},
                       EC_TupleElement);
    errorDest.setPatternDeclKind(dest.getPatternDeclKind());
    (void)emitter.emitExprLValue(element, errorDest);
    errorDest.clear();
  }
}

ExprNode::ELVIITResult TupleNode::emitLCVIR(ExprDest &dest, IREmitter &emitter,
                                            bool speculative) const {
  if (speculative)
    return emitSpeculatively(this, dest, emitter);

  SharedState &state = emitter.getSharedState();
  ASTType tuple = state.lookupBuiltinType("Tuple", emitter.getDecl(), loc);
  if (tuple.isTypeCheckErrorType())
    return AnyValue();

  const auto *initializer = dest.getIf<LValueInitializerType>();
  if (initializer && !initializer->type)
    initializer = nullptr;
  std::optional<llvm::SmallVector<mlir::Type, 4>> elementTypes;
  bool placeElements = false;
  ASTType expected = dest.getExpectedTypeIfSpecified();
  // A tuple of as many targets as the value it unpacks has elements; any
  // other count is refused once, here.
  bool ownType = false;
  if (expected && isTupleType(expected, tuple, state)) {
    elementTypes = getTupleElementTypes(
        expected, "Tuple has a param_list and TypeList parameter");
    if (elementTypes && elementTypes->size() != exprs.size()) {
      if (initializer) {
        size_t numTypes = elementTypes->size();
        size_t numPatterns = exprs.size();
        state.emitError(loc, "cannot unpack value of ")
            << expected << " of " << numTypes << " element"
            << (numTypes == 1 ? "" : "s") << " into " << numPatterns << " value"
            << (numPatterns == 1 ? "" : "s") << getRange();
        declareTargetsForError(*this, dest, emitter);
        return AnyValue();
      }
      // Stored into a place of another count, the tuple keeps its own
      // type, and the store says why the place cannot take it.
      ownType = dest.holds<LValue>();
      elementTypes.reset();
    }
    placeElements = elementTypes && initializer;
  } else if (initializer) {
    if (initializer->type.isTypeCheckErrorType()) {
      declareTargetsForError(*this, dest, emitter);
      return AnyValue();
    }
    size_t count = exprs.size();
    state.emitError(loc, "cannot unpack value of type ")
        << initializer->type << " into " << count << " value"
        << (count == 1 ? "" : "s") << getRange();
    declareTargetsForError(*this, dest, emitter);
    return AnyValue();
  }

  bool hasVarOrRef = llvm::any_of(exprs, isVarOrRefPattern);
  llvm::SmallVector<ASTExprAnd<AnyValue>, 4> values;
  bool allPlaces = true;
  OperandOrderTracker order(emitter);
  for (auto [index, element] : llvm::enumerate(exprs)) {
    std::optional<ExprDest> elementDest;
    if (!elementTypes)
      elementDest.emplace(EC_TupleElement);
    else if (placeElements)
      elementDest.emplace(
          LValueInitializerType{ASTType((*elementTypes)[index])},
          EC_TupleElement);
    else
      elementDest.emplace(ASTType((*elementTypes)[index]), EC_TupleElement);
    elementDest->setPatternDeclKind(dest.getPatternDeclKind());
    elementDest->setTupleAdvisesVarInBody(hasVarOrRef ||
                                          dest.getTupleAdvisesVarInBody());
    elementDest->setAdvisesVarInBody(dest.getAdvisesVarInBody());
    AnyValue value = emitter.emitExpr(element, *elementDest);
    if (!value)
      return AnyValue();
    allPlaces &= value.isKindIn(AnyValue::kLValueKinds);
    values.push_back({std::move(value), element});
    order.noteEmitted();
  }

  if (allPlaces)
    return emitTupleOfPlaces(values, this, dest, emitter);
  if (ownType) {
    CallOperands operands(CallSyntax::kTypeCall, this,
                          ExprDest(dest.getContext()), values);
    order.apply(operands.getOperands());
    CValue made;
    if (mlir::succeeded(order.readChangedPlaces(operands.getOperands())))
      made = emitter.emitConstructorCall(tuple.getWithoutParameters(state),
                                         std::move(operands));
    if (!made) {
      dest.resetForError(emitter);
      return AnyValue();
    }
    return emitter.emitResult(AnyValue(made), this, dest);
  }
  CallOperands operands(CallSyntax::kTypeCall, this, std::move(dest), values);
  // The tuple owns its elements: each is copied as it is reached.
  order.apply(operands.getOperands());
  if (mlir::failed(order.readChangedPlaces(operands.getOperands()))) {
    operands.getDest().resetForError(emitter);
    return AnyValue();
  }
  return emitter.emitConstructorCall(tuple.getWithoutParameters(state),
                                     std::move(operands));
}

mlir::LogicalResult
TupleNode::emitDestructuringPValue(PValue toBind, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  ASTType tuple = state.lookupBuiltinType("Tuple", emitter.getDecl(), loc);
  if (tuple.isTypeCheckErrorType())
    return mlir::failure();
  ASTType valueType = toBind.getType();
  if (!isTupleType(valueType, tuple, state)) {
    state.emitError(loc, "expected a tuple type to destructure, got ")
        << valueType << getRange();
    return mlir::failure();
  }
  std::optional<llvm::SmallVector<mlir::Type, 4>> elementTypes =
      getTupleElementTypes(valueType, "Tuple has two parameter");
  if (!elementTypes)
    llvm::report_fatal_error("the element types of a compile-time tuple are "
                             "a parameter list");
  size_t numTypes = elementTypes->size();
  size_t numPatterns = exprs.size();
  if (numTypes != numPatterns) {
    state.emitError(loc, "cannot unpack value of ")
        << valueType << " of " << numTypes << " element"
        << (numTypes == 1 ? "" : "s") << " into " << numPatterns << " value"
        << (numPatterns == 1 ? "" : "s") << getRange();
    return mlir::failure();
  }

  mlir::Type indexType = mlir::IndexType::get(state.getContext());
  for (auto [index, pattern] : llvm::enumerate(exprs)) {
    ExprDest elementDest(ASTType((*elementTypes)[index]), EC_TupleElement);
    CValue position = emitter.emitInt(
        {AnyValue(PValue(mlir::IntegerAttr::get(indexType, int64_t(index)))),
         this},
        EC_CallParameter);
    if (!position.getIfPValue())
      llvm::report_fatal_error(
          "Int must be PValue when constructed from int attr");
    // The element is read as the subscript `pattern[index]` would read it.
    SubscriptNode access(const_cast<TupleNode *>(this), loc, {}, loc);
    SyntheticNode indexNode(loc, AnyValue(position));
    Operand operand(&indexNode, loc, ArgUnpackStyle::kPositional);
    AnyValue element =
        emitGetterSetterAccess(&access, {CValue(toBind), this},
                               llvm::ArrayRef(operand), elementDest, emitter);
    if (!element) {
      elementDest.resetForError(emitter);
      return mlir::failure();
    }
    PValue elementValue = element.getIfPValue();
    if (!elementValue)
      llvm::report_fatal_error(
          "expect PValue result when unpacking a PValue tuple");
    if (mlir::failed(pattern->emitDestructuringPValue(elementValue, emitter)))
      return mlir::failure();
  }
  return mlir::success();
}
