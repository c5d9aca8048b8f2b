//===- MLIRParallelWorkTest.cpp - MLIR's parallel work on Korvo workers ---===//
//
// An MLIR context attached to a process context runs its parallel loops and
// its pass manager's function passes on the Korvo workers, and gets what a
// single-threaded context gets.
//
//===----------------------------------------------------------------------===//

#include "MLIRBridgeTestSupport.h"

#include "BROX/KorvoBridge/LLVMThreadPool.h"
#include "BROX/KorvoBridge/MLIRBridge.h"

#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Threading.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"

#include "gtest/gtest.h"

#include <atomic>
#include <cstdint>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::RuntimeTesting;
using namespace Q::Korvo::MLIRBridgeTesting;

namespace {

using Threading = mlir::MLIRContext::Threading;

/// Counts where work ran: on a worker of `pool`, or elsewhere.
struct Placement {
  explicit Placement(const PoolDevice &pool) : pool(pool) {}
  void record() {
    if (pool.currentWorker() >= 0)
      onWorker.fetch_add(1);
    else
      offWorker.fetch_add(1);
  }
  const PoolDevice &pool;
  std::atomic<int> onWorker{0};
  std::atomic<int> offWorker{0};
};

/// Enough arithmetic per element that the loop's elements overlap in time.
uint64_t mix(uint64_t value) {
  for (int i = 0; i < 200; ++i)
    value = value * 6364136223846793005ull + 1442695040888963407ull;
  return value;
}

/// An MLIR context whose parallel work runs on `pool`.
struct AttachedContext {
  AttachedContext(PoolDevice &pool, const RCRef<Context> &process)
      : mlirContext(Threading::DISABLED) {
    registerContext(mlirContext, process, /*installThreadPool=*/true);
    loadContext(mlirContext);
  }
  mlir::MLIRContext mlirContext;
};

TEST(MLIRParallelWork, ParallelForEachRunsOnWorkersAndMatchesSerial) {
  Watchdog watchdog;
  PoolDevice pool(4);
  RCRef<Context> process = makeProcessContext(pool.device.getPointer());
  AttachedContext attached(pool, process);
  ASSERT_TRUE(attached.mlirContext.isMultithreadingEnabled());

  constexpr size_t kElements = 10000;
  std::vector<uint64_t> inputs(kElements);
  std::iota(inputs.begin(), inputs.end(), 1);

  mlir::MLIRContext serialContext(Threading::DISABLED);
  std::vector<uint64_t> serial(kElements);
  mlir::parallelForEach(&serialContext, llvm::seq<size_t>(0, kElements),
                        [&](size_t i) { serial[i] = mix(inputs[i]); });

  Placement placement(pool);
  std::vector<uint64_t> parallel(kElements);
  mlir::parallelForEach(&attached.mlirContext, llvm::seq<size_t>(0, kElements),
                        [&](size_t i) {
                          placement.record();
                          parallel[i] = mix(inputs[i]);
                        });

  EXPECT_EQ(parallel, serial);
  EXPECT_EQ(placement.onWorker.load(), int(kElements));
  EXPECT_EQ(placement.offWorker.load(), 0);
}

/// Stores in each function the sum of its integer constants, and notes the
/// thread it ran on.
struct SumConstantsPass
    : mlir::PassWrapper<SumConstantsPass,
                        mlir::OperationPass<mlir::func::FuncOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(SumConstantsPass)

  explicit SumConstantsPass(Placement *placement) : placement(placement) {}

  void runOnOperation() override {
    if (placement)
      placement->record();
    int64_t sum = 0;
    getOperation().walk([&](mlir::arith::ConstantIntOp constant) {
      sum += static_cast<int64_t>(mix(uint64_t(constant.value())) >> 8);
    });
    getOperation()->setAttr(
        "sum",
        mlir::IntegerAttr::get(mlir::IntegerType::get(&getContext(), 64), sum));
  }

  Placement *placement;
};

constexpr int kFunctions = 64;

