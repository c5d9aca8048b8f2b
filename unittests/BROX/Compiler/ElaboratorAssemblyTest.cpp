//===- ElaboratorAssemblyTest.cpp - Machine code of an instance -----------===//
//
// The stub that instantiates a generator with fixed values, the lookup of
// the function that carries a kernel id, the writer of cross-device
// captures, and the whole compilation of an instance in each emission kind
// with the emission options in effect only while it emits.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/NestedCompilation.h"

#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/Elaborator/ElaborateGeneratorsPass.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/KorvoBridge/MLIRBridgeTestSupport.h"
#include "BROX/TransformUtils/SlicingUtils.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/Chain.h"
#include "Korvo/Runtime/ThreadPoolTestSupport.h"
#include "Korvo/Runtime/WorkQueue.h"
#include "TestUtils/DialectTestFixture.h"
#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "CompilerTestUtils.h"

#include "mlir/IR/Verifier.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Program.h"

#include "gtest/gtest.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// An LLVM option of this test binary, registered with LLVM's table like any
// other, to see whether emission options are back at their defaults.
llvm::cl::opt<int> testLevel("kelvo-asm-test-level", llvm::cl::init(5));
// Takes part only in a failure case below, where an attempt to set it must be refused and leave it
// at its default.
llvm::cl::opt<std::string> testOutput("kelvo-asm-test-output",
                                      llvm::cl::init(""));
// Runs `onNestSet` when an emission sets it to 1: the moment at which that
// emission holds the emission options.
std::function<void()> onNestSet;
// The callback runs as LLVM's option parser assigns a value, so the hook runs inside the emission
// that passes kelvo-asm-test-nest=1, after that emission has begun to apply its options.
llvm::cl::opt<int> testNest("kelvo-asm-test-nest", llvm::cl::init(0),
                            llvm::cl::callback([](const int &value) {
                              // The exchange empties the global before the call, so the hook runs
                              // once even if an emission started from inside it sets the option to
                              // 1 again. The null test matters because calling an empty
                              // std::function throws.
                              if (value == 1 && onNestSet)
                                std::exchange(onNestSet, nullptr)();
                            }));

// One generator for each situation: @scale has a value and argument metadata, @linked has a value,
// function metadata and a linkage name, @answer has no values at all. @user exists for its calls,
// from which instanceOf takes the instances, so the unused result of @answer is intended. With N =
// 6, @scale multiplies its argument by 6, which the assembly checks below recognise by its first
// step.
constexpr StringLiteral kProgram = R"mlir(
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
  brox.generator @scale<N: index>(%a: i64) -> i64 attributes {LLVMArgMetadataArray = [["brox.arg", 1 : i64]]} {
    %n = brox.param.constant = <N>
    %c = builtin.unrealized_conversion_cast %n : index to i64
    %r = llvm.mul %a, %c : i64
    brox.return %r : i64
  }
  brox.generator @linked<N: index>(%a: i64) -> i64 attributes {LLVMMetadataArray = ["key", 1 : i64], linkageName = #brox.linkage_name<"picked", false>} {
    brox.return %a : i64
  }
  brox.generator @answer() -> i64 {
    %c = brox.param.constant : i64 = <42>
    brox.return %c : i64
  }
  brox.generator @user(%a: i64) -> i64 {
    %r = brox.call @scale<6>(%a) : (i64) -> i64
    %s = brox.call @linked<2>(%r) : (i64) -> i64
    %t = brox.call @answer() : () -> i64
    brox.return %s : i64
  }
}
)mlir";

// Holds one parsed copy of kProgram with its symbol table and target. Tests cut standalone modules
// out of it and hand over generators of this original module, never of the slice; an IRMapping
// leads from the original to the copy.
class ElaboratorAssemblyTest : public Testing::DialectTestFixture {
protected:
  // The worker count is a parameter so that a derived fixture can ask for a single worker. The
  // process context is made from the pool's device, which is why the pool is initialised first.
  explicit ElaboratorAssemblyTest(size_t workers = 2)
      : pool(workers), process(Korvo::MLIRBridgeTesting::makeProcessContext(
                           pool.device.getPointer())) {
    registerContext(context, process, /*installThreadPool=*/false);
    // Elaboration builds attributes on the workers.
    context.enableMultithreading(true);
    module = parseModule(kProgram);
    // SymbolTable has no default constructor and needs a module that is already parsed, hence the
    // optional filled here. A kProgram that failed to parse would already be dereferenced as null
    // on this line.
    symbols.emplace(*module);
    target = getTargetInfo(*module);
  }

  // Returns a null op when the name is unknown or belongs to an operation of another kind.
  GeneratorOp generator(StringRef name) {
    return module->lookupSymbol<GeneratorOp>(name);
  }

  /// The callee of the call of `callee` in @user: the instance with its
  /// values.
  SymbolConstantAttr instanceOf(StringRef callee) {
    // Starts out null and is overwritten by each matching call, so with several calls of one
    // generator in @user the last one would win. kProgram calls each generator once.
    SymbolConstantAttr found;
    generator("user").walk([&](CallOp call) {
      if (call.getCallee().getSymbol().getRootReference() == callee)
        found = call.getCallee();
    });
    // This check does not stop the test, so a generator that @user never calls yields a null
    // attribute to the caller.
    EXPECT_TRUE(found) << callee.str();
    return found;
  }

