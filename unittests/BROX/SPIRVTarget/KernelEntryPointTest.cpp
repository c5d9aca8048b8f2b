//===- KernelEntryPointTest.cpp - Entry points built in LLVM IR -----------===//
//
// `finalizeModuleForTarget` on modules parsed from LLVM IR text: the exact
// entry point around a kernel with buffers and scalars, one without
// parameters, and the error attribute that a layout it cannot use leaves on
// an otherwise untouched kernel.
//
//===----------------------------------------------------------------------===//

#include "BROX/SPIRVTarget/SPIRVTarget.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

// Runs buildKernelEntryPoints on small modules parsed from LLVM IR text and checks what it leaves
// under the kernel's name, the body it moves aside, the push constant global and the buffer name
// strings. Each test parses its IR, transforms the module in place, verifies it and then looks
// functions up by name. Types and modules live in the fixture's context, which gtest builds anew
// for each test, so a named struct type from one test cannot satisfy a lookup in another. Two
// tests compare an entry point's whole printed text, so value numbering and intrinsic name
// suffixes are part of what they check.
class KernelEntryPointTest : public ::testing::Test {
protected:
  // A syntax error in the text records a non-fatal failure and returns null, so callers need
  // ASSERT_TRUE before they dereference the result.
  std::unique_ptr<llvm::Module> parse(llvm::StringRef text) {
    llvm::SMDiagnostic diagnostic;
    std::unique_ptr<llvm::Module> module =
        llvm::parseAssemblyString(text, diagnostic, context);
    EXPECT_TRUE(module) << diagnostic.getMessage().str();
    return module;
  }

  /// A module with one kernel @k of `parameters` whose layout is `abi`.
  std::unique_ptr<llvm::Module> kernel(llvm::StringRef parameters,
                                       llvm::StringRef abi) {
    // G10 makes 10 the default address space for globals, yet the expected calls name the strings
    // as plain ptr, so those strings have to be placed in address space 0. The pieces join as a
    // Twine over temporaries, which is why str() is called within this same expression.
    return parse(("target datalayout = \"e-i64:64-n8:16:32:64-G10\"\n"
                  "define void @k(" +
                  parameters + ") #0 {\n  ret void\n}\n" +
                  "attributes #0 = { \"kelvo.abi\"=\"" + abi +
                  "\" \"other\"=\"kept\" }\n")
                     .str());
  }

  // Printing a function or global gives its whole definition, while a constant gives its type
  // followed by its value.
  static std::string print(const llvm::Value &value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    value.print(os);
    return text;
  }

  static void expectValid(const llvm::Module &module) {
    std::string problems;
    llvm::raw_string_ostream os(problems);
    // verifyModule returns true when the module is broken, hence the inverted check.
    EXPECT_FALSE(llvm::verifyModule(module, &os)) << problems;
  }

  /// The constant strings that name the buffers, in module order, each
  /// one private constant.
  static std::vector<std::string> nameStrings(const llvm::Module &module) {
    std::vector<std::string> strings;
    // The push constant block is external and has no initializer, so this filter passes over it
    // and keeps the name strings.
    for (const llvm::GlobalVariable &global : module.globals())
      if (global.hasPrivateLinkage() && global.isConstant() &&
          global.hasInitializer())
        strings.push_back(print(*global.getInitializer()));
    return strings;
  }

  /// A compute shader of one invocation per work group, called from
  /// outside.
  static void expectEntryAttributes(const llvm::Function &entry) {
    EXPECT_TRUE(entry.hasExternalLinkage());
    EXPECT_EQ(entry.getFnAttribute("hlsl.shader").getValueAsString(),
              "compute");
    EXPECT_EQ(entry.getFnAttribute("hlsl.numthreads").getValueAsString(),
              "1,1,1");
    EXPECT_FALSE(entry.hasFnAttribute("kelvo.abi"));
  }

  // Has to outlive every module parsed into it. The tests hold their modules in locals, which are
  // gone before the fixture is destroyed.
  llvm::LLVMContext context;
};

