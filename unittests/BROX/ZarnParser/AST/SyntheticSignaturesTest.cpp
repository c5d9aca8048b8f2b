//===- SyntheticSignaturesTest.cpp - Signatures shown by notes -----------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/AST/SignatureModel.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// Checks the signature text made up for declarations and when a diagnostic note shows that text as
// its custom line. Tests build declarations directly as operations under `file`, then read the
// result in one of two ways: `noteLine` goes through an attached note and so sees the trailing `#
// note` remark, while `signature` asks the synthesizer for the bare text. MethodSignaturesTest
// extends the fixture with a struct to hold methods and prints single functions.
class SyntheticSignaturesTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  /// The custom line of the one note attached at `decl`.
  std::string noteLine(const ASTDecl &decl) {
    // The error serves only to carry the note, since a note has to be attached to some diagnostic.
    ZarnInflightDiag diag = state->emitError(at(0), "error");
    diag.attachNote(decl);
    // Message one is the error and message two its note, so `back()` below is the note's message.
    EXPECT_EQ(diag.getMessages().size(), 2u);
    // Copied into a string of its own before the diagnostic is abandoned.
    std::string line = diag.getMessages().back().customLineText;
    diag.abandon();
    return line;
  }

  std::string signature(const ASTDecl &decl) {
    // The synthesizer takes a mutable declaration pointer, while the tests pass const references;
    // hence the cast.
    return synthesizeDeclSignature(decl.getOp(), *state,
                                   const_cast<ASTDecl *>(&decl));
  }

  ConstraintAttr constraint(mlir::TypedAttr proposition) {
    return ConstraintAttr::get(proposition, mlir::UnknownLoc::get(&context),
                               {});
  }
};

TEST_F(SyntheticSignaturesTest, DeclarationsOutsideTheSourceShowSignatures) {
  ASTDecl *trait = addTrait("Shape", file);
  ASTDecl *structDecl = addStruct("Point", file);
  EXPECT_EQ(noteLine(*trait), "trait Shape    # note - synthetic signature");
  EXPECT_EQ(noteLine(*structDecl),
            "struct Point    # note - synthetic signature");
}

TEST_F(SyntheticSignaturesTest, TraitNamesAreDemangled) {
  // Only the last component of the dotted name is printed.
  ASTDecl *trait = addTrait("pkg.mod.Shape", file);
  EXPECT_EQ(signature(*trait), "trait Shape");
}

TEST_F(SyntheticSignaturesTest, DeclarationsInTheSourceShowTheirLine) {
  ASTDecl *structDecl = addStruct("Point", file);
  // Giving the operation a place in the source buffer is the sole difference from the `Point` of
  // the first test, and it is enough to leave the custom line empty.
  structDecl->getOp()->setLoc(state->translateLocation(at(2)));
  EXPECT_EQ(noteLine(*structDecl), "");
}

TEST_F(SyntheticSignaturesTest, ValuesWithoutOperationGetNoSignature) {
  ASTDecl *inSource = addValue("v", intValue(1), file);
  EXPECT_EQ(noteLine(*inSource), "");
  // A position in no buffer is an unknown place, with nothing to show.
  ASTDecl *nowhere = resolver->addFullyResolvedDecl(intValue(2), name("w"),
                                                    llvm::SMLoc(), file);
  EXPECT_EQ(noteLine(*nowhere), "");
  // Null for both the operation and the declaration is accepted and gives an empty string.
  EXPECT_EQ(synthesizeDeclSignature(nullptr, *state, nullptr), "");
}

TEST_F(SyntheticSignaturesTest, StructParametersAndWhereClause) {
  ASTDecl *structDecl = addStruct("Vec", file);
  auto op = llvm::cast<StructDeclOp>(structDecl->getOp());
  mlir::Type index = mlir::IndexType::get(&context);
  auto truth =
      llvm::cast<mlir::TypedAttr>(SIMDAttr::getScalarBool(&context, true));
  // Implicit parameters and those with a mangled name are not listed.
  auto list = PogListAttr::get(
      &context, {name("n"), name("m"), name("k`1"), name("origin")},
      {PassingKind::pos, PassingKind::pos_or_kw, PassingKind::pos_or_kw,
       PassingKind::implicit},
      {}, {}, std::nullopt, {constraint(truth)});
  // Types and names pair up by position, so four types are needed although two parameters are
  // printed. `n` is positional-only, which puts the `/` between it and `m`; `k`1` is dropped for
  // its name alone, as its passing kind is the same as that of `m`.
  op.setSignature(
      TypeSignatureType::get(&context, {index, index, index, index}, list));
  // Taken from the type printer, so the expectation does not hard-code how an index type is
  // spelled.
  std::string indexText = ASTType(index).getAsString({state.get(), {}});
  EXPECT_EQ(signature(*structDecl), "struct Vec[n: " + indexText + ", /, m: " +
                                        indexText + "] where True");
}