  /// A standalone module holding `name`, with the mapping of its copy.
  OwningOpRef<ModuleOp> slice(StringRef name, IRMapping &mapping) {
    // Exporting just `name` makes it the root of the slice. The mapping filled here must be the
    // one given to generateInstantiateStub later, since it ties the original generator to its
    // copy.
    ExportMap exports;
    exports.insert({StringAttr::get(&context, name), ExportKind::exported});
    return produceStandaloneModule(*symbols, exports, mapping, false);
  }

  /// Runs the elaborate-generators pass on `sliced` for the host.
  LogicalResult elaborate(ModuleOp sliced) {
    // The any-op anchor lets the manager run on the module without nesting. The options ask for
    // level 0, since the tests look at the elaborated functions and not at optimised code.
    PassManager pm(&context, PassManager::getAnyOpAnchorName());
    pm.addPass(createElaborateGenerators(target, ElaborateGeneratorsOptions(),
                                         CompilerTesting::hostOptions(0),
                                         nullptr, nullptr));
    return pm.run(sliced);
  }

  StringAttr str(StringRef text) { return StringAttr::get(&context, text); }

  // The order of these members matters: the process context is built from the pool, and the symbol
  // table refers to operations the module owns. Destruction goes in reverse, so the table goes
  // before the module and the process reference before the pool.
  Korvo::RuntimeTesting::PoolDevice pool;
  RCRef<Context> process;
  OwningOpRef<ModuleOp> module;
  std::optional<SymbolTable> symbols;
  TargetInfoAttr target;
};

//===----------------------------------------------------------------------===//
// The instantiation stub
//===----------------------------------------------------------------------===//

TEST_F(ElaboratorAssemblyTest, StubDeclaresTheValuesAndCallsTheRenamedBody) {
  IRMapping mapping;
  OwningOpRef<ModuleOp> sliced = slice("scale", mapping);
  SymbolConstantAttr instance = instanceOf("scale");
  // The first argument is the generator in the fixture's module, and `mapping` leads to the copy
  // in `sliced`. Without a symbol table that copy becomes the body under the name scale6_asm_stub,
  // and a new generator takes the name scale6.
  generateInstantiateStub(generator("scale"), instance, str("scale6"), mapping,
                          nullptr, /*kernelId=*/7);
  ASSERT_TRUE(succeeded(verify(*sliced)));

  auto stub = sliced->lookupSymbol<GeneratorOp>("scale6");
  auto body = sliced->lookupSymbol<GeneratorOp>("scale6_asm_stub");
  ASSERT_TRUE(stub);
  ASSERT_TRUE(body);
  // The copy was renamed and not cloned, so nothing is left under the old name.
  EXPECT_FALSE(sliced->lookupSymbol("scale"));
  // The stub comes first, where the copy was.
  EXPECT_EQ(stub->getNextNode(), body.getOperation());

  EXPECT_EQ(stub.getExportKind(), ExportKind::exported);
  // The stub has the type of the instance, while the generator's own parameter is bound inside the
  // stub by a declaration.
  EXPECT_EQ(stub.getFuncTypeGenerator(), instance.getType());
  EXPECT_EQ(body.getExportKind(), ExportKind::not_exported);
  EXPECT_EQ(body.getInlineLevel(), InlineLevel::AlwaysInline);
  // The id is stored as a key followed by its value in one flat array. @scale has no function
  // metadata of its own, so the pair is the whole array.
  EXPECT_EQ(Testing::printed(stub.getLLVMMetadataArrayAttr()),
            "[\"brox.offload.kernelid\", 7 : index]");
  // Argument metadata stays on both functions, unlike the linkage name, which may be on one of
  // them only.
  EXPECT_EQ(stub.getLLVMArgMetadataArrayAttr(),
            body.getLLVMArgMetadataArrayAttr());

  Block &entry = stub.getBodyRegion().front();
  ASSERT_EQ(entry.getNumArguments(), 1u);
  EXPECT_TRUE(entry.getArgument(0).getType().isInteger(64));
  EXPECT_EQ(entry.getArgument(0).getLoc(),
            body.getBodyRegion().front().getArgument(0).getLoc());
  std::vector<std::string> ops;
  for (Operation &op : entry)
    ops.push_back(op.getName().getStringRef().str());
  // The declaration binds N to 6, the call passes the same 6 and the i64 argument on to the body,
  // and the return hands back the call's result. The checks that follow take these operations by
  // position, so this comparison has to hold for their casts to succeed.
  EXPECT_EQ(ops, (std::vector<std::string>{"brox.param.declare", "brox.call",
                                           "brox.return"}));
  auto declare = cast<ParamDeclareOp>(entry.front());
  EXPECT_EQ(declare.getParamDecl(), body.getInputParams().front());
  EXPECT_EQ(declare.getValue(), instance.getParamValues().front());
  auto call = cast<CallOp>(*std::next(entry.begin()));
  EXPECT_EQ(call.getCallee().getSymbol().getRootReference(), "scale6_asm_stub");
  EXPECT_EQ(call.getCallee().getParamValues(), instance.getParamValues());
  EXPECT_EQ(call.getOperands().front(), entry.getArgument(0));
  EXPECT_EQ(entry.back().getOperands().front(), call.getResult(0));
}

