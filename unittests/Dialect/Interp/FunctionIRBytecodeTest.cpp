//===- FunctionIRBytecodeTest.cpp - Translating functions to bytecode -----===//

#include "InterpreterStandIns.h"

#include "mlir/IR/Builders.h"

#include <cstring>

namespace Q::Testing {
using ::Q::ErrorOrSuccess;
using ::Q::ErrorTreeOrSuccess;
using ::Q::InterpreterState;
using ::Q::ParametricInterpreterState;
using ::Q::TargetInfoAttr;
} // namespace Q::Testing

#include "TestInterpDialect.h.inc"

#define GET_OP_CLASSES
#include "TestInterpOps.h.inc"

#include "TestInterpDialect.cpp.inc"

#define GET_OP_CLASSES
#include "TestInterpOps.cpp.inc"

namespace Q::Testing {

// Defining GET_OP_LIST makes the generated include expand to just the comma-separated op classes,
// which become the template arguments of addOperations. The generated file undefines such macros
// after use, so every section needs its own define before the include.
void TestInterpDialect::initialize() {
  addOperations<
#define GET_OP_LIST
#include "TestInterpOps.cpp.inc"
      >();
}

namespace {

/// The sum of the operands and `base`, or an error for a non-integer.
ErrorTreeOrSuccess addOperands(mlir::Operation *op,
                               llvm::ArrayRef<mlir::Attribute> operands,
                               int64_t base, InterpreterState &state) {
  // Shared by the concrete and parametric hooks of both test operations. Results are mapped only
  // after the whole loop succeeds, so a non-integer operand leaves the operation without a mapped
  // result. With operands 3 and 3 and base 5 the sum is 11.
  int64_t sum = base;
  for (mlir::Attribute operand : operands) {
    auto integer = llvm::dyn_cast<mlir::IntegerAttr>(operand);
    // The error carries the operation's location but not its operand values; the evaluator adds
    // those when it wraps the error.
    if (!integer)
      return ErrorTree(op->getLoc(), Error("operand is not an integer"));
    // getInt() asserts a signless integer or index type, so the test functions pass plain i64
    // values.
    sum += integer.getInt();
  }
  // The sum takes the type of result 0, so the operation must have at least one result.
  state.mapResults({mlir::IntegerAttr::get(op->getResult(0).getType(), sum)});
  return SuccessType();
}

} // namespace

// The scale differs from the one set by parametric_compile (1 against 10), so the value computed
// later reveals which of the two hooks filled the payload.
ErrorOrSuccess PayloadOp::compile(Payload &payload, TargetInfoAttr) {
  payload.base = getBase();
  payload.scale = 1;
  return SuccessType();
}

// Ignores the operand attributes and the state; only the base attribute and the fixed scale of 10
// reach the payload. With base 5, parametric_interpret then starts its sum at 50 instead of 5.
ErrorOrSuccess PayloadOp::parametric_compile(Payload &payload, TargetInfoAttr,
                                             llvm::ArrayRef<mlir::Attribute>,
                                             ParametricInterpreterState &) {
  payload.base = getBase();
  payload.scale = 10;
  return SuccessType();
}

ErrorTreeOrSuccess
PayloadOp::interpret(llvm::ArrayRef<mlir::Attribute> operands,
                     const Payload &payload, InterpreterState &state) {
  // The base comes from the payload and not from the attribute, so a payload that was never filled
  // or was misplaced shows up as a wrong sum.
  return addOperands(*this, operands, payload.base * payload.scale, state);
}

ErrorTreeOrSuccess
PayloadOp::parametric_interpret(llvm::ArrayRef<mlir::Attribute> operands,
                                const Payload &payload,
                                ParametricInterpreterState &state) {
  return addOperands(*this, operands, payload.base * payload.scale, state);
}

ErrorTreeOrSuccess
IncrementOp::interpret(llvm::ArrayRef<mlir::Attribute> operands,
                       InterpreterState &state) {
  // There is no payload here: the constant 1 is the starting sum, so an operand of 11 gives 12.
  return addOperands(*this, operands, 1, state);
}

ErrorTreeOrSuccess
IncrementOp::parametric_interpret(llvm::ArrayRef<mlir::Attribute> operands,
                                  ParametricInterpreterState &state) {
  return addOperands(*this, operands, 1, state);
}

} // namespace Q::Testing

