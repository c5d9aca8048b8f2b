//===- LITFnOpsTest.cpp ---------------------------------------------------===//
//
// `lit.fn` through its accessors and interfaces: the declaration and
// stability interfaces, the symbol, callable, export and declaration
// answers, the defaults a new record gets, and the property bytecode under
// damage.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Interfaces/FunctionInterfaces.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Takes `lit.fn` operations, mostly parsed from short texts, and queries them through the
// interfaces they implement: declaration, stability, symbol, callable, export and parameters. The
// interface views and the operation's own accessors work on the same properties, so a value set on
// one side is read back on the other. One test builds functions directly to see the defaults, and
// the last one runs the bytecode reader over damaged input.
class LITFnOpsTest : public DialectTestFixture {
protected:
  /// The first `lit.fn` of `module`.
  static LIT::FnOp firstFn(ModuleOp module) {
    // The search goes by operation name and the cast does not accept null, so the module passed in
    // has to contain a `lit.fn`.
    return cast<LIT::FnOp>(findOp(module, "lit.fn"));
  }
};

TEST_F(LITFnOpsTest, TheDeclarationNameIsTheSourceName) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @sym() attributes {sourceName = "written"} {
      lit.end_fn
    }
    lit.fn @unnamed() {
      lit.end_fn
    })");
  ASSERT_TRUE(module);
  auto decls = llvm::to_vector(module->getOps<LIT::FnOp>());
  auto first = cast<LIT::ASTDeclInterface>(decls[0].getOperation());
  // The source name "written" is answered and not the symbol "sym", so the two names of one
  // function can differ.
  EXPECT_EQ(first.getDeclName().getValue(), "written");
  EXPECT_FALSE(first.isSynthetic());
  auto second = cast<LIT::ASTDeclInterface>(decls[1].getOperation());
  // Without a source name the answer is null. There is no fallback to the symbol, which is still
  // available on its own, as the next line shows.
  EXPECT_FALSE(second.getDeclName());
  EXPECT_EQ(decls[1].getSymName(), "unnamed");
}

TEST_F(LITFnOpsTest, DocStringsAndStabilityGoThroughTheInterfaces) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @f() attributes {synthetic, docString = #lit.doc.string<"d">} {
      lit.end_fn
    })");
  ASSERT_TRUE(module);
  LIT::FnOp fn = firstFn(*module);
  auto decl = cast<LIT::ASTDeclInterface>(fn.getOperation());
  EXPECT_TRUE(decl.isSynthetic());
  LIT::DocStringAttr doc = decl.getDocStringAttr();
  ASSERT_TRUE(doc);
  // Removal returns what was stored. The attribute itself belongs to the context, so it stays
  // valid and can be set again further down.
  EXPECT_EQ(decl.removeDocStringAttr(), doc);
  EXPECT_FALSE(decl.getDocStringAttr());
  EXPECT_FALSE(decl.removeDocStringAttr());
  decl.setDocStringAttr(doc);
  EXPECT_EQ(fn.getDocStringAttr(), doc);
  // An empty list of decorators is still an attribute of its own and not null, so the comparison
  // shows that it was really stored.
  auto decorators = Q::BROX::DecoratorsAttr::get(&context, {});
  decl.setDecoratorsAttr(decorators);
  EXPECT_EQ(fn.getDecoratorsAttr(), decorators);

  auto stability = dyn_cast<LIT::StabilityDecoratorInterface>(fn.getOperation());
  ASSERT_TRUE(stability);
  EXPECT_FALSE(stability.getHasStableDecorator());
  stability.setHasStableDecorator(true);
  EXPECT_TRUE(stability.getHasStableDecorator());
  // The query gives an optional that may itself hold a null attribute. value_or(nullptr) turns
  // both kinds of absence into null, so one check covers them.
  EXPECT_TRUE(fn->getInherentAttr("hasStableDecorator").value_or(nullptr));
  stability.setHasStableDecorator(false);
  EXPECT_FALSE(stability.getHasStableDecorator());
  // Setting false takes the attribute away, so a generic look at the operation finds no flag at
  // all and not a flag that says false.
  EXPECT_FALSE(fn->getInherentAttr("hasStableDecorator").value_or(nullptr));
  Builder builder(&context);
  auto deprecation =
      LIT::DeprecationInfoAttr::get(builder.getStringAttr("old"), {});
  stability.setDeprecationInfoAttr(deprecation);
  EXPECT_EQ(stability.getDeprecationInfoAttr(), deprecation);
  stability.setStableSinceVersionAttr(builder.getStringAttr("1.2"));
  EXPECT_EQ(stability.getStableSinceVersionAttr().getValue(), "1.2");
}

