//===- POPToLLVMTypeConverterTest.cpp -------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "TargetFixture.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

// Pins down the LLVM type that the converter gives each core type, and two helpers that work on
// casts and calls. Expected types are compared as printed text, which `show` produces, so a
// mismatch reads directly in the failure message. Each test builds its own converter, because the
// target is fixed at construction and because field indices can be asked only of a converter that
// has already converted the struct. The layout test goes further than text: it compares sizes and
// offsets with the core dialect's own answers on three targets. The last two tests build small
// functions by hand and inspect the operands left behind.
std::string show(mlir::Type type) {
  // A failed conversion yields a null type, which cannot be printed; the word lets it show up as
  // an ordinary string mismatch.
  if (!type)
    return "null";
  std::string text;
  llvm::raw_string_ostream os(text);
  type.print(os);
  return text;
}

// Pointers are 32 bits here, and `f64:32:64` lets an f64 sit on a 4-byte boundary. So `(f64, i8,
// f16)` ends at byte 12 and needs no tail padding, while an 8-byte alignment rounds it up to 16.
constexpr const char *kI386Layout =
    "e-m:e-p:32:32-p270:32:32-p271:32:32-p272:64:64-i128:128-f64:32:64-f80:"
    "32-n8:16:32-S128";

class POPToLLVMTypeConverterTest : public Q::Testing::TargetFixture {
protected:
  // Uses EXPECT rather than ASSERT because ASSERT returns from the function without a value, which
  // a function returning a type cannot do. After a parse failure the caller gets the null type and
  // goes on.
  mlir::Type type(llvm::StringRef text) {
    mlir::Type parsed = parseType(text);
    EXPECT_TRUE(parsed) << text.str();
    return parsed;
  }
};

// The struct rows fix the explicit padding as well as the fields. For `(i8, i64, i32)` with align
// 16, the i8 is at 0, 7 bytes of padding bring the i64 to 8, the i32 follows at 16 and ends at 20,
// and 12 more bytes round the size up to 32.
TEST_F(POPToLLVMTypeConverterTest, ConversionTable) {
  POPToLLVMTypeConverter converter(getX86_64());
  // Built in code so that the capturing variant can be derived from it below; the plain type
  // becomes one pointer, the capturing one a pair of pointers.
  FuncType plain = FuncType::get(&context, {i(32)}, {i(64)});
  struct Case {
    mlir::Type from;
    const char *to;
  } cases[] = {
      {type("!brox.none"), "!llvm.struct<()>"},
      {type("!brox.never"), "!llvm.struct<()>"},
      {type("!brox.string"), "!llvm.struct<(ptr, i64)>"},
      {type("!brox.dtype"), "i8"},
      {type("!co.routine"), "!llvm.ptr"},
      {type("!brox.pointer<i32, 2>"), "!llvm.ptr<2>"},
      {plain, "!llvm.ptr"},
      {plain.getWithFnEffects(FnEffects::capturing),
       "!llvm.struct<(ptr, ptr)>"},
      // A function value's type is a generator; it converts as its body.
      {type("!brox.generator<(i32) -> i64>"), "!llvm.ptr"},
      {type("!brox.generator<(i32) capturing -> i64>"),
       "!llvm.struct<(ptr, ptr)>"},
      {type("!brox.simd<1, si32>"), "i32"},
      {type("!brox.simd<8, bool>"), "vector<8xi1>"},
      {type("!brox.simd<4, address>"), "vector<4x!llvm.ptr>"},
      {type("!brox.simd<16, f8e4m3fn>"), "vector<16xi8>"},
      {type("!brox.simd<2, index>"), "vector<2xi64>"},
      {type("!pop.array<3, index>"), "!llvm.array<3 x i64>"},
      {type("!brox.struct<()>"), "!llvm.struct<()>"},
      // A field LLVM would place where the core dialect does needs no
      // padding; the packed form still leaves LLVM nothing to choose.
      {type("!brox.struct<(i32, i64)>"),
       "!llvm.struct<packed (i32, array<4 x i8>, i64)>"},
      {type("!brox.struct<(i8, i64, i32) memoryOnly align(16)>"),
       "!llvm.struct<packed (i8, array<7 x i8>, i64, i32, array<12 x i8>)>"},
      {type("!pop.union<i8, i32>"), "!llvm.struct<packed (i32)>"},
      {type("!pop.union<i8, !pop.array<3, i32>>"),
       "!llvm.struct<packed (i32, array<8 x i8>)>"},
      {type("!pop.union<i1, i1>"), "!llvm.struct<packed (i8)>"},
      {type("!brox.variant<i32, i64>"),
       "!llvm.struct<packed (struct<packed (i64)>, i8, array<7 x i8>)>"},
  };
  // EXPECT lets the loop run through the whole table, so one wrong row does not hide the others;
  // the source type in the message tells which row failed.
  for (const Case &c : cases)
    EXPECT_EQ(show(converter.convertType(c.from)), c.to) << show(c.from);
}

