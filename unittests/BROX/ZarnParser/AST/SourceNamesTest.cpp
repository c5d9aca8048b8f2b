//===- SourceNamesTest.cpp - Source names and function debug scopes -------===//

#include "FrontEndFixture.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/Location.h"
#include "mlir/Parser/Parser.h"

#include <optional>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
namespace DI = Q::DebugInfo;

namespace {

// Exercises how source name records are formed and how a function's location is scoped in a debug
// subprogram. A test starts a run with or without compilation options, parses a small piece of IR
// into the file module, and asks the shared state for a record or tells it to set a scope. The
// attributes compared are uniqued in the MLIR context, so equality of two records is equality of
// their whole content. Starting comes first: the parsing and declaring helpers use the context,
// resolver and file module of the running fixture.
class SourceNamesTest : public FrontEndTest {
protected:
  // The options are moved into the fixture before their address is taken, because the parameter
  // itself is gone when this returns. An empty optional becomes a null pointer, which the tests
  // use as the run without debug information.
  void startWith(std::optional<CompilationOptions> given) {
    options = std::move(given);
    start(options ? &*options : nullptr);
  }

  /// Parses `text` and moves its operations to the end of `parent`; the
  /// first of them gets a declaration, which is answered.
  ASTDecl *declare(llvm::StringRef text, ASTDecl *parent = nullptr) {
    // Without a parent the operations land in the file module, which is why the records of the
    // tests name `main` as their parent.
    parent = parent ? parent : file;
    mlir::Block block;
    mlir::ParserConfig config(&context);
    // A parse failure is recorded with the offending text but does not stop the helper, so the
    // text must hold at least one operation for `front()` below to be valid.
    EXPECT_TRUE(mlir::succeeded(mlir::parseSourceString(text, &block, config)))
        << text.str();
    mlir::Block *body = &parent->getOp()->getRegion(0).front();
    mlir::Operation *first = &block.front();
    // Splicing relinks the operations instead of copying them, so `first` stays valid and outlives
    // the local block. It has to happen before the declaration is added, so that the operation
    // already stands inside its parent.
    body->getOperations().splice(body->end(), block.getOperations());
    auto symbol = llvm::cast<mlir::SymbolOpInterface>(first);
    ASTDecl *decl = resolver->addDecl(first, at(8), symbol.getNameAttr(),
                                      parent, {}, {}, -1);
    // The declaration is presented as resolved up to its signature, since no source text stands
    // behind it that could be resolved later.
    decl->setResolvedness(DeclResolvedness::signature);
    // Functions also need their signature finalized; a struct declaration, as in the `Box` test,
    // skips this step.
    if (auto fn = llvm::dyn_cast<FnOp>(first))
      resolver->finalizeFuncSignature(fn, decl);
    return decl;
  }
  FnOp declareFn(llvm::StringRef text) {
    return declare(text)->getOpAs<FnOp>();
  }

  DI::SourceNameAttr nameOf(mlir::Operation *op) {
    return state->getSourceName(llvm::cast<mlir::SymbolOpInterface>(op));
  }
  // The record expected for a type that has no declaration: its printed text as the name, kind
  // `unknown` and no parent.
  DI::SourceNameAttr typeName(llvm::StringRef text) {
    return DI::SourceNameAttr::get(name(text), DI::SourceNameKind::unknown, {});
  }
  DI::SourceNameAttr mainName() {
    return DI::SourceNameAttr::get(name("main"), DI::SourceNameKind::module,
                                   {});
  }

  /// The subprogram a function's location is scoped in, or null.
  DI::DISubprogramAttr subprogramOf(FnOp fn) {
    // The cast matches a fused location whose metadata is a debug scope. A plain file location
    // fails it, and a scope of another kind, such as a file, fails the second cast; both answer
    // null.
    auto scoped = llvm::dyn_cast<mlir::FusedLocWith<DI::DIScopeAttr>>(
        mlir::Location(fn.getLoc()));
    return scoped ? llvm::dyn_cast<DI::DISubprogramAttr>(scoped.getMetadata())
                  : DI::DISubprogramAttr();
  }

