//===- FuncOpsTest.cpp - Functions and terminators ------------------------===//

#include "BROXOpsTestSupport.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/Builders.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Testing::BROXOpsTest;
using Q::Testing::collectErrors;

namespace {

// Builds or parses brox.func together with the return, unreachable and query ops, then compares
// what their accessors, interfaces, properties and bytecode answer with the expected values. Tests
// that build start from an empty module and an OpBuilder at the end of its body. The others parse
// a text, either their own or one of the two shared ones, kFunctions for interfaces and properties
// and kAllOps for bytecode. A test that changes an op does so on a module of its own, but
// attributes and types are uniqued in the fixture's context, so values from two modules of one
// test compare equal by identity.
class FuncOpsTest : public BROXOpsTest {
protected:
  /// A module of its own to build functions in.
  OwningOpRef<ModuleOp> emptyModule() {
    // The returned owner erases the module and the ops in it when it goes out of scope, so a test
    // has to hold it for as long as it uses an op handle from it.
    return ModuleOp::create(UnknownLoc::get(&context));
  }

  // Makes the dialect's own function type, not MLIR's builtin FunctionType. No argument
  // conventions or effects are passed, so a test that needs those parses them from text instead.
  FuncType funcType(TypeRange inputs, TypeRange results) {
    return FuncType::get(&context, inputs, results);
  }
};

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

TEST_F(FuncOpsTest, BuilderFillsTheEmptyMetadataAndWrapsTheType) {
  OwningOpRef<ModuleOp> module = emptyModule();
  // Inserting at the end of the module body makes the new function a child of the module, which is
  // why verifying the module further down also covers the function.
  OpBuilder builder = OpBuilder::atBlockEnd(module->getBody());
  Type i32 = builder.getI32Type(), i64 = builder.getI64Type();
  FuncType type = funcType({i32}, {i64});
  // This overload takes a bare function type and no input parameters. The null linkage name and
  // the trailing empty list leave the remaining values to the builder, and the expectations below
  // spell out which of them it fills in.
  auto func = FuncOp::create(
      builder, builder.getUnknownLoc(), builder.getStringAttr("f"), type,
      InlineLevel::NoInline, ExportKind::exported, /*external=*/false,
      /*convergent=*/true, LinkageNameAttr(), {});

  // The bare type ends up as the body of a generator with an empty parameter list, so code that
  // reads the signature through the generator works for a non-parametric function too.
  EXPECT_EQ(func.getFuncTypeGenerator().getBody(), type);
  EXPECT_TRUE(func.getFuncTypeGenerator().getInputParamTypes().empty());
  // getValues() is the builtin function type inside the dialect's type, and it is what the op
  // reports as its function type.
  EXPECT_EQ(func.getFunctionType(), type.getValues());
  EXPECT_EQ(func.getLLVMMetadata(), builder.getDictionaryAttr({}));
  EXPECT_EQ(func.getLLVMArgMetadata(), builder.getArrayAttr({}));
  EXPECT_TRUE(func.getCrossDeviceCaptures().empty());
  EXPECT_TRUE(func.getDecorators().empty());
  // An empty list of decorators could also come from a missing attribute. Testing the attribute
  // handle itself shows that the builder stored an empty one.
  EXPECT_TRUE(func.getDecoratorsAttr());
  EXPECT_FALSE(func.getExternal());
  // A false flag is kept as a null attribute and not as a stored false, so both the getter and the
  // raw property must be tested to pin this down.
  EXPECT_FALSE(func.getProperties().external);
  EXPECT_TRUE(func.getConvergent());
  EXPECT_FALSE(func.getCoroutineType());
  // The builder adds no block. The function still verifies and prints with an empty pair of braces
  // although it is not marked external.
  EXPECT_EQ(func.getBodyRegion().getBlocks().size(), 0u);

  // The dictionary form lists the filled defaults.
  auto dict =
      dyn_cast_or_null<DictionaryAttr>(func->getPropertiesAsAttribute());
  // The lookups below would dereference a null dictionary, so the test stops here if the
  // properties give none.
  ASSERT_TRUE(dict);
  for (StringRef name :
       {"LLVMMetadata", "LLVMArgMetadata", "crossDeviceCaptures", "decorators",
        "exportKind", "funcTypeGenerator", "inlineLevel", "sym_name",
        "convergent"})
    EXPECT_TRUE(dict.get(name)) << name.str();
  // Of the two flags passed to the builder, convergent is true and has an entry, while external is
  // false and leaves no trace in the dictionary.
  EXPECT_FALSE(dict.get("external"));
  EXPECT_TRUE(succeeded(verify(*module)));
  // With no entry block there are no argument names to print, so the signature shows bare types.
  // The filled-in empty metadata, decorators and captures are left out of the text, and convergent
  // goes to the attribute dictionary.
  EXPECT_EQ(printedOp(func),
            "brox.func export @f(i32) -> i64 no_inline attributes "
            "{convergent} {\n}");
}

// Goes through OperationState and the static build method, with a ready-made generator and a value
// for each optional part, to show that given values are not replaced by the defaults of the
// shorter builder.
TEST_F(FuncOpsTest, FullBuilderKeepsWhatItIsGiven) {
  OwningOpRef<ModuleOp> module = emptyModule();
  OpBuilder builder = OpBuilder::atBlockEnd(module->getBody());
  Type i32 = builder.getI32Type();
  // The signature has two i32 arguments and no results. The argument metadata passed below
  // therefore has two entries, one for each argument.
  auto generator =
      FuncTypeGeneratorType::get({}, funcType({i32, i32}, {}), Attribute());
  DictionaryAttr argMeta = builder.getDictionaryAttr(
      {builder.getNamedAttr("llvm.noalias", builder.getUnitAttr())});
  auto link = LinkageNameAttr::get(&context, "f_link", /*mangle=*/false);
  TypedAttr decorator = builder.getIndexAttr(3);
  OperationState state(builder.getUnknownLoc(), FuncOp::getOperationName());
  FuncOp::build(builder, state, "f", generator, {decorator},
                InlineLevel::AlwaysInline, ExportKind::not_exported,
                /*external=*/true, /*convergent=*/false,
                builder.getDictionaryAttr({}),
                builder.getArrayAttr({argMeta, argMeta}),
                {builder.getStringAttr("cap")}, TypeAttr::get(i32), link);
  // Creating from an OperationState yields a plain Operation pointer, so the typed handle has to
  // be recovered by a cast.
  auto func = cast<FuncOp>(builder.create(state));

  EXPECT_TRUE(func.getExternal());
  // Here the flags are the other way round from the previous test: external is set, and
  // convergent, given as false, leaves its property null.
  EXPECT_FALSE(func.getProperties().convergent);
  EXPECT_EQ(func.getInlineLevel(), InlineLevel::AlwaysInline);
  ASSERT_EQ(func.getDecorators().size(), 1u);
  EXPECT_EQ(func.getDecorators().front(), decorator);
  ASSERT_EQ(func.getCrossDeviceCaptures().size(), 1u);
  EXPECT_EQ(func.getCrossDeviceCaptures().front().getValue(), "cap");
  // The type was handed over wrapped in a TypeAttr. The getter unwraps it and uses an empty
  // optional for a function without a coroutine type, as the previous test shows.
  EXPECT_EQ(func.getCoroutineType(), std::optional<Type>(i32));
  EXPECT_EQ(func.getLinkageNameAttr(), link);
  EXPECT_EQ(func.getLLVMArgMetadata().size(), 2u);
  EXPECT_TRUE(succeeded(verify(*module)));

  // A flag set to false is cleared.
  func.setExternal(false);
  EXPECT_FALSE(func.getProperties().external);
}

// Unlike the flags of a function, this one is stored as a bool attribute even when it is false. It
// therefore has three states, true, false and absent, and the plain getter reads the last two
// alike.
TEST_F(FuncOpsTest, UnreachableBuilderStoresTheFlagFalseIncluded) {
  OwningOpRef<ModuleOp> module = emptyModule();
  OpBuilder builder = OpBuilder::atBlockEnd(module->getBody());
  auto off = UnreachableOp::create(builder, builder.getUnknownLoc(), false);
  auto on = UnreachableOp::create(builder, builder.getUnknownLoc(), true);
  EXPECT_EQ(off.getIsAfterUnreachableCallAttr(), builder.getBoolAttr(false));
  EXPECT_FALSE(off.getIsAfterUnreachableCall());
  EXPECT_TRUE(on.getIsAfterUnreachableCall());
  // Outside a function they do not verify: their custom form is printed
  // as for verified IR.
  auto custom = [](Operation *op) {
    // Printing normally verifies first and falls back to the generic form when that fails.
    // Assuming the op verified keeps the custom form, which is the one under test.
    std::string text;
    llvm::raw_string_ostream os(text);
    op->print(os, OpPrintingFlags().assumeVerified());
    return text;
  };
  // A stored false is left out of the text, so its custom form is the same as that of an op
  // without the attribute. The parse below shows that this text comes back with the attribute
  // absent.
  EXPECT_EQ(custom(off), "brox.unreachable");
  EXPECT_EQ(custom(on), "brox.unreachable {isAfterUnreachableCall = true}");

  OwningOpRef<ModuleOp> parsed =
      parseModule("brox.func @f() {\n  brox.unreachable\n}\n");
  ASSERT_TRUE(parsed);
  auto absent = firstOf<UnreachableOp>(*parsed);
  EXPECT_FALSE(absent.getIsAfterUnreachableCallAttr());
  EXPECT_FALSE(absent.getIsAfterUnreachableCall());
  // With its one property unset the op has no dictionary to give, and the result is null instead
  // of an empty dictionary.
  EXPECT_FALSE(absent->getPropertiesAsAttribute());
}

// Neither query is told its result types. One is checked through its builder and the other through
// the static inference function, which needs no op at all.
TEST_F(FuncOpsTest, QueryBuildersInferTheirResults) {
  OwningOpRef<ModuleOp> module = emptyModule();
  OpBuilder builder = OpBuilder::atBlockEnd(module->getBody());
  auto isRun =
      IsRunInComptimeInterpreterOp::create(builder, builder.getUnknownLoc());
  // The result is the dialect's own scalar bool, not MLIR's i1.
  EXPECT_EQ(isRun.getType(), SIMDType::getScalarBoolType(&context));

  SmallVector<Type> inferred;
  // Operands, attributes and properties are passed empty or null, which works because the result
  // types do not depend on them.
  ASSERT_TRUE(succeeded(SourceLocOp::inferReturnTypes(
      &context, std::nullopt, ValueRange(), DictionaryAttr(),
      OpaqueProperties(nullptr), RegionRange(), inferred)));
  Type index = builder.getIndexType();
  EXPECT_EQ(inferred,
            (SmallVector<Type>{index, index, StringType::get(&context)}));
  EXPECT_TRUE(SourceLocOp::isCompatibleReturnTypes(inferred, inferred));
  // The third result must be a string. Replacing it by an index while keeping the count at three
  // is enough to be rejected.
  EXPECT_FALSE(SourceLocOp::isCompatibleReturnTypes(
      inferred, TypeRange{index, index, index}));
}

//===----------------------------------------------------------------------===//
// Interface answers
//===----------------------------------------------------------------------===//

constexpr StringLiteral kFunctions = R"mlir(
brox.func export @exported(%a: i32, %b: i64 owned) -> (i32, i64) always_inline
  decorators <1, :i32 7> attributes {sym_visibility = "private"} {
  brox.return %a, %b : i32, i64
}
brox.func @linked() attributes {
    linkageName = #brox.linkage_name<"f_link", true>} {
  brox.return
}
)mlir";