using namespace Q;
using namespace Q::Testing;

namespace {

/// Gives arith.addi a compile hook with a 16-byte payload that records the
/// operation's name length, or fails for the name "fail".
struct PayloadAddModel
    : BytecodeInterpreterOpInterface::ExternalModel<PayloadAddModel,
                                                    mlir::arith::AddIOp> {
  // Only the compile hook and the payload size are set; the interpret hooks are left alone, as
  // these tests translate additions without running them through this model.
  OpBytecodeGenerator getBytecodeGenerator(mlir::Operation *) const {
    OpBytecodeGenerator generator;
    generator.payloadSize = 16;
    generator.compile = [](mlir::Operation *op, void *payload,
                           TargetInfoAttr) -> ErrorOrSuccess {
      // The trigger is an attribute called fail on the operation, whatever its value. It is tested
      // before the payload is written.
      if (op->hasAttr("fail"))
        return Error("cannot prepare this addition");
      // The first word is a fixed pattern that shows the bytes arrived intact; the second depends
      // on the operation, which shows the hook was given the right one. Two 8-byte words fill
      // exactly the 16 bytes requested in payloadSize, so the two must change together.
      uint64_t words[2] = {0x1122334455667788u,
                           op->getName().getStringRef().size()};
      std::memcpy(payload, words, sizeof(words));
      return SuccessType();
    };
    return generator;
  }
};

// Translates functions of the module parsed by the test. The bytecode holds pointers to the
// operations, so that module has to stay alive while the records are inspected.
class FunctionIRBytecodeTest : public InterpreterTestBase {
protected:
  FunctionIRBytecode compileFunc(llvm::StringRef name) {
    ErrorTreeOr<FunctionIRBytecode> compiled =
        FunctionIRBytecode::compile(lookupFunc(name).getBody(), {});
    if (!compiled) {
      ADD_FAILURE() << compiled.getError()->getMessage().str();
      // ADD_FAILURE does not leave the function, and there is no bytecode to return, so the
      // process stops here after the message is reported.
      std::abort();
    }
    return compiled.takeValue();
  }

  // Takes a region instead of a function name so that a nested region can be translated on its
  // own. If translation unexpectedly succeeds, the check fails and the empty string also fails the
  // caller's message comparison.
  std::string compileError(mlir::Region &region) {
    ErrorTreeOr<FunctionIRBytecode> compiled =
        FunctionIRBytecode::compile(region, {});
    EXPECT_FALSE(compiled);
    if (compiled)
      return "";
    return compiled.getError()->getMessage().str();
  }

