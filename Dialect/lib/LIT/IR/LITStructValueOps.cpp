//===- LITStructValueOps.cpp - Fields of lit struct values ----------------===//
//
// `lit.ref.struct.ger`, `lit.struct.extract` and `lit.struct.insert`: their
// text, the types of field references, the checks of fields against the
// struct declaration, the folds of struct values and the rewrite of a field
// given by position into the field given by name.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSymbolTableContext.h"
#include "LITOpsSyntax.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Field names and declarations
//===----------------------------------------------------------------------===//

/// `[name]`, the name a bare keyword.
static ParseResult parseFieldName(OpAsmParser &parser, StringAttr &field) {
  StringRef keyword;
  if (parser.parseLSquare())
    return failure();
  if (failed(parser.parseOptionalKeyword(&keyword)))
    return parser.emitError(parser.getCurrentLocation(),
                            "expected valid keyword");
  field = parser.getBuilder().getStringAttr(keyword);
  return parser.parseRSquare();
}

/// The `lit.struct.decl` that `structType` names in the module around `op`,
/// or null.
static StructDeclOp lookupStructDecl(SymbolTableCollection &symbolTables,
                                     Operation *op, StructType structType) {
  // The lookup starts at the nearest enclosing module. An operation outside a module, a missing
  // symbol and a symbol of another kind all give null, and callers cannot tell them apart.
  auto module = op->getParentOfType<ModuleOp>();
  if (!module)
    return {};
  return dyn_cast_or_null<StructDeclOp>(
      symbolTables.lookupSymbolIn(module, structType.getSymbol()));
}

/// Whether the body of `decl`, which holds its fields, is still unread: a
/// declaration read lazily from a package has no block until a use needs
/// it, and a field access is checked against it only once it is read.
static bool isUnread(StructDeclOp decl) { return decl->getRegion(0).empty(); }

// Names are uniqued attributes, so comparing them is a pointer test. The first match wins, and
// null means that no field has the name.
static StructFieldOp findField(StructDeclOp decl, StringAttr name) {
  for (StructFieldOp field : decl.getFieldDecls())
    if (field.getNameAttr() == name)
      return field;
  return {};
}

/// The type of `field` seen through `structType`; a rewrite that fails
/// leaves the declared type.
static Type getReboundType(StructFieldOp field, StructType structType,
                           Q::BROX::ParameterEvaluationContext *context) {
  Type rebound = field.getReboundType(structType, context);
  return rebound ? rebound : field.getType();
}

namespace {
/// The field `name` of the declaration `structType` names, with its type
/// seen through `structType`; the messages of a failure are the caller's.
struct ResolvedField {
  // Filled in the order decl, field, reboundType, stopping at the first step that fails. A null
  // field beside a set decl means either no such field or a body that is still unread. Whenever
  // field is set, reboundType is at least the declared type.
  StructDeclOp decl;
  StructFieldOp field;
  Type reboundType;
};
} // namespace

static ResolvedField resolveField(SymbolTableCollection &symbolTables,
                                  Operation *op, StructType structType,
                                  StringAttr name) {
  // The rebinding may look symbols up while other symbol tables are
  // verified alongside.
  LockedSymbolTableCollection locked(symbolTables);
  ResolvedField resolved;
  resolved.decl = lookupStructDecl(locked, op, structType);
  if (!resolved.decl)
    return resolved;
  resolved.field = findField(resolved.decl, name);
  if (!resolved.field)
    return resolved;
  LITSymTabEvaluationContext context(op->getParentOfType<ModuleOp>(), locked);
  resolved.reboundType = getReboundType(resolved.field, structType, &context);
  return resolved;
}

/// The check of a named field read as `expectedType`, shared by the
/// extraction and the field reference.
static LogicalResult
verifyStructFieldAndType(SymbolTableCollection &symbolTables, Operation *op,
                         StructType structType, StringAttr fieldName,
                         Type expectedType) {
  ResolvedField resolved =
      resolveField(symbolTables, op, structType, fieldName);
  if (!resolved.decl)
    return op->emitOpError("struct ")
           << structType.getSymbol() << " cannot be found";
  // This test has to come before the one for a missing field: an unread body has no fields, so a
  // valid name would be reported as missing. The access passes for now.
  if (isUnread(resolved.decl))
    return success();
  if (!resolved.field)
    return op->emitOpError("struct ")
           << structType.getSymbol() << " has no field named " << fieldName;
  // Canonical forms are compared, so two spellings that differ only in sugar are accepted. The
  // result type may therefore not be identical to the field's, which the folds below must allow
  // for.
  if (!Q::BROX::isEqualCanon(resolved.reboundType, expectedType))
    return op->emitOpError("cannot extract value of type ")
           << expectedType << " from struct field " << fieldName
           << " which has type " << resolved.reboundType;
  return success();
}

