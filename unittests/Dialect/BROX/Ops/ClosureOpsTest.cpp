//===- ClosureOpsTest.cpp - Closures and rebind ---------------------------===//

#include "BROXOpsTestSupport.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Testing::BROXOpsTest;

namespace {

/// Function metadata of another dialect, whose rules replace the core
/// dialect's: it accepts every signature, as a front end's may.
class PermissiveMetaAttr
    : public Attribute::AttrBase<PermissiveMetaAttr, Attribute,
                                 AttributeStorage,
                                 FnMetadataAttrInterface::Trait> {
public:
  // An explicit type id is needed because the class sits in an unnamed namespace, where MLIR's
  // fallback of deriving the id from the type's name is not allowed.
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(PermissiveMetaAttr)
  using Base::Base;
  // The part before the dot has to be the namespace of the dialect that registers the attribute,
  // here the one ClosureTestDialect returns.
  static constexpr StringLiteral name = "closuretest.meta";
  // Answers success without ever calling the diagnostic callback.
  // StubWithSeveralResultSlotsIsRefused relies on this to build a signature with two
  // 'byref_result' arguments.
  LogicalResult verifyFuncType(function_ref<InFlightDiagnostic()>, FunctionType,
                               ArrayRef<ArgConvention>, FnEffects) const {
    return success();
  }
  // All three print hooks write the same fixed word and ignore the type they are given, so two
  // different signatures with this metadata look alike when printed. Compare such types as
  // objects, not as text.
  void printFuncTypeBody(AsmPrinter &printer, Type) const { printer << "meta"; }
  void printFuncType(AsmPrinter &printer, Type) const { printer << "meta"; }
  void printFuncTypeInline(AsmPrinter &printer, Type) const {
    printer << "meta";
  }
  // The attribute uses the plain storage and has no parameters, so being of the same class is all
  // there is to compare.
  bool equals(FnMetadataAttrInterface other) const {
    return isa<PermissiveMetaAttr>(other);
  }
};

// Home of PermissiveMetaAttr. An attribute can only be created in a context once its dialect has
// registered it, so a test must load this dialect before it calls PermissiveMetaAttr::get.
class ClosureTestDialect : public Dialect {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(ClosureTestDialect)
  explicit ClosureTestDialect(MLIRContext *context)
      : Dialect(getDialectNamespace(), context,
                mlir::TypeID::get<ClosureTestDialect>()) {
    addAttributes<PermissiveMetaAttr>();
  }
  static constexpr StringLiteral getDialectNamespace() { return "closuretest"; }
  // A dialect that registers attributes has to override this hook, since the one in the base class
  // is unreachable code. With a single attribute there is no kind to tell apart.
  void printAttribute(Attribute, DialectAsmPrinter &printer) const override {
    printer << "meta";
  }
};

// Fixture that adds a builder, parsing helpers and an owned module to the shared base. Tests that
// need operands or a place to create ops call makeFunction first; tests that only parse or work on
// properties do without it.
class ClosureOpsTest : public BROXOpsTest {
protected:
  // The base class is constructed before the members, so its context already exists when the
  // builder takes the address.
  ClosureOpsTest() : builder(&context) {}

  Type parseType(StringRef text) {
    Type type = mlir::parseType(text, &context);
    // EXPECT is used because the ASSERT macros cannot return from a function with a result. On a
    // parse failure the test is marked failed, the text is shown and a null type goes back to the
    // caller; generator() would then stop in its cast.
    EXPECT_TRUE(type) << text.str();
    return type;
  }
  FuncTypeGeneratorType generator(StringRef text) {
    return cast<FuncTypeGeneratorType>(parseType(text));
  }
  /// The symbol constant `@name` of the given function-type generator.
  TypedAttr symbol(StringRef name, FuncTypeGeneratorType type) {
    // The last argument stays empty here. ConcretisingReplacesOnlyTheCalleeAndNotifies builds its
    // constant by hand because it needs a value in that list.
    return SymbolConstantAttr::get(FlatSymbolRefAttr::get(&context, name), type,
                                   {});
  }

  /// A function `@t` taking `argTypes`, with the builder inside its body.
  func::FuncOp makeFunction(TypeRange argTypes) {
    // Assigning the owner destroys the module of an earlier call with everything in it, so ops and
    // values from that call must not be used afterwards. The insertion point is set anew for the
    // same reason.
    module = ModuleOp::create(UnknownLoc::get(&context));
    builder.setInsertionPointToEnd(module->getBody());
    auto fn = func::FuncOp::create(builder, UnknownLoc::get(&context), "t",
                                   builder.getFunctionType(argTypes, {}));
    // The entry block gets one argument for each type in `argTypes` and is left without a
    // terminator. Tests add ops at its end and verify single ops, not the whole function.
    builder.setInsertionPointToEnd(fn.addEntryBlock());
    return fn;
  }

