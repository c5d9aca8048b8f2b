//===- MLIRBridgeTest.cpp - Process contexts inside MLIR contexts ---------===//

#include "MLIRBridgeTestSupport.h"

#include "BROX/KorvoBridge/LLVMThreadPool.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "Dialect/Q/IR/QDialect.h"
#include "Support/TypeID.h"

#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::RuntimeTesting;
using namespace Q::Korvo::MLIRBridgeTesting;

namespace {

using Threading = mlir::MLIRContext::Threading;

// The moments at which a process context can be attached: through the registry before the MLIR
// context exists, on a context that has not loaded QDialect, and on one that has. In the last case
// no later load will fill the slot, so registration must do it at once.
enum class Attach { RegistryBeforeContext, BeforeLoad, AfterLoad };

class RegistrationOrder : public testing::TestWithParam<Attach> {};

TEST_P(RegistrationOrder, FillsTheDialectSlot) {
  RCRef<Context> process = makeProcessContext(nullptr);
  // The registry outlives the MLIR context below, so its extension still counts at the end: 2
  // references together with `process`, against 1 in the cases that leave the registry empty.
  mlir::DialectRegistry registry;
  if (GetParam() == Attach::RegistryBeforeContext)
    registerContext(registry, process, /*installThreadPool=*/false);
  {
    // The inner block ends the MLIR context, and with it the dialect's reference, before the final
    // count is taken.
    mlir::MLIRContext mlirContext(registry, Threading::DISABLED);
    if (GetParam() == Attach::BeforeLoad)
      registerContext(mlirContext, process, false);
    auto *dialect = mlirContext.getOrLoadDialect<QDialect>();
    if (GetParam() == Attach::AfterLoad) {
      EXPECT_FALSE(dialect->getProcessContext());
      registerContext(mlirContext, process, false);
    }
    EXPECT_EQ(dialect->getProcessContext().getPointer(), process.getPointer());

    // How many references exist here depends on the way of attaching, so the test measures against
    // this baseline. loadContext returns an owning reference, worth exactly one while `loaded`
    // lives.
    uint32_t held = process->getNumReferences();
    {
      RCRef<Context> loaded = loadContext(mlirContext);
      EXPECT_EQ(loaded.getPointer(), process.getPointer());
      EXPECT_EQ(process->getNumReferences(), held + 1);
    }
    EXPECT_EQ(process->getNumReferences(), held);
  }
  // The registry's own extension is the only holder left.
  EXPECT_EQ(process->getNumReferences(),
            GetParam() == Attach::RegistryBeforeContext ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(MLIRBridge, RegistrationOrder,
                         testing::Values(Attach::RegistryBeforeContext,
                                         Attach::BeforeLoad, Attach::AfterLoad),
                         [](const testing::TestParamInfo<Attach> &info) {
                           switch (info.param) {
                           case Attach::RegistryBeforeContext:
                             return "RegistryBeforeContext";
                           case Attach::BeforeLoad:
                             return "BeforeLoad";
                           case Attach::AfterLoad:
                             return "AfterLoad";
                           }
                           // Reached only for a value outside the enumerators; without it control
                           // could run off the end of the lambda.
                           return "?";
                         });

TEST(MLIRBridge, LoadContextWithoutRegistrationIsNull) {
  mlir::MLIRContext mlirContext(Threading::DISABLED);
  EXPECT_FALSE(loadContext(mlirContext));
  // getLoadedDialect loads nothing itself, so this shows that loadContext loaded the dialect even
  // though it had no process context to return.
  EXPECT_TRUE(mlirContext.getLoadedDialect<QDialect>());
}

TEST(MLIRBridge, RegistryKeepsTheFirstContext) {
  RCRef<Context> first = makeProcessContext(nullptr);
  RCRef<Context> second = makeProcessContext(nullptr);
  mlir::DialectRegistry registry;
  registerContext(registry, first, false);
  registerContext(registry, second, false);
  // The registry took no reference to the later context: the local variable is its only holder.
  EXPECT_EQ(second->getNumReferences(), 1u);

  mlir::MLIRContext mlirContext(registry, Threading::DISABLED);
  EXPECT_EQ(loadContext(mlirContext).getPointer(), first.getPointer());
}

TEST(MLIRBridge, LastMLIRContextDestroysTheProcessContext) {
  bool destroyed = false;
  mlir::MLIRContext *raw;
  {
    auto mlirContext = std::make_unique<mlir::MLIRContext>(Threading::DISABLED);
    raw = mlirContext.get();
    {
      RCRef<Context> process = makeProcessContext(nullptr);
      // The probe is owned by the process context, so its callback marks the moment that context
      // dies. The flag it writes is declared outside both blocks and is still alive then.
      process->emplace<DestructionProbe>([&] { destroyed = true; });
      registerContext(*mlirContext, process, false);
      // Called to load the dialect, which takes over the process context. The returned reference
      // is dropped at once and does not prolong the context's life.
      loadContext(*mlirContext);
    }
    // `process` has gone out of scope, so from here on only the MLIR context keeps the process
    // context alive.
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(loadContext(*raw));
  }
  EXPECT_TRUE(destroyed);
}

TEST(MLIRBridge, AdapterIsRegisteredUnderItsClassName) {
  // The name is spelled out as text, so renaming the class or moving it to another namespace fails
  // here.
  EXPECT_EQ(TypeID::get<LLVMThreadPool>().getTypeName(),
            "Q::Korvo::LLVMThreadPool");
}

// One row of the installation table. An adapter is expected when the process context has a device,
// installation is asked for and the MLIR context starts without threads of its own; each row that
// expects none drops exactly one of these conditions.
struct PoolCase {
  const char *name;
  bool withDevice;
  bool installThreadPool;
  Threading threading;
  bool expectAdapter;
};

class PoolInstallation : public testing::TestWithParam<PoolCase> {};

TEST_P(PoolInstallation, InstallsTheAdapterOnlyWhenItCan) {
  const PoolCase &c = GetParam();
  // Declared before the process context and so destroyed after it: the adapter must be gone before
  // the workers it uses.
  PoolDevice pool(2);
  RCRef<Context> process =
      makeProcessContext(c.withDevice ? pool.device.getPointer() : nullptr);
  {
    mlir::MLIRContext mlirContext(c.threading);
    // Taken before registration, so that the rows without an adapter can show the mode unchanged,
    // whichever it was.
    bool wasMultithreaded = mlirContext.isMultithreadingEnabled();
    registerContext(mlirContext, process, c.installThreadPool);
    loadContext(mlirContext);

    // The process context is stored whatever happens to the pool.
    EXPECT_EQ(loadContext(mlirContext).getPointer(), process.getPointer());
    // get() gives null when the process context has no such service, so this pointer also tells
    // whether an adapter was created at all.
    auto *adapter = process->get<LLVMThreadPool>();
    EXPECT_EQ(adapter != nullptr, c.expectAdapter);
    if (adapter) {
      EXPECT_TRUE(mlirContext.isMultithreadingEnabled());
      // The addresses are compared because MLIR must use this very object and not a pool of its
      // own.
      EXPECT_EQ(&mlirContext.getThreadPool(), adapter);
      EXPECT_EQ(adapter->getMaxConcurrency(),
                pool.queue().getParallelismLevel());
    } else {
      EXPECT_EQ(mlirContext.isMultithreadingEnabled(), wasMultithreaded);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    MLIRBridge, PoolInstallation,
    testing::Values(
        PoolCase{"Installed", true, true, Threading::DISABLED, true},
        PoolCase{"NoDevice", false, true, Threading::DISABLED, false},
        PoolCase{"NotAsked", true, false, Threading::DISABLED, false},
        PoolCase{"OwnThreads", true, true, Threading::ENABLED, false}),
    [](const testing::TestParamInfo<PoolCase> &info) {
      return std::string(info.param.name);
    });

TEST(MLIRBridge, MLIRContextsShareOneAdapter) {
  PoolDevice pool(2);
  RCRef<Context> process = makeProcessContext(pool.device.getPointer());
  mlir::MLIRContext first(Threading::DISABLED);
  mlir::MLIRContext second(Threading::DISABLED);
  registerContext(first, process, true);
  loadContext(first);
  // Counted once the first load has created the adapter. A second adapter added for the other MLIR
  // context would raise the number.
  size_t services = process->getExtensions().size();
  // The second context is loaded before it is registered, the reverse of the first, so the
  // existing adapter is also found when registration meets a dialect that is already loaded.
  loadContext(second);
  registerContext(second, process, true);

  EXPECT_EQ(&first.getThreadPool(), &second.getThreadPool());
  EXPECT_EQ(&first.getThreadPool(), process->get<LLVMThreadPool>());
  EXPECT_EQ(process->getExtensions().size(), services);
}

TEST(MLIRBridge, MLIRContextsLoadingAtOnceShareOneAdapter) {
  Watchdog watchdog;
  PoolDevice pool(2);
  RCRef<Context> process = makeProcessContext(pool.device.getPointer());
  constexpr int kThreads = 8;
  std::vector<std::unique_ptr<mlir::MLIRContext>> contexts;
  for (int i = 0; i < kThreads; ++i) {
    // The contexts are built and registered on the test thread, which leaves loadContext as the
    // only step the threads race in.
    contexts.push_back(
        std::make_unique<mlir::MLIRContext>(Threading::DISABLED));
    registerContext(*contexts.back(), process, true);
  }
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      // A starting line: each thread spins until all eight have arrived, so that the loads overlap
      // as closely as possible. Yielding lets threads that have not started yet get a processor.
      while (ready.load() < kThreads)
        std::this_thread::yield();
      loadContext(*contexts[i]);
    });
  for (std::thread &thread : threads)
    thread.join();

  auto *adapter = process->get<LLVMThreadPool>();
  ASSERT_TRUE(adapter);
  // If two threads had each installed an adapter of their own, at least one context would show a
  // different address here.
  for (auto &context : contexts)
    EXPECT_EQ(&context->getThreadPool(), adapter);
}

TEST(MLIRBridge, AdapterGoesFirstAndWaitsForItsTasks) {
  Watchdog watchdog;
  PoolDevice pool(2);
  constexpr int kTasks = 8;
  std::atomic<int> finished{0};
  // This flag and the count below start at values the final checks reject, so a probe that never
  // runs cannot pass.
  bool adapterGoneAtProbe = false;
  int finishedAtProbe = -1;
  {
    mlir::MLIRContext mlirContext(Threading::DISABLED);
    {
      RCRef<Context> process = makeProcessContext(pool.device.getPointer());
      // The callback keeps a plain pointer. An RCRef held by a service of the same context would
      // form a cycle, and the context would never be destroyed.
      Context *raw = process.getPointer();
      // Added before the adapter, so released after it.
      process->emplace<DestructionProbe>([&, raw] {
        adapterGoneAtProbe = raw->get<LLVMThreadPool>() == nullptr;
        // Read inside the probe and not after the block, so that it proves the order: the tasks
        // finished before the services added earlier were released.
        finishedAtProbe = finished.load();
      });
      registerContext(mlirContext, process, true);
      loadContext(mlirContext);
    }
    // Eight tasks of 20 ms on two workers take at least 80 ms, so the block normally ends with
    // work outstanding. Nothing here waits for it, which leaves the waiting to the teardown.
    for (int i = 0; i < kTasks; ++i)
      mlirContext.getThreadPool().async([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished.fetch_add(1);
      });
  }
  EXPECT_TRUE(adapterGoneAtProbe);
  EXPECT_EQ(finishedAtProbe, kTasks);
}

} // namespace
