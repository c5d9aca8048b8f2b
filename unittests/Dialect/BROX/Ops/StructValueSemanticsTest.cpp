//===- StructValueSemanticsTest.cpp - Struct and variant ops at comptime --===//
//
// The struct and variant operations in the two compile-time interpreters:
// whole functions run through the module's bytecode and parametric
// evaluators, and the failures of the hooks called on one operation.
//
//===----------------------------------------------------------------------===//

#include "BROX/Evaluation/ModuleBytecodeCache.h"
#include "BROX/Evaluation/ModuleConcreteEvaluator.h"
#include "BROX/Evaluation/ModuleEvaluator.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/InterpreterStandIns.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::Testing;

namespace {

// Parses one textual IR module for each test and checks what its functions and single operations
// evaluate to. Most functions run whole on attribute arguments, and their result attributes are
// compared by equality. @ops is not run: its operations are picked by location name, so that a
// hook can be called with operands chosen by hand, including ones its static types would not
// allow. Function names and loc names are thus lookup keys of the tests. Each test makes its own
// evaluators over the fixture's module, symbol tables and target; the bytecode ones also take the
// fixture's cache.
constexpr llvm::StringLiteral kProgram = R"(
  func.func @gep(%p: !brox.pointer<!brox.struct<(i8, i64, i32)>>)
      -> (!brox.pointer<i8>, !brox.pointer<i64>, !brox.pointer<i32>) {
    %f0 = brox.struct.gep %p[0] : <!brox.struct<(i8, i64, i32)>>
    %f1 = brox.struct.gep %p[1] : <!brox.struct<(i8, i64, i32)>>
    %f2 = brox.struct.gep %p[2] : <!brox.struct<(i8, i64, i32)>>
    return %f0, %f1, %f2 : !brox.pointer<i8>, !brox.pointer<i64>, !brox.pointer<i32>
  }
  func.func @fields(%p: !brox.pointer<!brox.struct<(i8, i64, i32)>>) -> !brox.struct<(i8, i64, i32)> {
    %f0 = brox.struct.gep %p[0] : <!brox.struct<(i8, i64, i32)>>
    %f1 = brox.struct.gep %p[1] : <!brox.struct<(i8, i64, i32)>>
    %f2 = brox.struct.gep %p[2] : <!brox.struct<(i8, i64, i32)>>
    %ps = brox.struct.create(%f0, %f1, %f2) : !brox.struct<(!brox.pointer<i8>, !brox.pointer<i64>, !brox.pointer<i32>)>
    %l = brox.struct.load_indirect %ps : <(!brox.pointer<i8>, !brox.pointer<i64>, !brox.pointer<i32>)>
    return %l : !brox.struct<(i8, i64, i32)>
  }
  func.func @gep_first(%p: !brox.pointer<!brox.struct<(i32, i64)>>) -> !brox.pointer<i32> {
    %f = brox.struct.gep %p[0] : <!brox.struct<(i32, i64)>>
    return %f : !brox.pointer<i32>
  }
  func.func @gep_scalar(%p: !brox.pointer<i32>) -> !brox.pointer<i32> {
    %f = brox.struct.gep %p[0] : <i32> -> <i32>
    return %f : !brox.pointer<i32>
  }
  func.func @values(%a: i32, %b: i64, %c: i64) -> (!brox.struct<(i32, i64)>, i64, !brox.scalar<bool>, i64) {
    %s = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
    %r = brox.struct.replace %c, %s[1] : !brox.struct<(i32, i64)>
    %e = brox.struct.extract %s[1] : <(i32, i64)>
    %v = brox.variant.create %c, 1 : <i32, i64>
    %i = brox.variant.is %v, 1 : <i32, i64>
    %g = brox.variant.get %v, 1 : <i32, i64>
    return %r, %e, %i, %g : !brox.struct<(i32, i64)>, i64, !brox.scalar<bool>, i64
  }
  func.func @load(%s: !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>) -> !brox.struct<(i32, i64)> {
    %l = brox.struct.load_indirect %s : <(!brox.pointer<i32>, !brox.pointer<i64>)>
    return %l : !brox.struct<(i32, i64)>
  }
  func.func @get_other(%v: !brox.variant<i32, i32>) -> i32 {
    %g = brox.variant.get %v, 0 : <i32, i32>
    return %g : i32
  }
  func.func @ops(%p: !brox.pointer<!brox.struct<L>>, %i: !brox.pointer<i32>,
                 %s: !brox.struct<(i32, i64)>, %ps: !brox.struct<L>,
                 %v: !brox.variant<i32, i32>, %a: i32,
                 %q: !brox.pointer<!brox.struct<(!brox.param<T>, i32)>>,
                 %t: !brox.pointer<!brox.struct<(!brox.param<T>)>>,
                 %lp: !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>,
                 %pk: !brox.struct<L isParamPack>) {
    %wide = brox.struct.gep %p[4294967296] : <!brox.struct<L>> -> <i8> loc("wide")
    %minus = brox.struct.gep %p[-1] : <!brox.struct<L>> -> <i8> loc("minus")
    %scalar_wide = brox.struct.gep %i[4294967296] : <i32> -> <i32> loc("scalar_wide")
    %scalar_one = brox.struct.gep %i[1] : <i32> -> <i32> loc("scalar_one")
    %param = brox.struct.gep %p[N] : <!brox.struct<L>> -> <i8> loc("param")
    %no_size = brox.struct.gep %q[1] : <!brox.struct<(!brox.param<T>, i32)>> loc("no_size")
    %no_align = brox.struct.gep %t[0] : <!brox.struct<(!brox.param<T>)>> loc("no_align")
    %xn = brox.struct.extract %s[N] : <(i32, i64)> loc("xn")
    %xm = brox.struct.extract %ps[-1] : <L> loc("xm")
    %create = brox.struct.create(%a, %a) : !brox.struct<(i32, i32)> loc("create")
    %replace = brox.struct.replace %a, %s[0] : !brox.struct<(i32, i64)> loc("replace")
    %vc = brox.variant.create %a, 1 : <i32, i32> loc("vc")
    %vg = brox.variant.get %v, 0 : <i32, i32> loc("vg")
    %load = brox.struct.load_indirect %lp : <(!brox.pointer<i32>, !brox.pointer<i64>)> loc("load")
    %load_pack = brox.struct.load_indirect %pk : <L isParamPack> loc("load_pack")
    return
  }
)";