  OpBuilder builder;
  // Owns the function and whatever the builder puts into it. As a member it is destroyed before
  // the base class and its context, which the ops need while they are being destroyed.
  OwningOpRef<ModuleOp> module;
};

//===----------------------------------------------------------------------===//
// brox.create_closure
//===----------------------------------------------------------------------===//

TEST_F(ClosureOpsTest, ClosureBuildersInferTheBoundSignature) {
  FuncTypeGeneratorType calleeType =
      generator("!brox.generator<(i32, i64, f32 owned) throws -> i1>");
  TypedAttr callee = symbol("f", calleeType);
  // The function's arguments follow the callee's first two, i32 and i64, so that a prefix of them
  // can be bound with matching types.
  func::FuncOp fn = makeFunction({builder.getI32Type(), builder.getI64Type()});
  Location loc = builder.getUnknownLoc();

  // Two of three arguments bound: the third stays with its convention, the
  // results stay and the closure captures.
  auto bound = CreateClosureOp::create(builder, loc, callee,
                                       fn.getArguments().take_front(2));
  EXPECT_EQ(bound.getType(),
            parseType("!brox.generator<(f32 owned) throws|capturing -> i1>"));
  EXPECT_EQ(bound.getCallee(), callee);

  // Nothing bound: the callee's own type, not capturing.
  auto plain = CreateClosureOp::create(builder, loc, callee);
  EXPECT_EQ(plain.getType(), calleeType);

  // A given type is taken as it is; the verifier judges it.
  Type given = parseType("!brox.generator<(i64, f32 owned) -> i1>");
  // Binding only the i32 leaves (i64, f32 owned), which the given type matches. It lacks both
  // 'throws' and 'capturing', yet exactly one error is expected, the one about 'capturing'.
  auto explicitType = CreateClosureOp::create(builder, loc, given, callee,
                                              fn.getArguments().take_front(1));
  EXPECT_EQ(explicitType.getType(), given);
  std::vector<std::string> errors =
      Testing::collectErrors(context, [&] { (void)explicitType.verify(); });
  // The assertion ends the test when the count is off, so front() is never called on an empty
  // vector. The other tests guard their error lists the same way.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(), "'brox.create_closure' op has captures, so result "
                            "signature must be 'capturing'");
}

TEST_F(ClosureOpsTest, ClosureBuilderStopsWhenNothingCanBeInferred) {
  // More captures than the callee takes: no closure type exists, and a
  // builder has no caller to hand an error to.
  TypedAttr callee = symbol("f", generator("!brox.generator<(i32) -> ()>"));
  func::FuncOp fn = makeFunction({builder.getI32Type(), builder.getI32Type()});
  // The statement runs in a child process, so the death leaves this test's module untouched. The
  // expected text is a regular expression searched for in what the child writes to stderr, so the
  // diagnostic must be out before the process dies.
  EXPECT_DEATH(CreateClosureOp::create(builder, builder.getUnknownLoc(), callee,
                                       fn.getArguments()),
               "provided 2 operands but callee only has 1 to bind");
}

TEST_F(ClosureOpsTest, InferenceTable) {
  // One row for each outcome of the inference. `inferred` and `error` exclude each other: a row
  // with a type has an empty error, and a row without one names the single message expected.
  struct Case {
    const char *name;
    const char *calleeType; // null: no callee
    // Chooses how the callee attribute is built from `calleeType`: a symbol constant when true, an
    // integer attribute when false. It has no effect in the row whose `calleeType` is null.
    bool typed;             // the callee is a function-type generator
    unsigned numCaptures;
    const char *inferred; // null: inference fails
    const char *error;
  };
  // Captures bind arguments from the front and do not touch the `<index>` input: with one capture,
  // `<index>(i32, i64)` becomes `<index>(i64)`. An argument list shrinks in step, so in the last
  // row binding the i32 drops "x" and keeps "y", while 'capturing' joins the existing 'async'.
  const Case cases[] = {
      {"no callee", nullptr, true, 0, nullptr,
       "'create_closure' expected TypedAttr 'callee'"},
      {"callee of another type", "i32", false, 0, nullptr,
       "'create_closure' attribute 'callee' must have FuncTypeGeneratorType"},
      {"more captures than arguments", "!brox.generator<(i32, i32) -> ()>",
       true, 3, nullptr, "provided 3 operands but callee only has 2 to bind"},
      {"every argument bound", "!brox.generator<(i32, i64 owned) -> f32>", true,
       2, "!brox.generator<() capturing -> f32>", ""},
      {"inputs and their metadata stay",
       "!brox.generator<<index>(i32, i64) -> () metadata "
       "#brox.pog_list<[<\"n\", pos, not_vararg>]>>",
       true, 1,
       "!brox.generator<<index>(i64) capturing -> () metadata "
       "#brox.pog_list<[<\"n\", pos, not_vararg>]>>",
       ""},
      {"argument list loses the bound entries",
       "!brox.generator<(i32, i64) async -> () args "
       "#brox.pog_list<[<\"x\", pos, not_vararg>, <\"y\", kw, not_vararg>]>>",
       true, 1,
       "!brox.generator<(i64) async|capturing -> () args "
       "#brox.pog_list<[<\"y\", kw, not_vararg>]>>",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TypedAttr callee;
    // With a null `calleeType` neither branch runs and the inference receives a null attribute.
    // The untyped row gets the integer 1 of type i32, which is a TypedAttr but has no
    // function-type generator as its type.
    if (c.calleeType && c.typed)
      callee = symbol("f", generator(c.calleeType));
    else if (c.calleeType)
      callee = IntegerAttr::get(parseType(c.calleeType), 1);

    // Without a location the inference only answers.
    std::vector<std::string> silent = Testing::collectErrors(context, [&] {
      FuncTypeGeneratorType type = CreateClosureOp::inferClosureType(
          callee, c.numCaptures, std::nullopt);
      EXPECT_EQ(static_cast<bool>(type), c.inferred != nullptr);
      // Testing `type` as well keeps a failed inference from being reported a second time as a
      // type mismatch; the line above has already recorded it.
      if (c.inferred && type)
        EXPECT_EQ(Type(type), parseType(c.inferred));
    });
    EXPECT_TRUE(silent.empty());

    // The same question is asked again, now with a location. Only this makes a failure visible as
    // a diagnostic, and a successful inference must stay silent here too.
    std::vector<std::string> errors = Testing::collectErrors(context, [&] {
      (void)CreateClosureOp::inferClosureType(callee, c.numCaptures,
                                              builder.getUnknownLoc());
    });
    if (c.inferred) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors.front(), c.error);
    }
  }
}

