//===- StructEmitterTest.cpp - Synthesized functions ----------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/AST/DeclMangling.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"

#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/ImplicitLocOpBuilder.h"

#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// Checks the functions that the front end builds inside a struct without any source text. A test
// fills in a Request, `create` or `synthesize` turns it into a function at the end of struct S,
// and small readers pull the parameter names and origin metadata back out of the result. `create`
// yields the bare operation, while `synthesize` goes through FunctionEmitter and also gets a
// declaration for it. Both add to the same struct and refuse a symbol it already has, so the order
// of requests within a test matters.
class StructEmitterTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    owner = addStruct("S", file);
    owner->setResolvedness(DeclResolvedness::body);
  }

  /// One request; the pieces a test does not name are empty.
  struct Request {
    llvm::StringRef name = "f";
    // Only the parameters asked for explicitly. Origins that appear just in the argument types are
    // added by the function under test.
    llvm::SmallVector<ParamDeclAttr, 2> params;
    llvm::SmallVector<mlir::Type, 2> argTypes;
    // Runs parallel to argTypes: one convention for each argument, in the same order.
    llvm::SmallVector<ArgConvention, 2> conventions;
    SpecialFunctionKind kind = SpecialFunctionKind::kNormal;
    // Ends the symbol name, so requests that differ only here do not collide.
    llvm::StringRef suffix = "";
    InlineLevel inlineLevel = InlineLevel::Default;
  };

  // Describes `count` arguments that can be passed by position or by keyword, none of them
  // variadic. They are named by index: a count of 2 gives a0 and a1.
  PogListAttr argList(size_t count) {
    llvm::SmallVector<PogMetadataAttr, 2> pogs;
    for (size_t i = 0; i != count; ++i)
      pogs.push_back(PogMetadataAttr::get(name(("a" + llvm::Twine(i)).str()),
                                          PassingKind::pos_or_kw,
                                          VariadicKind::not_vararg, {}));
    return PogListAttr::get(&context, pogs, {}, ArgConvention::byref_error);
  }

  // Makes only the operation, with no declaration for it. The result is null when the struct
  // already has the symbol.
  FnOp create(const Request &request) {
    mlir::ImplicitLocOpBuilder builder(mlir::UnknownLoc::get(&context),
                                       endOf(owner));
    return createFunction(*owner, request.name, request.params,
                          PogListAttr::get(&context, request.params.size()),
                          request.argTypes, request.conventions,
                          argList(request.argTypes.size()),
                          state->getNoneType(), request.kind, at(7), builder,
                          FnEffects(), request.suffix, request.inlineLevel);
  }

  // Sends the same request through the emitter and returns the operation with its declaration;
  // both are null if the symbol is taken. With `unlisted` set, the function is left out of the
  // struct's name lookup.
  std::pair<FnOp, ASTDecl *> synthesize(const Request &request, bool unlisted) {
    mlir::ImplicitLocOpBuilder builder(mlir::UnknownLoc::get(&context),
                                       endOf(owner));
    FunctionEmitter emitter(*state);
    return emitter.synthesizeFunction(
        *owner, request.name, request.params,
        PogListAttr::get(&context, request.params.size()), request.argTypes,
        request.conventions, argList(request.argTypes.size()),
        state->getNoneType(), request.kind, at(7), builder, FnEffects(),
        request.suffix, unlisted, request.inlineLevel);
  }

  // The origin data sits inside the metadata of the function type generator's body. The cast
  // asserts, so a function carrying another kind of metadata stops the test here.
  static FnMetaOriginDataAttr getOrigins(FnOp fn) {
    return llvm::cast<FnMetaOriginDataAttr>(
        fn.getFuncTypeGenerator().getBody().getMetadataAttr().getMetadata());
  }
  // Lists the parameters the finished function declares, which can be more than the request named,
  // since implicit origins are declared as parameters too.
  static llvm::SmallVector<std::string> paramNames(FnOp fn) {
    llvm::SmallVector<std::string> names;
    for (ParamDeclAttr param : fn.getParams())
      names.push_back(param.getName().str());
    return names;
  }

  OriginType mutableOrigin() { return OriginType::get(&context, true); }
  mlir::Type i64() { return mlir::IntegerType::get(&context, 64); }
  // The referenced type is fixed to i64, so that the origin is the only thing that varies between
  // tests.
  RefType refTo(mlir::TypedAttr origin) {
    return RefType::get(i64(), origin, 0u);
  }

  ASTDecl *owner = nullptr;
};

