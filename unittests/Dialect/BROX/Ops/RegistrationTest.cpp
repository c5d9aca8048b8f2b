//===- RegistrationTest.cpp - The operations the dialect registers --------===//

#include "BROXOpsTestSupport.h"

#include "llvm/ADT/STLExtras.h"

using namespace mlir;
using Q::Testing::BROXOpsTest;

namespace {

TEST_F(BROXOpsTest, TheDialectRegistersItsFortyTwoOperations) {
  auto *dialect = context.getLoadedDialect<Q::BROX::BROXDialect>();
  ASSERT_TRUE(dialect);
  std::vector<std::string> names;
  for (RegisteredOperationName name : context.getRegisteredOperations())
    if (&name.getDialect() == dialect)
      names.push_back(name.getStringRef().str());
  EXPECT_EQ(names.size(), 42u);
  // Every registered name belongs to the dialect's namespace.
  for (const std::string &name : names)
    EXPECT_TRUE(StringRef(name).starts_with("brox.")) << name;
}

} // namespace