TEST_F(ClosureOpsTest, ClosureInterfaceAnswers) {
  FuncTypeGeneratorType calleeType =
      generator("!brox.generator<(i32, i64) -> i1>");
  func::FuncOp fn = makeFunction({builder.getI32Type()});
  auto op = CreateClosureOp::create(builder, builder.getUnknownLoc(),
                                    symbol("f", calleeType), fn.getArguments());

  // The cast stops the test if the op does not implement the interface. Its answers are compared
  // with those of the op itself: the arguments are the captured operands, here one of the callee's
  // two, and the symbol is the bare `@f` without the type.
  auto call = cast<BROXCallOpInterface>(op.getOperation());
  EXPECT_EQ(call.getCallee(), op.getCallee());
  EXPECT_EQ(call.getArguments().size(), 1u);
  EXPECT_EQ(call.getArguments().front(), fn.getArgument(0));
  EXPECT_EQ(call.getCalleeSymbol(), FlatSymbolRefAttr::get(&context, "f"));

  auto user = cast<GeneratorUserOpInterface>(op.getOperation());
  EXPECT_TRUE(user.isAllowedInFunc());
  EXPECT_EQ(user.getCallee(), op.getCallee());

  // Inlining receives the callee's body in an empty staged closure of the
  // closure's type, right before the closure; returns stay as they are.
  IRRewriter rewriter(&context);
  // prepInline creates its op where the rewriter stands, so this line is what puts the staged
  // closure directly before `op`, as checked through getNextNode below.
  rewriter.setInsertionPoint(op);
  InlinePreparation prepared = call.prepInline(rewriter);
  ASSERT_TRUE(prepared.has_value());
  auto staged = dyn_cast<StageClosureOp>(prepared->first);
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged.getType(), op.getType());
  EXPECT_EQ(staged->getLoc(), op->getLoc());
  EXPECT_TRUE(staged.getBodyRegion().empty());
  EXPECT_EQ(staged->getNextNode(), op.getOperation());
  // The second half of the result is a callback for the return ops of the inlined body. It is
  // handed a fresh return, which must still be in the same block afterwards.
  auto ret = ReturnOp::create(builder, builder.getUnknownLoc());
  prepared->second(ret);
  EXPECT_EQ(ret->getBlock(), builder.getInsertionBlock());
  // Both helper ops are erased by hand, so the function holds just the original closure again
  // before its callee is changed.
  ret->erase();
  staged->erase();

  // A new callee through the call interface.
  TypedAttr other = symbol("g", calleeType);
  // The new callee has the same type as the old one, so the closure's result type still fits.
  // Reading it back through `op` shows that the interface writes the op's own property.
  call.setCalleeAttr(other);
  EXPECT_EQ(op.getCallee(), other);
}

/// Counts the in-place modifications a rewriter reports.
struct ModificationCounter : public RewriterBase::Listener {
  // The rewriter calls this when an in-place change is finished. A change made behind the
  // rewriter's back would leave the list empty.
  void notifyOperationModified(Operation *op) override {
    modified.push_back(op);
  }
  // Kept as a list and not as a number, so that a test can check which op was reported as well as
  // how often.
  std::vector<Operation *> modified;
};

TEST_F(ClosureOpsTest, ConcretisingReplacesOnlyTheCalleeAndNotifies) {
  FuncTypeGeneratorType calleeType =
      generator("!brox.generator<<index>(i32) -> ()>");
  FuncTypeGeneratorType concreteType =
      generator("!brox.generator<(i32) -> ()>");
  // The constant carries the value 3 for the `<index>` input of its generator type. The concrete
  // callee further down has neither the input nor the value.
  TypedAttr parametric =
      SymbolConstantAttr::get(FlatSymbolRefAttr::get(&context, "f"), calleeType,
                              {builder.getIndexAttr(3)});
  makeFunction({});
  Location loc = builder.getUnknownLoc();
  // Without captures the closure takes the callee's own type, so its result type includes the
  // `<index>` input. It has to keep that type after the callee has become concrete.
  auto closure = CreateClosureOp::create(builder, loc, parametric);
  // The stub is assembled from an OperationState, which lets the callee property and the result
  // type be set independently. Creating an op this way does not verify it, and later tests use
  // that to build stubs that would be refused.
  OperationState state(loc, CreateRegStubOp::getOperationName());
  state.getOrAddProperties<CreateRegStubOp::Properties>().callee = parametric;
  state.addTypes(concreteType);
  auto stub = cast<CreateRegStubOp>(builder.create(state));

  auto concrete = cast<SymbolConstantAttr>(symbol("f", concreteType));
  for (Operation *op : {closure.getOperation(), stub.getOperation()}) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    // Read before the change, because the op is modified in place and the old type could not be
    // recovered from it afterwards.
    Type resultType = op->getResult(0).getType();
    // A fresh listener for each op means the expected count of one covers this op's change alone.
    ModificationCounter counter;
    IRRewriter rewriter(&context, &counter);
    cast<GeneratorUserOpInterface>(op).concretizeCallee(rewriter, concrete);
    EXPECT_EQ(cast<GeneratorUserOpInterface>(op).getCallee(), concrete);
    EXPECT_EQ(op->getResult(0).getType(), resultType);
    EXPECT_EQ(op->getNumOperands(), 0u);
    ASSERT_EQ(counter.modified.size(), 1u);
    EXPECT_EQ(counter.modified.front(), op);
  }
}

