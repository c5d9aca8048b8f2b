//===- LITVarOps.cpp - Local variables of lit -----------------------------===//
//
// The builder and text of `lit.var.decl`, which keep `paramDecl` and the
// origin of the result one parameter, the answers of its interfaces, and
// the rules of the variable kinds.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

using namespace mlir;
using namespace Q::BROX::LIT;
using Q::BROX::ParamDeclAttr;
using Q::BROX::ParamDeclRefAttr;

void VarDeclOp::build(OpBuilder &builder, OperationState &state,
                      Type elementType, StringRef name, StringRef originName,
                      VarDeclKind kind) {
  MLIRContext *context = builder.getContext();
  auto originType = OriginType::get(context, true);
  auto originNameAttr = builder.getStringAttr(originName);
  auto paramDecl = ParamDeclAttr::get(originNameAttr, originType);
  auto origin = ParamDeclRefAttr::get(originNameAttr, originType);
  Properties &properties = state.getOrAddProperties<Properties>();
  properties.name = builder.getStringAttr(name);
  properties.kind = VarDeclKindAttr::get(context, kind);
  properties.paramDecl = paramDecl;
  state.addTypes(RefType::get(elementType, origin, 0u));
}

/// Whether `decl` is the mutable origin parameter that `origin` names.
static bool declaresOrigin(ParamDeclAttr decl, Attribute origin) {
  auto ref = dyn_cast<ParamDeclRefAttr>(origin);
  auto originType = dyn_cast<OriginType>(decl.getType());
  return ref && originType && originType.isMutableKnown(true) &&
         ref.getName() == decl.getName() && ref.getType() == decl.getType();
}

// The text rebuilds `paramDecl` from the result's origin, so a declaration
// whose two differ would read back as another one.
LogicalResult VarDeclOp::verify() {
  if (!declaresOrigin(getParamDecl(), getType().getOrigin()))
    return emitOpError("expects 'paramDecl' to be the mutable origin "
                       "parameter that the result's origin names, but it is ")
           << getParamDecl();
  return success();
}

ParseResult VarDeclOp::parse(OpAsmParser &parser, OperationState &result) {
  SMLoc nameLoc = parser.getNameLoc();
  StringAttr name;
  VarDeclKindAttr kind;
  Type type;
  // A type handed to the attribute parsers keeps them from reading the
  // `: type` that follows as the attribute's own.
  Type noType = parser.getBuilder().getNoneType();
  if (parser.parseAttribute(name, noType) ||
      parser.parseCustomAttributeWithFallback(kind, noType) ||
      parser.parseColon() || parser.parseType(type))
    return failure();
  auto refType = dyn_cast<RefType>(type);
  if (!refType || !refType.isMutableKnown(true))
    return parser.emitError(nameLoc,
                            "expected a mutable !lit.ref<> result type");
  auto origin = dyn_cast<ParamDeclRefAttr>(refType.getOrigin());
  if (!origin)
    return parser.emitError(nameLoc, "expected a !lit.ref<> with named origin");

  Properties &properties = result.getOrAddProperties<Properties>();
  properties.name = name;
  properties.kind = kind;
  properties.paramDecl = ParamDeclAttr::get(origin);
  SMLoc dictLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes) ||
      failed(verifyInherentAttrs(result.name, result.attributes, [&]() {
        return parser.emitError(dictLoc)
               << "'" << result.name.getStringRef() << "' op ";
      })))
    return failure();
  result.addTypes(refType);
  return success();
}

void VarDeclOp::print(OpAsmPrinter &printer) {
  // An operation that fails verification may still be printed, in a
  // diagnostic: the custom form needs all three properties and a reference.
  const Properties &properties = getProperties();
  if (!properties.name || !properties.kind || !properties.paramDecl ||
      !isa<RefType>((*this)->getResult(0).getType()))
    return printer.printGenericOp(*this, /*printOpName=*/false);
  printer << ' ';
  printer.printAttributeWithoutType(getNameAttr());
  // The kind's own text begins with its blank.
  printer.printStrippedAttrOrType(getKindAttr());
  printer << " : ";
  printer.printType(getType());
  printer.printOptionalAttrDict(
      (*this)->getAttrs(),
      {getNameAttrName(), getKindAttrName(), getParamDeclAttrName()});
}

StringAttr VarDeclOp::getDeclName() { return getNameAttr(); }

bool VarDeclOp::isSynthetic() { return getKind() == VarDeclKind::synth; }

bool VarDeclOp::shouldWarnAboutUnused() {
  switch (getKind()) {
  case VarDeclKind::synth:
  case VarDeclKind::arg:
  case VarDeclKind::initoutarg:
    return false;
  default:
    return !getName().starts_with("_");
  }
}

void VarDeclOp::changeElementType(Type elementType) {
  getResult().setType(getType().getWithElement(elementType));
}

void VarDeclOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  // Asked of broken operations too, when a diagnostic prints them.
  StringAttr name = getProperties().name;
  if (name && !name.empty())
    setNameFn((*this)->getResult(0), name);
}

void VarDeclOp::walkDeclarations(function_ref<void(ParamDeclAttr)> fn) {
  fn(getParamDecl());
}

void VarDeclOp::walkDefinitions(
    function_ref<void(ParamDeclAttr, const Q::BROX::ParamDefValue &)> fn) {
  // The origin is declared here but has no compile-time value.
  fn(getParamDecl(), Q::BROX::ParamDefValue());
}

// The result's origin names the declaration, so it is renamed with it.
void VarDeclOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  assert(decls.size() == 1 && "decls.size() == 1");
  ParamDeclAttr decl = decls.front();
  setParamDeclAttr(decl);
  getResult().setType(getType().getWithOrigin(ParamDeclRefAttr::get(decl)));
}
