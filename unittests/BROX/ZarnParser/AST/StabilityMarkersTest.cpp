//===- StabilityMarkersTest.cpp - Stability, deprecation, unavailability --===//
//
// The markers are set by hand on declarations of hand-built packages; each
// check's reports are read back with their position, kind, fix-its and
// notes.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/StabilityMarkers.h"

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"

#include "llvm/ADT/StringExtras.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks the stability, deprecation and unavailability markers, both where a marked declaration is
// used and where it is declared. A test starts a run, builds packages, files and declarations at
// chosen source offsets, sets markers on them by hand and calls one of the checks. Reports pass
// through the diagnostic handler into a list of strings, which is compared with the expected text.
// An offset doubles as the identity of a declaration, since a reported column is the offset plus
// one. Starting a run does not empty that list, so tests that loop over cases clear it themselves.
class StabilityMarkersTest : public FrontEndTest {
protected:
  /// A run whose `std` package holds the file module `lib`; the main file
  /// module stands for user code.
  void startRun(bool warnOnUnstable = false,
                std::vector<std::string> ignored = {}) {
    // The options are filled in before `start` receives their address. Both fields are assigned
    // anew on each call, so a test can start several runs without carrying over settings from the
    // last one.
    options.warnOnUnstableAPIs = warnOnUnstable;
    options.ignoreDeprecated.assign(ignored.begin(), ignored.end());
    start(&options);
    // `this` comes back as the untyped second parameter of `record`, which must cast it to exactly
    // this class.
    sourceMgr.setDiagHandler(record, this);
    stdPackage = addPackage("std", top, 10);
    stdLib = addFile("lib", stdPackage, 11);
  }

  /// "column: kind: message", then "[fix-it column 'text']" and
  /// "[range column]" for what the message carries.
  static void record(const llvm::SMDiagnostic &diag, void *self) {
    auto *test = static_cast<StabilityMarkersTest *>(self);
    const char *kind = diag.getKind() == llvm::SourceMgr::DK_Note ? "note"
                       : diag.getKind() == llvm::SourceMgr::DK_Warning
                           ? "warning"
                           : "error";
    // The column of an `SMDiagnostic` counts from zero, so one is added: a use at offset 100 is
    // written as 101. The temporaries of the `Twine` chain live until the end of the statement, so
    // the string has to be made within it.
    std::string text = (llvm::Twine(diag.getColumnNo() + 1) + ": " + kind +
                        ": " + diag.getMessage())
                           .str();
    for (const llvm::SMFixIt &fixIt : diag.getFixIts())
      text +=
          (" [fix-it " + llvm::Twine(test->columnOf(fixIt.getRange().Start)) +
           " '" + fixIt.getText() + "']")
              .str();
    // Just the start of a range is written, so a range from offset 99 to 105 reads `[range 100]`.
    // An invalid range, as from `noRange`, adds nothing.
    for (std::pair<unsigned, unsigned> range : diag.getRanges())
      text += (" [range " + llvm::Twine(range.first + 1) + "]").str();
    test->diags.push_back(text);
  }

  // Distance from the start of the buffer plus one, which equals the column as long as the
  // position is on the first line. Offset 105 gives 106.
  unsigned columnOf(llvm::SMLoc loc) const {
    return loc.getPointer() - at(0).getPointer() + 1;
  }

