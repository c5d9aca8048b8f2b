//===- CABICallHelperTest.cpp ---------------------------------------------===//
//
// Each case builds one call in a function, in the order a conversion
// pattern uses the helper, then checks the call against what a C compiler
// emits for the same signature and translates the module to LLVM IR, whose
// call attributes must carry `byval` and `sret` as LLVM spells them.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/CABICallHelper.h"

#include "CABITestSupport.h"
#include "TargetFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Target/LLVMIR/Dialect/Builtin/BuiltinToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/LLVMIR/LLVMToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Export.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <limits>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

// Takes its argument by value, which suits MLIR types, attributes and ops: they are small handles,
// and a copy prints the same underlying object.
template <typename T> std::string show(T printable) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << printable;
  return text;
}

/// What one built call looks like.
struct Built {
  // Owns the IR. The other members are handles into it or hold such handles, so they are valid
  // only while this Built is alive.
  mlir::OwningOpRef<mlir::ModuleOp> module;
  mlir::LLVM::CallOp call;
  PreparedCABICall prepared;
  /// The value that replaces the op's result, null without one.
  mlir::Value result;
  mlir::LLVM::LLVMFuncOp caller;
};

// Fixture whose `build` runs the whole lowering of one call and whose other helpers turn the
// outcome into text or a yes/no answer. Tests look at the MLIR ops first and, where the final
// spelling matters, at the translated LLVM IR.
class CABICallHelperTest : public Q::Testing::TargetFixture {
protected:
  // The translation to LLVM IR finds its per-dialect handlers through the context. Without these
  // two registrations `llvmCall` could not translate the module.
  CABICallHelperTest() {
    mlir::DialectRegistry registry;
    mlir::registerBuiltinDialectTranslation(registry);
    mlir::registerLLVMDialectTranslation(registry);
    context.appendDialectRegistry(registry);
  }

  /// A function `caller` taking `argTypes` that calls `ext` on its
  /// arguments and returns the result. With `inLoop`, the call stands in a
  /// second block that branches to itself.
  Built build(TargetInfoAttr target, llvm::ArrayRef<mlir::Type> argTypes,
              mlir::Type resultType,
              size_t numFixedArgs = std::numeric_limits<size_t>::max(),
              bool isVarArg = false, bool inLoop = false) {
    Built built;
    mlir::Location loc = builder.getUnknownLoc();
    built.module = mlir::ModuleOp::create(loc);
    mlir::OpBuilder b(built.module->getBodyRegion());
    // A null `resultType` stands for a function without a result. LLVM function types need an
    // explicit void in that place.
    mlir::Type ret =
        resultType ? resultType : mlir::LLVM::LLVMVoidType::get(&context);
    built.caller = mlir::LLVM::LLVMFuncOp::create(
        b, loc, "caller", mlir::LLVM::LLVMFunctionType::get(ret, argTypes));
    mlir::Block *entry = built.caller.addEntryBlock(b);
    mlir::Block *body = entry;
    b.setInsertionPointToEnd(entry);
    if (inLoop) {
      // createBlock also moves the insertion point into the new block, so it is set back to the
      // entry for the branch and then on to the body. A separate block is needed because an LLVM
      // entry block may not be a branch target.
      body = b.createBlock(&built.caller.getBody());
      b.setInsertionPointToEnd(entry);
      mlir::LLVM::BrOp::create(b, loc, body);
      b.setInsertionPointToEnd(body);
    }
    // The op the pattern rewrites: a stand-in of the same place.
    mlir::Operation *op = mlir::LLVM::ZeroOp::create(b, loc, ptr());

    // The converter carries the target, and with it the choice of calling convention; `build`
    // itself has no code for a particular target.
    POPToLLVMTypeConverter converter(target);
    CABICallHelper helper(converter, &context, op);
    mlir::ValueRange args = entry->getArguments();
    built.prepared =
        helper.prepareCall(mlir::TypeRange(argTypes), args, resultType, loc, b,
                           numFixedArgs, isVarArg);
    {
      // A second builder puts the declaration at the start of the module while `b` keeps its place
      // inside `caller`. The declaration uses the lowered type, so it matches the call, and the
      // verifier can resolve the symbol `ext`.
      mlir::OpBuilder top(built.module->getBodyRegion());
      mlir::LLVM::LLVMFuncOp::create(top, loc, "ext", built.prepared.funcType);
    }
    // The operands are the prepared values, not the function's arguments: one source argument may
    // have become two registers or a pointer, and a hidden result pointer may come first.
    built.call = mlir::LLVM::CallOp::create(b, loc, built.prepared.funcType,
                                            "ext", built.prepared.args.values);
    CABICallHelper::applySRetAttrIfNeeded(built.call, resultType,
                                          built.prepared.isSRet, b);
    // `isSRet` is passed along because a hidden result pointer shifts the call's operands: source
    // argument 1 is then operand 2.
    helper.applyByvalAttrsToCall(
        built.call, built.prepared.classification.argClass,
        mlir::TypeRange(argTypes), built.prepared.isSRet, b, 0);
    if (resultType) {
      // Stays null for an sret call, which returns void. The value then comes from `sretSlot`
      // instead.
      mlir::Value callResult;
      if (!built.prepared.isSRet)
        callResult = built.call.getResult();
      built.result = helper.extractReturn(
          built.prepared.classification.retClass, callResult,
          built.prepared.args.sretSlot, resultType, loc, b);
    }
    // The helper was constructed with `op`, so the op is erased only after extractReturn, the last
    // use of the helper. Nothing uses its result.
    op->erase();
    if (inLoop)
      mlir::LLVM::BrOp::create(b, loc, body);
    else if (built.result)
      mlir::LLVM::ReturnOp::create(b, loc, built.result);
    else
      mlir::LLVM::ReturnOp::create(b, loc, mlir::ValueRange());
    // Runs once the blocks have their terminators, since a block without one does not verify. A
    // failure prints the module and lets the test go on.
    EXPECT_TRUE(mlir::succeeded(mlir::verify(*built.module)))
        << show(*built.module);
    return built;
  }

