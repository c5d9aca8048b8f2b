//===- StructEmitter.cpp - Functions no user wrote ------------------------===//

#include "BROX/ZarnParser/Resolve/StructEmitter.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/DeclMangling.h"
#include "BROX/ZarnParser/Overloads/AsyncCalls.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITParamRemappers.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Creates functions that no source declares and registers them as declarations under an owner.
// createFunction works out the signature and symbol and returns a function whose entry block has
// its arguments, leaving the body to the caller. synthesizeFunction wraps it and adds the
// declaration; StructEmitter reaches that through synthesizeMethodInStruct. A null function comes
// back up this path when the signature cannot be built or the symbol is taken, so callers test it
// first, while broken preconditions end the process.
bool Q::BROX::LIT::isInMemoryConvention(ArgConvention convention) {
  auto value = static_cast<unsigned>(convention);
  // The range check must come before the shift, since shifting by the operand's width or more is
  // undefined.
  if (value > static_cast<unsigned>(ArgConvention::byref_error))
    llvm::report_fatal_error("invalid argument convention");
  // Bit n of the mask answers for the convention with value n: for 3, 0x33a >> 3 is 0x67, whose
  // low bit gives true; for 2 it is 0xce, which gives false. Renumbering ArgConvention means
  // rebuilding the mask.
  return (0x33au >> value) & 1u;
}

FnOp Q::BROX::LIT::createFunction(
    ASTDecl &owner, llvm::StringRef name,
    llvm::ArrayRef<ParamDeclAttr> inputParams, PogListAttr paramPogs,
    llvm::ArrayRef<mlir::Type> argTypes,
    llvm::ArrayRef<ArgConvention> conventions, PogListAttr argPogs,
    mlir::Type resultType, SpecialFunctionKind specialKind, llvm::SMLoc loc,
    mlir::ImplicitLocOpBuilder &builder, FnEffects effects,
    llvm::StringRef symbolSuffix, InlineLevel inlineLevel) {
  // zip_equal below checks equal lengths only by assertion, so this keeps the rule in builds
  // without assertions too.
  if (argTypes.size() != conventions.size())
    llvm::report_fatal_error(
        "a synthesized function needs one convention per argument");
  SharedState &state = owner.getState();
  mlir::MLIRContext *context = state.getContext();

  // Implicit origins of the argument types get names; in-memory arguments
  // whose origin names a parameter the function does not declare declare it
  // after the replacer's own.
  ImplicitOriginToNameRefAttrReplacer replacer;
  llvm::SmallVector<mlir::Type, 6> newArgTypes;
  llvm::SmallVector<ParamDeclAttr, 4> namedOrigins;
  newArgTypes.reserve(argTypes.size());
  for (auto [type, convention] : llvm::zip_equal(argTypes, conventions)) {
    mlir::Type rewritten = replacer.replaceImpl(type, 0);
    newArgTypes.push_back(rewritten);
    if (!isInMemoryConvention(convention))
      continue;
    auto ref = llvm::dyn_cast_if_present<RefType>(rewritten);
    if (!ref)
      continue;
    mlir::TypedAttr origin = ref.getOrigin();
    // The cast is stripped first so that a parameter reference wrapped in a mutability cast is
    // still recognized.
    auto named = llvm::dyn_cast_if_present<ParamDeclRefAttr>(
        OriginMutCastAttr::strip(origin));
    // Every caller names an origin parameter here; anything else declares
    // nothing.
    if (!named)
      continue;
    if (!llvm::isa<OriginType>(named.getType()))
      llvm::report_fatal_error(
          "the origin of an in-memory argument must be an origin parameter");
    auto decl = ParamDeclAttr::get(named.getName(), origin.getType());
    auto sameDecl = [&](ParamDeclAttr other) {
      return other.getName() == decl.getName() &&
             other.getType() == decl.getType();
    };
    // Two arguments that share one origin declare it once: the first appends it to namedOrigins
    // and the second finds it there.
    if (llvm::any_of(inputParams, sameDecl) ||
        llvm::any_of(replacer.getCreatedDecls(), sameDecl) ||
        llvm::any_of(namedOrigins, sameDecl))
      continue;
    namedOrigins.push_back(decl);
  }
  llvm::SmallVector<ParamDeclAttr, 6> implicitOrigins(
      replacer.getCreatedDecls());
  // This order, the replacer's declarations and then the named ones, also serves the origin count,
  // the index replacement and the parameter list, so it must stay the same in all of them.
  implicitOrigins.append(namedOrigins.begin(), namedOrigins.end());

  auto originMetadata = FnMetaOriginDataAttr::get(
      context, implicitOrigins.size(),
      getOriginsAccessibleByParams(paramPogs, inputParams, state), false,
      false);
  auto values = mlir::FunctionType::get(context, newArgTypes, resultType);
  auto generator =
      FnTypeGeneratorType(FuncTypeGeneratorType::remapToFuncTypeGenerator(
          inputParams, values, conventions, effects, originMetadata, paramPogs,
          [&] { return mlir::emitError(state.translateLocation(loc)); },
          argPogs));
  if (!generator)
    return {};
  // Done before mangling, so the symbol is computed from the signature with indexed origins.
  generator = generator.replaceImplicitOriginsWithIndexes(implicitOrigins);

  mlir::StringAttr sourceName = builder.getStringAttr(name);
  mlir::StringAttr mangled = getMangledName(sourceName, owner, generator);
  // The suffix goes on the symbol only; sourceName stays as given.
  mlir::StringAttr symbol =
      builder.getStringAttr(mangled.getValue() + symbolSuffix);
  // Checked before FnOp::create, so a conflict leaves no half-built function behind.
  if (state.lookupSymbolIn(&owner, symbol))
    return {};

  auto fn = FnOp::create(builder, symbol, sourceName, generator);
  if (SpecialFunctionInfo::get(specialKind)
          .hasFlag(SpecialFunctionInfo::isStaticMethod))
    fn.setIsStatic(true);
  if (!inputParams.empty() || !implicitOrigins.empty()) {
    llvm::SmallVector<ParamDeclAttr, 8> params(inputParams);
    params.append(implicitOrigins.begin(), implicitOrigins.end());
    fn.setParamsAttr(ParamDeclArrayAttr::get(context, params));
  }
  fn.setSpecialFnKind(static_cast<uint8_t>(specialKind));
  fn.setSynthetic(true);
  fn.setFunctionType(values);
  fn.setInlineLevel(inlineLevel);

  state.setLocationDebugScope(fn);
  mlir::Block &entry = fn.getBodyRegion().front();
  // Arguments follow the order of argTypes; synthesizeFieldwiseInit relies on it when it takes
  // argument i for field i and the last one for the result.
  for (mlir::Type type : newArgTypes)
    entry.addArgument(type, fn.getLoc());
  return fn;
}