//===----------------------------------------------------------------------===//
// lit.ref.struct.ger
//===----------------------------------------------------------------------===//

void RefStructGEROp::build(OpBuilder &builder, OperationState &state,
                           Value container, StructFieldOp fieldOp) {
  // The null context passed below means that the field type is rewritten without symbol tables;
  // getReboundType() falls back on the declared type if that fails.
  auto containerType = cast<RefType>(container.getType());
  build(builder, state, getFieldType(containerType, fieldOp, nullptr),
        fieldOp.getNameAttr(), container);
}

// The single place that says what a reference to a named field looks like: the element type given,
// an origin derived from the container's origin and the field name, and the container's address
// space. The builder, the parser and verify() all go through it, so a change here keeps them in
// step.
RefType RefStructGEROp::getReboundFieldType(RefType containerType,
                                            StringAttr field,
                                            Type elementType) {
  return RefType::get(elementType,
                      OriginFieldAttr::get(containerType.getOrigin(), field),
                      containerType.getAddressSpace());
}

RefType
RefStructGEROp::getFieldType(RefType containerType, StructFieldOp fieldOp,
                             Q::BROX::ParameterEvaluationContext *context) {
  // The element type may be wrapped in sugar, which must come off before the cast; a container of
  // another kind is a caller's error and asserts.
  auto structType = cast<StructType>(
      Q::BROX::SugarAttr::strip(containerType.getElementType()));
  return getReboundFieldType(containerType, fieldOp.getNameAttr(),
                             getReboundType(fieldOp, structType, context));
}

LogicalResult RefStructGEROp::verify() {
  // Equal truth values mean that both attributes are set or neither is.
  if (static_cast<bool>(getFieldAttr()) == static_cast<bool>(getIndexAttr()))
    return emitOpError("must have exactly one of 'field' or 'index' attribute");
  RefType containerType = getContainer().getType();
  Type element = containerType.getElementType();
  if (StringAttr field = getFieldAttr()) {
    if (!isa<StructType>(element))
      return emitOpError(
          "field access requires container to be a reference to a struct "
          "type");
    // The expected type is rebuilt with the result's own element type, so only origin and address
    // space can differ here. The element type needs the declaration and is checked in
    // verifySymbolUses().
    if (getType() !=
        getReboundFieldType(containerType, field, getType().getElementType()))
      return emitOpError("invalid origin or address space");
    return success();
  }
  // By position, the container may also be a BROX struct or a still parametric type;
  // verifySymbolUses() then has no lit declaration to consult and lets it pass.
  if (!isa<StructType, Q::BROX::StructType, Q::BROX::ParamType>(element))
    return emitOpError("index access requires container to be a reference to "
                       "a struct or parametric type");
  return success();
}

/// The message of a position past the fields, with the index as written.
static InFlightDiagnostic emitOutOfBounds(RefStructGEROp op,
                                          IntegerAttr index) {
  return op.emitOpError("field index ")
         << index.getValue().getSExtValue() << " is out of bounds";
}

/// The field at position `index`, counting only the field operations;
/// null past the last one or for a negative index.
static StructFieldOp getFieldAt(StructDeclOp decl, IntegerAttr index) {
  const APInt &position = index.getValue();
  // The comparison below is unsigned, so a negative index must be refused first: an 8-bit -1 would
  // read as 255.
  if (position.isNegative())
    return {};
  uint64_t rank = 0;
  // The rank rises with each field operation visited. For index 2 the comparisons are with 0, 1
  // and 2, and the third field is returned.
  for (StructFieldOp field : decl.getFieldDecls())
    if (position == rank++)
      return field;
  return {};
}