  /// The LLVM IR text of the call to `ext`.
  std::string llvmCall(mlir::ModuleOp module) {
    // Declared before the module so that it is destroyed after it: an llvm::Module must not
    // outlive its context. The caller gets a plain string, which depends on neither.
    llvm::LLVMContext llvmContext;
    std::unique_ptr<llvm::Module> llvmModule =
        mlir::translateModuleToLLVMIR(module, llvmContext);
    // A failed translation comes back as text, so it shows up as a mismatch in the caller's
    // comparison.
    if (!llvmModule)
      return "no module";
    // Returns the first call instruction in `caller`. If the lowering put an intrinsic call ahead
    // of `ext`, that one would be returned instead.
    for (llvm::Instruction &inst :
         llvm::instructions(*llvmModule->getFunction("caller")))
      if (auto *call = llvm::dyn_cast<llvm::CallInst>(&inst)) {
        std::string text;
        llvm::raw_string_ostream os(text);
        call->print(os);
        // LLVM prints an instruction with leading indentation, which trim removes.
        return llvm::StringRef(text).trim().str();
      }
    return "no call";
  }

  /// The argument attributes of the call, "-" for none.
  static std::string argAttrs(mlir::LLVM::CallOp call) {
    // The attribute is null when no argument attributes were set, which is distinct from an array
    // of empty dictionaries.
    mlir::ArrayAttr attrs = call.getArgAttrsAttr();
    return attrs ? show(attrs) : "-";
  }

  /// Every alloca of `func` is in its entry block.
  static bool allSlotsInEntry(mlir::LLVM::LLVMFuncOp func, unsigned count) {
    // The count has to match exactly. A position check alone would also pass for a function with
    // no slots at all.
    unsigned seen = 0;
    bool allEntry = true;
    func.walk([&](mlir::LLVM::AllocaOp alloca) {
      ++seen;
      allEntry &= alloca->getBlock() == &func.getBody().front();
    });
    return allEntry && seen == count;
  }
};

// Three i64 make 24 bytes, over the 16 that x86-64 passes in registers, so the callee gets a
// pointer to a copy.
TEST_F(CABICallHelperTest, BigStructArgumentTravelsByValue) {
  mlir::Type big = st({i(64), i(64), i(64)});
  Built built = build(getX86_64(), {big}, nullptr);
  EXPECT_EQ(show(built.prepared.funcType), "!llvm.func<void (ptr)>");
  EXPECT_FALSE(built.prepared.isSRet);
  ASSERT_EQ(built.call.getArgOperands().size(), 1u);
  // Null if the operand were the function's own argument, that is, if the struct had been passed
  // unchanged.
  auto slot =
      built.call.getArgOperands()[0].getDefiningOp<mlir::LLVM::AllocaOp>();
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot.getElemType(), big);
  // The copy is stored before the call.
  bool stored = false;
  for (mlir::Operation *user : slot->getUsers())
    if (auto store = mlir::dyn_cast<mlir::LLVM::StoreOp>(user))
      stored |= store.getValue() == built.caller.getArgument(0);
  EXPECT_TRUE(stored);
  EXPECT_EQ(argAttrs(built.call),
            "[{llvm.byval = !llvm.struct<(i64, i64, i64)>}]");
  // LLVM numbers unnamed values and blocks together: the argument is %0, the entry block takes 1,
  // and the slot is %2.
  EXPECT_EQ(llvmCall(*built.module),
            "call void @ext(ptr byval({ i64, i64, i64 }) %2)");
}

