//===- DebugInfoOpsTest.cpp -----------------------------------------------===//
//
// Builders of the debuginfo operations and the reading of their properties
// from bytecode, damaged ones included.
//
//===----------------------------------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoOps.h"

#include "IR/Support/BytecodeReading.h"

#include "TestScopedDialect.h"
#include "TestUtils/BytecodeFileParts.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/Verifier.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <utility>
#include <vector>

using namespace mlir;
using namespace Q::DebugInfo;
using ::testing::StartsWith;

namespace {

// Exercises the debuginfo operations through builders and through bytecode. The tests start from
// the same small module text, parse it, and then either add operations to it or write it out and
// read it back whole, cut short or with altered property bytes. Reading returns the module
// together with the collected errors, so a test can demand both a null module and a reported
// reason. The damage test depends on the order of the operations in that text.
class DebugInfoOpsTest : public ditest::ScopedDialectFixture {
protected:
  // The module text wraps its block in `test.op`, which the parser would otherwise reject as
  // belonging to an unregistered dialect.
  DebugInfoOpsTest() { context.allowUnregisteredDialects(); }

  // Keep the order of the operations: one test takes the second one as the value, and another
  // finds the value and the kill as the last two property entries.
  static constexpr const char *kModule = R"mlir(
    #x = #debuginfo.local_variable<scope = #f, name = "x"> : !debuginfo.unspecified<"int">
    "test.op"() ({
    ^bb0(%v: i64):
      debuginfo.line_table_loc
      debuginfo.value #x = %v : i64
      debuginfo.kill #x
    }) : () -> ())mlir";

  std::string toBytecode(Operation *op) {
    std::string bytes;
    llvm::raw_string_ostream os(bytes);
    // A fatal assertion needs a function returning void, so a failed write is only recorded and
    // the caller still gets the bytes written so far.
    EXPECT_TRUE(succeeded(writeBytecodeToFile(op, os)));
    return bytes;
  }

  /// Reads `bytes`; the module or null, and the errors reported.
  std::pair<OwningOpRef<ModuleOp>, std::vector<std::string>>
  read(llvm::StringRef bytes) {
    OwningOpRef<ModuleOp> module;
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      // Accepts text and bytecode alike, telling them apart by the leading bytes.
      module = parseSourceString<ModuleOp>(bytes, ParserConfig(&context));
    });
    return {std::move(module), std::move(errors)};
  }
};

TEST_F(DebugInfoOpsTest, BuildersSetTheProperties) {
  OwningOpRef<ModuleOp> module = parse(kModule);
  ASSERT_TRUE(module);
  Block &body = module->getBody()->front().getRegion(0).front();
  auto value = cast<ValueOp>(*std::next(body.begin()));
  DILocalVariableAttr variable = value.getValueInfo();
  Value operand = value.getValue();

  OpBuilder builder(&context);
  // Inserting into the block that owns `%v` keeps the operand visible to the new operation, which
  // the verification at the end needs.
  builder.setInsertionPointToEnd(&body);
  Location loc = FileLineColLoc::get(&context, "a.zn", 7, 1);
  auto deref = cast<DIExprAttr>(
      parseAttr("#debuginfo.expr.irvalue : !debuginfo.unspecified<\"int\">"));
  auto built = ValueOp::create(builder, loc, operand, variable, deref);
  EXPECT_EQ(built.getConversionExpr(), deref);
  EXPECT_EQ(built.getValueInfo(), variable);
  EXPECT_EQ(built.getValue(), operand);
  auto kill = KillOp::create(builder, loc, variable);
  EXPECT_EQ(kill.getValueInfo(), variable);
  auto line = LineTableLocOp::create(builder, loc);
  EXPECT_EQ(line->getLoc(), loc);
  EXPECT_TRUE(succeeded(verify(*module)));
  // The properties stay out of the attribute dictionary.
  EXPECT_TRUE(built->getDiscardableAttrDictionary().empty());
}

TEST_F(DebugInfoOpsTest, PropertiesSurviveBytecode) {
  OwningOpRef<ModuleOp> module = parse(kModule);
  ASSERT_TRUE(module);
  auto [copy, errors] = read(toBytecode(*module));
  ASSERT_TRUE(copy) << (errors.empty() ? "" : errors.front());
  // The copy consists of different operations, so the printed forms are compared.
  EXPECT_EQ(Q::Testing::printed(*copy), Q::Testing::printed(*module));
}

