//===- GeneratorOpsTest.cpp - Generators ----------------------------------===//

#include "BROXOpsTestSupport.h"

#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Testing::BROXOpsTest;

namespace {

// Builds, parses and inspects the three ops that carry a generator signature: the generator, the
// external generator and the region declaration inside a function. Such a signature exists in two
// forms, one that names its parameters, as the body sees it, and one with positional references
// inside the generator type; generatorOf derives the second from the first. Tests that build must
// call emptyModule first, because it places the shared builder, and then fill the body before
// verifying. The other tests parse a text, in many cases the shared kModule, and question its ops
// through interfaces, properties or bytecode.
class GeneratorOpsTest : public BROXOpsTest {
protected:
  // The base class is constructed before the members, so its context already exists here. The
  // builder has no insertion point until emptyModule sets one.
  GeneratorOpsTest() : builder(&context) {}

  /// A module whose body is where the builders insert.
  OwningOpRef<ModuleOp> emptyModule() {
    // Returning the owner moves it without moving the op, so the insertion point set below stays
    // valid. It becomes stale as soon as the caller drops the module.
    OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
    builder.setInsertionPointToEnd(module->getBody());
    return module;
  }

  Location loc() { return UnknownLoc::get(&context); }

  /// A parameter of type index, referenced by name in signatures.
  ParamDeclAttr indexParam(StringRef name) {
    // The parameter is tied to its uses by its name, so the same name has to be passed to
    // vectorOf. The index type also has to match the one written in that text.
    return ParamDeclAttr::get(name, builder.getIndexType());
  }

  /// `!brox.simd<N, f16>` with `N` referenced by name.
  Type vectorOf(StringRef param) {
    // The type is assembled as text and parsed, which is shorter than building the nested
    // attributes. For "N" the width becomes a reference to the parameter N of type index. The name
    // is inserted as it is, without escaping.
    return mlir::parseType("!brox.simd<#brox.param.decl.ref<\"" + param.str() +
                               "\"> : index, #brox.dtype.constant<f16> : "
                               "!brox.dtype>",
                           &context);
  }

  /// The generator of a signature over `decls`, references made positional.
  FuncTypeGeneratorType generatorOf(ArrayRef<ParamDeclAttr> decls,
                                    FunctionType signature,
                                    ArrayRef<ArgConvention> conventions = {},
                                    Attribute paramList = {}) {
    // The declarations tell the remapping which names to replace by positions. A failure is
    // reported at an unknown location, and callers with parameters check the result for null
    // before they use it.
    return FuncTypeGeneratorType::remapToFuncTypeGenerator(
        decls, signature, conventions, FnEffects::none, Attribute(), paramList,
        [&] { return emitError(loc()); });
  }

  /// The body of a declaration: one argument per input, an empty return.
  static void fillBody(Region &region, FunctionType signature, Location loc) {
    // The raw allocation is no leak, because the region takes ownership of the block when it is
    // added.
    Block *block = new Block();
    region.push_back(block);
    for (Type input : signature.getInputs())
      block->addArgument(input, loc);
    OpBuilder body = OpBuilder::atBlockEnd(block);
    // Every result is filled with the first block argument, so a signature with results needs at
    // least one input, and its result types have to equal that of the first input. Without results
    // the condition avoids touching an argument that may not exist, and the list is empty.
    SmallVector<Value> results(signature.getNumResults(),
                               signature.getNumResults() ? block->getArgument(0)
                                                         : Value());
    // The return ends the block, which the ops need in order to verify.
    ReturnOp::create(body, loc, results);
  }

  // Shared by the test bodies and emptyModule. Ops created through it land at its current
  // position, so tests that build inside a function move it there first.
  OpBuilder builder;
};

// Covers the cases the tests tell apart: a parametric generator with many properties set, one with
// a literal linkage name, one whose linkage name is an expression, an external one, and a region
// declaration without a symbol name inside a function. Their visibilities differ too: two have
// none given, one is private and one nested.
constexpr char kModule[] = R"mlir(
  brox.generator export @gen<N>(%x: !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.dtype.constant<f16> : !brox.dtype>, %y: i32 owned) -> i32 always_inline decorators <1, 2> attributes {inlinedForm = 3 : index, sourceParamList = #brox.pog_list<[<"x", pos, not_vararg>]>} {
    brox.return %y : i32
  }
  brox.generator @named() attributes {sym_visibility = "private", linkageName = #brox.linkage_name<"named_impl", false>} {
    brox.return
  }
  brox.generator @computed() attributes {sym_visibility = "nested", linkageName = #brox.linkage_name<#brox.param.decl.ref<"S"> : !brox.string, true>} {
    brox.return
  }
  brox.extern.generator export @ext<M>(i32 owned) -> i64
  func.func @f() {
    brox.param.declare.region p[src] = <K>(%a: i32) -> i32 {
      brox.return %a : i32
    }
    return
  }
)mlir";

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