std::pair<FnOp, ASTDecl *> FunctionEmitter::synthesizeFunction(
    ASTDecl &owner, llvm::StringRef name,
    llvm::ArrayRef<ParamDeclAttr> inputParams, PogListAttr paramPogs,
    llvm::ArrayRef<mlir::Type> argTypes,
    llvm::ArrayRef<ArgConvention> conventions, PogListAttr argPogs,
    mlir::Type resultType, SpecialFunctionKind specialKind, llvm::SMLoc loc,
    mlir::ImplicitLocOpBuilder &builder, FnEffects effects,
    llvm::StringRef symbolSuffix, bool unlisted, InlineLevel inlineLevel) {
  FnOp fn = createFunction(owner, name, inputParams, paramPogs, argTypes,
                           conventions, argPogs, resultType, specialKind, loc,
                           builder, effects, symbolSuffix, inlineLevel);
  if (!fn)
    return {};
  DeclResolver &resolver = state.getDeclResolver();
  // A declaration without a name enters no name table.
  mlir::StringAttr listedName =
      unlisted ? mlir::StringAttr()
               : mlir::StringAttr::get(state.getContext(), name);
  // The declaration starts fully resolved; synthesizeEmptyMoveOrCopyInit lowers it to signature
  // afterwards to postpone the body.
  ASTDecl *decl =
      resolver.addFullyResolvedDecl(fn.getOperation(), listedName, loc, &owner);
  // A condition on the method, such as the one synthesizeEmptyDtor passes, thereby becomes
  // something its body may assume.
  if (paramPogs)
    decl->insertKnownAssumptions(paramPogs.getBodyConstraints());
  if (resolver.finalizeFuncSignature(fn, decl))
    llvm::report_fatal_error("unexpected redefinition of synthesized method");
  return {fn, decl};
}

StructEmitter::StructEmitter(ASTDecl &structDecl)
    : FunctionEmitter(structDecl.getState()), structDecl(structDecl),
      structOp(structDecl.getOpAs<StructDeclOp>()) {
  // A declaration with no operation passes and leaves structOp null, yet the synthesizing methods
  // dereference structOp.
  if (structDecl.getOp() && !structOp)
    llvm::report_fatal_error("struct emitter made for a non-struct decl");
}
