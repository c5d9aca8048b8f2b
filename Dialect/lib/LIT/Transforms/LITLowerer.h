//===- LITLowerer.h - The state of one run of the LIT lowering --*- C++ -*-===//
//
// The declarations of a front-end module tree become flat top-level core
// symbols: structs become struct generators, functions generators, and
// file modules, packages, traits and extensions dissolve into the names of
// what they held.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_LIT_TRANSFORMS_LITLOWERER_H
#define DIALECT_LIB_LIT_TRANSFORMS_LITLOWERER_H

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/Transforms/SingletonTypes.h"
#include "Dialect/LIT/Transforms/StructDecls.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"

namespace Q::BROX::LIT {

/// Generator name to the input parameters its singleton parameters were
/// removed from, one set bit per removed parameter.
using RemovedParams = llvm::DenseMap<mlir::StringAttr, llvm::BitVector>;

class LITLowerer {
public:
  LITLowerer(mlir::ModuleOp module, mlir::SymbolTableCollection &symbols);

  /// The declaration steps, in the order they must run.
  mlir::LogicalResult lowerAllStructs(mlir::Block *block,
                                      mlir::Operation *placement);
  mlir::LogicalResult lowerAllExtensions(mlir::Block *block,
                                         mlir::Operation *placement,
                                         bool topLevel);
  mlir::LogicalResult lowerModuleDecl(mlir::Block *block,
                                      mlir::Operation *placement,
                                      bool topLevel);

  StructDecls &getStructDecls() { return structDecls; }
  SingletonTypeHelper &getSingletons() { return singletons; }
  RemovedParams &getRemovedParams() { return removedParams; }

private:
  mlir::LogicalResult lowerStructDecl(StructDeclOp decl,
                                      mlir::Operation *placement);
  mlir::LogicalResult lowerExtensionDecl(ExtensionDeclOp decl,
                                         mlir::Operation *placement);
  /// The members of a struct or extension: aliases go, conformances join
  /// the generator's body, methods become generators with `params` in front.
  /// Fields stay with a struct; anything else is refused.
  mlir::LogicalResult lowerMembers(mlir::Block &members,
                                   mlir::Block &generatorBody,
                                   llvm::ArrayRef<ParamDeclAttr> params,
                                   mlir::Operation *placement, bool fieldsStay);
  void lowerTraitDecl(TraitDeclOp decl, mlir::Operation *placement,
                      bool &failed);
  /// Moves `op` to the module level under its mangled name.
  mlir::LogicalResult renameIntoModule(mlir::SymbolOpInterface op,
                                       mlir::Operation *placement);
  /// Inserts the detached `op` into the module before `placement`; answers
  /// its name. A name already taken is reported at `op`.
  mlir::FailureOr<mlir::StringAttr>
  insertIntoModule(mlir::Operation *op, mlir::Operation *placement);
  /// Whether `name` is free at the module level for `op`; reports when not.
  mlir::LogicalResult checkFree(mlir::Operation *op, mlir::StringAttr name);
  /// Drops the cached symbol table of `op`, which is about to go.
  void forgetTable(mlir::Operation *op);

  /// Functions: `fn` becomes a generator named `name` with `outerParams` in
  /// front of its own.
  mlir::LogicalResult lowerFunction(FnOp fn,
                                    llvm::ArrayRef<ParamDeclAttr> outerParams,
                                    mlir::Operation *placement,
                                    mlir::StringAttr name);
  void lowerLITOps(FnOp fn, bool &failed);
  mlir::LogicalResult lowerBindParamsOp(BindParamsOp op);
  mlir::LogicalResult lowerNestedFunction(FnOp fn);
  llvm::BitVector
  removeSingletonParamDecls(llvm::SmallVectorImpl<ParamDeclAttr> &params);

  mlir::ModuleOp module;
  mlir::SymbolTableCollection &symbols;
  mlir::SymbolTable &moduleTable;
  StructDecls structDecls;
  SingletonTypeHelper singletons;
  TypeType typeType;
  RemovedParams removedParams;
};

/// Rewrites the attributes and types of every operation of `module` and of
/// the records of `decls` after the declarations are lowered: flat symbol
/// references, no singleton parameters, no sugar, no discharge masks and no
/// source argument metadata. Fails after reporting an origin equality left
/// outside a constraint.
mlir::LogicalResult lowerAttributesAndTypes(mlir::ModuleOp module,
                                            SingletonTypeHelper &singletons,
                                            const RemovedParams &removed,
                                            StructDecls &decls);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIB_LIT_TRANSFORMS_LITLOWERER_H
