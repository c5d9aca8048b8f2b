//===- CODialectTest.cpp --------------------------------------------------===//
//
// The coroutine type: its text, its layout on targets, its bytecode with the
// damage sweeps, and the dialects loading it brings.
//
//===----------------------------------------------------------------------===//

#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"

#include "TestUtils/DialectBytecodeSweeps.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <optional>
#include <vector>

using namespace mlir;
using namespace Q::Testing;
using Q::BROX::CO::CODialect;
using Q::BROX::CO::CoroutineType;

namespace {

// Checks `!co.routine`, a type without parameters that has one instance per context, so equality
// with `CoroutineType::get` is the test used throughout. The first tests parse, print and walk the
// type and ask for its size and alignment under several data layouts, for which the fixture turns
// layout text into a target. The bytecode tests use a shared fixture that is given the dialect, a
// writer and the values of `buildEncodable`; the suite instantiated at the end runs on that same
// fixture.
class CoroutineTypeTest : public DialectTestFixture {
protected:
  // Only the data layout varies: the triple stays x86-64 even with 32-bit pointers, so sizes and
  // alignments have to come from the layout text.
  Q::TargetInfoAttr target(llvm::StringRef layoutText) {
    Q::ErrorOr<Q::DataLayout> layout = Q::DataLayout::parse(layoutText);
    EXPECT_TRUE(bool(layout)) << layout.getError();
    return Q::TargetInfoAttr::get(
        &context, llvm::Triple("x86_64-unknown-linux-gnu"), "", "default", "",
        layout.takeValue(), llvm::Reloc::Static, 0, std::nullopt, "", "", "");
  }
};

TEST_F(CoroutineTypeTest, TextNamesTheOneInstance) {
  auto type = CoroutineType::get(&context);
  EXPECT_EQ(mlir::parseType("!co.routine", &context), type);
  EXPECT_EQ(printed(Type(type)), "!co.routine");
  EXPECT_EQ(CoroutineType::get(&context), type);
}

TEST_F(CoroutineTypeTest, HasNoSubElements) {
  auto type = CoroutineType::get(&context);
  unsigned visited = 0;
  type.walkImmediateSubElements([&](Attribute) { ++visited; },
                                [&](Type) { ++visited; });
  EXPECT_EQ(visited, 0u);
  EXPECT_EQ(type.replaceImmediateSubElements({}, {}), Type(type));
}

TEST_F(CoroutineTypeTest, UnknownKeywordsAndParameters) {
  // The first two texts name a keyword the dialect lacks; the last two read `routine` and then
  // meet text that does not belong to the type. Messages are compared exactly, double space
  // included.
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"!co.routines", "unknown  type `routines` in dialect `co`"},
      {"!co.handle", "unknown  type `handle` in dialect `co`"},
      {"!co.routine<i32>", "unexpected text after type '!co.routine'; remove "
                           "it"},
      {"!co<routine 1>", "unexpected text after type '!co.routine'; remove it"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Type type;
    std::vector<std::string> errors = collectErrors(
        context, [&] { type = mlir::parseType(c.text, &context); });
    EXPECT_FALSE(type);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), c.error);
  }
}

TEST_F(CoroutineTypeTest, LaidOutLikeAnAddressSpaceZeroPointer) {
  // Bits are rounded up to bytes, and the size is not padded to the alignment: `p:20:32` gives 3
  // bytes for 20 bits, aligned to 4. In the last layout the 16-bit pointers of address space 1 are
  // ignored.
  struct Case {
    const char *layout;
    uint64_t size;
    uint64_t align;
  } cases[] = {
      // The x86-64 layout: the other address spaces do not count.
      {"e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:"
       "32:64-S128",
       8, 8},
      {"e-p:32:32", 4, 4},
      {"e-p:20:32", 3, 4},
      {"e-p:64:64-p1:16:16", 8, 8},
  };
  auto type = llvm::cast<Q::DataLayoutInterface>(CoroutineType::get(&context));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.layout);
    Q::TargetInfoAttr on = target(c.layout);
    EXPECT_EQ(type.getTypeSize(on), c.size);
    EXPECT_EQ(type.getTypeAlign(on), c.align);
  }
  // No target, no layout.
  EXPECT_EQ(type.getTypeSize(nullptr), std::nullopt);
  EXPECT_EQ(type.getTypeAlign(nullptr), std::nullopt);
}

TEST(CODialectLoadingTest, LoadsTheDialectsItBuildsOn) {
  DialectRegistry registry;
  registry.insert<CODialect>();
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  // Registering a dialect does not load it, and BROX was not registered here by name, so finding
  // it afterwards shows that loading `CODialect` brings it in.
  EXPECT_EQ(context.getLoadedDialect<Q::BROX::BROXDialect>(), nullptr);
  context.getOrLoadDialect<CODialect>();
  EXPECT_NE(context.getLoadedDialect<Q::BROX::BROXDialect>(), nullptr);
  EXPECT_NE(context.getLoadedDialect<Q::DebugInfo::DebugInfoDialect>(),
            nullptr);
}

//===----------------------------------------------------------------------===//
// Bytecode
//===----------------------------------------------------------------------===//

class EntryWriter : public TableBytecodeWriter {
public:
  EntryWriter() : TableBytecodeWriter({}) {}
};

// The type is wrapped in a `TypeAttr` because the list holds attributes. `FilesReadBack` expects
// the first element under the name `a0`, so the order matters.
std::vector<Attribute> buildEncodable(MLIRContext &ctx) {
  return {TypeAttr::get(CoroutineType::get(&ctx))};
}

using COBytecodeTest =
    DialectBytecodeTest<CODialect, EntryWriter, buildEncodable>;

TEST_F(COBytecodeTest, TheTypeIsCodeZeroAlone) {
  expectLayouts(
      {{"coroutine", TypeAttr::get(CoroutineType::get(&context)), varInt(0)}});
}

TEST_F(COBytecodeTest, DeclinesWhatIsNotItsOwn) {
  // Not of the dialect: left to MLIR's generic encoding.
  expectNoEntry(TypeAttr::get(IndexType::get(&context)));
  expectNoEntry(UnitAttr::get(&context));
}

TEST_F(COBytecodeTest, MalformedEntries) {
  // The flag is true for a type entry and false for an attribute entry. The largest code has to
  // appear in the message at its full 64-bit width, so a narrowed read would show.
  std::vector<MalformedEntry> entries = {
      {"type code 1", true, varInt(1), "unknown attribute code: 1"},
      {"largest type code", true, varInt(UINT64_MAX),
       "unknown attribute code: " + std::to_string(UINT64_MAX)},
      // The dialect has no attributes: any entry is damage.
      {"attribute code 0", false, varInt(0), "unknown attribute"},
      {"empty attribute entry", false, {}, "unknown attribute"},
  };
  expectMalformedEntries(entries);
}

TEST_F(COBytecodeTest, FilesReadBack) {
  OwningOpRef<Operation *> holder =
      makeHolder(context, buildEncodable(context));
  // Reading into a second context shows that the type really comes from the file. Types are unique
  // per context, so the result is compared with the other context's instance.
  std::unique_ptr<MLIRContext> other = makeContext();
  OwningOpRef<Operation *> read = readFile(*other, writeFile(*holder));
  ASSERT_TRUE(read);
  EXPECT_EQ(llvm::cast<TypeAttr>(read.get()->getAttr("a0")).getValue(),
            CoroutineType::get(other.get()));
}

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(CODialect, DialectBytecodeSweeps,
                               COBytecodeTest);