// The element counts refer to a parameter `N` that has no value yet, so no size can be computed.
// The struct and union rows show that one such member makes the whole aggregate fail, rather than
// being converted in part.
TEST_F(POPToLLVMTypeConverterTest, UnresolvedTypesHaveNoLLVMForm) {
  POPToLLVMTypeConverter converter(getX86_64());
  for (const char *text :
       {"!brox.simd<#brox.param.decl.ref<\"N\"> : index, si32>",
        "!pop.array<#brox.param.decl.ref<\"N\"> : index, i32>",
        "!brox.struct<(i8, !brox.simd<#brox.param.decl.ref<\"N\"> : index, "
        "si32>)>",
        "!pop.union<i8, !pop.array<#brox.param.decl.ref<\"N\"> : index, "
        "i32>>"}) {
    mlir::Type from = type(text);
    // Without this check a text that fails to parse would hand the converter a null type and blur
    // the difference between a bad input and a refused conversion.
    ASSERT_TRUE(from);
    EXPECT_FALSE(converter.convertType(from)) << text;
  }
}

TEST_F(POPToLLVMTypeConverterTest, FieldIndicesFollowThePadding) {
  POPToLLVMTypeConverter converter(getX86_64());
  // `inner` is not converted on its own: converting `outer` also converts its fields, and that is
  // enough for the index queries on `inner` further down.
  auto inner = mlir::cast<StructType>(type("!brox.struct<(i8, i64)>"));
  auto outer = mlir::cast<StructType>(
      type("!brox.struct<(i8, !brox.struct<(i8, i64)>, i16, i8)>"));
  // This conversion has to come before the index queries, since it is what makes the converter
  // know both structs.
  EXPECT_EQ(show(converter.convertType(outer)),
            "!llvm.struct<packed (i8, array<7 x i8>, struct<packed (i8, "
            "array<7 x i8>, i64)>, i16, i8, array<5 x i8>)>");
  EXPECT_EQ(converter.getRemappedFieldIndex(inner, 0), 0);
  // Padding occupies an LLVM field of its own: `(i8, i64)` becomes i8, 7 bytes, i64, so core field
  // 1 is LLVM field 2.
  EXPECT_EQ(converter.getRemappedFieldIndex(inner, 1), 2);
  // In `outer` the one padding array before the nested struct shifts each later field by one. The
  // struct covers bytes 8 to 24, the i16 sits at 24 and the i8 at 26 with no gap between them, and
  // the 5 tail bytes come after the last core field, so they move no index.
  int64_t expected[] = {0, 2, 3, 4};
  for (auto [index, llvmIndex] : llvm::enumerate(expected))
    EXPECT_EQ(converter.getRemappedFieldIndex(outer, index), llvmIndex);
}

