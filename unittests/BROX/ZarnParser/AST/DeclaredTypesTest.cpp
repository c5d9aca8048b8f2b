//===- DeclaredTypesTest.cpp - Types and values over their declarations ---===//
//
// The type view, the printers and the diagnostics where what they write
// depends on the declarations a run knows: closure names, parameter
// metadata, methods, the owners of inferred parameters, positional and
// implicit references, implicit conversions, trait compositions and notes
// at declarations.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/State/ZarnDiags.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinTypes.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;

namespace {

class DeclaredTypesTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    // Where each message lands: "line:column: kind: text", or the file
    // name and line when it lies in no buffer.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          const char *kind =
              diag.getKind() == llvm::SourceMgr::DK_Note ? "note" : "error";
          std::string where =
              diag.getLoc().isValid()
                  ? std::to_string(diag.getLineNo()) + ":" +
                        std::to_string(diag.getColumnNo() + 1)
                  : (diag.getFilename() + ":" + llvm::Twine(diag.getLineNo()))
                        .str();
          static_cast<std::vector<std::string> *>(out)->push_back(
              where + ": " + kind + ": " + diag.getMessage().str());
        },
        &messages);
  }

  mlir::Type type(llvm::StringRef text) {
    return mlir::parseType(text, &context);
  }
  mlir::Type index() { return mlir::IndexType::get(&context); }
  mlir::TypedAttr ref(llvm::StringRef refName, mlir::Type refType) {
    return ParamDeclRefAttr::get(refName, refType);
  }
  std::string print(mlir::Type printed, bool withState = true) {
    std::string text;
    llvm::raw_string_ostream os(text);
    ASTType(printed).print(os, {withState ? state.get() : nullptr, {}, false});
    return text;
  }
  std::string print(mlir::TypedAttr value) {
    return ASTType::getParamAsString(value, state.get());
  }

  /// A struct whose two parameters `p` and `q` are positional-or-keyword
  /// and keyword-only, `q` defaulting to `qDefault`.
  ASTDecl *addParametricStruct(llvm::StringRef symName,
                               mlir::TypedAttr qDefault = {}) {
    ASTDecl *decl = addStruct(symName, file);
    auto op = decl->getOpAs<StructDeclOp>();
    mlir::StringAttr names[] = {name("p"), name("q")};
    PassingKind kinds[] = {PassingKind::pos_or_kw, PassingKind::kw};
    mlir::TypedAttr defaults[] = {{}, qDefault};
    mlir::Type types[] = {index(), index()};
    op.setSignature(
        TypeSignatureType::get(&context, types,
                               PogListAttr::get(&context, names, kinds, {},
                                                defaults, std::nullopt, {})));
    op.setParams(
        {ParamDeclAttr::get("p", index()), ParamDeclAttr::get("q", index())});
    return decl;
  }
  LIT::StructType bind(ASTDecl *structDecl,
                       llvm::ArrayRef<mlir::TypedAttr> values) {
    return structDecl->getOpAs<StructDeclOp>().bindReference(values);
  }

  /// A function whose signature is `signature` (the text inside `!lit.fn`).
  ASTDecl *addFnWith(llvm::StringRef symName, ASTDecl *parent,
                     llvm::StringRef signature) {
    auto generator = llvm::cast<FuncTypeGeneratorType>(
        type(("!brox.generator<<>!lit.fn<" + signature +
              "> metadata #brox.pog_list<[]>>")
                 .str()));
    mlir::OpBuilder builder = endOf(parent);
    auto op = FnOp::create(builder, builder.getUnknownLoc(), name(symName),
                           name(symName), generator);
    return resolver->addDecl(op.getOperation(), at(4), name(symName), parent,
                             {}, {}, -1);
  }
  /// Gives the function of `decl` the argument types `inputs`, keeping the
  /// names, conventions and result of its signature.
  void retype(ASTDecl *decl, llvm::ArrayRef<mlir::Type> inputs) {
    auto fn = decl->getOpAs<FnOp>();
    FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
    FuncType body =
        generator.getBody().getWithValuesReplaced(mlir::FunctionType::get(
            &context, inputs, generator.getBody().getResults()));
    fn.setFuncTypeGenerator(
        FuncTypeGeneratorType::get({}, body, generator.getParamListAttrs()));
    fn.setFunctionType(body.getValues());
  }
  /// Makes `symbol` name the function of `decl` and answers a call of it.
  mlir::TypedAttr call(ASTDecl *decl, llvm::StringRef symbol,
                       llvm::ArrayRef<mlir::TypedAttr> args) {
    auto generator =
        llvm::cast<FuncTypeGeneratorType>(type("!brox.generator<() -> ()>"));
    auto callee = SymbolConstantAttr::get(
        llvm::cast<mlir::SymbolRefAttr>(mlir::parseAttribute(symbol, &context)),
        generator, {});
    if (decl)
      resolver->setDeclForFuncSymbol(callee.getSymbol(), decl);
    llvm::SmallVector<mlir::TypedAttr> ops{callee};
    ops.append(args.begin(), args.end());
    return ParamOperatorAttr::getUniqued(&context, POC::apply, ops, index());
  }
  TraitSymbolAttr traitSymbol(ASTDecl *decl) {
    return TraitSymbolAttr::get(decl->getSymbolRef());
  }
  Q::DebugInfo::SourceNameAttr sourceName(llvm::StringRef text) {
    return Q::DebugInfo::SourceNameAttr::get(
        name(text), Q::DebugInfo::SourceNameKind::struct_, {});
  }
};