// GoogleTest constructs a new fixture for each test, so the parsed module, the symbol tables and
// the cache do not outlive one test.
class StructValueSemanticsTest : public InterpreterTestBase {
protected:
  // Bases are constructed before members and members before the body: the cache is built from
  // `target` first, and the program is parsed after that.
  StructValueSemanticsTest() : cache(target) { parse(kProgram); }

  // Joins the whole trace into one line, so a failed run shows its outer and inner messages
  // together.
  static std::string describe(const ErrorTree &error) {
    return llvm::join(traceMessages(error), " / ");
  }

  // Runs a function and gives its results, or records a test failure and gives nothing. The
  // failure is not fatal here, so callers must assert on the optional before they read it.
  std::optional<llvm::SmallVector<Attribute, 6>>
  runBytecode(ModuleConcreteEvaluator &evaluator, StringRef name,
              ArrayRef<Attribute> args) {
    auto ran = evaluator.interpretFunction(lookupFunc(name).getBody(), args);
    std::optional<llvm::SmallVector<Attribute, 6>> results;
    // The results are moved out, or the error is taken and described, before the executor is reset
    // below.
    if (ran)
      results = std::move(*ran);
    else
      ADD_FAILURE() << describe(evaluator.addStackTrace(ran.takeError()));
    // Reached on success and on failure alike, so one evaluator can run several functions in a
    // row, as the layout test does with three.
    evaluator.resetExecutor();
    return results;
  }

  // The parametric counterpart of runBytecode, with the same contract for callers. It does not
  // reset the evaluator; each caller here uses a new one for a single run.
  std::optional<llvm::SmallVector<Attribute, 6>>
  runParametric(ModuleEvaluator &evaluator, StringRef name,
                ArrayRef<Attribute> args) {
    // The scopes must be opened before the region is executed; interpretFunction in the bytecode
    // runner is called without such a step.
    evaluator.openCallScopes(nullptr, {});
    auto ran = evaluator.executeRegion(lookupFunc(name).getBody(), args);
    if (!ran) {
      ADD_FAILURE() << describe(*ran.getError());
      return std::nullopt;
    }
    return std::move(*ran);
  }