TEST_F(POPToLLVMTypeConverterTest, FieldIndexOfAnUnconvertedStructDies) {
  POPToLLVMTypeConverter converter(getX86_64());
  auto unconverted = mlir::cast<StructType>(type("!brox.struct<(i8, i16)>"));
  // EXPECT_DEATH runs the lookup in a child process, so the abort does not end the test program.
  // The rule it guards is that `convertType` must have seen the struct before an index is
  // requested.
  EXPECT_DEATH((void)converter.getRemappedFieldIndex(unconverted, 0),
               "struct type was not converted by this type converter");
}

/// The allocation size LLVM gives the converted type, and the offset LLVM
/// gives each struct field, equal the core dialect's, on every target.
TEST_F(POPToLLVMTypeConverterTest, LLVMLayoutEqualsTheCoreLayout) {
  // Every entry must lower to an LLVM struct, because the loop casts the result to one without
  // checking.
  const char *types[] = {
      "!brox.struct<()>",
      "!brox.struct<(i8, i64)>",
      "!brox.struct<(i8, i64, i32) memoryOnly align(16)>",
      "!brox.struct<(i32) memoryOnly align(16)>",
      "!brox.struct<(i8, !brox.simd<4, f32>)>",
      "!brox.struct<(i1, !brox.simd<3, si32>, i8)>",
      "!brox.struct<(i8, !pop.array<3, i24>, i16)>",
      "!brox.struct<(i8, !pop.array<8, i1>, i64)>",
      "!brox.struct<(!brox.string, i8, !brox.struct<(i8, i64)>, i8)>",
      "!brox.struct<(f64, i8, f16)>",
      "!brox.struct<(i128, i8, f64)>",
      "!brox.struct<(i8, !brox.simd<2, f64>, i8, !brox.simd<8, bool>)>",
      ("!brox.struct<(i8, !pop.union<i8, i64>, i8, !brox.variant<i32, f32, "
       "i8>, i16)>"),
      "!brox.struct<(!pop.array<2, !brox.struct<(i64, i8)>>, i8)>",
      "!pop.union<i8, i32>",
      "!pop.union<i8, !pop.array<3, i32>>",
      "!pop.union<i1, i1>",
      "!pop.union<!brox.simd<4, f32>, i8>",
      "!pop.union<!brox.simd<3, si32>, i8>",
      "!pop.union<!brox.struct<(i8, i64)>, i16>",
      "!pop.union<i24, i8>",
      "!pop.union<f64, i8>",
      "!pop.union<!brox.struct<(i32) memoryOnly align(16)>, i8>",
      "!brox.variant<i32, f32, i8>",
      "!brox.variant<i32, i64>",
      "!brox.variant<i8>",
      "!brox.variant<!brox.struct<(i8, i64)>, i8>",
      "!brox.variant<!brox.simd<4, f32>, i1>",
      "!brox.variant<f64, !brox.string>",
  };
  TargetInfoAttr targets[] = {getX86_64(), getAArch64(),
                              getTarget("i386-unknown-linux-gnu", kI386Layout)};
  for (TargetInfoAttr target : targets) {
    // The converter is tied to one target's layout, so each target needs a fresh one; the core
    // type is the same in all three rounds.
    POPToLLVMTypeConverter converter(target);
    for (const char *text : types) {
      // Names the type and the target in any failure below, which the nested loops would otherwise
      // leave open.
      SCOPED_TRACE(std::string(text) + " on " + target.getTriple().str());
      mlir::Type core = type(text);
      mlir::Type lowered = converter.convertType(core);
      ASSERT_TRUE(lowered);
      std::optional<uint64_t> coreSize =
          DataLayoutInterface::getTypeAllocSize(target, core);
      ASSERT_TRUE(coreSize);
      EXPECT_EQ(converter.getLLVMAllocSize(lowered), *coreSize)
          << show(lowered);
      auto llvmStruct = mlir::cast<mlir::LLVM::LLVMStructType>(lowered);
      // The core offsets are listed per core field, while the LLVM struct also counts padding
      // fields. The index is therefore remapped before LLVM is asked for the offset.
      if (auto structType = mlir::dyn_cast<StructType>(core)) {
        std::optional<llvm::SmallVector<uint64_t>> offsets =
            structType.getFieldOffsets(target);
        ASSERT_TRUE(offsets);
        for (auto [index, offset] : llvm::enumerate(*offsets))
          EXPECT_EQ(converter.getLLVMFieldOffset(
                        llvmStruct,
                        converter.getRemappedFieldIndex(structType, index)),
                    offset)
              << "field " << index << " of " << show(lowered);
      }
      if (auto variant = mlir::dyn_cast<VariantType>(core)) {
        // The content is field 0, the discriminator the only integer field
        // after it.
        std::optional<uint64_t> discrOffset = variant.getDiscrOffset(target);
        ASSERT_TRUE(discrOffset);
        // Zero stands for "not found", which works because field 0 holds the content and the
        // search skips it.
        unsigned discr = 0;
        // Padding fields are byte arrays, not integers, so they do not match. In the lowered
        // `variant<i32, i64>` the fields are content, i8 and a 7-byte array, which gives index 1.
        for (auto [index, field] : llvm::enumerate(llvmStruct.getBody()))
          if (index > 0 && mlir::isa<mlir::IntegerType>(field))
            discr = index;
        ASSERT_NE(discr, 0u) << show(lowered);
        EXPECT_EQ(mlir::cast<mlir::IntegerType>(llvmStruct.getBody()[discr])
                      .getWidth(),
                  variant.getDiscrSizeInBits());
        EXPECT_EQ(converter.getLLVMFieldOffset(llvmStruct, discr), *discrOffset)
            << show(lowered);
      }
      if (auto unionType = mlir::dyn_cast<POP::UnionType>(core)) {
        // The first field is one scalar, the second, if any, bytes.
        llvm::ArrayRef<mlir::Type> body = llvmStruct.getBody();
        ASSERT_FALSE(body.empty());
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // comma between the template arguments.
        EXPECT_FALSE(
            (mlir::isa<mlir::LLVM::LLVMStructType, mlir::LLVM::LLVMArrayType>(
                body[0])));
        ASSERT_LE(body.size(), 2u);
        // The byte array appears only when the scalar does not cover the union: `i8, i32` fits in
        // one i32, while `i8, array<3, i32>` needs 12 bytes and so adds 8 after the i32.
        if (body.size() == 2) {
          auto bytes = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(body[1]);
          ASSERT_TRUE(bytes);
          EXPECT_EQ(bytes.getElementType(), i(8));
        }
      }
    }
  }
}

