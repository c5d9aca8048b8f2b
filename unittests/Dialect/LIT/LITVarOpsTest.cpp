//===- LITVarOpsTest.cpp --------------------------------------------------===//
//
// What the builder of `lit.var.decl` makes, the rules of the variable
// kinds, its parameter and declaration interfaces, the renaming of its
// origin, and the lifetime markers.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using LIT::VarDeclKind;
using Q::BROX::ParamDeclAttr;
using Q::BROX::ParamDeclRefAttr;

namespace {

// Builds variable declarations in a fresh module and checks the builder, accessors, verifier,
// printer and interfaces against one another. Most tests turn on one fact held in two places: the
// `paramDecl` property and the origin inside the result's reference type. The builder fills both,
// a rename has to change both, and the verifier refuses an op in which they disagree. New ops go
// to the end of the fixture's module, so a test can verify, print or reparse that module as a
// whole.
class LITVarOpsTest : public DialectTestFixture {
protected:
  LITVarOpsTest() : builder(&context), loc(UnknownLoc::get(&context)) {
    module = ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module->getBody());
  }

  // The element type is fixed to i32, so with the defaults the result type prints as
  // `!lit.ref<i32, mut o>`.
  LIT::VarDeclOp declare(StringRef name, VarDeclKind kind = VarDeclKind::var,
                         StringRef origin = "o") {
    return LIT::VarDeclOp::create(builder, loc, builder.getI32Type(), name,
                                  origin, kind);
  }

  /// The origin parameter `name` as the builder declares it.
  ParamDeclAttr mutableOrigin(StringRef name) {
    // The `true` makes the origin mutable. Attributes are uniqued, so the result can be compared
    // directly with an op's `paramDecl`.
    return ParamDeclAttr::get(name, LIT::OriginType::get(&context, true));
  }

  /// The one error verifying `op` reports.
  std::string verifyError(Operation *op) {
    // The verifier's result can be dropped because a failure shows up as a collected message.
    std::vector<std::string> errors =
        collectErrors(context, [&] { (void)mlir::verify(op); });
    EXPECT_EQ(errors.size(), 1u);
    // The expectation above does not end the function, so an empty list must not reach `front()`.
    return errors.empty() ? std::string() : errors.front();
  }

  std::string text(Operation *op) {
    std::string out;
    llvm::raw_string_ostream os(out);
    op->print(os);
    return out;
  }

  OpBuilder builder;
  Location loc;
  // Owns the ops the builder inserts, and is destroyed before the base fixture.
  OwningOpRef<ModuleOp> module;
};

TEST_F(LITVarOpsTest, BuilderDeclaresTheResultsOrigin) {
  LIT::VarDeclOp var = declare("x", VarDeclKind::ref, "x_o");
  EXPECT_EQ(var.getName(), "x");
  EXPECT_EQ(var.getKind(), VarDeclKind::ref);
  ParamDeclAttr decl = mutableOrigin("x_o");
  EXPECT_EQ(var.getParamDecl(), decl);
  LIT::RefType type = var.getResult().getType();
  EXPECT_EQ(type.getElementType(), builder.getI32Type());
  // The result type refers to the very parameter that `paramDecl` declares.
  EXPECT_EQ(type.getOrigin(), ParamDeclRefAttr::get(decl));
  EXPECT_TRUE(type.isDefaultAddrSpace());
  EXPECT_TRUE(succeeded(mlir::verify(var)));

  // The result is named after the variable; without a name it is numbered.
  declare("");
  EXPECT_EQ(text(*module), "module {\n"
                           "  %x = lit.var.decl \"x\" ref : !lit.ref<i32, mut "
                           "x_o>\n"
                           "  %0 = lit.var.decl \"\" var : !lit.ref<i32, mut "
                           "o>\n"
                           "}\n");

  var.setName("y");
  var.setKind(VarDeclKind::bind);
  // `getDeclName` and `getName` read the same property, so the new name shows through both.
  EXPECT_EQ(var.getDeclName().getValue(), "y");
  EXPECT_EQ(var.getKind(), VarDeclKind::bind);
}