TEST_F(ElaboratorAssemblyTest, TheLinkageNameMovesToTheStub) {
  IRMapping mapping;
  OwningOpRef<ModuleOp> sliced = slice("linked", mapping);
  // The missing kernel id is part of the case: nothing is added to the metadata, so the array of
  // @linked can be compared unchanged on both functions.
  generateInstantiateStub(generator("linked"), instanceOf("linked"),
                          str("linked2"), mapping, nullptr, std::nullopt);
  auto stub = sliced->lookupSymbol<GeneratorOp>("linked2");
  auto body = sliced->lookupSymbol<GeneratorOp>("linked2_asm_stub");
  ASSERT_TRUE(stub && body);
  ASSERT_TRUE(stub.getLinkageNameAttr());
  EXPECT_EQ(stub.getLinkageName(), "picked");
  // If the body kept the name as well, two functions of one module would claim the linkage name
  // "picked".
  EXPECT_FALSE(body.getLinkageNameAttr());
  // Without a kernel id the stub's metadata is the body's.
  EXPECT_EQ(stub.getLLVMMetadataArrayAttr(), body.getLLVMMetadataArrayAttr());
}

TEST_F(ElaboratorAssemblyTest, WithASymbolTableTheBodyIsAFurtherClone) {
  IRMapping mapping;
  OwningOpRef<ModuleOp> sliced = slice("scale", mapping);
  // The table must be built after slicing, as it indexes the symbols present at that moment. From
  // then on the stub generator has to enter new functions through it, or the lookups below would
  // miss them.
  SymbolTable table(*sliced);
  generateInstantiateStub(generator("scale"), instanceOf("scale"), str("first"),
                          mapping, &table, 0);
  // A second stub from the same mapping works because the mapped copy is left untouched. Were it
  // renamed, as happens without a table, this call would start from a body that already belongs to
  // the first stub.
  generateInstantiateStub(generator("scale"), instanceOf("scale"),
                          str("second"), mapping, &table, 1);
  ASSERT_TRUE(succeeded(verify(*sliced)));
  // The mapped copy stays under its name; each stub calls a clone of its own,
  // known to the table.
  auto copy = cast<GeneratorOp>(mapping.lookup(generator("scale")));
  EXPECT_EQ(copy.getSymName(), "scale");
  EXPECT_EQ(table.lookup("scale"), copy.getOperation());
  for (StringRef name : {"first", "second"}) {
    Operation *body = table.lookup((name + "_asm_stub").str());
    ASSERT_TRUE(body) << name.str();
    // Compares operations and not names, since a renamed copy would also be found under the stub's
    // body name.
    EXPECT_NE(body, copy.getOperation());
    EXPECT_TRUE(sliced->lookupSymbol<GeneratorOp>(name));
  }
}

TEST_F(ElaboratorAssemblyTest, TheStubGetsASubprogramOfItsOwn) {
  using namespace Q::DebugInfo;
  GeneratorOp scale = generator("scale");
  auto sourceName = SourceNameAttr::get(str("scale"), SourceNameKind::unknown,
                                        SourceNameAttr());
  // The subroutine type is left empty on purpose: the type found on the stub's subprogram later
  // must then come from the stub's signature and cannot be a copy of this one.
  auto oldType = DISubroutineType::get(&context, {}, {});
  auto subprogram =
      DISubprogramAttr::get(DICompileUnitAttr(), DIScopeAttr(), sourceName,
                            str("scale"), DIFileAttr(), 3, 4, {}, oldType);
  Location file = FileLineColLoc::get(&context, "a.zarn", 3, 1);
  // The location has to be set before the slice is taken, because the slice copies the generator
  // together with its location.
  scale->setLoc(FusedLoc::get(&context, {file}, subprogram));

  IRMapping mapping;
  OwningOpRef<ModuleOp> sliced = slice("scale", mapping);
  generateInstantiateStub(scale, instanceOf("scale"), str("scale6"), mapping,
                          nullptr, 0);
  auto stub = sliced->lookupSymbol<GeneratorOp>("scale6");
  auto fused = dyn_cast<FusedLoc>(stub.getLoc());
  ASSERT_TRUE(fused);
  // The file position inside the fused location is kept; what changes is the metadata, which now
  // describes the stub.
  EXPECT_EQ(fused.getLocations(), ArrayRef<Location>(file));
  auto stubProgram = dyn_cast<DISubprogramAttr>(fused.getMetadata());
  ASSERT_TRUE(stubProgram);
  EXPECT_EQ(stubProgram.getSourceName().getName(), "asm_stub");
  EXPECT_EQ(stubProgram.getSourceName().getParent(), sourceName);
  EXPECT_EQ(stubProgram.getLinkageName(), "scale6_asm_stub");
  EXPECT_EQ(stubProgram.getLine(), 3u);
  EXPECT_EQ(stubProgram.getScopeLine(), 4u);
  Type i64 = IntegerType::get(&context, 64);
  // One i64 result and one i64 argument, as in the signature of the instantiated @scale.
  EXPECT_EQ(stubProgram.getType(),
            DISubroutineType::get(&context, {DIUnresolvedMLIRType::get(i64)},
                                  {DIUnresolvedMLIRType::get(i64)}));
  // The body copy keeps the generator's own.
  EXPECT_EQ(sliced->lookupSymbol("scale6_asm_stub")->getLoc(), scale->getLoc());
}

