//===- AsyncCalls.cpp - Coroutine values and shared parser helpers --------===//
//
// The coroutine struct an asynchronous call yields, the origins of a
// signature's origin-set parameters, the clearing of dead regions, the
// internal-name convention and the renaming of positional parameter
// references.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Overloads/AsyncCalls.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Overloads/ParamInf.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <algorithm>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Coroutine values
//===----------------------------------------------------------------------===//

ASTType Q::BROX::LIT::getBoundCoroutineType(ASTDecl &decl, const ExprNode *expr,
                                            FnTypeGeneratorType calleeType,
                                            mlir::TypedAttr origins) {
  SharedState &state = decl.getState();
  llvm::SMLoc loc = expr->getLoc();
  FuncType body = calleeType.getBody();
  bool raises = (body.getFnEffects() & FnEffects::throws) == FnEffects::throws;
  ASTDecl *coroutine = raises ? state.getBuiltinRaisingCoroutineType(loc)
                              : state.getBuiltinCoroutineType(loc);
  // A missing declaration has been reported by the lookup.
  if (!coroutine)
    return {};
  auto structOp = coroutine->getOpAs<StructDeclOp>();
  if (!structOp) {
    state.emitError(loc,
                    "internal error: could not find builtin 'Coroutine' type");
    return {};
  }
  if (!state.getDeclResolver().resolve(coroutine, DeclResolvedness::signature,
                                       loc))
    return {};

  ParamBindings bindings(decl, expr);
  mlir::Type result = body.getUserResultType();
  bindings.add(expr, result ? AnyValue(PValue(result)) : AnyValue(),
               mlir::StringAttr());
  bindings.add(expr, origins ? AnyValue(PValue(origins)) : AnyValue(),
               mlir::StringAttr());
  // The raising coroutine carries what the callee throws, so that awaiting
  // it raises that type and its error slot has the callee's layout.
  if (raises)
    bindings.add(expr, AnyValue(PValue(body.getUserThrownType())),
                 mlir::StringAttr());
  return ParamInf::inferStructType(structOp, bindings, coroutine);
}

CValue Q::BROX::LIT::materializeAsyncCallAsCoroutine(
    IREmitter &emitter, AsyncCallOp call, const ExprNode *expr,
    FnTypeGeneratorType calleeType, ExprDest &dest) {
  llvm::SmallVector<mlir::Type, 4> argumentTypes(call.getOperands().getTypes());
  auto callee = llvm::cast<FuncTypeGeneratorType>(call.getCallee().getType());
  // An owned argument is the coroutine's own: it holds what the value
  // refers to, not the caller's storage the value came from.
  llvm::ArrayRef<ArgConvention> conventions =
      callee.getBody().getArgConventions();
  for (size_t i = 0, e = std::min(argumentTypes.size(), conventions.size());
       i != e; ++i)
    if (conventions[i] == ArgConvention::owned_in_mem ||
        conventions[i] == ArgConvention::deinit_mem)
      if (auto ref = llvm::dyn_cast<RefType>(argumentTypes[i]))
        argumentTypes[i] = ref.getElementType();
  llvm::SmallVector<mlir::TypedAttr, 1> captures;
  if (mlir::TypedAttr origins = callee.getBody().getCaptureOrigins())
    captures.push_back(origins);
  CachedOriginFinder &finder = emitter.getSharedState().getOriginFinder();
  llvm::SmallVector<mlir::TypedAttr, 3> found =
      finder.findOriginsIn(argumentTypes, captures);
  // A closure passed as a parameter runs with the coroutine: what it
  // captured must outlive the coroutine as its arguments do.
  llvm::append_range(found,
                     finder.findClosureParameterCaptures(call.getCallee()));
  // A task that only reads a value says so in its type: it may then share
  // the value with other readers, as in one list of tasks.
  mlir::TypedAttr origins =
      OriginSetAttr::getKeepingReadOnly(call.getContext(), found);

  ASTType type =
      getBoundCoroutineType(emitter.getDecl(), expr, calleeType, origins);
  if (!type) {
    dest.resetForError(emitter);
    return {};
  }
  ASTExprAnd<AnyValue> raw{SRValue(call.getResult()), expr};
  CallOperands operands(CallSyntax::kImplicitConvert, expr, std::move(dest),
                        {raw});
  return emitter.emitConstructorCall(type, std::move(operands));
}

//===----------------------------------------------------------------------===//
// Signature origins
//===----------------------------------------------------------------------===//