  // Holds the options for as long as the fixture lives, since `start` is given a pointer to them.
  std::optional<CompilationOptions> options;
};

//===----------------------------------------------------------------------===//
// Records of declarations and types
//===----------------------------------------------------------------------===//

TEST_F(SourceNamesTest, FunctionsAreNamedBySourceNameElseSymbolName) {
  // The first function has the symbol `area_1` but the source name `area`, and the source name
  // wins. The second has just its symbol, so `perimeter` is used.
  startWith(std::nullopt);
  FnOp named = declareFn(R"(lit.fn @area_1() attributes {sourceName = "area"} {
      lit.end_fn
    })");
  FnOp bare = declareFn("lit.fn @perimeter() {\n lit.end_fn\n}");

  DI::SourceNameAttr record = nameOf(named);
  EXPECT_EQ(record.getName(), "area");
  EXPECT_EQ(record.getKind(), DI::SourceNameKind::fn);
  EXPECT_EQ(record.getParent(), mainName());
  EXPECT_EQ(nameOf(bare).getName(), "perimeter");
  // The unnamed module around the file module is not a parent.
  EXPECT_EQ(nameOf(file->getOp()), mainName());
  EXPECT_FALSE(mainName().getParent());
  // Formed once: the same record again.
  EXPECT_EQ(nameOf(named), record);
}

TEST_F(SourceNamesTest, ResultSlotsLeaveTheArgumentsAndReferencesAreStripped) {
  startWith(std::nullopt);
  FnOp fn = declareFn(
      R"(lit.fn @f(%a: index, %m: !lit.ref<i8, mut #lit.any.origin> mut,
      %e: !lit.ref<i16, mut #lit.any.origin> byref_error,
      %r: !lit.ref<i64, mut #lit.any.origin> byref_result) throws {
      lit.end_fn
    })");
  // Of the four arguments, `%e` and `%r` are slots for the error and the result and are dropped.
  // `%m` is a reference to `i8` and is recorded as plain `i8`, which leaves `index` and `i8`.
  DI::SourceNameAttr record = nameOf(fn);
  llvm::SmallVector<DI::SourceNameAttr> expected{typeName("index"),
                                                 typeName("i8")};
  EXPECT_EQ(record.getArgTypes(), llvm::ArrayRef(expected));
  EXPECT_TRUE(record.getParamTypes().empty());
  EXPECT_TRUE(record.getParamValues().empty());
}

TEST_F(SourceNamesTest, ParameterTypesComeFromTheGenerator) {
  startWith(std::nullopt);
  FnOp fn = declareFn(R"(lit.fn @g<n: index, T: !brox.type>() {
      lit.end_fn
    })");
  // The parameter `T` is recorded by the type it has, `!brox.type`, whose name in the record is
  // `type` without the dialect prefix.
  llvm::SmallVector<DI::SourceNameAttr> expected{typeName("index"),
                                                 typeName("type")};
  EXPECT_EQ(nameOf(fn).getParamTypes(), llvm::ArrayRef(expected));
}

