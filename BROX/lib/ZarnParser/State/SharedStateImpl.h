//===- SharedStateImpl.h - The private part of a front-end run --*- C++ -*-===//
//
// What the shared state keeps out of its header: the module tree's
// registry, symbol tables and counters, and the tables of the run. Only the
// front end's own sources include it.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ZARNPARSER_STATE_SHAREDSTATEIMPL_H
#define BROX_LIB_ZARNPARSER_STATE_SHAREDSTATEIMPL_H

#include "AST/SourceNames.h"
#include "BROX/ZarnParser/Closures/Captures.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Modules/BytecodeRefWalker.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"

#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace Q::BROX::LIT {

class SharedState::Impl {
public:
  virtual ~Impl() = default;

  mlir::Block argumentOwningBlock;
  mlir::SymbolTableCollection symbolTables;
  llvm::DenseMap<std::pair<mlir::Operation *, mlir::StringAttr>, unsigned>
      uniqueNameCounters;
  llvm::SmallVector<std::string, 4> importPaths;
  /// How many of `importPaths`, from the front, are library folders.
  size_t libraryPathCount = 0;
  ASTDecl *topLevelDecl = nullptr;
  TypeCheckErrorType typeCheckErrorType;
  Q::BROX::NoneType noneType;
  Q::BROX::NoneAttr noneAttr;
  /// The configuration the package readers keep a reference to; it must
  /// outlive the module states that own them.
  std::optional<mlir::ParserConfig> bytecodeParserConfig;
  std::unique_ptr<ModuleState> rootModuleState;
  /// Every state by its declaration, the root and error states included.
  llvm::MapVector<const ASTDecl *, ModuleState *> moduleStates;
  /// Package states by their operation; the root under null.
  llvm::DenseMap<mlir::Operation *, ModuleState *> packageModuleStates;
  llvm::SmallVector<std::string, 4> includedFiles;
  llvm::StringMap<unsigned> bufferIds;
  bool diagnoseMissingDocStrings = false;
  std::string docPathPrefix;
  /// Copies in the shared state's allocator.
  llvm::DenseMap<const ASTDecl *, llvm::ArrayRef<ExprNode *>> bodyDecorators;
  Q::BROX::ParameterCollector::Analysis parameterAnalysis;
  Q::BROX::ParameterCollector parameterCollector{parameterAnalysis};
  llvm::DenseMap<const ASTDecl *, std::unique_ptr<CaptureMap>> scopeCaptures;
  llvm::DenseMap<const ASTDecl *, CaptureConvention> defaultCaptureConventions;
  llvm::DenseMap<mlir::Operation *, ParamCaptureMap> closureParamCaptures;
  llvm::DenseMap<mlir::Attribute, FnOp> functionThunks;
  /// Types and values are uniqued and never change: what holds no origin
  /// holds none for the whole run.
  CachedOriginFinder originFinder;
  /// Capturing nested functions by their parameter declaration's reference:
  /// whether each only reads what it captured.
  llvm::DenseMap<mlir::Attribute, bool> readOnlyClosures;
  /// Source positions by their pointer, as file/line/column locations. The
  /// source manager only adds buffers and never changes one, so a position
  /// inside a buffer translates the same for the whole run; one outside
  /// every buffer is not kept. Keyed by address: the pointer hash drops
  /// the low bits that tell a line's tokens apart.
  llvm::DenseMap<uintptr_t, mlir::Location> translatedLocations;
  /// Names as attributes, which the context keeps for the run.
  llvm::StringMap<mlir::StringAttr> nameAttrs;
  /// Function literal types by their opaque pointer, with the symbol
  /// constant each names.
  llvm::DenseMap<const void *, Q::BROX::SymbolConstantAttr>
      literalSymbolConstants;
  /// Types by their opaque pointer, with whether each holds a witness
  /// lookup.
  llvm::DenseMap<const void *, bool> witnessLookupHolders;
  /// Types by their opaque pointer, with the canonical form of each.
  llvm::DenseMap<const void *, mlir::Type> canonicalTypes;
  /// Integer literals by their spelling, with the value each spells.
  llvm::StringMap<mlir::TypedAttr> intLiteralValues;
  /// Resolved callees by their opaque pointer, with what a call of each
  /// calls directly (null when it has to check its signature).
  llvm::DenseMap<const void *, mlir::TypedAttr> directCallees;
  /// Types by their opaque pointer, with whether each holds an origin a
  /// value cannot be made of.
  llvm::DenseMap<const void *, bool> unmaterializableOriginHolders;
  /// Origins by their opaque pointer, with whether each is known to be
  /// read-only.
  llvm::DenseMap<const void *, bool> readOnlyOrigins;

