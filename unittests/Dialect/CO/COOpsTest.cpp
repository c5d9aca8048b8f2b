//===- COOpsTest.cpp ------------------------------------------------------===//
//
// What the framework sees of the co operations: their property hooks, their
// effects and speculation, the call and generator-user interfaces, the
// builders, the number of a suspension point, and the reasons the await
// fusion gives when it leaves an await alone.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/CO/IR/CODialect.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Parser/Parser.h"

#include "IR/Support/BytecodeReading.h"
#include "TestUtils/DialectTestFixture.h"
#include "TestUtils/TableBytecodeReader.h"
#include "TestUtils/TableBytecodeWriter.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::Testing;
using namespace Q::BROX;
using namespace Q::BROX::CO;

namespace {

// Looks at the co operations through MLIR's generic hooks and interfaces instead of through a
// pass. The fixture keeps one context with the dialects loaded, and its helpers parse a module,
// find an operation in it and make callee constants; most tests then run a table of cases over
// them. `kEveryOp` serves both the effects test and the truncation test. The fusion tests call
// `AwaitOp::canonicalize` directly on one await and collect, through a rewriter listener, the
// reasons for a refusal. The last test makes its own context, because it needs one that lacks the
// inliner.
constexpr llvm::StringLiteral kRaising =
    "(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) "
    "throws|async -> i1";

class COOpsTest : public ::testing::Test {
protected:
  // The system's registry brings the body inliner the fusion needs.
  COOpsTest() : context(getSystemDialects(), MLIRContext::Threading::DISABLED) {
    // Several tests create operations by name or build attributes before any text is parsed, and
    // that needs the dialects loaded; the parser would load only what its text mentions.
    context.loadAllAvailableDialects();
    // The texts use `test.func`, `test.value` and `test.end`, which no dialect defines. They
    // supply values of any type, and the parser would refuse them without this.
    context.allowUnregisteredDialects();
  }

  // A failed parse is recorded here but does not stop the caller, which receives a null module.
  // The tests therefore assert on the result before they use it.
  OwningOpRef<ModuleOp> parse(llvm::StringRef text) {
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module) << text.str();
    return module;
  }

  // The walk goes on to the end of the module and the guard keeps the earliest match. Nested
  // operations are visited before the one that holds them, so "first" follows that order. Without
  // a match the result is null and the test is marked failed.
  template <typename OpT> static OpT first(ModuleOp module) {
    OpT found;
    module.walk([&](OpT op) {
      if (!found)
        found = op;
    });
    EXPECT_TRUE(found);
    return found;
  }

  // Goes through the attribute parser, so `callee("f", "() async -> ()")` reads
  // `#brox.symbol.constant<@f> : !brox.generator<() async -> ()>`. The text is parsed apart from
  // any module, so the symbol need not be defined.
  TypedAttr callee(llvm::StringRef symbol, llvm::StringRef signature) {
    std::string text = ("#brox.symbol.constant<@" + symbol +
                        "> : !brox.generator<" + signature + ">")
                           .str();
    return llvm::cast<TypedAttr>(parseAttribute(text, &context));
  }

  MLIRContext context;
};

//===----------------------------------------------------------------------===//
// Properties
//===----------------------------------------------------------------------===//