  /// Gives the operation the declaration's position, so that notes at the
  /// declaration point there.
  ASTDecl *placed(ASTDecl *decl) {
    decl->getOp()->setLoc(state->translateLocation(decl->getLoc()));
    return decl;
  }
  // The package's operation keeps an unknown location, as the result does not go through `placed`;
  // only the declaration knows the offset. The body counts as resolved, so nothing is left to be
  // resolved from source.
  ASTDecl *addPackage(llvm::StringRef packageName, ASTDecl *parent,
                      unsigned offset) {
    mlir::OpBuilder builder = endOf(parent);
    auto op =
        PackageOp::create(builder, builder.getUnknownLoc(), name(packageName));
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(offset),
                                      name(packageName), parent, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
  ASTDecl *addFile(llvm::StringRef fileName, ASTDecl *parent, unsigned offset) {
    mlir::OpBuilder builder = endOf(parent);
    auto op =
        FileModuleOp::create(builder, builder.getUnknownLoc(), name(fileName));
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(offset),
                                      name(fileName), parent, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
  // The parent decides which package the struct belongs to, and the offset decides the column in
  // its notes.
  ASTDecl *structAt(llvm::StringRef structName, ASTDecl *parent,
                    unsigned offset) {
    return placed(addStruct(structName, parent, offset));
  }
  ASTDecl *traitAt(llvm::StringRef traitName, ASTDecl *parent,
                   unsigned offset) {
    mlir::OpBuilder builder = endOf(parent);
    auto op = TraitDeclOp::create(builder, builder.getUnknownLoc(), traitName);
    return placed(resolver->addDecl(op.getOperation(), at(offset),
                                    name(traitName), parent, {}, {}, -1));
  }
  ASTDecl *fnAt(llvm::StringRef fnName, ASTDecl *parent, unsigned offset) {
    ASTDecl *decl = placed(addFn(fnName, parent, offset));
    // Set to the signature stage, so that a check can look at the function without resolving it
    // from source text.
    decl->setResolvedness(DeclResolvedness::signature);
    return decl;
  }
  // The alias is an `i64` parameter with the value 1; the checks here look at its name, position
  // and mark, not at the value.
  ASTDecl *aliasAt(llvm::StringRef aliasName, ASTDecl *parent,
                   unsigned offset) {
    mlir::OpBuilder builder = endOf(parent);
    auto op = AliasDeclOp::create(
        builder, builder.getUnknownLoc(),
        Q::BROX::ParamDeclAttr::get(name(aliasName),
                                    mlir::IntegerType::get(&context, 64)),
        intValue(1));
    return placed(resolver->addDecl(op.getOperation(), at(offset),
                                    name(aliasName), parent, {}, {}, -1));
  }
  ASTDecl *extensionOf(ASTDecl *target, ASTDecl *parent, unsigned offset) {
    mlir::OpBuilder builder = endOf(parent);
    auto op = ExtensionDeclOp::create(builder, builder.getUnknownLoc(), "ext",
                                      getDeclName(*target).getValue());
    // The name given at creation is only text. This symbol reference is what ties the extension to
    // its struct, and an extension without it counts as not resolved yet. The declaration itself
    // is added without a name.
    op.setTargetStructAttr(target->getSymbolRef());
    return placed(resolver->addDecl(op.getOperation(), at(offset), {}, parent,
                                    {}, {}, -1));
  }

  // Works for declarations whose operation implements the marker interface, such as structs,
  // traits, functions and aliases. Modules cannot carry a mark, so they must not be passed to the
  // setters below.
  StabilityDecoratorInterface marks(ASTDecl *decl) {
    return decl->getOpAs<StabilityDecoratorInterface>();
  }
  ASTDecl *stable(ASTDecl *decl) {
    marks(decl).setHasStableDecorator(true);
    return decl;
  }
  ASTDecl *deprecated(ASTDecl *decl, llvm::StringRef warning,
                      llvm::StringRef replacement = {}) {
    // An empty replacement is stored as a null attribute, not as an empty string, so that "no
    // replacement" stays distinct from a replacement with no text.
    marks(decl).setDeprecationInfoAttr(DeprecationInfoAttr::get(
        &context, name(warning),
        replacement.empty() ? mlir::StringAttr() : name(replacement)));
    return decl;
  }
  ASTDecl *unavailable(ASTDecl *decl, llvm::StringRef reason,
                       llvm::StringRef replacement = {}) {
    marks(decl).setUnavailableInfoAttr(UnavailableInfoAttr::get(
        &context, name(reason),
        replacement.empty() ? mlir::StringAttr() : name(replacement)));
    return decl;
  }
  // Refers to the struct with no parameters bound, which suits the structs built here, as they
  // have none.
  ASTType typeOf(ASTDecl *structDecl) {
    return ASTType(structDecl->getOpAs<StructDeclOp>().bindReference({}));
  }
  static Q::SourceRange noRange() { return Q::SourceRange({}, {}); }

  CompilationOptions options = makeOptions();
  // Reports in the order they were emitted, a note directly after the warning or error it belongs
  // to.
  std::vector<std::string> diags;
  ASTDecl *stdPackage = nullptr;
  ASTDecl *stdLib = nullptr;
};

//===----------------------------------------------------------------------===//
// Marker queries
//===----------------------------------------------------------------------===//

TEST_F(StabilityMarkersTest, OnlyTwoPackagesOptIn) {
  // The name has to match exactly. `Std` differs in case, `stdx` and `test_std_mock2` are longer
  // and `st` and `test_std` are shorter than a listed name, so none of them opts in.
  struct Case {
    const char *name;
    bool optedIn;
  } cases[] = {{"std", true},       {"test_std_mock", true},  {"", false},
               {"Std", false},      {"stdx", false},          {"st", false},
               {"test_std", false}, {"test_std_mock2", false}};
  for (const Case &c : cases)
    EXPECT_EQ(isPackageOptedIntoStabilityMarkers(c.name), c.optedIn) << c.name;
}

TEST_F(StabilityMarkersTest, DeclarationsAreClassifiedByPackageAndMark) {
  startRun();
  ASTDecl *mock = addPackage("test_std_mock", top, 20);
  ASTDecl *mockFile = addFile("m", mock, 21);
  ASTDecl *other = addPackage("other", top, 22);
  ASTDecl *otherFile = addFile("o", other, 23);
  // A package that does not opt in, inside one that does.
  ASTDecl *inner = addPackage("inner", stdPackage, 24);
  ASTDecl *innerFile = addFile("i", inner, 25);
  ASTDecl *stdStruct = structAt("S", stdLib, 30);

  // The two answers are not opposites. Code outside an opted-in package is neither unstable nor
  // opted-in stable, even when it is marked `@stable`; the row for user function `u` shows this.
  struct Case {
    const char *what;
    ASTDecl *decl;
    ASTDecl *package;
    bool unstable, optedInStable;
  } cases[] = {
      {"unmarked function of std", fnAt("f", stdLib, 31), stdPackage, true,
       false},
      {"@stable function of std", stable(fnAt("g", stdLib, 32)), stdPackage,
       false, true},
      {"@stable struct of the mock", stable(structAt("T", mockFile, 33)), mock,
       false, true},
      {"unmarked alias of the mock", aliasAt("A", mockFile, 34), mock, true,
       false},
      {"member of a std struct", fnAt("m", stdStruct, 35), stdPackage, true,
       false},
      {"nested package's function", fnAt("h", innerFile, 36), stdPackage, true,
       false},
      {"value of std", addValue("v", intValue(1), stdLib, 37), stdPackage, true,
       false},
      {"extension in std", extensionOf(stdStruct, stdLib, 38), stdPackage, true,
       false},
      {"std's file module", stdLib, stdPackage, true, false},
      {"std itself", stdPackage, stdPackage, true, false},
      {"@stable function of user code", stable(fnAt("u", file, 39)), nullptr,
       false, false},
      {"unmarked function of user code", fnAt("w", file, 40), nullptr, false,
       false},
      {"function of another package", fnAt("x", otherFile, 41), nullptr, false,
       false},
  };
  for (const Case &c : cases) {
    // A row without a package expects a null `PackageOp`, the answer for declarations that no
    // opted-in package encloses.
    PackageOp expected =
        c.package ? c.package->getOpAs<PackageOp>() : PackageOp();
    EXPECT_EQ(getOptedInPackage(*c.decl), expected) << c.what;
    EXPECT_EQ(isUnstable(*c.decl), c.unstable) << c.what;
    EXPECT_EQ(isOptedInStable(*c.decl), c.optedInStable) << c.what;
  }
  // The queries only classify; a report from one of them would be seen here.
  EXPECT_THAT(diags, IsEmpty());
}

TEST_F(StabilityMarkersTest, TheInnermostOptedInPackageIsTheOne) {
  startRun();
  // Both enclosing packages opt in. The search stops at the nearest, so the function belongs to
  // the mock and not to `std`.
  ASTDecl *mock = addPackage("test_std_mock", stdPackage, 20);
  ASTDecl *mockFile = addFile("m", mock, 21);
  ASTDecl *fn = fnAt("f", mockFile, 22);
  EXPECT_EQ(getOptedInPackage(*fn), mock->getOpAs<PackageOp>());
}

TEST_F(StabilityMarkersTest, NamesComeFromTheOperation) {
  startRun();
  EXPECT_EQ(getDeclName(*structAt("S", stdLib, 20)).getValue(), "S");
  EXPECT_EQ(getDeclName(*fnAt("f", stdLib, 21)).getValue(), "f");
  EXPECT_EQ(getDeclName(*aliasAt("A", stdLib, 22)).getValue(), "A");
}

TEST_F(StabilityMarkersTest, ValuesAreNamedByTheirScope) {
  startRun(true);
  ASTDecl *structDecl = structAt("Vec", stdLib, 20);
  // Two values in one struct, so a lookup that simply took the scope's first entry would answer
  // `size` for both.
  ASTDecl *first = addValue("size", intValue(4), structDecl, 21);
  ASTDecl *second = addValue("width", intValue(8), structDecl, 22);
  EXPECT_EQ(getDeclName(*first).getValue(), "size");
  EXPECT_EQ(getDeclName(*second).getValue(), "width");
  // A parameter of a std struct used as a member from user code.
  checkDeclUsageWarnings(*second, at(100), *file, *state, noRange(),
                         CallSyntax::kAttribute, {});
  EXPECT_THAT(diags, ElementsAre("101: warning: use of unstable API 'width'",
                                 "23: note: 'width' declared here"));
}

TEST_F(StabilityMarkersTest, ADeclarationWithoutNameIsABrokenInvariant) {
  startRun();
  // A null name leaves nothing to answer with. `getDeclName` treats that as a broken invariant and
  // dies, so callers need not handle an empty name. The death test runs the call in a child
  // process.
  ASTDecl *unlisted = resolver->addFullyResolvedDecl(
      intValue(1), mlir::StringAttr(), at(20), stdLib);
  EXPECT_DEATH(getDeclName(*unlisted), "declaration should have a name");
}

TEST_F(StabilityMarkersTest, OwnerTypes) {
  startRun();
  ASTDecl *structDecl = structAt("S", stdLib, 20);
  ASTDecl *traitDecl = traitAt("T", stdLib, 21);
  ASTDecl *method = fnAt("m", structDecl, 22);
  ASTDecl *requirement = fnAt("r", traitDecl, 23);
  ASTDecl *extension = extensionOf(structDecl, stdLib, 24);
  ASTDecl *extensionMember = fnAt("e", extension, 25);
  // An extension not resolved yet, and one whose target names no
  // declaration, as damaged package IR could.
  mlir::OpBuilder builder = endOf(stdLib);
  // Created without the target symbol that `extensionOf` would set, so there is a struct name as
  // text but nothing to follow.
  auto openOp =
      ExtensionDeclOp::create(builder, builder.getUnknownLoc(), "open", "S");
  ASTDecl *open =
      resolver->addDecl(openOp.getOperation(), at(26), {}, stdLib, {}, {}, -1);
  ASTDecl *openMember = fnAt("o", open, 27);
  auto strayOp = ExtensionDeclOp::create(builder, builder.getUnknownLoc(),
                                         "stray", "Missing");
  // Here the symbol is set but leads nowhere, so the lookup itself has to fail without a crash.
  strayOp.setTargetStructAttr(mlir::SymbolRefAttr::get(name("Missing")));
  ASTDecl *stray =
      resolver->addDecl(strayOp.getOperation(), at(28), {}, stdLib, {}, {}, -1);
  ASTDecl *strayMember = fnAt("s", stray, 29);
  ASTDecl *topLevel = fnAt("f", stdLib, 30);

  // A member belongs to the type around it, and a member of an extension to the extended struct.
  // Where no such type can be found, the declaration is its own owner, so the answer is always a
  // reference to a real declaration.
  struct Case {
    const char *what;
    ASTDecl *decl, *owner;
  } cases[] = {
      {"struct", structDecl, structDecl},
      {"trait", traitDecl, traitDecl},
      {"method", method, structDecl},
      {"trait requirement", requirement, traitDecl},
      {"extension member", extensionMember, structDecl},
      {"member of an unresolved extension", openMember, openMember},
      {"member of an extension of nothing known", strayMember, strayMember},
      {"top-level function", topLevel, topLevel},
      {"file module", stdLib, stdLib},
      {"root", top, top},
  };
  for (const Case &c : cases)
    EXPECT_EQ(&getCanonicalOwnerTypeDecl(*c.decl), c.owner) << c.what;
}

//===----------------------------------------------------------------------===//
// Use-site checks
//===----------------------------------------------------------------------===//

TEST_F(StabilityMarkersTest, UnavailableDeclarationsAreErrors) {
  startRun();
  // Has both a reason and a replacement. Whether the replacement becomes a fix-it then depends on
  // the syntax of the use, which the rows vary.
  ASTDecl *withReplacement =
      unavailable(fnAt("old", stdLib, 20), "'old' is gone", "fresh");
  ASTDecl *withoutReplacement =
      unavailable(structAt("Gone", stdLib, 21), "'Gone' was removed");
  ASTDecl *plain = fnAt("fine", stdLib, 22);

  // A fix-it needs a replacement and a direct or method call. It goes to the name location if
  // there is one, offset 105 and column 106, and otherwise to the use itself at column 101. Plain
  // mentions and operators get the message without it.
  struct Case {
    const char *what;
    ASTDecl *decl;
    CallSyntax syntax;
    bool withNameLoc, withRange;
    std::vector<std::string> expected;
  } cases[] = {
      {"direct call at the name",
       withReplacement,
       CallSyntax::kDirectCall,
       true,
       true,
       {"101: error: 'old' is gone [fix-it 106 'fresh'] [range 100]",
        "21: note: 'old' declared here"}},
      {"method call without name location",
       withReplacement,
       CallSyntax::kMethodCall,
       false,
       false,
       {"101: error: 'old' is gone [fix-it 101 'fresh']",
        "21: note: 'old' declared here"}},
      {"named without a call",
       withReplacement,
       CallSyntax::kAttribute,
       true,
       false,
       {"101: error: 'old' is gone", "21: note: 'old' declared here"}},
      {"operator",
       withReplacement,
       CallSyntax::kOperator,
       true,
       false,
       {"101: error: 'old' is gone", "21: note: 'old' declared here"}},
      {"no replacement",
       withoutReplacement,
       CallSyntax::kDirectCall,
       true,
       false,
       {"101: error: 'Gone' was removed", "22: note: 'Gone' declared here"}},
      {"not marked", plain, CallSyntax::kDirectCall, true, true, {}},
  };
  for (const Case &c : cases) {
    diags.clear();
    // The range starts one before the use, so its column, 100, can be told apart from the 101 of
    // the error.
    Q::SourceRange range =
        c.withRange ? Q::SourceRange(at(99), at(105)) : noRange();
    checkUnavailableAndError(*c.decl, at(100), *state, range, c.syntax,
                             c.withNameLoc ? at(105) : llvm::SMLoc());
    EXPECT_EQ(diags, c.expected) << c.what;
  }
  // Unavailability is an error, so the run as a whole has failed. The deprecation test expects the
  // opposite.
  EXPECT_TRUE(state->hadError());
}

TEST_F(StabilityMarkersTest, AUseWithoutPositionGetsNoFixIt) {
  startRun();
  ASTDecl *fn = unavailable(fnAt("old", stdLib, 20), "'old' is gone", "fresh");
  // The call would qualify for a fix-it, but neither the use nor the name has a position to put it
  // at.
  checkUnavailableAndError(*fn, llvm::SMLoc(), *state, noRange(),
                           CallSyntax::kDirectCall, llvm::SMLoc());
  ASSERT_EQ(diags.size(), 2u);
  // Compared by its end, as an error without a position has no meaningful column in front.
  // `EndsWith` also proves that no fix-it text follows.
  EXPECT_THAT(diags[0], ::testing::EndsWith("error: 'old' is gone"));
  EXPECT_EQ(diags[1], "21: note: 'old' declared here");
}

TEST_F(StabilityMarkersTest, DeprecatedDeclarationsAreWarnings) {
  startRun();
  ASTDecl *fn =
      deprecated(fnAt("old", stdLib, 20), "use 'fresh' instead", "fresh");
  // A call gets the replacement as a fix-it at the name. The second use merely names the function
  // and gets the same warning without one.
  checkDeprecationAndWarn(*fn, at(100), *state, Q::SourceRange(at(98), at(100)),
                          CallSyntax::kDirectCall, at(100));
  checkDeprecationAndWarn(*fn, at(110), *state, noRange(),
                          CallSyntax::kAttribute, at(110));
  EXPECT_THAT(diags,
              ElementsAre("101: warning: use 'fresh' instead [fix-it 101 "
                          "'fresh'] [range 99]",
                          "21: note: 'old' declared here",
                          "111: warning: use 'fresh' instead",
                          "21: note: 'old' declared here"));
  // Deprecation is reported as a warning and must not make the run fail.
  EXPECT_FALSE(state->hadError());
}

TEST_F(StabilityMarkersTest, IgnoredDeprecationsAreKeyedByOwnerAndName) {
  // The key is `Owner.name` for members and the bare name at top level. `Foo.bar` therefore
  // silences the method and also the extension's `bar`, whose owner is `Foo`, but not the
  // top-level `bar`. The match is exact: another case, a prefix, a trailing space or the owner
  // alone silences nothing.
  struct Case {
    std::vector<std::string> ignored;
    // Reported: the method bar of Foo, bar of an extension of Foo, the
    // top-level bar, the top-level some_fn.
    bool method, extensionMember, topLevel, someFn;
  } cases[] = {
      {{}, true, true, true, true},
      {{"Foo.bar"}, false, false, true, true},
      {{"bar"}, true, true, false, true},
      {{"some_fn"}, true, true, true, false},
      {{"Foo"}, true, true, true, true},
      {{"foo.bar", "Foo.ba", "Foo.bar "}, true, true, true, true},
      {{"some_fn", "Foo.bar"}, false, false, true, false},
  };
  for (const Case &c : cases) {
    diags.clear();
    // Every row needs a new run, because the ignore list is passed in through the options at the
    // start.
    startRun(false, c.ignored);
    ASTDecl *foo = structAt("Foo", stdLib, 20);
    ASTDecl *method = deprecated(fnAt("bar", foo, 21), "method");
    ASTDecl *extension = extensionOf(foo, stdLib, 22);
    ASTDecl *extensionMember = deprecated(fnAt("bar", extension, 23), "ext");
    ASTDecl *topLevel = deprecated(fnAt("bar", stdLib, 24), "top");
    // Stands in user code, which does not opt into stability markers: deprecation is reported
    // wherever the declaration lives.
    ASTDecl *someFn = deprecated(fnAt("some_fn", file, 25), "some");
    for (ASTDecl *decl : {method, extensionMember, topLevel, someFn})
      checkDeprecationAndWarn(*decl, at(100), *state, noRange(),
                              CallSyntax::kDirectCall, {});
    std::vector<std::string> expected;
    // Builds the expected list in the order of the calls above, adding the warning and its note
    // together or neither of them.
    auto expect = [&](bool reported, const char *warning, const char *note) {
      if (!reported)
        return;
      expected.push_back(std::string("101: warning: ") + warning);
      expected.push_back(note);
    };
    expect(c.method, "method", "22: note: 'bar' declared here");
    expect(c.extensionMember, "ext", "24: note: 'bar' declared here");
    expect(c.topLevel, "top", "25: note: 'bar' declared here");
    expect(c.someFn, "some", "26: note: 'some_fn' declared here");
    EXPECT_EQ(diags, expected) << llvm::join(c.ignored, ",");
  }
}

TEST_F(StabilityMarkersTest, UnstableAPIsWarnOnlyWhenAsked) {
  // Covers both settings, since stability warnings are off unless the option asks for them.
  for (bool warn : {false, true}) {
    diags.clear();
    startRun(warn);
    ASTDecl *unstableFn = fnAt("helper", stdLib, 20);
    // The fourth argument is the state; the third is the place of use, here the main file, which
    // lies outside `std`.
    checkStabilityAndWarn(*unstableFn, at(100), *file, *state,
                          Q::SourceRange(at(100), at(100)));
    if (!warn) {
      EXPECT_THAT(diags, IsEmpty());
      continue;
    }
    EXPECT_THAT(diags, ElementsAre("101: warning: use of unstable API 'helper' "
                                   "[range 101]",
                                   "21: note: 'helper' declared here"));
  }
}

TEST_F(StabilityMarkersTest, WhoIsWarnedAboutUnstableAPIs) {
  startRun(true);
  ASTDecl *mock = addPackage("test_std_mock", top, 12);
  ASTDecl *mockFile = addFile("m", mock, 13);
  ASTDecl *other = addPackage("other", top, 14);
  ASTDecl *otherFile = addFile("o", other, 15);
  // A second package named `std`, nested in the mock, to show how code with the same package name
  // but a different package is treated.
  ASTDecl *innerStd = addPackage("std", mock, 16);
  ASTDecl *innerStdFile = addFile("n", innerStd, 17);
  ASTDecl *unstableFn = fnAt("helper", stdLib, 20);
  ASTDecl *stableFn = stable(fnAt("api", stdLib, 21));
  ASTDecl *value = aliasAt("Limit", stdLib, 22);
  ASTDecl *userFn = fnAt("mine", file, 23);
  ASTDecl *userBody = fnAt("caller", file, 24);

  // A warning needs an unstable declaration and a user outside its library. Opting in does not
  // exempt the user: code in the mock is still warned about `std`. User code referring to user
  // code is silent, as nothing there is unstable.
  struct Case {
    const char *what;
    ASTDecl *referenced, *user;
    bool warned;
  } cases[] = {
      {"std's unstable function from user code", unstableFn, userBody, true},
      {"from user code at file level", unstableFn, file, true},
      {"from inside std", unstableFn, stdLib, false},
      {"from another opted-in package", unstableFn, mockFile, true},
      {"from another package", unstableFn, otherFile, true},
      // Same name, other package: a library is recognised by its name.
      {"from a package of the same name", unstableFn, innerStdFile, false},
      {"std's @stable function", stableFn, userBody, false},
      {"std's unmarked alias", value, userBody, true},
      // Its operation cannot carry the mark.
      {"std's module", stdLib, userBody, true},
      {"user code from user code", userFn, userBody, false},
  };
  for (const Case &c : cases) {
    diags.clear();
    checkStabilityAndWarn(*c.referenced, at(100), *c.user, *state, noRange());
    // Only whether something was reported matters here; the wording is covered by the previous
    // test.
    EXPECT_EQ(!diags.empty(), c.warned) << c.what;
  }
}

TEST_F(StabilityMarkersTest, MagicFunctionsWarnOutsideOptedInPackages) {
  // There is no declaration behind such a function, just its name. The report therefore has no
  // "declared here" note, and the place of use alone decides: inside an opted-in package it is
  // silent.
  struct Case {
    bool warn;
    bool fromStd;
    std::vector<std::string> expected;
  } cases[] = {
      {false, false, {}},
      {false, true, {}},
      {true,
       false,
       {"101: warning: use of unstable function '__type_of' [range 99]"}},
      {true, true, {}},
  };
  for (const Case &c : cases) {
    diags.clear();
    startRun(c.warn);
    // The same function name and offset in both places, so the enclosing package is the one
    // difference between the two users.
    ASTDecl *user = c.fromStd ? fnAt("f", stdLib, 20) : fnAt("f", file, 20);
    checkMagicFunctionAndWarn("__type_of", at(100), *user, *state,
                              Q::SourceRange(at(98), at(100)));
    EXPECT_EQ(diags, c.expected) << c.warn << c.fromStd;
  }
}

TEST_F(StabilityMarkersTest, AUseRunsEveryCheckInOrder) {
  startRun(true);
  ASTDecl *fn = fnAt("old", stdLib, 20);
  // The function carries both marks and is unmarked for stability as well, so it qualifies for all
  // three reports at once.
  unavailable(fn, "'old' is unavailable", "fresh");
  deprecated(fn, "'old' is deprecated");
  // The checks run as unavailability, deprecation, stability, and an error does not stop the later
  // ones. With no name location given, the fix-it falls back to the use at column 101.
  checkDeclUsageWarnings(*fn, at(100), *file, *state, noRange(),
                         CallSyntax::kDirectCall, {});
  EXPECT_THAT(diags, ElementsAre("101: error: 'old' is unavailable [fix-it "
                                 "101 'fresh']",
                                 "21: note: 'old' declared here",
                                 "101: warning: 'old' is deprecated",
                                 "21: note: 'old' declared here",
                                 "101: warning: use of unstable API 'old'",
                                 "21: note: 'old' declared here"));
}

TEST_F(StabilityMarkersTest, RecursivelyStableImportsSilenceOnlyStability) {
  startRun(true);
  ASTDecl *foo = structAt("Foo", stdLib, 20);
  ASTDecl *member = deprecated(fnAt("get", foo, 21), "'get' is deprecated");
  ASTDecl *extension = extensionOf(foo, stdLib, 22);
  ASTDecl *extensionMember = fnAt("more", extension, 23);
  ASTDecl *bar = structAt("Bar", stdLib, 24);
  ASTDecl *barMember = fnAt("get", bar, 25);
  // `@stable(recursive=True) from std.lib import Foo` in the user's file;
  // the reference stands in a function nested in it.
  file->addRecursivelyStableName(name("Foo"));
  ASTDecl *outer = fnAt("outer", file, 26);
  ASTDecl *inner = fnAt("inner", outer, 27);

  // `get` belongs to `Foo`, so its missing `@stable` is forgiven. Its deprecation is a separate
  // matter and is still reported.
  checkDeclUsageWarnings(*member, at(100), *inner, *state, noRange(),
                         CallSyntax::kMethodCall, {});
  // Silent as well, because the owner of an extension member is the extended struct, `Foo`.
  checkDeclUsageWarnings(*extensionMember, at(110), *inner, *state, noRange(),
                         CallSyntax::kMethodCall, {});
  // The struct itself is covered by its own name, here used one level further out.
  checkDeclUsageWarnings(*foo, at(120), *outer, *state, noRange(),
                         CallSyntax::kDirectCall, {});
  // Same member name, but the owner is `Bar`, which was not imported this way. This warning shows
  // that the silence is bound to the owner and not to the whole file.
  checkDeclUsageWarnings(*barMember, at(130), *inner, *state, noRange(),
                         CallSyntax::kMethodCall, {});
  EXPECT_THAT(diags, ElementsAre("101: warning: 'get' is deprecated",
                                 "22: note: 'get' declared here",
                                 "131: warning: use of unstable API 'get'",
                                 "26: note: 'get' declared here"));
}

//===----------------------------------------------------------------------===//
// Declaration-side checks
//===----------------------------------------------------------------------===//

TEST_F(StabilityMarkersTest, StableFunctionsReturningUnstableTypes) {
  // Started without unstable warnings, yet a warning is expected below: the declaration-side
  // checks do not depend on that option.
  startRun();
  ASTDecl *unstableType = structAt("Raw", stdLib, 20);
  ASTDecl *stableType = stable(structAt("Safe", stdLib, 21));
  ASTDecl *userType = structAt("Mine", file, 22);

  // A report needs a stable function in an opted-in package and a result type that is unstable.
  // User types are not unstable, a builtin integer has no declaration to look at, and a null type
  // stands for a function without a result type; these pass silently.
  struct Case {
    const char *what;
    ASTDecl *function;
    ASTType result;
    bool warned;
  } cases[] = {
      {"stable returning unstable", stable(fnAt("f", stdLib, 30)),
       typeOf(unstableType), true},
      {"stable returning stable", stable(fnAt("g", stdLib, 31)),
       typeOf(stableType), false},
      {"stable returning a user type", stable(fnAt("h", stdLib, 32)),
       typeOf(userType), false},
      {"stable returning a type without declaration",
       stable(fnAt("i", stdLib, 33)),
       ASTType(mlir::IntegerType::get(&context, 8)), false},
      {"stable without result type", stable(fnAt("j", stdLib, 34)), ASTType(),
       false},
      {"unstable returning unstable", fnAt("k", stdLib, 35),
       typeOf(unstableType), false},
      {"user code marked @stable", stable(fnAt("l", file, 36)),
       typeOf(unstableType), false},
  };
  for (const Case &c : cases) {
    diags.clear();
    // The result type is passed in separately, so the functions built above need not really return
    // it.
    checkStableFunctionReturnType(*c.function, c.result, *state);
    if (!c.warned) {
      EXPECT_THAT(diags, IsEmpty()) << c.what;
      continue;
    }
    // The warning stands at the function, offset 30 and column 31, and the note at the returned
    // struct, offset 20 and column 21.
    EXPECT_THAT(diags,
                ElementsAre("31: warning: stable function 'f' returns "
                            "unstable type 'Raw'",
                            "21: note: type 'Raw' is not marked @stable"))
        << c.what;
  }
}

TEST_F(StabilityMarkersTest, StableTraitsInheritingUnstableTraits) {
  startRun();
  ASTDecl *unstableParent = traitAt("Base", stdLib, 20);
  ASTDecl *stableParent = stable(traitAt("Sound", stdLib, 21));
  ASTDecl *userParent = traitAt("Mine", file, 22);
  ASTDecl *stableTrait = stable(traitAt("Derived", stdLib, 23));
  ASTDecl *unstableTrait = traitAt("Loose", stdLib, 24);

  // The scope is where the inheritance is resolved. The last row repeats the traits of the first
  // with the user's file as scope and is silent, so the scope must be in an opted-in package too.
  struct Case {
    const char *what;
    ASTDecl *trait, *parent, *scope;
    bool warned;
  } cases[] = {
      {"stable from unstable", stableTrait, unstableParent, stdLib, true},
      {"stable from stable", stableTrait, stableParent, stdLib, false},
      {"stable from a user trait", stableTrait, userParent, stdLib, false},
      {"unstable from unstable", unstableTrait, unstableParent, stdLib, false},
      {"resolved in user code", stableTrait, unstableParent, file, false},
  };
  for (const Case &c : cases) {
    diags.clear();
    // The derived trait comes before the inherited one; exchanging them would ask the opposite
    // question.
    checkStableTraitInheritance(*c.trait, *c.parent, *c.scope, *state);
    if (!c.warned) {
      EXPECT_THAT(diags, IsEmpty()) << c.what;
      continue;
    }
    // The warning points at the derived trait, offset 23, and the note at the inherited one,
    // offset 20.
    EXPECT_THAT(diags,
                ElementsAre("24: warning: stable trait 'Derived' cannot "
                            "inherit from unstable trait 'Base'",
                            "21: note: trait 'Base' is not marked @stable"))
        << c.what;
  }
}

TEST_F(StabilityMarkersTest, StableMembersOfUnstableParents) {
  startRun();
  ASTDecl *unstableStruct = structAt("S", stdLib, 20);
  ASTDecl *unstableTrait = traitAt("T", stdLib, 21);
  ASTDecl *stableStruct = stable(structAt("U", stdLib, 22));
  ASTDecl *userStruct = structAt("V", file, 23);

  // None of these members is actually marked, yet two are reported: the check looks at the parent
  // alone, and it is up to the caller to ask only for members marked `@stable`.
  struct Case {
    const char *what;
    ASTDecl *member;
    const char *warning;
  } cases[] = {
      {"in an unstable struct", fnAt("a", unstableStruct, 30),
       "101: warning: @stable member cannot be declared in an unstable struct"},
      {"in an unstable trait", fnAt("b", unstableTrait, 31),
       "101: warning: @stable member cannot be declared in an unstable trait"},
      {"in a stable struct", fnAt("c", stableStruct, 32), nullptr},
      {"in a user struct", fnAt("d", userStruct, 33), nullptr},
      // The file module is unstable, but not a type.
      {"at file level", fnAt("e", stdLib, 34), nullptr},
      {"without parent", top, nullptr},
  };
  for (const Case &c : cases) {
    diags.clear();
    // The position is passed in, so the report is at column 101 and not at the member's own
    // offset. The answer tells the caller whether a warning was given, and there is no note.
    bool warned = checkStableMemberInUnstableParent(*c.member, at(100), *state);
    EXPECT_EQ(warned, c.warning != nullptr) << c.what;
    if (c.warning)
      EXPECT_THAT(diags, ElementsAre(c.warning)) << c.what;
    else
      EXPECT_THAT(diags, IsEmpty()) << c.what;
  }
}

TEST_F(StabilityMarkersTest, StableTraitMembersNeedStableImplementations) {
  startRun();
  ASTDecl *stableStruct = stable(structAt("Buf", stdLib, 20));
  ASTDecl *unstableStruct = structAt("Raw", stdLib, 21);
  ASTDecl *stableTrait = stable(traitAt("Sized", stdLib, 22));
  ASTDecl *unstableTrait = traitAt("Loose", stdLib, 23);
  ASTDecl *stableMethod = stable(fnAt("size", stableTrait, 24));
  ASTDecl *unstableMethod = fnAt("hint", stableTrait, 25);
  ASTDecl *stableAlias = stable(aliasAt("Width", stableTrait, 26));
  // Marked stable although its trait is not, so that the unstable-trait row stays silent because
  // of the trait and not the member.
  ASTDecl *looseMethod = stable(fnAt("size", unstableTrait, 27));
  ASTDecl *impl = fnAt("size", stableStruct, 30);
  ASTDecl *aliasImpl = aliasAt("Width", stableStruct, 31);
  ASTDecl *stableImpl = stable(fnAt("size2", stableStruct, 32));
  ASTDecl *synthesized = fnAt("size3", stableStruct, 33);
  // A synthesized function has no source that could carry `@stable`, so it is exempt although it
  // is unmarked.
  synthesized->getOpAs<FnOp>().setSynthetic(true);

  // A report needs a stable struct, a stable trait and a stable trait member, together with an
  // implementation that is neither stable nor synthesized. Each silent row changes one of these
  // conditions and leaves the others met.
  struct Case {
    const char *what;
    ASTDecl *structDecl, *trait, *impl, *member;
    std::vector<std::string> expected;
  } cases[] = {
      {"unstable method implementation",
       stableStruct,
       stableTrait,
       impl,
       stableMethod,
       {"31: warning: stable struct 'Buf' implements stable trait method "
        "'size' with unstable implementation",
        "25: note: trait method 'size' in 'Sized' is marked @stable"}},
      {"unstable alias implementation",
       stableStruct,
       stableTrait,
       aliasImpl,
       stableAlias,
       {"32: warning: stable struct 'Buf' implements stable trait alias "
        "'Width' with unstable implementation",
        "27: note: trait alias 'Width' in 'Sized' is marked @stable"}},
      {"stable implementation",
       stableStruct,
       stableTrait,
       stableImpl,
       stableMethod,
       {}},
      {"synthesized implementation",
       stableStruct,
       stableTrait,
       synthesized,
       stableMethod,
       {}},
      {"unstable struct", unstableStruct, stableTrait, impl, stableMethod, {}},
      {"unstable trait", stableStruct, unstableTrait, impl, looseMethod, {}},
      {"unstable trait member",
       stableStruct,
       stableTrait,
       impl,
       unstableMethod,
       {}},
  };
  for (const Case &c : cases) {
    diags.clear();
    // The implementation comes before the trait member. The warning is placed at the former,
    // offset 30 for `size`, and the note at the latter, offset 24; the words "method" and "alias"
    // follow the kind of member.
    checkStableTraitMemberImplementation(*c.structDecl, *c.trait, *c.impl,
                                         *c.member, *state);
    EXPECT_EQ(diags, c.expected) << c.what;
  }
}

} // namespace