  /// Whether an evaluator that binds nothing gives `type` back as it is,
  /// whatever the evaluation context answers: it holds nothing evaluation
  /// folds, narrows or concretizes. The answer depends on the uniqued type
  /// alone and is kept for the run.
  bool isLeftAloneWithoutBindings(mlir::Type type);
  llvm::DenseMap<const void *, bool> leftAloneWithoutBindings;
  llvm::DenseMap<std::pair<mlir::Type, mlir::Type>, bool>
      implicitConvertibilityCache;
  llvm::DenseMap<std::tuple<const ASTDecl *, mlir::Type, mlir::Type>, bool>
      nominalConformanceCache;
  /// The literal struct `structOp`, which `decl` declares, bound to
  /// `value`. The bound type depends on the struct's name, place and
  /// signature alone, so it is kept by declaration and value while no
  /// declaration changes.
  mlir::Type bindLiteralType(uint64_t declGeneration, const ASTDecl *decl,
                             StructDeclOp structOp, mlir::TypedAttr value);
  llvm::DenseMap<std::pair<const ASTDecl *, mlir::Attribute>, mlir::Type>
      boundLiteralTypes;
  /// The declaration generation `boundLiteralTypes` holds for.
  uint64_t boundLiteralGeneration = 0;
  /// Whether converting a value of `source` to `target` in `scope` was found
  /// to be nothing but a call of the target's constructor. The finding
  /// depends on the two types and the declarations alone, so it is kept while
  /// no declaration changes.
  bool isPlainConversion(uint64_t declGeneration, mlir::Type source,
                         mlir::Type target, const ASTDecl *scope);
  void rememberPlainConversion(uint64_t declGeneration, mlir::Type source,
                               mlir::Type target, const ASTDecl *scope);
  llvm::DenseSet<std::tuple<mlir::Type, mlir::Type, const ASTDecl *>>
      plainConversions;
  /// The declaration generation `plainConversions` holds for.
  uint64_t plainConversionGeneration = 0;
  /// Synthetic buffers and the identifier of the source each one wraps.
  llvm::DenseMap<unsigned, std::string> wrapperBuffers;

  // Builtin declarations: caches by "module.path.name", filled only with
  // what was found and never overwritten.
  llvm::StringMap<ASTDecl *> builtinTraitCache;
  llvm::StringMap<ASTDecl *> builtinTypeDeclCache;
  /// The prelude's types by name alone, ahead of the cache above: every
  /// literal names its library type, and the full key is a string built
  /// anew each time.
  llvm::StringMap<ASTDecl *> preludeTypeDecls;
  /// What every module wildcard-imports; empty until `std` was imported.
  llvm::SmallVector<ImportPathAttr, 6> builtinModules;
  ModuleState *stdlibModuleState = nullptr;
  ASTDecl *stdlibPreludeDecl = nullptr;
  /// Set while the first import of `std` runs, so that the modules it
  /// creates do not import it again.
  bool importingStdlib = false;
  bool reportedMissingStdlib = false;
  /// Values no parameter rewrite changes, shared by the evaluators that run
  /// with the evaluation context.
  std::unique_ptr<Q::BROX::RewriteInvariantValues> invariantValues;
  /// Made on first use, with the table above.
  std::unique_ptr<ParserEvaluationContext> evaluationContext;
  /// Made on first use by the resolution of package declarations.
  std::unique_ptr<BytecodeResolutionReferenceWalker> referenceWalker;

  // Builtin function folder and source names.
  /// Made on first use.
  std::unique_ptr<SourceNames> sourceNames;
  /// How deeply builtin folds are nested now, and the operations folded
  /// since the outermost one began; both are bounded.
  unsigned builtinFoldDepth = 0;
  uint64_t builtinFoldSteps = 0;
  /// 0 until set: the folder's defaults.
  unsigned builtinFoldMaxNesting = 0;
  uint64_t builtinFoldStepBudget = 0;
  /// 0 until set: the default size of compile-time values.
  uint64_t comptimeValueSizeLimit = 0;
};

} // namespace Q::BROX::LIT

#endif // BROX_LIB_ZARNPARSER_STATE_SHAREDSTATEIMPL_H