TEST_F(GeneratorOpsTest, BuilderOfAGeneratorWithoutInputsDerivesItsSignature) {
  // The shortest builder takes just a name and a generator type. That is enough when there are no
  // parameters, since the positional and the named form of the signature are then the same.
  OwningOpRef<ModuleOp> module = emptyModule();
  FunctionType signature =
      builder.getFunctionType({builder.getI32Type()}, {builder.getI32Type()});
  FuncTypeGeneratorType type = generatorOf({}, signature);
  auto op =
      GeneratorOp::create(builder, loc(), builder.getStringAttr("g"), type);
  // The body has to be filled before the module is verified. The signature maps i32 to i32, so
  // returning the first argument fits.
  fillBody(op.getBodyRegion(), signature, loc());
  EXPECT_TRUE(succeeded(verify(*module)));
  // This builder stores a source name that is present but empty. The short form in the next test
  // leaves the source name absent, so the two states have to be kept apart.
  EXPECT_EQ(op.getSourceName(), std::optional<StringRef>(""));
  EXPECT_EQ(op.getFunctionType(), signature);
  EXPECT_TRUE(op.getInputParams().empty());
  // Read through the attribute, this shows that the list of decorators is stored and empty, not
  // missing.
  EXPECT_TRUE(op.getDecoratorsAttr().getValue().empty());
  EXPECT_EQ(op.getInlineLevel(), InlineLevel::Default);
  EXPECT_EQ(op.getExportKind(), ExportKind::not_exported);
  EXPECT_FALSE(op.getExternal());
  // No metadata was passed, and both arrays can still be read as empty lists without a null check.
  EXPECT_TRUE(op.getLLVMMetadataArray().empty());
  EXPECT_TRUE(op.getLLVMArgMetadataArray().empty());
  // The empty source name has no syntax of its own.
  EXPECT_NE(printedOp(op).find("attributes {sourceName = \"\"}"),
            std::string::npos);
}

TEST_F(GeneratorOpsTest, BuildersWithInputsTakeTheSignatureTheBodySees) {
  OwningOpRef<ModuleOp> module = emptyModule();
  ParamDeclAttr n = indexParam("N");
  // The vector refers to N by name here. This version of the signature goes to the body, while the
  // generator type made from it refers to N by position.
  FunctionType signature =
      builder.getFunctionType({vectorOf("N"), builder.getI32Type()}, {});
  // The conventions are listed in argument order: the vector is read and the i32 is owned.
  FuncTypeGeneratorType type =
      generatorOf({n}, signature, {ArgConvention::read, ArgConvention::owned});
  // The remapping gives null when it fails, and the builders below need a usable type, so the test
  // stops here in that case.
  ASSERT_TRUE(type);

  // The form with plain values: nothing optional set unless given.
  auto full = GeneratorOp::create(
      builder, loc(), "full", builder.getStringAttr("full"), type, signature,
      {n}, {builder.getIndexAttr(7)}, InlineLevel::NoInline,
      ExportKind::exported, /*external=*/false, TypedAttr(),
      LinkageNameAttr::get(&context, "full_impl", true), ArrayAttr(),
      ArrayAttr(), PogListAttr(), TypedAttr());
  fillBody(full.getBodyRegion(), signature, loc());
  // The short form: no decorators, not exported, not external.
  auto brief = GeneratorOp::create(
      builder, loc(), builder.getStringAttr("brief"), StringAttr(), type,
      signature, {n}, InlineLevel::AlwaysInline, builder.getIndexAttr(1),
      LinkageNameAttr(), ArrayAttr(), ArrayAttr());
  fillBody(brief.getBodyRegion(), signature, loc());
  ASSERT_TRUE(succeeded(verify(*module)));

  // The declaration is kept under its name next to the positional type, which lets the body go on
  // referring to N.
  EXPECT_EQ(full.getInputParams(), ArrayRef<ParamDeclAttr>{n});
  EXPECT_EQ(full.getDecorators().size(), 1u);
  // False and null arguments leave their properties unset, so the op carries no entry for them.
  EXPECT_FALSE(full.getExternalAttr());
  EXPECT_FALSE(full.getInlinedFormAttr());
  EXPECT_FALSE(full.getSourceParamListAttr());
  EXPECT_EQ(full.getLinkageName().getValue(), "full_impl");
  // Absent metadata arrays become empty ones when the op is created.
  EXPECT_TRUE(full.getLLVMMetadataArrayAttr());
  EXPECT_TRUE(full.getLLVMArgMetadataArrayAttr().empty());

  EXPECT_EQ(brief.getExportKind(), ExportKind::not_exported);
  EXPECT_TRUE(brief.getDecorators().empty());
  // The null source name stays null. Unlike the shortest builder, this one does not put an empty
  // name in its place.
  EXPECT_FALSE(brief.getSourceNameAttr());
  EXPECT_EQ(brief.getInlinedFormAttr(), builder.getIndexAttr(1));
  EXPECT_EQ(brief.getInlineLevel(), InlineLevel::AlwaysInline);

  // Both print and read back as they are.
  std::string text = printedOp(*module);
  // Parsing the printed module and printing it again must give the same text, so nothing the
  // printer writes is lost or changed by the parser.
  OwningOpRef<ModuleOp> reread = parseModule(text);
  ASSERT_TRUE(reread);
  EXPECT_EQ(printedOp(*reread), text);
}