//===----------------------------------------------------------------------===//
// Names
//===----------------------------------------------------------------------===//

TEST_F(DeclaredTypesTest, ClosuresPrintUnderTheirSourceNames) {
  ASTDecl *closure = addStruct("closure_1", file);
  auto op = closure->getOpAs<StructDeclOp>();
  op.setDefinesClosure(true);
  op.setSourceNameAttr(sourceName("on_click"));
  LIT::StructType closureType = bind(closure, {});
  EXPECT_EQ(print(closureType), "on_click");
  // The meta type is the closure's name too, with no wrapper.
  EXPECT_EQ(print(MetaType::get(closureType)), "on_click");
  EXPECT_EQ(print(closureType, /*withState=*/false), "main::closure_1");

  // A source name alone does not make a closure.
  ASTDecl *plain = addStruct("Plain", file);
  plain->getOpAs<StructDeclOp>().setSourceNameAttr(sourceName("other"));
  EXPECT_EQ(print(bind(plain, {})), "Plain");

  ASTDecl *trait = addTrait("closure_trait_2", file);
  auto traitOp = trait->getOpAs<TraitDeclOp>();
  traitOp.setDefinesClosure(true);
  traitOp.setSourceNameAttr(sourceName("callback"));
  EXPECT_EQ(print(TraitType::get(traitSymbol(trait))), "callback");
}

TEST_F(DeclaredTypesTest, StructNamesUseTheDeclaredParameterMetadata) {
  mlir::TypedAttr a = ref("a", index()), b = ref("b", index());
  ASTDecl *decl = addParametricStruct("Vec", b);
  mlir::TypedAttr c = ref("c", index());
  // Keyword-only parameters are named; one at its default is left out.
  EXPECT_EQ(print(bind(decl, {a, c})), "Vec[a, q=c]");
  EXPECT_EQ(print(bind(decl, {a, b})), "Vec[a]");
  // The context-free form knows no declaration.
  EXPECT_EQ(print(bind(decl, {a, c}), /*withState=*/false), "main::Vec[a, c]");

  // A value made by an implicit conversion constructor is the value it
  // converts.
  ASTDecl *init =
      addFnWith("__init__", decl, "(\"value\": index) -> !brox.none");
  init->getOpAs<FnOp>().setIsStatic(true);
  init->getOpAs<FnOp>().setImplicitConversion(ImplicitConversionKind::implicit);
  mlir::TypedAttr converted = call(init, "@main::@Vec::@__init__", {c});
  EXPECT_EQ(print(bind(decl, {converted, c})), "Vec[c, q=c]");
  std::string afterType;
  llvm::raw_string_ostream os(afterType);
  ASTType::printParamAfterType(os, converted, *state);
  EXPECT_EQ(afterType, "c");
}

