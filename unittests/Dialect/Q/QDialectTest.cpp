//===- QDialectTest.cpp ---------------------------------------------------===//

#include "Dialect/Q/IR/QDialect.h"

#include "Support/Context.h"

#include "mlir/IR/AttributeSupport.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/TypeSupport.h"

#include "llvm/ADT/STLExtras.h"

#include "gtest/gtest.h"

#include <memory>

using namespace Q;

// Services of a process context need a process-unique class name.
namespace qdialect_test {
/// A service whose destruction shows that its context died.
struct DeathWitness {
  explicit DeathWitness(bool *destroyed) : destroyed(destroyed) {}
  ~DeathWitness() { *destroyed = true; }
  bool *destroyed;
};
} // namespace qdialect_test

namespace {

// Not the shared fixture: these tests are about what loading Q alone does.
mlir::MLIRContext *makeContext() {
  auto *context = new mlir::MLIRContext(mlir::MLIRContext::Threading::DISABLED);
  context->loadDialect<QDialect>();
  return context;
}

TEST(QDialectTest, RegistersEveryAttributeAndTypeUnderItsName) {
  std::unique_ptr<mlir::MLIRContext> context(makeContext());
  for (const char *name :
       {"Q.strings", "Q.symbols", "Q.type.array", "Q.primitives_array",
        "Q.dense_array", "Q.aligned_bytes", "Q.multiline", "Q.target",
        "Q.device_ref", "Q.device_info", "Q.device_spec",
        "Q.device_spec_collection", "Q.inout_sig"}) {
    auto attr = mlir::AbstractAttribute::lookup(name, context.get());
    ASSERT_TRUE(attr) << name;
    EXPECT_EQ(attr->get().getDialect().getNamespace(), "Q") << name;
  }
  for (const char *name : {"Q.array", "Q.aligned_bytes"}) {
    auto type = mlir::AbstractType::lookup(name, context.get());
    ASSERT_TRUE(type) << name;
    EXPECT_EQ(type->get().getDialect().getNamespace(), "Q") << name;
  }
}

TEST(QDialectTest, LoadsNoOtherDialect) {
  std::unique_ptr<mlir::MLIRContext> context(makeContext());
  std::vector<llvm::StringRef> loaded;
  for (mlir::Dialect *dialect : context->getLoadedDialects())
    loaded.push_back(dialect->getNamespace());
  llvm::sort(loaded);
  EXPECT_EQ(loaded, (std::vector<llvm::StringRef>{"Q", "builtin"}));
}

TEST(QDialectTest, HoldsAndReleasesTheProcessContext) {
  bool destroyed = false;
  RCRef<Context> processContext = RCRef<Context>::create();
  processContext->emplace<qdialect_test::DeathWitness>(&destroyed);

  std::unique_ptr<mlir::MLIRContext> context(makeContext());
  auto *dialect = context->getLoadedDialect<QDialect>();
  EXPECT_FALSE(dialect->getProcessContext());

  dialect->setProcessContext(processContext.copy());
  EXPECT_EQ(processContext->getNumReferences(), 2u);
  {
    RCRef<Context> handedOut = dialect->getProcessContext();
    EXPECT_EQ(handedOut.getPointer(), processContext.getPointer());
    EXPECT_EQ(processContext->getNumReferences(), 3u);
  }

  // Replacing the slot drops the reference it held.
  dialect->setProcessContext(RCRef<Context>::create());
  EXPECT_EQ(processContext->getNumReferences(), 1u);
  dialect->setProcessContext(std::move(processContext));

  // The dialect now holds the last reference: the MLIR context takes the
  // process context with it.
  EXPECT_FALSE(destroyed);
  context.reset();
  EXPECT_TRUE(destroyed);
}

} // namespace