TEST_F(GeneratorOpsTest, BuilderOfARegionDeclarationStoresWhatItIsGiven) {
  OwningOpRef<ModuleOp> module = emptyModule();
  auto func = func::FuncOp::create(builder, loc(), "f",
                                   builder.getFunctionType({}, {}));
  // The declaration has to sit inside the function, so the builder moves from the module body to
  // the new entry block and stays there for the rest of the test.
  builder.setInsertionPointToEnd(func.addEntryBlock());
  FunctionType signature =
      builder.getFunctionType({builder.getI32Type()}, {builder.getI32Type()});
  FuncTypeGeneratorType type = generatorOf({}, signature);
  // The generator type appears twice, as the type of the declared parameter p and as the signature
  // of the region. The null metadata array and the given one with a single entry are told apart
  // below.
  auto decl = ParamDeclareRegionOp::create(
      builder, loc(), ParamDeclAttr::get("p", type), "source", type, signature,
      {}, InlineLevel::Default, LinkageNameAttr(), ArrayAttr(),
      builder.getArrayAttr({builder.getDictionaryAttr({})}),
      /*isolated=*/false);
  fillBody(decl.getBodyRegion(), signature, loc());
  // The builder appends, so the terminator of the function has to be created after the
  // declaration. Otherwise the declaration would follow it and the function would not verify.
  func::ReturnOp::create(builder, loc());
  ASSERT_TRUE(succeeded(verify(*module)));
  EXPECT_EQ(decl.getSourceName(), "source");
  EXPECT_FALSE(decl.getIsolated());
  EXPECT_FALSE(decl.getLinkageNameAttr());
  // The array passed as null reads as empty, while the argument metadata beside it keeps its one
  // entry.
  EXPECT_TRUE(decl.getLLVMMetadataArray().empty());
  EXPECT_EQ(decl.getLLVMArgMetadataArray().size(), 1u);
  // The source name is printed in brackets behind the parameter name. No parameter list follows,
  // since the signature has none.
  EXPECT_NE(printedOp(decl).find("p[source] = (%arg0: i32) -> i32"),
            std::string::npos);
}

//===----------------------------------------------------------------------===//
// Interface answers
//===----------------------------------------------------------------------===//

TEST_F(GeneratorOpsTest, GeneratorAnswersItsInterfaces) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  auto gen = firstOf<GeneratorOp>(*module);
  // The interfaces are obtained from the plain operation, the way generic code does it, and their
  // answers are compared with the typed accessors.
  Operation *op = gen;

  auto decl = cast<DeclInterface>(op);
  EXPECT_FALSE(decl.isIsolatedFromAbove(0));
  // The notification changes nothing for a generator, and the answer stays false although the op
  // has MLIR's isolation trait. The region declaration, tested further down, does remember it.
  decl.notifyKnownIsolatedFromAbove(0);
  EXPECT_FALSE(decl.isIsolatedFromAbove(0));
  ASSERT_EQ(decl.getInputParams().size(), 1u);
  EXPECT_EQ(decl.getInputParams()[0].getName().getValue(), "N");
  // Both lists are equal, so a generator declares no parameters beyond its inputs. One is returned
  // as a vector by value, hence the conversion before the comparison.
  EXPECT_EQ(ArrayRef<ParamDeclAttr>(decl.getAllParams()),
            decl.getInputParams());

  auto func = cast<FuncInterface>(op);
  EXPECT_EQ(func.getFuncTypeGenerator(), gen.getFuncTypeGenerator());
  EXPECT_EQ(func.getFunctionType(), gen.getFunctionType());
  EXPECT_EQ(func.getInlineLevel(), InlineLevel::AlwaysInline);
  ASSERT_EQ(func.getDecorators().size(), 2u);
  EXPECT_EQ(func.getDecorators()[1], Builder(&context).getIndexAttr(2));

  auto callable = cast<CallableOpInterface>(op);
  EXPECT_EQ(callable.getCallableRegion(), &gen.getBodyRegion());
  EXPECT_EQ(callable.getArgumentTypes(), gen.getFunctionType().getInputs());
  EXPECT_EQ(callable.getResultTypes(), gen.getFunctionType().getResults());
  // Arguments and results have no attribute dictionaries here. Their metadata is held in arrays of
  // the op's own.
  EXPECT_FALSE(cast<ArgAndResultAttrsOpInterface>(op).getArgAttrsAttr());
  EXPECT_FALSE(cast<ArgAndResultAttrsOpInterface>(op).getResAttrsAttr());

  EXPECT_EQ(cast<FunctionLike>(op).getResultTypes(),
            gen.getFunctionType().getResults());
  EXPECT_EQ(&cast<FunctionLike>(op).getBodyRegion(), &gen.getBodyRegion());
  EXPECT_EQ(&cast<GeneratorOpInterface>(op).getBodyRegion(),
            &gen.getBodyRegion());
  // Reached through the generator interface's bases.
  auto generator = cast<GeneratorOpInterface>(op);
  EXPECT_EQ(generator.getInputParams(), decl.getInputParams());
  EXPECT_EQ(generator.getNameAttr().getValue(), "gen");

  auto symbol = cast<SymbolOpInterface>(op);
  EXPECT_FALSE(symbol.isDeclaration());
  // The name is a required property of a generator, so the op is a symbol in every case. For a
  // region declaration the same question is answered with yes.
  EXPECT_FALSE(symbol.isOptionalSymbol());

  EXPECT_TRUE(op->hasTrait<OpTrait::IsIsolatedFromAbove>());
  EXPECT_TRUE(op->hasTrait<OpTrait::SingleBlock>());
  EXPECT_FALSE(op->hasTrait<OpTrait::NoTerminator>());
  // In both of these points the generator differs from what might be expected of a function: it is
  // neither run by the interpreter itself nor counted as an instantiated op, while brox.func is
  // the latter.
  EXPECT_FALSE(isa<BytecodeInterpreterOpInterface>(op));
  EXPECT_FALSE(isa<InstantiatedOpInterface>(op));
}

