//===- ClosureEmitter.h - Closure traits of function signatures -*- C++ -*-===//
//
// Every function signature used as a closure type has one closure trait,
// found again under its key. The emitter keeps that cache for the run and
// names the builtin traits a closure struct refines; it is created with the
// shared state, after the dialects are loaded.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_CLOSURES_CLOSUREEMITTER_H
#define BROX_ZARNPARSER_CLOSURES_CLOSUREEMITTER_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Closures/Captures.h"
#include "BROX/ZarnParser/Closures/ClosureAdaptors.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;
class ASTType;
class DeclResolver;
class IREmitter;
class SharedState;
class ZarnInflightDiag;

/// One outer parameter that a closure-typed parameter depends on: the
/// closure trait's alias member that stands for it.
struct ClosureExternalRef {
  ParamDeclAttr param;
  mlir::StringAttr aliasName;
  mlir::Type aliasType;
};

class ClosureEmitter : public FunctionEmitter {
public:
  /// A builtin trait that a closure struct or trait refines, resolved when
  /// first needed.
  struct ClosureParent {
    ClosureParent(llvm::StringRef traitName, llvm::StringRef fnName,
                  ClosureMethod method)
        : traitName(traitName), fnName(fnName), method(method) {}
    /// A record of a trait operation; `fn`, when given, must have a source
    /// name.
    ClosureParent(TraitDeclOp trait, FnOp fn, ClosureMethod method);

    /// The trait, resolved through the builtins on first use together with
    /// its method `fnName`. A builtin that is missing or does not resolve
    /// is reported at `loc` (else at `scope`) and gives null.
    TraitDeclOp getTrait(ASTDecl &scope, llvm::SMLoc loc = {});
    /// The trait's fully resolved symbol, and that symbol flattened; null
    /// when the trait is.
    mlir::SymbolRefAttr getFullSymbol(ASTDecl &scope, llvm::SMLoc loc = {});
    mlir::StringAttr getFullSymbolName(ASTDecl &scope, llvm::SMLoc loc = {});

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

  /// The closure trait of `signature`, created once per closure-trait key.
  ASTDecl *getClosureTraitFor(FnTypeGeneratorType signature, llvm::SMLoc loc,
                              ASTDecl &fileModule);
  /// The key under which `signature` finds its closure trait, and the number
  /// of outer parameters the signature refers to.
  std::pair<FnTypeGeneratorType, unsigned>
  getClosureTraitKey(FnTypeGeneratorType signature);
  /// Makes the closure trait of `signature`, whose key and outer-parameter
  /// count are `key` and `count`, unless one is cached under `key`.
  ASTDecl *createClosureTrait(ASTDecl &scope, FnTypeGeneratorType signature,
                              FnTypeGeneratorType key, unsigned count,
                              llvm::SMLoc loc);
  /// The printed form of `signature`, with "{count}" after it when `count`
  /// is not 0: the name of a closure trait.
  static std::string formatClosureSignature(FnTypeGeneratorType signature,
                                            SharedState &state, unsigned count);
  /// The trait composition `generator` stands for with its closure trait
  /// specialised to `values`; null when it has none or nothing is bound.
  TraitType getSpecializedClosureTrait(GeneratorType generator,
                                       llvm::ArrayRef<mlir::TypedAttr> values,
                                       ASTDecl &scope, llvm::SMLoc loc);

  /// Fills the body of a trait that `createTraitOp` made.
  using PopulateTraitFn = llvm::function_ref<void(
      ASTDecl &trait,
      llvm::DenseSet<std::pair<mlir::StringAttr, mlir::StringAttr>> &)>;
  /// A trait named `name` refining `parents`, at the start of the top-level
  /// module.
  std::pair<TraitDeclOp, ASTDecl *>
  createTraitOp(ASTDecl &scope, mlir::StringAttr name,
                llvm::SmallVectorImpl<ClosureParent> &parents, llvm::SMLoc loc,
                PopulateTraitFn populate);
  /// The composition of the parents' traits.
  TraitType getTraitType(llvm::SmallVectorImpl<ClosureParent> &parents,
                         ASTDecl &scope);
  /// Gives a function wrapper `structOp` (declared by `structDecl`) the
  /// traits of a trivial register value that meets the closure trait
  /// `trait` by its `__call__`; that method of the trait and the parents,
  /// the trait's first.
  std::pair<FnOp, llvm::SmallVector<ClosureParent, 8>>
  setWrapperTraits(StructDeclOp structOp, ASTDecl &structDecl,
                   TraitDeclOp trait);
  /// The first own method of `trait` whose source name contains `name`.
  static FnOp getFnOpNamed(TraitDeclOp trait, llvm::StringRef name);
  /// Calls `fn` on each closure trait among the traits of `traits`.
  void processClosureTraits(TraitType traits,
                            std::function<void(TraitDeclOp)> fn);