TEST_F(DeclaredTypesTest, CallsOfMethodsStaticMethodsAndFreeFunctions) {
  mlir::TypedAttr x = ref("x", index()), y = ref("y", index());
  ASTDecl *foo = addStruct("Foo", file);
  ASTDecl *method =
      addFnWith("frob", foo, "(\"self\": index, \"y\": index) -> !brox.none");
  ASTDecl *make = addFnWith("make", foo, "(\"y\": index) -> !brox.none");
  make->getOpAs<FnOp>().setIsStatic(true);
  ASTDecl *init = addFnWith("__init__", foo, "(\"y\": index) -> !brox.none");
  init->getOpAs<FnOp>().setIsStatic(true);
  ASTDecl *helper = addFnWith("helper", file, "(\"y\": index) -> !brox.none");
  ASTDecl *named =
      addFnWith("named", file, "(*, \"key\": index) -> !brox.none");

  struct Case {
    ASTDecl *decl;
    const char *symbol;
    std::vector<mlir::TypedAttr> args;
    const char *text;
  } cases[] = {
      {method, "@main::@Foo::@frob", {x, y}, "x.frob(y)"},
      {make, "@main::@Foo::@make", {y}, "Foo.make(y)"},
      {init, "@main::@Foo::@__init__", {y}, "Foo(y)"},
      // A function of a module has no receiver.
      {helper, "@main::@helper", {x}, "helper(x)"},
      {named, "@main::@named", {x}, "named(key=x)"},
      {nullptr, "@main::@unknown", {x, y}, "unknown(x, y)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(print(call(c.decl, c.symbol, c.args)), c.text);
  }
}

//===----------------------------------------------------------------------===//
// References as seen from a declaration
//===----------------------------------------------------------------------===//

TEST_F(DeclaredTypesTest, InferredParametersAndOriginsNameTheirOwners) {
  mlir::Type typeType = TypeType::get(&context);
  auto origin = OriginType::get(&context, true);
  mlir::TypedAttr t = ref("T`1", typeType);
  mlir::TypedAttr o = ref("o`2", origin);
  mlir::TypedAttr stray = ref("S`3", typeType);
  mlir::Type boxOfT =
      LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "Box"), {t},
                           TypeSignatureType::get(&context));
  // f(x: Box[T], y: ref[o] i32) with T and o inferred.
  ASTDecl *fn =
      addFnWith("f", file, "(\"x\": index, \"y\": index) -> !brox.none");
  retype(fn,
         {boxOfT, RefType::get(mlir::IntegerType::get(&context, 32), o, 0u)});
  fn->getOpAs<FnOp>().setParamsAttr(
      ParamDeclArrayAttr::get(&context, {ParamDeclAttr::get("T`1", typeType),
                                         ParamDeclAttr::get("o`2", origin)}));

  // Outside any declaration only the short names are known.
  EXPECT_EQ(print(t), "T");
  {
    DeclResolver::DiagnosticDeclContextChanger context(fn);
    EXPECT_EQ(print(t), "x.T");
    // The origin of a reference argument is the argument.
    EXPECT_EQ(print(o), "origin_of(y)");
    EXPECT_EQ(print(RefType::get(index(), o, 0u)), "ref[y] __mlir_type.index");
    // A parameter f does not declare keeps its short name.
    EXPECT_EQ(print(stray), "S");
  }
  EXPECT_EQ(print(o), "origin_of(o)");
}

TEST_F(DeclaredTypesTest, PositionalReferencesNameTheParametersInScope) {
  ASTDecl *fn = addFn("f", file);
  fn->getOpAs<FnOp>().setParamsAttr(
      ParamDeclArrayAttr::get(&context, {ParamDeclAttr::get("a", index()),
                                         ParamDeclAttr::get("b", index())}));
  mlir::TypedAttr second = ParamIndexRefAttr::get(0, 1, index());
  mlir::TypedAttr outside = ParamIndexRefAttr::get(0, 5, index());
  EXPECT_EQ(print(second), "$1");
  {
    DeclResolver::DiagnosticDeclContextChanger context(fn);
    EXPECT_EQ(print(second), "b");
    EXPECT_EQ(print(outside), "$5");
  }

  // A declaration being resolved is the context when none is set.
  ASTDecl *import = addImport("m", "m", fn);
  std::string duringResolution;
  resolver->importStep = [&](ASTDecl *) {
    duringResolution = print(second);
    return mlir::success();
  };
  ASSERT_TRUE(resolver->resolve(import, DeclResolvedness::signature, at(0)));
  EXPECT_EQ(duringResolution, "b");
}

TEST_F(DeclaredTypesTest, ImplicitOriginsNameTheArgumentTheyBelongTo) {
  auto origin = OriginType::get(&context, true);
  mlir::TypedAttr implicit = ImplicitOriginRefAttr::get(0, 0, origin);
  mlir::TypedAttr other = ImplicitOriginRefAttr::get(0, 1, origin);
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  ASTDecl *fn =
      addFnWith("f", file, "(\"self\": i32, \"z\": i32) -> !brox.none");
  EXPECT_EQ(print(RefType::get(i32, implicit, 0u)),
            "ref[*[0,0]] __mlir_type.i32");
  retype(fn, {i32, RefType::get(i32, implicit, 0u)});
  DeclResolver::DiagnosticDeclContextChanger context(fn);
  EXPECT_EQ(print(RefType::get(i32, implicit, 0u)), "ref[z] __mlir_type.i32");
  EXPECT_EQ(print(RefType::get(i32, other, 0u)), "ref[*[0,1]] __mlir_type.i32");
}