// Works on the first function of the shared text, which takes an i32 and an owned i64 and returns
// the same two types. One op is cast to many interfaces, and their answers have to agree with each
// other.
TEST_F(FuncOpsTest, FunctionInterfacesAnswerFromTheGenerator) {
  OwningOpRef<ModuleOp> module = parseModule(kFunctions);
  ASSERT_TRUE(module);
  auto func = firstOf<FuncOp>(*module);
  ASSERT_TRUE(func);
  Type i32 = IntegerType::get(&context, 32),
       i64 = IntegerType::get(&context, 64);

  auto function = cast<FunctionOpInterface>(func.getOperation());
  // The builtin type has no place for argument conventions, so the owned marker on the second
  // argument does not show up here.
  EXPECT_EQ(function.getFunctionType(),
            FunctionType::get(&context, {i32, i64}, {i32, i64}));
  EXPECT_EQ(function.getArgumentTypes(), (ArrayRef<Type>{i32, i64}));
  EXPECT_EQ(function.getResultTypes(), (ArrayRef<Type>{i32, i64}));
  // This computes a new type and leaves the op alone: the argument types read from the function
  // further down are still i32 and i64.
  EXPECT_EQ(function.cloneTypeWith({i64}, {}),
            FunctionType::get(&context, {i64}, {}));
  EXPECT_TRUE(succeeded(function.verifyType()));
  EXPECT_FALSE(function.getArgAttrsAttr());
  EXPECT_FALSE(function.getResAttrsAttr());
  EXPECT_EQ(cast<CallableOpInterface>(func.getOperation()).getCallableRegion(),
            &func.getBodyRegion());

  auto symbol = cast<SymbolOpInterface>(func.getOperation());
  EXPECT_FALSE(symbol.isDeclaration());
  // The function is marked export, yet it may be dropped when unused, because its symbol
  // visibility is private. Export kind and symbol visibility are separate properties.
  EXPECT_TRUE(symbol.canDiscardOnUseEmpty());

  auto decl = cast<DeclInterface>(func.getOperation());
  EXPECT_TRUE(decl.getInputParams().empty());
  EXPECT_TRUE(decl.getAllParams().empty());
  // The notification has no effect on a function and the answer stays false, even though the op
  // has MLIR's isolation trait, checked at the end of this test.
  decl.notifyKnownIsolatedFromAbove(0);
  EXPECT_FALSE(decl.isIsolatedFromAbove(0));

  auto funcIface = cast<FuncInterface>(func.getOperation());
  EXPECT_EQ(funcIface.getFuncTypeGenerator(), func.getFuncTypeGenerator());
  EXPECT_EQ(funcIface.getInlineLevel(), InlineLevel::AlwaysInline);
  ASSERT_EQ(funcIface.getDecorators().size(), 2u);
  // The second decorator was written with an explicit i32 type, which has to survive parsing.
  EXPECT_EQ(cast<TypedAttr>(funcIface.getDecorators()[1]).getType(), i32);
  EXPECT_EQ(func.getArgumentTypes(), (ArrayRef<Type>{i32, i64}));

  auto like = cast<FunctionLike>(func.getOperation());
  EXPECT_EQ(like.getResultTypes(), (ArrayRef<Type>{i32, i64}));
  EXPECT_EQ(&like.getBodyRegion(), &func.getBodyRegion());
  // The text gives this function no fused location with a subprogram, so the scope is null. The
  // next test covers the other case.
  EXPECT_FALSE(like.getSubprogramScope());
  EXPECT_EQ(&cast<InstantiatedOpInterface>(func.getOperation()).getBodyRegion(),
            &func.getBodyRegion());

  EXPECT_TRUE(func->hasTrait<OpTrait::IsIsolatedFromAbove>());
  EXPECT_TRUE(func->hasTrait<OpTrait::SingleBlock>());
  EXPECT_FALSE(func->hasTrait<OpTrait::NoTerminator>());
  EXPECT_FALSE(isa<BytecodeInterpreterOpInterface>(func.getOperation()));
}