  /// The records of the body's block, following `nextOffset`.
  std::vector<const BytecodeOp *> bodyRecords(const FunctionIRBytecode &bc) {
    // The pointers refer to records inside `bc` and must not outlive it. The operation count comes
    // from the function named "f", so `bc` must be its translation. Nested operations are not
    // returned, since nextOffset steps over an operation's regions.
    std::vector<const BytecodeOp *> records;
    uint32_t offset = bc.getBody().firstOpOffset;
    size_t count = lookupFunc("f").getBody().front().getOperations().size();
    for (size_t i = 0; i < count; ++i) {
      records.push_back(&bc.getOpAt(offset));
      offset = records.back()->nextOffset;
    }
    return records;
  }
};

// The offsets follow from an 8-byte header plus 4 bytes per argument slot, rounded up to a
// multiple of 8. Three arguments take 8 + 12 = 20 bytes, so the first record starts at 24; one
// argument takes 12 and two take 16, so both give 16.
TEST_F(FunctionIRBytecodeTest, HeadersHoldArgumentsAndFirstRecordOffset) {
  struct Case {
    const char *signature;
    uint32_t numArgs;
    uint32_t firstOpOffset;
  } cases[] = {
      {"()", 0, 8},
      {"(%a: i64)", 1, 16},
      {"(%a: i64, %b: i64)", 2, 16},
      {"(%a: i64, %b: i64, %c: i64)", 3, 24},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.signature);
    parse(std::string("func.func @f") + c.signature + " { return }");
    FunctionIRBytecode bc = compileFunc("f");
    const BytecodeRegion &header = bc.getBody();
    EXPECT_EQ(header.numArgs, c.numArgs);
    EXPECT_EQ(header.firstOpOffset, c.firstOpOffset);
    for (uint32_t i = 0; i < c.numArgs; ++i)
      EXPECT_EQ(header.argSlots()[i], i);
    // The return has no results, so the arguments alone account for the slots.
    EXPECT_EQ(bc.getNumSlots(), c.numArgs);
    // The function body's header comes first in the buffer, which is why firstOpOffset above
    // equals the header's padded size.
    EXPECT_EQ(bc.lookupOffset(&lookupFunc("f").getBody()), 0u);
    // The return is the only record: the stand-in hooks are recorded.
    const BytecodeOp &ret = bc.getOpAt(header.firstOpOffset);
    EXPECT_TRUE(llvm::isa<mlir::func::ReturnOp>(ret.op));
    EXPECT_NE(ret.interpretFn, nullptr);
    EXPECT_NE(ret.parametricInterpretFn, nullptr);
  }
}

TEST_F(FunctionIRBytecodeTest, RecordSizeFollowsCompileHookAndPayload) {
  const char *text = R"(
    func.func @f(%a: i64, %b: i64) -> i64 {
      %c = arith.addi %a, %b : i64
      %d = arith.addi %c, %b : i64
      return %d : i64
    })";
  // Folded: no hook, 72 + 4 * 3 = 84 bytes, next record at 16 + 88.
  parse(text);
  {
    // The scope ends this bytecode before the same function is translated again with the hook
    // attached.
    FunctionIRBytecode bc = compileFunc("f");
    std::vector<const BytecodeOp *> records = bodyRecords(bc);
    EXPECT_EQ(records[0]->interpretFn, nullptr);
    EXPECT_EQ(records[0]->payloadOffset, 84u);
    EXPECT_EQ(bc.getBody().firstOpOffset, 16u);
    EXPECT_EQ(records[0]->nextOffset, 16u + 88u);
    // Arguments take slots 0 and 1, then each result takes the next free one: %c is 2 and %d is 3.
    // The second addition therefore reads {2, 1}.
    EXPECT_EQ(llvm::ArrayRef(records[0]->operandSlots(), 2),
              llvm::ArrayRef<uint32_t>({0, 1}));
    EXPECT_EQ(records[0]->resultSlots()[0], 2u);
    EXPECT_EQ(llvm::ArrayRef(records[1]->operandSlots(), 2),
              llvm::ArrayRef<uint32_t>({2, 1}));
    EXPECT_EQ(records[1]->resultSlots()[0], 3u);
    EXPECT_EQ(records[2]->operandSlots()[0], 3u);
    EXPECT_EQ(bc.getNumSlots(), 4u);
    // Operations without regions are not indexed.
    EXPECT_FALSE(bc.lookupOffset(records[0]->op));
  }

  // With a compile hook: 84 raised to 88, then a 16-byte payload: 104
  // bytes.
  mlir::arith::AddIOp::attachInterface<PayloadAddModel>(context);
  // The model is attached to the context's registered operation, so the function parsed earlier
  // picks it up without a new parse.
  FunctionIRBytecode bc = compileFunc("f");
  std::vector<const BytecodeOp *> records = bodyRecords(bc);
  EXPECT_EQ(records[0]->payloadOffset, 88u);
  EXPECT_EQ(records[0]->nextOffset, 16u + 104u);
  // Both additions have the same size: the first record spans 16 to 120 and the second 120 to 224.
  EXPECT_EQ(records[1]->nextOffset, 16u + 104u + 104u);
  for (const BytecodeOp *record : {records[0], records[1]}) {
    // This checks the real address and not just the offset, so the buffer's own start has to be
    // aligned as well.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->payload()) % 8, 0u);
    uint64_t words[2];
    std::memcpy(words, record->payload(), sizeof(words));
    EXPECT_EQ(words[0], 0x1122334455667788u);
    EXPECT_EQ(words[1], std::strlen("arith.addi"));
  }
}

