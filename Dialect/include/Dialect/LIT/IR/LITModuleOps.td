//===- LITModuleOps.td - Modules, packages and imports -----*- tablegen -*-===//
//
// The module structure of a front-end run: the declarations of one source
// file, packages of such files, and imports before and after resolution.
// Packages are stored precompiled as bytecode, so the text and the property
// order are stored formats.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITMODULEOPS_TD
#define DIALECT_LIT_IR_LITMODULEOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"
include "mlir/IR/RegionKindInterface.td"
include "mlir/IR/SymbolInterfaces.td"

def LIT_LocationProp
    : Attr<CPred<"::llvm::isa<::mlir::LocationAttr>($_self)">, ""> {
  let storageType = "::mlir::LocationAttr";
  let returnType = "::mlir::LocationAttr";
  let convertFromStorage = "$_self";
}

// A module or package declares no compile-time parameters, and its body
// refers to none of an enclosing declaration.
defvar LIT_ModuleDeclMembers = [{
    // Q::BROX::DeclInterface
    bool isIsolatedFromAbove(unsigned) { return false; }
    void notifyKnownIsolatedFromAbove(unsigned) {}
    ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> getInputParams() { return {}; }
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6> getAllParams() {
      return {};
    }

    // Q::BROX::LIT::ASTDeclInterface
    ::mlir::StringAttr getDeclName() { return getSymNameAttr(); }
}];

def LIT_FileModuleOp : LIT_Op<"file_module", [
    NoRegionArguments, NoTerminator, SingleBlock, LIT_ASTDeclInterface,
    IsolatedFromAbove, SymbolTable, Symbol, BROX_DeclInterface,
    RegionKindInterface, HasOnlyGraphRegion]> {
  let summary = "the declarations of one source file";
  let description = [{
    Functions, structs, traits, extensions, aliases and imports of a file,
    in no dominance order.
  }];
  let arguments = (ins SymbolNameAttr:$sym_name,
                       OptionalAttr<LIT_DocStringProp>:$docString);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let assemblyFormat = "$sym_name attr-dict-with-keyword $bodyRegion";
  let skipDefaultBuilders = 1;
  let builders = [
    // One empty block; the doc string comes later through the declaration
    // interface.
    OpBuilder<(ins "::mlir::StringAttr":$symName)>
  ];
  let extraClassDeclaration = LIT_ModuleDeclMembers;
}

def LIT_PackageOp : LIT_Op<"package", [
    NoRegionArguments, NoTerminator, SingleBlock, LIT_ASTDeclInterface,
    IsolatedFromAbove, SymbolTable, Symbol, BROX_DeclInterface,
    RegionKindInterface, HasOnlyGraphRegion]> {
  let summary = "a package of file modules, sub-packages and imports";
  let description = [{
    `dependencies` are the package's link dependencies and
    `externLLVMBitcodeModules` the LLVM bitcode it carries.
  }];
  let arguments = (ins
      SymbolNameAttr:$sym_name,
      OptionalAttr<LIT_DocStringProp>:$docString,
      OptionalAttr<LIT_LinkDependencyArrayProp>:$dependencies,
      OptionalAttr<LIT_DenseResourceElementsArrayProp>:
          $externLLVMBitcodeModules);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let assemblyFormat = "$sym_name attr-dict-with-keyword $bodyRegion";
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [OpBuilder<(ins "::mlir::StringAttr":$symName)>];
  let extraClassDeclaration = LIT_ModuleDeclMembers;
}

def LIT_ImportOp : LIT_Op<"import", [
    NoRegionArguments, NoTerminator, SingleBlock, Symbol, SymbolTable,
    RegionKindInterface, HasOnlyGraphRegion]> {
  let summary = "a resolved import of a module path";
  let description = [{
    The module `modulePath` names, visible under `sym_name` in the
    enclosing scope.
  }];
  let arguments = (ins SymbolNameAttr:$sym_name,
                       LIT_ImportPathProp:$modulePath);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let assemblyFormat =
      "$sym_name `path` $modulePath attr-dict-with-keyword $bodyRegion";
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$symName,
                   "::Q::BROX::LIT::ImportPathAttr":$modulePath)>
  ];
}

def LIT_UnresolvedImportOp : LIT_Op<"unresolved_import"> {
  let summary = "one imported name before resolution";
  let description = [{
    `declName` of the module `modulePath`, bound as `importName`; without
    `declName` the whole module is imported.
  }];
  let arguments = (ins LIT_ImportPathProp:$modulePath,
                       SymbolNameAttr:$importName,
                       OptionalAttr<SymbolNameAttr>:$declName,
                       OptionalAttr<LIT_LocationProp>:$importNameLoc,
                       OptionalAttr<LIT_LocationProp>:$declNameLoc);
  let assemblyFormat = [{
    $modulePath (`->` $declName^)? `as` $importName
    (`declNameLoc` `(` $declNameLoc^ `)`)?
    (`importNameLoc` `(` $importNameLoc^ `)`)? attr-dict
  }];
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // Each of the last three is set only when not null.
    OpBuilder<(ins "::Q::BROX::LIT::ImportPathAttr":$modulePath,
                   "::mlir::StringAttr":$importName,
                   "::mlir::StringAttr":$declName,
                   "::mlir::LocationAttr":$importNameLoc,
                   "::mlir::LocationAttr":$declNameLoc)>
  ];
}

def LIT_UnresolvedWildcardImportOp
    : LIT_Op<"unresolved_wildcard_import"> {
  let summary = "an import of every name of a module before resolution";
  let description = [{
    `fullImport` is carried into the scope's pending wildcard import when
    the operation is read back from a precompiled package.
  }];
  let arguments = (ins LIT_ImportPathProp:$modulePath,
                       UnitAttr:$fullImport);
  let assemblyFormat = "`from` $modulePath attr-dict";
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::Q::BROX::LIT::ImportPathAttr":$modulePath,
                   "bool":$fullImport)>
  ];
}

#endif // DIALECT_LIT_IR_LITMODULEOPS_TD
