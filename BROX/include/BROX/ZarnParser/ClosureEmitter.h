//===- ClosureEmitter.h - Closure traits of function signatures -*- C++ -*-===//
//
// Every function signature used as a closure type has one closure trait,
// found again under its key. The emitter keeps that cache for the run and
// names the builtin traits a closure struct refines; it is created with the
// shared state, after the dialects are loaded.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_CLOSUREEMITTER_H
#define BROX_ZARNPARSER_CLOSUREEMITTER_H

#include "BROX/ZarnParser/Captures.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace Q::BROX::LIT {

class ASTDecl;
class ASTType;
class IREmitter;
class SharedState;

/// One outer parameter that a closure-typed parameter depends on: the
/// closure trait's alias member that stands for it.
struct ClosureExternalRef {
  ParamDeclAttr param;
  mlir::StringAttr aliasName;
  mlir::Type aliasType;
};

class ClosureEmitter {
public:
  /// A builtin trait that a closure struct or trait refines, resolved when
  /// first needed.
  struct ClosureParent {
    ClosureParent(llvm::StringRef traitName, llvm::StringRef fnName,
                  ClosureMethod method)
        : traitName(traitName), fnName(fnName), method(method) {}

    llvm::StringRef traitName;
    /// The method the struct implements for the trait; empty when none.
    llvm::StringRef fnName;
    TraitDeclOp trait;
    FnOp definingFn;
    mlir::SymbolRefAttr fullSymbol;
    mlir::StringAttr fullSymbolName;
    ClosureMethod method;
  };

  explicit ClosureEmitter(SharedState &state);
  ClosureEmitter(const ClosureEmitter &) = delete;
  ClosureEmitter &operator=(const ClosureEmitter &) = delete;

  SharedState &getState() const { return shared; }
  mlir::StringAttr getSelfName() const { return selfName; }

  /// The trait cached under `key`; otherwise what `create` makes, cached
  /// when not null.
  ASTDecl *getOrCreateClosureTrait(FuncTypeGeneratorType key,
                                   llvm::function_ref<ASTDecl *()> create);

  /// The self argument a promoted method receives first.
  struct PromotedClosureSelfArg {
    mlir::Type selfType;
    ArgConvention convention;
  };

  //===------------------------------------------------------------------===//
  // Closure traits and the structs synthesized for closures
  //===------------------------------------------------------------------===//

  /// The closure trait of `signature`. For now null: the key that finds a
  /// trait again and the traits themselves come with closure instances.
  ASTDecl *getClosureTraitFor(FnTypeGeneratorType signature, llvm::SMLoc loc,
                              ASTDecl &fileModule);
  /// Appends the outer parameters that the closure traits of `param`'s type
  /// refer to: one entry per own alias member of each closure trait.
  void
  collectClosureExternalRefs(ParamDeclAttr param,
                             llvm::SmallVectorImpl<ClosureExternalRef> &out);
  /// The closure trait behind `type`, through references, parameter types
  /// and a struct's canonical trait; none for other types.
  static std::optional<TraitDeclOp> getClosureDecl(SharedState &state,
                                                   mlir::Type type);
  static bool isClosureType(SharedState &state, mlir::Type type) {
    return getClosureDecl(state, type).has_value();
  }

  // (end of closure traits and synthesized structs)

  //===------------------------------------------------------------------===//
  // Call adaptors, closure trait extensions and function wrappers
  //===------------------------------------------------------------------===//

  // (end of adaptors, extensions and wrappers)

  //===------------------------------------------------------------------===//
  // Captures, promotion, lifting and device-passable storage
  //===------------------------------------------------------------------===//

  /// Moves the body-resolved nested function `nestedFnDecl` to the end of
  /// `targetParent` (the nearest file module when null), with
  /// `captureParams` as its leading parameters and `self` as its first
  /// argument; `capturing` overrides whether it is capturing. Answers the
  /// moved function's new declaration; `nestedFnDecl` then holds the moved
  /// function, or with capture parameters its literal bound to the outer
  /// parameters of the same names.
  ASTDecl *promoteClosure(ASTDecl &nestedFnDecl,
                          llvm::ArrayRef<ParamDeclAttr> captureParams,
                          std::optional<PromotedClosureSelfArg> self,
                          std::optional<bool> capturing = std::nullopt,
                          ASTDecl *targetParent = nullptr);
  /// The same with the capture parameters given by reference.
  ASTDecl *promoteClosure(ASTDecl &nestedFnDecl,
                          llvm::ArrayRef<ParamDeclRefAttr> captureRefs,
                          std::optional<PromotedClosureSelfArg> self,
                          std::optional<bool> capturing = std::nullopt,
                          ASTDecl *targetParent = nullptr);
  /// Whether `type` provably conforms to the trait of `traitDecl` where
  /// `constraints` hold; an inconclusive answer is no.
  static bool provenConformsToTrait(ASTType type, ASTDecl *traitDecl,
                                    SharedState &state,
                                    llvm::ArrayRef<ConstraintAttr> constraints);
  /// The closure instance of `nestedFnDecl` as a mutable place. For now
  /// "TODO: closure instances are not emitted yet" at `loc` and null.
  MLValue emitClosure(ASTDecl &fileModule, ASTDecl &nestedFnDecl,
                      llvm::ArrayRef<Capture> captures,
                      TraitDeclOp closureTrait, mlir::Location loc,
                      bool copyable, FnTypeGeneratorType signature,
                      llvm::ArrayRef<ParamDeclRefAttr> paramRefs);
  /// Captures `name` into the closure `fnDecl` by `convention` and declares
  /// the captured value in `parent` (`fnDecl` when null); null after a
  /// report. A name is captured once per closure.
  static ASTDecl *addCaptureValue(ASTDecl &fnDecl, llvm::SMLoc loc,
                                  llvm::StringRef name,
                                  CaptureConvention convention,
                                  IREmitter &emitter, ASTDecl *parent);
  /// The same with the closure scope's default convention, emitted just
  /// before the closure's function.
  static ASTDecl *addCaptureValue(SharedState &state, ASTDecl &fnDecl,
                                  llvm::StringRef name, llvm::SMLoc loc);

  // (end of captures, promotion, lifting and device types)

  ClosureParent anyTypeParent;
  ClosureParent movableParent;
  ClosureParent deinitableParent;
  ClosureParent registerPassableParent;
  ClosureParent trivialRegisterPassableParent;
  ClosureParent copyableParent;
  ClosureParent implicitlyCopyableParent;

private:
  SharedState &shared;
  mlir::MLIRContext *context;
  mlir::StringAttr selfName;
  llvm::DenseMap<mlir::Type, ASTDecl *> closureTraits;

  // State of the closure traits and synthesized structs.

  // (end of closure-trait state)

  // State of the adaptors, extensions and wrappers.

  // (end of adaptor state)

  // State of captures, promotion and lifting.

  // (end of capture state)
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_CLOSUREEMITTER_H