//===----------------------------------------------------------------------===//
// The type view
//===----------------------------------------------------------------------===//

TEST_F(DeclaredTypesTest, ParametersRemovedAndUnknownOnesReplaced) {
  mlir::TypedAttr a = ref("a", index());
  mlir::TypedAttr three = mlir::IntegerAttr::get(index(), 3);
  ASTDecl *decl = addParametricStruct("Vec");
  LIT::StructType bound = bind(decl, {a, three});
  EXPECT_EQ(ASTType(bound).getDecl(*state), decl);

  LIT::StructType bare = bind(decl, {});
  ASSERT_EQ(bare.getParamValues().size(), 2u);
  for (mlir::TypedAttr value : bare.getParamValues())
    EXPECT_TRUE(llvm::isa<UnboundAttr>(value));
  EXPECT_EQ(ASTType(bound).getWithoutParameters(*state), ASTType(bare));
  EXPECT_EQ(ASTType(MetaType::get(bound)).getWithoutParameters(*state),
            ASTType(MetaType::get(bare)));
  EXPECT_TRUE(ASTType(bare).isEqualAllowingUnbound(bound, *state));
  EXPECT_FALSE(ASTType(bound).isEqualAllowingUnbound(bare, *state));

  // A binding that refers to a parameter by position means nothing outside
  // its generator: it becomes a placeholder of its type.
  mlir::TypedAttr positional = ParamIndexRefAttr::get(0, 0, index());
  ASTType replaced = ASTType(bind(decl, {positional, three}))
                         .getWithUnknownParametersReplaced(*state);
  llvm::ArrayRef<mlir::TypedAttr> values = replaced.getParamBindings();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], UnboundAttr::get(index()));
  EXPECT_EQ(values[1], three);
  EXPECT_EQ(replaced.getDecl(*state), decl);
  // With every binding replaced the struct has no parameters left.
  EXPECT_EQ(ASTType(bind(decl, {positional, positional}))
                .getWithUnknownParametersReplaced(*state),
            ASTType(bare));
}

TEST_F(DeclaredTypesTest, SingletonStructsAreResolvedFirst) {
  ASTDecl *empty = addStruct("Empty", file);
  EXPECT_TRUE(ASTType(bind(empty, {})).isSingleton(*state));
  EXPECT_EQ(empty->getResolvedness(), DeclResolvedness::body);
  ASTDecl *broken = addStruct("Broken", file);
  resolver->failing.insert(broken);
  EXPECT_FALSE(ASTType(bind(broken, {})).isSingleton(*state));
}