TEST_F(ElaboratorAssemblyTest, TheElaboratedStubCarriesTheKernelId) {
  IRMapping mapping;
  OwningOpRef<ModuleOp> sliced = slice("scale", mapping);
  generateInstantiateStub(generator("scale"), instanceOf("scale"),
                          str("scale6"), mapping, nullptr, 3);
  ASSERT_TRUE(succeeded(elaborate(*sliced)));
  // The stub was written with a flat key and value array, and this lookup runs on the function
  // that elaboration made of it, so finding it shows that the id survives that step.
  FuncOp kernel = findFuncByKernelId(*sliced, 3);
  ASSERT_TRUE(kernel);
  EXPECT_EQ(kernel.getSymName(), "scale6");
  EXPECT_EQ(kernel.getExportKind(), ExportKind::exported);
  // Asking for an id nobody has must give null, which shows that the value is compared and not
  // just the presence of the key.
  EXPECT_FALSE(findFuncByKernelId(*sliced, 0));
}

//===----------------------------------------------------------------------===//
// Kernel ids
//===----------------------------------------------------------------------===//

TEST_F(ElaboratorAssemblyTest, KernelsAreFoundByTheIntegerInTheirMetadata) {
  OwningOpRef<ModuleOp> marked = parseModule(R"mlir(
    module {
      brox.func @text() attributes {LLVMMetadata = {brox.offload.kernelid = "0"}} {
        brox.return
      }
      brox.func @plain() {
        brox.return
      }
      brox.func @zero() attributes {LLVMMetadata = {brox.offload.kernelid = 0 : i64}} {
        brox.return
      }
      brox.func @also_zero() attributes {LLVMMetadata = {brox.offload.kernelid = 0 : index}} {
        brox.return
      }
      brox.func @five() attributes {LLVMMetadata = {brox.offload.kernelid = 5 : index}} {
        brox.return
      }
      module @inner {
        brox.func @nested() attributes {LLVMMetadata = {brox.offload.kernelid = 9 : index}} {
          brox.return
        }
      }
    }
  )mlir");
  ASSERT_TRUE(marked);
  // For id 0 the text "0" of @text does not count, and of @zero and @also_zero the earlier one is
  // returned, whatever the integer's type. Id 9 exists only in the nested module, which is not
  // searched, and id 1 exists nowhere; both give null.
  struct Case {
    uint64_t id;
    const char *name;
  } cases[] = {{0, "zero"}, {5, "five"}, {9, nullptr}, {1, nullptr}};
  for (const Case &c : cases) {
    FuncOp found = findFuncByKernelId(*marked, c.id);
    if (!c.name) {
      EXPECT_FALSE(found) << c.id;
      continue;
    }
    ASSERT_TRUE(found) << c.id;
    EXPECT_EQ(found.getSymName(), c.name);
  }
}

//===----------------------------------------------------------------------===//
// Capture writers
//===----------------------------------------------------------------------===//

TEST_F(ElaboratorAssemblyTest, WithoutCapturesTheWriterOnlyReturnsNone) {
  OwningOpRef<ModuleOp> sliced = parseModule(R"mlir(
    module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128">} {
      brox.func export @kernel() {
        brox.return
      }
    }
  )mlir");
  auto kernel = sliced->lookupSymbol<FuncOp>("kernel");
  // With an empty instance name the writer is named after the kernel's symbol, here
  // kernel_populate_captures.
  auto [writer, count, sizes] = writeCaptureArgs(*sliced, kernel, StringAttr());
  ASSERT_TRUE(writer);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(sizes.empty());
  // The writer comes back detached and owned by the caller, who has to insert it into a module; it
  // is not added to the kernel's module.
  EXPECT_FALSE(writer->getOperation()->getBlock());
  EXPECT_EQ(writer->getSymName(), "kernel_populate_captures");
  EXPECT_EQ(writer->getInlineLevel(), InlineLevel::AlwaysInline);
  EXPECT_EQ(writer->getExportKind(), ExportKind::not_exported);
  Block &entry = writer->getBodyRegion().front();
  // Even with nothing to write the body is complete: it makes a none value and returns it.
  ASSERT_EQ(entry.getOperations().size(), 2u);
  auto none = cast<ParamConstantOp>(entry.front());
  EXPECT_TRUE(isa<NoneAttr>(none.getValue()));
  EXPECT_EQ(entry.back().getOperands().front(), none.getResult());
}