mlir::TypedAttr Q::BROX::LIT::getOriginsAccessibleByParams(
    PogListAttr pogs, llvm::ArrayRef<ParamDeclAttr> params, SharedState &state,
    mlir::TypedAttr extra) {
  mlir::MLIRContext *context = state.getContext();
  auto originType = OriginType::get(context, /*isMutable=*/true);
  llvm::SmallVector<mlir::TypedAttr, 4> origins;
  size_t count = std::min(pogs ? pogs.getPogs().size() : 0, params.size());
  for (size_t i = 0; i != count; ++i) {
    if (pogs.getPassingKind(i) == PassingKind::implicit)
      continue;
    ParamDeclAttr param = params[i];
    if (!llvm::isa<OriginSetType>(getCanonicalType(param.getType())))
      continue;
    origins.push_back(
        OriginSetUnionAttr::get(ParamDeclRefAttr::get(param), originType));
  }
  if (extra)
    origins.push_back(OriginSetUnionAttr::get(extra, originType));
  return OriginSetAttr::get(context, origins);
}

//===----------------------------------------------------------------------===//
// Unreachable regions
//===----------------------------------------------------------------------===//

namespace {
/// Clears a set of regions that can never run. The operations kept are the
/// imports, those asked for, and what any kept operation uses; the others
/// go, each block walked backwards so that users go before what they use.
class DeadRegionClearer {
public:
  explicit DeadRegionClearer(llvm::ArrayRef<mlir::Region *> regions)
      : regions(regions), dead(regions.begin(), regions.end()) {}

  /// The operation at the top of a block of the regions that holds `op`,
  /// or null when `op` lies in none of them.
  mlir::Operation *getTopLevel(mlir::Operation *op) const {
    for (mlir::Operation *at = op; at; at = at->getParentOp()) {
      mlir::Region *region = at->getParentRegion();
      if (!region)
        return nullptr;
      if (dead.contains(region))
        return at;
    }
    return nullptr;
  }

  void keep(mlir::Operation *top) {
    if (top && kept.insert(top).second)
      worklist.push_back(top);
  }
  bool isKept(mlir::Operation *top) const { return kept.contains(top); }

  /// Keeps the imports, then closes the kept set over the definitions its
  /// operations (and those nested in them) use.
  void closeOverUses() {
    for (mlir::Region *region : regions)
      for (mlir::Block &block : *region)
        for (mlir::Operation &op : block)
          if (llvm::isa<ImportOp, UnresolvedImportOp,
                        UnresolvedWildcardImportOp>(op))
            keep(&op);
    while (!worklist.empty()) {
      mlir::Operation *top = worklist.pop_back_val();
      top->walk([&](mlir::Operation *nested) {
        for (mlir::Value operand : nested->getOperands())
          if (mlir::Operation *def = operand.getDefiningOp())
            keep(getTopLevel(def));
      });
    }
  }

  /// Erases what is not kept. A later block left empty goes; every block
  /// left ends with `brox.unreachable`.
  void erase(mlir::Location loc) {
    for (mlir::Region *region : regions) {
      if (region->empty())
        continue;
      for (mlir::Block &block : llvm::reverse(*region))
        for (mlir::Operation &op :
             llvm::make_early_inc_range(llvm::reverse(block))) {
          if (kept.contains(&op))
            continue;
          op.dropAllUses();
          op.erase();
        }
      for (mlir::Block &block :
           llvm::make_early_inc_range(llvm::drop_begin(region->getBlocks()))) {
        bool argsUsed = llvm::any_of(block.getArguments(),
                                     [](auto arg) { return !arg.use_empty(); });
        if (block.empty() && !argsUsed) {
          block.dropAllUses();
          block.erase();
        }
      }
      for (mlir::Block &block : *region) {
        mlir::OpBuilder end = mlir::OpBuilder::atBlockEnd(&block);
        Q::BROX::UnreachableOp::create(end, loc,
                                       /*isAfterUnreachableCall=*/false);
      }
    }
  }

private:
  llvm::ArrayRef<mlir::Region *> regions;
  llvm::SmallPtrSet<mlir::Region *, 4> dead;
  llvm::SmallPtrSet<mlir::Operation *, 8> kept;
  llvm::SmallVector<mlir::Operation *, 8> worklist;
};
} // namespace

