//===- TestParamUseDefDialect.cpp - Parameter ops for graph tests ---------===//

#include "TestParamUseDefDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::Testing;

#include "TestParamUseDefDialect.cpp.inc"

#define GET_OP_CLASSES
#include "TestParamUseDefOps.cpp.inc"

void TestParamDialect::initialize() {
  addOperations<
#define GET_OP_LIST
#include "TestParamUseDefOps.cpp.inc"
      >();
}

void Q::BROX::Testing::registerTestParamUseDefDialect(
    DialectRegistry &registry) {
  registry.insert<TestParamDialect>();
}

/// The declarations among the entries of `list`, which may be absent.
static SmallVector<ParamDeclAttr> declsIn(ArrayAttr list) {
  SmallVector<ParamDeclAttr> decls;
  if (list)
    for (Attribute entry : list)
      if (auto decl = dyn_cast<ParamDeclAttr>(entry))
        decls.push_back(decl);
  return decls;
}

void DeclareOp::walkDeclarations(function_ref<void(ParamDeclAttr)> fn) {
  for (ParamDeclAttr decl : declsIn(getDeclaresAttr()))
    fn(decl);
}

void DeclareOp::walkDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefValue &)> fn) {
  ArrayAttr values = getValuesAttr();
  for (auto [index, decl] : llvm::enumerate(declsIn(getDefinesAttr()))) {
    ParamDefValue definition;
    if (values && index < values.size())
      definition.values.push_back(values[index]);
    fn(decl, definition);
  }
}

void DeclareOp::renameDeclarations(ArrayRef<ParamDeclAttr> decls) {
  SmallVector<Attribute> entries(decls.begin(), decls.end());
  setDeclaresAttr(ArrayAttr::get(getContext(), entries));
}

bool DeclareOp::isImplicitlyParametric() { return getImplicit(); }