TEST_F(ElaboratorAssemblyTest, EachCaptureIsPassedThroughAStackSlot) {
  OwningOpRef<ModuleOp> sliced = parseModule(R"mlir(
    module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128">} {
      brox.func export @kernel() attributes {crossDeviceCaptures = #Q<strings["first" : i32, "second" : !brox.struct<(i64, i8)>]>} {
        brox.return
      }
    }
  )mlir");
  auto kernel = sliced->lookupSymbol<FuncOp>("kernel");
  // Debug scopes of the kernel do not follow the writer, which is inlined
  // into other functions.
  Location file = FileLineColLoc::get(&context, "k.zarn", 2, 1);
  auto scope = DebugInfo::SourceNameAttr::get(
      str("kernel"), DebugInfo::SourceNameKind::unknown,
      DebugInfo::SourceNameAttr());
  kernel->setLoc(FusedLoc::get(&context, {file}, scope));

  // This time a name is given, and the writer takes its prefix from it instead of from the kernel.
  auto [writer, count, sizes] =
      writeCaptureArgs(*sliced, kernel, str("instance"));
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->getSymName(), "instance_populate_captures");
  EXPECT_EQ(count, 2u);
  // Sizes are allocation sizes in bytes. An i32 takes 4; the struct of i64 and i8 holds 9 bytes,
  // which its 8-byte alignment rounds up to 16.
  EXPECT_EQ(sizes.asArrayRef(), ArrayRef<int64_t>({4, 16}));
  // The fused location with the kernel's scope is reduced to the plain file position.
  EXPECT_EQ(writer->getLoc(), file);
  FuncType type = writer->getFuncTypeGenerator().getBody();
  EXPECT_EQ(Testing::printed(type.getValues()),
            "(!brox.pointer<none>) -> !brox.none");
  EXPECT_EQ(type.getFnEffects(), FnEffects::capturing);

  std::vector<std::string> ops;
  for (Operation &op : writer->getBodyRegion().front())
    ops.push_back(op.getName().getStringRef().str());
  // The steps for one capture: load the captured value, keep it in a stack slot, then store the
  // slot's address into the argument array at the capture's index. The two bitcasts adapt the
  // pointer types for that second store.
  std::vector<std::string> perCapture = {"pop.compiler.global_load",
                                         "pop.stack_allocation",
                                         "pop.store",
                                         "pop.pointer.bitcast",
                                         "brox.param.constant",
                                         "pop.offset",
                                         "pop.pointer.bitcast",
                                         "pop.store"};
  std::vector<std::string> expected;
  for (int i = 0; i < 2; ++i)
    expected.insert(expected.end(), perCapture.begin(), perCapture.end());
  expected.push_back("brox.param.constant");
  expected.push_back("brox.return");
  EXPECT_EQ(ops, expected);

  std::vector<std::string> loaded;
  std::vector<int64_t> offsets;
  writer->walk([&](POP::CompilerGlobalLoadOp load) {
    loaded.push_back(load.getName().str() + ":" +
                     Testing::printed(load.getType()));
  });
  writer->walk([&](POP::OffsetOp offset) {
    // Each offset's index is expected to come from a constant operation; the cast of its value
    // below would fail on anything but an integer.
    auto constant = offset.getIndex().getDefiningOp<ParamConstantOp>();
    offsets.push_back(cast<IntegerAttr>(constant.getValue()).getInt());
  });
  EXPECT_EQ(loaded, (std::vector<std::string>{
                        "first:i32", "second:!brox.struct<(i64, i8)>"}));
  // These count array elements, not bytes: the second capture is at index 1 although the first is
  // 4 bytes long.
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, 1}));

  // The writer is a valid function of the module it is given to.
  sliced->getBody()->push_back(writer.release());
  // The release before the insertion handed ownership to the module, so the function is destroyed
  // once, with the module, and `writer` is empty from here on.
  EXPECT_TRUE(succeeded(verify(*sliced)));
}

//===----------------------------------------------------------------------===//
// Whole compilations
//===----------------------------------------------------------------------===//

class CompileElaboratorAsmTest : public ElaboratorAssemblyTest {
protected:
  explicit CompileElaboratorAsmTest(size_t workers = 2)
      : ElaboratorAssemblyTest(workers) {
    // The variable is set before any test body compiles. When the linker is not found it is left
    // alone, and the object case below reports that itself.
    if (auto lld = llvm::sys::findProgramByName("ld.lld-22"))
      env.set("VANTREL_ZARN_QEL_LLD_PATH", *lld);
  }

  // The defaults describe the usual case, @scale with N = 6 for the host at level 2, and a null
  // `forTarget` selects the fixture's target. The generator name must be one that @user calls,
  // since the instance is looked up there.
  ErrorOr<CrossDeviceFunction>
  compile(StringRef generatorName, EmitAs emitAs,
          std::vector<StringRef> emissionOptions = {},
          StringRef name = "scale6", TargetInfoAttr forTarget = {},
          CompilationOptions options = CompilerTesting::hostOptions(2)) {
    return compileElaboratorAsm(
        generator(generatorName), instanceOf(generatorName), str(name),
        *symbols, forTarget ? forTarget : target, emitAs, emissionOptions,
        std::move(options), ElaborateGeneratorsOptions());
  }