TEST_F(COOpsTest, PropertyHooks) {
  Builder b(&context);
  Attribute types = Q::TypeArrayAttr::get(&context, {b.getI32Type()});
  Attribute function = callee("f", "() async -> ()");
  // `regions` is the number of regions the operation has to be created with: one for the body of
  // `co.execute`, none for the others.
  struct Case {
    const char *op;
    const char *name;
    Attribute value;
    unsigned regions;
  } cases[] = {
      {"co.execute", "types", types, 1},
      {"co.handle", "types", types, 0},
      {"co.invoke", "callee", function, 0},
      {"co.hot_invoke", "callee", function, 0},
  };
  // Of a kind that neither property takes.
  Attribute wrong = b.getArrayAttr({b.getI32IntegerAttr(1)});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    // The operation is made from its name alone, without operands or results. That is enough for
    // the property hooks, because nothing in this test verifies it.
    OperationState state(UnknownLoc::get(&context), c.op);
    for (unsigned i = 0; i < c.regions; ++i)
      state.addRegion();
    OwningOpRef<Operation *> op = Operation::create(state);
    StringAttr name = b.getStringAttr(c.name);

    // A fresh record holds nothing.
    EXPECT_FALSE(op->getPropertiesAsAttribute());
    // The two empty answers differ: a null attribute inside the optional means the name is a
    // property that is not set, while `nullopt` means the operation has no such property. Generic
    // code relies on this to tell inherent attributes from discardable ones.
    EXPECT_EQ(op->getInherentAttr(c.name), std::optional<Attribute>(nullptr));
    EXPECT_EQ(op->getInherentAttr("other"), std::nullopt);

    auto emit = [&] { return op->emitError(); };
    // `types` is a valid value for two of the properties, but it is passed here in place of the
    // dictionary that should hold it, so all four operations refuse it.
    std::vector<std::string> errors = collectErrors(context, [&] {
      EXPECT_TRUE(failed(op->setPropertiesFromAttribute(types, emit)));
    });
    EXPECT_EQ(errors, std::vector<std::string>{
                          "expected DictionaryAttr to set properties"});
    // A missing key is no error: the empty dictionary is accepted and leaves the property unset.
    EXPECT_TRUE(succeeded(
        op->setPropertiesFromAttribute(b.getDictionaryAttr({}), emit)));
    EXPECT_EQ(op->getInherentAttr(c.name), std::optional<Attribute>(nullptr));
    // Inside a dictionary a value of the wrong kind is a failure, and the message prints that
    // value. `setInherentAttr`, tried further down, returns nothing and so has no way to fail.
    errors = collectErrors(context, [&] {
      EXPECT_TRUE(failed(op->setPropertiesFromAttribute(
          b.getDictionaryAttr({b.getNamedAttr(c.name, wrong)}), emit)));
    });
    EXPECT_EQ(errors, std::vector<std::string>{
                          "Invalid attribute `" + std::string(c.name) +
                          "` in property conversion: [1 : i32]"});

    // Only the exact name is taken; a value of the wrong kind clears.
    op->setInherentAttr(b.getStringAttr(std::string(c.name) + "s"), c.value);
    EXPECT_EQ(op->getInherentAttr(c.name), std::optional<Attribute>(nullptr));
    op->setInherentAttr(name, c.value);
    EXPECT_EQ(op->getInherentAttr(c.name), std::optional<Attribute>(c.value));
    // With the property set, the record converts to a dictionary of exactly one entry; with
    // nothing set it converts to a null attribute, as checked before and after.
    EXPECT_EQ(op->getPropertiesAsAttribute(),
              b.getDictionaryAttr({b.getNamedAttr(c.name, c.value)}));
    EXPECT_EQ(op->getAttrDictionary().get(c.name), c.value);
    // The property is kept apart from the discardable attributes.
    EXPECT_TRUE(op->getDiscardableAttrDictionary().empty());
    // Done while a good value is set, so that the clearing can be seen: the old value must not
    // survive the refused one.
    op->setInherentAttr(name, wrong);
    EXPECT_EQ(op->getInherentAttr(c.name), std::optional<Attribute>(nullptr));
    EXPECT_FALSE(op->getPropertiesAsAttribute());
  }
}

//===----------------------------------------------------------------------===//
// Effects, speculation and dead code
//===----------------------------------------------------------------------===//

constexpr llvm::StringLiteral kEveryOp = R"mlir(
brox.func @raising(%a: i32, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<i64> byref_result) throws|async -> i1 {
  %c = "test.value"() : () -> i1
  brox.return %c : i1
}
"test.func"() ({
  %a = "test.value"() : () -> i32
  %e = "test.value"() : () -> !brox.pointer<i8>
  %r = "test.value"() : () -> !brox.pointer<i64>
  %h = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%a)
  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, !brox.pointer<i8>) -> i1
  %w = co.hot_invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%a, %e, %r)
  %x = co.execute {
    brox.return
  }
  %hh = co.handle : i32
  co.suspend (%hdl) {
    %p = co.get_callback_ptr %hdl : !brox.pointer<i8>
    %g:2 = co.get_byref_error_result %hdl : !brox.pointer<i64>, !brox.pointer<i8>
    co.set_byref_error_result %hdl(%r, %e) : !co.routine, !brox.pointer<i64>, !brox.pointer<i8>
    co.set_results %hdl(%a) : i32
    %res = co.get_results %hdl : i32
    %f = co.resume %hdl : <(!co.routine) -> ()>
    co.destroy %hdl
    co.suspend.end
  }
  "test.end"() : () -> ()
}) : () -> ()
)mlir";

