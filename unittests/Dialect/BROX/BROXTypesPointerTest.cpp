//===- BROXTypesPointerTest.cpp -------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "Dialect/Interp/MemoryTestSupport.h"

#include "Dialect/Q/IR/StreamAsmPrinter.h"

#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;
using Q::Testing::errorOf;
using Q::Testing::makeTarget;

namespace {

// Checks the BROX pointer type through its public calls: which address spaces it accepts, its size
// and alignment under a target's data layout, its bytes in interpreter memory, and the text form
// of its values. Types and attributes are built in the fixture's context, where equal ones are the
// same uniqued object and can be compared directly. The tests with case tables run each case on
// its own; the value syntax test also passes its result through a namespace-level variable, which
// it resets before each parse.
class PointerTypeTest : public Q::Testing::DialectTestFixture {
protected:
  mlir::Type i8() { return mlir::IntegerType::get(&context, 8); }
  mlir::Type index() { return mlir::IndexType::get(&context); }
  mlir::TypedAttr paramRef(llvm::StringRef name, mlir::Type type) {
    return ParamDeclRefAttr::get(&context,
                                 mlir::StringAttr::get(&context, name), type);
  }
  mlir::TypedAttr space(int64_t value) {
    return mlir::IntegerAttr::get(index(), value);
  }
};

TEST_F(PointerTypeTest, Verification) {
  struct Case {
    mlir::TypedAttr space;
    // Expected diagnostic text, or null when the case must verify.
    const char *error;
  } cases[] = {
      {paramRef("AS", i8()),
       "pointer address space parameter `#brox.param.decl.ref<\"AS\"> : i8` "
       "must be an index type"},
      {mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 32), 1),
       "pointer address space parameter `1 : i32` must be an index type"},
      {space(int64_t(1) << 32), "pointer address space 4294967296 is out of "
                                "range; use an address space between 0 and "
                                "4294967295"},
      {space(-1), "pointer address space -1 is out of range; use an address "
                  "space between 0 and 4294967295"},
      {space(0xFFFFFFFF), nullptr},
      {paramRef("AS", index()), nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error ? c.error : "valid");
    PointerType type;
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      // `getChecked` runs the verifier and gives a null type after reporting through the emitter,
      // where plain `get` would assert on a bad address space in builds with assertions.
      type = PointerType::getChecked(
          [&] { return mlir::emitError(mlir::UnknownLoc::get(&context)); },
          &context, i8(), c.space, false);
    });
    if (c.error) {
      EXPECT_FALSE(type);
      // Fatal on a mismatch, because the next line reads the first error.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], c.error);
    } else {
      EXPECT_TRUE(type);
      EXPECT_TRUE(errors.empty());
    }
  }
}

TEST_F(PointerTypeTest, AddressSpaces) {
  // The number form is zero-extended: the largest one survives whole.
  PointerType top = PointerType::get(i8(), 0xFFFFFFFFu);
  EXPECT_EQ(top.getAddrSpace(), 0xFFFFFFFFu);
  // As an index attribute the space is 4294967295, not the -1 that sign extension of the same 32
  // bits would give and that the verifier refuses.
  EXPECT_EQ(top.getAddressSpace(), space(0xFFFFFFFF));
  EXPECT_EQ(PointerType::get(i8(), 0u).getAddressSpace(), space(0));
  // A space that is still a parameter has no number to give.
  EXPECT_EQ(
      PointerType::get(i8(), paramRef("AS", index()), true).getAddrSpace(),
      std::nullopt);
  // The flag alone makes a different type.
  EXPECT_NE(PointerType::get(i8(), 0u, true), PointerType::get(i8(), 0u));
  EXPECT_EQ(PointerType::get(i8(), 3u).getElementAs<mlir::IntegerType>(), i8());
}