  /// An empty synthetic struct `name` over `params` (one passing kind each)
  /// at the start of the file module `fileModule`.
  static std::pair<ASTDecl &, StructDeclOp>
  createStruct(SharedState &state, ASTDecl &fileModule, mlir::StringAttr name,
               llvm::ArrayRef<ParamDeclAttr> params, llvm::SMLoc loc,
               llvm::ArrayRef<PassingKind> passingKinds);
  /// The struct's implementation of the trait method `traitFn`, appended to
  /// its body and named `name` (else as `traitFn`), with `selfType` (else
  /// the struct's Self) as Self: the method, its parameters without its
  /// implicit origin declarations, and its result type.
  std::tuple<FnOp, llvm::SmallVector<ParamDeclAttr, 6>, mlir::Type>
  pushBackTraitFunctionImpl(FnOp traitFn, ASTDecl &structDecl,
                            mlir::StringAttr name, bool redirectSelfWitnesses,
                            ASTType selfType);
  /// Records that the struct conforms to `parent`'s trait through
  /// `witnesses`.
  void addConformanceTable(
      ASTDecl &structDecl, ClosureParent parent,
      llvm::ArrayRef<std::pair<llvm::StringRef, mlir::TypedAttr>> witnesses,
      ASTDecl &scope);
  /// A constant boolean alias `aliasName` of the struct and its witness in
  /// the struct's existing conformance table for `parent`.
  static void generateIsTrivialSpecialAlias(llvm::StringRef aliasName,
                                            bool value, SharedState &state,
                                            ASTDecl &structDecl,
                                            ClosureParent &parent,
                                            ASTDecl &scope);
  /// The symbol of the struct's special method `fn` over the struct's own
  /// parameters, without parameter values.
  static SymbolConstantAttr getSymbolNoParamValues(StructDeclOp structOp,
                                                   FnOp fn);
  /// Fills the body of the synthesized `fnDecl` with a call of `callee`
  /// that forwards `args`, and its return.
  static mlir::LogicalResult
  emitForwardingCall(mlir::ImplicitLocOpBuilder &builder, ASTDecl &fnDecl,
                     mlir::TypedAttr callee, FnTypeGeneratorType calleeType,
                     mlir::Type resultType, llvm::ArrayRef<mlir::Value> args);
  /// The same with a callee that may be a run-time function value.
  static mlir::LogicalResult emitForwardingCallToValue(
      mlir::ImplicitLocOpBuilder &builder, ASTDecl &fnDecl, RValue callee,
      FnTypeGeneratorType calleeType, mlir::Type resultType,
      llvm::ArrayRef<mlir::Value> args);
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

  /// Whether values of the closure struct `type` meet the closure trait of
  /// `traitDecl`: they conform already, one of the struct's `__call__`
  /// methods fits the trait's, or fits it once its inferred parameters are
  /// bound. With `addWitness` the struct then gets the witness table, and an
  /// adaptor method when the fit needs one. Nothing is reported.
  bool checkStructCompatibility(ASTType type, ASTDecl *traitDecl,
                                bool addWitness);
  bool isCompatibleWith(ASTType type, ASTDecl *traitDecl) {
    return checkStructCompatibility(type, traitDecl, false);
  }
  bool augmentWitnessTablesToConformTo(ASTType type, ASTDecl *traitDecl) {
    return checkStructCompatibility(type, traitDecl, true);
  }
  /// Attaches to `diag`, at `loc`, why the last check of a value or type
  /// value of type `from` against the closure trait of `to` failed, when
  /// the failure has a reason a user can act on. Text streamed into `diag`
  /// afterwards joins that note.
  void noteIncompatibility(ZarnInflightDiag &diag, llvm::SMLoc loc,
                           mlir::Type from, mlir::Type to, ASTDecl &scope);
  /// Adds to `structOp` a method "__call__$<trait>" shaped like `traitCall`
  /// that calls `adaptee`, and its witness table for `trait`.
  void buildCallAdaptorAndAddWitness(StructDeclOp structOp, ASTDecl &structDecl,
                                     TraitDeclOp trait, FnOp traitCall,
                                     mlir::TypedAttr adaptee,
                                     const AdapteeParts &parts,
                                     ASTType selfType);