TEST_F(COOpsTest, EffectsSpeculationAndDeadCode) {
  using Effect = std::optional<MemoryEffects::Effect *>;
  struct Case {
    const char *op;
    /// Whether the op declares its effects, and which one it has.
    bool declares;
    // Read together with `declares`. Declared and empty means known to have no effect, as for
    // `co.get_callback_ptr`; not declared and empty means nothing is known, as for `co.await`, so
    // passes have to assume the worst.
    Effect effect;
    /// Whether the effect is on the op's result rather than its operand.
    bool onResult;
    // Stricter than being removable: `co.get_results` only reads, so it can go when unused, yet it
    // must not be run earlier than written, since the read could then see other contents.
    bool speculatable;
    /// Whether the op goes when nothing uses its results.
    bool deadWhenUnused;
  } cases[] = {
      {"co.await", false, {}, false, false, false},
      {"co.destroy", true, MemoryEffects::Free::get(), false, false, false},
      {"co.execute", true, MemoryEffects::Allocate::get(), true, false, true},
      {"co.get_byref_error_result", true, MemoryEffects::Read::get(), false,
       false, true},
      {"co.get_callback_ptr", true, {}, false, true, true},
      {"co.get_results", true, MemoryEffects::Read::get(), false, false, true},
      {"co.handle", false, {}, false, false, false},
      {"co.hot_invoke", false, {}, false, false, false},
      {"co.invoke", false, {}, false, false, false},
      {"co.resume", false, {}, false, false, false},
      {"co.set_byref_error_result", true, MemoryEffects::Write::get(), false,
       false, false},
      {"co.set_results", true, MemoryEffects::Write::get(), false, false,
       false},
      {"co.suspend.end", true, {}, false, true, false},
      {"co.suspend", false, {}, false, false, false},
  };
  OwningOpRef<ModuleOp> module = parse(kEveryOp);
  ASSERT_TRUE(module);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    Operation *op = nullptr;
    // The whole name is compared, so `co.suspend` does not pick up `co.suspend.end`, which the
    // walk reaches first because it is nested inside.
    module->walk([&](Operation *nested) {
      if (!op && nested->getName().getStringRef() == c.op)
        op = nested;
    });
    ASSERT_TRUE(op);
    auto effects = dyn_cast<MemoryEffectOpInterface>(op);
    EXPECT_EQ(bool(effects), c.declares);
    if (effects) {
      SmallVector<MemoryEffects::EffectInstance> instances;
      effects.getEffects(instances);
      ASSERT_EQ(instances.size(), c.effect ? 1u : 0u);
      if (c.effect) {
        // The effect is tied to one value. `co.execute` allocates its own result, which is what
        // lets an unused one be removed; for the others the value is operand 0, the coroutine
        // handle in `kEveryOp`. An effect without a value would make passes treat unrelated memory
        // as touched.
        const MemoryEffects::EffectInstance &instance = instances.front();
        EXPECT_EQ(instance.getEffect(), *c.effect);
        EXPECT_EQ(instance.getValue(),
                  c.onResult ? op->getResult(0) : op->getOperand(0));
        EXPECT_EQ(instance.getResource(), SideEffects::DefaultResource::get());
        EXPECT_EQ(instance.getStage(), 0);
        EXPECT_FALSE(instance.getEffectOnFullRegion());
      }
    }
    auto speculation = dyn_cast<ConditionallySpeculatable>(op);
    // An operation without the interface counts as not speculatable, so a missing interface and a
    // negative answer are the same to the table.
    EXPECT_EQ(speculation &&
                  speculation.getSpeculatability() == Speculation::Speculatable,
              c.speculatable);
    // Without uses: the results of the parsed ops are used by nothing.
    if (op->use_empty() && !op->hasTrait<OpTrait::IsTerminator>())
      EXPECT_EQ(isOpTriviallyDead(op), c.deadWhenUnused);
  }
}