/// `kFunctions` functions with a few constants each; `function` i holds
/// 1 to 7 constants derived from i.
mlir::OwningOpRef<mlir::ModuleOp> buildModule(mlir::MLIRContext &context) {
  context.loadDialect<mlir::func::FuncDialect, mlir::arith::ArithDialect>();
  mlir::OpBuilder builder(&context);
  mlir::Location loc = builder.getUnknownLoc();
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(loc);
  builder.setInsertionPointToEnd(module->getBody());
  for (int f = 0; f < kFunctions; ++f) {
    auto function = mlir::func::FuncOp::create(
        builder, loc, "f" + std::to_string(f), builder.getFunctionType({}, {}));
    mlir::OpBuilder body =
        mlir::OpBuilder::atBlockEnd(function.addEntryBlock());
    for (int c = 0; c <= f % 7; ++c)
      mlir::arith::ConstantIntOp::create(body, loc, f * 31 + c, 64);
    mlir::func::ReturnOp::create(body, loc);
  }
  return module;
}

std::vector<int64_t> runSumPass(mlir::MLIRContext &context,
                                Placement *placement) {
  mlir::OwningOpRef<mlir::ModuleOp> module = buildModule(context);
  mlir::PassManager pm(&context);
  pm.addNestedPass<mlir::func::FuncOp>(
      std::make_unique<SumConstantsPass>(placement));
  EXPECT_TRUE(mlir::succeeded(pm.run(*module)));
  std::vector<int64_t> sums;
  for (auto function : module->getOps<mlir::func::FuncOp>())
    sums.push_back(
        mlir::cast<mlir::IntegerAttr>(function->getAttr("sum")).getInt());
  return sums;
}

TEST(MLIRParallelWork, FunctionPassRunsOnWorkersAndMatchesSerial) {
  Watchdog watchdog;
  PoolDevice pool(4);
  RCRef<Context> process = makeProcessContext(pool.device.getPointer());

  mlir::MLIRContext serialContext(Threading::DISABLED);
  std::vector<int64_t> serial = runSumPass(serialContext, nullptr);
  ASSERT_EQ(serial.size(), size_t(kFunctions));

  AttachedContext attached(pool, process);
  Placement placement(pool);
  EXPECT_EQ(runSumPass(attached.mlirContext, &placement), serial);
  EXPECT_EQ(placement.onWorker.load(), kFunctions);
  EXPECT_EQ(placement.offWorker.load(), 0);
}

// Parallel loops inside parallel loops, from two MLIR contexts on two
// threads that share the process's one adapter: waiting workers must keep
// the nested loops moving, and no element may be lost or run twice.
TEST(MLIRParallelWorkStress, NestedLoopsFromTwoContexts) {
  Watchdog watchdog;
  PoolDevice pool(4);
  RCRef<Context> process = makeProcessContext(pool.device.getPointer());
  constexpr size_t kOuter = 16;
  constexpr size_t kInner = 32;
  const unsigned rounds = scaled(40);

  auto drive = [&](mlir::MLIRContext &context, std::vector<int> &runs,
                   std::atomic<int> &offWorker) {
    for (unsigned round = 0; round < rounds; ++round)
      mlir::parallelForEach(
          &context, llvm::seq<size_t>(0, kOuter), [&](size_t outer) {
            mlir::parallelForEach(&context, llvm::seq<size_t>(0, kInner),
                                  [&](size_t inner) {
                                    if (pool.currentWorker() < 0)
                                      offWorker.fetch_add(1);
                                    // Each slot has one writer per round; the
                                    // rounds are ordered by the waits between
                                    // them.
                                    ++runs[outer * kInner + inner];
                                  });
          });
  };

  AttachedContext first(pool, process);
  AttachedContext second(pool, process);
  ASSERT_EQ(&first.mlirContext.getThreadPool(),
            &second.mlirContext.getThreadPool());
  std::vector<int> firstRuns(kOuter * kInner), secondRuns(kOuter * kInner);
  std::atomic<int> offWorker{0};
  std::thread other([&] { drive(second.mlirContext, secondRuns, offWorker); });
  drive(first.mlirContext, firstRuns, offWorker);
  other.join();

  EXPECT_EQ(offWorker.load(), 0);
  for (size_t i = 0; i < kOuter * kInner; ++i) {
    ASSERT_EQ(firstRuns[i], int(rounds)) << "element " << i;
    ASSERT_EQ(secondRuns[i], int(rounds)) << "element " << i;
  }
}

} // namespace