TEST_F(StructEmitterTest, EmptyFunctionHasNoParamsAndNoImplicitOrigins) {
  FnOp fn = create({});
  ASSERT_TRUE(fn);
  EXPECT_TRUE(fn.getParams().empty());
  EXPECT_EQ(getOrigins(fn).getNumImplicitOriginDecls(), 0u);
  // No origin-set parameter: the function reaches no origins through them.
  EXPECT_EQ(getOrigins(fn).getCaptureOrigins(),
            OriginSetAttr::get(&context, {}));
  EXPECT_TRUE(fn.getSynthetic());
  EXPECT_FALSE(fn.getIsStatic());
  EXPECT_EQ(fn.getSourceName(), "f");
  mlir::Block &entry = fn.getBodyRegion().front();
  // The entry block exists from the start but holds nothing, not even a terminator.
  EXPECT_TRUE(entry.empty());
  EXPECT_EQ(entry.getNumArguments(), 0u);
  // The function type is stored on the operation and is also part of the generator, and the two
  // must agree.
  EXPECT_EQ(fn.getFunctionType(),
            fn.getFuncTypeGenerator().getBody().getValues());
  // No declaration exists for it until a caller makes one.
  EXPECT_TRUE(owner->lookupInCurrentScope("f").empty());
}

TEST_F(StructEmitterTest, ArgumentsBecomeEntryBlockArguments) {
  Request request;
  request.argTypes = {i64(), RefType::getAnyOrigin(i64(), true)};
  request.conventions = {ArgConvention::read, ArgConvention::mut};
  request.inlineLevel = InlineLevel::AlwaysInlineNoDebug;
  FnOp fn = create(request);
  ASSERT_TRUE(fn);
  mlir::Block &entry = fn.getBodyRegion().front();
  ASSERT_EQ(entry.getNumArguments(), 2u);
  EXPECT_EQ(entry.getArgument(0).getType(), i64());
  EXPECT_EQ(entry.getArgument(1).getType(), request.argTypes[1]);
  EXPECT_EQ(fn.getInlineLevel(), InlineLevel::AlwaysInlineNoDebug);
  // The conventions must reach the signature's metadata unchanged and in request order.
  EXPECT_EQ(
      fn.getFuncTypeGenerator().getBody().getMetadataAttr().getArgConventions(),
      llvm::ArrayRef(request.conventions));
  // The any origin names no parameter: nothing is declared for it.
  EXPECT_EQ(getOrigins(fn).getNumImplicitOriginDecls(), 0u);
}

// Neither argument's origin `o` is among the requested parameters, so the function has to declare
// it itself. Two uses of one name give one parameter and a count of 1, not 2.
TEST_F(StructEmitterTest, NamedOriginOfTwoInMemoryArgumentsIsDeclaredOnce) {
  auto origin = ParamDeclRefAttr::get(name("o"), mutableOrigin());
  Request request;
  request.argTypes = {refTo(origin), refTo(origin)};
  request.conventions = {ArgConvention::mut, ArgConvention::read_mem};
  FnOp fn = create(request);
  ASSERT_TRUE(fn);
  EXPECT_EQ(paramNames(fn), llvm::SmallVector<std::string>({"o"}));
  EXPECT_EQ(getOrigins(fn).getNumImplicitOriginDecls(), 1u);
}

// The counterpart of the test above: `o` is now requested as an input parameter. The function
// still has a single parameter `o`, but the count of implicit declarations stays at 0.
TEST_F(StructEmitterTest, OriginAmongInputParametersIsNotImplicit) {
  auto decl = ParamDeclAttr::get(name("o"), mutableOrigin());
  Request request;
  request.params = {decl};
  request.argTypes = {refTo(ParamDeclRefAttr::get(decl))};
  request.conventions = {ArgConvention::mut};
  FnOp fn = create(request);
  ASSERT_TRUE(fn);
  EXPECT_EQ(paramNames(fn), llvm::SmallVector<std::string>({"o"}));
  EXPECT_EQ(getOrigins(fn).getNumImplicitOriginDecls(), 0u);
}