//===----------------------------------------------------------------------===//
// Properties in bytecode
//===----------------------------------------------------------------------===//

TEST_F(COOpsTest, PropertiesInBytecode) {
  Builder b(&context);
  Attribute types = Q::TypeArrayAttr::get(&context, {b.getI32Type()});
  Attribute function = callee("f", "() async -> ()");
  using ReadFn = LogicalResult (*)(DialectBytecodeReader &, OperationState &);
  struct Case {
    const char *op;
    // The static reader is called directly, so a bad entry can be tried on one property without
    // making a whole bytecode file around it.
    ReadFn read;
    const char *name;
    Attribute value;
    /// The kind named when an attribute of another kind is read.
    const char *kind;
  } cases[] = {
      {"co.execute", ExecuteOp::readProperties, "types", types,
       "Q::TypeArrayAttr"},
      {"co.handle", HandleOp::readProperties, "types", types,
       "Q::TypeArrayAttr"},
      {"co.invoke", InvokeOp::readProperties, "callee", function,
       "mlir::TypedAttr"},
      {"co.hot_invoke", HotInvokeOp::readProperties, "callee", function,
       "mlir::TypedAttr"},
  };
  Attribute wrong = b.getArrayAttr({});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    struct Read {
      bool ok;
      std::optional<Attribute> value;
      std::vector<std::string> errors;
    };
    // Runs the reader on raw bytes with a table that holds a single attribute. The property lands
    // in the `OperationState`, so an operation is created from that state to ask for it by name;
    // after a failed read `value` stays empty.
    auto read = [&](const Bytes &bytes, Attribute attribute) {
      OperationState state(UnknownLoc::get(&context), c.op);
      TableBytecodeReader reader(&context, bytes, {attribute});
      Read result;
      result.errors = collectErrors(
          context, [&] { result.ok = succeeded(c.read(reader, state)); });
      if (result.ok) {
        OwningOpRef<Operation *> op = Operation::create(state);
        result.value = op->getInherentAttr(c.name);
      }
      return result;
    };
    // The one attribute, written through the writer's attribute entry.
    OperationState state(UnknownLoc::get(&context), c.op);
    // Needed for the body of `co.execute`. The other operations get the region too, which does no
    // harm because the operation is only written, not verified.
    state.addRegion();
    OwningOpRef<Operation *> op = Operation::create(state);
    op->setInherentAttr(b.getStringAttr(c.name), c.value);
    TableBytecodeWriter writer({});
    cast<BytecodeOpInterface>(op.get()).writeProperties(writer);
    // The entry is just an index. The attribute itself goes into the writer's table, so the first
    // one written has index 0; the reads below use the same index to pick the only attribute of
    // the reader's table.
    EXPECT_EQ(writer.bytes, varInt(0));
    EXPECT_EQ(writer.attributes, std::vector<Attribute>{c.value});

    Read good = read(varInt(0), c.value);
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.value, std::optional<Attribute>(c.value));
    // With no bytes there is no index to read. Only the presence of an error is checked here, not
    // its wording.
    Read empty = read({}, c.value);
    EXPECT_FALSE(empty.ok);
    EXPECT_FALSE(empty.errors.empty());
    // The index is valid but the attribute behind it is an empty array, so the message names the
    // expected C++ kind and prints `[]`.
    Read other = read(varInt(0), wrong);
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.errors, std::vector<std::string>{std::string("expected ") +
                                                     c.kind + ", but got: []"});
  }
}

TEST_F(COOpsTest, EveryTruncationOfAFileFails) {
  OwningOpRef<ModuleOp> module = parse(kEveryOp);
  ASSERT_TRUE(module);
  std::string file;
  llvm::raw_string_ostream os(file);
  ASSERT_TRUE(succeeded(writeBytecodeToFile(*module, os)));
  ParserConfig config(&context);
  // Runs from the empty file up to one byte short of the whole. A cut has to give both a null
  // result and at least one diagnostic: a reader that fails silently is as wrong here as one that
  // accepts half a file.
  for (size_t size = 0; size < file.size(); ++size) {
    OwningOpRef<Operation *> read;
    std::vector<std::string> errors = collectErrors(context, [&] {
      read = Q::readOpFromBytecodeFile(
          llvm::MemoryBufferRef(llvm::StringRef(file).take_front(size), "cut"),
          config);
    });
    EXPECT_FALSE(read) << "read from " << size << " bytes";
    EXPECT_FALSE(errors.empty()) << "no error for " << size << " bytes";
  }
  // The control for the loop above: the uncut bytes read back and verify, so the failures come
  // from the cuts and not from the file.
  OwningOpRef<Operation *> whole =
      Q::readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "whole"), config);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(succeeded(verify(whole.get())));
}

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

