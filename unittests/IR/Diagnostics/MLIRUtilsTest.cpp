//===- MLIRUtilsTest.cpp - Small MLIR helpers -----------------------------===//

#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/AsmState.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Alignment.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace Q;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class MLIRUtilsTest : public ::testing::Test {
protected:
  MLIRUtilsTest()
      : context(mlir::MLIRContext::Threading::DISABLED), builder(&context),
        diagnostics(&context, [this](mlir::Diagnostic &diag) {
          errors.push_back(diag.str());
          return mlir::success();
        }) {
    context.allowUnregisteredDialects();
  }

  mlir::OwningOpRef<mlir::ModuleOp> parse(llvm::StringRef source) {
    auto module = mlir::parseSourceString<mlir::ModuleOp>(source, &context);
    EXPECT_TRUE(module) << "cannot parse: " << source.str();
    return module;
  }

  /// The first operation named `name` below `root`.
  mlir::Operation *find(mlir::Operation *root, llvm::StringRef name) {
    mlir::Operation *found = nullptr;
    root->walk([&](mlir::Operation *op) {
      if (!found && op->getName().getStringRef() == name)
        found = op;
    });
    return found;
  }

  mlir::MLIRContext context;
  mlir::Builder builder;
  mlir::ScopedDiagnosticHandler diagnostics;
  std::vector<std::string> errors;
};

//===----------------------------------------------------------------------===//
// createResourceAttr
//===----------------------------------------------------------------------===//

TEST_F(MLIRUtilsTest, ResourceAttrOwnsAnAlignedCopy) {
  std::vector<char> data = {'b', 'i', 't', '\0', 'c'};
  mlir::DenseResourceElementsAttr attr =
      createResourceAttr(&context, data, "llvm_bitcode_" + llvm::Twine(42));
  ASSERT_TRUE(attr);
  EXPECT_EQ(attr.getType(),
            mlir::RankedTensorType::get(
                {5}, mlir::IntegerType::get(&context, 8,
                                            mlir::IntegerType::Unsigned)));
  EXPECT_EQ(attr.getRawHandle().getKey(), "llvm_bitcode_42");

  mlir::AsmResourceBlob *blob = attr.getRawHandle().getBlob();
  ASSERT_TRUE(blob);
  llvm::ArrayRef<char> bytes = blob->getData();
  EXPECT_EQ(std::vector<char>(bytes.begin(), bytes.end()), data);
  EXPECT_NE(bytes.data(), data.data());
  EXPECT_TRUE(llvm::isAddrAligned(llvm::Align(8), bytes.data()));
  EXPECT_EQ(blob->getDataAlignment(), 8u);
  EXPECT_TRUE(blob->isMutable());

  // The copy is independent of the caller's bytes.
  data[0] = 'X';
  EXPECT_EQ(blob->getData()[0], 'b');
}

TEST_F(MLIRUtilsTest, ResourceNamesAreMadeUnique) {
  std::vector<char> first = {'1'}, second = {'2', '2'};
  auto a = createResourceAttr(&context, first, "lib");
  auto b = createResourceAttr(&context, second, "lib");
  EXPECT_NE(a.getRawHandle().getKey(), b.getRawHandle().getKey());
  ASSERT_TRUE(a.getRawHandle().getBlob());
  ASSERT_TRUE(b.getRawHandle().getBlob());
  EXPECT_EQ(a.getRawHandle().getBlob()->getData(), llvm::ArrayRef(first));
  EXPECT_EQ(b.getRawHandle().getBlob()->getData(), llvm::ArrayRef(second));
}

TEST_F(MLIRUtilsTest, EmptyResource) {
  auto attr = createResourceAttr(&context, {}, "empty");
  ASSERT_TRUE(attr);
  EXPECT_EQ(attr.getType().getShape(), llvm::ArrayRef<int64_t>({0}));
  ASSERT_TRUE(attr.getRawHandle().getBlob());
  EXPECT_TRUE(attr.getRawHandle().getBlob()->getData().empty());
}

