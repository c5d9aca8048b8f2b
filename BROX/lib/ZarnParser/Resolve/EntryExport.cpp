//===- EntryExport.cpp - Exported symbols and the program entry -----------===//
//
// The start-up module is standard-library source, so what the export needs
// of it is checked before anything is made: a start-up module without the
// prototype or a wrapper, or with a wrapper that does not fit the
// prototype, is reported and leaves no half-built entry point behind.
//
// A wrapper may be overloaded, and may infer parameters (such as the error
// type a raising `main` throws) from the one that takes the user's `main`:
// the first overload whose parameter takes that `main` runs it.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/EntryExport.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Overloads/GenericSignatureInference.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "llvm/ADT/STLExtras.h"

#include <optional>
#include <string>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

static constexpr llvm::StringLiteral kStartupModule = "std.builtin._startup";
static constexpr llvm::StringLiteral kPrototype = "__zarn_main_prototype";

bool Q::BROX::LIT::registerAndCheckExport(SharedState &state,
                                          llvm::StringRef name,
                                          llvm::SMLoc loc) {
  auto [entry, inserted] =
      state.getDeclResolver().getExportRegistry().try_emplace(name, loc);
  if (inserted)
    return true;
  state.emitError(loc, "invalid re-export of " + name).attachNote(entry->second)
      << "previous export here";
  return false;
}

void Q::BROX::LIT::exportIfProgramEntryPoint(ASTDecl &decl) {
  auto fn = decl.getOpAs<FnOp>();
  if (fn && fn.getSourceName() == "main")
    exportMain(decl);
}

namespace {
/// A function of the start-up module with its symbol and signature.
struct StartupFunction {
  FnOp op;
  FnTypeGeneratorType signature;
};
} // namespace

/// Reports why the start-up module cannot serve `main`.
static void reportBadStartup(SharedState &state, llvm::SMLoc loc,
                             const llvm::Twine &reason) {
  state.emitError(loc, "unable to export 'main': the start-up module '" +
                           kStartupModule + "' " + reason);
}

/// The functions `name` of the start-up module in declaration order, each
/// resolved completely; empty after a report, or silently when a
/// resolution failed.
static llvm::SmallVector<StartupFunction, 2>
lookupStartupFunctions(SharedState &state, ASTDecl &startup,
                       llvm::StringRef name, llvm::SMLoc loc) {
  DeclLookupResult found = state.lookupAndResolveDecl(
      name, loc, &startup, /*lookInParents=*/false, /*resolveAllFound=*/true);
  if (found.isFailed()) {
    state.emitError(loc, "unable to resolve `Builtin.Startup` module when "
                         "exporting 'main'");
    return {};
  }
  if (found.isNotFound() || found.getDecls().empty()) {
    reportBadStartup(state, loc, "declares no function '" + name + "'");
    return {};
  }
  llvm::SmallVector<StartupFunction, 2> functions;
  for (ASTDecl *decl : found.getDecls()) {
    if (!state.getDeclResolver().resolve(decl, DeclResolvedness::body, loc))
      return {};
    auto fn = decl->getOpAs<FnOp>();
    FnTypeGeneratorType signature =
        fn ? fn.getFuncTypeGenerator() : FnTypeGeneratorType();
    if (!signature) {
      reportBadStartup(state, loc, "declares no function '" + name + "'");
      return {};
    }
    functions.push_back(StartupFunction{fn, signature});
  }
  return functions;
}

/// The first function `name` of the start-up module.
static std::optional<StartupFunction>
lookupStartupFunction(SharedState &state, ASTDecl &startup,
                      llvm::StringRef name, llvm::SMLoc loc) {
  llvm::SmallVector<StartupFunction, 2> functions =
      lookupStartupFunctions(state, startup, name, loc);
  if (functions.empty())
    return std::nullopt;
  return functions.front();
}

/// Whether the arguments of `main`'s signature are only its result and
/// error slots.
static bool takesNoArguments(FuncType body) {
  return llvm::all_of(body.getArgConventions(), [](ArgConvention convention) {
    return convention == ArgConvention::byref_result ||
           convention == ArgConvention::byref_error;
  });
}

static std::string printType(SharedState &state, mlir::Type type) {
  if (!type)
    return "None";
  ASTTypePrinterContext context;
  context.sharedState = &state;
  return ASTType(type).getAsString(context);
}