  /// Whether a compile-time value of the closure type `type` can be seen as
  /// a `target` through an extension struct made in `scope` (the top-level
  /// declaration when null).
  bool isTraitCompatibleWith(ASTType type, TraitDeclOp target, ASTDecl *scope);
  /// The struct, one per (source, target, scope), that conforms to `target`
  /// by forwarding to the `__call__` of its "Anchor" parameter, a value of
  /// `source`; null after an error at `loc`. A failed attempt is tried
  /// again on the next request.
  ASTDecl *getOrCreateExtension(mlir::Location loc, TraitDeclOp source,
                                TraitDeclOp target, ASTType anchorType,
                                ASTDecl &scope);
  ASTDecl *createExtensionStruct(ASTDecl &scope, TraitDeclOp source,
                                 TraitDeclOp target, ASTType anchorType,
                                 mlir::Location loc);
  /// Whether a value of signature `from` may be retyped to `to`: the two
  /// differ at most in the names of inferred parameters.
  static bool isTypeRebindableTo(FuncTypeGeneratorType from,
                                 FuncTypeGeneratorType to);
  /// `value`, a compile-time closure, seen as `targetType` (whose closure
  /// trait is `target`) through its extension struct; empty when no
  /// extension applies.
  CValue createExtensionType(ASTDecl &fileModule, CValue value,
                             ASTType targetType, TraitDeclOp target);

  /// The struct without fields, one per self-contained signature and file
  /// module, whose "Impl" parameter is a function of `signature` and whose
  /// `__call__` forwards to it. Null when that forwarding cannot be
  /// emitted, and for every later request of the signature in `fileModule`.
  ASTDecl *createFnStructWrapper(ASTDecl &fileModule, ASTDecl &closureTrait,
                                 FnTypeGeneratorType signature,
                                 llvm::SMLoc loc);
  /// The closure struct through which a value of type `from` meets closure
  /// traits: the struct itself (or the one a type value denotes), or for a
  /// function value its signature's wrapper in `scope`'s file module; null
  /// when there is none.
  StructDeclOp getClosureStructOf(mlir::Type from, ASTDecl &scope);
  /// The name of the wrapper struct of `signature`.
  std::string getFnStructWrapperName(FnTypeGeneratorType signature);
  /// The wrapper struct of `fnValue`'s signature bound to `fnValue`; null
  /// when there is no wrapper.
  ASTType getConcreteClosureWrapperTypeForFnSymbol(ASTDecl &scope,
                                                   llvm::SMLoc loc,
                                                   PValue fnValue);
  /// The struct, one per self-contained signature and file module, whose
  /// one field holds a run-time value of the function type `signature` and
  /// whose `__call__` calls that value: how such a value meets closure
  /// traits. Its `__init__` is an implicit conversion from the function
  /// type. Null when it cannot be made, and for every later request of the
  /// signature in `fileModule`.
  ASTDecl *createFnValueWrapper(ASTDecl &fileModule, ASTDecl &closureTrait,
                                FnTypeGeneratorType signature, llvm::SMLoc loc);
  /// The value wrapper of the function type `fnType` bound to the outer
  /// parameters the type refers to; null when there is none.
  ASTType getClosureWrapperTypeForFnValueType(ASTDecl &scope, llvm::SMLoc loc,
                                              FnTypeGeneratorType fnType);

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
  /// The closure instance of `nestedFnDecl`: a variable of its storage
  /// struct, initialised with `captures` where the nested function stood;
  /// null after a report. `closureTrait` is looked up again from
  /// `signature`.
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