//===----------------------------------------------------------------------===//
// Traits, effects and speculation
//===----------------------------------------------------------------------===//

TEST_F(ClosureOpsTest, PureOpsHaveNoEffectsAndAreSpeculatable) {
  OwningOpRef<ModuleOp> parsed = parseModule(R"mlir(
    func.func @t(%a: i32) {
      %0 = brox.create_closure[(i32) -> (): @f](%a)
      %1 = brox.create_reg_stub [(i32) -> (): @g] : <(i32) -> ()>
      %2 = brox.stage_closure = () { brox.return }
      %3 = brox.rebind %a : i32 to i64
      return
    }
  )mlir");
  ASSERT_TRUE(parsed);
  unsigned seen = 0;
  parsed->walk([&](Operation *op) {
    // The walk also reaches the module, the function and the returns, which are not under test and
    // would not all pass the checks below.
    if (!isa<CreateClosureOp, CreateRegStubOp, StageClosureOp, RebindOp>(op))
      return;
    ++seen;
    SCOPED_TRACE(op->getName().getStringRef().str());
    SmallVector<MemoryEffects::EffectInstance> effects;
    // An empty list is only meaningful because the cast demands the interface. An op that does not
    // state its effects stops here instead of passing as free of them.
    cast<MemoryEffectOpInterface>(op).getEffects(effects);
    EXPECT_TRUE(effects.empty());
    EXPECT_EQ(cast<ConditionallySpeculatable>(op).getSpeculatability(),
              Speculation::Speculatable);
    EXPECT_TRUE(isPure(op));
  });
  // Guards against a walk that checks nothing: the module holds one op of each of the four kinds.
  EXPECT_EQ(seen, 4u);
}

TEST_F(ClosureOpsTest, TraitsOfStagedClosuresAndRebinds) {
  // Traits and interfaces belong to the registered op name, so they can be asked for without
  // creating an op.
  OperationName staged(StageClosureOp::getOperationName(), &context);
  OperationName rebind(RebindOp::getOperationName(), &context);
  using Delegate = Q::detail::InterpreterDelegateOpInterface;
  EXPECT_TRUE(staged.hasTrait<FunctionLike::Trait>());
  EXPECT_FALSE(staged.hasTrait<Delegate::Trait>());
  EXPECT_FALSE(rebind.hasTrait<FunctionLike::Trait>());
  EXPECT_TRUE(rebind.hasTrait<Delegate::Trait>());
  EXPECT_TRUE(staged.hasInterface<DebugInfo::InlinedSubprogramScoped>());
  EXPECT_TRUE(rebind.hasInterface<BytecodeInterpreterOpInterface>());
  EXPECT_FALSE(staged.hasInterface<BytecodeInterpreterOpInterface>());

  // Only the closure runs in the interpreter among the function values.
  OperationName closure(CreateClosureOp::getOperationName(), &context);
  OperationName stub(CreateRegStubOp::getOperationName(), &context);
  EXPECT_TRUE(closure.hasInterface<BytecodeInterpreterOpInterface>());
  EXPECT_FALSE(stub.hasInterface<BytecodeInterpreterOpInterface>());
  EXPECT_FALSE(stub.hasInterface<BROXCallOpInterface>());
  // The stub's result type cannot be inferred, which is why the tests that build one add the type
  // to the OperationState themselves.
  EXPECT_FALSE(stub.hasInterface<InferTypeOpInterface>());
}

//===----------------------------------------------------------------------===//
// brox.stage_closure
//===----------------------------------------------------------------------===//

TEST_F(ClosureOpsTest, StagedClosureResultTypesAndBody) {
  makeFunction({});
  Location loc = builder.getUnknownLoc();
  auto withResults = StageClosureOp::create(
      builder, loc, generator("!brox.generator<<index>(i8) -> (i64, f32)>"));
  ASSERT_EQ(withResults->getNumRegions(), 1u);
  EXPECT_TRUE(withResults.getBodyRegion().empty());
  auto function = cast<FunctionLike>(withResults.getOperation());
  // The body is still empty, so the result types can only come from the closure's type: `(i8) ->
  // (i64, f32)` gives i64 and f32, in that order.
  EXPECT_EQ(function.getResultTypes(),
            ArrayRef<Type>({builder.getI64Type(), builder.getF32Type()}));
  // Compares addresses, because the interface has to hand out the op's own region and not merely
  // one that is also empty.
  EXPECT_EQ(&cast<DebugInfo::SubprogramScoped>(withResults.getOperation())
                 .getBodyRegion(),
            &withResults->getRegion(0));

  auto noResults = StageClosureOp::create(
      builder, loc, generator("!brox.generator<(i8) -> ()>"));
  EXPECT_TRUE(
      cast<FunctionLike>(noResults.getOperation()).getResultTypes().empty());
}