TEST_F(LITVarOpsTest, KindsDecideSyntheticAndUnusedWarnings) {
  struct Case {
    VarDeclKind kind;
    StringRef name;
    bool synthetic;
    bool warned;
  };
  // Only `synth` is synthetic. A warning needs a kind other than `synth`, `arg` and `initoutarg`,
  // and a name that does not begin with an underscore: `_tmp` is silent, while `a_` and the empty
  // name still warn.
  const Case cases[] = {
      {VarDeclKind::var, "tmp", false, true},
      {VarDeclKind::var, "_tmp", false, false},
      {VarDeclKind::var, "", false, true},
      {VarDeclKind::var, "a_", false, true},
      {VarDeclKind::ref, "r", false, true},
      {VarDeclKind::bind, "_", false, false},
      {VarDeclKind::bound, "b", false, true},
      {VarDeclKind::imp, "i", false, true},
      {VarDeclKind::synth, "s", true, false},
      {VarDeclKind::synth, "", true, false},
      {VarDeclKind::arg, "a", false, false},
      {VarDeclKind::initoutarg, "out", false, false},
  };
  for (const Case &c : cases) {
    LIT::VarDeclOp var = declare(c.name, c.kind);
    SCOPED_TRACE(LIT::stringifyVarDeclKind(c.kind).str() + " \"" +
                 c.name.str() + "\"");
    EXPECT_EQ(var.isSynthetic(), c.synthetic);
    // The interface has to give the same answer as the op's own method, since generic code sees
    // only the interface.
    EXPECT_EQ(cast<LIT::ASTDeclInterface>(*var).isSynthetic(), c.synthetic);
    EXPECT_EQ(var.shouldWarnAboutUnused(), c.warned);
  }
}

TEST_F(LITVarOpsTest, KeepsNoDocString) {
  auto decl = cast<LIT::ASTDeclInterface>(*declare("x"));
  EXPECT_EQ(decl.getDeclName().getValue(), "x");
  // Both reading and removing answer null, so generic code may call either on a variable.
  EXPECT_FALSE(decl.getDocStringAttr());
  EXPECT_FALSE(decl.removeDocStringAttr());
}

TEST_F(LITVarOpsTest, ChangeElementTypeKeepsOriginAndAddressSpace) {
  auto origin = ParamDeclRefAttr::get(mutableOrigin("p"));
  // Built by hand because `declare` offers no address space: the state is filled by the normal
  // builder, then its result type is swapped for one in address space 3 before the op is created.
  OperationState state(loc, LIT::VarDeclOp::getOperationName());
  LIT::VarDeclOp::build(builder, state, builder.getI32Type(), "v", "p",
                        VarDeclKind::imp);
  state.types[0] = LIT::RefType::get(builder.getI32Type(), origin, 3u);
  auto var = cast<LIT::VarDeclOp>(builder.create(state));
  ParamDeclAttr before = var.getParamDecl();

  var.changeElementType(builder.getF64Type());
  LIT::RefType type = var.getResult().getType();
  EXPECT_EQ(type.getElementType(), builder.getF64Type());
  EXPECT_EQ(type.getOrigin(), origin);
  // Comparing the whole type also covers the address space, which the two checks before it do not.
  EXPECT_EQ(type, LIT::RefType::get(builder.getF64Type(), origin, 3u));
  EXPECT_EQ(var.getName(), "v");
  EXPECT_EQ(var.getKind(), VarDeclKind::imp);
  EXPECT_EQ(var.getParamDecl(), before);
}

TEST_F(LITVarOpsTest, ParamInterfaceReportsTheOriginOnce) {
  auto param = cast<Q::BROX::ParamOpInterface>(*declare("x"));
  SmallVector<ParamDeclAttr> declared;
  param.walkDeclarations([&](ParamDeclAttr decl) { declared.push_back(decl); });
  EXPECT_EQ(declared, SmallVector<ParamDeclAttr>{mutableOrigin("o")});

  unsigned definitions = 0;
  param.walkDefinitions(
      [&](ParamDeclAttr decl, const Q::BROX::ParamDefValue &value) {
        ++definitions;
        EXPECT_EQ(decl, mutableOrigin("o"));
        // The definition comes without values or regions: the op introduces the origin but binds
        // it to nothing.
        EXPECT_TRUE(value.values.empty());
        EXPECT_TRUE(value.regions.empty());
      });
  EXPECT_EQ(definitions, 1u);
  EXPECT_FALSE(param.isImplicitlyParametric());
}