TEST_F(GeneratorOpsTest, DebugScopeComesFromTheFusedLocation) {
  constexpr char text[] = R"mlir(
    #file = #debuginfo.file<"a.zn" in "/src">
    #sp = #debuginfo.subprogram<sourceName = <(fn)"g">, file = #file, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>
    brox.generator @scoped() {
      brox.return loc(fused<#sp>["a.zn":1:2])
    } loc(fused<#sp>["a.zn":1:1])
    brox.generator @plain() {
      brox.return
    } loc("a.zn":2:1)
    func.func @f() {
      brox.param.declare.region p = () {
        brox.return loc(fused<#sp>["a.zn":3:2])
      } loc(fused<#sp>["a.zn":3:1])
      return
    }
  )mlir";
  OwningOpRef<ModuleOp> module = parseModule(text);
  ASSERT_TRUE(module);
  // The three functions cover a generator with a subprogram, one with a plain file position, and a
  // region declaration nested in a function that has no subprogram of its own.
  auto scoped =
      cast<FunctionLike>(SymbolTable::lookupSymbolIn(*module, "scoped"));
  auto plain =
      cast<FunctionLike>(SymbolTable::lookupSymbolIn(*module, "plain"));
  auto nested =
      cast<FunctionLike>(firstOf<ParamDeclareRegionOp>(*module).getOperation());
  // The subprogram is read through two interfaces, which have to give the same attribute, as both
  // look at the fused location of the op.
  DebugInfo::DISubprogramAttr subprogram =
      cast<DebugInfo::SubprogramScoped>(scoped.getOperation())
          .getSubprogramScope();
  ASSERT_TRUE(subprogram);
  EXPECT_EQ(
      cast<DebugInfo::ScopedLocation>(scoped.getOperation()).getLocScope(),
      subprogram);
  // The nested declaration is fused with the same subprogram as the generator, so it answers with
  // the identical attribute, found on its own location.
  EXPECT_EQ(cast<DebugInfo::SubprogramScoped>(nested.getOperation())
                .getSubprogramScope(),
            subprogram);
  // A location that is not fused with a subprogram gives a null scope from both interfaces and is
  // no error.
  EXPECT_FALSE(cast<DebugInfo::SubprogramScoped>(plain.getOperation())
                   .getSubprogramScope());
  EXPECT_FALSE(
      cast<DebugInfo::ScopedLocation>(plain.getOperation()).getLocScope());
}

TEST_F(GeneratorOpsTest, LinkageNamesAndVisibility) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  // One symbol of the shared module with the linkage name it should answer and whether it may be
  // removed once nothing uses it.
  struct Case {
    const char *symbol;
    const char *linkageName; // null: none
    bool discardable;
  };
  // The visibility alone decides the last column: private and nested symbols may go, public ones
  // may not. The kind of linkage name has no influence on it.
  const Case cases[] = {
      // No linkage name: the symbol's own name; public symbols stay.
      {"gen", "gen", false},
      {"named", "named_impl", true},
      // A linkage name that is an expression names no string yet.
      {"computed", nullptr, true},
      {"ext", "ext", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.symbol);
    Operation *op = SymbolTable::lookupSymbolIn(*module, c.symbol);
    ASSERT_TRUE(op);
    auto exported = cast<ExportInterface>(op);
    StringAttr name = exported.getLinkageName();
    // A null in the table asks for a null answer. In the other cases a placeholder is compared if
    // the answer is null, so that a failure is reported instead of dereferencing nothing.
    if (c.linkageName)
      EXPECT_EQ(name ? name.getValue() : "<null>", c.linkageName);
    else
      EXPECT_FALSE(name);
    EXPECT_EQ(cast<SymbolOpInterface>(op).canDiscardOnUseEmpty(),
              c.discardable);
    // The symbol name stays what it was, whatever the linkage name says. For instance @named links
    // as "named_impl" and is still looked up as "named".
    EXPECT_EQ(exported.getSymNameAttr().getValue(), c.symbol);
  }
  // The export kind is replaced through the interface.
  auto gen = cast<ExportInterface>(SymbolTable::lookupSymbolIn(*module, "gen"));
  EXPECT_EQ(gen.getExportKind(), ExportKind::exported);
  gen.setExportKind(ExportKind::not_exported);
  EXPECT_EQ(gen.getExportKind(), ExportKind::not_exported);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // word export has gone from the header after the change.
  EXPECT_EQ(printedOp(gen).rfind("brox.generator @gen<N>", 0), 0u);
}

// Replacing the type works differently from brox.func: the function type is overwritten, while the
// generator type is left as it was.
TEST_F(GeneratorOpsTest, FunctionTypeIsReplacedThroughTheFunctionInterface) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  Builder b(&context);
  FunctionType replacement = b.getFunctionType({b.getI64Type()}, {});
  for (const char *name : {"gen", "ext"}) {
    SCOPED_TRACE(name);
    Operation *op = SymbolTable::lookupSymbolIn(*module, name);
    auto function = cast<FunctionOpInterface>(op);
    // Kept from before the change to show that the setter does not touch it. Afterwards the two
    // types describe different signatures, so the module is not verified again.
    Type generatorBefore = cast<FuncInterface>(op).getFuncTypeGenerator();
    function.setFunctionTypeAttr(TypeAttr::get(replacement));
    EXPECT_EQ(function.getFunctionType(), replacement);
    EXPECT_EQ(cast<FuncInterface>(op).getFunctionType(), replacement);
    EXPECT_EQ(function.getArgumentTypes(), replacement.getInputs());
    EXPECT_TRUE(function.getResultTypes().empty());
    EXPECT_EQ(cast<FuncInterface>(op).getFuncTypeGenerator(), generatorBefore);
    // The clone is computed from its arguments alone and is not stored. Here it is built from i32
    // and i1, unrelated to the types the op holds at this point.
    EXPECT_EQ(function.cloneTypeWith({b.getI32Type()}, {b.getI1Type()}),
              b.getFunctionType({b.getI32Type()}, {b.getI1Type()}));
  }
}

TEST_F(GeneratorOpsTest, ExternalGeneratorAnswersFixedValues) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  auto ext = firstOf<ExternGeneratorOp>(*module);
  Operation *op = ext;
  // Whatever else the op carries.
  op->setAttr("inlineLevel_hint", Builder(&context).getI32IntegerAttr(1));
  EXPECT_EQ(cast<FuncInterface>(op).getInlineLevel(), InlineLevel::NoInline);
  EXPECT_TRUE(cast<FuncInterface>(op).getDecorators().empty());
  // The parameter M is declared although there is no body to use it, since callers still have to
  // supply a value for it.
  EXPECT_EQ(cast<DeclInterface>(op).getInputParams().size(), 1u);
  EXPECT_FALSE(cast<DeclInterface>(op).isIsolatedFromAbove(0));
  // The op has a region and hands it out as callable, even though the text of an external
  // generator gives it no body.
  EXPECT_EQ(cast<CallableOpInterface>(op).getCallableRegion(), &ext.getBody());
  EXPECT_FALSE(isa<FunctionLike>(op));
  EXPECT_FALSE(isa<GeneratorOpInterface>(op));
  // The two traits that a generator has are missing here, and so are the interfaces that promise a
  // body.
  EXPECT_FALSE(op->hasTrait<OpTrait::SingleBlock>());
  EXPECT_FALSE(op->hasTrait<OpTrait::IsIsolatedFromAbove>());
  EXPECT_FALSE(isa<BytecodeInterpreterOpInterface>(op));
  cast<ExportInterface>(op).setExportKind(ExportKind::not_exported);
  EXPECT_EQ(ext.getExportKind(), ExportKind::not_exported);
}