TEST_F(FuncOpsTest, TheLocationCarriesTheSubprogram) {
  constexpr StringLiteral kSubprogram =
      "#debuginfo.subprogram<sourceName = <(fn)\"f\">> : "
      "!debuginfo.subroutine<(!debuginfo.unspecified<\"a\">) -> "
      "(!debuginfo.unspecified<\"b\">): DW_CC_normal>";
  OwningOpRef<ModuleOp> module = parseModule(
      ("brox.func @f() {\n} loc(fused<" + kSubprogram + ">[\"a.zn\":1:2])")
          .str());
  ASSERT_TRUE(module);
  auto func = firstOf<FuncOp>(*module);
  // Parsing the same text in the same context yields the same uniqued attribute, so the
  // comparisons below are identity checks and not comparisons of structure.
  Attribute subprogram = parseAttr(kSubprogram);
  auto like = cast<FunctionLike>(func.getOperation());
  EXPECT_EQ(like.getSubprogramScope(), subprogram);
  EXPECT_EQ(cast<DebugInfo::ScopedLocation>(func.getOperation()).getLocScope(),
            subprogram);

  // The function's own check of its debug scope runs with its verifier.
  std::vector<std::string> errors =
      errorsOf(("brox.func @f() {\n} loc(fused<" + kSubprogram +
                ">[\"a.zn\":1:2, \"a.zn\":3:4])")
                   .str());
  // The subprogram is fused here with two positions, 1:2 and 3:4, while the scope check accepts a
  // single one. The assertion also guards the call to front() on an empty list.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "'brox.func' op must contain exactly one location");
}