TEST_F(COOpsTest, ConcretizeCalleeChangesOnlyTheCalleeThroughTheRewriter) {
  // The callee is written `f` without the `@`, so it is not a symbol yet. `concretizeCallee` has
  // to put a symbol constant in its place.
  OwningOpRef<ModuleOp> module = parse(R"mlir(
"test.func"() ({
  %a = "test.value"() : () -> i32
  %e = "test.value"() : () -> !brox.pointer<i8>
  %r = "test.value"() : () -> !brox.pointer<i64>
  %h = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: f](%a) loc("a.zarn":1:2)
  %w = co.hot_invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: f](%a, %e, %r) loc("a.zarn":3:4)
  "test.end"() : () -> ()
}) : () -> ()
)mlir");
  ASSERT_TRUE(module);
  // Rewrite drivers learn of in-place changes only through this notification. An operation changed
  // behind the rewriter's back would leave the list empty.
  struct Modified : RewriterBase::Listener {
    void notifyOperationModified(Operation *op) override { ops.push_back(op); }
    std::vector<Operation *> ops;
  } listener;
  IRRewriter rewriter(&context, &listener);
  // `kRaising` spells the same signature as the two calls in the text. It has to, because the
  // operands stay as they are and the calls are verified again with the new callee.
  auto concrete = llvm::cast<SymbolConstantAttr>(callee("g", kRaising));
  for (Operation *op : {first<InvokeOp>(*module).getOperation(),
                        first<HotInvokeOp>(*module).getOperation()}) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    // Operands and location are saved before the change, since the operation is updated in place
    // and there is no old copy to compare with.
    SmallVector<Value> operands(op->getOperands());
    Location loc = op->getLoc();
    listener.ops.clear();
    cast<GeneratorUserOpInterface>(op).concretizeCallee(rewriter, concrete);
    // Exactly one notification, for this operation: the list is cleared on each turn, so a second
    // report or one for another operation would fail.
    EXPECT_EQ(listener.ops, std::vector<Operation *>{op});
    // The generator-user interface and the call interface must agree on the callee, since both
    // describe the same property.
    EXPECT_EQ(cast<GeneratorUserOpInterface>(op).getCallee(),
              TypedAttr(concrete));
    EXPECT_EQ(cast<BROXCallOpInterface>(op).getCallee(), TypedAttr(concrete));
    EXPECT_EQ(SmallVector<Value>(op->getOperands()), operands);
    EXPECT_EQ(op->getLoc(), loc);
    EXPECT_TRUE(cast<GeneratorUserOpInterface>(op).isAllowedInFunc());
    EXPECT_TRUE(succeeded(verify(op)));
  }
}

TEST_F(COOpsTest, CallInterface) {
  OwningOpRef<ModuleOp> module = parse(R"mlir(
"test.func"() ({
  co.hot_invoke[() async -> (): @f]()
  "test.end"() : () -> ()
}) : () -> ()
)mlir");
  ASSERT_TRUE(module);
  auto call =
      cast<BROXCallOpInterface>(first<HotInvokeOp>(*module).getOperation());
  EXPECT_TRUE(call.getArguments().empty());
  TypedAttr other = callee("g", "() async -> ()");
  call.setCalleeAttr(other);
  EXPECT_EQ(call.getCallee(), other);
  // The call interface also unwraps the constant: from the attribute for `@g` it returns the plain
  // symbol reference.
  EXPECT_EQ(call.getCalleeSymbol(), SymbolRefAttr::get(&context, "g"));
}

//===----------------------------------------------------------------------===//
// Builders and the coroutine body
//===----------------------------------------------------------------------===//