TEST_F(SyntheticSignaturesTest, NonParametricAliasHasNoSignature) {
  mlir::OpBuilder builder = endOf(file);
  auto op = AliasDeclOp::create(
      builder, builder.getUnknownLoc(),
      ParamDeclAttr::get(name("Size"), intValue(4).getType()), intValue(4));
  ASTDecl *alias = resolver->addDecl(op.getOperation(), at(7), name("Size"),
                                     file, {}, {}, -1);
  EXPECT_EQ(signature(*alias), "");
  // An empty signature leaves the whole line empty, rather than a remark with nothing in front of
  // it.
  EXPECT_EQ(noteLine(*alias), "");
}

TEST_F(SyntheticSignaturesTest, OtherOperationsHaveNoSignature) {
  EXPECT_EQ(signature(*file), "");
}

TEST_F(SyntheticSignaturesTest, GeneratedFunctionsShowTheirSignature) {
  // Whatever its location, a function the compiler made says so.
  ASTDecl *fn = addFn("f", file);
  llvm::cast<FnOp>(fn->getOp()).setSynthetic(true);
  EXPECT_EQ(noteLine(*fn), "def f()    # note - generated function");
  // For a struct, a source location empties the line; the synthetic flag takes precedence over
  // that.
  fn->getOp()->setLoc(state->translateLocation(at(4)));
  EXPECT_EQ(noteLine(*fn), "def f()    # note - generated function");
  // One from elsewhere says its signature is made up.
  ASTDecl *g = addFn("g", file);
  // `g` has neither the flag nor a source location, so it gets the same remark as a struct or
  // trait.
  EXPECT_EQ(noteLine(*g), "def g()    # note - synthetic signature");
}

/// Methods of a struct, built as the struct body step builds them.
class MethodSignaturesTest : public SyntheticSignaturesTest {
protected:
  void SetUp() override {
    // The base set-up must run first: it calls `start()`, and the lines below already use `file`,
    // `context` and `state`.
    SyntheticSignaturesTest::SetUp();
    point = addStruct("Point", file);
    auto op = llvm::cast<StructDeclOp>(point->getOp());
    op.setParamsAttr(ParamDeclArrayAttr::get(&context, {}));
    op.setSignature(
        TypeSignatureType::get(&context, {}, PogListAttr::get(&context)));
    // Computed from the operation once its empty parameter list and signature are in place.
    self = ASTDecl::computeSelfTypeForStruct(op);
    i64 = mlir::IntegerType::get(&context, 64);
    i64Text = ASTType(i64).getAsString({state.get(), {}});
  }

  /// A method of Point with these arguments, conventions and results.
  FnOp method(llvm::StringRef fnName, llvm::ArrayRef<mlir::Type> args,
              llvm::ArrayRef<llvm::StringRef> names,
              llvm::ArrayRef<ArgConvention> conventions,
              llvm::ArrayRef<mlir::Type> results,
              FnEffects effects = FnEffects::none) {
    // `args`, `names` and `conventions` are parallel lists, one entry per argument, so callers
    // must keep their lengths equal.
    llvm::SmallVector<mlir::StringAttr> argNames;
    for (llvm::StringRef argName : names)
      argNames.push_back(name(argName));
    llvm::SmallVector<PassingKind> kinds(names.size(), PassingKind::pos_or_kw);
    auto generator = FuncTypeGeneratorType::get(
        {}, mlir::FunctionType::get(&context, args, results), conventions,
        effects, {}, PogListAttr::get(&context),
        PogListAttr::get(&context, argNames, kinds));
    // Inserting at the end of `point` places the function inside the struct, whose type the
    // expected texts show as `Self`.
    mlir::OpBuilder builder = endOf(point);
    auto fn = FnOp::create(builder, builder.getUnknownLoc(), name(fnName),
                           name(fnName), generator);
    // The kind is derived from the name passed in; a test that needs another kind overwrites it
    // afterwards.
    fn.setSpecialFnKind(
        static_cast<uint8_t>(SpecialFunctionInfo::lookupKind(fnName)));
    return fn;
  }