/// The type the error slot of a raising `main` holds; none without one.
static mlir::Type getThrownType(FuncType body) {
  for (auto [type, convention] :
       llvm::zip_equal(body.getArguments(), body.getArgConventions()))
    if (convention == ArgConvention::byref_error)
      if (auto ref = llvm::dyn_cast<RefType>(SugarAttr::strip(type)))
        return ref.getElementType();
  return {};
}

/// Whether the compile-time parameters of `wrapper` are the one that takes
/// the user's `main`, after any that are inferred from it.
static bool takesMainAsItsParameter(FnTypeGeneratorType wrapper) {
  size_t count = wrapper.getInputParamTypes().size();
  if (count == 0)
    return false;
  PogListAttr pogs = wrapper.getParamListAttrs();
  for (size_t index = 0; index + 1 < count; ++index)
    if (!pogs || pogs.getPassingKind(index) != PassingKind::inferred)
      return false;
  return !pogs || pogs.getPassingKind(count - 1) != PassingKind::inferred;
}

/// The values of `wrapper`'s compile-time parameters when its last one
/// takes `userMain`, whose signature has the body `mainBody`; none when it
/// does not. A wrapper without inferred parameters takes a `main` that
/// raises what its parameter raises; one with them takes a `main` whose
/// signature fits that parameter's type, and its inferred parameters get
/// what matching the two gives (the error type `main` throws).
static std::optional<llvm::SmallVector<mlir::TypedAttr>>
bindWrapperParams(ASTDecl &scope, const StartupFunction &wrapper,
                  SymbolConstantAttr userMain, FuncType mainBody,
                  llvm::SMLoc loc) {
  llvm::ArrayRef<mlir::Type> paramTypes =
      wrapper.signature.getInputParamTypes();
  if (paramTypes.size() == 1) {
    auto taken = llvm::dyn_cast<FuncTypeGeneratorType>(
        SugarAttr::strip(paramTypes.front()));
    mlir::Type declared = taken ? getThrownType(taken.getBody()) : nullptr;
    mlir::Type thrown = getThrownType(mainBody);
    bool same = declared && thrown ? isEqualCanon(declared, thrown)
                                   : !declared && !thrown;
    if (!same)
      return std::nullopt;
    return llvm::SmallVector<mlir::TypedAttr>{userMain};
  }
  // The matcher attributes what it converts (a type value up-cast to an
  // inferred parameter's trait) to an expression: `main` itself.
  SyntheticNode node(loc, PValue(userMain));
  SpecializeInf inference(scope, &node, paramTypes,
                          wrapper.signature.getParamListAttrs(), loc,
                          /*discardDiag=*/true);
  if (!inference.matchValueType(ASTType(userMain.getType()),
                                ASTType(paramTypes.back())))
    return std::nullopt;
  llvm::SmallVector<mlir::TypedAttr> values;
  for (mlir::TypedAttr binding : inference.getBindings().drop_back()) {
    if (!binding || llvm::isa<UnboundAttr>(binding))
      return std::nullopt;
    values.push_back(binding);
  }
  values.push_back(userMain);
  return values;
}