LogicalResult
RefStructGEROp::verifySymbolUses(SymbolTableCollection &symbolTables) {
  auto structType =
      dyn_cast<StructType>(getContainer().getType().getElementType());
  // verify() requires a StructType container for the named form, so structType is not null on this
  // path.
  if (StringAttr field = getFieldAttr())
    return verifyStructFieldAndType(symbolTables, *this, structType, field,
                                    getType().getElementType());
  // A position that is already known is held to the declaration here, so
  // that the rewrite to the named form never meets a bad one.
  auto index = dyn_cast<IntegerAttr>(getIndexAttr());
  // A position that is still a parameter expression cannot be checked yet, and other container
  // types have no lit declaration; both are left alone.
  if (!index || !structType)
    return success();
  StructDeclOp decl = lookupStructDecl(symbolTables, *this, structType);
  if (!decl)
    return emitOpError("struct ")
           << structType.getSymbol() << " cannot be found";
  // An unread body has no fields, so the bounds test would refuse every index; it is skipped until
  // the fields are there.
  if (!isUnread(decl) && !getFieldAt(decl, index))
    return emitOutOfBounds(*this, index);
  return success();
}

namespace {
/// A known position becomes the field's name.
struct ResolveIndexToFieldName : OpRewritePattern<RefStructGEROp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(RefStructGEROp op,
                                PatternRewriter &rewriter) const override {
    // The named form has no index, so the replacement does not match this pattern again and the
    // rewrite ends after one step.
    auto index = dyn_cast_or_null<IntegerAttr>(op.getIndexAttr());
    if (!index)
      return rewriter.notifyMatchFailure(op, "no integer index");
    RefType containerType = op.getContainer().getType();
    auto structType = dyn_cast<StructType>(containerType.getElementType());
    if (!structType)
      return rewriter.notifyMatchFailure(op, "not a lit struct container");
    // A fresh collection for each match costs a lookup but cannot hold entries made stale by
    // earlier rewrites.
    SymbolTableCollection symbolTables;
    StructDeclOp decl = lookupStructDecl(symbolTables, op, structType);
    if (!decl)
      return rewriter.notifyMatchFailure(op, [&](Diagnostic &diag) {
        diag << "could not find struct declaration for "
             << structType.getSymbol();
      });
    StructFieldOp field = getFieldAt(decl, index);
    // Failures here are only notes for the rewrite driver: the operation stays in its positional
    // form and no error is emitted.
    if (!field)
      return rewriter.notifyMatchFailure(op, [&](Diagnostic &diag) {
        diag << "field index " << index.getValue().getSExtValue()
             << " is out of bounds";
      });
    // Uses of the result keep their type only if the declaration gives the
    // field the type the position was written with.
    if (RefStructGEROp::getFieldType(containerType, field, nullptr) !=
        op.getType())
      return rewriter.notifyMatchFailure(
          op, "the named field has another type than the result");
    // This builder computes the type with the same getFieldType() call that was just compared, so
    // the new result has the type of the old one.
    rewriter.replaceOpWithNewOp<RefStructGEROp>(op, op.getContainer(), field);
    return success();
  }
};
} // namespace

void RefStructGEROp::getCanonicalizationPatterns(RewritePatternSet &patterns,
                                                 MLIRContext *context) {
  patterns.add<ResolveIndexToFieldName>(context, /*benefit=*/1);
}

// The field reference has no compile-time value of its own; a later read
// of it is reported by the interpreter.
Q::ErrorTreeOrSuccess RefStructGEROp::interpret(ArrayRef<Attribute>,
                                                Q::InterpreterState &) {
  return Q::SuccessType();
}

Q::ErrorTreeOrSuccess
RefStructGEROp::parametric_interpret(ArrayRef<Attribute>,
                                     Q::ParametricInterpreterState &) {
  return Q::SuccessType();
}

ParseResult RefStructGEROp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand container;
  if (parser.parseOperand(container) || parser.parseLSquare())
    return failure();
  StringAttr field;
  TypedAttr index;
  // `[idx]` names a field "idx"; `idx` followed by more starts a position.
  if (succeeded(parser.parseOptionalKeyword("idx"))) {
    // Three forms are told apart: [idx] is the field idx, [idx 2] is position 2, and [name] is the
    // field of that name.
    if (succeeded(parser.parseOptionalRSquare()))
      field = parser.getBuilder().getStringAttr("idx");
    else if (Q::BROX::parseIndexParamValue(parser, index) ||
             parser.parseRSquare())
      return failure();
  } else {
    StringRef keyword;
    if (failed(parser.parseOptionalKeyword(&keyword)))
      return parser.emitError(parser.getCurrentLocation(),
                              "expected valid keyword");
    field = parser.getBuilder().getStringAttr(keyword);
    if (parser.parseRSquare())
      return failure();
  }
  if (parseCheckedAttrDict<RefStructGEROp>(parser, result) ||
      parser.parseColon())
    return failure();
  // Calling RefType::parse directly reads only the body of the type, without the prefix of a
  // general type; print() calls containerType.print() to match.
  auto containerType = dyn_cast_or_null<RefType>(RefType::parse(parser));
  if (!containerType || parser.parseArrow())
    return failure();
  Type resultType;
  if (field) {
    Type elementType;
    if (Q::BROX::parseParamType(parser, elementType))
      return failure();
    // The text gives only the field's type; origin and address space are derived from the
    // container, exactly as verify() expects.
    resultType = getReboundFieldType(containerType, field, elementType);
  } else {
    // By position no field name is known from which an origin could be derived, so the whole
    // reference type has to be written.
    resultType = RefType::parse(parser);
    if (!resultType)
      return failure();
  }
  Properties &properties = result.getOrAddProperties<Properties>();
  properties.field = field;
  properties.index = index;
  result.addTypes(resultType);
  return parser.resolveOperand(container, containerType, result.operands);
}