// Combines an sret result with a byval argument, so that the hidden pointer in front moves the
// byval struct from source position 1 to operand 2.
TEST_F(CABICallHelperTest, BigStructResultComesBackThroughAHiddenPointer) {
  mlir::Type big = st({i(64), i(64), i(64)});
  Built built = build(getX86_64(), {i(32), big}, big);
  EXPECT_EQ(show(built.prepared.funcType), "!llvm.func<void (ptr, i32, ptr)>");
  EXPECT_TRUE(built.prepared.isSRet);
  ASSERT_TRUE(built.prepared.args.sretSlot);
  EXPECT_EQ(built.call.getArgOperands()[0], built.prepared.args.sretSlot);
  EXPECT_EQ(built.call->getNumResults(), 0u);
  // Every later argument's attributes sit one place further on.
  EXPECT_EQ(argAttrs(built.call),
            "[{llvm.sret = !llvm.struct<(i64, i64, i64)>}, {}, "
            "{llvm.byval = !llvm.struct<(i64, i64, i64)>}]");
  // The callee writes the result into the slot, so the load must follow the call; an earlier one
  // would read memory not yet written.
  auto load = built.result.getDefiningOp<mlir::LLVM::LoadOp>();
  ASSERT_TRUE(load);
  EXPECT_EQ(load.getAddr(), built.prepared.args.sretSlot);
  EXPECT_TRUE(built.call->isBeforeInBlock(load));
  EXPECT_EQ(llvmCall(*built.module),
            "call void @ext(ptr sret({ i64, i64, i64 }) %4, i32 %0, ptr "
            "byval({ i64, i64, i64 }) %3)");
}

// The 12 bytes split into bytes 0 to 7 as an i64 and bytes 8 to 11 as an i32. Both are loaded from
// one slot and passed directly, so the call needs no argument attributes.
TEST_F(CABICallHelperTest, TwelveByteStructTravelsInTwoIntegerRegisters) {
  Built built = build(getX86_64(), {st({i(32), i(32), i(32)})}, nullptr);
  EXPECT_EQ(show(built.prepared.funcType), "!llvm.func<void (i64, i32)>");
  EXPECT_EQ(argAttrs(built.call), "-");
  mlir::OperandRange operands = built.call.getArgOperands();
  ASSERT_EQ(operands.size(), 2u);
  auto first = operands[0].getDefiningOp<mlir::LLVM::LoadOp>();
  auto second = operands[1].getDefiningOp<mlir::LLVM::LoadOp>();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.getType(), i(64));
  EXPECT_EQ(second.getType(), i(32));
  auto slot = first.getAddr().getDefiningOp<mlir::LLVM::AllocaOp>();
  ASSERT_TRUE(slot);
  // The slot has the type of the registers, not of the original three-field struct.
  EXPECT_EQ(show(slot.getElemType()), "!llvm.struct<(i64, i32)>");
  auto gep = second.getAddr().getDefiningOp<mlir::LLVM::GEPOp>();
  ASSERT_TRUE(gep);
  EXPECT_EQ(gep.getBase(), slot.getResult());
  // With i8 as element type the index counts bytes, so 8 is the offset of the second register.
  EXPECT_EQ(gep.getElemType(), i(8));
  EXPECT_EQ(gep.getRawConstantIndices(), llvm::ArrayRef<int32_t>{8});
  EXPECT_EQ(gep.getNoWrapFlags(), mlir::LLVM::GEPNoWrapFlags::inbounds);
}