TEST_F(GeneratorOpsTest, RegionDeclarationAnswersItsInterfaces) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  auto decl = firstOf<ParamDeclareRegionOp>(*module);
  Operation *op = decl;

  auto declIface = cast<DeclInterface>(op);
  EXPECT_FALSE(declIface.isIsolatedFromAbove(0));
  // For this op the notification is recorded, so the answer changes from false to true. The
  // generators above ignore the same call.
  declIface.notifyKnownIsolatedFromAbove(0);
  EXPECT_TRUE(declIface.isIsolatedFromAbove(0));
  // The flag is stored with the op.
  auto [reread, errors] = readBytecode(bytecodeOf(module->getOperation()));
  // The bytecode was written after the flag was set, so reading it back has to give an isolated
  // declaration without another notification.
  ASSERT_TRUE(reread) << (errors.empty() ? "" : errors.front());
  auto rereadDecl = firstOf<ParamDeclareRegionOp>(cast<ModuleOp>(*reread));
  EXPECT_TRUE(cast<DeclInterface>(*rereadDecl).isIsolatedFromAbove(0));
  decl.setIsolated(false);
  // Setting the flag to false removes the attribute, which makes the op equal to one on which it
  // was not set at all.
  EXPECT_FALSE(decl.getIsolatedAttr());

  // The declared parameter is not one of the op's inputs.
  SmallVector<ParamDeclAttr, 6> all = declIface.getAllParams();
  // The list holds K, the input of the region, and not p, which the op introduces for the code
  // around it. The next checks find p through the parameter interface.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].getName().getValue(), "K");

  auto params = cast<ParamOpInterface>(op);
  SmallVector<ParamDeclAttr> declared;
  params.walkDeclarations([&](ParamDeclAttr d) { declared.push_back(d); });
  EXPECT_EQ(declared, SmallVector<ParamDeclAttr>{decl.getParamDecl()});
  int definitions = 0;
  // The value of p is the region itself: the list of attribute values is empty and the list of
  // regions has one entry.
  params.walkDefinitions([&](ParamDeclAttr d, const ParamDefValue &value) {
    ++definitions;
    EXPECT_EQ(d, decl.getParamDecl());
    EXPECT_TRUE(value.values.empty());
    ASSERT_EQ(value.regions.size(), 1u);
    EXPECT_EQ(value.regions[0], &decl.getBodyRegion());
  });
  // The expectations inside the callback would also pass if it were not called, so the number of
  // calls is checked separately.
  EXPECT_EQ(definitions, 1);
  EXPECT_FALSE(params.isImplicitlyParametric());

  int uses = 0;
  params.collectParameterUses([&](Attribute) { ++uses; },
                              [&](Type) { ++uses; });
  // The op itself reports no uses. What its signature and body mention is reported by the separate
  // query for uses below it.
  EXPECT_EQ(uses, 0);
  SmallVector<Type> types;
  SmallVector<Attribute> attrs;
  params.collectParameterUsesBelow([&](Attribute a) { attrs.push_back(a); },
                                   [&](Type t) { types.push_back(t); });
  // One type and one attribute are found, the i32 and the dictionary of the op's own properties,
  // recognised by its paramDecl entry.
  EXPECT_EQ(types, SmallVector<Type>{Builder(&context).getI32Type()});
  ASSERT_EQ(attrs.size(), 1u);
  EXPECT_TRUE(cast<DictionaryAttr>(attrs[0]).get("paramDecl"));

  ParamDeclAttr renamed =
      ParamDeclAttr::get("renamed", decl.getFuncTypeGenerator());
  // The list has one new declaration for the one parameter the op declares. The type is kept and
  // only the name changes.
  params.renameDeclarations({renamed});
  EXPECT_EQ(decl.getParamDecl(), renamed);

  auto func = cast<FuncInterface>(op);
  EXPECT_TRUE(func.getDecorators().empty());
  EXPECT_EQ(func.getFunctionType(), decl.getFunctionType());
  EXPECT_EQ(cast<FunctionLike>(op).getResultTypes(),
            decl.getFunctionType().getResults());

  // The symbol name is an ordinary attribute the op may lack; without it
  // the op is no symbol.
  EXPECT_FALSE(isa<SymbolOpInterface>(op));
  // Adding the attribute turns the op into a symbol, so the cast below must come after this line.
  op->setAttr(SymbolTable::getSymbolAttrName(),
              StringAttr::get(&context, "first"));
  auto symbol = cast<SymbolOpInterface>(op);
  EXPECT_TRUE(symbol.isOptionalSymbol());
  EXPECT_FALSE(symbol.isDeclaration());
  // Without a visibility attribute the symbol is public and has to be kept. Setting it to private
  // below makes it removable.
  EXPECT_FALSE(symbol.canDiscardOnUseEmpty());
  symbol.setName(StringAttr::get(&context, "named"));
  // The new name is found among the discardable attributes and is missing from the properties, so
  // it is not part of what the op itself defines.
  EXPECT_EQ(op->getDiscardableAttr("sym_name"),
            StringAttr::get(&context, "named"));
  EXPECT_FALSE(
      cast<DictionaryAttr>(op->getPropertiesAsAttribute()).get("sym_name"));
  symbol.setPrivate();
  EXPECT_TRUE(symbol.canDiscardOnUseEmpty());
  // Isolation is a flag of the single op here, not a fact about its kind, so the static trait must
  // be missing.
  EXPECT_FALSE(op->hasTrait<OpTrait::IsIsolatedFromAbove>());
  EXPECT_TRUE(succeeded(verify(*module)));
}

