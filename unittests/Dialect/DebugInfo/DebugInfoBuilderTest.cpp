//===- DebugInfoBuilderTest.cpp -------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"

#include "TestScopedDialect.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"

#include "llvm/BinaryFormat/Dwarf.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::DebugInfo;

namespace {

// Tests how DIBuilder attaches scopes to locations, creates subprograms and blocks, and rewrites
// the locations of a whole region. A test creates a builder, initialises its compile unit where
// the emission kind matters, enters a scope with a ScopeGuard and compares the result with a
// location put together by the helpers here. The builder's current scope is the state that ties
// these calls together: a guard sets it and the end of the guard's block restores it. Each guard
// is declared after its builder, so it is destroyed first.
class DebugInfoBuilderTest : public ditest::ScopedDialectFixture {
protected:
  // The fixed name "a.zn" matches the positions in the parsed modules, so file(2) equals
  // loc("a.zn":2:1).
  Location file(unsigned line, unsigned column = 1) {
    return FileLineColLoc::get(&context, "a.zn", line, column);
  }
  // A scope travels as the metadata of a fused location around a single inner one. The expected
  // values must have exactly this shape, because locations are compared by identity.
  Location scoped(Attribute scope, Location loc) {
    return FusedLoc::get(&context, {loc}, scope);
  }
  DIFileAttr fileAttr() { return cast<DIFileAttr>(alias("file")); }
  // Varies the emission kind alone. Calling it twice on one builder ends the process, which the
  // death test relies on.
  DICompileUnitAttr initialize(DIBuilder &builder, EmissionKind kind) {
    return builder.initializeCompileUnit(llvm::dwarf::DW_LANG_C, fileAttr(),
                                         "kelvo", false, kind,
                                         NameTableKind::Default);
  }
};

TEST_F(DebugInfoBuilderTest, LocationsTakeTheInnermostScope) {
  DIBuilder builder(&context);
  Attribute f = alias("f");
  // No scope, or a null one: unchanged.
  EXPECT_EQ(builder.createScopedLoc(file(1)), file(1));
  EXPECT_EQ(builder.createScopedLocIfMismatch(file(1)), file(1));
  {
    // An explicit null scope hides whatever scope was current until this block ends, and locations
    // then pass through unwrapped.
    DIBuilder::ScopeGuard none(builder, {});
    EXPECT_EQ(builder.createScopedLoc(file(1)), file(1));
    EXPECT_EQ(builder.createScopedLocIfMismatch(file(1)), file(1));
  }
  DIBuilder::ScopeGuard guard(builder, cast<DIScopeAttr>(f));
  Location once = builder.createScopedLoc(file(1));
  EXPECT_EQ(once, scoped(f, file(1)));
  // Wrapping is idempotent for the same scope: a location already carrying f is returned as it is,
  // not wrapped twice.
  EXPECT_EQ(builder.createScopedLoc(once), once);
  // Another scope nests, unsimplified.
  Location inG = scoped(alias("g"), file(1));
  // The result is f around g around a.zn:1:1, with the inner scope kept.
  EXPECT_EQ(builder.createScopedLoc(inG), scoped(f, inG));
}

TEST_F(DebugInfoBuilderTest, FullDebugInfoKeepsFinerScopesOfTheFunction) {
  Attribute f = alias("f");
  Location inBlock = scoped(alias("f3"), file(4));
  Location inG = scoped(alias("g1"), file(9));
  struct Case {
    const char *what;
    // Empty means that no compile unit is initialised, which is a different case from any emission
    // kind.
    std::optional<EmissionKind> kind;
    Location input;
    Location expected;
  } cases[] = {
      {"full, a block of f", EmissionKind::Full, inBlock, inBlock},
      {"full, a block of g", EmissionKind::Full, inG, scoped(f, inG)},
      {"full, unscoped", EmissionKind::Full, file(1), scoped(f, file(1))},
      {"line tables, a block of f", EmissionKind::LineTablesOnly, inBlock,
       scoped(f, inBlock)},
      {"no compile unit, a block of f", std::nullopt, inBlock,
       scoped(f, inBlock)},
      {"no compile unit, exactly f", std::nullopt, scoped(f, file(1)),
       scoped(f, file(1))},
  };
  // With full debug info, a location in a block of f is finer than f and stays as it is, while one
  // in g is wrapped. With line tables only or no compile unit, the block of f is wrapped as well,
  // and an exact match with f is what stays unchanged.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A builder accepts one compile unit, so each case needs its own.
    DIBuilder builder(&context);
    if (c.kind)
      initialize(builder, *c.kind);
    DIBuilder::ScopeGuard guard(builder, cast<DIScopeAttr>(f));
    EXPECT_EQ(builder.createScopedLocIfMismatch(c.input), c.expected);
  }
}