  // Gives the output or the error, so it can be streamed into a failure message whichever way the
  // compilation went.
  static std::string text(const ErrorOr<CrossDeviceFunction> &result) {
    return result ? result->artefact.getValue().str() : result.getError();
  }

  Testing::ScopedEnvironment env;
};

TEST_F(CompileElaboratorAsmTest, EveryKindOfOutput) {
  // The ELF marker is written as two adjacent literals because a hexadecimal escape takes in every
  // hex digit after it, and the E would otherwise become part of the escape.
  struct Case {
    EmitAs kind;
    const char *contains;
  } cases[] = {
      {EmitAs::Asm, "scale6:"},
      {EmitAs::LLVM, "define"},
      {EmitAs::LLVMOpt, "define"},
      {EmitAs::Object, "\x7f"
                       "ELF"},
      {EmitAs::LLVMBitcode, "BC\xC0\xDE"},
      {EmitAs::LLVMOptBitcode, "BC\xC0\xDE"},
  };
  for (const Case &c : cases) {
    // A missing linker counts as a failure, but the loop goes on so that the remaining kinds are
    // still checked.
    if (c.kind == EmitAs::Object &&
        !llvm::sys::findProgramByName("ld.lld-22")) {
      ADD_FAILURE() << "ld.lld-22 is not installed";
      continue;
    }
    ErrorOr<CrossDeviceFunction> result = compile("scale", c.kind);
    ASSERT_TRUE(result) << stringifyEmitAs(c.kind).str() << ": "
                        << result.getError();
    StringRef bytes = result->artefact.getValue();
    EXPECT_NE(bytes.find(c.contains), StringRef::npos)
        << stringifyEmitAs(c.kind).str();
    EXPECT_TRUE(isa<BROX::StringType>(result->artefact.getType()));
    EXPECT_EQ(result->numCaptures, 0u);
    // This stops the test on null, since the writer is dereferenced right after.
    ASSERT_TRUE(result->populateCaptures);
    EXPECT_EQ(result->populateCaptures->getSymName(),
              "scale6_populate_captures");
    // The stub is the kernel, marked with its id as decimal text.
    if (c.kind == EmitAs::LLVM || c.kind == EmitAs::LLVMOpt) {
      EXPECT_NE(bytes.find("@scale6("), StringRef::npos) << bytes.str();
      EXPECT_NE(bytes.find("\"brox.offload.kernelid\"=\"0\""), StringRef::npos)
          << bytes.str();
    }
    // Only the optimising kinds run LLVM's passes, which find that the
    // function reads no memory.
    if (c.kind == EmitAs::LLVM)
      EXPECT_EQ(bytes.find("memory(none)"), StringRef::npos) << bytes.str();
    if (c.kind == EmitAs::LLVMOpt)
      EXPECT_NE(bytes.find("memory(none)"), StringRef::npos) << bytes.str();
    if (c.kind == EmitAs::Object) {
      // The ELF header keeps the file type in the two bytes at offset 16, and 3 in its low byte
      // means a shared object. The size is asserted first so that the read stays inside the
      // buffer.
      ASSERT_GT(bytes.size(), 17u);
      EXPECT_EQ(bytes[16], 3) << "not a shared object";
    }
  }
  // The module being elaborated is left as it was.
  EXPECT_TRUE(generator("scale"));
  // The stub and its body were made in a separate module, so neither the name scale6 nor a renamed
  // @scale may turn up here.
  EXPECT_FALSE(module->lookupSymbol("scale6"));
}