// A rename reaches the result's origin, so the text, which rebuilds
// `paramDecl` from that origin, keeps it.
TEST_F(LITVarOpsTest, RenameSurvivesTheText) {
  LIT::VarDeclOp var = declare("x");
  // The list holds one new declaration for the single one this op declares.
  cast<Q::BROX::ParamOpInterface>(*var).renameDeclarations(
      {mutableOrigin("o_1")});
  // Both holders of the origin are checked, because changing only one would fail the verification
  // that follows.
  EXPECT_EQ(var.getParamDecl(), mutableOrigin("o_1"));
  EXPECT_EQ(var.getResult().getType().getOrigin(),
            ParamDeclRefAttr::get(mutableOrigin("o_1")));
  EXPECT_TRUE(succeeded(mlir::verify(*module)));

  OwningOpRef<ModuleOp> read = parseModule(text(*module));
  ASSERT_TRUE(read);
  auto readVar = cast<LIT::VarDeclOp>(read->getBody()->front());
  EXPECT_EQ(readVar.getParamDecl(), mutableOrigin("o_1"));
  // Types can be compared across the two modules because they are uniqued in one context.
  EXPECT_EQ(readVar.getResult().getType(), var.getResult().getType());
}

TEST_F(LITVarOpsTest, ParamDeclMustBeTheResultsOrigin) {
  const std::string expected =
      "'lit.var.decl' op expects 'paramDecl' to be the mutable origin "
      "parameter that the result's origin names, but it is ";
  struct Case {
    const char *what;
    ParamDeclAttr decl;
  };
  MLIRContext *ctx = &context;
  // The result keeps the mutable origin `o`, and each row departs from it in one respect: the
  // name, the mutability, or the parameter's type.
  const Case cases[] = {
      {"another name", mutableOrigin("q")},
      {"an immutable origin",
       ParamDeclAttr::get("o", LIT::OriginType::get(ctx, false))},
      {"no origin", ParamDeclAttr::get("o", builder.getIndexType())},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LIT::VarDeclOp var = declare("x");
    // Changes only the property and leaves the result type alone, which creates the mismatch.
    var.setParamDeclAttr(c.decl);
    EXPECT_EQ(verifyError(var), expected + printed(c.decl));
    // Keeps broken declarations from piling up in the module between rounds.
    var->erase();
  }
}

// Printing a broken declaration, as a diagnostic may, falls back to the
// generic form after the name; the missing properties print nothing.
TEST_F(LITVarOpsTest, BrokenDeclarationPrintsGeneric) {
  // The state gets no properties, and its result type is i32 instead of a reference.
  OperationState state(loc, LIT::VarDeclOp::getOperationName());
  state.addTypes(builder.getI32Type());
  Operation *op = builder.create(state);
  OpPrintingFlags flags;
  // Without this flag MLIR verifies the op before printing and, on failure, uses its own generic
  // form, so the op's custom printer would not run.
  flags.assumeVerified();
  std::string out;
  llvm::raw_string_ostream os(out);
  op->print(os, flags);
  EXPECT_EQ(out, "%0 = lit.var.decl() : () -> i32");
}

TEST_F(LITVarOpsTest, LifetimeMarkersTakeTheReference) {
  LIT::VarDeclOp var = declare("x");
  auto start = LIT::VarLifetimeStartOp::create(builder, loc, var.getResult());
  auto end = LIT::VarLifetimeEndOp::create(builder, loc, var.getResult());
  EXPECT_EQ(start.getArg(), var.getResult());
  EXPECT_EQ(end.getArg(), var.getResult());
  EXPECT_TRUE(succeeded(mlir::verify(*module)));
  for (Operation *op : {start.getOperation(), end.getOperation()}) {
    // The markers carry nothing besides their operand, so they need no property storage.
    EXPECT_FALSE(op->getPropertiesStorageSize())
        << op->getName().getStringRef().str();
    // With no effect interface to ask, generic queries have to treat the markers' memory effects
    // as unknown.
    EXPECT_FALSE(isa<MemoryEffectOpInterface>(op))
        << op->getName().getStringRef().str();
  }
}

} // namespace