TEST_F(SourceNamesTest, OnlyDecoratorsNamingFunctionsAreKept) {
  startWith(std::nullopt);
  ASTDecl *deco = declare("lit.fn @deco() {\n lit.end_fn\n}");
  FnOp fn = declareFn("lit.fn @decorated() {\n lit.end_fn\n}");
  auto generator = llvm::cast<FuncTypeGeneratorType>(
      mlir::parseType("!brox.generator<() -> ()>", &context));
  auto toDeco = SymbolConstantAttr::get(deco->getSymbolRef(), generator, {});
  // A symbol constant that is well formed but leads to no declaration, to show that the lookup has
  // to succeed for a decorator to be kept.
  auto toNothing = SymbolConstantAttr::get(
      mlir::FlatSymbolRefAttr::get(name("missing")), generator, {});
  // Of the three entries the first names nothing and the second is an integer, so just the last
  // one survives. The list is set before the function's record is first asked for, as a record is
  // formed once.
  fn.getProperties().decorators =
      DecoratorsAttr::get(&context, {toNothing, intValue(1), toDeco});

  llvm::SmallVector<DI::SourceNameAttr> expected{nameOf(deco->getOp())};
  EXPECT_EQ(nameOf(fn).getDecorators(), llvm::ArrayRef(expected));
}

TEST_F(SourceNamesTest, StructTypesAreTheirDeclarationWithParameterValues) {
  startWith(std::nullopt);
  ASTDecl *box = declare(R"(lit.struct.decl @Box<n: index> {
    })");
  // The type refers to the struct through its full path, file module first, because the lookup
  // starts outside `main`.
  FnOp fn = declareFn("lit.fn @take(%b: !lit.struct<@main::@Box<4>>) {\n"
                      " lit.end_fn\n}");

  DI::SourceNameAttr boxRecord = nameOf(box->getOp());
  EXPECT_EQ(boxRecord.getKind(), DI::SourceNameKind::struct_);
  EXPECT_EQ(boxRecord.getParent(), mainName());
  ASSERT_EQ(nameOf(fn).getArgTypes().size(), 1u);
  // The argument's record has the name, kind, parent and parameter types of the declaration, and
  // adds the bound value: `Box<4>` gives the single parameter value "4", kept as text.
  DI::SourceNameAttr arg = nameOf(fn).getArgTypes().front();
  EXPECT_EQ(arg.getName(), "Box");
  EXPECT_EQ(arg.getKind(), DI::SourceNameKind::struct_);
  EXPECT_EQ(arg.getParent(), mainName());
  EXPECT_EQ(arg.getParamTypes(), boxRecord.getParamTypes());
  ASSERT_EQ(arg.getParamValues().size(), 1u);
  EXPECT_EQ(arg.getParamValues().front(), "4");
}

//===----------------------------------------------------------------------===//
// Debug scopes of functions
//===----------------------------------------------------------------------===//

TEST_F(SourceNamesTest, WithoutDebugInformationTheScopeIsStripped) {
  startWith(std::nullopt);
  FnOp fn = declareFn("lit.fn @f() {\n lit.end_fn\n}");
  mlir::Location bare = fn.getLoc();
  // This local hides the fixture's `file`. It is a debug scope, but not a subprogram, and is still
  // removed from the location.
  auto file = DI::DIFileAttr::get(&context, "t.zarn", "");
  fn->setLoc(mlir::FusedLoc::get(&context, {bare}, file));
  state->setLocationDebugScope(fn);
  EXPECT_EQ(mlir::Location(fn.getLoc()), bare);
  // A location without a scope stays.
  state->setLocationDebugScope(fn);
  EXPECT_EQ(mlir::Location(fn.getLoc()), bare);
}

TEST_F(SourceNamesTest, BuiltinAndSyntheticFunctionsGetNoSubprogram) {
  // Full debug information is on, so the missing subprogram can come only from the function's own
  // marking.
  startWith(makeOptions(0, CompilationOptions::DebugInfoLevel::Full));
  for (llvm::StringRef text :
       {"lit.fn @b() always_inline_builtin {\n lit.end_fn\n}",
        "lit.fn @n() always_inline_no_debug {\n lit.end_fn\n}",
        "lit.fn @s() attributes {synthetic} {\n lit.end_fn\n}"}) {
    FnOp fn = declareFn(text);
    mlir::Location bare = fn.getLoc();
    ASSERT_TRUE(llvm::isa<mlir::FileLineColLoc>(bare));
    // The wrapper makes the result visible: the location must come back as the bare file position
    // inside it. Without the wrapper, a call that did nothing would pass too.
    fn->setLoc(mlir::NameLoc::get(name("wrapped"), bare));
    state->setLocationDebugScope(fn);
    EXPECT_EQ(mlir::Location(fn.getLoc()), bare) << text.str();
  }
}