/// Whether `wrapper` can stand in the exported `main`'s body: it takes the
/// user's `main` as its one compile-time parameter (after any it infers
/// from it) and the prototype's arguments, and gives the prototype's result
/// as a value. Reports why not.
static bool checkWrapperFitsPrototype(SharedState &state, llvm::SMLoc loc,
                                      llvm::StringRef wrapperName,
                                      const StartupFunction &wrapper,
                                      const StartupFunction &prototype) {
  FuncType wrapperBody = wrapper.signature.getBody();
  FuncType prototypeBody = prototype.signature.getBody();
  if (prototypeBody.hasMemoryOnlyResult()) {
    reportBadStartup(state, loc,
                     "declares '" + kPrototype +
                         "' with a result in memory; a C entry point "
                         "returns its result as a value");
    return false;
  }
  if (!takesMainAsItsParameter(wrapper.signature)) {
    reportBadStartup(state, loc,
                     "declares '" + wrapperName +
                         "' without the one compile-time parameter that "
                         "takes the user's 'main'");
    return false;
  }
  llvm::ArrayRef<mlir::Type> wrapperArgs = wrapperBody.getArguments();
  llvm::ArrayRef<mlir::Type> prototypeArgs = prototypeBody.getArguments();
  bool sameArguments =
      wrapperArgs.size() == prototypeArgs.size() &&
      llvm::all_of(llvm::zip_equal(wrapperArgs, prototypeArgs), [](auto pair) {
        return isEqualCanon(std::get<0>(pair), std::get<1>(pair));
      });
  if (!sameArguments) {
    reportBadStartup(state, loc,
                     "declares '" + wrapperName +
                         "' with other arguments than '" + kPrototype + "'");
    return false;
  }
  mlir::Type wrapperResult = wrapperBody.getUserResultType();
  mlir::Type prototypeResult = prototypeBody.getUserResultType();
  bool sameResult = wrapperResult && prototypeResult
                        ? isEqualCanon(wrapperResult, prototypeResult)
                        : wrapperResult == prototypeResult;
  if (wrapperBody.hasMemoryOnlyResult() || !sameResult) {
    reportBadStartup(state, loc,
                     "declares '" + wrapperName + "' returning '" +
                         printType(state, wrapperResult) + "', but '" +
                         kPrototype + "' returns '" +
                         printType(state, prototypeResult) + "'");
    return false;
  }
  return true;
}

/// The exported entry point: the prototype's signature and arguments with
/// an empty body, named "main", exported unmangled and with the C ABI, at
/// the end of `parent`'s body.
static FnOp createEntryPoint(SharedState &state, ASTDecl &parent,
                             const StartupFunction &prototype) {
  mlir::MLIRContext *context = state.getContext();
  // The prototype's body is not needed: only its operation and the
  // arguments of its signature are copied.
  auto entry = llvm::cast<FnOp>(prototype.op->cloneWithoutRegions());
  FnOp prototypeOp = prototype.op;
  mlir::Region &prototypeBody = prototypeOp.getBodyRegion();
  auto *block = new mlir::Block();
  entry.getBodyRegion().push_back(block);
  for (auto [index, type] :
       llvm::enumerate(entry.getFunctionType().getInputs()))
    block->addArgument(type, !prototypeBody.empty() &&
                                     index < prototypeBody.getNumArguments()
                                 ? prototypeBody.getArgument(index).getLoc()
                                 : entry.getLoc());
  parent.getDeclEndBuilder().insert(entry);

  entry.setSymName("main");
  entry.setLinkageNameAttr(LinkageNameAttr::get(context, "main", false));
  entry.setExportKind(ExportKind::exported);
  FnTypeGeneratorType signature = prototype.signature;
  FuncType body = signature.getBody();
  entry.setFuncTypeGenerator(FnTypeGeneratorType(FuncTypeGeneratorType::get(
      signature.getInputParamTypes(),
      body.getWithFnEffects(body.getFnEffects() | FnEffects::cabi),
      signature.getParamListAttrs())));
  (void)state.uniquifyNameAndAddToParentSymbolTable(entry);
  return entry;
}