TEST_F(LITFnOpsTest, OnlyDeclarationsImplementTheInterfaces) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @f() {
      lit.try {
        lit.try.yield
      } except {
        lit.try.yield
      } else {
        lit.try.yield
      }
      lit.end_fn
    })");
  ASSERT_TRUE(module);
  // `lit.try` is in the same dialect but declares nothing, so belonging to the dialect is not
  // enough to have these interfaces. The function around it serves as the counterexample.
  Operation *tryOp = findOp(*module, "lit.try");
  EXPECT_FALSE(isa<LIT::ASTDeclInterface>(tryOp));
  EXPECT_FALSE(isa<LIT::StabilityDecoratorInterface>(tryOp));
  EXPECT_TRUE(
      isa<LIT::StabilityDecoratorInterface>(firstFn(*module).getOperation()));
}

TEST_F(LITFnOpsTest, ANewFunctionGetsItsDefaults) {
  Builder builder(&context);
  auto generator = cast<Q::BROX::FuncTypeGeneratorType>(
      parseType("!brox.generator<<>!lit.fn<(\"x\": index) -> ()> metadata "
                "#brox.pog_list<[]>>"));
  OpBuilder opBuilder(&context);
  // The builder has no insertion point, so the function belongs to no block and has to be owned
  // here.
  OwningOpRef<LIT::FnOp> fn = LIT::FnOp::create(
      opBuilder, UnknownLoc::get(&context), builder.getStringAttr("f"),
      builder.getStringAttr("f_src"), generator);
  EXPECT_EQ(fn->getImplicitConversion(), LIT::ImplicitConversionKind::none);
  EXPECT_TRUE(fn->getLLVMMetadataArray().empty());
  EXPECT_TRUE(fn->getLLVMArgMetadataArray().empty());
  // The getter answers 0 while the property is unset. The number alone does not tell an unset kind
  // from a stored 0; the raw attribute checked further down does.
  EXPECT_EQ(fn->getSpecialFnKind(), 0);
  EXPECT_EQ(fn->getSpecialFunctionInfo().kind, LIT::SpecialFunctionKind::kNormal);
  EXPECT_EQ(fn->getExportKind(), Q::BROX::ExportKind::not_exported);
  EXPECT_EQ(fn->getInlineLevel(), Q::BROX::InlineLevel::Default);
  // The one input is the "x" of the function type inside the generator, so the accessor looks
  // through the generator to reach it.
  EXPECT_EQ(fn->getFunctionType().getNumInputs(), 1u);
  EXPECT_EQ(fn->getBodyRegion().getBlocks().size(), 1u);
  fn->setSpecialFnKind(5);
  // The stored number is translated into the enum on reading: 5 gives kDeinit, just as the unset
  // property gave kNormal above.
  EXPECT_EQ(fn->getSpecialFunctionKind(), LIT::SpecialFunctionKind::kDeinit);
  fn->setSpecialFnKind(std::nullopt);
  EXPECT_FALSE(fn->getSpecialFnKindAttr());
  EXPECT_EQ(fn->getSpecialFnKind(), 0);
  // A record built empty fills the defaults in as well.
  OperationState state(UnknownLoc::get(&context), LIT::FnOp::getOperationName());
  (void)state.getOrAddProperties<LIT::FnOp::Properties>();
  state.addRegion();
  OwningOpRef<Operation *> generic = Operation::create(state);
  // The operation has no name or signature, so it is not verified. Only the defaults filled in on
  // creation are read.
  auto bare = cast<LIT::FnOp>(generic.get());
  EXPECT_EQ(bare.getImplicitConversion(), LIT::ImplicitConversionKind::none);
  // The list of argument metadata exists as an attribute even when nothing was given, unlike the
  // special kind, which stays null.
  EXPECT_TRUE(bare.getLLVMArgMetadataArrayAttr());
}