TEST_F(FunctionIRBytecodeTest, NestedRegionsFollowTheirOperation) {
  parse(R"(
    func.func @f(%c: i1, %a: i64) -> i64 {
      %r = scf.if %c -> (i64) {
        %x = arith.addi %a, %a : i64
        scf.yield %x : i64
      } else {
        scf.yield %a : i64
      }
      %s = arith.addi %r, %a : i64
      return %s : i64
    })");
  FunctionIRBytecode bc = compileFunc("f");
  auto ifOp = *lookupFunc("f").getBody().getOps<mlir::scf::IfOp>().begin();
  std::optional<uint32_t> ifOffset = bc.lookupOffset(ifOp);
  std::optional<uint32_t> thenOffset = bc.lookupOffset(&ifOp.getThenRegion());
  std::optional<uint32_t> elseOffset = bc.lookupOffset(&ifOp.getElseRegion());
  ASSERT_TRUE(ifOffset && thenOffset && elseOffset);
  EXPECT_EQ(*ifOffset, bc.getBody().firstOpOffset);
  const BytecodeOp &ifRecord = bc.getOpAt(*ifOffset);
  // Pre-order: the if's record, its regions, then its successor.
  EXPECT_LT(*ifOffset, *thenOffset);
  EXPECT_LT(*thenOffset, *elseOffset);
  EXPECT_LT(*elseOffset, ifRecord.nextOffset);
  const BytecodeOp &after = bc.getOpAt(ifRecord.nextOffset);
  EXPECT_TRUE(llvm::isa<mlir::arith::AddIOp>(after.op));
  // The record reached through nextOffset is the if's direct successor in the block, not an
  // operation from one of its regions.
  EXPECT_EQ(after.op, ifOp->getNextNode());

  // Slots in pre-order: %c 0, %a 1, %r 2, %x 3, %s 4.
  EXPECT_EQ(ifRecord.resultSlots()[0], 2u);
  const BytecodeRegion &thenHeader = bc.getRegionAt(*thenOffset);
  EXPECT_EQ(thenHeader.numArgs, 0u);
  const BytecodeOp &inner = bc.getOpAt(thenHeader.firstOpOffset);
  // The if's result is numbered before its regions are entered, so %x follows %r. The else branch
  // defines no value, which leaves 4 for %s.
  EXPECT_EQ(inner.resultSlots()[0], 3u);
  const BytecodeOp &innerYield = bc.getOpAt(inner.nextOffset);
  EXPECT_EQ(innerYield.operandSlots()[0], 3u);
  EXPECT_EQ(after.operandSlots()[0], 2u);
  EXPECT_EQ(after.resultSlots()[0], 4u);
  EXPECT_EQ(bc.getNumSlots(), 5u);
  // The four entries are the function body, the if operation and its two regions; additions,
  // yields and the return add none.
  EXPECT_EQ(bc.getCfgIndices().size(), 4u);
}

TEST_F(FunctionIRBytecodeTest, EmptyNestedRegionHasAHeaderWithoutOperations) {
  parse(R"(
    func.func @f(%c: i1, %a: i64) -> i64 {
      scf.if %c {
        %x = arith.addi %a, %a : i64
      }
      return %a : i64
    })");
  FunctionIRBytecode bc = compileFunc("f");
  auto ifOp = *lookupFunc("f").getBody().getOps<mlir::scf::IfOp>().begin();
  // An scf.if written without an else still has an else region, but one with no blocks. Nested
  // regions like this are accepted, whereas a function body with no blocks is an error.
  std::optional<uint32_t> elseOffset = bc.lookupOffset(&ifOp.getElseRegion());
  ASSERT_TRUE(elseOffset);
  const BytecodeRegion &header = bc.getRegionAt(*elseOffset);
  EXPECT_EQ(header.numArgs, 0u);
  // kNoOffset marks that there is no first record, so a reader must test for it before calling
  // getOpAt.
  EXPECT_EQ(header.firstOpOffset, BytecodeRegion::kNoOffset);
  EXPECT_TRUE(llvm::isa<mlir::func::ReturnOp>(
      bc.getOpAt(bc.getOpAt(*bc.lookupOffset(ifOp)).nextOffset).op));
}