TEST_F(ClosureOpsTest, StagedClosureScopeComesFromItsLocation) {
  OwningOpRef<ModuleOp> parsed = parseModule(R"mlir(
    #file = #debuginfo.file<"a.zn" in "/src">
    #sp = #debuginfo.subprogram<sourceName = <(fn)"f">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
    func.func @t() {
      %0 = brox.stage_closure = () { brox.return } loc(unknown)
      %1 = brox.stage_closure = () {
        brox.return loc(fused<#sp>["a.zn":2:1])
      } loc(fused<#sp>["a.zn":1:1])
      return
    }
  )mlir");
  ASSERT_TRUE(parsed);
  SmallVector<StageClosureOp> ops;
  // The two closures are siblings in one block, so the walk meets them in source order: ops[0] has
  // the unknown location and ops[1] the one fused with `#sp`.
  parsed->walk([&](StageClosureOp op) { ops.push_back(op); });
  ASSERT_EQ(ops.size(), 2u);
  auto scopeOf = [](StageClosureOp op) {
    return cast<DebugInfo::SubprogramScoped>(op.getOperation())
        .getSubprogramScope();
  };
  auto locScopeOf = [](StageClosureOp op) {
    return cast<DebugInfo::ScopedLocation>(op.getOperation()).getLocScope();
  };
  EXPECT_FALSE(scopeOf(ops[0]));
  EXPECT_FALSE(locScopeOf(ops[0]));
  DebugInfo::DISubprogramAttr subprogram = scopeOf(ops[1]);
  ASSERT_TRUE(subprogram);
  EXPECT_EQ(subprogram, cast<FusedLoc>(ops[1]->getLoc()).getMetadata());
  // The two interfaces return different attribute classes, so both sides are converted to
  // Attribute before they are compared.
  EXPECT_EQ(Attribute(locScopeOf(ops[1])), Attribute(subprogram));

  // Other metadata is no scope (such a closure does not verify; asked
  // anyway, it answers nothing).
  ops[0]->setLoc(FusedLoc::get(&context, {builder.getUnknownLoc()},
                               builder.getStringAttr("other")));
  EXPECT_FALSE(scopeOf(ops[0]));
  EXPECT_FALSE(locScopeOf(ops[0]));
}

//===----------------------------------------------------------------------===//
// brox.create_reg_stub
//===----------------------------------------------------------------------===//

TEST_F(ClosureOpsTest, StubTypeMaps) {
  // One row for each stub. `callee` and `stub` are bare signatures, which the loop wraps into
  // generator types, and the length of `types` is also the number of stub arguments.
  struct Case {
    const char *name;
    const char *callee;
    const char *stub;
    // Per stub argument: the callee's type and the carried type ("" when
    // there is none).
    std::vector<std::pair<const char *, const char *>> types;
  };
  // Position links a stub argument to the callee's, except for a 'byref_result' slot, which maps
  // to the callee's result: in "result slot", index 1 gives i64 though the callee has one
  // argument. The carried type differs from the stub's own only when a one-element memory-only
  // struct sits behind a 'mut' pointer; `!brox.struct<(i64) memoryOnly>` then becomes plain i64.
  // Reading it, or adding a second element, leaves the struct in place.
  const Case cases[] = {
      {"same signature",
       "(i32, !brox.pointer<i8> mut) -> ()",
       "(i32, !brox.pointer<i8> mut) -> ()",
       {{"i32", "i32"}, {"!brox.pointer<i8>", "!brox.pointer<i8>"}}},
      {"pointer to a value taken by read",
       "(i32) -> ()",
       "(!brox.pointer<i32>) -> ()",
       {{"i32", "!brox.pointer<i32>"}}},
      {"one-element memory-only struct behind a mutable pointer",
       "(!brox.pointer<i64> mut) -> ()",
       "(!brox.pointer<!brox.struct<(i64) memoryOnly>> mut) -> ()",
       {{"!brox.pointer<i64>", "!brox.pointer<i64>"}}},
      {"the same struct read stays a struct pointer",
       "(!brox.pointer<i64> mut) -> ()",
       "(!brox.pointer<!brox.struct<(i64) memoryOnly>>) -> ()",
       {{"!brox.pointer<i64>",
         "!brox.pointer<!brox.struct<(i64) memoryOnly>>"}}},
      {"a two-element struct stays a struct pointer",
       "(!brox.pointer<i64> mut) -> ()",
       "(!brox.pointer<!brox.struct<(i64, i64) memoryOnly>> mut) -> ()",
       {{"!brox.pointer<i64>",
         "!brox.pointer<!brox.struct<(i64, i64) memoryOnly>>"}}},
      {"result slot",
       "(i32) -> i64",
       "(i32, !brox.pointer<i64> byref_result) -> ()",
       {{"i32", "i32"}, {"i64", "!brox.pointer<i64>"}}},
      // Not verifiable: the maps answer nothing rather than read past the
      // callee's lists.
      {"slot for a callee without a result",
       "(i32) -> ()",
       "(i32, !brox.pointer<i64> byref_result) -> ()",
       {{"i32", "i32"}, {"", "!brox.pointer<i64>"}}},
      {"more stub arguments than callee arguments",
       "(i32) -> ()",
       "(i32, i32, i32) -> ()",
       {{"i32", "i32"}, {"", "i32"}, {"", "i32"}}},
  };
  makeFunction({});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The Twine refers to temporaries that live only until the end of the statement, so the text
    // is turned into a string within the same expression.
    FuncTypeGeneratorType calleeType =
        generator((Twine("!brox.generator<") + c.callee + ">").str());
    FuncTypeGeneratorType stubType =
        generator((Twine("!brox.generator<") + c.stub + ">").str());
    OperationState state(builder.getUnknownLoc(),
                         CreateRegStubOp::getOperationName());
    state.getOrAddProperties<CreateRegStubOp::Properties>().callee =
        symbol("g", calleeType);
    state.addTypes(stubType);
    auto stub = cast<CreateRegStubOp>(builder.create(state));
    for (auto [index, pair] : llvm::enumerate(c.types)) {
      SCOPED_TRACE(index);
      // An empty text stands for "no type" and must not reach parseType, which would count it as a
      // failed parse.
      auto expect = [&](StringRef text) {
        return text.empty() ? Type() : parseType(text);
      };
      EXPECT_EQ(stub.getCalleeArgType(index), expect(pair.first));
      EXPECT_EQ(stub.getOriginalArgType(index), expect(pair.second));
    }
    // Past the stub's arguments there is nothing.
    EXPECT_FALSE(stub.getCalleeArgType(c.types.size()));
    EXPECT_FALSE(stub.getOriginalArgType(c.types.size()));
    // All rows share one function, so each stub is removed before the next is built. Nothing uses
    // its result, which an erase requires.
    stub->erase();
  }
}

TEST_F(ClosureOpsTest, StubWithSeveralResultSlotsIsRefused) {
  // Only metadata of another dialect admits two 'byref_result' arguments.
  context.getOrLoadDialect<ClosureTestDialect>();
  Type pointer = PointerType::get(builder.getI64Type(), 0u);
  // The conventions run parallel to the argument types: the i32 is read and both pointers are
  // result slots. The metadata attribute decides whether this combination is accepted.
  auto stubBody = FuncType::get(
      builder.getFunctionType({builder.getI32Type(), pointer, pointer}, {}),
      {ArgConvention::read, ArgConvention::byref_result,
       ArgConvention::byref_result},
      FnEffects::none, PermissiveMetaAttr::get(&context), Attribute());
  auto stubType = FuncTypeGeneratorType::get({}, stubBody, Attribute());
  makeFunction({});
  OperationState state(builder.getUnknownLoc(),
                       CreateRegStubOp::getOperationName());
  state.getOrAddProperties<CreateRegStubOp::Properties>().callee =
      symbol("g", generator("!brox.generator<(i32, i32) -> i64>"));
  state.addTypes(stubType);
  auto stub = cast<CreateRegStubOp>(builder.create(state));
  // Each slot maps to the one result; nothing is read past the lists.
  EXPECT_EQ(stub.getCalleeArgType(1), builder.getI64Type());
  EXPECT_EQ(stub.getCalleeArgType(2), builder.getI64Type());
  std::vector<std::string> errors =
      Testing::collectErrors(context, [&] { (void)verify(stub); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(),
            "'brox.create_reg_stub' op result signature has 2 'byref_result' "
            "slots but the callee's result needs one; keep only the last");
}

TEST_F(ClosureOpsTest, StubWithoutCalleeAnswersNothing) {
  makeFunction({});
  OperationState state(builder.getUnknownLoc(),
                       CreateRegStubOp::getOperationName());
  // Only the result type is given, and the callee property stays null. The op can still be created
  // and questioned in this state; the verifier is what refuses it.
  state.addTypes(generator("!brox.generator<(i32) -> ()>"));
  auto stub = cast<CreateRegStubOp>(builder.create(state));
  // The stub's own type does have an i32 at index 0, but both maps answer null as long as there is
  // no callee to compare it with.
  EXPECT_FALSE(stub.getCalleeArgType(0));
  EXPECT_FALSE(stub.getOriginalArgType(0));
  std::vector<std::string> errors =
      Testing::collectErrors(context, [&] { (void)verify(stub); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(),
            "'brox.create_reg_stub' op requires attribute 'callee'");
}

//===----------------------------------------------------------------------===//
// brox.rebind
//===----------------------------------------------------------------------===//

TEST_F(ClosureOpsTest, StripFollowsChainsOfRebinds) {
  func::FuncOp fn = makeFunction({builder.getI32Type()});
  Location loc = builder.getUnknownLoc();
  Value arg = fn.getArgument(0);
  Value chain = arg;
  // Each rebind takes the previous one as its operand, giving i32 to i64 to i8 to i16. strip has
  // to go back through all three to reach the block argument, not just through the last.
  for (Type type :
       {builder.getI64Type(), builder.getI8Type(), builder.getI16Type()})
    chain = RebindOp::create(builder, loc, type, chain);
  EXPECT_EQ(RebindOp::strip(chain), arg);
  // A block argument has no defining op, so there is nothing to look through and the value itself
  // comes back.
  EXPECT_EQ(RebindOp::strip(arg), arg);

  // Another op's result is where the chain starts.
  auto stub = CreateClosureOp::create(
      builder, loc, symbol("f", generator("!brox.generator<() -> ()>")));
  Value overStub =
      RebindOp::create(builder, loc, builder.getI64Type(), stub.getResult());
  EXPECT_EQ(RebindOp::strip(stub.getResult()), stub.getResult());
  EXPECT_EQ(RebindOp::strip(overStub), stub.getResult());
}

//===----------------------------------------------------------------------===//
// Properties
//===----------------------------------------------------------------------===//

TEST_F(ClosureOpsTest, CalleePropertyProtocol) {
  TypedAttr callee = symbol("f", generator("!brox.generator<() -> ()>"));
  OperationName name(CreateClosureOp::getOperationName(), &context);
  // The returned diagnostic reports itself when it is destroyed, so calling this is enough to
  // record an error. The named variable keeps the lambda alive for the calls that only borrow it.
  auto emitError = [&] { return mlir::emitError(builder.getUnknownLoc()); };

  struct Case {
    const char *name;
    Attribute dictionary;
    bool converts;
    Attribute stored;
    std::string error;
  };
  // A missing callee converts without error and leaves the property null; demanding one is left to
  // the verifier, as StubWithoutCalleeAnswersNothing shows. Unknown entries are skipped. An array
  // is no TypedAttr, so the last row fails in the conversion itself.
  const Case cases[] = {
      {"not a dictionary",
       builder.getStringAttr("x"),
       false,
       {},
       "expected DictionaryAttr to set properties"},
      {"no callee", builder.getDictionaryAttr({}), true, {}, ""},
      {"callee and an entry that is no property",
       builder.getDictionaryAttr(
           {builder.getNamedAttr("callee", callee),
            builder.getNamedAttr("other", builder.getUnitAttr())}),
       true, callee, ""},
      {"callee of the wrong kind",
       builder.getDictionaryAttr(
           {builder.getNamedAttr("callee", builder.getArrayAttr({}))}),
       false,
       {},
       "Invalid attribute `callee` in property conversion: []"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each row, so a null callee afterwards means this conversion stored nothing,
    // and no value from an earlier row can hide that.
    CreateClosureOp::Properties properties;
    std::vector<std::string> errors = Testing::collectErrors(context, [&] {
      EXPECT_EQ(succeeded(CreateClosureOp::setPropertiesFromAttr(
                    properties, c.dictionary, emitError)),
                c.converts);
    });
    EXPECT_EQ(Attribute(properties.callee), c.stored);
    if (c.converts) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors.front(), c.error);
    }
  }

  // No property set: no dictionary at all.
  CreateClosureOp::Properties empty;
  EXPECT_FALSE(CreateClosureOp::getPropertiesAsAttr(&context, empty));
  CreateClosureOp::Properties set;
  set.callee = callee;
  EXPECT_EQ(
      CreateClosureOp::getPropertiesAsAttr(&context, set),
      builder.getDictionaryAttr({builder.getNamedAttr("callee", callee)}));

  // Inherent attributes by name; a value of the wrong kind clears.
  EXPECT_EQ(CreateClosureOp::getInherentAttr(&context, set, "callee"),
            std::optional<Attribute>(callee));
  // The name is one letter short and must not match. An unknown name gives nullopt, which is
  // different from an optional holding a null attribute.
  EXPECT_EQ(CreateClosureOp::getInherentAttr(&context, set, "calle"),
            std::nullopt);
  CreateClosureOp::setInherentAttr(set, "other", builder.getUnitAttr());
  EXPECT_EQ(Attribute(set.callee), Attribute(callee));
  CreateClosureOp::setInherentAttr(set, "callee", builder.getArrayAttr({}));
  EXPECT_FALSE(set.callee);

  // Equal records hash alike.
  CreateClosureOp::Properties a, b;
  a.callee = callee;
  // Attributes are uniqued in their context, so going through the base class and back yields the
  // same attribute. Equality and hash must not depend on the route.
  b.callee = cast<TypedAttr>(Attribute(callee));
  EXPECT_TRUE(a == b);
  EXPECT_EQ(CreateClosureOp::computePropertiesHash(a),
            CreateClosureOp::computePropertiesHash(b));

  // The constraint of a given dictionary entry.
  NamedAttrList attrs;
  // An integer attribute is a TypedAttr, so unlike the array above it is of the right class. It
  // fails because its type, i64, is not a generator wrapping a function type.
  attrs.append("callee", builder.getI64IntegerAttr(1));
  std::vector<std::string> errors = Testing::collectErrors(context, [&] {
    EXPECT_TRUE(
        failed(CreateClosureOp::verifyInherentAttrs(name, attrs, emitError)));
  });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(),
            "attribute 'callee' failed to satisfy constraint: TypedAttr "
            "instance BROX GeneratorType wrapping a FuncType");
}

TEST_F(ClosureOpsTest, DeferredPropertiesProtocol) {
  auto emitError = [&] { return mlir::emitError(builder.getUnknownLoc()); };
  OperationName name(DeferredOp::getOperationName(), &context);
  // Pins both the number of names and their order, since the names are looked up by index.
  EXPECT_EQ(name.getAttributeNames().size(), 3u);
  EXPECT_EQ(name.getAttributeNames()[0].getValue(), "opAttrs");
  EXPECT_EQ(name.getAttributeNames()[1].getValue(), "opName");
  EXPECT_EQ(name.getAttributeNames()[2].getValue(), "opProperties");

  // Any attribute is accepted as the properties; none is left unset.
  DeferredOp::Properties properties;
  DictionaryAttr opAttrs = builder.getDictionaryAttr({});
  ASSERT_TRUE(succeeded(DeferredOp::setPropertiesFromAttr(
      properties,
      builder.getDictionaryAttr(
          {builder.getNamedAttr("opAttrs", opAttrs),
           builder.getNamedAttr("opName", builder.getStringAttr("x.y"))}),
      emitError)));
  EXPECT_FALSE(properties.opProperties);
  auto dictionary = cast<DictionaryAttr>(
      DeferredOp::getPropertiesAsAttr(&context, properties));
  EXPECT_FALSE(dictionary.contains("opProperties"));
  // Holds just the two entries that were set. An unset property is left out and not written as a
  // null entry.
  EXPECT_EQ(dictionary.size(), 2u);

  properties.opProperties = builder.getIndexAttr(7);
  // Properties are copied by value, so setting the copy to 8 below leaves the original at 7 and
  // the two stop being equal.
  DeferredOp::Properties copy = properties;
  EXPECT_TRUE(copy == properties);
  EXPECT_EQ(DeferredOp::computePropertiesHash(copy),
            DeferredOp::computePropertiesHash(properties));
  copy.opProperties = builder.getIndexAttr(8);
  EXPECT_FALSE(copy == properties);

  // The constraints in the order the op declares them.
  NamedAttrList attrs;
  // Both entries are integers, but exactly one error is expected, for 'opAttrs'. Checking stops at
  // the first entry that fails.
  attrs.append("opAttrs", builder.getI64IntegerAttr(1));
  attrs.append("opName", builder.getI64IntegerAttr(2));
  std::vector<std::string> errors = Testing::collectErrors(context, [&] {
    EXPECT_TRUE(
        failed(DeferredOp::verifyInherentAttrs(name, attrs, emitError)));
  });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(), "attribute 'opAttrs' failed to satisfy "
                            "constraint: dictionary of named attribute values");
}