TEST_F(FuncOpsTest, ExportAnswersTheLinkageName) {
  OwningOpRef<ModuleOp> module = parseModule(kFunctions);
  ASSERT_TRUE(module);
  // Both functions come from one module, so the case without a linkage name and the case with one
  // can be set side by side.
  auto exported = module->lookupSymbol<FuncOp>("exported");
  auto linked = module->lookupSymbol<FuncOp>("linked");
  ASSERT_TRUE(exported && linked);

  auto plain = cast<ExportInterface>(exported.getOperation());
  EXPECT_FALSE(plain.getLinkageNameAttr());
  // Without a linkage name attribute the answer falls back to the symbol name, so callers get a
  // usable name in both cases.
  EXPECT_EQ(plain.getLinkageName().getValue(), "exported");
  EXPECT_EQ(plain.getExportKind(), ExportKind::exported);
  // The write goes through the interface and the read through the op, which shows that both use
  // the same stored property.
  plain.setExportKind(ExportKind::not_exported);
  EXPECT_EQ(exported.getExportKind(), ExportKind::not_exported);
  EXPECT_TRUE(cast<SymbolOpInterface>(linked.getOperation()).isPublic());
  // The second function has no visibility attribute and counts as public, so it has to be kept
  // even when nothing in the module refers to it.
  EXPECT_FALSE(
      cast<SymbolOpInterface>(linked.getOperation()).canDiscardOnUseEmpty());

  auto named = cast<ExportInterface>(linked.getOperation());
  EXPECT_TRUE(isa_and_nonnull<LinkageNameAttr>(named.getLinkageNameAttr()));
  // The linkage name takes precedence over the symbol name for linking only. Lookups in the module
  // still use "linked".
  EXPECT_EQ(named.getLinkageName().getValue(), "f_link");
  EXPECT_EQ(named.getSymNameAttr().getValue(), "linked");
  EXPECT_FALSE(cast<SymbolOpInterface>(linked.getOperation()).isDeclaration());
}