void Q::BROX::LIT::markRegionUnreachable(mlir::Region *region,
                                         mlir::Location loc) {
  DeadRegionClearer clearer(region);
  for (mlir::Block &block : *region)
    for (mlir::Operation &op : block) {
      bool definesSymbol = false;
      op.walk([&](mlir::SymbolOpInterface) {
        definesSymbol = true;
        return mlir::WalkResult::interrupt();
      });
      if (definesSymbol)
        clearer.keep(&op);
    }
  clearer.closeOverUses();
  clearer.erase(loc);
}

void Q::BROX::LIT::markRegionsUnreachable(
    llvm::ArrayRef<mlir::Region *> regions, mlir::Location loc,
    SharedState &state, size_t firstDecl) {
  if (regions.empty())
    return;
  DeadRegionClearer clearer(regions);
  llvm::ArrayRef<ASTDecl *> decls = state.getDeclResolver().getAllDecls();
  decls = decls.drop_front(std::min(firstDecl, decls.size()));
  for (ASTDecl *decl : decls)
    if (auto symbol =
            llvm::dyn_cast_if_present<mlir::SymbolOpInterface>(decl->getOp()))
      clearer.keep(clearer.getTopLevel(symbol));
  clearer.closeOverUses();
  for (ASTDecl *decl : decls) {
    mlir::Operation *op = decl->getOp();
    if (!op)
      continue;
    mlir::Operation *top = clearer.getTopLevel(op);
    if (top && !clearer.isKept(top)) {
      decl->setErroneous();
      decl->replaceValue(DeclValue());
    }
  }
  clearer.erase(loc);
}

//===----------------------------------------------------------------------===//
// Names and parameter references
//===----------------------------------------------------------------------===//

bool Q::BROX::LIT::isInternalName(llvm::StringRef name) {
  return name.starts_with("_");
}

namespace {
/// Positional references of the outermost binder to `params`, and implicit
/// origin references to `implicitOriginDecls`, become references by name.
class IndexRefToNamedRefReplacer
    : public Q::BROX::IndexParameterReplacer<IndexRefToNamedRefReplacer> {
public:
  IndexRefToNamedRefReplacer(llvm::ArrayRef<ParamDeclAttr> params,
                             llvm::ArrayRef<ParamDeclAttr> implicitOriginDecls)
      : params(params), implicitOriginDecls(implicitOriginDecls) {}

  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth) {
    if (auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr)) {
      if (ref.getDepth() != depth || ref.getIndex() >= params.size())
        return attr;
      mlir::Type type = replaceImpl(ref.getType(), depth);
      if (!type)
        return nullptr;
      return ParamDeclRefAttr::get(params[ref.getIndex()].getName(), type);
    }
    if (auto ref = llvm::dyn_cast<ImplicitOriginRefAttr>(attr)) {
      if (ref.getDepth() != depth ||
          ref.getIndex() >= implicitOriginDecls.size())
        return attr;
      return ParamDeclRefAttr::get(
          implicitOriginDecls[ref.getIndex()].getName(), ref.getType());
    }
    return nullptr;
  }

private:
  llvm::ArrayRef<ParamDeclAttr> params;
  llvm::ArrayRef<ParamDeclAttr> implicitOriginDecls;
};
} // namespace

mlir::Type Q::BROX::LIT::replaceIndexRefsWithNamedRefs(
    mlir::Type type, llvm::ArrayRef<ParamDeclAttr> params) {
  if (params.empty() || !type)
    return type;
  return IndexRefToNamedRefReplacer(params, {}).replace(type);
}

mlir::FunctionType Q::BROX::LIT::replaceIndexRefsWithNamedRefs(
    mlir::FunctionType type, llvm::ArrayRef<ParamDeclAttr> params,
    llvm::ArrayRef<ParamDeclAttr> implicitOriginDecls) {
  if ((params.empty() && implicitOriginDecls.empty()) || !type)
    return type;
  IndexRefToNamedRefReplacer replacer(params, implicitOriginDecls);
  bool changed = false;
  auto rewrite = [&](llvm::ArrayRef<mlir::Type> types) {
    llvm::SmallVector<mlir::Type, 6> result;
    result.reserve(types.size());
    for (mlir::Type element : types) {
      mlir::Type replaced = replacer.replace(element);
      // The rewrite only declines; a failure keeps the element.
      if (!replaced)
        replaced = element;
      changed |= replaced != element;
      result.push_back(replaced);
    }
    return result;
  };
  llvm::SmallVector<mlir::Type, 6> inputs = rewrite(type.getInputs());
  llvm::SmallVector<mlir::Type, 6> results = rewrite(type.getResults());
  if (!changed)
    return type;
  return mlir::FunctionType::get(type.getContext(), inputs, results);
}