void RefStructGEROp::print(OpAsmPrinter &printer) {
  // A broken operation may be printed by a diagnostic.
  const Properties &properties = getProperties();
  Operation *op = getOperation();
  // The counts are checked before operand 0 and result 0 are touched; the generic form does not
  // depend on them.
  if (op->getNumOperands() != 1 || op->getNumResults() != 1)
    return printer.printGenericOp(op, /*printOpName=*/false);
  auto containerType = dyn_cast<RefType>(op->getOperand(0).getType());
  auto resultType = dyn_cast<RefType>(op->getResult(0).getType());
  if (static_cast<bool>(properties.field) ==
          static_cast<bool>(properties.index) ||
      !containerType || !resultType)
    return printer.printGenericOp(op, /*printOpName=*/false);
  printer << ' ';
  printer.printOperand(getContainer());
  printer << '[';
  if (properties.field) {
    // A field called idx prints as [idx], which parse() tells from a position by the closing
    // bracket.
    printer << properties.field.getValue();
  } else {
    printer << "idx ";
    Q::BROX::printIndexParamValue(printer, properties.index);
  }
  printer << ']';
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getFieldAttrName(), getIndexAttrName()});
  printer << " : ";
  containerType.print(printer);
  printer << " -> ";
  // Mirrors parse(): a named field writes the element type only, a position the full reference
  // type.
  if (properties.field)
    Q::BROX::printParamType(printer, resultType.getElementType());
  else
    resultType.print(printer);
}

//===----------------------------------------------------------------------===//
// lit.struct.extract
//===----------------------------------------------------------------------===//

LogicalResult
StructExtractOp::verifySymbolUses(SymbolTableCollection &symbolTables) {
  return verifyStructFieldAndType(symbolTables, *this, getContainer().getType(),
                                  getFieldAttr(), getType());
}

OpFoldResult StructExtractOp::fold(FoldAdaptor adaptor) {
  // Reducing the extraction is left to parameter evaluation.
  if (auto container = dyn_cast_or_null<TypedAttr>(adaptor.getContainer()))
    return StructExtractAttr::get(getContext(), container, getFieldAttr(),
                                  getType());
  // Looks one step back: extracting f from an insert into f gives the inserted value. An insert
  // into another field is not looked through, so a chain of inserts folds only when the last one
  // wrote this field.
  auto insert = getContainer().getDefiningOp<StructInsertOp>();
  // A fold has to give a value of the exact result type. The verifiers accept types that are equal
  // up to sugar, so the two may differ here, and the fold is then given up.
  if (insert && insert.getFieldAttr() == getFieldAttr() &&
      insert.getValue().getType() == getType())
    return insert.getValue();
  return {};
}

ParseResult StructExtractOp::parse(OpAsmParser &parser,
                                   OperationState &result) {
  OpAsmParser::UnresolvedOperand container;
  StringAttr field;
  Type resultType;
  StructType containerType;
  if (parser.parseOperand(container) || parseFieldName(parser, field) ||
      parseCheckedAttrDict<StructExtractOp>(parser, result) ||
      parser.parseColon() || parser.parseType(resultType) ||
      parser.parseKeyword("from") || parser.parseType(containerType))
    return failure();
  result.getOrAddProperties<Properties>().field = field;
  result.addTypes(resultType);
  return parser.resolveOperand(container, containerType, result.operands);
}