TEST_F(FuncOpsTest, GenericSignatureChangesRebuildTheGenerator) {
  OwningOpRef<ModuleOp> module = parseModule(kFunctions);
  ASSERT_TRUE(module);
  auto func = module->lookupSymbol<FuncOp>("exported");
  Type i8 = IntegerType::get(&context, 8);
  auto function = cast<FunctionOpInterface>(func.getOperation());

  // MLIR's own utilities go through setFunctionTypeAttr.
  ASSERT_TRUE(succeeded(function.insertArgument(0, i8, DictionaryAttr(),
                                                UnknownLoc::get(&context))));
  // Inserting an i8 in front turns (i32, i64) into (i8, i32, i64). The utility adds the block
  // argument and calls the setter for the type, and both must happen for the function to verify
  // again.
  FuncType body = func.getFuncTypeGenerator().getBody();
  EXPECT_EQ(body.getArguments().size(), 3u);
  EXPECT_EQ(body.getArguments().front(), i8);
  EXPECT_EQ(func.getBodyRegion().front().getNumArguments(), 3u);
  EXPECT_TRUE(succeeded(verify(*module)));

  // The other ways to name a signature; anything else changes nothing.
  FuncType replaced = funcType({i8}, {});
  // From here on the signature no longer matches the three block arguments, so the module is not
  // verified again.
  function.setFunctionTypeAttr(TypeAttr::get(replaced));
  EXPECT_EQ(func.getFuncTypeGenerator().getBody(), replaced);
  // An i8 is no signature, so the setter leaves the previous one in place without reporting
  // anything. The null attribute below is treated the same way.
  function.setFunctionTypeAttr(TypeAttr::get(i8));
  EXPECT_EQ(func.getFuncTypeGenerator().getBody(), replaced);
  function.setFunctionTypeAttr(TypeAttr());
  EXPECT_EQ(func.getFuncTypeGenerator().getBody(), replaced);
}

TEST_F(FuncOpsTest, GenericSignatureChangesKeepConventionsAndEffects) {
  OwningOpRef<ModuleOp> module =
      parseModule("brox.func @f(%a: i64 owned) throws {\n  brox.return\n}\n");
  ASSERT_TRUE(module);
  auto func = firstOf<FuncOp>(*module);
  Type i8 = IntegerType::get(&context, 8);
  // A builtin function type says nothing about conventions or effects, so the setter has to take
  // them from the signature it replaces. The body keeps its single block argument, which is why
  // nothing is verified afterwards.
  cast<FunctionOpInterface>(func.getOperation())
      .setFunctionTypeAttr(TypeAttr::get(FunctionType::get(
          &context, {IntegerType::get(&context, 64), i8}, {})));
  FuncType body = func.getFuncTypeGenerator().getBody();
  // The old signature had one argument, an owned i64. Position 0 keeps owned, position 1 is new
  // and gets the default read, and the throws effect carries over unchanged.
  EXPECT_EQ(
      body.getArgConventions(),
      (ArrayRef<ArgConvention>{ArgConvention::owned, ArgConvention::read}));
  EXPECT_EQ(body.getFnEffects(), FnEffects::throws);
}