TEST_F(ClosureOpsTest, OpsWithoutPropertiesHaveNoDictionary) {
  for (StringRef opName :
       {StageClosureOp::getOperationName(), RebindOp::getOperationName()}) {
    SCOPED_TRACE(opName.str());
    OperationName name(opName, &context);
    EXPECT_TRUE(name.getAttributeNames().empty());
    EXPECT_EQ(name.getOpPropertyByteSize(), 0);
    // The interface is what reads and writes an op's properties in bytecode, so an op without
    // properties has no use for it.
    EXPECT_FALSE(name.hasInterface<BytecodeOpInterface>());
  }
}

//===----------------------------------------------------------------------===//
// Bytecode
//===----------------------------------------------------------------------===//

constexpr StringLiteral kBytecodeModule = R"mlir(
  func.func @t(%a: i32, %b: i64) {
    %0 = brox.create_closure[(i32, i64) -> i1: @f](%a)
    %1 = brox.create_reg_stub [(i32) -> i64: @g] : <(i32, !brox.pointer<i64> byref_result) -> ()>
    %2 = brox.stage_closure = (%x: i32) -> i32 { brox.return %x : i32 }
    %3 = brox.rebind %2 : !brox.generator<(i32) -> i32> to !brox.generator<(i32) -> i32>
    %4 = brox.deferred "brox.rebind"(%b : i64) {k = 1} : i32 properties [2]
    brox.deferred "func.return" {}
    return
  }
)mlir";