TEST_F(CABICallHelperTest, SmallStructsTravelInOneRegister) {
  struct Case {
    mlir::Type type;
    const char *funcType;
    const char *reg;
  } cases[] = {
      // Three bytes in an i32: the register is wider than the struct.
      {st({i(8), i(8), i(8)}), "!llvm.func<i32 (i32)>", "i32"},
      {st({f32(), f32()}), "!llvm.func<f64 (f64)>", "f64"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(show(c.type));
    // The result travels in the same register as the argument and is read
    // back through a slot.
    Built built = build(getX86_64(), {c.type}, c.type);
    EXPECT_EQ(show(built.prepared.funcType), c.funcType);
    auto load =
        built.call.getArgOperands()[0].getDefiningOp<mlir::LLVM::LoadOp>();
    ASSERT_TRUE(load);
    EXPECT_EQ(show(load.getType()), c.reg);
    auto slot = load.getAddr().getDefiningOp<mlir::LLVM::AllocaOp>();
    ASSERT_TRUE(slot);
    // The slot has the register's type. For {i8, i8, i8} that gives four bytes, so loading the i32
    // stays inside the slot, where a slot of the struct's own three bytes would be too small.
    EXPECT_EQ(show(slot.getElemType()), c.reg);
    auto result = built.result.getDefiningOp<mlir::LLVM::LoadOp>();
    ASSERT_TRUE(result);
    EXPECT_EQ(result.getType(), c.type);
    auto resultSlot = result.getAddr().getDefiningOp<mlir::LLVM::AllocaOp>();
    ASSERT_TRUE(resultSlot);
    EXPECT_EQ(show(resultSlot.getElemType()), c.reg);
    // One slot for the argument and one for the result.
    EXPECT_TRUE(allSlotsInEntry(built.caller, 2));
  }
}

// Each eight-byte half gets its own register kind: the f64 a floating-point one, the i64 an
// integer one. The call returns both as a struct, whose parts are stored to a slot and loaded back
// as the original type.
TEST_F(CABICallHelperTest, TwoRegisterResultIsRebuiltThroughASlot) {
  mlir::Type pair = st({f64(), i(64)});
  Built built = build(getX86_64(), {}, pair);
  EXPECT_EQ(show(built.prepared.funcType), "!llvm.func<struct<(f64, i64)> ()>");
  EXPECT_FALSE(built.prepared.isSRet);
  auto load = built.result.getDefiningOp<mlir::LLVM::LoadOp>();
  ASSERT_TRUE(load);
  EXPECT_EQ(load.getType(), pair);
  auto slot = load.getAddr().getDefiningOp<mlir::LLVM::AllocaOp>();
  ASSERT_TRUE(slot);
  EXPECT_EQ(show(slot.getElemType()), "!llvm.struct<(f64, i64)>");
  // Register 0 is stored at the slot, register 1 eight bytes on.
  unsigned atStart = 0, atEight = 0;
  // The call has no arguments, so any store in this block must belong to rebuilding the result. A
  // store of something other than an extracted register fails the test.
  for (mlir::Operation &inner : *built.call->getBlock()) {
    auto store = mlir::dyn_cast<mlir::LLVM::StoreOp>(inner);
    if (!store)
      continue;
    auto extract = store.getValue().getDefiningOp<mlir::LLVM::ExtractValueOp>();
    ASSERT_TRUE(extract);
    EXPECT_EQ(extract.getContainer(), built.call.getResult());
    if (store.getAddr() == slot.getResult()) {
      EXPECT_EQ(extract.getPosition(), llvm::ArrayRef<int64_t>{0});
      ++atStart;
    } else if (auto gep = store.getAddr().getDefiningOp<mlir::LLVM::GEPOp>()) {
      EXPECT_EQ(extract.getPosition(), llvm::ArrayRef<int64_t>{1});
      EXPECT_EQ(gep.getRawConstantIndices(), llvm::ArrayRef<int32_t>{8});
      ++atEight;
    }
  }
  // Exact counts catch a register that is stored twice or not at all; the checks inside the loop
  // would pass with no store present.
  EXPECT_EQ(atStart, 1u);
  EXPECT_EQ(atEight, 1u);
}

// The first two types appear in the signature and the rest are covered by "...", but all five
// values are still operands. They are scalars, so each is passed as it stands.
TEST_F(CABICallHelperTest, VariadicCallListsOnlyTheFixedParameters) {
  Built built = build(getX86_64(), {ptr(), i(32), f64(), i(64), ptr()}, i(32),
                      /*numFixedArgs=*/2, /*isVarArg=*/true);
  EXPECT_EQ(show(built.prepared.funcType), "!llvm.func<i32 (ptr, i32, ...)>");
  EXPECT_EQ(built.call.getArgOperands().size(), 5u);
  for (unsigned k = 0; k < 5; ++k)
    EXPECT_EQ(built.call.getArgOperands()[k], built.caller.getArgument(k));
  EXPECT_EQ(built.result, built.call.getResult());
  // LLVM spells out the full function type for a variadic call. The arguments take %0 to %4 and
  // the entry block 5, which leaves %6 for the result.
  EXPECT_EQ(llvmCall(*built.module),
            "%6 = call i32 (ptr, i32, ...) @ext(ptr %0, i32 %1, double %2, "
            "i64 %3, ptr %4)");
}

// An alloca inside the loop would take new stack space on each iteration, freed only when the
// function returns. In the entry block a slot is allocated once and reused.
TEST_F(CABICallHelperTest, SlotsOfACallInALoopAreInTheEntryBlock) {
  mlir::Type big = st({i(64), i(64), i(64)});
  Built built = build(getX86_64(), {big, st({i(32), i(32), i(32)})}, big,
                      std::numeric_limits<size_t>::max(), false,
                      /*inLoop=*/true);
  // The result slot, the byval copy and the two-register slot.
  EXPECT_TRUE(allSlotsInEntry(built.caller, 3));
  // Only the stores and loads stay at the call.
  mlir::Block *loop = built.call->getBlock();
  // Guards the check above: if the call itself stood in the entry block, finding the slots there
  // would prove nothing about loops.
  EXPECT_NE(loop, &built.caller.getBody().front());
  unsigned stores = 0;
  for (mlir::Operation &inner : *loop)
    stores += mlir::isa<mlir::LLVM::StoreOp>(inner);
  // One store fills the byval copy and one the slot of the 12-byte struct. The result slot gets no
  // store here, as the callee writes it.
  EXPECT_EQ(stores, 2u);
}

// For these triples even the 24-byte struct stays a plain argument and a plain result: no pointer,
// attribute or slot appears, and the call's operand and result are used directly.
TEST_F(CABICallHelperTest, DefaultConventionPassesTypesUnchanged) {
  mlir::Type big = st({i(64), i(64), i(64)});
  for (llvm::StringRef triple :
       {"i386-unknown-linux-gnu", "riscv64-unknown-linux-gnu"}) {
    SCOPED_TRACE(triple.str());
    Built built = build(getTarget(triple, "e-m:e-p:64:64-i64:64-n32:64-S128"),
                        {big, i(32)}, big);
    EXPECT_EQ(show(built.prepared.funcType),
              "!llvm.func<struct<(i64, i64, i64)> (struct<(i64, i64, i64)>, "
              "i32)>");
    EXPECT_EQ(argAttrs(built.call), "-");
    EXPECT_EQ(built.call.getArgOperands()[0], built.caller.getArgument(0));
    EXPECT_EQ(built.result, built.call.getResult());
    EXPECT_TRUE(allSlotsInEntry(built.caller, 0));
  }
}

TEST_F(CABICallHelperTest, SkipOptionPassesBigStructsUnchangedOnX86_64) {
  Q::Testing::SkipCABICoercion skip;
  // An error while setting the option ends the test here, before a build whose outcome would say
  // nothing about the option.
  ASSERT_EQ(skip.errors, "");

  // The same struct becomes byval and sret on this target in the tests above, so the unchanged
  // signature below shows the effect of the option.
  mlir::Type big = st({i(64), i(64), i(64)});
  Built built = build(getX86_64(), {big}, big);
  EXPECT_EQ(show(built.prepared.funcType),
            "!llvm.func<struct<(i64, i64, i64)> (struct<(i64, i64, i64)>)>");
  EXPECT_FALSE(built.prepared.isSRet);
  EXPECT_EQ(argAttrs(built.call), "-");
  EXPECT_EQ(built.call.getArgOperands()[0], built.caller.getArgument(0));
  EXPECT_EQ(built.result, built.call.getResult());
  EXPECT_TRUE(allSlotsInEntry(built.caller, 0));
}

TEST_F(CABICallHelperTest, IndexArgumentsAreClassifiedAsTheirLLVMType) {
  // The classification starts from core types; the values are converted.
  Built built = build(getX86_64(), {i(64)}, nullptr);
  // A second helper is run by hand because `build` uses one type list for both the function and
  // the classification. Here they differ: the declared type is `index`, the value already an i64.
  POPToLLVMTypeConverter converter(getX86_64());
  CABICallHelper helper(converter, &context, built.call);
  mlir::OpBuilder b(built.call);
  PreparedCABICall prepared = helper.prepareCall(
      mlir::TypeRange{builder.getIndexType()}, built.caller.getArguments(),
      nullptr, builder.getUnknownLoc(), b);
  EXPECT_EQ(show(prepared.funcType), "!llvm.func<void (i64)>");
  // The value is passed through as it is, with no cast or slot in between.
  EXPECT_EQ(prepared.args.values[0], built.caller.getArgument(0));
}

} // namespace