// Makes a cast with exactly one result from one or more inputs. It returns the operation, so
// callers can take its result or keep it as a user whose operand they inspect later.
mlir::UnrealizedConversionCastOp cast(mlir::OpBuilder &builder,
                                      mlir::ValueRange from, mlir::Type to) {
  return mlir::UnrealizedConversionCastOp::create(
      builder, builder.getUnknownLoc(), mlir::TypeRange{to}, from);
}

TEST_F(POPToLLVMTypeConverterTest, SquashPointlessCasts) {
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(builder.getUnknownLoc());
  mlir::OpBuilder b(module->getBodyRegion());
  // Both arguments are i32 so that a cast back from the two-input cast has the type of either one,
  // and only the number of inputs can stop the squashing.
  auto func = mlir::func::FuncOp::create(b, b.getUnknownLoc(), "f",
                                         b.getFunctionType({i(32), i(32)}, {}));
  mlir::Block *entry = func.addEntryBlock();
  b.setInsertionPointToStart(entry);
  mlir::Value a = entry->getArgument(0), c = entry->getArgument(1);
  mlir::Value there = cast(b, a, i(64)).getResult(0);
  mlir::Value back = cast(b, there, i(32)).getResult(0);
  // Goes from `back` through i16 to i32, so the walk has to pass four casts, and an i32 on the
  // way, to arrive at `a`.
  mlir::Value again =
      cast(b, cast(b, back, i(16)).getResult(0), i(32)).getResult(0);
  // The i8 matches neither the i64 nor the i32 before it, so the value must come back unchanged.
  mlir::Value elsewhere = cast(b, there, i(8)).getResult(0);
  mlir::Value two = cast(b, mlir::ValueRange{a, c}, i(64)).getResult(0);
  mlir::Value fromTwo = cast(b, two, i(32)).getResult(0);
  EXPECT_EQ(squashPointlessCasts(back), a);
  EXPECT_EQ(squashPointlessCasts(again), a);
  EXPECT_EQ(squashPointlessCasts(elsewhere), elsewhere);
  EXPECT_EQ(squashPointlessCasts(two), two);
  // The i32 result would match `a` by type, but the chain runs through a cast with two inputs,
  // which has no single source to return to.
  EXPECT_EQ(squashPointlessCasts(fromTwo), fromTwo);
  // A block argument has no defining cast and is returned as it is.
  EXPECT_EQ(squashPointlessCasts(a), a);
}