// Two interfaces describe where control goes after a terminator, the dialect's own branch targets
// and MLIR's region successors. Both are asked about the same return.
TEST_F(FuncOpsTest, TerminatorsNameTheirControlFlow) {
  OwningOpRef<ModuleOp> module = parseModule(kFunctions);
  ASSERT_TRUE(module);
  auto func = module->lookupSymbol<FuncOp>("exported");
  auto ret = cast<ReturnOp>(func.getBodyRegion().front().getTerminator());

  SmallVector<HLCF::ControlFlowTarget> targets;
  // The list holds one constant per operand, and a null entry means that the value is not known.
  // The return has two operands, hence two nulls.
  ret.getBranchTargets({Attribute(), Attribute()}, targets);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_TRUE(targets.front().isExit());
  EXPECT_EQ(targets.front().forwardedValues, ret.getOperands());
  EXPECT_TRUE(ret.isParentNode(func));
  EXPECT_FALSE(ret.isParentNode(*module));
  // A null parent is a permitted question and is answered with no, so callers need not check for a
  // parent first.
  EXPECT_FALSE(ret.isParentNode(nullptr));

  // The parent is no region-branch op: control goes back to it.
  SmallVector<RegionSuccessor> successors;
  cast<RegionBranchTerminatorOpInterface>(ret.getOperation())
      .getSuccessorRegions({Attribute(), Attribute()}, successors);
  ASSERT_EQ(successors.size(), 1u);
  EXPECT_TRUE(successors.front().isParent());
  // Both returned values are handed on to the parent, matching the forwarded values of the branch
  // target above.
  EXPECT_EQ(cast<RegionBranchTerminatorOpInterface>(ret.getOperation())
                .getMutableSuccessorOperands(successors.front())
                .size(),
            2u);

  OwningOpRef<ModuleOp> other = emptyModule();
  OpBuilder builder = OpBuilder::atBlockEnd(other->getBody());
  // The op is placed directly in a module, where it would not verify. That is fine here because
  // its interface answers are all that is asked for.
  auto unreachable =
      UnreachableOp::create(builder, builder.getUnknownLoc(), false);
  targets.clear();
  unreachable.getBranchTargets({}, targets);
  // Control does not continue after this op, so it has no target, not even an exit. It also
  // accepts both the module and the function as its parent, unlike the return.
  EXPECT_TRUE(targets.empty());
  EXPECT_TRUE(unreachable.isParentNode(*other));
  EXPECT_TRUE(unreachable.isParentNode(func));

  // A return with no parent at all names no successor.
  auto orphan = ReturnOp::create(builder, builder.getUnknownLoc());
  // Removing unlinks the op from the block without deleting it, which is the way to get an op
  // whose parent is null.
  orphan->remove();
  successors.clear();
  cast<RegionBranchTerminatorOpInterface>(orphan.getOperation())
      .getSuccessorRegions({}, successors);
  EXPECT_TRUE(successors.empty());
  // Once unlinked, the op is no longer owned by the module, so it has to be destroyed by hand or
  // it would leak.
  orphan->destroy();
}

TEST_F(FuncOpsTest, QueriesArePureAndInterpreted) {
  OwningOpRef<ModuleOp> module = parseModule(R"mlir(
brox.func @f() {
  %l, %c, %f = brox.source_loc[-1]
  %r = brox.is_run_in_comptime_interpreter : !brox.scalar<bool>
  brox.return
}
brox.func @g() {
  brox.unreachable
}
)mlir");
  ASSERT_TRUE(module);
  auto loc = firstOf<SourceLocOp>(*module);
  EXPECT_TRUE(isPure(loc));
  EXPECT_TRUE(isa<BytecodeInterpreterOpInterface>(loc.getOperation()));
  auto isRun = firstOf<IsRunInComptimeInterpreterOp>(*module);
  EXPECT_TRUE(isa<BytecodeInterpreterOpInterface>(isRun.getOperation()));
  // The two queries differ here: the source location op is pure, while this one declares no memory
  // effects through the interface, so generic code cannot learn from it that the op has none.
  EXPECT_FALSE(isa<MemoryEffectOpInterface>(isRun.getOperation()));
  auto ret = firstOf<ReturnOp>(*module);
  EXPECT_TRUE(isa<BytecodeInterpreterOpInterface>(ret.getOperation()));
  // The interpreter delegate: no payload and no compile steps.
  for (Operation *op :
       {loc.getOperation(), isRun.getOperation(), ret.getOperation()}) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    // The hooks come from the interface by value and are then tested as handles: the two compile
    // hooks are null, and the two interpret hooks are set.
    OpBytecodeGenerator hooks =
        cast<BytecodeInterpreterOpInterface>(op).getBytecodeGenerator();
    EXPECT_EQ(hooks.payloadSize, 0u);
    EXPECT_FALSE(hooks.compile);
    EXPECT_FALSE(hooks.parametric_compile);
    EXPECT_TRUE(hooks.interpret);
    EXPECT_TRUE(hooks.parametric_interpret);
  }

  // Control never reaches an unreachable: nothing interprets it.
  auto unreachable = firstOf<UnreachableOp>(*module);
  EXPECT_FALSE(isa<BytecodeInterpreterOpInterface>(unreachable.getOperation()));
}

