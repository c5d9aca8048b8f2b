//===- OutlineClosures.cpp - Region parameters as generators --------------===//
//
// A region parameter is a nested function inside a generator's body. The
// elaborator only instantiates module-level generators, so each one moves
// out into a generator of its own: the enclosing parameters its region
// refers to become its leading input parameters, bound again where the
// parameter is declared, and the SSA values it takes from the enclosing
// body travel through compiler globals, stored just before the declaration
// and loaded at the top of the new body.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "llvm/ADT/SetVector.h"

#include <string>

namespace Q::BROX {
#define GEN_PASS_DEF_OUTLINECLOSURES
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// The work on one top-level generator.
class GeneratorOutliner {
public:
  GeneratorOutliner(GeneratorOp generator, SymbolTable &symbols,
                    ParameterCollector::Analysis &analysis, bool debugBuild,
                    uint32_t &uniquingCounter)
      : generator(generator), symbols(symbols), analysis(analysis),
        debugBuild(debugBuild), uniquingCounter(uniquingCounter),
        graph(&generator.getBodyRegion()) {}

  /// Returns false after an error; nothing is erased then.
  bool run();

private:
  // Rewrites one region parameter. Captures and captured parameters must be gathered while the
  // region is still inside the op, because both depend on what encloses what; only then is the
  // body moved and its uses redirected.
  void outline(ParamDeclareRegionOp op);
  void reportCapture(ParamDeclareRegionOp op, Value captured,
                     StringRef message);
  // The order of the result is a contract: it fixes the leading inputs of the new generator and
  // the leading values bound at the declaration.
  SmallVector<ParamDeclRefAttr>
  collectCapturedParams(ParamDeclareRegionOp op,
                        const llvm::SetVector<Value> &captured);
  FuncTypeGeneratorType prependParams(ParamDeclareRegionOp op,
                                      ArrayRef<ParamDeclAttr> captured);
  std::string getUniqueName(StringAttr param);
  Location getDeclarationLoc(ParamDeclareRegionOp op);