TEST_F(SourceNamesTest, SubprogramFlagsFollowExternalAndOptimization) {
  struct Case {
    unsigned optimizationLevel;
    bool external;
    bool definition;
    bool optimized;
  };
  // External functions are declarations, so they lack the definition flag, and a level above zero
  // sets the optimized flag. The two are independent: the external function at level 2 is
  // optimized but no definition.
  for (Case row : {Case{2, true, false, true}, Case{0, false, true, false},
                   Case{3, false, true, true}, Case{0, true, false, false}}) {
    SCOPED_TRACE(testing::Message() << "O" << row.optimizationLevel
                                    << (row.external ? " external" : ""));
    // The state and module of the previous row are dropped before `startWith` overwrites the
    // options that row was started with.
    state.reset();
    module = {};
    startWith(makeOptions(row.optimizationLevel,
                          CompilationOptions::DebugInfoLevel::Full));
    FnOp fn = declareFn(row.external
                            ? "lit.fn @f(%a: index) -> i32 attributes "
                              "{external} {\n lit.end_fn\n}"
                            : "lit.fn @f(%a: index) -> i32 {\n lit.end_fn\n}");
    // Taken before the scope is set; afterwards the location is a fused one and this cast would
    // fail.
    auto line = llvm::cast<mlir::FileLineColLoc>(mlir::Location(fn.getLoc()));
    state->setLocationDebugScope(fn);
    DI::DISubprogramAttr subprogram = subprogramOf(fn);
    ASSERT_TRUE(subprogram);
    DI::SubprogramFlags flags = subprogram.getSubprogramFlags();
    EXPECT_EQ(DI::bitEnumContainsAll(flags, DI::SubprogramFlags::Definition),
              row.definition);
    EXPECT_EQ(DI::bitEnumContainsAll(flags, DI::SubprogramFlags::Optimized),
              row.optimized);
    EXPECT_EQ(subprogram.getLinkageName(), "f");
    EXPECT_EQ(subprogram.getSourceName(), nameOf(fn));
    EXPECT_EQ(subprogram.getLine(), line.getLine());
    EXPECT_EQ(subprogram.getScopeLine(), line.getLine());
    // The signature `(index) -> i32` is kept as one argument and one result, each wrapping its
    // MLIR type unresolved instead of translating it here.
    DI::DISubroutineType type = subprogram.getType();
    ASSERT_EQ(type.getArgumentTypes().size(), 1u);
    ASSERT_EQ(type.getResultTypes().size(), 1u);
    EXPECT_EQ(type.getArgumentTypes().front(),
              DI::DIUnresolvedMLIRType::get(mlir::IndexType::get(&context)));
    EXPECT_EQ(
        type.getResultTypes().front(),
        DI::DIUnresolvedMLIRType::get(mlir::IntegerType::get(&context, 32)));

    // Again: rebuilt around the bare location, not nested.
    state->setLocationDebugScope(fn);
    // If the second call had wrapped the first result, the inner location would be a fused
    // location and not the original file position.
    auto scoped = llvm::cast<mlir::FusedLocWith<DI::DIScopeAttr>>(
        mlir::Location(fn.getLoc()));
    ASSERT_EQ(scoped.getLocations().size(), 1u);
    EXPECT_EQ(scoped.getLocations().front(), mlir::Location(line));
  }
}

} // namespace