TEST_F(POPToLLVMTypeConverterTest, ReplaceCallExtractsEachResult) {
  // `test.three` belongs to no registered dialect; the context has to accept such operations
  // before one is created.
  context.allowUnregisteredDialects();
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(builder.getUnknownLoc());
  mlir::OpBuilder b(module->getBodyRegion());
  // An LLVM function returns at most one value, so the three results travel in one struct, in the
  // order of the results they replace.
  auto packed =
      mlir::LLVM::LLVMStructType::getLiteral(&context, {i(32), i(64), f32()});
  auto callee = mlir::LLVM::LLVMFuncOp::create(
      b, b.getUnknownLoc(), "g", mlir::LLVM::LLVMFunctionType::get(packed, {}));
  auto func = mlir::LLVM::LLVMFuncOp::create(
      b, b.getUnknownLoc(), "f",
      mlir::LLVM::LLVMFunctionType::get(mlir::LLVM::LLVMVoidType::get(&context),
                                        {}));
  b.setInsertionPointToStart(func.addEntryBlock(b));
  mlir::OperationState state(b.getUnknownLoc(), "test.three");
  state.addTypes({i(32), i(64), f32()});
  mlir::Operation *three = b.create(state);
  // One cast per result acts as a probe: after the replacement its operand shows what that result
  // turned into.
  llvm::SmallVector<mlir::Operation *> users;
  for (mlir::Value result : three->getResults())
    users.push_back(cast(b, result, i(8)));
  mlir::LLVM::ReturnOp::create(b, b.getUnknownLoc(), mlir::ValueRange{});
  // The call has to stand before `three`, and so before the users, for the values extracted from
  // it to dominate them.
  b.setInsertionPoint(three);
  auto call = mlir::LLVM::CallOp::create(b, b.getUnknownLoc(), callee,
                                         mlir::ValueRange{});
  mlir::IRRewriter rewriter(&context);
  rewriter.setInsertionPoint(three);
  replaceCallWithLLVMCall(rewriter, three, call);
  // User number i must now read position i of the call's struct; a swapped or repeated position
  // would fail here.
  for (auto [index, user] : llvm::enumerate(users)) {
    auto extract =
        user->getOperand(0).getDefiningOp<mlir::LLVM::ExtractValueOp>();
    ASSERT_TRUE(extract) << index;
    EXPECT_EQ(extract.getContainer(), call.getResult());
    EXPECT_EQ(extract.getPosition(),
              llvm::ArrayRef<int64_t>{static_cast<int64_t>(index)});
  }
}

} // namespace