TEST_F(CompileElaboratorAsmTest, TheTargetDecidesTripleAndDataLayout) {
  constexpr StringLiteral kLayout =
      "e-m:e-i8:8:32-i16:16:32-i64:64-i128:128-n32:64-S128";
  auto aarch64 = cast<TargetInfoAttr>(parseAttr(
      (R"(#Q.target<triple = "aarch64-unknown-linux-gnu", arch = "generic", )"
       R"(data_layout = ")" +
       kLayout + "\">")
          .str()));
  // What the caller's options say of another target does not stay: the
  // optimiser would give the module that layout.
  CompilationOptions options = CompilerTesting::hostOptions(2);
  // Puts the x86 layout into the options while the target passed below is AArch64, so the two
  // disagree and the output shows which one was used.
  options.dataLayout = getTargetInfo(*module).getDataLayout().getLayoutString();
  ErrorOr<CrossDeviceFunction> ir =
      compile("scale", EmitAs::LLVMOpt, {}, "scale6", aarch64, options);
  ASSERT_TRUE(ir) << ir.getError();
  EXPECT_NE(text(ir).find("target triple = \"aarch64-unknown-linux-gnu\""),
            std::string::npos)
      << text(ir);
  EXPECT_NE(text(ir).find(("target datalayout = \"" + kLayout + "\"").str()),
            std::string::npos)
      << text(ir);
  // For a target without a layout, code generation takes the machine's,
  // not the one the caller's options held: the dump before optimisation
  // shows which.
  auto bare = cast<TargetInfoAttr>(parseAttr(
      R"(#Q.target<triple = "aarch64-unknown-linux-gnu", arch = "generic", data_layout = "">)"));
  Testing::ScopedTempDir temps("asm-temps");
  CompilationOptions saving = options;
  // The prefix lies in a folder of its own, so everything listed there afterwards comes from this
  // compilation.
  saving.saveTempsPrefix = temps.path().str() + "/kernel";
  ErrorOr<CrossDeviceFunction> bareAsm =
      compile("scale", EmitAs::Asm, {}, "scale6", bare, saving);
  ASSERT_TRUE(bareAsm) << bareAsm.getError();
  std::vector<std::string> dumps;
  for (const std::string &file : CompilerTesting::listFolder(temps.path()))
    if (StringRef(file).contains(".pre-opt"))
      dumps.push_back(file);
  // Without this the loop below would pass with nothing checked if no dump had been written.
  ASSERT_FALSE(dumps.empty());
  for (const std::string &file : dumps) {
    auto bytes = llvm::MemoryBuffer::getFile(temps.path().str() + "/" + file);
    ASSERT_TRUE(bytes) << file;
    StringRef dump = (*bytes)->getBuffer();
    // AArch64's function pointer alignment, and not x86's long double.
    EXPECT_NE(dump.find("-Fn32\"\n"), StringRef::npos) << dump.str();
    EXPECT_EQ(dump.find("f80:128"), StringRef::npos) << dump.str();
  }
  ErrorOr<CrossDeviceFunction> assembly =
      compile("scale", EmitAs::Asm, {}, "scale6", aarch64, options);
  ASSERT_TRUE(assembly) << assembly.getError();
  // AArch64 returns with a bare ret, while x86 in its default syntax prints retq, so the pair of
  // checks tells the two machines apart.
  EXPECT_NE(text(assembly).find("\tret\n"), std::string::npos)
      << text(assembly);
  EXPECT_EQ(text(assembly).find("retq"), std::string::npos) << text(assembly);
}

TEST_F(CompileElaboratorAsmTest, WithoutValuesTheGeneratorItselfIsTheKernel) {
  // @answer takes no values, so there is nothing for a stub to bind. The requested name is then
  // used for the capture writer alone, as the last check shows.
  ErrorOr<CrossDeviceFunction> result =
      compile("answer", EmitAs::LLVM, {}, "wanted");
  ASSERT_TRUE(result) << result.getError();
  // No stub: the function keeps the generator's name.
  StringRef ir = result->artefact.getValue();
  EXPECT_NE(ir.find("@answer("), StringRef::npos) << ir.str();
  EXPECT_EQ(ir.find("wanted"), StringRef::npos) << ir.str();
  EXPECT_EQ(result->populateCaptures->getSymName(), "wanted_populate_captures");
}

TEST_F(CompileElaboratorAsmTest, EmissionOptionsHoldOnlyWhileEmitting) {
  // Mixes an option of LLVM's x86 printer, visible in the text, with one of this binary, readable
  // from the test, so both the effect and the reset can be observed.
  ErrorOr<CrossDeviceFunction> intel = compile(
      "scale", EmitAs::Asm, {"x86-asm-syntax=intel", "kelvo-asm-test-level=9"});
  ASSERT_TRUE(intel) << intel.getError();
  // The product a * 6 is computed as a + 2 * a = 3 * a by this lea, then doubled. The syntax
  // option changes how the instruction is written, not which one is chosen.
  EXPECT_NE(text(intel).find("lea\trax, [rdi + 2*rdi]"), std::string::npos)
      << text(intel);
  EXPECT_EQ(testLevel, 5);
  // Afterwards the default syntax again, and not the intel text from the
  // cache.
  ErrorOr<CrossDeviceFunction> att = compile("scale", EmitAs::Asm);
  ASSERT_TRUE(att) << att.getError();
  EXPECT_NE(text(att).find("leaq\t(%rdi,%rdi,2), %rax"), std::string::npos)
      << text(att);
}

// The bare "target-abi" is part of the case: an ordinary item without an equals sign is rejected
// for its form, as the next test shows. Both contract values may also appear in one list.
TEST_F(CompileElaboratorAsmTest, TargetAbiAndContractItemsAreNoLLVMOptions) {
  // Neither names an LLVM option; applied as one, either would fail.
  ErrorOr<CrossDeviceFunction> result = compile(
      "scale", EmitAs::LLVM,
      {"target-abi=bogus", "contract=off", "target-abi", "contract=fast"});
  EXPECT_TRUE(result) << result.getError();
}

