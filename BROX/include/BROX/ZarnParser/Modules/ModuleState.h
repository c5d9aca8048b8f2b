//===- ModuleState.h - One node of the module tree --------------*- C++ -*-===//
//
// Every module, package, precompiled package and failed import of a run
// has a state. States form a tree below the root state of the top-level
// declaration; each owns its children and points at its module's
// declaration.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_MODULES_MODULESTATE_H
#define BROX_ZARNPARSER_MODULES_MODULESTATE_H

#include "BROX/ZarnParser/Modules/ModuleSearch.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"
#include "llvm/Support/SourceMgr.h"

#include <memory>
#include <optional>
#include <string>

namespace Q::BROX::LIT {

class SharedState::ModuleState {
public:
  ModuleState(ASTDecl *decl, std::optional<ModuleSpec> spec)
      : decl(decl), spec(std::move(spec)) {}
  ModuleState(const ModuleState &) = delete;
  ModuleState &operator=(const ModuleState &) = delete;
  ~ModuleState();

  /// Appends `state`; the first child inserted under a name keeps it.
  ModuleState &insertNestedModule(mlir::StringAttr name,
                                  std::unique_ptr<ModuleState> state);
  /// The path of the source package or module; nothing for the root, error
  /// states and precompiled packages.
  std::optional<std::string> sourcePath() const;
  /// Prints the named children, indented by `depth`, to the debug stream.
  void dump(unsigned depth = 0) const;

  /// Never null; owned by the declaration resolver.
  ASTDecl *decl;
  /// Only for a precompiled package.
  std::unique_ptr<mlir::BytecodeReader> bytecodeReader;
  mlir::Operation *bytecodeModule = nullptr;
  /// Absent for the root and for error states.
  std::optional<ModuleSpec> spec;
  /// The import that created a package, else the first that found the
  /// state in the module cache.
  llvm::SMLoc importLoc;
  /// Imported implicitly as a builtin module; cache hits leave `importLoc`.
  bool implicitImport = false;
  /// The children in creation order; they own the subtree.
  llvm::SmallVector<std::unique_ptr<ModuleState>, 6> nestedModules;
  llvm::DenseMap<mlir::StringAttr, ModuleState *> nestedModuleMap;
  /// Names that failed to import under this state; made on first use.
  std::unique_ptr<
      llvm::DenseMap<mlir::StringAttr, std::unique_ptr<ModuleState>>>
      errorModules;
  /// For an error state: where its error has been reported.
  std::unique_ptr<llvm::SmallVector<llvm::SMLoc, 6>> errorLocs;
  /// Only for a precompiled package: the owner of its bytes.
  std::shared_ptr<llvm::SourceMgr> bytecodeSourceMgr;
};

/// Reads `op`, which `reader` still holds lazily, with everything in it but
/// the declarations nested in it, which are read when they are looked up.
/// The bytecode writer stores apart every operation whose regions use
/// nothing from outside them, not only declarations: the `if` of a loop's
/// header, whose branches only yield or break, is one. Such an operation is
/// part of the body that holds it, read and verified with it.
mlir::LogicalResult materializeBody(mlir::BytecodeReader &reader,
                                    mlir::Operation *op);

/// Verifies what one materialization of `op` read from `reader`: nested
/// operations before their parent, leaving those still held lazily to
/// their own reading.
mlir::LogicalResult verifyMaterializedOp(mlir::BytecodeReader &reader,
                                         mlir::Operation *op);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_MODULES_MODULESTATE_H