TEST_F(PointerTypeTest, SizesAndAlignments) {
  // The layout string counts in bits and the table below in bytes, so 64 becomes 8.
  TargetInfoAttr p64 = makeTarget(context, "e-p:64:64");
  // Address space 1 is 32 bits, 3 is 16 bits, and 2 between them is unset.
  TargetInfoAttr mixed = makeTarget(context, "e-p:64:64-p1:32:32-p3:16:16");
  struct Case {
    TargetInfoAttr target;
    PointerType type;
    std::optional<uint64_t> size, align;
  } cases[] = {
      {p64, PointerType::get(i8(), 0u), 8, 8},
      {p64, PointerType::get(i8(), 0u, true), 8, 8},
      {mixed, PointerType::get(i8(), 1u), 4, 4},
      {mixed, PointerType::get(i8(), 2u), 8, 8},
      {mixed, PointerType::get(i8(), 3u), 2, 2},
      // Beyond the table: entry 0.
      {mixed, PointerType::get(i8(), 1000u), 8, 8},
      {mixed, PointerType::get(i8(), 0xFFFFFFFFu), 8, 8},
      // An unknown address space uses entry 0.
      {mixed, PointerType::get(i8(), paramRef("AS", index()), false), 8, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Q::Testing::printed(c.type));
    EXPECT_EQ(c.type.getTypeSize(c.target), c.size);
    EXPECT_EQ(c.type.getTypeAlign(c.target), c.align);
  }
}

// Writes pointers into interpreter memory and reads them back. The width comes from the state's
// target, not from the type: the same `type` fills 8 bytes in `wide` and 4 in `narrow`.
TEST_F(PointerTypeTest, MemoryForm) {
  Q::Testing::MemoryTestState wide(makeTarget(context, "e-p:64:64"));
  Q::Testing::MemoryTestState narrow(makeTarget(context, "e-p:32:32"));
  PointerType type = PointerType::get(i8(), 0u);
  ErrorOr<int64_t> slot = wide.allocateHeapMemory(16, 8);
  ASSERT_TRUE(slot);
  ErrorOrSuccess written =
      type.writeTo(PointerAttr::get(1000000016, type), *slot, wide);
  ASSERT_TRUE(written) << errorOf(written);
  ErrorOr<const uint8_t *> bytes = wide.getReadableMemory(*slot, 8);
  ASSERT_TRUE(bytes);
  // 1000000016 is 0x3B9ACA10, so the little-endian layout stores 10 CA 9A 3B and then four zero
  // bytes.
  EXPECT_EQ(std::vector<uint8_t>(*bytes, *bytes + 8),
            (std::vector<uint8_t>{0x10, 0xCA, 0x9A, 0x3B, 0, 0, 0, 0}));
  ErrorOr<mlir::TypedAttr> read = type.readFrom(*slot, wide);
  ASSERT_TRUE(read) << errorOf(read);
  EXPECT_EQ(*read, PointerAttr::get(1000000016, type));

  // A value that is no interpreter pointer is refused.
  EXPECT_EQ(errorOf(type.writeTo(space(3), *slot, wide)),
            "pointer not a writeable type, got 3 : index instead");
  EXPECT_EQ(errorOf(type.writeTo(nullptr, *slot, wide)),
            "pointer not a writeable type, got <<NULL ATTRIBUTE>> instead");

  // A narrow pointer refuses an address it cannot hold.
  ErrorOr<int64_t> narrowSlot = narrow.allocateHeapMemory(8, 4);
  ASSERT_TRUE(narrowSlot);
  // 2^40 has its single set bit above the low 32. Cutting it to 4 bytes would store address 0
  // without notice, so an error is required instead.
  EXPECT_EQ(errorOf(type.writeTo(PointerAttr::get(int64_t(1) << 40, type),
                                 *narrowSlot, narrow)),
            "interpreter address 1099511627776 does not fit into a pointer "
            "of 4 bytes");
  // The slot's own address serves as a value that does fit into 4 bytes.
  ASSERT_TRUE(
      type.writeTo(PointerAttr::get(*narrowSlot, type), *narrowSlot, narrow));
  ErrorOr<mlir::TypedAttr> narrowRead = type.readFrom(*narrowSlot, narrow);
  ASSERT_TRUE(narrowRead);
  EXPECT_EQ(*narrowRead, PointerAttr::get(*narrowSlot, type));

  // Memory errors pass through.
  EXPECT_FALSE(type.writeTo(PointerAttr::get(0, type), 1, wide));
  EXPECT_FALSE(type.readFrom(1, wide));
}