TEST_F(FunctionIRBytecodeTest, GrowthKeepsEveryOffsetValid) {
  // Each constant's record takes 80 bytes: 800 of them pass 32 KiB, 4000
  // pass 128 KiB.
  for (unsigned count : {800u, 4000u}) {
    SCOPED_TRACE(count);
    std::string text = "func.func @f() -> i64 {\n";
    for (unsigned i = 0; i < count; ++i)
      text += "  %c" + std::to_string(i) + " = arith.constant " +
              std::to_string(i) + " : i64\n";
    text += "  return %c" + std::to_string(count - 1) + " : i64\n}\n";
    parse(text);
    FunctionIRBytecode bc = compileFunc("f");
    // The comparison is strict because the region header and the return's record come on top of
    // the constants.
    EXPECT_GT(bc.getSize(), count * 80u);
    mlir::Block &block = lookupFunc("f").getBody().front();
    uint32_t offset = bc.getBody().firstOpOffset;
    uint32_t slot = 0;
    for (mlir::Operation &op : block) {
      const BytecodeOp &record = bc.getOpAt(offset);
      // Matching the operation pointer proves the offset still leads to the right record after the
      // buffer has grown. The assertion ends the walk before a wrong record's nextOffset could be
      // followed.
      ASSERT_EQ(record.op, &op);
      if (record.numResults)
        EXPECT_EQ(record.resultSlots()[0], slot++);
      offset = record.nextOffset;
    }
    // The last record's nextOffset points just past its end, so the walk must finish exactly at
    // the buffer's size, with no bytes left over.
    EXPECT_EQ(offset, bc.getSize());
  }
}

TEST_F(FunctionIRBytecodeTest, UntranslatableBodiesAreErrors) {
  parse(R"(
    func.func private @external(i64) -> i64
    func.func @branches(%c: i1) -> i64 {
      cf.cond_br %c, ^a, ^b
    ^a:
      %x = arith.constant 1 : i64
      return %x : i64
    ^b:
      %y = arith.constant 2 : i64
      return %y : i64
    }
    func.func @capture(%c: i1, %a: i64) -> i64 {
      %r = scf.if %c -> (i64) {
        %x = arith.addi %a, %a : i64
        scf.yield %x : i64
      } else {
        scf.yield %a : i64
      }
      return %r : i64
    })");
  EXPECT_EQ(compileError(lookupFunc("external").getBody()),
            "cannot translate a region with 0 blocks to bytecode; "
            "compile-time code must use structured control flow with "
            "single-block regions");
  EXPECT_EQ(compileError(lookupFunc("branches").getBody()),
            "cannot translate a region with 3 blocks to bytecode; "
            "compile-time code must use structured control flow with "
            "single-block regions");
  auto ifOp =
      *lookupFunc("capture").getBody().getOps<mlir::scf::IfOp>().begin();
  // The then region is translated alone here, so %a, an argument of the enclosing function, has no
  // slot. The same region translates without error as part of its whole function.
  EXPECT_EQ(compileError(ifOp.getThenRegion()),
            "operand #0 of 'arith.addi' is defined outside the function "
            "being translated; compile-time code cannot capture values of "
            "an enclosing function");
}