TEST_F(ClosureOpsTest, BytecodeRoundTripsAndEveryTruncationIsAnError) {
  OwningOpRef<ModuleOp> parsed = parseModule(kBytecodeModule);
  ASSERT_TRUE(parsed);
  std::string file = bytecodeOf(*parsed);

  auto [read, errors] = readBytecode(file);
  ASSERT_TRUE(read) << (errors.empty() ? "" : errors.front());
  // The two modules are separate objects, so they are compared by their printed text.
  EXPECT_EQ(printedOp(*read), printedOp(*parsed));
  auto deferred = firstOf<DeferredOp>(cast<ModuleOp>(*read));
  ASSERT_TRUE(deferred);
  // The deferred op found is the one written with `properties [2]`; the second one in the module
  // has none. The 2 comes back as an i64 attribute inside an array.
  EXPECT_EQ(deferred.getOpPropertiesAttr(),
            builder.getArrayAttr({builder.getI64IntegerAttr(2)}));

  expectEveryTruncationFails(file);
}

/// A file whose ops of the unregistered dialect `zrox` carry properties as
/// one attribute; renamed to `brox`, the registered ops' readers meet them.
std::string renamedToBrox(MLIRContext &context, StringRef text) {
  // Without this the parser would reject `zrox`, which no dialect registers. The setting stays on
  // the context that is passed in.
  context.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
  EXPECT_TRUE(module);
  // ASSERT cannot be used in a function that returns a string, so a failed parse yields an empty
  // one, which the caller checks before reading it.
  if (!module)
    return {};
  std::string file = Testing::BROXOpsTest::bytecodeOf(*module);
  size_t at = file.find("zrox");
  EXPECT_NE(at, std::string::npos);
  // The dialect name must occur exactly once in the file. A second occurrence would keep its old
  // spelling after the single replacement below.
  EXPECT_EQ(file.find("zrox", at + 1), std::string::npos);
  // Both names are four bytes long, so the lengths and offsets recorded in the file still hold
  // after the swap.
  file.replace(at, 4, "brox");
  return file;
}