  /// The operation of @ops located at `name`.
  Operation *opNamed(StringRef name) {
    // Stays null if no operation matches. The walk does not stop at a match, so with a repeated
    // name the last one would win: keep the loc names in @ops unique.
    Operation *found = nullptr;
    lookupFunc("ops").walk([&](Operation *op) {
      // Only a location that is itself a NameLoc counts; operations without a loc(...) name are
      // passed over.
      if (auto loc = dyn_cast<NameLoc>(op->getLoc());
          loc && loc.getName() == name)
        found = op;
    });
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_TRUE(found) << name.str();
    return found;
  }

  Type type(StringRef text) { return parseType(text, &context); }
  // The text must parse to an attribute that has a type, such as "1 : i8"; the cast does not
  // accept a failed parse.
  TypedAttr attr(StringRef text) {
    return cast<TypedAttr>(parseAttribute(text, &context));
  }
  // `pointerType` is the full type of the pointer, "!brox.pointer<i8>", and not its pointee "i8".
  PointerAttr pointer(int64_t address, StringRef pointerType) {
    return PointerAttr::get(address, type(pointerType));
  }

  /// The message of the one error a hook gives, or the empty text.
  static std::string errorOf(ErrorTreeOrSuccess result) {
    // A true result means success. The empty text then differs from the message a test expects, so
    // a hook that wrongly succeeds still fails the comparison.
    if (result)
      return "";
    return result.takeError().getMessage().str();
  }

  SymbolTableCollection symbolTables;
  // Handed to every bytecode evaluator of a test; in the table of failures, the evaluators of all
  // rows are built over this one cache.
  ModuleBytecodeCache cache;
};

TEST_F(StructValueSemanticsTest, FieldAddressesFollowTheTargetLayout) {
  // A byte at 0, an eight-byte field rounded up to 8, a four-byte field
  // after it at 16.
  const int64_t base = 4096;
  // Nothing is allocated at 4096: the functions run here only compute addresses and do not load
  // through them.
  PointerAttr container =
      pointer(base, "!brox.pointer<!brox.struct<(i8, i64, i32)>>");
  // The pointer types are part of the comparison, so a right address with the wrong field type
  // fails too.
  llvm::SmallVector<Attribute> expected = {
      pointer(base, "!brox.pointer<i8>"),
      pointer(base + 8, "!brox.pointer<i64>"),
      pointer(base + 16, "!brox.pointer<i32>")};
  {
    ModuleConcreteEvaluator evaluator(*module, symbolTables, target, cache);
    auto ran = runBytecode(evaluator, "gep", {container});
    ASSERT_TRUE(ran);
    EXPECT_EQ(llvm::ArrayRef<Attribute>(*ran), llvm::ArrayRef(expected));
    // Field 0 of a struct has the address of the struct, and only the pointer type changes.
    ran =
        runBytecode(evaluator, "gep_first",
                    {pointer(base, "!brox.pointer<!brox.struct<(i32, i64)>>")});
    ASSERT_TRUE(ran);
    EXPECT_EQ((*ran)[0], pointer(base, "!brox.pointer<i32>"));
    // A pointer to something else than a struct has itself as field 0.
    ran = runBytecode(evaluator, "gep_scalar",
                      {pointer(base, "!brox.pointer<i32>")});
    ASSERT_TRUE(ran);
    EXPECT_EQ((*ran)[0], pointer(base, "!brox.pointer<i32>"));
  }
}