TEST_F(FunctionIRBytecodeTest, CompileHookFailureIsLocatedAtTheOperation) {
  parse(R"(
    func.func @f(%a: i64, %c: i1) -> i64 {
      %r = scf.if %c -> (i64) {
        %x = arith.addi %a, %a {fail} : i64 loc("inner.zarn":4:7)
        scf.yield %x : i64
      } else {
        scf.yield %a : i64
      }
      return %r : i64
    })");
  mlir::arith::AddIOp::attachInterface<PayloadAddModel>(context);
  ErrorTreeOr<FunctionIRBytecode> compiled =
      FunctionIRBytecode::compile(lookupFunc("f").getBody(), {});
  ASSERT_FALSE(compiled);
  const ErrorTree &error = *compiled.getError();
  EXPECT_EQ(error.getMessage(), "cannot prepare this addition");
  // The hook's error comes back unwrapped even though the addition sits inside a nested region: no
  // message from the enclosing if or function is added.
  EXPECT_TRUE(error.getChildren().empty());
  auto loc = llvm::dyn_cast<mlir::FileLineColLoc>(error.getLocation());
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc.getFilename(), "inner.zarn");
  EXPECT_EQ(loc.getLine(), 4u);
}

TEST_F(FunctionIRBytecodeTest, DelegateTraitsGiveHooksAndPayloads) {
  // The dialect must be loaded before parsing, or the parser would reject the test_interp
  // operations as unregistered.
  context.getOrLoadDialect<TestInterpDialect>();
  parse(R"(
    func.func @f(%a: i64) -> i64 {
      %p = "test_interp.payload"(%a, %a) {base = 5 : i64} : (i64, i64) -> i64
      %r = "test_interp.increment"(%p) : (i64) -> i64
      return %r : i64
    })");
  mlir::Block &body = lookupFunc("f").getBody().front();
  OpBytecodeGenerator payload = getBytecodeGenerator(&body.front());
  EXPECT_EQ(payload.payloadSize, sizeof(PayloadOp::Payload));
  EXPECT_TRUE(payload.compile && payload.interpret &&
              payload.parametric_compile && payload.parametric_interpret);
  OpBytecodeGenerator delegate =
      getBytecodeGenerator(body.front().getNextNode());
  EXPECT_EQ(delegate.payloadSize, 0u);
  // The increment operation defines no compile hooks, so these stay empty and no payload is
  // reserved.
  EXPECT_FALSE(delegate.compile || delegate.parametric_compile);
  EXPECT_TRUE(delegate.interpret && delegate.parametric_interpret);

  // Translation fills the payload at an aligned offset.
  FunctionIRBytecode bc = compileFunc("f");
  const BytecodeOp &record = bc.getOpAt(bc.getBody().firstOpOffset);
  // Two operands and one result end the slots at 84, which is raised to 88 for the payload.
  EXPECT_EQ(record.payloadOffset, 88u);
  PayloadOp::Payload stored;
  std::memcpy(&stored, record.payload(), sizeof(stored));
  EXPECT_EQ(stored.base, 5);
  // A scale of 1 shows that translation ran compile and not parametric_compile.
  EXPECT_EQ(stored.scale, 1);

  // Both interpreters run the hooks: 2 * 3 + base, plus one.
  StubBytecodeCache cache;
  TestBytecodeEvaluator concrete(*module, target, cache);
  auto ran = concrete.executeRegion(lookupFunc("f").getBody(), {i64(3)});
  ASSERT_TRUE(ran);
  // The payload operation gives 3 + 3 + 5 * 1 = 11 and the increment makes it 12.
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{12});

  TestParametricEvaluator parametric(*module, target, 10);
  parametric.openCallScopes();
  ran = parametric.executeRegion(lookupFunc("f").getBody(), {i64(3)});
  ASSERT_TRUE(ran);
  // Here parametric_compile set the scale to 10, so the result is 3 + 3 + 5 * 10 = 56, plus one.
  EXPECT_EQ(toIntegers(*ran), std::vector<int64_t>{57});

  // A hook's error is wrapped with the operation and its operand values.
  ran = concrete.executeRegion(lookupFunc("f").getBody(),
                               {mlir::UnitAttr::get(&context)});
  ASSERT_FALSE(ran);
  // Messages run from the outermost frame to the cause. Unit appears twice because %a is passed as
  // both operands, although addOperands already stops at the first.
  EXPECT_EQ(traceMessages(*ran.getError()),
            (std::vector<std::string>{
                "failed to interpret function @f",
                "failed to interpret operation test_interp.payload{base: 5 : "
                "i64}(unit, unit)",
                "operand is not an integer"}));
}

} // namespace