//===----------------------------------------------------------------------===//
// Properties protocol
//===----------------------------------------------------------------------===//

TEST_F(FuncOpsTest, PropertyConversionsReportTheField) {
  OwningOpRef<ModuleOp> module = parseModule(kFunctions);
  ASSERT_TRUE(module);
  auto func = module->lookupSymbol<FuncOp>("exported");
  Builder b(&context);

  // One bad input for the conversion: a label for the failure trace, the attribute to convert and
  // the complete text of the expected diagnostic.
  struct Case {
    const char *name;
    Attribute dict;
    std::string error;
  };
  // The first case is no dictionary at all, and the others have a known name with a value of the
  // wrong kind. An export kind is not a plain integer, a linkage name is not a plain string, and a
  // flag refuses a bool attribute even when it is true.
  std::vector<Case> cases = {
      {"not a dictionary", b.getStringAttr("x"),
       "expected DictionaryAttr to set properties"},
      {"export kind",
       b.getDictionaryAttr(
           b.getNamedAttr("exportKind", b.getI32IntegerAttr(1))),
       "Invalid attribute `exportKind` in property conversion: 1 : i32"},
      {"linkage name",
       b.getDictionaryAttr(b.getNamedAttr("linkageName", b.getStringAttr("n"))),
       "Invalid attribute `linkageName` in property conversion: \"n\""},
      {"flag",
       b.getDictionaryAttr(b.getNamedAttr("external", b.getBoolAttr(true))),
       "Invalid attribute `external` in property conversion: true"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh properties for each case keep values converted by an earlier case from influencing the
    // next one.
    FuncOp::Properties props;
    std::vector<std::string> errors = collectErrors(context, [&] {
      EXPECT_TRUE(failed(FuncOp::setPropertiesFromAttr(props, c.dict, [&] {
        return emitError(UnknownLoc::get(&context));
      })));
    });
    // A single diagnostic is expected, so the conversion must not report the same failure a second
    // time on its way out.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), c.error);
  }

  // Names that are no property are ignored; a dictionary without the
  // required entries converts.
  FuncOp::Properties props;
  EXPECT_TRUE(succeeded(FuncOp::setPropertiesFromAttr(
      props, b.getDictionaryAttr(b.getNamedAttr("other", b.getUnitAttr())),
      [&] { return emitError(UnknownLoc::get(&context)); })));
  // The required symbol name is still null after a successful conversion. Missing entries are
  // therefore a matter for the verifier and not for this step.
  EXPECT_FALSE(props.sym_name);

  // A value of the wrong kind clears the property; unknown names are left.
  func->setInherentAttr(func.getExportKindAttrName(), b.getUnitAttr());
  EXPECT_FALSE(func.getProperties().exportKind);
  // An empty optional means that the op has no such property, which is a different answer from a
  // known property that is unset.
  EXPECT_FALSE(func->getInherentAttr("other").has_value());
  EXPECT_TRUE(func->getInherentAttr("sym_name").has_value());
  func->setInherentAttr(b.getStringAttr("other"), b.getUnitAttr());
  EXPECT_FALSE(func->getInherentAttr("other").has_value());
}

// The two ops come from separate parses, but in one context, so their attributes are the same
// uniqued objects and the properties compare equal field by field.
TEST_F(FuncOpsTest, EqualPropertiesHashAlike) {
  OwningOpRef<ModuleOp> first = parseModule(kFunctions);
  OwningOpRef<ModuleOp> second = parseModule(kFunctions);
  ASSERT_TRUE(first && second);
  auto a = first->lookupSymbol<FuncOp>("linked");
  auto b = second->lookupSymbol<FuncOp>("linked");
  EXPECT_EQ(a.getProperties(), b.getProperties());
  EXPECT_EQ(FuncOp::computePropertiesHash(a.getProperties()),
            FuncOp::computePropertiesHash(b.getProperties()));
  b.setConvergent(true);
  // After the change only the comparison is tested. Unequal hashes are not demanded, since
  // different values are allowed to collide.
  EXPECT_NE(a.getProperties(), b.getProperties());
}

// The property is held as a TypedAttr, an interface handle around an attribute. Equality and hash
// must depend on the attribute itself and not on how the handle was obtained.
TEST_F(FuncOpsTest, TypedPropertiesCompareByTheAttribute) {
  OwningOpRef<ModuleOp> module = parseModule(R"mlir(
brox.func @f() {
  %l, %c, %f = brox.source_loc[-2]
  %l2, %c2, %f2 = brox.source_loc[-2]
  %l3, %c3, %f3 = brox.source_loc[3]
  brox.return
}
)mlir");
  ASSERT_TRUE(module);
  SmallVector<SourceLocOp> ops;
  // The walk visits the ops in source order, so the counts in the list are -2, -2 and 3.
  module->walk([&](SourceLocOp op) { ops.push_back(op); });
  ASSERT_EQ(ops.size(), 3u);
  // A handle made apart from the parsed one holds the same attribute.
  SourceLocOp::Properties made;
  made.inlineCount = TypedAttr(Builder(&context).getIndexAttr(-2));
  EXPECT_EQ(ops[0].getProperties(), made);
  EXPECT_EQ(ops[0].getProperties(), ops[1].getProperties());
  EXPECT_EQ(SourceLocOp::computePropertiesHash(ops[0].getProperties()),
            SourceLocOp::computePropertiesHash(made));
  EXPECT_NE(ops[0].getProperties(), ops[2].getProperties());
  EXPECT_EQ(ops[2].getInlineCount(), Builder(&context).getIndexAttr(3));
}

//===----------------------------------------------------------------------===//
// Bytecode
//===----------------------------------------------------------------------===//

constexpr StringLiteral kAllOps = R"mlir(
brox.func export @f(%a: i32, %b: i64 owned) -> i32 always_inline
  decorators <1> attributes {LLVMArgMetadata = [{}, {llvm.noalias}],
    convergent, coroutineType = i64, crossDeviceCaptures = #Q<strings["a"]>,
    linkageName = #brox.linkage_name<"g", true>} {
  %l, %c, %n = brox.source_loc[-1]
  %r = brox.is_run_in_comptime_interpreter : !brox.scalar<bool>
  brox.return %a : i32
}
brox.func @g(i32) attributes {external} {
}
brox.func @h() {
  brox.unreachable {isAfterUnreachableCall = true}
}
)mlir";