TEST_F(DeclaredTypesTest, TraitCompositionsReduceThroughTheirDeclarations) {
  ASTDecl *a = addTrait("A", file);
  ASTDecl *b = addTrait("B", file);
  ASTDecl *c = addTrait("C", file);
  // A refines B.
  a->getOpAs<TraitDeclOp>().setCanonicalTrait(
      TraitType::get(&context, {traitSymbol(a), traitSymbol(b)}));
  b->getOpAs<TraitDeclOp>().setCanonicalTrait(TraitType::get(traitSymbol(b)));
  c->getOpAs<TraitDeclOp>().setCanonicalTrait(TraitType::get(traitSymbol(c)));

  auto trait = [&](llvm::ArrayRef<TraitSymbolAttr> symbols) {
    return TraitType::get(&context, symbols);
  };
  TraitType abc = trait({traitSymbol(a), traitSymbol(b), traitSymbol(c)});
  EXPECT_EQ(print(abc), "A & C");
  EXPECT_EQ(print(abc, /*withState=*/false), "main::A & main::B & main::C");
  EXPECT_EQ(print(trait({traitSymbol(b), traitSymbol(c)})), "B & C");
  // A trait nobody declared cannot be reduced: everything is written.
  auto undeclared =
      TraitSymbolAttr::get(mlir::SymbolRefAttr::get(&context, "Elsewhere"));
  EXPECT_EQ(print(trait({traitSymbol(a), traitSymbol(b), undeclared})),
            "A & B & Elsewhere");
  // Nor can a symbol that names a struct: printing never stops the process.
  ASTDecl *notATrait = addStruct("S", file);
  EXPECT_EQ(
      print(trait({traitSymbol(a), traitSymbol(b), traitSymbol(notATrait)})),
      "A & B & S");

  // The declaration of a trait type is that of the one trait it reduces to.
  EXPECT_EQ(ASTType(trait({traitSymbol(a), traitSymbol(b)})).getDecl(*state),
            a);
  // So does a type parameter bounded by the trait.
  mlir::Type boundedByC =
      ParamType::get(ref("T", MetaType::get(TraitType::get(traitSymbol(c)))));
  EXPECT_EQ(ASTType(boundedByC).getDecl(*state), c);
  // Traits that do not imply each other name the record of their canonical
  // composition.
  DeclResolver &resolver = state->getDeclResolver();
  ASTDecl *ac = resolver.getTraitDecl(
      resolver.getCanonicalTrait(trait({traitSymbol(a), traitSymbol(c)})));
  ASSERT_NE(ac, nullptr);
  EXPECT_EQ(ASTType(trait({traitSymbol(a), traitSymbol(c)})).getDecl(*state),
            ac);
  // A symbol that names no trait makes the type name nothing.
  EXPECT_EQ(ASTType(trait({undeclared})).getDecl(*state), nullptr);
  EXPECT_EQ(ASTType(trait({traitSymbol(a), undeclared})).getDecl(*state),
            nullptr);
  EXPECT_EQ(
      ASTType(trait({traitSymbol(c), traitSymbol(notATrait)})).getDecl(*state),
      nullptr);
}

//===----------------------------------------------------------------------===//
// Diagnostics
//===----------------------------------------------------------------------===//

TEST_F(DeclaredTypesTest, DifferencesInsideParametersOfOneStruct) {
  mlir::TypedAttr wide = ref("a_parameter_with_a_long_name", index());
  mlir::TypedAttr x = ref("x", index()), y = ref("y", index());
  ASTDecl *decl = addParametricStruct("Vec");
  ASTType lhs = bind(decl, {wide, x}), rhs = bind(decl, {wide, y});
  ASSERT_GT(print(lhs.getPValue()).size(), 30u);
  state->emitError(at(0), "expected ") << lhs << ", got " << rhs;
  EXPECT_THAT(messages,
              ElementsAre("1:1: error: expected 'Vec[a_parameter_with_a_long_"
                          "name, q=x]', got 'Vec[a_parameter_with_a_long_name, "
                          "q=y]'",
                          "1:1: note: .q of the first value is 'x' but the "
                          "second value is 'y'"));

  // Structs that no declaration stands for differ as wholes.
  messages.clear();
  auto undeclared = [&](mlir::TypedAttr last) {
    return LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "Other"),
                                {wide, last}, TypeSignatureType::get(&context));
  };
  state->emitError(at(0), "expected ")
      << ASTType(undeclared(x)) << ", got " << ASTType(undeclared(y));
  ASSERT_EQ(messages.size(), 1u);
}

TEST_F(DeclaredTypesTest, NotesAtDeclarations) {
  ASTDecl *inBuffer = addStruct("Here", file);
  inBuffer->getOp()->setLoc(state->translateLocation(at(10)));
  ASTDecl *generated = addStruct("Generated", file);
  generated->getOp()->setLoc(
      mlir::FileLineColLoc::get(&context, "gen.zarn", 7, 3));
  ASTDecl *value = addValue("v", intValue(1), file, 20);

  state->emitError(at(0), "bad").attachNote(*inBuffer) << "struct here";
  {
    ZarnInflightDiag diag = state->emitError(at(0), "worse");
    diag.attachNote(*generated) << "made here";
    diag.attachNote(*value) << "value here";
  }
  EXPECT_THAT(messages,
              ElementsAre("1:1: error: bad", "1:11: note: struct here",
                          "1:1: error: worse", "gen.zarn:7: note: made here",
                          "1:21: note: value here"));

  // Without an engine nothing is attached, and nothing is reported.
  messages.clear();
  {
    ZarnInflightDiag diag(
        Q::InflightDiag(mlir::UnknownLoc::get(&context), nullptr, false));
    diag.attachNote(*inBuffer) << "nowhere";
    EXPECT_EQ(diag.getLastLoc(), diag.getPrimaryLoc());
  }
  EXPECT_TRUE(messages.empty());
}

} // namespace