TEST_F(DebugInfoBuilderTest, SubprogramsAndBlocks) {
  DIBuilder builder(&context);
  DICompileUnitAttr unit = initialize(builder, EmissionKind::Full);
  EXPECT_EQ(builder.getCompileUnit(), unit);
  auto name = cast<SourceNameAttr>(parseAttr("#debuginfo.source_name<\"f\">"));
  auto type = DISubroutineType::get(&context, {}, {});
  DISubprogramAttr definition = builder.createSubprogram(
      name, {}, fileAttr(), 3, 4, SubprogramFlags::Definition, type);
  EXPECT_EQ(definition.getCompileUnit(), unit);
  EXPECT_EQ(definition.getScope(), fileAttr());
  // Without the Definition flag the subprogram gets no compile unit, although the builder has one.
  // The scope is still the file.
  DISubprogramAttr local = builder.createSubprogram(
      name, {}, fileAttr(), 3, 4, SubprogramFlags::LocalToUnit, type);
  EXPECT_FALSE(local.getCompileUnit());
  EXPECT_EQ(local.getScope(), fileAttr());

  DIBuilder::ScopeGuard inFunction(builder, definition);
  // The parent is not passed in; it is taken from the scope the guard above has set.
  DILexicalBlockAttr block = builder.createNestedLexicalBlock(fileAttr(), 5, 6);
  EXPECT_EQ(block, DILexicalBlockAttr::get(definition, fileAttr(), 5, 6));
  {
    DIBuilder::ScopeGuard none(builder, {});
    // With no current scope there is no parent to attach to, so the result is null and callers
    // have to check it.
    EXPECT_FALSE(builder.createNestedLexicalBlock(fileAttr(), 5, 6));
    EXPECT_FALSE(builder.getCurrentScope());
  }
  EXPECT_EQ(builder.getCurrentScope(), definition);
  // Only the file name of the position matters; its line and column leave no trace in the file
  // attribute.
  EXPECT_EQ(builder.createFile(cast<FileLineColRange>(file(1))),
            builder.createFile("a.zn", ""));
}

TEST_F(DebugInfoBuilderTest, LexicalRegionsGetBlocksAtTheirOwners) {
  // The operation with a region sits at a call site, so it offers two positions: the callee's 3:7
  // and the caller's 1:1 in another file. The block must take the callee's.
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    "ditest.func"() ({
      "ditest.op"() : () -> () loc("a.zn":2:1)
      "ditest.op"() ({
        "ditest.op"() : () -> () loc("a.zn":4:3)
      }) : () -> () loc(callsite("a.zn":3:7 at "b.zn":1:1))
    }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir");
  ASSERT_TRUE(module);
  Operation &function = module->getBody()->front();
  DIBuilder builder(&context);
  auto f = cast<DIScopeAttr>(alias("f"));
  DIBuilder::ScopeGuard guard(builder, f);
  // Operations directly in the region are wrapped in the current scope f. The one that owns a
  // region gets a lexical block for its contents, and the scope is back to f afterwards.
  ASSERT_TRUE(succeeded(builder.visitLexicalRegion(function.getRegion(0))));
  EXPECT_EQ(builder.getCurrentScope(), f);

  Block &body = function.getRegion(0).front();
  EXPECT_EQ(body.front().getLoc(), scoped(f, file(2)));
  Operation &loop = body.back();
  Operation &nested = loop.getRegion(0).front().front();
  auto nestedLoc = cast<FusedLoc>(nested.getLoc());
  // The new block is a child of f placed at 3:7, the owner's position, while the nested operation
  // keeps its own 4:3 inside the wrapper.
  EXPECT_EQ(nestedLoc.getMetadata(),
            DILexicalBlockAttr::get(cast<DILocalScopeAttr>(f),
                                    builder.createFile("a.zn", ""), 3, 7));
  EXPECT_EQ(nestedLoc.getLocations().front(), file(4, 3));
}

TEST_F(DebugInfoBuilderTest, ARegionOwnerWithoutAPositionFails) {
  // loc("loop") is a bare name with no file position, so there is nothing to place a block at. The
  // operations before and after it show how far the visit got.
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    "ditest.func"() ({
      "ditest.op"() : () -> () loc("a.zn":2:1)
      "ditest.op"() ({
        "ditest.op"() : () -> () loc("a.zn":4:3)
      }) : () -> () loc("loop")
      "ditest.op"() : () -> () loc("a.zn":6:1)
    }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir");
  ASSERT_TRUE(module);
  Block &body = module->getBody()->front().getRegion(0).front();
  DIBuilder builder(&context);
  auto f = cast<DIScopeAttr>(alias("f"));
  DIBuilder::ScopeGuard guard(builder, f);
  // Starting from success means that the check below passes only if the visit ran and reported
  // failure.
  LogicalResult result = success();
  std::vector<std::string> errors = Q::Testing::collectErrors(
      context, [&] { result = builder.visitLexicalRegion(*body.getParent()); });
  EXPECT_TRUE(failed(result));
  EXPECT_EQ(errors, std::vector<std::string>{"did not find a FileLineColLoc"});
  // The scope is restored on the failing path too, so the builder stays usable.
  EXPECT_EQ(builder.getCurrentScope(), f);
  // What was visited before keeps its new location; what follows is as it
  // was.
  EXPECT_EQ(body.front().getLoc(), scoped(f, file(2)));
  EXPECT_EQ(body.back().getLoc(), file(6));
}

using DebugInfoBuilderDeathTest = DebugInfoBuilderTest;

// GoogleTest runs suites whose name ends in DeathTest before the others, which is what the alias
// of the fixture is for.
TEST_F(DebugInfoBuilderDeathTest, MisuseStopsTheProcess) {
  // The statement runs in a child process that has to die with this message. The builder is
  // created inside, so nothing carries over to the parent.
  EXPECT_DEATH(
      {
        DIBuilder builder(&context);
        initialize(builder, EmissionKind::Full);
        initialize(builder, EmissionKind::Full);
      },
      "compile unit already initialized");
  EXPECT_DEATH(
      {
        DIBuilder builder(&context);
        builder.popScope();
      },
      "Cannot pop the compile unit scope!");
}

} // namespace