  /// What lifting a closure gives: its storage struct, the struct's call
  /// method and the compile-time type value of the closure. All null after
  /// a report.
  struct Closure {
    ASTDecl *storageDecl = nullptr;
    ASTDecl *callDecl = nullptr;
    mlir::TypedAttr typeValue;
  };
  /// Builds the storage struct of a capturing closure in `fileModule`: one
  /// field per captured value, the nested function as its call method, an
  /// `__init__` that stores the captures, the special methods, conformances
  /// and witness tables of `closureParents`, and with `devicePassable` the
  /// device-passable conformance over `deviceFieldTypes`.
  Closure liftClosure(
      ASTDecl &fileModule, llvm::SMLoc loc,
      llvm::SmallVectorImpl<ClosureParent> &closureParents,
      mlir::SymbolRefAttr parentSymbol,
      const llvm::MapVector<mlir::StringAttr, mlir::Type> &externalParams,
      llvm::ArrayRef<StructDefFieldAttr> fieldDecls,
      llvm::ArrayRef<mlir::Value> capturedValues,
      llvm::ArrayRef<CaptureConvention> conventions,
      llvm::ArrayRef<ParamDeclAttr> params,
      llvm::ArrayRef<mlir::TypedAttr> paramValues, mlir::StringAttr name,
      TypeConvention convention, llvm::ArrayRef<mlir::Type> deviceFieldTypes,
      bool devicePassable, ASTDecl &nestedFnDecl);
  /// Promotes the nested function into `storageDecl` as its call method,
  /// reading each captured value from its field through `self`.
  ASTDecl *liftClosureIntoMethod(ASTDecl &nestedFnDecl, ASTDecl &storageDecl,
                                 PromotedClosureSelfArg self,
                                 llvm::ArrayRef<StructDefFieldAttr> fieldDecls,
                                 llvm::ArrayRef<mlir::Value> capturedValues,
                                 llvm::ArrayRef<CaptureConvention> conventions,
                                 llvm::ArrayRef<mlir::Type> boundFieldTypes,
                                 mlir::Location loc);

  /// The device type of `type`: what its `DevicePassable` conformance names
  /// as "device_type"; null when it has none, failure after a report.
  static mlir::FailureOr<mlir::Type> getDeviceType(ASTType type, ASTDecl &scope,
                                                   SharedState &state,
                                                   llvm::SMLoc loc);
  /// The device type of a parametric struct capture evaluated with the
  /// struct's parameters bound as in `type`.
  static mlir::Type getReboundCaptureDeviceFieldType(ASTType type,
                                                     mlir::Type deviceType,
                                                     SharedState &state);

  /// What each requirement of `DevicePassable` is met by.
  struct DevicePassablePopulators {
    std::function<mlir::FailureOr<SymbolConstantAttr>(FnOp)>
        isConvertibleToDeviceType;
    std::function<mlir::FailureOr<SymbolConstantAttr>(FnOp)> toDeviceType;
    std::function<mlir::FailureOr<SymbolConstantAttr>(FnOp)> stringMethod;
    std::function<mlir::TypedAttr()> deviceTypeValue;
  };
  /// Gives the closure struct `closureDecl` a companion struct with the
  /// device form of each field and makes it conform to `DevicePassable`;
  /// its string methods answer `name`.
  void addStorageConformanceToDevicePassable(
      ASTDecl &closureDecl, llvm::ArrayRef<mlir::Type> deviceFieldTypes,
      mlir::StringAttr name);
  /// The struct's witness table for `DevicePassable` from `populators`;
  /// nothing when the trait is missing or a populator fails.
  void addConformanceToDevicePassable(ASTDecl &structDecl,
                                      DevicePassablePopulators &populators);

  /// Whether `trait` or one of `params` mentions a capturing function type
  /// or a closure trait: what makes a function capture by default.
  static bool mentionsCapturingType(SharedState &state,
                                    llvm::ArrayRef<ParamDeclAttr> params,
                                    TraitType trait = {});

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

  /// Extension structs by (source trait, target trait, scope).
  llvm::DenseMap<std::tuple<mlir::Operation *, mlir::Operation *, ASTDecl *>,
                 ASTDecl *>
      extensions;
  /// Wrapper structs whose `__call__` could not be emitted, by file module
  /// and name: asked again, they give null again.
  llvm::DenseSet<std::pair<ASTDecl *, mlir::StringAttr>> failedWrappers;
  /// Why a closure struct did not meet a closure trait at its latest check,
  /// by (struct, trait), for the failures a user can act on.
  llvm::DenseMap<std::pair<mlir::Operation *, mlir::Operation *>, std::string>
      incompatibilities;

  // (end of adaptor state)

  // State of captures, promotion and lifting.

  /// A field `name` of `type` at the end of the struct, with its
  /// declaration.
  static void addFieldOpAndDecl(mlir::StringAttr name, mlir::Type type,
                                StructDeclOp structOp, ASTDecl &structDecl,
                                mlir::OpBuilder &builder,
                                DeclResolver &resolver);

  // (end of capture state)
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_CLOSURES_CLOSUREEMITTER_H