TEST_F(GeneratorOpsTest, ParameterEvaluationReadsTheGeneratorsData) {
  constexpr char text[] = R"mlir(
    brox.generator @twice<a>() attributes {sourceParamList = #brox.pog_list<[<"p", pos, not_vararg>, <"q", kw, not_vararg>]>} {
      brox.return
    }
  )mlir";
  OwningOpRef<ModuleOp> module = parseModule(text);
  ASSERT_TRUE(module);
  auto twice = firstOf<GeneratorOp>(*module);
  Builder b(&context);
  Type index = b.getIndexType();
  // twice(a) is a * 2, applied by substitution.
  twice.setInlinedFormAttr(ParamOperatorAttr::get(
      &context, POC::mul,
      {ParamDeclRefAttr::get("a", index), b.getIndexAttr(2)}, index));
  // The callee's own parameter is already given, so the type of the reference has no parameters
  // left and is simply () -> ().
  auto bound = FuncTypeGeneratorType::get({}, FuncType::get(&context, {}, {}),
                                          Attribute());
  // Refers to @twice with 21 as the value of its parameter a. The name is resolved later, through
  // the symbol tables of the evaluation context.
  TypedAttr callee = SymbolConstantAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "twice"), {b.getIndexAttr(21)},
      bound);
  SymbolTableCollection symbolTables;
  SymTabEvaluationContext ctx(*module, symbolTables);
  // Applying the callee reads the inlined form of @twice, a * 2, and puts 21 in the place of a,
  // which gives 42. The body of the generator has no results and plays no part in it.
  EXPECT_EQ(ctx.inlineApply(ParamOperatorAttr::getUniqued(&context, POC::apply,
                                                          {callee}, index)),
            std::optional<TypedAttr>(b.getIndexAttr(42)));
  // The names of the source signature, not the input parameters.
  auto names = ParamListType::get(&context, StringType::get(&context));
  std::optional<TypedAttr> answer =
      cast<ContextuallyEvaluatedAttrInterface>(
          Attribute(
              GetFunctionParameterNamesAttr::get(&context, callee, names)))
          .evaluateWithContext(ctx);
  // The optional shows whether an answer was possible, and the attribute inside it could still be
  // null, so both are tested before the cast.
  ASSERT_TRUE(answer && *answer);
  auto list = cast<ParamListAttr>(*answer);
  // The source signature lists p and q, while the generator has the single parameter a. A count of
  // two shows which of the lists was read.
  ASSERT_EQ(list.getValues().size(), 2u);
  EXPECT_EQ(cast<StringAttr>(list.getValues()[1]).getValue(), "q");
}