// 1, 2 and 3 written at offsets 0, 8 and 16 are read back through the field
// addresses of a struct of an i8, an i64 and an i32.
TEST_F(StructValueSemanticsTest, FieldAddressesReachTheFieldsInMemory) {
  // Generic, because the two evaluators are unrelated types to this test. An ASSERT that fails
  // inside returns from the lambda only, so the other interpreter is still tried.
  auto run = [&](auto &evaluator, auto &&runner) {
    // The fields end at 16 + 4 = 20, which rounds up to 24 for the alignment of 8 that the i64
    // needs.
    auto base = evaluator.allocateHeapMemory(24, 8);
    ASSERT_TRUE(base);
    ASSERT_TRUE(evaluator.writeAttributeToMemory(*base, attr("1 : i8")));
    // Offsets are written out by hand, so the memory is filled without the address computation
    // under test. Bytes 1 to 7 are padding and stay unwritten.
    ASSERT_TRUE(evaluator.writeAttributeToMemory(*base + 8, attr("2 : i64")));
    ASSERT_TRUE(evaluator.writeAttributeToMemory(*base + 16, attr("3 : i32")));
    auto ran = runner(evaluator, "fields",
                      {pointer(*base, "!brox.pointer<!brox.struct<(i8, i64, "
                                      "i32)>>")});
    ASSERT_TRUE(ran);
    EXPECT_EQ((*ran)[0], attr("#brox.struct<1, 2, 3> : !brox.struct<(i8, "
                              "i64, i32)>"));
  };
  {
    // The enclosing block ends this trace, so failures of the parametric run below are not
    // labelled as bytecode ones.
    SCOPED_TRACE("bytecode");
    ModuleConcreteEvaluator evaluator(*module, symbolTables, target, cache);
    run(evaluator, [&](auto &e, StringRef name, ArrayRef<Attribute> args) {
      return runBytecode(e, name, args);
    });
  }
  SCOPED_TRACE("parametric");
  ModuleEvaluator evaluator(*module, symbolTables, target, 100);
  run(evaluator, [&](auto &e, StringRef name, ArrayRef<Attribute> args) {
    return runParametric(e, name, args);
  });
}

TEST_F(StructValueSemanticsTest, ValueOperationsRunInBothInterpreters) {
  // These become %a, %b and %c of @values: 7 and 9 build the struct, and 5 is both the replacement
  // and the variant's value.
  llvm::SmallVector<Attribute> args = {attr("7 : i32"), attr("9 : i64"),
                                       attr("5 : i64")};
  // Replacing field 1 of (7, 9) by 5 gives (7, 5). The extract reads %s, the struct from before
  // the replacement, so it gives 9. The variant is created with 5 as alternative 1, so the test
  // for 1 is true and the get returns 5.
  llvm::SmallVector<Attribute> expected = {
      attr("#brox.struct<7, 5> : !brox.struct<(i32, i64)>"), attr("9 : i64"),
      SIMDAttr::getScalarBool(&context, true), attr("5 : i64")};
  {
    ModuleConcreteEvaluator evaluator(*module, symbolTables, target, cache);
    auto ran = runBytecode(evaluator, "values", args);
    ASSERT_TRUE(ran);
    EXPECT_EQ(llvm::ArrayRef<Attribute>(*ran), llvm::ArrayRef(expected));
  }
  ModuleEvaluator evaluator(*module, symbolTables, target, 100);
  auto ran = runParametric(evaluator, "values", args);
  ASSERT_TRUE(ran);
  EXPECT_EQ(llvm::ArrayRef<Attribute>(*ran), llvm::ArrayRef(expected));
}

TEST_F(StructValueSemanticsTest, IndirectLoadsReadEveryPointer) {
  ModuleConcreteEvaluator evaluator(*module, symbolTables, target, cache);
  // Two separate allocations, so the right result needs each pointer to be followed; reading one
  // block from the first pointer would not do.
  auto first = evaluator.allocateHeapMemory(4, 4);
  auto second = evaluator.allocateHeapMemory(8, 8);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(evaluator.writeAttributeToMemory(*first, attr("11 : i32")));
  ASSERT_TRUE(evaluator.writeAttributeToMemory(*second, attr("-3 : i64")));
  // The argument is a struct whose elements are the pointers; the result is a struct of what they
  // point to.
  TypedAttr pointers = StructAttr::get(
      {pointer(*first, "!brox.pointer<i32>"),
       pointer(*second, "!brox.pointer<i64>")},
      cast<StructType>(
          type("!brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>")));
  auto ran =
      evaluator.interpretFunction(lookupFunc("load").getBody(), {pointers});
  ASSERT_TRUE(ran) << describe(*ran.getError());
  EXPECT_EQ((*ran)[0], attr("#brox.struct<11, -3> : !brox.struct<(i32, i64)>"));
  // The reset comes last, after the results have been compared.
  evaluator.resetExecutor();
}

