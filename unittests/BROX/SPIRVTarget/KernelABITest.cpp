//===- KernelABITest.cpp - Kernel layouts, their text, and their records --===//
//
// The text form of a kernel layout in both directions, and the record
// `prepareModuleForLowering` writes into each exported `brox.func`: the
// layout of a well-formed kernel, the first problem of any other, nothing
// for a function that is not exported.
//
//===----------------------------------------------------------------------===//

#include "BROX/SPIRVTarget/SPIRVTarget.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinAttributes.h"

#include "gtest/gtest.h"

#include <climits>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

// Builds a buffer argument the way the text form spells it: buffer("f32", true) corresponds to
// b:ro:f32, and with false to b:rw:f32.
ABIArgument buffer(const char *type, bool readOnly) {
  return {ABIArgument::Kind::Buffer, type, readOnly};
}

// The text of a scalar has no access part, so the read-only flag is fixed at false: scalar("si32")
// corresponds to s:si32.
ABIArgument scalar(const char *type) {
  return {ABIArgument::Kind::Scalar, type, false};
}

// A layout and its one text form. The same pair serves for printing and for parsing, so a row
// fails if either direction changes alone.
struct TextCase {
  KernelABI abi;
  const char *text;
};

TEST(KernelABITest, TextFormBothWays) {
  // A kernel without arguments still has a text, the version tag alone. The last row mixes buffers
  // and scalars to show that argument order is kept and not grouped by kind.
  const TextCase cases[] = {
      {{}, "v1"},
      {{{buffer("f32", true), buffer("f32", false), scalar("si32")}},
       "v1;b:ro:f32;b:rw:f32;s:si32"},
      {{{buffer("f32", true), scalar("si32"), buffer("ui32", false),
         scalar("f32")}},
       "v1;b:ro:f32;s:si32;b:rw:ui32;s:f32"},
  };
  for (const TextCase &c : cases) {
    EXPECT_EQ(c.abi.str(), c.text);
    ErrorOr<KernelABI> parsed = KernelABI::parse(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.getError();
    // Comparing layouts and not texts checks that parsing restored the kind, element type and
    // access of each argument.
    EXPECT_EQ(*parsed, c.abi) << c.text;
  }
}

TEST(KernelABITest, ParseRefusesOtherTexts) {
  // The first piece must be exactly v1, or the version message is given whatever follows:
  // "v2;s:f32" holds a valid argument and still gets it. Once the version fits, a fault in any
  // later piece gives the second message, be it a wrong shape as in "v1;b:ro" or an unknown type
  // as in "v1;s:f64".
  const std::pair<const char *, const char *> cases[] = {
      {"v2;s:f32", "unsupported kelvo kernel ABI"},
      {"", "unsupported kelvo kernel ABI"},
      {"V1", "unsupported kelvo kernel ABI"},
      {";v1", "unsupported kelvo kernel ABI"},
      {"v1;s", "malformed kelvo kernel ABI"},
      {"v1;b:rx:f32", "malformed kelvo kernel ABI"},
      // The empty piece after a final separator counts.
      {"v1;", "malformed kelvo kernel ABI"},
      {"v1;s:f32;", "malformed kelvo kernel ABI"},
      {"v1;s:f64", "malformed kelvo kernel ABI"},
      {"v1;s:f32:", "malformed kelvo kernel ABI"},
      {"v1;b:ro", "malformed kelvo kernel ABI"},
      {"v1;b:ro:f32:x", "malformed kelvo kernel ABI"},
      {"v1;x:ro:f32", "malformed kelvo kernel ABI"},
      {"v1;b:f32", "malformed kelvo kernel ABI"},
  };
  for (const auto &[text, message] : cases) {
    ErrorOr<KernelABI> parsed = KernelABI::parse(text);
    // The test has to stop if parsing succeeds, because the result then holds a layout and no
    // error text to compare.
    ASSERT_FALSE(parsed) << '"' << text << '"';
    EXPECT_STREQ(parsed.getError(), message) << '"' << text << '"';
  }
}

// Runs the back end on small modules and reads back what it recorded. The back end and its options
// are shared by the calls within a test, while record() parses a new module each time, so no entry
// carries over from one case to the next.
class KernelABIRecordTest : public Testing::DialectTestFixture {
protected:
  /// The "llvm.kelvo.abi" and "llvm.kelvo.abi.error" entries of @k after
  /// the back end has prepared a module of that one function.
  std::pair<std::string, std::string> record(llvm::StringRef function) {
    std::string text = "module {\n" + function.str() + "\n}";
    mlir::OwningOpRef<mlir::ModuleOp> module = parseModule(text);
    if (!module)
      return {};
    backend.prepareModuleForLowering(*module, options);
    auto func = module->lookupSymbol<FuncOp>("k");
    EXPECT_TRUE(func);
    if (!func)
      return {};
    auto entry = [&](llvm::StringRef name) {
      auto value = llvm::dyn_cast_if_present<mlir::StringAttr>(
          func.getLLVMMetadata().get(name));
      return value ? value.str() : std::string("<none>");
    };
    return {entry("llvm.kelvo.abi"), entry("llvm.kelvo.abi.error")};
  }

  SPIRVBackend backend;
  // The values are given by position, so they have to follow the order that CompilationOptions
  // expects; inserting or moving an option there means changing this list.
  CompilationOptions options{
      0,
      CompilationOptions::DebugInfoLevel::None,
      std::nullopt,
      Sanitizers::None,
      "spirv64-unknown-unknown",
      "",
      "",
      "",
      20,
      false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams,
      UINT_MAX,
      CompilationOptions::DebugInfoLanguage::Zarn,
      "",
      {}};
};

struct RecordCase {
  /// The signature of an exported declaration @k.
  const char *signature;
  /// The dictionaries of its argument metadata, or none.
  const char *argMetadata;
  // The expected values of the two entries. In each row one of them is kNone, because a function
  // gets either a layout or an error and not both.
  const char *abi;
  const char *error;
};

// Must stay the same text that record() returns for a missing entry.
constexpr const char *kNone = "<none>";
constexpr const char *kPointerNeedsBinding =
    "kernel pointer arguments require @__llvm_arg_metadata with "
    "llvm.kelvo.binding";
// The prefix is checked before the element type, and its colon is part of it: "read_only" gets
// this message, while "read_only:" passes and is then refused for its empty type.
constexpr const char *kBadPrefix =
    "llvm.kelvo.binding must start with read_only: or read_write:";
constexpr const char *kBadBuffer =
    "kernel buffers currently support only f32, si32, and ui32";
// Given when the argument is not a single scalar whose type is known, such as a simd of 4 elements
// or a plain i32. A single scalar of the wrong type, such as f64 or si64, gets the next message
// instead.
constexpr const char *kUnresolved =
    "kernel scalar arguments must be resolved scalar values";
constexpr const char *kBadScalar =
    "kernel scalar arguments currently support only Float32, Int32, and "
    "UInt32";

TEST_F(KernelABIRecordTest, RecordsTheLayoutOrTheFirstProblem) {
  const char *f32Pointer = "(!brox.pointer<!brox.scalar<f32>>)";
  // The metadata list has one dictionary per argument, so scalars need an empty one to keep the
  // positions aligned. The last two rows hold the same two problems in opposite order, which shows
  // that the earlier argument decides the message.
  const RecordCase cases[] = {
      {"()", "", "v1", kNone},
      {"(!brox.pointer<!brox.scalar<f32>>, !brox.scalar<si32>, "
       "!brox.pointer<!brox.scalar<ui32>>, !brox.scalar<f32>)",
       "{llvm.kelvo.binding = \"read_only:f32\"}, {}, "
       "{llvm.kelvo.binding = \"read_write:ui32\"}, {}",
       "v1;b:ro:f32;s:si32;b:rw:ui32;s:f32", kNone},
      // The pointee does not matter, only the binding text.
      {"(!brox.pointer<!brox.scalar<si8>>)",
       "{llvm.kelvo.binding = \"read_write:si32\", llvm.other = 1 : i32}",
       "v1;b:rw:si32", kNone},
      {"(!brox.scalar<ui32>) -> !brox.scalar<ui32>", "", kNone,
       "kelvo kernels cannot return values"},
      {f32Pointer, "", kNone, kPointerNeedsBinding},
      {f32Pointer, "{llvm.other = \"read_only:f32\"}", kNone,
       kPointerNeedsBinding},
      {f32Pointer, "{llvm.kelvo.binding = 1 : i32}", kNone,
       kPointerNeedsBinding},
      {f32Pointer, "{llvm.kelvo.binding = \"readonly:f32\"}", kNone,
       kBadPrefix},
      {f32Pointer, "{llvm.kelvo.binding = \"read_only\"}", kNone, kBadPrefix},
      {f32Pointer, "{llvm.kelvo.binding = \"read_only:\"}", kNone, kBadBuffer},
      {f32Pointer, "{llvm.kelvo.binding = \"read_only:i32\"}", kNone,
       kBadBuffer},
      {f32Pointer, "{llvm.kelvo.binding = \"read_write:f64\"}", kNone,
       kBadBuffer},
      {"(!brox.scalar<f32>)", "{llvm.kelvo.binding = \"read_only:f32\"}", kNone,
       "llvm.kelvo.binding is valid only on pointer arguments"},
      {"(!brox.simd<4, f32>)", "", kNone, kUnresolved},
      {"(i32)", "", kNone, kUnresolved},
      {"(!brox.scalar<f64>)", "", kNone, kBadScalar},
      {"(!brox.scalar<si64>)", "", kNone, kBadScalar},
      // Only the first problem is recorded.
      {"(!brox.pointer<!brox.scalar<f32>>, !brox.scalar<f64>)", "", kNone,
       kPointerNeedsBinding},
      {"(!brox.scalar<f64>, !brox.pointer<!brox.scalar<f32>>)", "", kNone,
       kBadScalar},
  };
  for (const RecordCase &c : cases) {
    std::string function =
        "brox.func export @k" + std::string(c.signature) + " attributes {";
    // Tests the first character of the text. A row without metadata leaves the attribute out
    // altogether, so the first row becomes "brox.func export @k() attributes {external} {", a
    // newline and "}".
    if (*c.argMetadata)
      function += "LLVMArgMetadata = [" + std::string(c.argMetadata) + "], ";
    function += "external} {\n}";
    auto [abi, error] = record(function);
    EXPECT_EQ(abi, c.abi) << function;
    EXPECT_EQ(error, c.error) << function;
  }
}

TEST_F(KernelABIRecordTest, ScalarWithUnresolvedCountIsRefused) {
  // The element count is the parameter N and not a number, so it cannot be shown to be one. The
  // argument gets the same message as a simd with several elements.
  auto [abi, error] =
      record("brox.func export @k(%a: !brox.simd<#brox.param.decl.ref<\"N\"> : "
             "index, f32>) {\n  brox.return\n}");
  EXPECT_EQ(abi, kNone);
  EXPECT_EQ(error, kUnresolved);
}

TEST_F(KernelABIRecordTest, OtherEntriesStayAndAnOldRecordIsReplaced) {
  // The function starts with a record that contradicts its signature, s:f32 for an si32 argument,
  // next to an entry that has nothing to do with the layout.
  mlir::OwningOpRef<mlir::ModuleOp> module = parseModule(R"(
    module {
      brox.func export @k(!brox.scalar<si32>) attributes {LLVMMetadata = {
          llvm.kelvo.abi = "v1;s:f32", brox.offload.kernelid = 3 : i64},
          external} {
      }
    })");
  ASSERT_TRUE(module);
  backend.prepareModuleForLowering(*module, options);
  mlir::DictionaryAttr entries =
      module->lookupSymbol<FuncOp>("k").getLLVMMetadata();
  // Still two entries: the new record took the place of the old one, no error entry was added and
  // the unrelated one stayed.
  EXPECT_EQ(entries.size(), 2u);
  // MLIR uniques attributes within a context, so comparing the handles compares the contents. This
  // holds only because the expected attribute is made in the context the module was parsed into.
  EXPECT_EQ(entries.get("llvm.kelvo.abi"),
            mlir::StringAttr::get(&context, "v1;s:si32"));
  EXPECT_EQ(entries.get("brox.offload.kernelid"),
            mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), 3));
}

TEST_F(KernelABIRecordTest, FunctionsNotExportedAreNeverExamined) {
  // If it were exported, @helper would be refused on two counts: it returns a value, and its
  // pointer has no binding. Its empty metadata below therefore shows that not even an error is
  // recorded for it.
  mlir::OwningOpRef<mlir::ModuleOp> module = parseModule(R"(
    module {
      brox.func @helper(!brox.pointer<!brox.scalar<f32>>) -> i32 attributes {external} {
      }
      brox.func export @k(!brox.scalar<ui32>) attributes {external} {
      }
    })");
  ASSERT_TRUE(module);
  backend.prepareModuleForLowering(*module, options);
  EXPECT_TRUE(module->lookupSymbol<FuncOp>("helper").getLLVMMetadata().empty());
  // The exported neighbour still gets its layout, so the back end did process this module.
  EXPECT_EQ(
      module->lookupSymbol<FuncOp>("k").getLLVMMetadata().get("llvm.kelvo.abi"),
      mlir::StringAttr::get(&context, "v1;s:ui32"));
}

} // namespace
