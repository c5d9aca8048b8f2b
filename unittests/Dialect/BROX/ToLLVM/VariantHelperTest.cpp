//===- VariantHelperTest.cpp ----------------------------------------------===//
//
// The union values are translated to LLVM IR, whose builder folds the
// shifts and ors of constant members, so the bytes can be read off the
// returned constant.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/VariantHelper.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"

#include "TargetFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Target/LLVMIR/Dialect/Builtin/BuiltinToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/LLVMIR/LLVMToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Export.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"

#include "gtest/gtest.h"

#include <functional>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

// Checks where the bytes of a member end up when `VariantHelper` materializes it as the LLVM
// struct of a union. For a little-endian target, `build` wraps the helper's result in a function
// `f`, and `returned` translates the module and prints the constant `f` returns, which is compared
// as text with a table. The two big-endian tests build their modules by hand, because they look at
// the operations themselves or at the error. The union type and the helper's data layout have to
// come from the same target, or sizes and offsets would disagree.
std::string show(const llvm::Value *value) {
  std::string text;
  llvm::raw_string_ostream os(text);
  value->print(os);
  return text;
}

class VariantHelperTest : public Q::Testing::TargetFixture {
protected:
  // Translation to LLVM IR looks up an interface per dialect through the context, so
  // `translateModuleToLLVMIR` would fail without these registrations. Appending the registry also
  // reaches dialects that are loaded already.
  VariantHelperTest() {
    mlir::DialectRegistry registry;
    mlir::registerBuiltinDialectTranslation(registry);
    mlir::registerLLVMDialectTranslation(registry);
    context.appendDialectRegistry(registry);
  }

  /// A function returning the union of `unionType` built from the member
  /// `makeMember` creates at the function's start.
  mlir::OwningOpRef<mlir::ModuleOp>
  build(TargetInfoAttr target, mlir::Type unionType,
        std::function<mlir::Value(mlir::ImplicitLocOpBuilder &)> makeMember) {
    mlir::Location loc = builder.getUnknownLoc();
    mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(loc);
    mlir::OpBuilder top(module->getBodyRegion());
    // Present so that the pointer case can take the address of `g`; the other cases leave it
    // unused. The null initial value makes it a declaration.
    mlir::LLVM::GlobalOp::create(top, loc, i(32), /*isConstant=*/false,
                                 mlir::LLVM::Linkage::External, "g",
                                 mlir::Attribute());
    auto func = mlir::LLVM::LLVMFuncOp::create(
        top, loc, "f", mlir::LLVM::LLVMFunctionType::get(unionType, {}));
    mlir::ImplicitLocOpBuilder b(loc, func.addEntryBlock(top),
                                 func.getBody().front().begin());
    mlir::Value member = makeMember(b);
    VariantHelper helper(b, LLVMDataLayout(target));
    ErrorOr<mlir::Value> value = helper.materializeLLVMUnion(
        mlir::cast<mlir::LLVM::LLVMStructType>(unionType), member);
    EXPECT_TRUE(value) << (value ? "" : value.getError());
    if (value)
      mlir::LLVM::ReturnOp::create(b, *value);
    return module;
  }

  /// The value `f` returns, after LLVM's folding.
  std::string returned(mlir::ModuleOp module) {
    // The LLVM context owns the types and constants of the module, so it is declared first and
    // destroyed last. For the same reason the result leaves as text: the returned value would
    // dangle once this method ends.
    llvm::LLVMContext llvmContext;
    std::unique_ptr<llvm::Module> llvmModule =
        mlir::translateModuleToLLVMIR(module, llvmContext);
    if (!llvmModule)
      return "no module";
    llvm::Function *function = llvmModule->getFunction("f");
    auto *ret =
        llvm::cast<llvm::ReturnInst>(function->getEntryBlock().getTerminator());
    return show(ret->getReturnValue());
  }

  mlir::Type unionOf(TargetInfoAttr target, llvm::StringRef text) {
    POPToLLVMTypeConverter converter(target);
    return converter.convertType(parseType(text));
  }

  mlir::Value constant(mlir::ImplicitLocOpBuilder &b, mlir::Type type,
                       int64_t value) {
    return mlir::LLVM::ConstantOp::create(b, type, value);
  }
};