void Q::BROX::LIT::exportMain(ASTDecl &decl) {
  auto fn = decl.getOpAs<FnOp>();
  ASTDecl *parent = decl.getParent();
  // A `main` nested in a function, a struct or a trait is no entry point:
  // its clone would land after a terminator or inside a type.
  if (!fn || !parent || !parent->getOpAs<FileModuleOp>())
    return;
  SharedState &state = decl.getState();
  llvm::SMLoc loc = decl.getLoc();
  FnTypeGeneratorType signature = fn.getFuncTypeGenerator();
  if (!signature)
    return;
  FuncType body = signature.getBody();

  if (!signature.getInputParamTypes().empty()) {
    state.emitError(loc, "'main()' does not accept parameters; remove the "
                         "square brackets");
    return;
  }
  mlir::Type result = SugarAttr::strip(body.getUserResultType());
  // A result that failed to type-check has been reported.
  if (llvm::isa_and_present<TypeCheckErrorType>(result))
    return;
  if (result && !llvm::isa<NoneType>(result)) {
    state.emitError(loc, "'main()' does not return a value; remove the "
                         "return type");
    return;
  }
  if (!takesNoArguments(body)) {
    state.emitError(loc, "'main()' does not accept arguments; remove them");
    return;
  }
  for (mlir::Operation *op = fn->getParentOp(); op; op = op->getParentOp())
    if (llvm::isa<PackageOp>(op)) {
      state.emitError(loc, "'main()' is not supported within packages");
      return;
    }
  // A second entry point is reported before anything is built for it.
  if (state.getDeclResolver().getExportRegistry().contains("main")) {
    (void)registerAndCheckExport(state, "main", loc);
    return;
  }

  SharedState::ImportPath path;
  path.components = {"std", "builtin", "_startup"};
  ASTDecl *startup = state.importModule(path, PackageOp(), loc);
  if (!startup || startup->isErroneous())
    return;
  std::optional<StartupFunction> prototype =
      lookupStartupFunction(state, *startup, kPrototype, loc);
  if (!prototype)
    return;
  bool raises = bitEnumContainsAll(body.getFnEffects(), FnEffects::throws);
  llvm::StringRef wrapperName =
      raises ? "__wrap_and_execute_raising_main" : "__wrap_and_execute_main";
  llvm::SmallVector<StartupFunction, 2> wrappers =
      lookupStartupFunctions(state, *startup, wrapperName, loc);
  if (wrappers.empty())
    return;
  for (const StartupFunction &candidate : wrappers)
    if (!checkWrapperFitsPrototype(state, loc, wrapperName, candidate,
                                   *prototype))
      return;
  auto userMain =
      SymbolConstantAttr::get(getFullyResolvedSymbolRef(fn), signature, {});
  const StartupFunction *wrapper = nullptr;
  std::optional<llvm::SmallVector<mlir::TypedAttr>> wrapperParams;
  for (const StartupFunction &candidate : wrappers) {
    wrapperParams = bindWrapperParams(*parent, candidate, userMain, body, loc);
    if (wrapperParams) {
      wrapper = &candidate;
      break;
    }
  }
  if (!wrapper) {
    mlir::Type thrown = raises ? getThrownType(body) : mlir::Type();
    if (thrown)
      state.emitError(loc, "'main()' cannot raise '" +
                               printType(state, thrown) +
                               "': the start-up module '" + kStartupModule +
                               "' cannot end a program with it; catch it in "
                               "'main'");
    else
      reportBadStartup(state, loc,
                       "declares no '" + wrapperName +
                           "' that takes this 'main'");
    return;
  }
  if (mlir::Operation *holder = state.lookupSymbolIn(
          parent, mlir::StringAttr::get(state.getContext(), "main"))) {
    state.emitError(loc, "unable to export 'main': the symbol 'main' is "
                         "taken in this module")
            .attachNote(holder->getLoc())
        << "taken here";
    return;
  }

  FnOp entry = createEntryPoint(state, *parent, *prototype);
  FuncType wrapperBody = wrapper->signature.getBody();
  auto calleeType = FuncTypeGeneratorType::get(
      {}, wrapperBody, PogListAttr::get(state.getContext()));
  auto callee = SymbolConstantAttr::get(getFullyResolvedSymbolRef(wrapper->op),
                                        calleeType, *wrapperParams);
  mlir::Block &block = entry.getBodyRegion().front();
  mlir::ImplicitLocOpBuilder builder(entry.getLoc(), &block, block.end());
  // The call stands for the user's `main` as the entry point runs it: what
  // the wrapper refuses for this `main` (an error type it cannot show) is
  // reported at `main`, while the code stays the entry point's.
  auto call = CallOp::create(
      builder, mlir::CallSiteLoc::get(fn.getLoc(), entry.getLoc()),
      wrapperBody.getResults(), callee, {}, block.getArguments(),
      TailKind::none);
  mlir::Value returned =
      call.getNumResults() ? call.getResult(0) : mlir::Value();
  // The wrapper's result may be spelled otherwise than the entry point's,
  // never be another type.
  if (returned && entry.getFunctionType().getNumResults() &&
      !isEqualCanon(returned.getType(), entry.getFunctionType().getResult(0)))
    llvm::report_fatal_error("the entry point's result type differs");
  IREmitter::emitNormalReturn(builder, returned, /*endFunction=*/true);
  (void)registerAndCheckExport(state, "main", loc);
}
