//===- TestCoroutineFramePass.cpp - The frame analysis, for tests ---------===//
//
// Developer tooling: runs the coroutine frame analysis on every
// asynchronous function and records what it found as attributes: the state
// of each operation ("frame_state"), the slot of each result that has one
// ("frame_result_slots", -1 for none) and of each frame-resident
// allocation ("frame_slot"), the first-state suspensions
// ("frame_first_state") and entries ("frame_entry", their order), and on
// the function the slot types, the block arguments' slots and the
// arguments kept in the frame.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/CoroutineFrame.h"

#include "Transforms/TestPasses.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Dominance.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

using namespace mlir;

namespace Q::BROX {

namespace {

struct TestCoroutineFramePass
    : PassWrapper<TestCoroutineFramePass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestCoroutineFramePass)

  TestCoroutineFramePass() = default;
  TestCoroutineFramePass(const TestCoroutineFramePass &other)
      : PassWrapper(other) {}

  StringRef getArgument() const final { return "brox-test-coroutine-frame"; }
  StringRef getDescription() const final {
    return "Record the states and frame slots of asynchronous functions";
  }

  void runOnOperation() override {
    for (FuncOp function : getOperation().getOps<FuncOp>()) {
      FuncType type = function.getFuncTypeGenerator().getBody();
      if (!bitEnumContainsAll(type.getFnEffects(), FnEffects::async) ||
          function.getBodyRegion().empty())
        continue;
      annotate(function);
    }
  }

  void annotate(FuncOp function) {
    Builder b(function.getContext());
    DominanceInfo dominance(function);
    auto [errorArg, resultArg] = getErrorAndMemoryValues(function);
    FrameData frame(
        function, dominance, errorArg, resultArg,
        [](FuncOp, FrameData::StateMap &) {},
        /*argsDefinedInFirstState=*/!cold);

    for (auto &[op, state] : frame.opToState)
      op->setAttr("frame_state", b.getI32IntegerAttr(state));
    for (auto &[op, slot] : frame.opToFrameSlot)
      if (isa<POP::StackAllocationOp>(op))
        op->setAttr("frame_slot", b.getI32IntegerAttr(slot));
    SmallVector<int32_t> blockArgSlots;
    function.walk([&](Operation *op) {
      SmallVector<int32_t> slots;
      bool any = false;
      for (Value result : op->getResults()) {
        auto it = frame.valueToFrameSlot.find(result);
        any |= it != frame.valueToFrameSlot.end();
        slots.push_back(it == frame.valueToFrameSlot.end() ? -1 : it->second);
      }
      if (any && !isa<POP::StackAllocationOp>(op))
        op->setAttr("frame_result_slots", b.getDenseI32ArrayAttr(slots));
      if (op == function.getOperation())
        return;
      for (Region &region : op->getRegions())
        for (Block &block : region)
          for (BlockArgument argument : block.getArguments())
            if (auto it = frame.valueToFrameSlot.find(argument);
                it != frame.valueToFrameSlot.end())
              blockArgSlots.push_back(it->second);
    });
    for (Operation *suspend : frame.firstStateSuspends)
      suspend->setAttr("frame_first_state", b.getUnitAttr());
    for (auto [index, entry] : llvm::enumerate(frame.firstStateEntries))
      entry->setAttr("frame_entry", b.getI32IntegerAttr(index));

    SmallVector<Attribute> slotTypes;
    for (Type type : frame.frameSlotTypes)
      slotTypes.push_back(TypeAttr::get(type));
    function->setAttr("frame_slots", b.getArrayAttr(slotTypes));
    SmallVector<int32_t> args;
    for (FrameData::ArgInFrame arg : frame.argsInFrame) {
      args.push_back(arg.argNumber);
      args.push_back(arg.frameSlot);
    }
    function->setAttr("frame_args", b.getDenseI32ArrayAttr(args));
    function->setAttr("frame_block_arg_slots",
                      b.getDenseI32ArrayAttr(blockArgSlots));
  }

  Option<bool> cold{*this, "cold",
                    llvm::cl::desc("Analyse the variant whose arguments are "
                                   "all read from the frame"),
                    llvm::cl::init(false)};
};

} // namespace

void Testing::registerTestCoroutineFramePass() {
  PassRegistration<TestCoroutineFramePass>();
}

} // namespace Q::BROX
