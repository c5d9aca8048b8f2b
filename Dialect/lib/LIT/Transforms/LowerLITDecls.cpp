//===- LowerLITDecls.cpp - LIT declarations to flat core symbols ----------===//
//
// Structs become struct generators with a record in the struct table,
// extensions and traits hand their methods and conformances to the structs
// and functions they belong to, and file modules and packages dissolve.
// What a nested declaration becomes goes in front of the outermost module
// that held it, under a name that carries every enclosing scope.
//
//===----------------------------------------------------------------------===//

#include "LITLowerer.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITMangling.h"

#include "mlir/IR/Builders.h"

using namespace mlir;

namespace Q::BROX::LIT {

LITLowerer::LITLowerer(ModuleOp module, SymbolTableCollection &symbols)
    : module(module), symbols(symbols),
      moduleTable(symbols.getSymbolTable(module)),
      singletons(module, moduleTable, structDecls),
      typeType(TypeType::get(module.getContext())) {}

void LITLowerer::forgetTable(Operation *op) {
  symbols.invalidateSymbolTable(op);
}

LogicalResult LITLowerer::checkFree(Operation *op, StringAttr name) {
  if (Operation *existing = moduleTable.lookup(name)) {
    if (existing == op)
      return success();
    InFlightDiagnostic diag = mlir::emitError(op->getLoc())
                              << "redefinition of symbol '" << name.getValue()
                              << "'";
    diag.attachNote(existing->getLoc()) << "first defined here";
    return failure();
  }
  return success();
}

FailureOr<StringAttr> LITLowerer::insertIntoModule(Operation *op,
                                                   Operation *placement) {
  // Two declarations under one flat name would be one symbol to every
  // later reference: the second is refused instead of renamed.
  if (failed(checkFree(op, SymbolTable::getSymbolName(op))))
    return failure();
  return moduleTable.insert(op, Block::iterator(placement));
}

LogicalResult LITLowerer::renameIntoModule(SymbolOpInterface op,
                                           Operation *placement) {
  StringAttr mangled = MangledSymbol::mangle(op).mangledName;
  if (mangled == op.getNameAttr())
    return success();
  if (failed(checkFree(op, mangled)))
    return failure();
  bool atTop = op->getParentOp() == module.getOperation();
  if (atTop)
    moduleTable.remove(op);
  else
    op->remove();
  op.setName(mangled);
  if (atTop) {
    moduleTable.insert(op);
    return success();
  }
  return success(succeeded(insertIntoModule(op, placement)));
}

//===----------------------------------------------------------------------===//
// Structs
//===----------------------------------------------------------------------===//

LogicalResult LITLowerer::lowerMembers(Block &members, Block &generatorBody,
                                       ArrayRef<ParamDeclAttr> params,
                                       Operation *placement, bool fieldsStay) {
  for (Operation &member : llvm::make_early_inc_range(members)) {
    if (fieldsStay && isa<StructFieldOp>(member))
      continue;
    if (isa<AliasDeclOp>(member)) {
      member.erase();
      continue;
    }
    if (isa<ConformanceOp>(member)) {
      member.moveBefore(&generatorBody, generatorBody.end());
      continue;
    }
    if (auto fn = dyn_cast<FnOp>(member)) {
      // Mangled while still inside its declaration, which carries its new
      // name already.
      StringAttr mangled = MangledSymbol::mangle(fn).mangledName;
      fn->remove();
      if (failed(lowerFunction(fn, params, placement, mangled)))
        return failure();
      continue;
    }
    return member.emitError() << "unsupported op in lit lowering";
  }
  return success();
}

LogicalResult LITLowerer::lowerAllStructs(Block *block, Operation *placement) {
  for (Operation &op : llvm::make_early_inc_range(*block)) {
    Operation *at = placement ? placement : &op;
    if (auto decl = dyn_cast<StructDeclOp>(op)) {
      if (failed(lowerStructDecl(decl, at)))
        return failure();
    } else if (isa<FileModuleOp, PackageOp>(op)) {
      if (failed(lowerAllStructs(&op.getRegion(0).front(), at)))
        return failure();
    }
  }
  return success();
}

LogicalResult LITLowerer::lowerStructDecl(StructDeclOp decl,
                                          Operation *placement) {
  MLIRContext *context = decl.getContext();
  if (failed(renameIntoModule(decl, placement)))
    return failure();
  StringAttr name = decl.getSymNameAttr();

  StructDecl record(decl.getLoc());
  record.sourceName = decl.getSourceNameAttr();
  record.params = decl.getParamsAttr();
  Builder builder(context);
  if (decl.getConvention() != TypeConvention::memory_only) {
    record.memoryOnly = builder.getBoolAttr(false);
  } else if (ConstraintAttr registerPassable =
                 decl.getRegisterPassableConstraintAttr()) {
    record.memoryOnly = CastToBuiltinAttr::get(
        ParamOperatorAttr::getNot(registerPassable.getProposition()),
        builder.getI1Type());
  } else {
    record.memoryOnly = builder.getBoolAttr(true);
  }
  record.minAlignment = decl.getMinAlignmentAttr()
                            ? decl.getMinAlignmentAttr()
                            : TypedAttr(builder.getIndexAttr(1));
  if (!record.memoryOnly) {
    mlir::emitError(decl.getLoc())
        << "cannot express the memory-only condition of "
        << "struct '" << name.getValue() << "'";
    return failure();
  }

  SmallVector<StructDefFieldAttr> fields;
  for (auto field : decl.getBody()->getOps<StructFieldOp>()) {
    record.fields.push_back({field.getNameAttr(), field.getType()});
    fields.push_back(
        StructDefFieldAttr::get(context, field.getNameAttr(),
                                TypeParamAttr::get(context, field.getType(),
                                                   field.getType(), typeType)));
  }
  SmallVector<StringAttr> paramNames;
  SmallVector<TypedAttr> paramRefs;
  for (ParamDeclAttr param : decl.getInputParams()) {
    paramNames.push_back(param.getName());
    paramRefs.push_back(ParamDeclRefAttr::get(param));
  }
  Type valueType = StructInstanceType::get(context, name, paramNames, paramRefs,
                                           fields, record.memoryOnly);

  OpBuilder detached(context);
  auto generator =
      StructGeneratorOp::create(detached, decl.getLoc(), name.getValue(),
                                decl.getInputParams(), valueType, typeType);
  Block *body = new Block();
  generator.getBody().push_back(body);

  if (failed(lowerMembers(*decl.getBody(), *body, decl.getInputParams(),
                          placement, /*fieldsStay=*/true))) {
    generator->destroy();
    return failure();
  }

  moduleTable.remove(decl);
  FailureOr<StringAttr> inserted = insertIntoModule(generator, placement);
  forgetTable(decl);
  decl.erase();
  if (failed(inserted)) {
    generator->destroy();
    return failure();
  }
  record.generator = FlatSymbolRefAttr::get(*inserted);
  return structDecls.add(*inserted, std::move(record));
}

//===----------------------------------------------------------------------===//
// Extensions
//===----------------------------------------------------------------------===//

LogicalResult LITLowerer::lowerAllExtensions(Block *block, Operation *placement,
                                             bool topLevel) {
  for (Operation &op : llvm::make_early_inc_range(*block)) {
    Operation *at = topLevel ? &op : placement;
    if (isa<FileModuleOp, PackageOp>(op)) {
      if (failed(lowerAllExtensions(&op.getRegion(0).front(), at,
                                    /*topLevel=*/false)))
        return failure();
    } else if (auto extension = dyn_cast<ExtensionDeclOp>(op)) {
      if (failed(lowerExtensionDecl(extension, at)))
        return failure();
    }
  }
  return success();
}

LogicalResult LITLowerer::lowerExtensionDecl(ExtensionDeclOp extension,
                                             Operation *placement) {
  SymbolRefAttr target = extension.getTargetStructAttr();
  if (!target)
    return extension.emitError() << "cannot find extension target struct";
  StringAttr targetName = flattenSymbolRefAttr(target).getRootReference();
  StructDecl *record = structDecls.lookup(targetName);
  Operation *found = moduleTable.lookup(
      record ? record->generator.getLeafReference() : targetName);
  if (!found)
    return extension.emitError() << "cannot find extension target struct";
  auto generator = dyn_cast<StructGeneratorOp>(found);
  if (generator && !record)
    return extension.emitError() << "cannot find extension target struct";
  if (!generator)
    return extension.emitError() << "extension target is not a struct";
  Block *body = &generator.getBody().front();
  SmallVector<ParamDeclAttr> params(record->params ? record->params.getValue()
                                                   : ArrayRef<ParamDeclAttr>());

  if (failed(lowerMembers(*extension.getBody(), *body, params, placement,
                          /*fieldsStay=*/false)))
    return failure();
  forgetTable(extension);
  if (moduleTable.lookup(extension.getSymNameAttr()) == extension)
    moduleTable.erase(extension);
  else
    extension.erase();
  return success();
}

//===----------------------------------------------------------------------===//
// Everything else
//===----------------------------------------------------------------------===//

void LITLowerer::lowerTraitDecl(TraitDeclOp trait, Operation *placement,
                                bool &failed) {
  if (mlir::failed(renameIntoModule(trait, placement))) {
    failed = true;
    return;
  }
  SmallVector<ParamDeclAttr> params(trait.getInputParams());
  for (auto fn : llvm::make_early_inc_range(trait.getBody()->getOps<FnOp>())) {
    Region &region = fn.getBodyRegion();
    // A requirement without a default body goes with the trait.
    if (!region.empty() && llvm::hasSingleElement(region.front()) &&
        isa<UnreachableOp>(region.front().front()))
      continue;
    StringAttr mangled = MangledSymbol::mangle(fn).mangledName;
    fn->remove();
    if (mlir::failed(lowerFunction(fn, params, placement, mangled))) {
      failed = true;
      return;
    }
  }
  forgetTable(trait);
  moduleTable.erase(trait);
}

LogicalResult LITLowerer::lowerModuleDecl(Block *block, Operation *placement,
                                          bool topLevel) {
  for (Operation &op : llvm::make_early_inc_range(*block)) {
    Operation *at = topLevel ? &op : placement;
    if (auto fn = dyn_cast<FnOp>(op)) {
      StringAttr name;
      if (topLevel) {
        moduleTable.remove(fn);
        name = fn.getSymNameAttr();
      } else {
        name = MangledSymbol::mangle(fn).mangledName;
        fn->remove();
      }
      if (failed(lowerFunction(fn, {}, at, name)))
        return failure();
      continue;
    }
    if (isa<StructDeclOp, ExtensionDeclOp>(op)) {
      op.emitError() << "internal error: declaration left after its lowering";
      return failure();
    }
    if (auto trait = dyn_cast<TraitDeclOp>(op)) {
      bool failedTrait = false;
      lowerTraitDecl(trait, at, failedTrait);
      if (failedTrait)
        return failure();
      continue;
    }
    if (isa<FileModuleOp, PackageOp>(op)) {
      if (op.getParentOp() == module.getOperation())
        moduleTable.remove(&op);
      Block *body = &op.getRegion(0).front();
      if (failed(lowerModuleDecl(body, at, /*topLevel=*/false)))
        return failure();
      for (Operation &left : llvm::make_early_inc_range(*body))
        left.moveBefore(&op);
      forgetTable(&op);
      op.erase();
      continue;
    }
    if (isa<AliasDeclOp, ImportOp, UnresolvedImportOp,
            UnresolvedWildcardImportOp>(op)) {
      op.erase();
      continue;
    }
    if (auto symbol = dyn_cast<SymbolOpInterface>(op))
      if (failed(renameIntoModule(symbol, at)))
        return failure();
  }
  return success();
}

} // namespace Q::BROX::LIT