TEST_F(ClosureOpsTest, DamagedPropertiesInFilesAreErrors) {
  struct Case {
    const char *name;
    const char *op;
    const char *error;
  };
  const Case cases[] = {
      {"callee of another kind",
       R"("zrox.create_closure"() <{callee = [1]}> : () -> i32)",
       "expected mlir::TypedAttr, but got: {callee = [1]}"},
      {"stub callee of another kind",
       R"("zrox.create_reg_stub"() <{callee = "s"}> : () -> i32)",
       "expected mlir::TypedAttr, but got: {callee = \"s\"}"},
      {"deferred attributes that are no dictionary",
       R"("zrox.deferred"() <[1]> : () -> ())",
       "expected mlir::DictionaryAttr, but got: [1]"},
      // One reference where three properties are due.
      {"deferred properties cut short",
       R"("zrox.deferred"() <{opAttrs = 1}> : () -> ())",
       "attempting to parse a byte at the end of the bytecode"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file =
        renamedToBrox(context, (Twine("module {\n") + c.op + "\n}").str());
    ASSERT_FALSE(file.empty());
    // Declared outside the lambda so that the result can be checked once the errors have been
    // collected.
    OwningOpRef<Operation *> read;
    std::vector<std::string> errors = Testing::collectErrors(context, [&] {
      // The buffer reference does not own its bytes; `file` has to stay alive and unchanged until
      // reading is done.
      read = readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "damaged"),
                                    ParserConfig(&context));
    });
    EXPECT_FALSE(read);
    // Only the first message is compared, and further ones may follow it. The other tests ask for
    // exactly one error.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), c.error);
  }
}

} // namespace
