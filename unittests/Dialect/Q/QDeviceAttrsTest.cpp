//===- QDeviceAttrsTest.cpp -----------------------------------------------===//

#include "Dialect/Q/IR/QAttrs.h"

#include "Dialect/Q/IR/QDialect.h"

#include "mlir/IR/MLIRContext.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <vector>

using namespace Q;
using namespace mlir;

namespace {

class QDeviceAttrsTest : public Q::Testing::DialectTestFixture {
protected:
  DeviceSpecAttr deviceSpec(DeviceRefAttr ref) {
    auto target =
        TargetInfoAttr::get(&context, llvm::Triple("x86_64-unknown-linux-gnu"),
                            "skylake", "default", "", Q::DataLayout(),
                            llvm::Reloc::Static, 0, std::nullopt, "", "", "");
    return DeviceSpecAttr::get(&context, ref, target);
  }
};

TEST_F(QDeviceAttrsTest, ReferencesReadAsLabelAndNumber) {
  EXPECT_EQ(DeviceRefAttr::get(&context, "gpu", 0).toString(), "gpu:0");
  EXPECT_EQ(DeviceRefAttr::get(&context, "cpu", UINT64_MAX).toString(),
            "cpu:18446744073709551615");
}

TEST_F(QDeviceAttrsTest, CollectionSubElementsAreHostThenDevices) {
  auto gpu0 = DeviceRefAttr::get(&context, "gpu", 0);
  auto gpu1 = DeviceRefAttr::get(&context, "gpu", 1);
  auto collection = DeviceSpecCollectionAttr::get(
      &context, gpu0, {deviceSpec(gpu1), deviceSpec(gpu0)});
  std::vector<Attribute> walked;
  collection.walkImmediateSubElements(
      [&](Attribute attr) { walked.push_back(attr); }, [](Type) {});
  EXPECT_EQ(walked,
            std::vector<Attribute>({gpu0, deviceSpec(gpu1), deviceSpec(gpu0)}));

  // Replacing rebuilds from the replacements in walk order.
  auto replaced =
      cast<DeviceSpecCollectionAttr>(collection.replaceImmediateSubElements(
          {gpu1, deviceSpec(gpu0), deviceSpec(gpu1)}, {}));
  EXPECT_EQ(replaced.getHost(), gpu1);
  EXPECT_EQ(replaced.getDevices(),
            ArrayRef<DeviceSpecAttr>({deviceSpec(gpu0), deviceSpec(gpu1)}));
}

} // namespace
