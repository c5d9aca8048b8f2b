//===- LITModuleOps.cpp - Modules, packages and imports -------------------===//
//
// The hand-written parts of the module operations: their builders and the
// checks of a package body and of an unresolved import.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

using mlir::LogicalResult;
using mlir::OperationState;
using namespace Q::BROX::LIT;

/// Adds a body region holding one empty block.
static void addBodyWithBlock(OperationState &state) {
  // The region belongs to the state until the operation is created. The block has to exist even
  // when nothing is put in it, because PackageOp::verify calls front() on the body, which needs a
  // first block.
  state.addRegion()->emplaceBlock();
}

// Stores the name directly in the operation's properties and leaves the body empty for the caller
// to fill.
void FileModuleOp::build(mlir::OpBuilder &, OperationState &state,
                         mlir::StringAttr symName) {
  assert(symName && "a file module needs a name");
  state.getOrAddProperties<Properties>().sym_name = symName;
  addBodyWithBlock(state);
}

void PackageOp::build(mlir::OpBuilder &, OperationState &state,
                      mlir::StringAttr symName) {
  assert(symName && "a package needs a name");
  state.getOrAddProperties<Properties>().sym_name = symName;
  addBodyWithBlock(state);
}

// Accepts the five operation kinds listed and stops at the first other one, with the error on the
// package and a note at the offending operation. An empty body passes.
LogicalResult PackageOp::verify() {
  for (mlir::Operation &op : getBodyRegion().front()) {
    if (llvm::isa<FileModuleOp, PackageOp, ImportOp, UnresolvedImportOp,
                  UnresolvedWildcardImportOp>(op))
      continue;
    // The message predates resolved imports in packages, which are accepted
    // all the same; tools match its text.
    return emitOpError("expected only `lit.file_module`, `lit.package`, "
                       "`lit.unresolved_import`, or "
                       "`lit.unresolved_wildcard_import` in its body")
               .attachNote(op.getLoc())
           << "see operation defined here";
  }
  return mlir::success();
}

// A resolved import gets a body block like a module or package, while the two unresolved import
// builders below add no region.
void ImportOp::build(mlir::OpBuilder &, OperationState &state,
                     mlir::StringAttr symName, ImportPathAttr modulePath) {
  assert(symName && modulePath && "an import needs a name and a path");
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = symName;
  props.modulePath = modulePath;
  addBodyWithBlock(state);
}

// Nothing is asserted here, so null attributes are stored as they come. The pairing of declName
// and declNameLoc is left to verify().
void UnresolvedImportOp::build(mlir::OpBuilder &, OperationState &state,
                               ImportPathAttr modulePath,
                               mlir::StringAttr importName,
                               mlir::StringAttr declName,
                               mlir::LocationAttr importNameLoc,
                               mlir::LocationAttr declNameLoc) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.modulePath = modulePath;
  props.importName = importName;
  props.declName = declName;
  props.importNameLoc = importNameLoc;
  props.declNameLoc = declNameLoc;
}

LogicalResult UnresolvedImportOp::verify() {
  // The rule runs one way: a name without a location is accepted, a location without a name is
  // not.
  if (getDeclNameLocAttr() && !getDeclNameAttr())
    return emitOpError("specified `declNameLoc` without `declName`");
  return mlir::success();
}

void UnresolvedWildcardImportOp::build(mlir::OpBuilder &builder,
                                       OperationState &state,
                                       ImportPathAttr modulePath,
                                       bool fullImport) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.modulePath = modulePath;
  // The unit attribute carries its meaning by being present, so for false the property is left
  // unset.
  if (fullImport)
    props.fullImport = builder.getUnitAttr();
}
