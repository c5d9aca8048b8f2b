/*
 * Prints to stderr a series of function signatures, each followed by the mangled name that
 * getMangledName gives a function `f` of that type in the fixture's file. The signatures vary
 * argument types, conventions, keyword markers, variadics, parameters and effects, so the output
 * shows how these enter the name.
 */
#include "FrontEndFixture.h"
#include "BROX/ZarnParser/DeclMangling.h"
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
namespace {
class DeclManglingTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }
};
TEST_F(DeclManglingTest, Probe) {
  const char *types[] = {
    "!lit.generator<() -> ()>",
    "!lit.generator<(i32, !brox.scalar<si32>, !brox.scalar<index>) -> ()>",
    "!lit.generator<(!lit.ref<i64, mut #lit.any.origin> mut, !lit.ref<i64, imm #lit.any.origin> read_mem, !lit.ref<i64, mut #lit.any.origin> owned_in_mem, !lit.ref<i64, mut #lit.any.origin> deinit_mem, !lit.ref<i64, imm #lit.any.origin> ref, !lit.ref<i64, mut #lit.any.origin> mutref) -> ()>",
    "!lit.generator<(\"a\": i32, *, \"c\": i32) -> ()>",
    "!lit.generator<(!lit.ref<i64, imm #lit.any.origin> owned_in_mem|pos_vararg) -> ()>",
    "!lit.generator<(!lit.ref<i64, imm #lit.any.origin> read|pack_vararg) -> ()>",
    "!lit.generator<(i32 kw_vararg) -> ()>",
    "!lit.generator<<\"n\": index> [1](\"x\": i32) -> ()>",
    "!lit.generator<(!lit.ref<i64, mut #lit.any.origin> byref_error, !lit.ref<i64, mut #lit.any.origin> byref_result) throws | async -> ()>",
  };
  for (const char *text : types) {
    mlir::Type type = mlir::parseType(text, &context);
    // Text that does not parse is printed and passed over, because the cast below needs a type
    // that is present.
    if (!type) { llvm::errs() << "PARSE FAIL " << text << "\n"; continue; }
    llvm::errs() << type << "\n  => " << getMangledName(name("f"), *file, llvm::cast<FnTypeGeneratorType>(type)).getValue() << "\n";
  }
}
}