// The shared text sets the optional properties of a function, both flags, and the properties of
// the other ops, so a field dropped by the writer or the reader would show as a difference in the
// printed text.
TEST_F(FuncOpsTest, BytecodeKeepsEveryProperty) {
  OwningOpRef<ModuleOp> module = parseModule(kAllOps);
  ASSERT_TRUE(module);
  auto [read, errors] = readBytecode(bytecodeOf(*module));
  // Reading returns the op together with the collected errors. The first error is shown on
  // failure, with a guard for the case that there is none.
  ASSERT_TRUE(read) << (errors.empty() ? "" : errors.front());
  EXPECT_TRUE(succeeded(verify(read.get())));
  // The two modules are distinct ops and cannot be compared directly, so their printed forms stand
  // in for them.
  EXPECT_EQ(printedOp(read.get()), printedOp(*module));
}

TEST_F(FuncOpsTest, EveryTruncationOfTheBytecodeIsAnError) {
  OwningOpRef<ModuleOp> module = parseModule(kAllOps);
  ASSERT_TRUE(module);
  // The helper gets the complete bytes of a module that has just parsed, so what it rejects is due
  // to the cut and not to the content.
  expectEveryTruncationFails(bytecodeOf(*module));
}

TEST_F(FuncOpsTest, DamagedPropertiesInBytecodeAreErrors) {
  OwningOpRef<ModuleOp> module = parseModule(kAllOps);
  ASSERT_TRUE(module);
  expectDamagedBytesHandled(bytecodeOf(*module));
}

} // namespace