//===----------------------------------------------------------------------===//
// Symbols and identifiers
//===----------------------------------------------------------------------===//

TEST_F(MLIRUtilsTest, UniqueSymbolNames) {
  auto module = parse(R"mlir(
    "test.sym"() {sym_name = "f"} : () -> ()
    "test.sym"() {sym_name = "f_0"} : () -> ()
    "test.sym"() {sym_name = "g_3"} : () -> ()
  )mlir");
  ASSERT_TRUE(module);
  mlir::SymbolTable table(module->getOperation());

  unsigned counter = 0;
  EXPECT_EQ(getUniqueSymbolName("f", table, counter), "f_1");
  EXPECT_EQ(counter, 2u);
  // The counter goes on from where it was, whatever the name.
  EXPECT_EQ(getUniqueSymbolName("f", table, counter), "f_2");
  EXPECT_EQ(counter, 3u);
  EXPECT_EQ(getUniqueSymbolName("g", table, counter), "g");
  EXPECT_EQ(counter, 3u);
  EXPECT_EQ(getUniqueSymbolName("g_3", table, counter), "g_3_3");
  EXPECT_EQ(counter, 4u);
}

TEST_F(MLIRUtilsTest, FlattenedSymbolNames) {
  EXPECT_EQ(
      getFlattenedSymbolName(mlir::FlatSymbolRefAttr::get(&context, "main")),
      "main");
  auto nested =
      mlir::SymbolRefAttr::get(builder.getStringAttr("A"),
                               {mlir::FlatSymbolRefAttr::get(&context, "B"),
                                mlir::FlatSymbolRefAttr::get(&context, "C")});
  EXPECT_EQ(getFlattenedSymbolName(nested), "A::B::C");
}

TEST(IsCIdentifierTest, Cases) {
  struct Case {
    llvm::StringRef text;
    bool expected;
  };
  const Case cases[] = {
      {"", false},
      {"_", true},
      {"a1", true},
      {"Z_9z", true},
      {"__init", true},
      {"1a", false},
      {"a-b", false},
      {"a b", false},
      {"caf\xc3\xa9", false},
      {"\xc3\xa9", false},
      {"a\x80", false},
      {llvm::StringRef("a\0b", 3), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isCIdentifier(c.text), c.expected) << "'" << c.text.str() << "'";
}

//===----------------------------------------------------------------------===//
// OpRegionBlockWalker
//===----------------------------------------------------------------------===//

constexpr llvm::StringLiteral kNested = R"mlir(
  "test.a"() ({
    "test.b"() : () -> ()
    "test.c"() ({
      "test.d"() : () -> ()
    }, {
      "test.e"() : () -> ()
    ^bb1:
      "test.f"() : () -> ()
    }) : () -> ()
    "test.g"() : () -> ()
  }) : () -> ()
)mlir";

/// Labels: an operation by its name, a region as "region(<op>/<index>)", a
/// block as "block(<first op>)".
std::string label(mlir::Operation *op) {
  return op->getName().getStringRef().str();
}
std::string label(mlir::Region *region) {
  return "region(" + label(region->getParentOp()) + "/" +
         std::to_string(region->getRegionNumber()) + ")";
}
std::string label(mlir::Block *block) {
  return "block(" + label(&block->front()) + ")";
}

struct WalkCase {
  const char *name;
  /// The element at which the callback answers `stop`; every other element
  /// advances.
  const char *stopAt;
  mlir::WalkResult stop;
  mlir::WalkResult expectedResult;
  std::vector<std::string> expectedVisits;
};

void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.name; }