TEST_F(LITFnOpsTest, SymbolCallableAndExportAnswers) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @pub(%a: index) -> index {
      lit.return %a : index
      lit.end_fn
    }
    lit.fn value() {
      lit.end_fn
    })");
  ASSERT_TRUE(module);
  auto fns = llvm::to_vector(module->getOps<LIT::FnOp>());
  LIT::FnOp pub = fns.front();
  auto symbol = cast<SymbolOpInterface>(pub.getOperation());
  // A function is public unless told otherwise and must survive without uses. Making it private
  // below turns this answer around.
  EXPECT_FALSE(symbol.canDiscardOnUseEmpty());
  EXPECT_FALSE(symbol.isDeclaration());
  EXPECT_FALSE(symbol.isOptionalSymbol());
  symbol.setPrivate();
  EXPECT_TRUE(symbol.canDiscardOnUseEmpty());
  auto callable = cast<CallableOpInterface>(pub.getOperation());
  // The addresses are compared, so the callable interface has to hand out the function's own body
  // region.
  EXPECT_EQ(callable.getCallableRegion(), &pub.getBodyRegion());
  EXPECT_EQ(callable.getArgumentTypes().size(), 1u);
  // No per-argument attributes are kept, whatever is set.
  auto function = cast<FunctionOpInterface>(pub.getOperation());
  Builder builder(&context);
  function.setArgAttrsAttr(builder.getArrayAttr({builder.getDictionaryAttr({})}));
  EXPECT_FALSE(function.getArgAttrsAttr());
  auto decl = cast<Q::BROX::DeclInterface>(pub.getOperation());
  EXPECT_TRUE(decl.getInputParams().empty());
  EXPECT_TRUE(decl.getAllParams().empty());
  EXPECT_FALSE(decl.isIsolatedFromAbove(0));
  auto exported = cast<Q::BROX::ExportInterface>(pub.getOperation());
  EXPECT_EQ(exported.getSymNameAttr().getValue(), "pub");

  LIT::FnOp value = fns.back();
  // MLIR's symbol interface only answers for an operation with a name.
  EXPECT_FALSE(isa<SymbolOpInterface>(value.getOperation()));
  // `lit.fn value()` is written without an at sign, so it has no symbol. It is known by a
  // parameter declaration instead, which the next line checks.
  EXPECT_TRUE(value.isOptionalSymbol());
  EXPECT_TRUE(value.getParamDeclAttr());
  unsigned declared = 0, defined = 0;
  auto params = cast<Q::BROX::ParamOpInterface>(value.getOperation());
  params.walkDeclarations([&](Q::BROX::ParamDeclAttr) { ++declared; });
  params.walkDefinitions(
      [&](Q::BROX::ParamDeclAttr, const Q::BROX::ParamDefValue &definition) {
        ++defined;
        // The function is defined by its body, so the definition carries one region, namely the
        // body itself. An alias differs in that it is defined by a value.
        ASSERT_EQ(definition.regions.size(), 1u);
        EXPECT_EQ(definition.regions.front(), &value.getBodyRegion());
      });
  EXPECT_EQ(declared, 1u);
  EXPECT_EQ(defined, 1u);
  auto pubParams = cast<Q::BROX::ParamOpInterface>(pub.getOperation());
  pubParams.walkDeclarations([&](Q::BROX::ParamDeclAttr) { ++declared; });
  // The counter is not reset after the first function. Staying at 1 shows that a function with a
  // symbol declares no parameter of its own.
  EXPECT_EQ(declared, 1u);
}

TEST_F(LITFnOpsTest, TheLinkageNameIsTheExplicitStringOrTheSymbol) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @f() {
      lit.end_fn
    })");
  ASSERT_TRUE(module);
  LIT::FnOp fn = firstFn(*module);
  auto exported = cast<Q::BROX::ExportInterface>(fn.getOperation());
  // Nothing explicit is set, so the symbol "f" is the answer. The raw attribute on the next line
  // stays null, which lets a caller tell the fallback from a given name.
  EXPECT_EQ(exported.getLinkageName().getValue(), "f");
  EXPECT_FALSE(exported.getLinkageNameAttr());
}

TEST_F(LITFnOpsTest, OnlyASubprogramScopesAFunction) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @f() {
      lit.end_fn
    })");
  ASSERT_TRUE(module);
  LIT::FnOp fn = firstFn(*module);
  EXPECT_FALSE(fn.getLocScope());
  // The location now has metadata, but it is a plain string. Metadata of the wrong kind has to
  // give no scope, just like no metadata, and must not trip a cast.
  fn->setLoc(FusedLoc::get(&context, {UnknownLoc::get(&context)},
                           Builder(&context).getStringAttr("meta")));
  EXPECT_FALSE(fn.getLocScope());
  // The interface has to agree with the direct accessor that there is no scope.
  EXPECT_FALSE(cast<Q::DebugInfo::SubprogramScoped>(fn.getOperation())
                   .getSubprogramScope());
}

TEST_F(LITFnOpsTest, BlockArgumentsTakeTheSignatureNames) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @f(%a[first]: index, %b[second]: index) {
      lit.end_fn
    })");
  ASSERT_TRUE(module);
  // The text calls the arguments %a and %b and gives the signature names in brackets. Printing
  // uses the bracketed names, so %a[first] comes out as %first.
  std::string text = printed(*module);
  EXPECT_NE(text.find("lit.fn @f(%first: index, %second: index)"),
            std::string::npos)
      << text;
}

TEST_F(LITFnOpsTest, PropertyBytecodeSurvivesEveryDamagedByte) {
  // The text sets many properties at once, among them linkage, parameters, metadata and a special
  // kind, so that damage can land in many different fields.
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn export @f<T: !brox.type>[mut o](%x: index) throws -> index no_inline attributes {LLVMMetadataArray = ["k", "v"], sourceName = "f", specialFnKind = 23 : i8, synthetic} {
      lit.return %x : index
      lit.end_fn unresolved
    })");
  ASSERT_TRUE(module);
  size_t reads = 0;
  // The errors are ignored on purpose, since a damaged byte may or may not be noticed. What counts
  // is that the reader returns from each attempt, and the counter shows that attempts were made.
  readWithEveryByteDamaged(*module, [&](llvm::ArrayRef<std::string>) {
    ++reads;
  });
  EXPECT_GT(reads, 0u);
}

} // namespace