TEST_F(CompileElaboratorAsmTest, BadEmissionOptionsFailAndResetTheOthers) {
  // In all cases but the last a valid setting comes before the bad item, so 9 may already be in
  // place when the failure occurs and there is something to undo. In the third case the same
  // option is given twice, and the bad value is what gets reported.
  struct Case {
    std::vector<StringRef> options;
    const char *message;
  } cases[] = {
      {{"kelvo-asm-test-level=9", "contract=on"},
       "invalid fp-mode emission option 'contract=on', expected "
       "'contract=fast' or 'contract=off'"},
      {{"kelvo-asm-test-level=9", "kelvo-asm-no-such=1"},
       "emission option \"kelvo-asm-no-such\" is not found"},
      {{"kelvo-asm-test-level=9", "kelvo-asm-test-level=many"},
       "invalid value \"many\" for emission option \"kelvo-asm-test-level\""},
      // An option that writes a file is never set.
      {{"kelvo-asm-test-level=9", "kelvo-asm-test-output=/tmp/out"},
       "emission option \"kelvo-asm-test-output\" is not found"},
      {{"kelvo-asm-test-level"},
       "emission option must be of the form `option=value`"},
  };
  for (const Case &c : cases) {
    ErrorOr<CrossDeviceFunction> result =
        compile("scale", EmitAs::LLVM, c.options);
    ASSERT_FALSE(result) << c.message;
    EXPECT_STREQ(result.getError(), c.message);
    EXPECT_EQ(testLevel, 5) << c.message;
    // The count matters as well as the value: LLVM counts how often an option was set and by
    // default rejects a second occurrence, so a leftover count could make a later emission fail.
    EXPECT_EQ(testLevel.getNumOccurrences(), 0) << c.message;
    EXPECT_EQ(testOutput, "") << c.message;
  }
}

/// With one worker, whatever an emission waits for, every other task runs
/// on the worker that asked for that emission.
class OneWorkerCompileTest : public CompileElaboratorAsmTest {
protected:
  OneWorkerCompileTest() : CompileElaboratorAsmTest(1) {}

  using Done = Korvo::AsyncValueRef<Korvo::Chain>;
  // The copy takes a reference of its own, which releasePointer hands to emplaceAndDecRef to drop.
  // The caller's `done` therefore stays valid and can still be awaited.
  static void setDone(Done &done) {
    done.copy().releasePointer()->emplaceAndDecRef<Korvo::Chain>();
  }
};

TEST_F(OneWorkerCompileTest,
       AnEmissionStartedWhileAnotherWaitsGetsItsOwnOptions) {
  Done firstDone = Done::allocate(pool.ptr());
  Done secondStarted = Done::allocate(pool.ptr());
  Done secondDone = Done::allocate(pool.ptr());
  // Optional, so that a task that never ran can be told from one whose compilation failed.
  std::optional<ErrorOr<CrossDeviceFunction>> first, second;
  // Written by the first task and read by the second, hence atomic. The plain flag below it is
  // written before secondDone is set and read after that has been awaited.
  std::atomic<bool> firstFinished = false;
  bool secondOverlapped = false;
  // While the first emission holds its options, a second one is queued and
  // the first waits until it has begun, as a worker waiting for the first's
  // parts would run it.
  onNestSet = [&] {
    // The start is signalled before compiling, as the first emission is blocked on exactly that
    // signal. The single worker is busy in this hook at that time, so the task gets to run because
    // the wait below lets the worker take up queued work.
    pool.queue().addTask(Korvo::WorkItem([&] {
                           setDone(secondStarted);
                           second.emplace(compile("scale", EmitAs::Asm,
                                                  {"kelvo-asm-test-level=9"}));
                           // Sampled right after the second compilation returns. It is true if the
                           // first had not yet finished, which is the overlap the test is about.
                           secondOverlapped = !firstFinished.load();
                           setDone(secondDone);
                         }),
                         Korvo::kDefaultTaskId);
    // Waits for the start of the second emission, not its end: the first still holds its options
    // here and is not made to depend on the other's completion.
    pool.queue().await(llvm::ArrayRef<Korvo::AnyAsyncValueRef>(secondStarted));
  };
  pool.queue().addTask(Korvo::WorkItem([&] {
                         first.emplace(compile("scale", EmitAs::Asm,
                                               {"x86-asm-syntax=intel",
                                                "kelvo-asm-test-nest=1"}));
                         // Set before firstDone is signalled and after the compilation has
                         // returned, so the second task sees true only once the first emission is
                         // entirely over.
                         firstFinished = true;
                         setDone(firstDone);
                       }),
                       Korvo::kDefaultTaskId);
  // Both tasks refer to locals of this test, so it must not go on to read or leave them before
  // both have signalled.
  pool.queue().await({firstDone.copy(), secondDone.copy()});
  // If the first emission never set the nest option, the global would still hold a lambda that
  // refers to this test's locals, and a later test could call it.
  onNestSet = nullptr;

  // Checks first that the task ran, then that its compilation succeeded; the results are
  // dereferenced below.
  ASSERT_TRUE(first && *first) << (first ? first->getError() : "not run");
  ASSERT_TRUE(second && *second) << (second ? second->getError() : "not run");
  // The second ran while the first was still in flight.
  EXPECT_TRUE(secondOverlapped);
  EXPECT_NE(text(*first).find("lea\trax, [rdi + 2*rdi]"), std::string::npos)
      << text(*first);
  // None of the first's options reached the second.
  EXPECT_NE(text(*second).find("leaq\t(%rdi,%rdi,2), %rax"), std::string::npos)
      << text(*second);
  // Both options are back at their defaults after the overlap, whichever emission ended last.
  EXPECT_EQ(testLevel, 5);
  EXPECT_EQ(testNest, 0);
}

} // namespace
