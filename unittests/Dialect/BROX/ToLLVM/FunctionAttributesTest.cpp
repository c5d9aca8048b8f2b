//===- FunctionAttributesTest.cpp -----------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/LLVMFuncBuilder.h"
#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"

#include "TargetFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// Checks two parts of function lowering: how convertLLVMMetadata treats argument metadata of the
// wrong length, and which types isEmptyType counts as empty. For the first, the fixture parses a
// small declaration to get a source signature and keeps the parsed module, into which the test
// then puts the lowered function. The metadata is passed directly to the conversion, so lengths
// that the parser would not let through can be tried.
class FunctionAttributesTest : public Q::Testing::TargetFixture {
protected:
  // The conversion receives these attribute names from its caller, so the fixture has to supply
  // them.
  FunctionAttributesTest() {
    identifiers.noalias = builder.getStringAttr("llvm.noalias");
    identifiers.noundef = builder.getStringAttr("llvm.noundef");
    identifiers.nonnull = builder.getStringAttr("llvm.nonnull");
  }

  /// The signature of a declaration with `arguments`.
  FuncType parseFuncType(llvm::StringRef arguments) {
    // The concatenation is a Twine that refers to temporaries, so it is turned into a string
    // within the same statement.
    std::string text =
        ("brox.func @f(" + arguments + ") attributes " + "{external} {\n}")
            .str();
    // Stored in the fixture and not in a local variable, because the caller goes on to insert into
    // this module.
    module = mlir::parseSourceString<mlir::ModuleOp>(text, &context);
    EXPECT_TRUE(module);
    auto func = *module->getOps<FuncOp>().begin();
    return func.getFuncTypeGenerator().getBody();
  }

  AttributeIdentifiers identifiers;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

// The core dialect's verifier keeps argument metadata as long as the
// arguments; the conversion checks it again instead of reading past the
// end of an array that came another way.
TEST_F(FunctionAttributesTest, ShortArgumentMetadataIsRefused) {
  TargetInfoAttr target = getX86_64();
  POPToLLVMTypeConverter converter(target);
  // This has to come before the builder is positioned, since it is what fills module.
  FuncType type = parseFuncType("i32, i64, i8");
  mlir::OpBuilder opBuilder(&context);
  opBuilder.setInsertionPointToEnd(module->getBody());
  // The lowered function has the same three arguments as the source signature, so three is the one
  // full length for the metadata.
  mlir::LLVM::LLVMFuncOp func = createLLVMFunc(
      opBuilder, target, builder.getUnknownLoc(), "lowered",
      mlir::LLVM::LLVMFunctionType::get(mlir::LLVM::LLVMVoidType::get(&context),
                                        {i(32), i(64), i(8)}),
      mlir::LLVM::Linkage::External);

  // Too long is refused like too short: 1 and 2 fall below the three arguments and 4 lies above.
  // These sizes run before the accepted ones, which leave argument attributes on the function and
  // would spoil the check that none are set.
  for (size_t size : {1, 2, 4}) {
    llvm::SmallVector<mlir::Attribute> dicts(size,
                                             builder.getDictionaryAttr({}));
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      EXPECT_TRUE(mlir::failed(convertLLVMMetadata(
          func, type, builder.getDictionaryAttr({}),
          builder.getArrayAttr(dicts), identifiers, converter, target)));
    });
    // A refusal reports exactly one error, and reading errors[0] needs at least one.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "LLVMArgMetadataArray size does not equal number "
                         "of arguments, got " +
                             std::to_string(size));
    // A refused call must leave the function without argument attributes, so the length is checked
    // before they are written.
    EXPECT_FALSE(func.getArgAttrs()) << size;
  }

  // A full array and an empty one are accepted alike.
  for (size_t size : {0, 3}) {
    llvm::SmallVector<mlir::Attribute> dicts(size,
                                             builder.getDictionaryAttr({}));
    EXPECT_TRUE(mlir::succeeded(convertLLVMMetadata(
        func, type, builder.getDictionaryAttr({}), builder.getArrayAttr(dicts),
        identifiers, converter, target)));
    // Even the empty array ends up as one entry for each of the three arguments.
    ASSERT_TRUE(func.getArgAttrs());
    EXPECT_EQ(func.getArgAttrs()->size(), 3u);
  }
}

// Emptiness is recursive: a struct is empty when it has no field that is not empty, an array when
// it has no elements or its element type is empty. One i8 beside an empty struct is enough to make
// the whole non-empty, and i1 counts as a value although it is smaller than a byte.
TEST_F(FunctionAttributesTest, EmptyTypes) {
  mlir::Type empty = mlir::LLVM::LLVMStructType::getLiteral(&context, {});
  struct Case {
    mlir::Type type;
    bool isEmpty;
  } cases[] = {
      {empty, true},
      {arr(i(32), 0), true},
      {arr(empty, 4), true},
      {mlir::LLVM::LLVMStructType::getLiteral(&context, {empty, empty}), true},
      {mlir::LLVM::LLVMStructType::getLiteral(
           &context, {mlir::LLVM::LLVMStructType::getLiteral(&context, {empty}),
                      arr(empty, 2)}),
       true},
      {mlir::LLVM::LLVMStructType::getLiteral(&context, {empty, i(8)}), false},
      {arr(i(8), 1), false},
      {i(1), false},
      {ptr(), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isEmptyType(c.type), c.isEmpty) << Q::Testing::printed(c.type);
}

} // namespace