void StructExtractOp::print(OpAsmPrinter &printer) {
  // A broken operation may be printed by a diagnostic.
  if (!getProperties().field || (*this)->getNumOperands() != 1 ||
      (*this)->getNumResults() != 1 ||
      !isa<StructType>((*this)->getOperand(0).getType()))
    return printer.printGenericOp(*this, /*printOpName=*/false);
  printer << ' ';
  printer.printOperand((*this)->getOperand(0));
  printer << '[' << getField() << ']';
  printer.printOptionalAttrDict((*this)->getAttrs(), {getFieldAttrName()});
  printer << " : ";
  printer.printType((*this)->getResult(0).getType());
  printer << " from ";
  printer.printType((*this)->getOperand(0).getType());
}

//===----------------------------------------------------------------------===//
// lit.struct.insert
//===----------------------------------------------------------------------===//

LogicalResult
StructInsertOp::verifySymbolUses(SymbolTableCollection &symbolTables) {
  StructType structType = getType();
  ResolvedField resolved =
      resolveField(symbolTables, *this, structType, getFieldAttr());
  if (!resolved.decl)
    return emitOpError("expected to find a struct decl for ") << structType;
  if (isUnread(resolved.decl))
    return success();
  if (!resolved.field)
    return emitOpError("struct ") << structType.getSymbol()
                                  << " has no field named " << getFieldAttr();
  Type valueType = getValue().getType();
  // Types that agree in canonical form are accepted, so the inserted value may spell its type
  // differently from the field.
  if (!Q::BROX::isEqualCanon(resolved.reboundType, valueType))
    return emitOpError("cannot insert value of type ")
           << valueType << " into struct field " << getFieldAttr()
           << " which expected " << resolved.reboundType;
  return success();
}

OpFoldResult StructInsertOp::fold(FoldAdaptor adaptor) {
  // Only a struct literal can be updated; a constant container in another form, such as an
  // extraction kept as an attribute, stays unfolded.
  auto container = dyn_cast_or_null<LITStructAttr>(adaptor.getContainer());
  // Only a typed constant can stand as a field's value.
  auto value = dyn_cast_or_null<TypedAttr>(adaptor.getValue());
  if (!container || !value)
    return {};
  // Attributes are immutable, so the fields are copied, one entry is changed and a new literal is
  // built. Inserting 5 at b into a = 1, b = 2 gives a = 1, b = 5; the order and the other fields
  // stay.
  SmallVector<StructFieldValue> values(container.getValues());
  auto *entry = llvm::find_if(values, [&](const StructFieldValue &entry) {
    return entry.first == getFieldAttr();
  });
  // A literal without the field is left as it is, rather than gaining an entry.
  if (entry == values.end())
    return {};
  entry->second = value;
  return LITStructAttr::get(values, getType());
}

ParseResult StructInsertOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand value, container;
  StringAttr field;
  Type valueType;
  StructType containerType;
  SMLoc operandsLoc = parser.getCurrentLocation();
  if (parser.parseOperand(value) || parser.parseComma() ||
      parser.parseOperand(container) || parseFieldName(parser, field) ||
      parseCheckedAttrDict<StructInsertOp>(parser, result) ||
      parser.parseColon() || parser.parseType(valueType) ||
      parser.parseKeyword("into") || parser.parseType(containerType))
    return failure();
  result.getOrAddProperties<Properties>().field = field;
  // The type after into is used for the container operand and for the result, so an insertion
  // cannot change the struct type in this syntax.
  result.addTypes(containerType);
  // The order is fixed: value is operand 0 and container operand 1, and print() reads them by
  // these numbers.
  return parser.resolveOperands({value, container}, {valueType, containerType},
                                operandsLoc, result.operands);
}

void StructInsertOp::print(OpAsmPrinter &printer) {
  // A malformed operation is printed in generic form. Testing the count first matters, since
  // operand 1 is read right after.
  if (!getProperties().field || (*this)->getNumOperands() != 2 ||
      !isa<StructType>((*this)->getOperand(1).getType()))
    return printer.printGenericOp(*this, /*printOpName=*/false);
  printer << ' ';
  printer.printOperand((*this)->getOperand(0));
  printer << ", ";
  printer.printOperand((*this)->getOperand(1));
  printer << '[' << getField() << ']';
  printer.printOptionalAttrDict((*this)->getAttrs(), {getFieldAttrName()});
  printer << " : ";
  printer.printType((*this)->getOperand(0).getType());
  printer << " into ";
  printer.printType((*this)->getOperand(1).getType());
}