TEST_F(KernelEntryPointTest, BuffersAndScalarsInParameterOrder) {
  // Buffers and scalars alternate to show two separate counters: %a gets binding 0, %n push
  // constant field 0, %b binding 1 and %s field 1.
  std::unique_ptr<llvm::Module> module = kernel(
      "ptr %a, i32 %n, ptr %b, float %s", "v1;b:ro:f32;s:si32;b:rw:ui32;s:f32");
  ASSERT_TRUE(module);
  buildKernelEntryPoints(*module);
  expectValid(*module);

  // The original function survives as the internal body and keeps its unrelated attributes, while
  // the name k passes to a new function without parameters.
  llvm::Function *body = module->getFunction("k.kelvo_body");
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->hasInternalLinkage());
  EXPECT_FALSE(body->hasFnAttribute("kelvo.abi"));
  EXPECT_EQ(body->getFnAttribute("other").getValueAsString(), "kept");

  llvm::Function *entry = module->getFunction("k");
  ASSERT_TRUE(entry);
  expectEntryAttributes(*entry);
  // In the handle calls the second operand is the binding, and the last number of the buffer type
  // is 0 for ro and 1 for rw. Field 0 starts the push constant block, so its load uses the global
  // directly, while field 1 needs a getelementptr. Both si32 and ui32 become i32.
  EXPECT_EQ(print(*entry),
            R"(define void @k() #1 {
entry:
  %0 = call target("spirv.VulkanBuffer", [0 x float], 12, 0) @llvm.spv.resource.handlefrombinding.tspirv.VulkanBuffer_a0f32_12_0t(i32 0, i32 0, i32 1, i32 0, ptr @0)
  %1 = call ptr addrspace(11) @llvm.spv.resource.getpointer.p11.tspirv.VulkanBuffer_a0f32_12_0t(target("spirv.VulkanBuffer", [0 x float], 12, 0) %0, i32 0)
  %2 = addrspacecast ptr addrspace(11) %1 to ptr
  %3 = load i32, ptr addrspace(13) @kelvo.push_constants, align 4
  %4 = call target("spirv.VulkanBuffer", [0 x i32], 12, 1) @llvm.spv.resource.handlefrombinding.tspirv.VulkanBuffer_a0i32_12_1t(i32 0, i32 1, i32 1, i32 0, ptr @1)
  %5 = call ptr addrspace(11) @llvm.spv.resource.getpointer.p11.tspirv.VulkanBuffer_a0i32_12_1t(target("spirv.VulkanBuffer", [0 x i32], 12, 1) %4, i32 0)
  %6 = addrspacecast ptr addrspace(11) %5 to ptr
  %7 = load float, ptr addrspace(13) getelementptr inbounds nuw (%kelvo.push_constants, ptr addrspace(13) @kelvo.push_constants, i32 0, i32 1), align 4
  call void @k.kelvo_body(ptr %2, i32 %3, ptr %6, float %7)
  ret void
}
)");
  llvm::GlobalVariable *pushConstants =
      module->getGlobalVariable("kelvo.push_constants");
  ASSERT_TRUE(pushConstants);
  EXPECT_EQ(print(*pushConstants),
            "@kelvo.push_constants = external hidden addrspace(13) "
            "externally_initialized global %kelvo.push_constants");
  auto *type = llvm::StructType::getTypeByName(context, "kelvo.push_constants");
  ASSERT_TRUE(type);
  // A type is not a Value, so an undef of it is printed to show its name.
  EXPECT_EQ(print(*llvm::UndefValue::get(type)), "%kelvo.push_constants undef");
  // Unpacked fields sit at their natural alignment, here the i32 at offset 0 and the float at
  // offset 4.
  EXPECT_FALSE(type->isPacked());
  ASSERT_EQ(type->getNumElements(), 2u);
  EXPECT_TRUE(type->getElementType(0)->isIntegerTy(32));
  EXPECT_TRUE(type->getElementType(1)->isFloatTy());
  // Lengths include the terminating zero: "buffer" is 6 + 1 = 7 bytes and "rw_buffer" 9 + 1 = 10.
  EXPECT_EQ(nameStrings(*module),
            (std::vector<std::string>{"[7 x i8] c\"buffer\\00\"",
                                      "[10 x i8] c\"rw_buffer\\00\""}));
}

TEST_F(KernelEntryPointTest, NoParametersOnlyCallsTheBody) {
  // A bare "v1" is a valid layout with no entries, unlike "v1;", whose empty entry is malformed.
  std::unique_ptr<llvm::Module> module = kernel("", "v1");
  ASSERT_TRUE(module);
  buildKernelEntryPoints(*module);
  expectValid(*module);
  llvm::Function *entry = module->getFunction("k");
  ASSERT_TRUE(entry);
  expectEntryAttributes(*entry);
  EXPECT_EQ(print(*entry),
            R"(define void @k() #1 {
entry:
  call void @k.kelvo_body()
  ret void
}
)");
  // Without scalars neither the global nor its struct type may be created, not even as an empty
  // block.
  EXPECT_FALSE(module->getGlobalVariable("kelvo.push_constants"));
  EXPECT_FALSE(
      llvm::StructType::getTypeByName(context, "kelvo.push_constants"));
}

