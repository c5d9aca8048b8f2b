//===- PerThreadPassManagersTest.cpp - One pass manager per thread --------===//

#include "BROX/TransformUtils/PerThreadPassManagers.h"
#include "BROX/ToolCommon/PassManagerConfig.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/Pass/Pass.h"

#include "gtest/gtest.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// Checks that a PerThreadPassManagers object gives each calling thread a pass manager of its own
// and runs the pipeline callback once per manager, by counting callback runs and comparing
// addresses. A last test covers applying a pass-manager configuration and its error result.
class PerThreadPassManagersTest : public Q::Testing::DialectTestFixture {};

TEST_F(PerThreadPassManagersTest, OneManagerAndOnePipelinePerThread) {
  // Atomic because the worker threads may run the callback at the same time.
  std::atomic<int> built{0};
  auto pipeline = [&](OpPassManager &) { ++built; };
  PerThreadPassManagers managers(&context, pipeline);

  PassManager &first = managers.getPassManager();
  EXPECT_EQ(&first, &managers.getPassManager());
  EXPECT_EQ(built, 1);
  EXPECT_EQ(first.getOpAnchorName(), "brox.func");
  EXPECT_EQ(first.getNesting(), OpPassManager::Nesting::Explicit);

  constexpr int threads = 4;
  // Sized in advance so that each worker writes its own slot; no lock is needed, and the slots are
  // read after the joins.
  std::vector<PassManager *> seen(threads);
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i)
    workers.emplace_back([&, i] {
      seen[i] = &managers.getPassManager();
      EXPECT_EQ(seen[i], &managers.getPassManager());
    });
  for (std::thread &worker : workers)
    worker.join();
  std::set<PassManager *> distinct(seen.begin(), seen.end());
  distinct.insert(&first);
  // Four workers and the main thread make 5 distinct addresses.
  EXPECT_EQ(distinct.size(), size_t(threads + 1));
  EXPECT_EQ(built, threads + 1);
}

TEST_F(PerThreadPassManagersTest, WorksWithAMultithreadedContext) {
  MLIRContext threaded(Q::Testing::getSystemDialects());
  ASSERT_TRUE(threaded.isMultithreadingEnabled());
  // A plain int is enough, as one thread makes both calls.
  int built = 0;
  auto pipeline = [&](OpPassManager &) { ++built; };
  PerThreadPassManagers managers(&threaded, pipeline);
  EXPECT_EQ(&managers.getPassManager(), &managers.getPassManager());
  EXPECT_EQ(built, 1);
}

} // namespace

namespace {

TEST_F(PerThreadPassManagersTest, ConfigurationReportsUnregisteredOptions) {
  PassManager pm(&context);
  // This binary never registers the command-line pass-manager options.
  PassManagerConfigOptions withOptions;
  withOptions.applyCLOptions = true;
  ErrorOrSuccess applied = withOptions.configurePassManager(pm);
  // Stops here on success, since the error text below exists for a failure.
  ASSERT_FALSE(applied);
  EXPECT_STREQ(applied.getError(),
               "applyPassManagerCLOptions failed during configuring");
  // A default record asks for no command-line options.
  EXPECT_TRUE(PassManagerConfigOptions().configurePassManager(pm));
}

} // namespace