TEST_F(PointerTypeTest, ValueText) {
  PointerType type = PointerType::get(i8(), 0u);
  // Prints one value into a string and turns a refusal into `<failure>`, so both outcomes compare
  // as text.
  auto printValue = [&](mlir::TypedAttr value) -> std::string {
    std::string text;
    llvm::raw_string_ostream os(text);
    Q::StreamAsmPrinter printer(os);
    if (failed(type.printValue(printer, value)))
      return "<failure>";
    return text;
  };
  EXPECT_EQ(printValue(PointerAttr::get(42, type)), "42");
  EXPECT_EQ(
      printValue(StoreToMemAttr::get(mlir::IntegerAttr::get(i8(), 5), type)),
      "store_to_mem(5 : i8)");
  // A plain index attribute is no pointer value; it and a null value are refused through the
  // returned result.
  EXPECT_EQ(printValue(space(1)), "<failure>");
  EXPECT_EQ(printValue(nullptr), "<failure>");
}

// Pointer values read through a keyword registered for the test: the value
// read, or whether none stood there, is kept for the test to inspect.
struct ValueRead {
  // True also when a value was begun and then failed to parse; false means that nothing there
  // looked like a value.
  bool present = false;
  mlir::TypedAttr value;
};
// Carries the result from the keyword parser to the test, since `parseType` hands back just the
// type.
ValueRead lastRead;

// Parses one pointer value after the test keyword. The outcome is recorded before the failure
// returns, so the test can inspect failed parses too. It tells apart a value read, a value begun
// but malformed, and no value, in which case `word` must follow.
mlir::Type parseTestPointerValue(mlir::AsmParser &parser) {
  auto type =
      PointerType::get(mlir::IntegerType::get(parser.getContext(), 8), 0u);
  mlir::TypedAttr value;
  mlir::OptionalParseResult result = type.parseValue(parser, value);
  lastRead = {result.has_value(), value};
  if (result.has_value() && failed(*result))
    return {};
  // Nothing was consumed when no value stood there: the word is still next.
  if (!result.has_value() && parser.parseKeyword("word"))
    return {};
  // A non-null type signals success to the caller; the value itself travels in `lastRead`.
  return type;
}

TEST_F(PointerTypeTest, ValueSyntax) {
  // Must precede the loop, whose texts use this keyword.
  context.getLoadedDialect<BROXDialect>()->registerKeywordParser(
      "test_pointer_value", parseTestPointerValue);
  PointerType type = PointerType::get(i8(), 0u);
  struct Case {
    const char *text;
    bool present;
    mlir::TypedAttr value;
    // Differs from `present` for malformed values: `store_to_mem 5` is recognized as a value but
    // does not parse.
    bool parses;
  } cases[] = {
      {"42", true, PointerAttr::get(42, type), true},
      {"store_to_mem(5 : i8)", true,
       StoreToMemAttr::get(mlir::IntegerAttr::get(i8(), 5), type), true},
      {"word", false, nullptr, true},
      {"99999999999999999999999", true, nullptr, false},
      {"store_to_mem 5", true, nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Clears the record of the previous case, so a case whose keyword parser did not run cannot
    // pass on stale data.
    lastRead = {};
    mlir::Type parsed;
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      parsed = mlir::parseType(
          (llvm::Twine("!brox<test_pointer_value ") + c.text + ">").str(),
          &context);
    });
    EXPECT_EQ(static_cast<bool>(parsed), c.parses);
    EXPECT_EQ(errors.empty(), c.parses);
    EXPECT_EQ(lastRead.present, c.present);
    // What a failed parse leaves in the value is not part of the behaviour checked here.
    if (c.parses)
      EXPECT_EQ(lastRead.value, c.value);
  }
}

} // namespace