  GeneratorOp generator;
  SymbolTable &symbols;
  ParameterCollector::Analysis &analysis;
  bool debugBuild;
  // Shared by the outliners of the whole pass, so a suffix is not handed out twice, even for
  // different base names.
  uint32_t &uniquingCounter;
  // Calculated once, before any region moves, and then read by each outline call.
  ParameterUseDefGraph graph;
  // Counts captures over all regions of this generator, which keeps the names of the compiler
  // globals distinct between its closures.
  uint32_t contextVarCounter = 0;
  bool failed = false;
  // Ops already replaced but still in the IR, each with an emptied region.
  SmallVector<Operation *> toErase;
};

bool GeneratorOutliner::run() {
  // A closure is a declaration nested in the body: a body without one has
  // nothing to outline and is left without building its graph, which the
  // passes after this one build and check in any case.
  bool hasNestedDecl = generator.getBodyRegion()
                           .walk([](Operation *op) {
                             return isa<DeclInterface>(op)
                                        ? WalkResult::interrupt()
                                        : WalkResult::advance();
                           })
                           .wasInterrupted();
  if (!hasNestedDecl)
    return true;
  if (mlir::failed(graph.calculate(analysis)))
    return false;
  // The walk is post-order, so an inner region is outlined before the one around it. The stores
  // left at the inner declaration then count as operands in the outer region, and a value that
  // only the inner closure used is captured by the outer one and passed on. An error does not stop
  // the walk, so further regions can still report theirs.
  generator.walk([&](ParamDeclareRegionOp op) { outline(op); });
  if (failed)
    return false;
  // Erasure waits until the walk is over because the graph holds pointers to declaring operations,
  // and collectCapturedParams follows their parents.
  for (Operation *op : toErase)
    op->erase();
  return true;
}

void GeneratorOutliner::reportCapture(ParamDeclareRegionOp op, Value captured,
                                      StringRef message) {
  InFlightDiagnostic diag = op.emitError(message);
  // One note is enough: the first use found inside the region is shown and the loop stops.
  for (OpOperand &use : captured.getUses())
    if (op->isProperAncestor(use.getOwner())) {
      diag.attachNote(use.getOwner()->getLoc()) << "use of captured value here";
      break;
    }
  diag.attachNote(captured.getLoc()) << "captured value defined here";
  failed = true;
}

SmallVector<ParamDeclRefAttr> GeneratorOutliner::collectCapturedParams(
    ParamDeclareRegionOp op, const llvm::SetVector<Value> &captured) {
  // The graph is looked up by the Region object. That still works after inner closures are
  // outlined, since taking a body moves its blocks and leaves the Region in place.
  ParameterUseDefGraph *regionGraph = graph.getNestedGraph(&op.getBodyRegion());
  if (!regionGraph)
    llvm::report_fatal_error("a region parameter without its scope's graph");

  ParameterCollector collector(analysis);
  SmallVector<ParamDeclRefAttr> refs;
  bool contextual = false;
  uint64_t reach = 0;
  // The load made for each captured value has that value's type, so parameters named in the type
  // must be available in the new generator even if no operation in the region mentions them.
  for (Value value : captured)
    collector.collectUsesFromType(value.getType(), refs, contextual, reach);
  // Locations move along with the body and can refer to parameters too. They are looked at in
  // debug builds only, so the captured list can be longer there.
  if (debugBuild)
    op->walk<WalkOrder::PreOrder>([&](Operation *nested) {
      // Inner region parameters are skipped with all they contain, but op itself, which the
      // pre-order walk visits first, is not: its location is reused for the new generator.
      if (nested != op && isa<ParamDeclareRegionOp>(nested))
        return WalkResult::skip();
      collector.collectUsesFromAttr(nested->getLoc(), refs, contextual, reach);
      return WalkResult::advance();
    });

  // The references that leave the region: what its graph found, then what
  // only the captured values' types and the locations show.
  llvm::SetVector<ParamDeclRefAttr> outside(regionGraph->getFreeUses().begin(),
                                            regionGraph->getFreeUses().end());
  const ParameterUseDefGraph::DeclarationMap &declarations =
      regionGraph->getDeclarations();
  for (ParamDeclRefAttr ref : refs) {
    auto found = declarations.find(ref.getName());
    if (found == declarations.end())
      continue;
    Operation *declaring = found->second.op;
    // Parameters declared by op or inside its region move with the body, so just those declared
    // further out have to be captured.
    if (declaring && declaring != op && !op->isProperAncestor(declaring))
      outside.insert(ref);
  }

  llvm::SetVector<ParamDeclAttr> decls;
  SmallVector<ParamDeclRefAttr> result;
  // References are reduced to name and type, so a parameter seen both as a free use and in a
  // captured type becomes one input, at its first position.
  for (ParamDeclRefAttr ref : outside)
    if (decls.insert(ParamDeclAttr::get(ref.getName(), ref.getType())))
      result.push_back(ref);
  return result;
}

FuncTypeGeneratorType
GeneratorOutliner::prependParams(ParamDeclareRegionOp op,
                                 ArrayRef<ParamDeclAttr> captured) {
  // Captured parameters come first and the region's own follow: captured [A, B] with own inputs
  // [X] gives [A, B, X]. Types are remapped as well, since an input's type or the function type
  // may itself refer to a captured parameter.
  FuncTypeGeneratorType type = op.getFuncTypeGenerator();
  if (type.getParamListAttrs())
    llvm::report_fatal_error("unlowered lit signature");
  ParamDeclRemapper remapper(captured, captured.size());
  SmallVector<Type> inputs;
  for (ParamDeclAttr decl : captured)
    inputs.push_back(remapper.replace(decl.getType()));
  for (Type input : type.getInputParamTypes())
    inputs.push_back(remapper.replace(input));
  FuncType body = remapper.replace(type.getBody());
  // A null type here means that a replacement did not succeed, and no valid signature can be built
  // from it.
  if (!body || llvm::is_contained(inputs, Type()))
    llvm::report_fatal_error("a region parameter's type cannot be outlined");
  return FuncTypeGeneratorType::get(inputs, body, Attribute());
}

// For generator f and parameter g the name is f_g. If that is taken, f_g_0 is tried, then f_g_1
// and so on, starting from wherever the shared counter stands.
std::string GeneratorOutliner::getUniqueName(StringAttr param) {
  std::string base = (generator.getSymName() + "_" + param.getValue()).str();
  std::string name = base;
  while (symbols.lookup(name))
    name = base + "_" + std::to_string(uniquingCounter++);
  return name;
}

// Places the stores and the new declaration in the debug scope of the enclosing function, as they
// run there and not in the closure. Without a subprogram or a source position the op's own
// location is used.
Location GeneratorOutliner::getDeclarationLoc(ParamDeclareRegionOp op) {
  auto function = op->getParentOfType<FunctionOpInterface>();
  DebugInfo::DISubprogramAttr subprogram =
      function ? DebugInfo::extractScope(function) : nullptr;
  FileLineColRange source = DebugInfo::extractSourceLoc(op.getLoc());
  if (!subprogram || !source)
    return op.getLoc();
  return FusedLoc::get(op.getContext(), {source}, subprogram);
}

void GeneratorOutliner::outline(ParamDeclareRegionOp op) {
  // In the order of first use, operations before the ones nested in them.
  llvm::SetVector<Value> captured;
  Region &region = op.getBodyRegion();
  region.walk<WalkOrder::PreOrder>([&](Operation *nested) {
    for (Value operand : nested->getOperands())
      if (!region.isAncestor(operand.getParentRegion()))
        captured.insert(operand);
  });
  FuncTypeGeneratorType type = op.getFuncTypeGenerator();
  // A region may take outside values only if its function type carries the capturing effect.
  if (!captured.empty() && !bitEnumContainsAll(type.getBody().getFnEffects(),
                                               FnEffects::capturing)) {
    reportCapture(op, captured.front(),
                  "nested function is marked as @noncapturing, but it "
                  "captures values");
    return;
  }
  // A none value has nothing to carry; it is refused before anything is
  // made.
  for (Value value : captured)
    if (isa<BROX::NoneType>(value.getType())) {
      reportCapture(op, value, "we do not expect the capturing of None type.");
      return;
    }

  SmallVector<ParamDeclRefAttr> capturedRefs =
      collectCapturedParams(op, captured);
  SmallVector<ParamDeclAttr> inputs;
  for (ParamDeclRefAttr ref : capturedRefs)
    inputs.push_back(ParamDeclAttr::get(ref.getName(), ref.getType()));
  size_t numCaptured = inputs.size();
  llvm::append_range(inputs, op.getInputParams());
  // Only the captured part is passed, because the region's own input types are read from its
  // existing signature.
  FuncTypeGeneratorType outlinedType = prependParams(
      op, ArrayRef<ParamDeclAttr>(inputs).take_front(numCaptured));

  MLIRContext *context = op.getContext();
  OpBuilder builder(generator);
  auto outlined = GeneratorOp::create(
      builder, op.getLoc(),
      StringAttr::get(context, getUniqueName(op.getParamDecl().getName())),
      op.getSourceNameAttr(), outlinedType, op.getFunctionType(), inputs,
      op.getInlineLevel(), TypedAttr(), op.getLinkageNameAttr(),
      op.getLLVMMetadataArrayAttr(), op.getLLVMArgMetadataArrayAttr());
  // Registering the generator at once lets the next getUniqueName call see its name.
  symbols.insert(outlined);
  TypedAttr callee = SymbolConstantAttr::get(
      FlatSymbolRefAttr::get(outlined.getSymNameAttr()), outlinedType, {});
  // The blocks move without being cloned, so their operations still use values of the enclosing
  // body until the loop below redirects them.
  outlined.getBodyRegion().takeBody(op.getBodyRegion());

  Block &body = outlined.getBodyRegion().front();
  OpBuilder loads = OpBuilder::atBlockBegin(&body);
  SmallVector<StringAttr> names;
  // With the counter at 2 and two captures in generator f, the globals are f_context_var_2 and
  // f_context_var_3, and the counter ends at 4.
  for (auto [i, value] : llvm::enumerate(captured)) {
    StringAttr name =
        StringAttr::get(context, generator.getSymName() + "_context_var_" +
                                     std::to_string(contextVarCounter + i));
    names.push_back(name);
    auto load = POP::CompilerGlobalLoadOp::create(loads, op.getLoc(),
                                                  value.getType(), name);
    // The iterator steps ahead before each change, since setting or erasing an operand unlinks it
    // from the list being walked. Uses outside the new generator keep the original value.
    for (OpOperand &use : llvm::make_early_inc_range(value.getUses())) {
      Operation *user = use.getOwner();
      if (!outlined->isProperAncestor(user))
        continue;
      // A lifetime marker of the enclosing body's slot says nothing here.
      if (isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(
              user))
        user->eraseOperand(use.getOperandNumber());
      else
        use.set(load);
    }
  }

  DebugInfo::updateSubprogram(outlined, outlined.getSymNameAttr(), {});

  TypedAttr value = callee;
  // Binding restores the signature the declaration had: captured [A, B] and own inputs [X] bind as
  // A, B, unbound, leaving X to be supplied later. The values must follow the input order set by
  // prependParams. With nothing captured the plain symbol already fits.
  if (!capturedRefs.empty()) {
    SmallVector<TypedAttr> values(capturedRefs.begin(), capturedRefs.end());
    for (Type input : type.getInputParamTypes())
      values.push_back(UnboundAttr::get(input));
    value = BindParamsAttr::get(context, callee, values, DenseBoolArrayAttr());
  }

  Location loc = getDeclarationLoc(op);
  OpBuilder before(op);
  // Captures and names pair up by position, so each global is stored from the same value whose
  // uses now read it.
  for (auto [value, name] : llvm::zip(captured, names))
    POP::CompilerGlobalStoreOp::create(before, loc, name, value);
  ParamDeclareOp::create(before, loc, op.getParamDecl(), value);
  toErase.push_back(op);
  contextVarCounter += captured.size();
}

// Runs one outliner per top-level generator and stops at the first that fails. Generators made on
// the way are not visited, as their inner closures were outlined before their bodies moved.
struct OutlineClosuresPass
    : BROX::impl::OutlineClosuresBase<OutlineClosuresPass> {
  using OutlineClosuresBase::OutlineClosuresBase;

  void runOnOperation() override {
    ModuleOp module = getOperation();
    SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    auto &analysis = getAnalysis<ParameterCollector::Analysis>();
    uint32_t uniquingCounter = 0;
    // New generators go before the one they come from, so the list is
    // taken first.
    SmallVector<GeneratorOp> generators(module.getOps<GeneratorOp>());
    for (GeneratorOp generator : generators) {
      GeneratorOutliner outliner(generator, symbols, analysis, debugBuild,
                                 uniquingCounter);
      if (!outliner.run())
        return signalPassFailure();
    }
    // The symbol table stays valid because new generators are inserted through it and the erased
    // ops are nested in generator bodies.
    markAnalysesPreserved<SymbolTableAnalysis>();
  }
};

} // namespace