TEST_F(StructValueSemanticsTest, AlternativeOtherThanTheHeldOneIsNotRead) {
  // Both alternatives are i32, so the type cannot tell them apart. The variant holds 7 as
  // alternative 1 and @get_other asks for 0: returning 7 would be wrong although its type fits.
  Attribute held = attr("#brox.variant<:i32 7, 1> : !brox.variant<i32, i32>");
  ModuleConcreteEvaluator bytecode(*module, symbolTables, target, cache);
  // Called directly, since runBytecode would record the expected failure as a failure of the test.
  auto ran =
      bytecode.interpretFunction(lookupFunc("get_other").getBody(), {held});
  ASSERT_FALSE(ran);
  // The fold fallback finds no fold: the run fails at the operation.
  std::vector<std::string> trace = traceMessages(*ran.getError());
  // Only the start of the last trace message is compared; the text after the operation name is
  // left open.
  EXPECT_TRUE(llvm::StringRef(trace.back())
                  .starts_with("failed to fold operation brox.variant.get"))
      << describe(*ran.getError());
  bytecode.resetExecutor();
  ModuleEvaluator parametric(*module, symbolTables, target, 100);
  // Here the hook is called on the single operation, so its own message is seen and not that of a
  // surrounding run.
  EXPECT_EQ(errorOf(cast<VariantGetOp>(opNamed("vg"))
                        .parametric_interpret({held}, parametric)),
            "input ill formed");
}

// One row of the table: a hook call that must fail. An operation may appear in several rows, with
// other operands or the other interpreter.
struct FailureCase {
  // The loc name of an operation in @ops, resolved by opNamed.
  const char *op;
  /// Operand values, parsed; "null" is a missing value, "ptr:<type>" a
  /// pointer of that type at address 64.
  std::vector<const char *> operands;
  // True calls parametric_interpret, false calls interpret.
  bool parametric;
  // Null accepts whatever message comes, as long as it is not empty.
  const char *message;
};

TEST_F(StructValueSemanticsTest, HooksFailWithTheirMessages) {
  // The index of "wide" is 2^32, whose low 32 bits are 0, so truncation would wrongly select field
  // 0. The index -1 of "xm" appears in its message as the unsigned 64-bit value 2^64 - 1. Some
  // operands contradict the static type on purpose, such as an i32 given to "load": hooks are
  // called directly with them and must report an error.
  const FailureCase cases[] = {
      // Field numbers are 32 bits: wider ones are out of bounds, not
      // truncated to field 0.
      {"wide",
       {"ptr:!brox.pointer<!brox.struct<(i8, i64)>>"},
       true,
       "struct field index out of bounds"},
      {"minus",
       {"ptr:!brox.pointer<!brox.struct<(i8, i64)>>"},
       true,
       "struct field index out of bounds"},
      {"scalar_wide",
       {"ptr:!brox.pointer<i32>"},
       false,
       "struct field index out of bounds"},
      {"scalar_one",
       {"ptr:!brox.pointer<i32>"},
       false,
       "struct field index out of bounds"},
      // The bytecode interpreter reads the static pointee, unresolved here.
      {"wide",
       {"ptr:!brox.pointer<!brox.struct<L>>"},
       false,
       "struct field index out of bounds"},
      {"param",
       {"ptr:!brox.pointer<!brox.struct<L>>"},
       false,
       "non-constant inputs"},
      {"param", {"3 : i32"}, false, "non-constant inputs"},
      {"no_size",
       {"ptr:!brox.pointer<!brox.struct<(!brox.param<T>, i32)>>"},
       false,
       "failed to get size/alignment for struct element type"},
      {"no_align",
       {"ptr:!brox.pointer<!brox.struct<(!brox.param<T>)>>"},
       false,
       "failed to get alignment for struct target element type"},
      {"xn",
       {"#brox.struct<7, 9> : !brox.struct<(i32, i64)>"},
       true,
       "cannot resolve parametric index '#brox.param.decl.ref<\"N\"> : "
       "index' to a constant"},
      {"xm",
       {"#brox.struct<7, 9> : !brox.struct<(i32, i64)>"},
       true,
       "struct extract index 18446744073709551615 is out of bounds for "
       "struct with 2 elements"},
      {"xm",
       {"#brox.unknown : !brox.struct<L>"},
       true,
       "cannot extract from unresolved struct type"},
      {"create",
       {"7 : i32", "null"},
       true,
       "can't interpret POP::StructCreateOp"},
      {"replace", {"7 : i32", "null"}, true, "input ill formed"},
      {"vc", {"null"}, true, "cannot interpret brox.variant.create"},
      {"vg", {"5 : i32"}, true, "input ill formed"},
      {"load", {"5 : i32"}, false, "non-constant inputs"},
      {"load", {"5 : i32"}, true, "non-constant inputs"},
      {"load_pack",
       {"#brox.struct<> : !brox.struct<()>"},
       true,
       "unknown type list"},
      // Unloaded memory is the read's own failure.
      {"load",
       {"#brox.struct<#interp.pointer<0> : !brox.pointer<i32>, "
        "#interp.pointer<0> : "
        "!brox.pointer<i64>> : !brox.struct<(!brox.pointer<i32>, "
        "!brox.pointer<i64>)>"},
       false,
       nullptr},
  };
  for (const FailureCase &c : cases) {
    // Rows without the suffix are bytecode rows.
    SCOPED_TRACE(std::string(c.op) + (c.parametric ? " parametric" : ""));
    Operation *op = opNamed(c.op);
    // Ends the whole test, not just this row, since the loop is in the test body.
    ASSERT_TRUE(op);
    llvm::SmallVector<Attribute> operands;
    // `text` is a copy, so stripping its prefix leaves the table alone. consume_front changes it
    // only on a match, and the last branch therefore parses the full text.
    for (llvm::StringRef text : c.operands) {
      if (text == "null")
        operands.push_back({});
      else if (text.consume_front("ptr:"))
        operands.push_back(pointer(64, text));
      else
        operands.push_back(attr(text));
    }
    // New evaluators for each row, so nothing left by one failed call can affect the next. Both
    // are built although a row uses one.
    ModuleConcreteEvaluator bytecode(*module, symbolTables, target, cache);
    ModuleEvaluator parametric(*module, symbolTables, target, 100);
    // The hooks are called on the concrete operation classes, hence the switch. A row with another
    // kind of operation needs its class added to the Case list.
    ErrorTreeOrSuccess result =
        llvm::TypeSwitch<Operation *, ErrorTreeOrSuccess>(op)
            .Case<StructGEPOp, StructExtractOp, StructCreateOp, StructReplaceOp,
                  VariantCreateOp, VariantGetOp, StructLoadIndirectOp>(
                [&](auto typed) {
                  if (c.parametric)
                    return typed.parametric_interpret(operands, parametric);
                  return typed.interpret(operands, bytecode);
                })
            .Default([](Operation *) -> ErrorTreeOrSuccess {
              // Success is the wrong answer for each row, so an operation class missing from the
              // list trips the assertion below and does not pass unnoticed.
              return SuccessType();
            });
    ASSERT_FALSE(result);
    ErrorTree error = result.takeError();
    // The error must carry the location of the operation itself, which is the loc name the row was
    // found by.
    EXPECT_EQ(error.getLocation(), op->getLoc());
    if (c.message)
      EXPECT_EQ(error.getMessage().str(), c.message);
    else
      EXPECT_FALSE(error.getMessage().empty());
  }
}