namespace {

TEST_F(SourceNamesTest, AParameterDeclaredFunctionIsNamedByItsParameter) {
  startWith(makeOptions(0, CompilationOptions::DebugInfoLevel::Full));
  // Parsed by hand and not through `declare`, so the function gets no declaration and its record
  // must come from the operation alone.
  mlir::Block block;
  mlir::ParserConfig config(&context);
  ASSERT_TRUE(mlir::succeeded(mlir::parseSourceString(
      "lit.fn value(%v: !brox.scalar<index>) {\n lit.end_fn\n}", &block,
      config)));
  mlir::Block *body = &file->getOp()->getRegion(0).front();
  body->getOperations().splice(body->end(), block.getOperations());
  auto fn = llvm::cast<FnOp>(body->back());
  // Guards the premise: with no symbol name present, the `value` expected below can only come from
  // the parameter that declares the function.
  ASSERT_FALSE(fn.getSymNameAttr());
  state->setLocationDebugScope(fn);
  DI::DISubprogramAttr subprogram = subprogramOf(fn);
  ASSERT_TRUE(subprogram);
  EXPECT_EQ(subprogram.getLinkageName(), "value");
  EXPECT_EQ(subprogram.getSourceName().getName(), "value");
  EXPECT_EQ(subprogram.getSourceName().getParent(), mainName());
}

} // namespace

namespace {

TEST_F(SourceNamesTest, ADeclarationReachedFromItselfEndsTheRecursion) {
  startWith(std::nullopt);
  ASTDecl *decl = declare("lit.fn @loop() {\n lit.end_fn\n}");
  FnOp fn = decl->getOpAs<FnOp>();
  auto generator = llvm::cast<FuncTypeGeneratorType>(
      mlir::parseType("!brox.generator<() -> ()>", &context));
  // The function becomes its own decorator, so forming its record asks for the same record again
  // while it is unfinished.
  fn.getProperties().decorators = DecoratorsAttr::get(
      &context, {SymbolConstantAttr::get(decl->getSymbolRef(), generator, {})});
  DI::SourceNameAttr record = nameOf(fn);
  ASSERT_EQ(record.getDecorators().size(), 1u);
  // The inner mention is cut down to name and kind, without the parent or decorators, and this is
  // what ends the recursion.
  EXPECT_EQ(record.getDecorators().front(),
            DI::SourceNameAttr::get(name("loop"), DI::SourceNameKind::fn, {}));
  // The shortened record must not replace the full one: a later request still gets the record with
  // its decorator.
  EXPECT_EQ(nameOf(fn), record);
}

} // namespace

namespace {

TEST_F(SourceNamesTest, AFunctionWithoutAFileLocationKeepsIt) {
  startWith(makeOptions(0, CompilationOptions::DebugInfoLevel::Full));
  FnOp fn = declareFn("lit.fn @made() {\n lit.end_fn\n}");
  // An unknown location contains no file position to build a subprogram from, so even with full
  // debug information it is left as it was.
  mlir::Location unknown = mlir::UnknownLoc::get(&context);
  fn->setLoc(unknown);
  state->setLocationDebugScope(fn);
  EXPECT_EQ(mlir::Location(fn.getLoc()), unknown);
}

} // namespace

namespace {

TEST_F(SourceNamesTest, AStructTypeWithoutADeclarationIsNamedAsText) {
  startWith(std::nullopt);
  FnOp fn = declareFn("lit.fn @lost(%s: !lit.struct<@main::@Nowhere>) {\n"
                      " lit.end_fn\n}");
  // The symbol leads to no declaration, so the argument falls back to a parentless record of kind
  // `unknown`. The text is only required to be non-empty, which leaves its exact spelling open.
  ASSERT_EQ(nameOf(fn).getArgTypes().size(), 1u);
  DI::SourceNameAttr arg = nameOf(fn).getArgTypes().front();
  EXPECT_EQ(arg.getKind(), DI::SourceNameKind::unknown);
  EXPECT_FALSE(arg.getParent());
  EXPECT_FALSE(arg.getName().getValue().empty());
}

} // namespace