  // Calls the function printer directly, so the text carries no `# note` remark.
  std::string print(FnOp fn) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printFunctionSignature(fn, *state, os, nullptr, {});
    return text;
  }

  ASTDecl *point = nullptr;
  mlir::Type self, i64;
  std::string i64Text;
};

TEST_F(MethodSignaturesTest, SelfAndResults) {
  // Self prints by name only; other arguments of the struct's type as Self.
  EXPECT_EQ(print(method("add", {self, self}, {"self", "other"},
                         {ArgConvention::read, ArgConvention::read}, {self})),
            "def add(self, other: Self) -> Self");
  // Here self is a mutable reference to the struct and still prints by name, with its convention
  // in front: `mut self`. The empty result list leaves out the arrow.
  FnOp scale =
      method("scale", {LIT::RefType::getAnyOrigin(self, true), i64},
             {"self", "by"}, {ArgConvention::mut, ArgConvention::read}, {});
  EXPECT_EQ(print(scale), "def scale(mut self, by: " + i64Text + ")");
  // A static method has no self: its first argument is printed whole.
  FnOp make = method("make", {i64}, {"x"}, {ArgConvention::read}, {self});
  make.setIsStatic(true);
  EXPECT_EQ(print(make), "def make(x: " + i64Text + ") -> Self");
}

TEST_F(MethodSignaturesTest, InitializersTakeTheirResultSlotFirst) {
  // The operation holds `x` first and the result slot `self` last; the `byref_result` argument is
  // printed as `out self` and moved to the front.
  FnOp init = method("__init__", {i64, LIT::RefType::getAnyOrigin(self, true)},
                     {"x", "self"},
                     {ArgConvention::read, ArgConvention::byref_result}, {});
  // Static like `make` above, yet an initializer still shows its self.
  init.setIsStatic(true);
  EXPECT_EQ(print(init), "def __init__(out self, x: " + i64Text + ")");
  // The copy initializer is named as it is written.
  FnOp copy = method(
      "__init__(*, copy)", {self, LIT::RefType::getAnyOrigin(self, true)},
      {"copy", "self"}, {ArgConvention::read, ArgConvention::byref_result}, {});
  copy.setIsStatic(true);
  // Replaces the kind that `method` looked up from the name, marking this as the copy initializer;
  // it then prints as plain `__init__`.
  copy.setSpecialFnKind(static_cast<uint8_t>(SpecialFunctionKind::kCopyInit));
  EXPECT_EQ(print(copy), "def __init__(out self, copy: Self)");
}

TEST_F(MethodSignaturesTest, ReferenceResults) {
  mlir::Type ref = LIT::RefType::getAnyOrigin(i64, true);
  FnOp get = method("get", {self}, {"self"}, {ArgConvention::read}, {ref},
                    FnEffects::refresult);
  // Only the two ends are compared, which leaves the origin's spelling between the brackets open.
  std::string text = print(get);
  // "ref", the origin in brackets and a space, then the element type.
  EXPECT_TRUE(llvm::StringRef(text).starts_with("def get(self) -> ref["))
      << text;
  EXPECT_TRUE(llvm::StringRef(text).ends_with("] " + i64Text)) << text;
}

TEST_F(MethodSignaturesTest, DeclarationsOfUnexpectedShape) {
  // A trait without its Self parameter (read from a package, half made)
  // gives its methods no self type; nothing stops.
  ASTDecl *trait = addTrait("Shape", file);
  mlir::OpBuilder builder = endOf(trait);
  // The cast requires the text to parse to a generator type; a failed parse yields a null type,
  // which `cast` does not accept.
  auto generator = llvm::cast<FuncTypeGeneratorType>(
      mlir::parseType("!brox.generator<<>!lit.fn<(\"self\": i64) -> ()> "
                      "metadata #brox.pog_list<[]>>",
                      &context));
  // Created by hand because `method` inserts into Point, and this function has to sit in the
  // trait.
  auto fn = FnOp::create(builder, builder.getUnknownLoc(), name("area"),
                         name("area"), generator);
  // With no self type to compare against, `self` prints with its type like any ordinary argument.
  EXPECT_EQ(print(fn), "def area(self: " + i64Text + ")");
}

} // namespace