//===----------------------------------------------------------------------===//
// Properties protocol
//===----------------------------------------------------------------------===//

TEST_F(GeneratorOpsTest, InherentAttributesByName) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  auto gen = firstOf<GeneratorOp>(*module);
  Operation *op = gen;
  // The names are asked of the registered operation and not of one particular op, so they include
  // properties that the parsed generator has not set.
  auto name = OperationName(GeneratorOp::getOperationName(), &context);
  // The fifteen names, in field order.
  SmallVector<StringRef> names;
  for (StringAttr attr : name.getAttributeNames())
    names.push_back(attr.getValue());
  EXPECT_EQ(names,
            (SmallVector<StringRef>{
                "LLVMArgMetadataArray", "LLVMMetadataArray", "decorators",
                "exportKind", "external", "funcTypeGenerator", "functionType",
                "inlineLevel", "inlinedForm", "inputParams", "linkageName",
                "sourceFuncTypeGenerator", "sourceName", "sourceParamList",
                "sym_name"}));

  // Three answers are possible for a name: a value, a known property that is unset, given as an
  // optional holding null, and no such property, given as an empty optional. The three checks here
  // go through them in this order.
  EXPECT_EQ(op->getInherentAttr("inlinedForm"),
            std::optional<Attribute>(gen.getInlinedFormAttr()));
  EXPECT_EQ(op->getInherentAttr("linkageName"),
            std::optional<Attribute>(Attribute()));
  EXPECT_EQ(op->getInherentAttr("paramDecl"), std::nullopt);
  // A value of the wrong kind clears the field.
  op->setInherentAttr(StringAttr::get(&context, "inputParams"),
                      Builder(&context).getUnitAttr());
  EXPECT_FALSE(gen.getInputParamsAttr());
  // Clearing a required property is not refused at once. It shows when the op is verified, where
  // the missing entry is reported by name.
  std::vector<std::string> errors =
      Testing::collectErrors(context, [&] { (void)verify(op); });
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(),
            "'brox.generator' op requires attribute 'inputParams'");

  // sym_name is no inherent attribute of a region declaration.
  auto decl = firstOf<ParamDeclareRegionOp>(*module);
  EXPECT_EQ(decl->getInherentAttr("sym_name"), std::nullopt);
  // The flag is unset in the parsed text, but its name is known, so the optional holds a null
  // attribute and still has a value.
  EXPECT_TRUE(decl->getInherentAttr("isolated").has_value());
}