TEST_F(DebugInfoOpsTest, EveryTruncationFailsCleanly) {
  OwningOpRef<ModuleOp> module = parse(kModule);
  ASSERT_TRUE(module);
  std::string bytes = toBytecode(*module);
  // No byte at all is an empty text module, not a truncated file.
  for (size_t size = 1; size < bytes.size(); ++size) {
    auto [copy, errors] = read(llvm::StringRef(bytes).take_front(size));
    EXPECT_FALSE(copy) << size;
    EXPECT_FALSE(errors.empty()) << size;
  }
}

/// The offsets and sizes of the entries of a properties section.
static std::vector<std::pair<size_t, size_t>>
propertyEntries(llvm::StringRef section) {
  // The section is a count followed by a size and that many bytes per entry. With one-byte
  // numbers, entries of 2 and 1 bytes give the pairs (2, 2) and (5, 1).
  Q::BytecodeCursor cursor(llvm::ArrayRef<uint8_t>(
      reinterpret_cast<const uint8_t *>(section.data()), section.size()));
  uint64_t count = 0;
  std::vector<std::pair<size_t, size_t>> entries;
  if (!cursor.readVarInt(count))
    return entries;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t size;
    llvm::ArrayRef<uint8_t> data;
    // An unreadable entry discards those already found, so the caller's size check fails instead
    // of working on a partial list. `data` points into `section`, which makes the subtraction
    // below a valid offset.
    if (!cursor.readVarInt(size) || !cursor.readBytes(size, data))
      return {};
    entries.emplace_back(
        data.data() - reinterpret_cast<const uint8_t *>(section.data()), size);
  }
  return entries;
}

TEST_F(DebugInfoOpsTest, PropertiesOfTheWrongKindAreRefused) {
  OwningOpRef<ModuleOp> module = parse(kModule);
  ASSERT_TRUE(module);
  std::optional<Q::Testing::BytecodeFileParts> parts =
      Q::Testing::BytecodeFileParts::split(toBytecode(*module));
  ASSERT_TRUE(parts);
  constexpr uint8_t kPropertiesSection = 8;
  std::string *section = parts->find(kPropertiesSection);
  ASSERT_TRUE(section);
  // The operations are written in order: the value's entry holds the
  // expression's and the variable's references (one byte each here), the
  // kill's, written last, the variable's.
  std::vector<std::pair<size_t, size_t>> entries = propertyEntries(*section);
  ASSERT_GE(entries.size(), 2u);
  // Counted from the back, so entries written earlier for other operations do not matter.
  auto [valueAt, valueSize] = entries[entries.size() - 2];
  auto [killAt, killSize] = entries.back();
  // The damage below moves single bytes, which equals moving whole references only while each
  // takes one byte.
  ASSERT_EQ(valueSize, 2u);
  ASSERT_EQ(killSize, 1u);

  // Both cases reuse references already present and keep the section's length, so reading fails on
  // the kind of attribute, not on a bad index or size. In the value's entry the expression comes
  // first, so after the swap the variable is found in its place. Errors are matched by prefix
  // because the printed attribute follows.
  struct Case {
    const char *what;
    std::function<void(std::string &)> damage;
    const char *error;
  } cases[] = {
      {"a variable where the expression belongs",
       [&](std::string &s) { std::swap(s[valueAt], s[valueAt + 1]); },
       "expected Q::DebugInfo::DIExprAttr, but got: "
       "#debuginfo.local_variable<"},
      {"an expression where the variable belongs",
       [&](std::string &s) { s[killAt] = s[valueAt]; },
       "expected Q::DebugInfo::DILocalVariableAttr, but got: "
       "#debuginfo.expr.irvalue"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages its own copy, leaving `parts` intact for the next.
    Q::Testing::BytecodeFileParts damaged = *parts;
    c.damage(*damaged.find(kPropertiesSection));
    auto [copy, errors] = read(damaged.join());
    EXPECT_FALSE(copy);
    ASSERT_FALSE(errors.empty());
    EXPECT_THAT(errors.front(), StartsWith(c.error));
  }
}

} // namespace