TEST_F(StructEmitterTest, ImplicitOriginInTwoArgumentsGetsOneName) {
  // This origin has no name of its own, so one must be made up before it can be declared. Both
  // arguments hold the same reference and therefore share the one generated parameter.
  auto implicit = ImplicitOriginRefAttr::get(0, 0, mutableOrigin());
  Request request;
  request.argTypes = {refTo(implicit), refTo(implicit)};
  request.conventions = {ArgConvention::mut, ArgConvention::mut};
  FnOp fn = create(request);
  ASSERT_TRUE(fn);
  EXPECT_EQ(paramNames(fn), llvm::SmallVector<std::string>({"0_unnamed`"}));
  EXPECT_EQ(getOrigins(fn).getNumImplicitOriginDecls(), 1u);
  // The entry block sees the named origin, the signature the implicit one.
  auto argType =
      llvm::cast<RefType>(fn.getBodyRegion().front().getArgument(0).getType());
  EXPECT_TRUE(llvm::isa<ParamDeclRefAttr>(argType.getOrigin()));
}

TEST_F(StructEmitterTest, ExistingSymbolCreatesNothing) {
  Request request;
  request.suffix = "Trait";
  auto [first, decl] = synthesize(request, /*unlisted=*/false);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first.getSymName()->ends_with("Trait"));
  // Taken after the first function is in place. The equal size afterwards shows that the refused
  // request left no half-built operation behind in the struct.
  size_t before = owner->getOp()->getRegion(0).front().getOperations().size();
  // The symbol came from `synthesize` and the refusal from `create`, so the check holds across
  // both ways of making a function.
  EXPECT_FALSE(create(request));
  EXPECT_EQ(owner->getOp()->getRegion(0).front().getOperations().size(),
            before);
  // Another suffix is another symbol.
  request.suffix = "";
  EXPECT_TRUE(create(request));
}

// The three initializers produce the object and are static; the deinitializer and an ordinary
// method are not. The rows share one struct, so each needs its own name, or a later row would find
// its symbol taken and get null.
TEST_F(StructEmitterTest, StaticKindsAreMarkedStatic) {
  struct Row {
    SpecialFunctionKind kind;
    llvm::StringRef name;
    bool isStatic;
  };
  for (Row row : {Row{SpecialFunctionKind::kInit, "__init__", true},
                  Row{SpecialFunctionKind::kCopyInit, "__copyinit__", true},
                  Row{SpecialFunctionKind::kMoveInit, "__moveinit__", true},
                  Row{SpecialFunctionKind::kDeinit, "__deinit__", false},
                  Row{SpecialFunctionKind::kNormal, "g", false}}) {
    Request request;
    request.name = row.name;
    request.kind = row.kind;
    FnOp fn = create(request);
    ASSERT_TRUE(fn) << row.name.str();
    EXPECT_EQ(fn.getIsStatic(), row.isStatic) << row.name.str();
    EXPECT_EQ(fn.getSpecialFunctionKind(), row.kind) << row.name.str();
  }
}

// The declaration is at its body level at once, with no resolving step in between. It must be
// reachable in three ways: from its function symbol, by name in the struct's scope, and through
// the symbol lookup of the state.
TEST_F(StructEmitterTest, SynthesizedFunctionIsAResolvedDeclaration) {
  auto [fn, decl] = synthesize({}, /*unlisted=*/false);
  ASSERT_TRUE(fn);
  ASSERT_TRUE(decl);
  EXPECT_EQ(decl->getOp(), fn.getOperation());
  EXPECT_EQ(decl->getParent(), owner);
  EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(resolver->getDeclForFuncSymbol(decl->getSymbolRef()), decl);
  llvm::ArrayRef<ASTDecl *> found = owner->lookupInCurrentScope("f");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front(), decl);
  EXPECT_EQ(state->lookupSymbolIn(owner, fn.getSymNameAttr()),
            fn.getOperation());

  // A second request for the same symbol creates nothing.
  auto [again, againDecl] = synthesize({}, /*unlisted=*/false);
  // Refusal is signalled by a null pair, not by returning the existing function, so a caller has
  // to check before using either half.
  EXPECT_FALSE(again);
  EXPECT_EQ(againDecl, nullptr);
}

TEST_F(StructEmitterTest, UnlistedFunctionIsReachedThroughItsSymbolOnly) {
  Request request;
  request.name = "thunk";
  auto [fn, decl] = synthesize(request, /*unlisted=*/true);
  ASSERT_TRUE(fn);
  // Name lookup must not find the function, while the resolver still maps its symbol to the
  // declaration. Code that refers to it therefore needs the symbol.
  EXPECT_TRUE(owner->lookupInCurrentScope("thunk").empty());
  EXPECT_EQ(resolver->getDeclForFuncSymbol(decl->getSymbolRef()), decl);
}

} // namespace
