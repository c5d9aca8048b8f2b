//===- OffloadCompilationTest.cpp - Offload products into results ---------===//

#include "BROX/Compiler/OffloadCompilation.h"
#include "CompilerTestUtils.h"

#include "BROX/Compiler/NestedCompilation.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Support/xxhash.h"
#include "llvm/TargetParser/Host.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

/// The digest's usual big-endian text with its 16 bytes in reverse order.
std::string reversedBytesOfBigEndianText(llvm::StringRef bytes) {
  llvm::XXH128_hash_t hash = llvm::xxh3_128bits(llvm::ArrayRef(
      reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
  std::string bigEndian;
  llvm::raw_string_ostream os(bigEndian);
  // The width of 16 keeps leading zeros; without it a half with a small value would print short
  // and the digit pairs below would shift.
  os << llvm::format_hex_no_prefix(hash.high64, 16)
     << llvm::format_hex_no_prefix(hash.low64, 16);
  std::string reversed;
  // Takes two digits at a time from the end, with `i` one past the current pair. For text ending
  // in "497f", i = 32 yields "7f" and i = 30 yields "49"; the last step is i = 2, the first pair.
  for (size_t i = bigEndian.size(); i >= 2; i -= 2)
    reversed += bigEndian.substr(i - 2, 2);
  return reversed;
}

TEST(OffloadBinaryHashTextTest, StoredFormOfTheDigest) {
  // XXH3-128 of no bytes is 99aa06d3014798d8 6001c324468d497f.
  EXPECT_EQ(offloadBinaryHashText(""), "7f498d4624c30160d8984701d306aa99");
  for (llvm::StringRef bytes : {"", "a", "kernel bytes\n"}) {
    EXPECT_EQ(offloadBinaryHashText(bytes), reversedBytesOfBigEndianText(bytes))
        << bytes.str();
    // 16 bytes at two hex digits each.
    EXPECT_EQ(offloadBinaryHashText(bytes).size(), 32u);
  }
}

// Holds the arguments of collectOffloadResults as members: captures, requests and products are
// each keyed by kernel id, and a test fills in the ids it needs. The capture writers come from a
// small parsed module and are handed out one by one.
class OffloadCompilationTest : public ::testing::Test {
protected:
  OffloadCompilationTest() : context(makeRegistry()) {
    context.loadAllAvailableDialects();
    // Two writers, so a test can call addKernel twice; one that needs more has to parse `writers`
    // again.
    writers = mlir::parseSourceString<mlir::ModuleOp>(R"mlir(
      brox.func @w0() {
        brox.return
      }
      brox.func @w1() {
        brox.return
      }
    )mlir",
                                                      &context);
  }

  // Static because the constructor's initializer list calls it before any member exists.
  static mlir::DialectRegistry makeRegistry() {
    mlir::DialectRegistry registry;
    registerAllBROXDialects(registry);
    return registry;
  }

  /// The drivers' record for this machine's triple at level 0.
  CompilationOptions hostOptions() {
    CompilationOptions options = CompilerTesting::hostOptions(
        0, llvm::sys::getDefaultTargetTriple(), /*cpu=*/"");
    options.elaborationMaxDepth = 1024;
    return options;
  }

  /// The first parsed capture writer still in its module, taken out.
  mlir::OwningOpRef<FuncOp> takeWriter() {
    // Needs at least one writer left in the module, because begin() of an empty range must not be
    // dereferenced.
    FuncOp writer = *writers->getOps<FuncOp>().begin();
    // remove() unlinks the function without destroying it, so the returned reference becomes its
    // sole owner. It also makes the next call find the next writer: first w0, then w1.
    writer->remove();
    return writer;
  }

  /// Kernel `id` with the next capture writer, kernel function `name` and
  /// `count` captures of 8 bytes.
  void addKernel(uint64_t id, llvm::StringRef name, unsigned count = 0) {
    std::vector<int64_t> sizes(count, 8);
    // The value is built before the id is looked up, so adding an id twice uses up a writer and
    // still keeps the first entry.
    captures.try_emplace(
        id, OffloadKernelCaptures{takeWriter(), count,
                                  mlir::DenseI64ArrayAttr::get(&context, sizes),
                                  mlir::StringAttr::get(&context, name)});
  }

  static RCRef<Buffer> bytes(llvm::StringRef text) {
    return RCRef<Buffer>::create(text);
  }

  // Declared first, hence destroyed last: the operations owned by `writers` and `captures` live in
  // this context.
  mlir::MLIRContext context;
  mlir::OwningOpRef<mlir::ModuleOp> writers;
  OffloadCaptureTable captures;
  ObjectCompiler::OffloadRequests requested;
  ObjectCompiler::OffloadProducts products;
  OffloadDebugOutputs debug;
};

TEST_F(OffloadCompilationTest, EveryKindWithItsHashAndTheCaptureWriter) {
  addKernel(3, "k3", /*count=*/2);
  // Two kinds for one kernel, so the result must hold two binaries and two hashes under the single
  // id 3.
  requested[3] = {EmitAs::Asm, EmitAs::Object};
  products[3][EmitAs::Asm] = bytes("asm text");
  products[3][EmitAs::Object] = bytes("");

  auto results = collectOffloadResults(&context, hostOptions(), requested,
                                       products, captures, debug);
  ASSERT_TRUE(results) << results.getError();
  ASSERT_EQ(results->size(), 1u);
  OffloadCompilationResult &result = results->find(3)->second;
  ASSERT_TRUE(result.captureWriter);
  EXPECT_EQ(result.captureWriter->getSymName(), "w0");
  // The symbol names the capture writer, not the kernel function "k3".
  EXPECT_EQ(result.captureWriterSymbol.getSymbol().getRootReference(), "w0");
  EXPECT_TRUE(result.captureCount.getType().isIndex());
  EXPECT_EQ(result.captureCount.getInt(), 2);
  // addKernel gives each capture 8 bytes, so a count of 2 becomes {8, 8}.
  EXPECT_EQ(result.captureSizes.asArrayRef(), llvm::ArrayRef<int64_t>({8, 8}));
  ASSERT_EQ(result.binaries.size(), 2u);
  EXPECT_EQ(result.binaries[EmitAs::Asm].getValue(), "asm text");
  // A string attribute made from text alone has the none type, so the type is checked apart from
  // the value.
  EXPECT_TRUE(llvm::isa<StringType>(result.binaries[EmitAs::Asm].getType()));
  EXPECT_EQ(result.binaries[EmitAs::Object].getValue(), "");
  EXPECT_EQ(result.binaryHashes[EmitAs::Asm].getValue(),
            offloadBinaryHashText("asm text"));
  EXPECT_EQ(result.binaryHashes[EmitAs::Object].getValue(),
            "7f498d4624c30160d8984701d306aa99");
  EXPECT_TRUE(
      llvm::isa<StringType>(result.binaryHashes[EmitAs::Object].getType()));
  // Nothing was asked for the offload output files.
  EXPECT_TRUE(debug.files.empty());
}

TEST_F(OffloadCompilationTest, MissingAndStrayProductsAreErrors) {
  struct Case {
    const char *what;
    std::vector<EmitAs> produced;
    bool stray;
    const char *error;
  };
  // Each case requests Asm and LLVM for kernel 5. Producing only Asm gives the same error as
  // producing nothing. In the last case kernel 5 is complete, so the error can come only from
  // kernel 6, which has a product but no entry in the captures.
  const Case cases[] = {
      {"no products at all",
       {},
       false,
       "internal error: no output for offload kernel 5"},
      {"a kind short",
       {EmitAs::Asm},
       false,
       "internal error: no output for offload kernel 5"},
      {"a kernel never asked for",
       {EmitAs::Asm, EmitAs::LLVM},
       true,
       "Can't find offload capture."},
  };
  for (const Case &c : cases) {
    // Entries of the previous case would otherwise remain: a stale product could hide a missing
    // one. The writers are parsed again because addKernel takes the only one out of the module.
    captures.clear();
    products.clear();
    writers = mlir::parseSourceString<mlir::ModuleOp>(
        "brox.func @w0() {\n brox.return\n}\n", &context);
    addKernel(5, "k5");
    requested[5] = {EmitAs::Asm, EmitAs::LLVM};
    if (!c.produced.empty())
      for (EmitAs kind : c.produced)
        products[5][kind] = bytes("x");
    if (c.stray)
      products[6][EmitAs::Asm] = bytes("y");
    auto results = collectOffloadResults(&context, hostOptions(), requested,
                                         products, captures, debug);
    ASSERT_FALSE(results) << c.what;
    EXPECT_STREQ(results.getError(), c.error) << c.what;
  }
}

TEST_F(OffloadCompilationTest, OffloadOutputFilesGetDistinctNames) {
  // Two kernels whose functions sanitise to one name, in request order.
  addKernel(1, "kern.a");
  // Kernel 1 entered the captures before kernel 0, and the expected names follow that order, not
  // the ids: kernel 1 keeps "kern_a" and kernel 0 becomes "kern_a_1".
  addKernel(0, "kern_a");
  requested[0] = {EmitAs::Asm, EmitAs::LLVM};
  requested[1] = {EmitAs::Asm, EmitAs::LLVM};
  for (uint64_t id : {0, 1}) {
    products[id][EmitAs::Asm] = bytes("asm" + std::to_string(id));
    products[id][EmitAs::LLVM] = bytes("ll" + std::to_string(id));
  }
  CompilationOptions options = hostOptions();
  options.offloadOutputPath = "out/prefix";

  struct Case {
    EmitAs kind;
    const char *first, *second, *firstBytes, *secondBytes;
  };
  const Case cases[] = {
      {EmitAs::Asm, "kern_a.s", "kern_a_1.s", "asm1", "asm0"},
      {EmitAs::LLVM, "kern_a.ll", "kern_a_1.ll", "ll1", "ll0"},
  };
  for (const Case &c : cases) {
    // The table owns its writers and cannot simply be copied, so each case gets clones. They are
    // added in the order of `captures`, on which the expected file names depend.
    OffloadCaptureTable table;
    for (auto &[id, kernel] : captures)
      table.try_emplace(id,
                        OffloadKernelCaptures{
                            mlir::OwningOpRef<FuncOp>(kernel.writer->clone()),
                            kernel.count, kernel.sizes, kernel.functionName});
    // Each case works on its own copy of the products and a new file list, so the count of two
    // files below belongs to this run alone.
    ObjectCompiler::OffloadProducts copy = products;
    OffloadDebugOutputs files;
    // Both kinds are requested and produced in each case; this option selects the one that goes
    // into the output files, with its extension: ".s" for Asm, ".ll" for LLVM.
    options.offloadEmitAs = c.kind;
    auto results =
        collectOffloadResults(&context, options, requested, copy, table, files);
    ASSERT_TRUE(results) << results.getError();
    ASSERT_EQ(files.files.size(), 2u);
    EXPECT_EQ(files.files[0].getName().getValue(), c.first);
    EXPECT_EQ(files.files[1].getName().getValue(), c.second);
    EXPECT_EQ(llvm::cast<mlir::StringAttr>(files.files[0].getValue()),
              mlir::StringAttr::get(&context, c.firstBytes));
    EXPECT_EQ(llvm::cast<mlir::StringAttr>(files.files[1].getValue()),
              mlir::StringAttr::get(&context, c.secondBytes));
    // The host emits objects: the debug form never stands in for one.
    for (auto &[id, result] : *results)
      EXPECT_FALSE(result.binaries.contains(EmitAs::Object));
  }
}

TEST_F(OffloadCompilationTest, GroupOptionsComeFromTheTargetAndTheGroup) {
  auto parseTarget = [&](llvm::StringRef text) {
    return llvm::cast<TargetInfoAttr>(mlir::parseAttribute(text, &context));
  };
  TargetInfoAttr withLayout = parseTarget(
      R"(#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "skylake",
         features = "+avx2", data_layout = "e-m:e-i64:64-n8:16:32:64-S128",
         relocation_model = "static", abi = "sysv">)");
  TargetInfoAttr withoutLayout =
      parseTarget(R"(#Q.target<triple = "aarch64-linux-gnu", arch = "a64">)");

  // One options object serves all the calls below on purpose: values left by one group must not
  // leak into the next.
  CompilationOptions options = hostOptions();
  options.fpMode = FpMode::ContractOff;
  OffloadInfo::Group group;
  // Traced through: "contract=fast" is taken out and sets the mode, the other entries stay in
  // `rest` in their order, and of the two target-abi entries the last, "b", becomes
  // emissionTargetABI.
  group.emissionOption = "contract=fast,x86-asm-syntax=intel,target-abi=a,"
                         "target-abi=b";
  group.emissionLinkOption = "link";
  std::string rest;
  ASSERT_TRUE(adjustOffloadGroupOptions(options, withLayout,
                                        FpMode::ContractOff, group, rest));
  EXPECT_EQ(options.targetTriple, "x86_64-unknown-linux-gnu");
  EXPECT_EQ(options.targetCPU, "skylake");
  EXPECT_EQ(options.targetFeatures, "+avx2");
  // The target's own abi and the one from the emission options land in separate fields, "sysv"
  // here and "b" below.
  EXPECT_EQ(options.targetABI, "sysv");
  EXPECT_EQ(options.relocModel, llvm::Reloc::Static);
  EXPECT_EQ(options.dataLayout, "e-m:e-i64:64-n8:16:32:64-S128");
  EXPECT_EQ(options.fpMode, FpMode::ContractFast);
  EXPECT_EQ(options.emissionTargetABI, "b");
  EXPECT_EQ(rest, "x86-asm-syntax=intel,target-abi=a,target-abi=b");
  EXPECT_EQ(options.emissionOptions, rest);
  EXPECT_EQ(options.emissionLinkOptions, "link");

  // The next group's target states no layout: the earlier one must not
  // stay, and the mode starts again from the caller's.
  OffloadInfo::Group plain;
  ASSERT_TRUE(adjustOffloadGroupOptions(options, withoutLayout,
                                        FpMode::ContractOff, plain, rest));
  // The triple is stored in normalised form: "aarch64-linux-gnu" gains its "unknown" vendor part.
  EXPECT_EQ(options.targetTriple, "aarch64-unknown-linux-gnu");
  EXPECT_EQ(options.dataLayout, "");
  // The mode was ContractFast after the first group; this group has no contract entry, so the mode
  // passed in by the caller is back.
  EXPECT_EQ(options.fpMode, FpMode::ContractOff);
  EXPECT_EQ(options.emissionTargetABI, "");
  EXPECT_EQ(options.targetABI, "");
  EXPECT_EQ(rest, "");

  // A missing value and an unknown value are refused alike. The message quotes just the offending
  // entry, so the valid "x=1" in front of it does not appear.
  for (const char *bad : {"contract", "contract=", "contract=on"}) {
    OffloadInfo::Group wrong;
    wrong.emissionOption = std::string("x=1,") + bad;
    ErrorOrSuccess refused = adjustOffloadGroupOptions(
        options, withoutLayout, FpMode::ContractOff, wrong, rest);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(std::string(refused.getError()),
              std::string("invalid fp-mode emission option '") + bad +
                  "', expected 'contract=fast' or 'contract=off'");
  }
}

TEST_F(OffloadCompilationTest, TargetsWithoutGroupsCompileNothing) {
  // The module carries a bitcode library attribute so that the comparison at the end would also
  // notice a change to module attributes.
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::parseSourceString<
      mlir::ModuleOp>(
      R"mlir(module attributes {brox.llvm.bitcode.libs = #brox<llvm.bitcode.libs[#brox.llvm.bitcode.lib<used = true, library = "lib.bc">]>} {
            brox.func @f() {
              brox.return
            }
          })mlir",
      &context);
  ASSERT_TRUE(module);
  std::string before;
  // The printed text serves as the snapshot; comparing it later covers operations and attributes
  // at once.
  llvm::raw_string_ostream(before) << *module;
  mlir::SymbolTable symbols(*module);

  OffloadInfoMap none;
  auto empty = compileOffloads(*module, none, symbols, hostOptions(), {});
  ASSERT_TRUE(empty) << empty.getError();
  EXPECT_TRUE(empty->empty());

  // A target is answered even when it asked for no group.
  auto target = llvm::cast<TargetInfoAttr>(mlir::parseAttribute(
      R"(#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64">)",
      &context));
  OffloadInfoMap requests;
  // Indexing alone creates the entry, a target with a default-constructed set of groups.
  requests[target];
  auto results = compileOffloads(*module, requests, symbols, hostOptions(), {});
  ASSERT_TRUE(results) << results.getError();
  ASSERT_EQ(results->size(), 1u);
  ASSERT_TRUE(results->contains(target));
  // The answer has an entry for the target, and that entry holds no kernels.
  EXPECT_TRUE(results->find(target)->second.empty());

  std::string after;
  llvm::raw_string_ostream(after) << *module;
  EXPECT_EQ(after, before);
}

} // namespace
