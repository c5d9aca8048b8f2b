//===- TypeLayoutTest.cpp -------------------------------------------------===//

#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "Dialect/Q/IR/QDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <atomic>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace Q;

namespace {

class TypeLayoutTest : public Q::Testing::DialectTestFixture {
protected:
  TypeLayoutTest() : builder(&context) {}

  TargetInfoAttr getTarget(DataLayout layout,
                           std::optional<int64_t> indexBitWidth = {}) {
    return TargetInfoAttr::get(
        &context, llvm::Triple("x86_64-unknown-linux-gnu"), "", "default", "",
        std::move(layout), llvm::Reloc::Static, 0, indexBitWidth, "", "", "");
  }

  static DataLayout parse(llvm::StringRef text) {
    ErrorOr<DataLayout> layout = DataLayout::parse(text);
    EXPECT_TRUE(layout) << layout.getError();
    return layout ? layout.takeValue() : DataLayout();
  }

  mlir::Builder builder;
};

struct Layout {
  std::optional<uint64_t> size, align, allocSize;
  bool operator==(const Layout &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Layout &layout) {
  auto show = [&](std::optional<uint64_t> value) -> std::ostream & {
    return value ? os << *value : os << "none";
  };
  os << "{size ";
  show(layout.size) << ", align ";
  show(layout.align) << ", alloc ";
  return show(layout.allocSize) << "}";
}

Layout query(TargetInfoAttr target, mlir::Type type) {
  return {DataLayoutInterface::getTypeStoreSize(target, type),
          DataLayoutInterface::getTypeABIAlign(target, type),
          DataLayoutInterface::getTypeAllocSize(target, type)};
}

TEST_F(TypeLayoutTest, BuiltinTypesOnTheDefaultLayout) {
  TargetInfoAttr target = getTarget(parse("e"));
  struct Case {
    const char *name;
    mlir::Type type;
    Layout expected;
  } cases[] = {
      {"i1", builder.getI1Type(), {1, 1, 1}},
      {"i0", builder.getIntegerType(0), {0, 1, 0}},
      {"i8", builder.getI8Type(), {1, 1, 1}},
      {"ui16", builder.getIntegerType(16, /*isSigned=*/false), {2, 2, 2}},
      {"i24", builder.getIntegerType(24), {3, 4, 4}},
      {"i64", builder.getI64Type(), {8, 4, 8}},
      {"i128", builder.getIntegerType(128), {16, 4, 16}},
      {"f16", builder.getF16Type(), {2, 2, 2}},
      {"bf16", builder.getBF16Type(), {2, 2, 2}},
      {"f32", builder.getF32Type(), {4, 4, 4}},
      {"f64", builder.getF64Type(), {8, 8, 8}},
      {"f8E5M2", builder.getType<mlir::Float8E5M2Type>(), {1, 1, 1}},
      {"f8E8M0FNU", builder.getType<mlir::Float8E8M0FNUType>(), {1, 1, 1}},
      {"f6E3M2FN", builder.getType<mlir::Float6E3M2FNType>(), {0, 1, 0}},
      {"f4E2M1FN", builder.getType<mlir::Float4E2M1FNType>(), {0, 1, 0}},
      {"index", builder.getIndexType(), {8, 8, 8}},
      {"() -> ()", builder.getFunctionType({}, {}), {8, 8, 8}},
      // Types without a model have no answer.
      {"f80", builder.getF80Type(), {}},
      {"f128", builder.getF128Type(), {}},
      {"vector<4xi32>", mlir::VectorType::get({4}, builder.getI32Type()), {}},
      {"tuple<i32>", builder.getTupleType({builder.getI32Type()}), {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(query(target, c.type), c.expected) << c.name;
}

TEST_F(TypeLayoutTest, PointerSizedTypesFollowAddressSpaceZero) {
  TargetInfoAttr narrow = getTarget(parse("e-p:32:32"));
  EXPECT_EQ(query(narrow, builder.getIndexType()), (Layout{4, 4, 4}));
  EXPECT_EQ(query(narrow, builder.getFunctionType({}, {})), (Layout{4, 4, 4}));

  // A pointer size that is not whole bytes rounds up.
  TargetInfoAttr odd = getTarget(parse("p:20:32"));
  EXPECT_EQ(query(odd, builder.getFunctionType({}, {})), (Layout{3, 4, 4}));
}

TEST_F(TypeLayoutTest, IndexWidthOverridesThePointerWidthButNotItsAlignment) {
  TargetInfoAttr target = getTarget(parse("e"), 32);
  EXPECT_EQ(query(target, builder.getIndexType()), (Layout{4, 8, 8}));
  EXPECT_EQ(query(target, builder.getFunctionType({}, {})), (Layout{8, 8, 8}));
}

TEST_F(TypeLayoutTest, LayoutEntriesChangeTheAnswers) {
  TargetInfoAttr target = getTarget(parse("e-i64:64-i128:128-f80:128"));
  EXPECT_EQ(query(target, builder.getI64Type()), (Layout{8, 8, 8}));
  EXPECT_EQ(query(target, builder.getIntegerType(96)), (Layout{12, 16, 16}));
}

TEST_F(TypeLayoutTest, TargetsWithoutDataLayoutHaveNoAnswer) {
  // Written without a data layout, or with an empty one: the two are the
  // same attribute, whichever was made first.
  TargetInfoAttr targets[] = {getTarget(DataLayout()),
                              getTarget(parse(""), 64)};
  mlir::Type types[] = {builder.getI1Type(), builder.getIntegerType(300),
                        builder.getF32Type(), builder.getIndexType(),
                        builder.getFunctionType({}, {})};
  for (TargetInfoAttr target : targets)
    for (mlir::Type type : types)
      EXPECT_EQ(query(target, type), Layout{})
          << target.getIndexBitWidth().has_value();
}

TEST_F(TypeLayoutTest, IndexWithoutUsableWidthHasNoSize) {
  // Index values are held in 64 bits: wider pointers give the index no
  // width, and it keeps only the pointer's alignment.
  TargetInfoAttr widePointers = getTarget(parse("e-p:128:128"));
  EXPECT_EQ(query(widePointers, builder.getIndexType()), (Layout{{}, 16, {}}));
  TargetInfoAttr explicitWidth = getTarget(parse("e-p:128:128"), 64);
  EXPECT_EQ(query(explicitWidth, builder.getIndexType()), (Layout{8, 16, 16}));
}

/// A layout whose size is the opaque type's data read as a number, aligned
/// to 8 bytes: sizes near the top of the 64-bit range that no real type here
/// reaches yet.
struct NumberedLayout
    : public DataLayoutInterface::FallbackModel<NumberedLayout> {
  std::optional<uint64_t> getTypeSize(mlir::Type type, TargetInfoAttr) const {
    uint64_t size = 0;
    if (llvm::cast<mlir::OpaqueType>(type).getTypeData().getAsInteger(10, size))
      return std::nullopt;
    return size;
  }
  std::optional<uint64_t> getTypeAlign(mlir::Type, TargetInfoAttr) const {
    return 8;
  }
};

TEST_F(TypeLayoutTest, AllocSizeThatWouldWrapHasNoAnswer) {
  mlir::OpaqueType::attachInterface<NumberedLayout>(context);
  TargetInfoAttr target = getTarget(parse("e"));
  constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
  struct Case {
    uint64_t size;
    std::optional<uint64_t> allocSize;
  } cases[] = {
      {9, 16},
      {max - 7, max - 7},
      {max - 10, max - 7},
      {max - 6, std::nullopt},
      {max, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    auto type = mlir::OpaqueType::get(builder.getStringAttr("test"),
                                      std::to_string(c.size));
    EXPECT_EQ(query(target, type), (Layout{c.size, 8, c.allocSize}));
  }
}

/// Tuples laid out as structs, counting how often a tuple's layout is
/// computed rather than remembered.
struct CountedTupleLayout
    : public DataLayoutInterface::FallbackModel<CountedTupleLayout> {
  static inline std::atomic<unsigned> computations{0};

  /// The size, padded to the alignment, and the largest alignment.
  static std::optional<std::pair<uint64_t, uint64_t>>
  layOut(mlir::Type type, TargetInfoAttr target) {
    ++computations;
    uint64_t end = 0, maxAlign = 1;
    for (mlir::Type element : llvm::cast<mlir::TupleType>(type).getTypes()) {
      std::optional<uint64_t> align =
          DataLayoutInterface::getTypeABIAlign(target, element);
      std::optional<uint64_t> size =
          DataLayoutInterface::getTypeAllocSize(target, element);
      if (!align || !size)
        return std::nullopt;
      end = llvm::alignTo(end, *align) + *size;
      maxAlign = std::max(maxAlign, *align);
    }
    return std::make_pair(llvm::alignTo(end, maxAlign), maxAlign);
  }
  std::optional<uint64_t> getTypeSize(mlir::Type type,
                                      TargetInfoAttr target) const {
    auto layout = layOut(type, target);
    return layout ? std::optional(layout->first) : std::nullopt;
  }
  std::optional<uint64_t> getTypeAlign(mlir::Type type,
                                       TargetInfoAttr target) const {
    auto layout = layOut(type, target);
    return layout ? std::optional(layout->second) : std::nullopt;
  }
};

/// `tuple<tuple<...tuple<i8, i32>..., i8>, i8>`, `depth` levels, outermost
/// first.
std::vector<mlir::Type> nestTuples(mlir::Builder &builder, unsigned depth) {
  std::vector<mlir::Type> levels;
  mlir::Type nest =
      builder.getTupleType({builder.getI8Type(), builder.getI32Type()});
  for (unsigned level = 0; level < depth; ++level) {
    levels.push_back(nest);
    nest = builder.getTupleType({nest, builder.getI8Type()});
  }
  std::reverse(levels.begin(), levels.end());
  return levels;
}

TEST_F(TypeLayoutTest, EveryLevelOfANestIsLaidOutOnceInTheContext) {
  // A lowering asks each level of a nest in turn; a level's answer is
  // computed once, not again for each level above it.
  mlir::TupleType::attachInterface<CountedTupleLayout>(context);
  TargetInfoAttr target = getTarget(parse("e"));
  auto computationsAt = [&](unsigned depth) {
    std::vector<mlir::Type> levels = nestTuples(builder, depth);
    CountedTupleLayout::computations = 0;
    for (unsigned pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < levels.size(); ++i) {
        // Level i from the top holds depth - i - 1 levels of 4 bytes each
        // around the innermost 8.
        uint64_t size = 8 + 4 * (depth - i - 1);
        EXPECT_EQ(query(target, levels[i]), (Layout{size, 4, size})) << i;
      }
    return CountedTupleLayout::computations.load();
  };
  // The nests share their inner levels: the deeper one is built first.
  unsigned deep = computationsAt(128);
  unsigned shallow = computationsAt(64);
  // Size and alignment once per level; the shallow nest is all remembered.
  EXPECT_EQ(deep, 2u * 128);
  EXPECT_EQ(shallow, 0u);
  // Another target is another answer: the outermost level's alignment, and
  // both answers of each level below it.
  TargetInfoAttr other = getTarget(parse("e-i32:64"));
  CountedTupleLayout::computations = 0;
  EXPECT_EQ(DataLayoutInterface::getTypeABIAlign(
                other, nestTuples(builder, 128).front()),
            8u);
  EXPECT_EQ(CountedTupleLayout::computations, 2u * 128 - 1);
}

TEST_F(TypeLayoutTest, ThreadsShareTheLayoutsOfTheContext) {
  mlir::TupleType::attachInterface<CountedTupleLayout>(context);
  TargetInfoAttr target = getTarget(parse("e"));
  constexpr unsigned depth = 200;
  std::vector<mlir::Type> levels = nestTuples(builder, depth);
  CountedTupleLayout::computations = 0;
  std::atomic<unsigned> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Each thread walks the levels from another starting point, so that
      // they meet on entries another thread is filling.
      for (size_t k = 0; k < levels.size(); ++k) {
        size_t i = (k + t * 25) % levels.size();
        uint64_t size = 8 + 4 * (depth - i - 1);
        if (query(target, levels[i]) != Layout{size, 4, size})
          ++wrong;
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(wrong, 0u);
  // Threads racing on a level may each compute it, but never once per level
  // above it.
  EXPECT_LE(CountedTupleLayout::computations, 8u * 2 * depth);
  EXPECT_GE(CountedTupleLayout::computations, 2u * depth);
}

} // namespace