class WalkerTest : public MLIRUtilsTest,
                   public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkerTest, VisitsInPreOrder) {
  const WalkCase &c = GetParam();
  auto module = parse(kNested);
  ASSERT_TRUE(module);

  std::vector<std::string> visits;
  auto visit = [&](auto *element) {
    visits.push_back(label(element));
    return visits.back() == c.stopAt ? c.stop : mlir::WalkResult::advance();
  };
  OpRegionBlockWalker walker;
  walker.opCallback = visit;
  walker.regionCallback = visit;
  walker.blockCallback = visit;
  mlir::WalkResult result = walker.walk(find(*module, "test.a"));
  EXPECT_EQ(result.wasInterrupted(), c.expectedResult.wasInterrupted());
  EXPECT_EQ(result.wasSkipped(), c.expectedResult.wasSkipped());
  EXPECT_THAT(visits, ElementsAreArray(c.expectedVisits));
}

const auto kAdvance = mlir::WalkResult::advance();
const auto kSkip = mlir::WalkResult::skip();
const auto kInterrupt = mlir::WalkResult::interrupt();

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkerTest,
    ::testing::Values(
        WalkCase{"Everything",
                 "",
                 kAdvance,
                 kAdvance,
                 {"test.a", "region(test.a/0)", "block(test.b)", "test.b",
                  "test.c", "region(test.c/0)", "block(test.d)", "test.d",
                  "region(test.c/1)", "block(test.e)", "test.e",
                  "block(test.f)", "test.f", "test.g"}},
        WalkCase{"SkippedOperation",
                 "test.c",
                 kSkip,
                 kAdvance,
                 {"test.a", "region(test.a/0)", "block(test.b)", "test.b",
                  "test.c", "test.g"}},
        WalkCase{"SkippedRegion",
                 "region(test.c/0)",
                 kSkip,
                 kAdvance,
                 {"test.a", "region(test.a/0)", "block(test.b)", "test.b",
                  "test.c", "region(test.c/0)", "region(test.c/1)",
                  "block(test.e)", "test.e", "block(test.f)", "test.f",
                  "test.g"}},
        WalkCase{"SkippedBlock",
                 "block(test.e)",
                 kSkip,
                 kAdvance,
                 {"test.a", "region(test.a/0)", "block(test.b)", "test.b",
                  "test.c", "region(test.c/0)", "block(test.d)", "test.d",
                  "region(test.c/1)", "block(test.e)", "block(test.f)",
                  "test.f", "test.g"}},
        // The callback's own answer comes back from the element it stopped.
        WalkCase{"SkippedRoot", "test.a", kSkip, kSkip, {"test.a"}},
        WalkCase{"InterruptedDeepInside",
                 "test.e",
                 kInterrupt,
                 kInterrupt,
                 {"test.a", "region(test.a/0)", "block(test.b)", "test.b",
                  "test.c", "region(test.c/0)", "block(test.d)", "test.d",
                  "region(test.c/1)", "block(test.e)", "test.e"}},
        WalkCase{"InterruptedBlock",
                 "block(test.d)",
                 kInterrupt,
                 kInterrupt,
                 {"test.a", "region(test.a/0)", "block(test.b)", "test.b",
                  "test.c", "region(test.c/0)", "block(test.d)"}}),
    [](const ::testing::TestParamInfo<WalkCase> &info) {
      return std::string(info.param.name);
    });

TEST_F(MLIRUtilsTest, WalkerWithOnlyAnOperationCallback) {
  auto module = parse(kNested);
  ASSERT_TRUE(module);
  std::vector<std::string> visits;
  OpRegionBlockWalker walker;
  walker.opCallback = [&](mlir::Operation *op) {
    visits.push_back(label(op));
    return mlir::WalkResult::advance();
  };
  EXPECT_FALSE(walker.walk(find(*module, "test.a")).wasInterrupted());
  EXPECT_THAT(visits, ElementsAre("test.a", "test.b", "test.c", "test.d",
                                  "test.e", "test.f", "test.g"));

  // An empty walker visits everything and advances.
  OpRegionBlockWalker empty;
  mlir::WalkResult result = empty.walk(&find(*module, "test.a")->getRegion(0));
  EXPECT_FALSE(result.wasInterrupted());
  EXPECT_FALSE(result.wasSkipped());
}