TEST_F(COOpsTest, Builders) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder b = OpBuilder::atBlockBegin(module->getBody());
  Location loc = b.getUnknownLoc();
  Type i32 = b.getI32Type(), i1 = b.getI1Type();

  // The builder adds the body region but no block, so whoever creates a `co.execute` has to fill
  // in the body before the operation is complete.
  auto execute = ExecuteOp::create(b, loc, TypeRange{i32, i1});
  ASSERT_EQ(execute->getNumRegions(), 1u);
  EXPECT_TRUE(execute.getBodyRegion().empty());
  EXPECT_EQ(execute.getCoroutine().getType(), CoroutineType::get(&context));
  // A coroutine of two results, and one result of its own: the handle.
  EXPECT_EQ(llvm::to_vector(
                cast<FunctionLike>(execute.getOperation()).getResultTypes()),
            (SmallVector<Type>{i32, i1}));
  EXPECT_EQ(execute->getNumResults(), 1u);
  // A plain location carries no scope.
  EXPECT_FALSE(
      cast<Q::DebugInfo::ScopedLocation>(execute.getOperation()).getLocScope());
  EXPECT_FALSE(cast<Q::DebugInfo::SubprogramScoped>(execute.getOperation())
                   .getSubprogramScope());

  auto invoke =
      InvokeOp::create(b, loc, callee("f", "() async -> ()"), ValueRange());
  EXPECT_EQ(invoke.getCoroutine().getType(), CoroutineType::get(&context));

  Value handle = invoke.getCoroutine();
  auto pointer = PointerType::get(i32, 0u);
  Value slot = ExecuteOp::create(b, loc, TypeRange{}).getCoroutine();
  (void)slot;
  auto callback = GetCallbackPtrOp::create(b, loc, pointer, handle);
  // The operands are the handle, then the result slot, then the error slot. With two operands the
  // second one is taken as the result and `getError` is null; `kEveryOp` shows the form with both
  // slots.
  auto set = SetByRefErrorAndResultOp::create(
      b, loc, TypeRange{}, ValueRange{handle, callback.getCallback()},
      ArrayRef<NamedAttribute>{});
  EXPECT_EQ(set.getResult(), callback.getCallback());
  EXPECT_FALSE(set.getError());
}

TEST_F(COOpsTest, FoldedConstantsStayInInlinedBodies) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder b = OpBuilder::atBlockBegin(module->getBody());
  auto execute = ExecuteOp::create(b, b.getUnknownLoc(), TypeRange{});
  // The folder asks this interface where to put the constants it creates. False lets it climb to
  // an enclosing region; true makes it stop and place them in the region asked about.
  const auto *folds = context.getLoadedDialect<CODialect>()
                          ->getRegisteredInterface<DialectFoldInterface>();
  ASSERT_TRUE(folds);
  // A body without a subprogram or a call site lets constants be hoisted.
  EXPECT_FALSE(folds->shouldMaterializeInto(&execute.getBodyRegion()));
  // A call location marks the body as inlined from a call, and that alone turns the answer around:
  // the region and its contents are the same as before.
  Q::DebugInfo::Impl::setCallLocAttr(
      execute, FileLineColLoc::get(&context, "caller.zarn", 3, 4));
  EXPECT_TRUE(folds->shouldMaterializeInto(&execute.getBodyRegion()));
}

TEST_F(COOpsTest, ResumeIndex) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder b = OpBuilder::atBlockBegin(module->getBody());
  auto suspend = SuspendOp::create(b, b.getUnknownLoc());
  // An unnumbered suspension point answers `nullopt`, which keeps it apart from one numbered 0.
  EXPECT_EQ(suspend.getResumeIndex(), std::nullopt);
  suspend.setResumeIndex(7);
  EXPECT_EQ(suspend.getResumeIndex(), 7u);
  EXPECT_TRUE(succeeded(verify(suspend)));
  // Kept by a clone, as every discardable attribute.
  Operation *copy = b.clone(*suspend);
  EXPECT_EQ(cast<SuspendOp>(copy).getResumeIndex(), 7u);
  // The largest 32-bit number would be -1 if read as signed, so this checks that the index is
  // stored and returned as unsigned.
  suspend.setResumeIndex(0xFFFFFFFFu);
  EXPECT_EQ(suspend.getResumeIndex(), 0xFFFFFFFFu);
}