TEST_F(StructValueSemanticsTest, IndirectLoadNeedsOnePointerPerElement) {
  ModuleConcreteEvaluator evaluator(*module, symbolTables, target, cache);
  // 16 bytes hold an i32 at 0 and an i64 at 8, and the third pointer repeats the first. All
  // addresses lie inside the block, so only the number of pointers is wrong.
  auto memory = evaluator.allocateHeapMemory(16, 8);
  ASSERT_TRUE(memory);
  // Three pointers for a struct of two elements.
  TypedAttr pointers = StructAttr::get(
      {pointer(*memory, "!brox.pointer<i32>"),
       pointer(*memory + 8, "!brox.pointer<i64>"),
       pointer(*memory, "!brox.pointer<i32>")},
      cast<StructType>(type("!brox.struct<(!brox.pointer<i32>, "
                            "!brox.pointer<i64>, !brox.pointer<i32>)>")));
  // Statically this operation loads two pointers; the third exists only in the operand value
  // passed to the hook.
  auto load = cast<StructLoadIndirectOp>(opNamed("load"));
  EXPECT_EQ(errorOf(load.interpret({pointers}, evaluator)),
            "struct of 3 pointers cannot be loaded as a struct of 2 elements; "
            "give one pointer per element");
  ModuleEvaluator parametric(*module, symbolTables, target, 100);
  // The addresses come from the other evaluator's memory. The same message is expected, so the
  // count has to be checked before any pointer is read.
  EXPECT_EQ(errorOf(load.parametric_interpret({pointers}, parametric)),
            "struct of 3 pointers cannot be loaded as a struct of 2 elements; "
            "give one pointer per element");
}

} // namespace