TEST_F(VariantHelperTest, MembersLandInTheUnionsBytes) {
  TargetInfoAttr target = getX86_64();
  using Maker = std::function<mlir::Value(mlir::ImplicitLocOpBuilder &)>;
  // The member is a callback because its operation has to be created inside the function of the
  // case's own module, which does not exist yet when the table is set up. `expected` is the full
  // printed constant, type included, so it pins the storage struct as well as the bytes.
  struct Case {
    const char *unionText;
    Maker member;
    const char *expected;
  } cases[] = {
      {"!pop.union<i8, i32>",
       [&](mlir::ImplicitLocOpBuilder &b) { return constant(b, i(8), 127); },
       "<{ i32 }> <{ i32 127 }>"},
      {"!pop.union<i8, i32>",
       [&](mlir::ImplicitLocOpBuilder &b) { return constant(b, i(8), -1); },
       "<{ i32 }> <{ i32 255 }>"},
      {"!pop.union<i8, !pop.array<3, i32>>",
       [&](mlir::ImplicitLocOpBuilder &b) -> mlir::Value {
         // Twelve bytes: the first i32 fills the scalar field with 1, while 2 and 3 go to the
         // eight tail bytes, low byte first.
         mlir::Type array = arr(i(32), 3);
         mlir::Value value = mlir::LLVM::UndefOp::create(b, array);
         for (int64_t k = 0; k < 3; ++k)
           value = mlir::LLVM::InsertValueOp::create(
               b, value, constant(b, i(32), k + 1), llvm::ArrayRef<int64_t>{k});
         return value;
       },
       "<{ i32, [8 x i8] }> <{ i32 1, [8 x i8] c\"\\02\\00\\00\\00\\03\\00\\00"
       "\\00\" }>"},
      // A member that spans the scalar word and the bytes after it.
      {"!pop.union<i16, !pop.array<3, i8>>",
       [&](mlir::ImplicitLocOpBuilder &b) -> mlir::Value {
         // Bytes 1, 2, 3: the i16 takes the first two as 1 + 2 * 256 = 513 and the tail starts
         // with 3. The union rounds three bytes up to four for the i16's alignment, and the byte
         // left over is zero.
         mlir::Type array = arr(i(8), 3);
         mlir::Value value = mlir::LLVM::UndefOp::create(b, array);
         for (int64_t k = 0; k < 3; ++k)
           value = mlir::LLVM::InsertValueOp::create(
               b, value, constant(b, i(8), k + 1), llvm::ArrayRef<int64_t>{k});
         return value;
       },
       "<{ i16, [2 x i8] }> <{ i16 513, [2 x i8] c\"\\03\\00\" }>"},
      // Three bytes of padding lie between the fields of the member.
      {"!pop.union<!brox.struct<(i8, i32)>, i64>",
       [&](mlir::ImplicitLocOpBuilder &b) -> mlir::Value {
         // The i8 sits at offset 0 and the i32 at offset 4, so the word is 0x22 * 2^32 + 0x11 =
         // 146028888081. The padding comes out as zero although the aggregate starts undefined.
         mlir::Type member = st({i(8), i(32)});
         mlir::Value value = mlir::LLVM::UndefOp::create(b, member);
         value = mlir::LLVM::InsertValueOp::create(
             b, value, constant(b, i(8), 0x11), llvm::ArrayRef<int64_t>{0});
         return mlir::LLVM::InsertValueOp::create(
             b, value, constant(b, i(32), 0x22), llvm::ArrayRef<int64_t>{1});
       },
       "<{ i64 }> <{ i64 146028888081 }>"},
      {"!pop.union<f32, i32>",
       [&](mlir::ImplicitLocOpBuilder &b) -> mlir::Value {
         // The bit pattern of 1.0f is 0x3F800000, which is 1065353216 as an i32. In this case and
         // the next the two members tie in size and alignment, and the storage field has the type
         // of the second one.
         return mlir::LLVM::ConstantOp::create(b, f32(),
                                               b.getF32FloatAttr(1.0f));
       },
       "<{ i32 }> <{ i32 1065353216 }>"},
      {"!pop.union<i32, f32>",
       [&](mlir::ImplicitLocOpBuilder &b) { return constant(b, i(32), 0); },
       "<{ float }> zeroinitializer"},
      // A pointer first field is rebuilt from the address.
      {"!pop.union<i8, !brox.pointer<i32>>",
       [&](mlir::ImplicitLocOpBuilder &b) -> mlir::Value {
         // The address has no numeric value here, so the packing has to fold back to `@g` itself.
         return mlir::LLVM::AddressOfOp::create(b, ptr(), "g");
       },
       "<{ ptr }> <{ ptr @g }>"},
      {"!pop.union<!brox.simd<2, si16>, i8>",
       [&](mlir::ImplicitLocOpBuilder &b) -> mlir::Value {
         return mlir::LLVM::ConstantOp::create(
             b, vec(2, i(16)),
             mlir::DenseElementsAttr::get(mlir::VectorType::get({2}, i(16)),
                                          llvm::ArrayRef<int16_t>{1, 2}));
       },
       // The core dialect aligns the vector to 4, so one i32 carries it:
       // lane 1 is its upper half.
       "<{ i32 }> <{ i32 131073 }>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.unionText);
    mlir::Type unionType = unionOf(target, c.unionText);
    ASSERT_TRUE(unionType);
    mlir::OwningOpRef<mlir::ModuleOp> module =
        build(target, unionType, c.member);
    EXPECT_EQ(returned(*module), c.expected);
  }
}

TEST_F(VariantHelperTest, EmptyUnionIsUndefined) {
  TargetInfoAttr target = getX86_64();
  // The empty struct is passed directly and has no room for the one-byte member. The helper is
  // expected to drop the member and return a plain undef, not an error.
  mlir::Type empty = st({});
  mlir::OwningOpRef<mlir::ModuleOp> module =
      build(target, empty, [&](mlir::ImplicitLocOpBuilder &b) {
        return constant(b, i(8), 1);
      });
  auto func = module->lookupSymbol<mlir::LLVM::LLVMFuncOp>("f");
  auto ret =
      mlir::cast<mlir::LLVM::ReturnOp>(func.getBody().front().getTerminator());
  EXPECT_TRUE(ret.getArg().getDefiningOp<mlir::LLVM::UndefOp>());
}

// The leading `E` makes the layout big-endian, which both tests below depend on.
constexpr const char *kBigEndianLayout = "E-m:e-i64:64-n32:64-S128";

TEST_F(VariantHelperTest, BigEndianGoesThroughAnEntryBlockSlot) {
  TargetInfoAttr target =
      getTarget("powerpc64-unknown-linux-gnu", kBigEndianLayout);
  mlir::Type unionType = unionOf(target, "!pop.union<i8, i32>");
  ASSERT_TRUE(unionType);
  mlir::Location loc = builder.getUnknownLoc();
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(loc);
  mlir::OpBuilder top(module->getBodyRegion());
  auto func = mlir::LLVM::LLVMFuncOp::create(
      top, loc, "f", mlir::LLVM::LLVMFunctionType::get(unionType, {}));
  mlir::Block *entry = func.addEntryBlock(top);
  // The union is built in a later block, as inside a loop body.
  mlir::Block *later = top.createBlock(&func.getBody());
  // `createBlock` moved the insertion point into the new block, so it has to return to the entry
  // block before the branch is created.
  top.setInsertionPointToEnd(entry);
  mlir::LLVM::BrOp::create(top, loc, mlir::ValueRange{}, later);
  mlir::ImplicitLocOpBuilder b(loc, later, later->begin());
  mlir::Value member = constant(b, i(8), 127);
  VariantHelper helper(b, LLVMDataLayout(target));
  ErrorOr<mlir::Value> value = helper.materializeLLVMUnion(
      mlir::cast<mlir::LLVM::LLVMStructType>(unionType), member);
  ASSERT_TRUE(value);
  mlir::LLVM::ReturnOp::create(b, *value);

  // The slot is the second operation because an alloca takes its element count as an operand,
  // which the operation in front supplies. Keeping the slot in the entry block matters for loops:
  // an alloca in a loop body would take new stack on every pass.
  auto alloca =
      mlir::dyn_cast<mlir::LLVM::AllocaOp>(*std::next(entry->begin()));
  ASSERT_TRUE(alloca);
  EXPECT_EQ(alloca.getElemType(), unionType);
  auto load = value->getDefiningOp<mlir::LLVM::LoadOp>();
  ASSERT_TRUE(load);
  EXPECT_EQ(load->getBlock(), later);
  EXPECT_EQ(load.getAddr(), alloca.getResult());
  // The member is stored unchanged and the whole union is read back right after, so memory itself
  // puts the bytes in the target's order.
  auto store = mlir::dyn_cast<mlir::LLVM::StoreOp>(load->getPrevNode());
  ASSERT_TRUE(store);
  EXPECT_EQ(store.getValue(), member);
  // No shifts: the bytes are never packed by significance.
  func.walk([](mlir::Operation *op) {
    EXPECT_FALSE((mlir::isa<mlir::LLVM::ShlOp, mlir::LLVM::OrOp>(op)));
  });

  llvm::LLVMContext llvmContext;
  EXPECT_TRUE(mlir::translateModuleToLLVMIR(*module, llvmContext));
}

TEST_F(VariantHelperTest, BigEndianInAGlobalInitializerIsRefused) {
  TargetInfoAttr target =
      getTarget("powerpc64-unknown-linux-gnu", kBigEndianLayout);
  mlir::Type unionType = unionOf(target, "!pop.union<i8, i32>");
  ASSERT_TRUE(unionType);
  mlir::Location loc = builder.getUnknownLoc();
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(loc);
  mlir::OpBuilder top(module->getBodyRegion());
  auto global = mlir::LLVM::GlobalOp::create(
      top, loc, unionType, /*isConstant=*/true, mlir::LLVM::Linkage::Internal,
      "u", mlir::Attribute());
  // An initializer region belongs to no function, so there is no entry block that could hold a
  // stack slot; the helper has to report that instead of creating an alloca.
  mlir::Block *init = top.createBlock(&global.getInitializerRegion());
  mlir::ImplicitLocOpBuilder b(loc, init, init->begin());
  VariantHelper helper(b, LLVMDataLayout(target));
  ErrorOr<mlir::Value> value = helper.materializeLLVMUnion(
      mlir::cast<mlir::LLVM::LLVMStructType>(unionType), constant(b, i(8), 1));
  ASSERT_FALSE(value);
  EXPECT_STREQ(value.getError(),
               "cannot materialize stack memory in a global initializer");
}

} // namespace