//===----------------------------------------------------------------------===//
// Await fusion
//===----------------------------------------------------------------------===//

/// Runs the fusion on the module's first await and answers whether it
/// rewrote, with the reasons it gave for not doing so.
struct FusionOutcome {
  bool rewrote;
  // Can be empty after a refusal too: an await on a block argument is left alone without a reason.
  std::vector<std::string> reasons;
};

class AwaitFusionTest : public COOpsTest {
protected:
  // Calls the canonicalization itself and not a greedy driver, so one await is tried once and no
  // other folding or clean-up can change the module. That is what allows the module's text to be
  // compared before and after.
  FusionOutcome fuse(ModuleOp module) {
    struct Reasons : RewriterBase::Listener {
      void
      notifyMatchFailure(Location,
                         function_ref<void(Diagnostic &)> reason) override {
        // A refusal arrives as a callback that writes into a diagnostic. This one serves as a
        // buffer for the text and is not emitted, so no diagnostic handler sees it.
        Diagnostic diag(UnknownLoc::get(context), DiagnosticSeverity::Remark);
        reason(diag);
        texts.push_back(diag.str());
      }
      // Has to be set before the rewriter runs, because the location of the buffer diagnostic is
      // made from it.
      MLIRContext *context;
      std::vector<std::string> texts;
    } listener;
    listener.context = &context;
    PatternRewriter rewriter(&context);
    rewriter.setListener(&listener);
    AwaitOp await = first<AwaitOp>(module);
    // A driver would place the rewriter at the operation it visits. Called by hand, it has no
    // insertion point, and new operations have to go where the await stands.
    rewriter.setInsertionPoint(await);
    bool rewrote = succeeded(AwaitOp::canonicalize(await, rewriter));
    return {rewrote, listener.texts};
  }
};

