//===- CoroutineFrameHeaderTest.cpp - The frame header the runtime reads --===//
//
// A session's runtime reads the resume function and the end record of a
// coroutine frame to end a failed task alone: the header the lowering lays
// out must put them where the runtime's view of it does.
//
//===----------------------------------------------------------------------===//

#include "Runtime/CompilerRT/CoroutineFrameHeader.h"
#include "BROX/Transforms/CoroutineFrame.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "Dialect/Q/IR/TargetResolution.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/TargetParser/Host.h"

#include "gtest/gtest.h"

#include <cstddef>
#include <optional>
#include <type_traits>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

TEST(CoroutineFrameHeaderTest, TheRuntimeReadsTheFieldsTheLoweringLaysOut) {
  llvm::InitializeNativeTarget();
  DialectRegistry registry;
  registerAllBROXDialects(registry);
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  context.loadAllAvailableDialects();
  ErrorOr<TargetInfoAttr> target = getTargetInfoFor(
      &context, llvm::sys::getDefaultTargetTriple(),
      llvm::sys::getHostCPUName(), "", "", "", llvm::Reloc::PIC_, "");
  ASSERT_TRUE(target) << target.getError();

  COTypes types(&context, FrameData(), /*resultsType=*/nullptr);
  std::optional<SmallVector<Type>> elements =
      types.headerType.getElementTypes();
  ASSERT_TRUE(elements);

  // The offset of each element as the target lays the struct out.
  SmallVector<uint64_t> offsets;
  uint64_t offset = 0;
  for (Type element : *elements) {
    std::optional<uint64_t> size =
        DataLayoutInterface::getTypeStoreSize(*target, element);
    std::optional<uint64_t> align =
        DataLayoutInterface::getTypeABIAlign(*target, element);
    ASSERT_TRUE(size && align);
    offset = llvm::alignTo(offset, *align);
    offsets.push_back(offset);
    offset += *size;
  }

  struct Field {
    FrameElement element;
    size_t runtimeOffset;
    size_t runtimeSize;
  };
  const Field fields[] = {
      {FrameElement::ResumeIndex, offsetof(CoroutineFrameHeader, resumeIndex),
       sizeof(CoroutineFrameHeader::resumeIndex)},
      {FrameElement::ResumeFunction, offsetof(CoroutineFrameHeader, resume),
       sizeof(CoroutineFrameHeader::resume)},
      {FrameElement::Callback, offsetof(CoroutineFrameHeader, callback),
       sizeof(CoroutineFrameHeader::callback)},
      {FrameElement::CallbackArgument,
       offsetof(CoroutineFrameHeader, callbackArgument),
       sizeof(CoroutineFrameHeader::callbackArgument)},
  };
  for (const Field &field : fields) {
    unsigned index = static_cast<unsigned>(field.element);
    SCOPED_TRACE(index);
    ASSERT_LT(index, offsets.size());
    EXPECT_EQ(offsets[index], field.runtimeOffset);
    EXPECT_EQ(
        DataLayoutInterface::getTypeStoreSize(*target, (*elements)[index]),
        field.runtimeSize);
  }
  static_assert(std::is_standard_layout_v<CoroutineFrameHeader>);
}

} // namespace