TEST_F(KernelEntryPointTest, BuffersCountedApartFromScalars) {
  // The leading scalar must not use up a binding: %a is the second parameter but still gets
  // binding 0, and %b gets 1.
  std::unique_ptr<llvm::Module> module =
      kernel("i32 %n, ptr %a, ptr %b", "v1;s:ui32;b:rw:si32;b:ro:si32");
  ASSERT_TRUE(module);
  buildKernelEntryPoints(*module);
  expectValid(*module);
  std::string entry = print(*module->getFunction("k"));
  EXPECT_NE(entry.find("(i32 0, i32 0, i32 1, i32 0, ptr @0)"),
            std::string::npos)
      << entry;
  EXPECT_NE(entry.find("(i32 0, i32 1, i32 1, i32 0, ptr @1)"),
            std::string::npos)
      << entry;
  EXPECT_EQ(nameStrings(*module),
            (std::vector<std::string>{"[10 x i8] c\"rw_buffer\\00\"",
                                      "[7 x i8] c\"buffer\\00\""}));
}

TEST_F(KernelEntryPointTest, LayoutThatCannotBeUsedLeavesAnError) {
  // Every case is paired with a kernel taking one float. The first four fail on the text of the
  // layout alone; the rest parse but disagree with the signature in the number of entries or in
  // the kind or type of the one entry.
  const std::pair<const char *, const char *> cases[] = {
      {"v2;s:f32", "unsupported kelvo kernel ABI"},
      {"v1;s", "malformed kelvo kernel ABI"},
      {"v1;b:rx:f32", "malformed kelvo kernel ABI"},
      {"v1;", "malformed kelvo kernel ABI"},
      {"v1;s:f32;s:f32",
       "kelvo kernel ABI does not match the lowered function signature"},
      {"v1", "kelvo kernel ABI does not match the lowered function signature"},
      // A parameter of another kind than its entry cannot be passed.
      {"v1;b:ro:f32",
       "kelvo kernel ABI does not match the lowered function signature"},
      {"v1;s:si32",
       "kelvo kernel ABI does not match the lowered function signature"},
  };
  for (const auto &[abi, message] : cases) {
    std::unique_ptr<llvm::Module> module = kernel("float %x", abi);
    ASSERT_TRUE(module);
    buildKernelEntryPoints(*module);
    expectValid(*module);
    // One function means that neither a body nor an intrinsic declaration was left behind. It is
    // an ASSERT because begin() is dereferenced next.
    ASSERT_EQ(module->size(), 1u) << abi;
    llvm::Function &function = *module->begin();
    EXPECT_EQ(function.getName(), "k") << abi;
    EXPECT_TRUE(function.hasExternalLinkage()) << abi;
    EXPECT_EQ(function.getFnAttribute("kelvo.abi").getValueAsString(), abi);
    EXPECT_EQ(function.getFnAttribute("kelvo.abi.error").getValueAsString(),
              message)
        << abi;
    // No push constant block or name string may remain from a rejected layout.
    EXPECT_TRUE(module->global_empty()) << abi;
  }
}

TEST_F(KernelEntryPointTest, EveryKernelOfTheModuleAndNothingElse) {
  // A declaration is passed over even though it carries a layout, and so is a definition without
  // one. @bad fails because its i32 does not fit f32, and @good, which follows it, must still be
  // transformed.
  std::unique_ptr<llvm::Module> module = parse(R"(
    declare void @declared() "kelvo.abi"="v1"
    define void @plain() {
      ret void
    }
    define void @bad(i32 %x) "kelvo.abi"="v1;s:f32" {
      ret void
    }
    define void @good(float %x) "kelvo.abi"="v1;s:f32" {
      ret void
    }
  )");
  ASSERT_TRUE(module);
  buildKernelEntryPoints(*module);
  expectValid(*module);
  EXPECT_FALSE(module->getFunction("declared.kelvo_body"));
  EXPECT_FALSE(module->getFunction("plain.kelvo_body"));
  EXPECT_TRUE(module->getFunction("bad")->hasFnAttribute("kelvo.abi.error"));
  EXPECT_FALSE(module->getFunction("bad.kelvo_body"));
  ASSERT_TRUE(module->getFunction("good.kelvo_body"));
  EXPECT_TRUE(module->getFunction("good")->arg_empty());
}

} // namespace