TEST_F(AwaitFusionTest, Reasons) {
  // Stops inside the open region of `test.func`: a case adds its own lines, and the closing lines
  // are appended when the text is parsed. The block argument `%arg` is a coroutine that no
  // operation defines, for the last case.
  const std::string prelude = R"mlir(
brox.func @raising(%a: i32, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<i64> byref_result) throws|async -> i1 {
  %c = "test.value"() : () -> i1
  brox.return %c : i1
}
"test.func"() ({
^bb0(%arg: !co.routine):
  %a = "test.value"() : () -> i32
  %e = "test.value"() : () -> !brox.pointer<i8>
  %r = "test.value"() : () -> !brox.pointer<i64>
)mlir";
  // The coroutine declares its error slot (i8) first and its result slot (i64) second, while an
  // await lists the result first and the error second. The slots match when compared in reverse,
  // so `%r, %e` fuses, and `%e, %r` fails because a pointer to i8 meets one to i64.
  const std::string execute =
      "  %h = co.execute : i1 (%es : !brox.pointer<i8> byref_error, %rs : "
      "!brox.pointer<i64> byref_result) {\n"
      "    %c = \"test.value\"() : () -> i1\n"
      "    brox.return %c : i1\n  }\n";
  // Passes only `%a`: `@raising` has two more parameters, the by-reference slots, and those are
  // supplied by the await.
  const std::string invoke =
      "  %h = co.invoke[" + kRaising.str() + ": @raising](%a)\n";
  const char *mismatch = "result slot types don't match";
  const char *otherUses = "coroutine has other uses";
  // The cases vary one condition at a time. Types must match for slots and results alike, so an
  // await for `i32` on a body that returns `i1` gives the same reason as swapped slots. The handle
  // must have no user but the await, since fusion would take the coroutine away from a
  // `co.destroy` or a second await.
  struct Case {
    const char *name;
    std::string body;
    bool rewrote;
    std::vector<std::string> reasons;
  } cases[] = {
      {"execute, slots in reverse",
       execute +
           "  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, "
           "!brox.pointer<i8>) -> i1\n",
       true,
       {}},
      {"execute, slots swapped",
       execute +
           "  %v = co.await %h, %e, %r : (!co.routine, !brox.pointer<i8>, "
           "!brox.pointer<i64>) -> i1\n",
       false,
       {mismatch}},
      {"execute, a slot missing",
       execute +
           "  %v = co.await %h, %r : (!co.routine, !brox.pointer<i64>) -> i1\n",
       false,
       {mismatch}},
      {"execute, other results",
       execute +
           "  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, "
           "!brox.pointer<i8>) -> i32\n",
       false,
       {mismatch}},
      {"execute, destroyed too",
       execute +
           "  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, "
           "!brox.pointer<i8>) -> i1\n  co.destroy %h\n",
       false,
       {otherUses}},
      {"invoke, slots in reverse",
       invoke +
           "  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, "
           "!brox.pointer<i8>) -> i1\n",
       true,
       {}},
      {"invoke, awaited twice",
       invoke +
           "  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, "
           "!brox.pointer<i8>) -> i1\n"
           "  %w = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, "
           "!brox.pointer<i8>) -> i1\n",
       false,
       {otherUses}},
      {"invoke, slots swapped",
       invoke + "  %v = co.await %h, %e, %r : (!co.routine, !brox.pointer<i8>, "
                "!brox.pointer<i64>) -> i1\n",
       false,
       {mismatch}},
      {"invoke, other results",
       invoke +
           "  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, "
           "!brox.pointer<i8>) -> i64\n",
       false,
       {mismatch}},
      {"a block argument",
       "  co.await %arg : (!co.routine) -> ()\n",
       false,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OwningOpRef<ModuleOp> module = parse(
        prelude + c.body + "  \"test.end\"() : () -> ()\n}) : () -> ()\n");
    ASSERT_TRUE(module);
    // The text is taken before the attempt, so that a rewrite begun and then abandoned would show
    // up as a difference even where the result still verifies.
    std::string before;
    llvm::raw_string_ostream(before) << *module;
    FusionOutcome outcome = fuse(*module);
    EXPECT_EQ(outcome.rewrote, c.rewrote);
    EXPECT_EQ(outcome.reasons, c.reasons);
    // Checked after refusals as well as rewrites, so a fused module has to be valid without any
    // later clean-up.
    EXPECT_TRUE(succeeded(verify(*module)));
    std::string after;
    llvm::raw_string_ostream(after) << *module;
    // A refusal changes nothing.
    EXPECT_EQ(after == before, !c.rewrote);
  }
}

TEST(AwaitFusionWithoutInlinerTest, LeavesTheAwaitWithAReason) {
  // The dialects alone, without the compiler's layer.
  DialectRegistry registry;
  // Only the two dialects are registered here, unlike the fixture, whose registry supplies the
  // body inliner. The inliner is thus something added to the dialect from outside, and the fusion
  // has to cope with its absence.
  registry.insert<CODialect, BROXDialect>();
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  context.loadAllAvailableDialects();
  context.allowUnregisteredDialects();
  // This await would otherwise qualify: there are no slots or results that could differ, and the
  // handle has a single use. The missing inliner is the one obstacle left.
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(R"mlir(
"test.func"() ({
  %h = co.execute {
    brox.return
  }
  co.await %h : (!co.routine) -> ()
  "test.end"() : () -> ()
}) : () -> ()
)mlir",
                                                             &context);
  ASSERT_TRUE(module);
  struct Reasons : RewriterBase::Listener {
    // A `Location` cannot be default-constructed, so the listener takes one when it is made.
    explicit Reasons(Location loc) : loc(loc) {}
    void notifyMatchFailure(Location,
                            function_ref<void(Diagnostic &)> reason) override {
      Diagnostic diag(loc, DiagnosticSeverity::Remark);
      reason(diag);
      texts.push_back(diag.str());
    }
    Location loc;
    std::vector<std::string> texts;
  } listener(UnknownLoc::get(&context));
  PatternRewriter rewriter(&context);
  rewriter.setListener(&listener);
  AwaitOp await;
  // The module holds a single await, so it does not matter that the walk overwrites `await` on
  // each match.
  module->walk([&](AwaitOp op) { await = op; });
  EXPECT_TRUE(failed(AwaitOp::canonicalize(await, rewriter)));
  // One exact reason is expected, so the refusal must be neither silent nor mixed with the type or
  // use reasons of the tests above.
  EXPECT_EQ(listener.texts,
            std::vector<std::string>{
                "no body inliner is registered for the 'co' dialect"});
}

} // namespace