TEST_F(GeneratorOpsTest, DictionaryFormOfTheProperties) {
  // No field set: no dictionary at all.
  EXPECT_FALSE(ExternGeneratorOp::getPropertiesAsAttr(
      &context, ExternGeneratorOp::Properties()));
  // Defaults fill the two metadata arrays, metadata first, and nothing else.
  GeneratorOp::Properties props;
  // Starts from properties with nothing set, so whatever appears in the dictionary below was put
  // there by the defaults.
  GeneratorOp::populateDefaultProperties(
      OperationName(GeneratorOp::getOperationName(), &context), props);
  auto dict =
      cast<DictionaryAttr>(GeneratorOp::getPropertiesAsAttr(&context, props));
  SmallVector<StringRef> names;
  for (NamedAttribute entry : dict)
    names.push_back(entry.getName().getValue());
  // A dictionary attribute keeps its entries sorted by name, so the argument metadata comes first
  // here, whichever array was filled first.
  EXPECT_EQ(names, (SmallVector<StringRef>{"LLVMArgMetadataArray",
                                           "LLVMMetadataArray"}));

  // The first entry of a wrong kind ends the conversion; the entries
  // before it are kept.
  Builder b(&context);
  ParamDeclareRegionOp::Properties decl;
  std::vector<std::string> errors = Testing::collectErrors(context, [&] {
    EXPECT_TRUE(failed(ParamDeclareRegionOp::setPropertiesFromAttr(
        decl,
        b.getDictionaryAttr(
            {b.getNamedAttr("LLVMMetadataArray", b.getArrayAttr({})),
             b.getNamedAttr("inlineLevel", b.getStringAttr("x")),
             b.getNamedAttr("sourceName", b.getStringAttr("kept?"))}),
        [&] { return emitError(UnknownLoc::get(&context)); })));
  });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "Invalid attribute `inlineLevel` in property conversion: \"x\"");
  EXPECT_TRUE(decl.LLVMMetadataArray);
  // The source name had a valid value, but it comes after the entry that failed, so it was not
  // reached.
  EXPECT_FALSE(decl.sourceName);
  errors = Testing::collectErrors(context, [&] {
    EXPECT_TRUE(failed(ParamDeclareRegionOp::setPropertiesFromAttr(
        decl, b.getStringAttr("x"),
        [&] { return emitError(UnknownLoc::get(&context)); })));
  });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "expected DictionaryAttr to set properties");
}

TEST_F(GeneratorOpsTest, PropertiesCompareAndHashByIdentity) {
  constexpr char text[] = R"mlir(
    func.func @f() {
      brox.param.declare.region p = (%a: i32) {
        brox.return
      }
      brox.param.declare.region p = (%a: i32) {
        brox.return
      }
      return
    }
  )mlir";
  OwningOpRef<ModuleOp> module = parseModule(text);
  ASSERT_TRUE(module);
  SmallVector<ParamDeclareRegionOp> decls;
  module->walk([&](ParamDeclareRegionOp op) { decls.push_back(op); });
  ASSERT_EQ(decls.size(), 2u);
  OperationName name = decls[0]->getName();
  // The comparison goes through the operation name and untyped storage pointers, the route generic
  // MLIR code takes when it does not know the type of the op.
  EXPECT_TRUE(name.compareOpProperties(decls[0]->getPropertiesStorage(),
                                       decls[1]->getPropertiesStorage()));
  EXPECT_EQ(name.hashOpProperties(decls[0]->getPropertiesStorage()),
            name.hashOpProperties(decls[1]->getPropertiesStorage()));
  // One differing flag is enough to make the properties unequal, although the signatures and the
  // declared parameters are the same.
  decls[1].setIsolated(true);
  EXPECT_FALSE(name.compareOpProperties(decls[0]->getPropertiesStorage(),
                                        decls[1]->getPropertiesStorage()));
  // A flag set to false is cleared, not stored as false.
  decls[1].setIsolated(false);
  EXPECT_TRUE(name.compareOpProperties(decls[0]->getPropertiesStorage(),
                                       decls[1]->getPropertiesStorage()));
}

TEST_F(GeneratorOpsTest, UnverifiedOpsPrintWithoutTheirHeader) {
  // Each op lacks or misplaces what its header is made of.
  constexpr char text[] = R"mlir(
    "brox.generator"() <{funcTypeGenerator = i32, functionType = i32, sym_name = "g"}> ({
    }) : () -> ()
    "brox.extern.generator"() <{exportKind = #brox.export<exported>}> ({
    }) : () -> ()
    func.func @f() {
      "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<() -> ()>, functionType = () -> ()}> ({
      }) : () -> ()
      return
    }
  )mlir";
  // These ops would be rejected by the verifier, so verification after parsing is switched off to
  // get them into memory at all.
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
      text, ParserConfig(&context, /*verifyAfterParse=*/false));
  ASSERT_TRUE(module);
  std::string printed;
  llvm::raw_string_ostream os(printed);
  // Without this flag the printer would notice the failed verification and choose the generic form
  // by itself, and the custom printers under test would not run.
  module->print(os, OpPrintingFlags().assumeVerified());
  // The expected text has no quotes around the op name. The generic form would put one between the
  // name and the parentheses, so a match shows that the op's own printer wrote it.
  for (const char *expected :
       {"brox.generator() <{", "brox.extern.generator() <{",
        "brox.param.declare.region() <{"})
    EXPECT_NE(printed.find(expected), std::string::npos) << expected;
}

//===----------------------------------------------------------------------===//
// Stored form
//===----------------------------------------------------------------------===//

TEST_F(GeneratorOpsTest, EveryTruncationOfTheBytecodeIsAnError) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  std::string bytes = bytecodeOf(*module);
  // The whole bytes are read and compared first. If they did not load, the failure of the
  // shortened versions would prove nothing.
  auto [whole, errors] = readBytecode(bytes);
  ASSERT_TRUE(whole) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(printedOp(*whole), printedOp(*module));
  expectEveryTruncationFails(bytes);
}

TEST_F(GeneratorOpsTest, DamagedBytesAreErrorsOrVerifiedOps) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  // Every refusal says why, also where MLIR's own readers refuse silently
  // (a damaged offset table, for one).
  expectDamagedBytesHandled(bytecodeOf(*module));
}

} // namespace