TEST_F(MLIRUtilsTest, WalkerCallbackMayEraseItsElement) {
  auto module = parse(kNested);
  ASSERT_TRUE(module);
  std::vector<std::string> visits;
  OpRegionBlockWalker walker;
  walker.opCallback = [&](mlir::Operation *op) {
    visits.push_back(label(op));
    if (visits.back() != "test.b" && visits.back() != "test.d")
      return mlir::WalkResult::advance();
    op->erase();
    return mlir::WalkResult::skip();
  };
  walker.blockCallback = [&](mlir::Block *block) {
    if (block->empty() || label(block) != "block(test.f)")
      return mlir::WalkResult::advance();
    block->erase();
    return mlir::WalkResult::skip();
  };
  EXPECT_FALSE(walker.walk(find(*module, "test.a")).wasInterrupted());
  EXPECT_THAT(visits, ElementsAre("test.a", "test.b", "test.c", "test.d",
                                  "test.e", "test.g"));
  EXPECT_FALSE(find(*module, "test.b"));
  EXPECT_FALSE(find(*module, "test.d"));
  EXPECT_FALSE(find(*module, "test.f"));
  EXPECT_TRUE(find(*module, "test.g"));
}

//===----------------------------------------------------------------------===//
// checkOperandTypes
//===----------------------------------------------------------------------===//

struct OperandCase {
  const char *name;
  std::vector<const char *> expected;
  /// Empty when the check succeeds.
  const char *error;
};

void PrintTo(const OperandCase &c, std::ostream *os) { *os << c.name; }

class OperandTypesTest : public MLIRUtilsTest,
                         public ::testing::WithParamInterface<OperandCase> {};

TEST_P(OperandTypesTest, ReportsTheFirstMismatch) {
  const OperandCase &c = GetParam();
  auto module = parse(R"mlir(
    "test.def"() ({
    ^bb0(%a: i32, %b: f32):
      "test.use"(%a, %b) : (i32, f32) -> ()
    }) : () -> ()
  )mlir");
  ASSERT_TRUE(module);
  std::vector<mlir::Type> types;
  for (const char *text : c.expected)
    types.push_back(mlir::parseType(text, &context));

  llvm::LogicalResult result =
      checkOperandTypes(find(*module, "test.use"), types);
  if (llvm::StringRef(c.error).empty()) {
    EXPECT_TRUE(mlir::succeeded(result));
    EXPECT_THAT(errors, ElementsAre());
  } else {
    EXPECT_TRUE(mlir::failed(result));
    EXPECT_THAT(errors, ElementsAre(c.error));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OperandTypesTest,
    ::testing::Values(
        OperandCase{"Match", {"i32", "f32"}, ""},
        OperandCase{"TooMany",
                    {"i32", "f32", "i64"},
                    "'test.use' op expected 3 operands, but given 2"},
        OperandCase{"TooFew",
                    {"i32"},
                    "'test.use' op expected 1 operands, but given 2"},
        OperandCase{
            "SecondDiffers",
            {"i32", "i64"},
            "'test.use' op operand #1 has type 'f32' but expected 'i64'"},
        OperandCase{"BothDiffer",
                    {"tensor<2xi32>", "i64"},
                    "'test.use' op operand #0 has type 'i32' but expected "
                    "'tensor<2xi32>'"}),
    [](const ::testing::TestParamInfo<OperandCase> &info) {
      return std::string(info.param.name);
    });

TEST_F(MLIRUtilsTest, OperationWithoutOperands) {
  // A module has no operand storage at all.
  auto module = mlir::ModuleOp::create(builder.getUnknownLoc());
  EXPECT_TRUE(mlir::succeeded(checkOperandTypes(module, {})));
  EXPECT_TRUE(mlir::failed(checkOperandTypes(module, {builder.getI32Type()})));
  EXPECT_THAT(errors,
              ElementsAre("'builtin.module' op expected 1 operands, but "
                          "given 0"));
  module->erase();
}

} // namespace
