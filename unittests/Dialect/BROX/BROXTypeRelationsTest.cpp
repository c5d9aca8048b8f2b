//===- BROXTypeRelationsTest.cpp - Type values, casts, traits, witnesses --===//
//
// The folding builders of type values, casts, conformance queries and
// witness lookups, their rebuilds after a substitution, the decision of a
// conformance against a struct declaration and the lookup of a witness in a
// conformance. Declarations are struct generators holding their
// conformances and witnesses.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OpDefinition.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::BROX;

namespace {

class BROXTypeRelationsTest : public Q::Testing::DialectTestFixture {
protected:
  BROXTypeRelationsTest() : b(&context) {
    module = ModuleOp::create(b.getUnknownLoc());
    b.setInsertionPointToEnd(module->getBody());
  }

  Type meta() { return TypeType::get(&context); }
  Type nonStruct() { return NonStructTypeType::get(&context); }
  Type boolType() { return SIMDType::getScalarBoolType(&context); }
  Type listOf(Type element) { return ParamListType::get(&context, element); }
  TypedAttr ref(StringRef name, Type type) {
    return ParamDeclRefAttr::get(&context, b.getStringAttr(name), type);
  }
  /// A type value exactly as stored.
  TypedAttr typeValue(Type type, Type metatype = {}) {
    return TypeParamAttr::get(&context, type, type,
                              metatype ? metatype : meta());
  }
  TypedAttr list(ArrayRef<TypedAttr> values, Type element) {
    return ParamListAttr::get(&context, values,
                              cast<ParamListType>(listOf(element)));
  }
  TypedAttr boolean(bool value) {
    return SIMDAttr::getScalarBool(&context, value);
  }
  TraitSymbolAttr trait(StringRef name) {
    return TraitSymbolAttr::get(FlatSymbolRefAttr::get(&context, name));
  }
  /// The type value of a trait whose symbols are `symbols`.
  TypedAttr traitValue(ArrayRef<TraitSymbolAttr> symbols) {
    TypedAttr traits = TraitInstanceRefAttr::get(&context, symbols, meta());
    return typeValue(TypeValueType::getFromBytecode(traits));
  }
  /// A type canonically equal to `List<ParamType(m)>` but not identical to
  /// it: its element names `m` through an alias.
  std::pair<Type, Type> canonicallyEqualTypes() {
    TypedAttr m = ref("m", meta());
    Type plain = listOf(ParamType::get(&context, m));
    Type sugared = listOf(
        ParamType::get(&context, SugarAttr::getAlias(ref("n", meta()), m)));
    return {plain, sugared};
  }

  StructGeneratorOp
  structWith(ArrayRef<std::pair<TraitSymbolAttr, TypedAttr>> conformances) {
    auto op = StructGeneratorOp::create(
        b, b.getUnknownLoc(), "S", {},
        StructInstanceType::get(&context, b.getStringAttr("S"), {}, {}, {},
                                b.getBoolAttr(false)),
        meta());
    OpBuilder inBody = OpBuilder::atBlockEnd(&op.getBody().emplaceBlock());
    for (auto [symbol, proposition] : conformances)
      ConformanceOp::create(inBody, b.getUnknownLoc(), symbol,
                            TraitSymbolArrayAttr::get(&context, {}),
                            ConstraintAttr::get(proposition, b.getUnknownLoc(),
                                                b.getStringAttr("m")))
          .getBody()
          .emplaceBlock();
    return op;
  }

  Operation *
  conformanceWith(ArrayRef<std::pair<StringRef, TypedAttr>> witnesses) {
    auto conformance =
        ConformanceOp::create(b, b.getUnknownLoc(), trait("Tr"),
                              TraitSymbolArrayAttr::get(&context, {}));
    OpBuilder inBody =
        OpBuilder::atBlockEnd(&conformance.getBody().emplaceBlock());
    for (auto [name, value] : witnesses)
      WitnessOp::create(inBody, b.getUnknownLoc(), b.getStringAttr(name),
                        value);
    return conformance;
  }

  OpBuilder b;
  OwningOpRef<ModuleOp> module;
};

/// The operands of `value` as an "and" expression; empty otherwise.
SmallVector<TypedAttr> conjuncts(TypedAttr value) {
  if (ParamOperatorAttr expr = dyn_castPE(POC::and_, value))
    return SmallVector<TypedAttr>(expr.getOperands());
  return {};
}

TEST_F(BROXTypeRelationsTest, TypeValuesOfParameterValuesFold) {
  auto [plain, sugared] = canonicallyEqualTypes();
  TypedAttr t = ref("T", meta());
  Type paramT = ParamType::getFromBytecode(t);
  // A wrapped parameter value of exactly the asked type is that value.
  EXPECT_EQ(TypeParamAttr::get(paramT, meta()), t);
  // Of a canonically equal type it is rebound to the asked one.
  TypedAttr x = ref("x", sugared);
  TypedAttr rebound = TypeParamAttr::get(ParamType::getFromBytecode(x), plain);
  // (The construction of "rebind" retypes a reference in place.)
  EXPECT_EQ(rebound, getRebind(x, plain));
  EXPECT_NE(rebound, x);
  EXPECT_EQ(rebound.getType(), plain);
  // Of an unrelated type it stays a type value.
  TypedAttr n = ref("n", b.getIndexType());
  TypedAttr kept = TypeParamAttr::get(ParamType::getFromBytecode(n), meta());
  ASSERT_TRUE(isa<TypeParamAttr>(kept));
  EXPECT_EQ(cast<TypeParamAttr>(kept).getType(), meta());
  // The type value of a type value loses its inner wrapping.
  Type wrapped = TypeValueType::getFromBytecode(
      SugarAttr::getAlias(ref("A", meta()), typeValue(b.getI32Type())));
  auto unwrapped = dyn_cast<TypeParamAttr>(
      TypeParamAttr::get(wrapped, b.getI64Type(), meta()));
  ASSERT_TRUE(unwrapped);
  EXPECT_EQ(unwrapped.getTypeValue(), b.getI32Type());
  EXPECT_EQ(unwrapped.getMlirType(), b.getI64Type());
  // The bytecode reader's builder keeps what was stored.
  EXPECT_TRUE(isa_and_present<TypeParamAttr>(
      TypeParamAttr::getFromBytecode(paramT, paramT, meta())));
  // A rebuild after a substitution folds as the builder does.
  auto stored = cast<TypeParamAttr>(
      TypeParamAttr::getFromBytecode(paramT, paramT, meta()));
  EXPECT_EQ(stored.replaceImmediateSubElements({}, {paramT, paramT, meta()}),
            t);
}

TEST_F(BROXTypeRelationsTest, CastsFoldAndCollapse) {
  TypedAttr x = ref("x", nonStruct());
  TypedAttr up = UpcastAttr::get(&context, meta(), x);
  TypedAttr down = DowncastAttr::get(&context, nonStruct(), ref("y", meta()));
  Type i64 = b.getI64Type();
  struct Case {
    const char *name;
    TypedAttr result;
    TypedAttr expected;
  } cases[] = {
      {"upcast to the own type", UpcastAttr::get(nonStruct(), x), x},
      {"upcast of an upcast", UpcastAttr::get(i64, up),
       UpcastAttr::get(&context, i64, x)},
      {"downcast of an upcast", DowncastAttr::get(i64, up),
       DowncastAttr::get(&context, i64, x)},
      {"downcast of an upcast back to the input's type",
       DowncastAttr::get(nonStruct(), up), x},
      {"upcast of a downcast stays", UpcastAttr::get(i64, down),
       UpcastAttr::get(&context, i64, down)},
      {"upcast of a type value retypes it",
       UpcastAttr::get(meta(), typeValue(b.getI32Type(), nonStruct())),
       typeValue(b.getI32Type())},
      {"downcast of a type value stays",
       DowncastAttr::get(nonStruct(), typeValue(b.getI32Type())),
       DowncastAttr::get(&context, nonStruct(), typeValue(b.getI32Type()))},
      {"upcast of a literal list casts each element",
       UpcastAttr::get(
           listOf(meta()),
           list({x, typeValue(b.getI8Type(), nonStruct())}, nonStruct())),
       list({up, typeValue(b.getI8Type())}, meta())},
      {"strip peels one upcast",
       UpcastAttr::strip(UpcastAttr::get(&context, i64, up)), up},
      {"strip leaves a downcast", UpcastAttr::strip(down), down},
      {"downcast strip peels one downcast", DowncastAttr::strip(down),
       ref("y", meta())},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.result, c.expected) << c.name;
  // Rebuilds follow the same rules.
  auto upcast = cast<UpcastAttr>(up);
  EXPECT_EQ(upcast.replaceImmediateSubElements({ref("z", meta())}, {meta()}),
            ref("z", meta()));
  EXPECT_EQ(upcast.replaceImmediateSubElements({up}, {i64}),
            UpcastAttr::get(&context, i64, x));
}

TEST_F(BROXTypeRelationsTest, ConformanceOfListsIsAConjunction) {
  TypedAttr tr = ref("Tr", meta());
  TypedAttr a = typeValue(b.getI32Type()), c = typeValue(b.getI64Type());
  auto query = [&](TypedAttr value) {
    return TypeConformsToTraitAttr::get(&context, value, tr);
  };
  TypedAttr listRef = ref("Ts", listOf(meta()));
  TypedAttr upcastRef = UpcastAttr::get(&context, listOf(nonStruct()), listRef);
  struct Case {
    const char *name;
    TypedAttr tested;
    TypedAttr expected;                  // null: an "and" of `conjuncts`
    SmallVector<TypedAttr> conjunctions; // the expected operands
  } cases[] = {
      {"empty list", list({}, meta()), boolean(true), {}},
      {"one element", list({a}, meta()), query(a), {}},
      {"two elements", list({a, c}, meta()), {}, {query(a), query(c)}},
      {"through an upcast",
       UpcastAttr::get(&context, listOf(nonStruct()), list({a, c}, meta())),
       {},
       {query(a), query(c)}},
      {"a list reference", listRef, query(listRef), {}},
      {"an upcast reference stays as written", upcastRef, query(upcastRef), {}},
  };
  for (const Case &c : cases) {
    TypedAttr result = TypeConformsToTraitAttr::get(c.tested, tr);
    EXPECT_EQ(result.getType(), boolType()) << c.name;
    if (c.expected) {
      EXPECT_EQ(result, c.expected) << c.name;
      continue;
    }
    SmallVector<TypedAttr> operands = conjuncts(result);
    EXPECT_EQ(operands.size(), c.conjunctions.size()) << c.name;
    for (TypedAttr operand : c.conjunctions)
      EXPECT_TRUE(llvm::is_contained(operands, operand)) << c.name;
  }
  // The checked builder checks nothing; a rebuild folds like the builder.
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_EQ(TypeConformsToTraitAttr::getChecked(
                            emitError, list({}, meta()), tr),
                        boolean(true));
            }),
            "");
  auto plain = cast<TypeConformsToTraitAttr>(query(a));
  EXPECT_EQ(plain.replaceImmediateSubElements({list({}, meta()), tr}, {}),
            boolean(true));
  EXPECT_EQ(conjuncts(cast<TypedAttr>(plain.replaceImmediateSubElements(
                          {list({a, c}, meta()), tr}, {})))
                .size(),
            2u);
}

TEST_F(BROXTypeRelationsTest, ConformanceIsDecidedAgainstTheDeclaration) {
  TypedAttr p = ref("P", boolType()), q = ref("Q", boolType());
  StructGeneratorOp decl = structWith(
      {{trait("A"), p}, {trait("B"), q}, {trait("C"), boolean(true)}});
  auto iface = cast<StructDeclInterface>(decl.getOperation());
  ParamDeclAttr pDecl = ParamDeclAttr::get(b.getStringAttr("P"), boolType());
  auto decide = [&](TypedAttr traitType,
                    ArrayRef<TypedAttr> bound) -> std::optional<TypedAttr> {
    ParameterEvaluator evaluator(
        bound.empty() ? ArrayRef<ParamDeclAttr>() : ArrayRef(pDecl), bound);
    auto query = cast<TypeConformsToTraitAttr>(TypeConformsToTraitAttr::get(
        &context, typeValue(b.getI32Type()), traitType));
    return query.simplify(iface, evaluator);
  };
  // A trait that is no trait type value stays open.
  EXPECT_EQ(decide(ref("Tr", meta()), {}), std::nullopt);
  // No symbols at all: every type conforms.
  EXPECT_EQ(decide(traitValue({}), {}), boolean(true));
  // A missing conformance decides at once, whatever comes after it.
  EXPECT_EQ(decide(traitValue({trait("A"), trait("Missing"), trait("B")}), {}),
            boolean(false));
  // The constraints of the conformances, with the bindings substituted.
  EXPECT_EQ(decide(traitValue({trait("A"), trait("C")}), {boolean(true)}),
            boolean(true));
  EXPECT_EQ(decide(traitValue({trait("A"), trait("B")}), {boolean(true)}), q);
  SmallVector<TypedAttr> open =
      conjuncts(*decide(traitValue({trait("A"), trait("B")}), {}));
  EXPECT_EQ(open.size(), 2u);
  EXPECT_TRUE(llvm::is_contained(open, p) && llvm::is_contained(open, q));
  // The symbols come from the trait type value, under sugar too.
  auto query = cast<TypeConformsToTraitAttr>(TypeConformsToTraitAttr::get(
      &context, typeValue(b.getI32Type()),
      SugarAttr::getAlias(ref("X", meta()), traitValue({trait("A")}))));
  ASSERT_TRUE(query.getTraitSymbols());
  EXPECT_EQ(*query.getTraitSymbols(), ArrayRef<TraitSymbolAttr>{trait("A")});
}

TEST_F(BROXTypeRelationsTest, WitnessesAreFoundInTheConformance) {
  Type index = b.getIndexType();
  auto [plain, sugared] = canonicallyEqualTypes();
  TypedAttr n = ref("N", index);
  Operation *conformance = conformanceWith({
      {"other", b.getIndexAttr(0)},
      {"copy", typeValue(b.getI8Type())},
      {"copy.#lit#", b.getIndexAttr(7)},
      {"copy", b.getIndexAttr(8)},
      {"size", n},
      {"each", ref("xs", sugared)},
  });
  auto lookup = [&](StringRef name, Type type) {
    return cast<GetWitnessAttr>(GetWitnessAttr::get(
        &context, ref("T", meta()), trait("Tr"), b.getStringAttr(name), type));
  };
  // The first entry of the name or its literal form whose type matches.
  EXPECT_EQ(lookup("copy", index).simplify(conformance, nullptr),
            b.getIndexAttr(7));
  EXPECT_EQ(lookup("copy", meta()).simplify(conformance, nullptr),
            typeValue(b.getI8Type()));
  EXPECT_EQ(lookup("missing", index).simplify(conformance, nullptr),
            std::nullopt);
  EXPECT_EQ(lookup("copy", b.getI1Type()).simplify(conformance, nullptr),
            std::nullopt);
  // A literal suffix alone does not match a longer name.
  EXPECT_EQ(lookup("cop", index).simplify(conformance, nullptr), std::nullopt);
  // With an evaluator the bindings are substituted into the entry.
  ParameterEvaluator evaluator(
      ArrayRef<ParamDeclAttr>{ParamDeclAttr::get(b.getStringAttr("N"), index)},
      ArrayRef<TypedAttr>{b.getIndexAttr(3)});
  EXPECT_EQ(lookup("size", index).simplify(conformance, &evaluator),
            b.getIndexAttr(3));
  // An entry of a canonically equal type is rebound to the asked type.
  std::optional<TypedAttr> each =
      lookup("each", plain).simplify(conformance, nullptr);
  ASSERT_TRUE(each && *each);
  EXPECT_EQ((*each).getType(), plain);
  EXPECT_EQ(*each, getRebind(ref("xs", sugared), plain));
}

TEST_F(BROXTypeRelationsTest, WitnessLookupsPeelCasts) {
  TypedAttr t = ref("T", nonStruct());
  TypedAttr up = UpcastAttr::get(&context, meta(), t);
  TypedAttr downOfUp = DowncastAttr::get(&context, nonStruct(), up);
  StringAttr name = b.getStringAttr("w");
  auto stored = [&](TypedAttr value) {
    return cast<GetWitnessAttr>(
               GetWitnessAttr::get(value, trait("Tr"), name, b.getIndexType()))
        .getTypeValue();
  };
  EXPECT_EQ(stored(up), t);
  EXPECT_EQ(stored(DowncastAttr::get(&context, nonStruct(), t)), t);
  // One upcast, then one downcast: a downcast over an upcast keeps the upcast.
  EXPECT_EQ(stored(downOfUp), up);
  auto lookup = cast<GetWitnessAttr>(
      GetWitnessAttr::get(t, trait("Tr"), name, b.getIndexType()));
  auto rebuilt = cast<GetWitnessAttr>(lookup.replaceImmediateSubElements(
      {up, trait("Tr"), name}, {b.getIndexType()}));
  EXPECT_EQ(rebuilt.getTypeValue(), t);
}

TEST_F(BROXTypeRelationsTest, ReferencesOrderWithinTheirKind) {
  Type index = b.getIndexType();
  auto byName = [&](StringRef l, StringRef r, Type lt, Type rt) {
    return cast<ParamDeclRefAttr>(ref(l, lt)).isLessThan(ref(r, rt));
  };
  EXPECT_TRUE(byName("T", "T2", index, index));
  EXPECT_TRUE(byName("T2", "U", index, index));
  EXPECT_FALSE(byName("U", "T2", index, index));
  // Unsigned bytes: a byte above 0x7f orders after ASCII.
  EXPECT_TRUE(byName("a", "\xc3\xa9", index, index));
  // One name, two types: unordered both ways.
  EXPECT_FALSE(byName("x", "x", index, meta()));
  EXPECT_FALSE(byName("x", "x", meta(), index));
  auto byPosition = [&](size_t ld, size_t li, size_t rd, size_t ri) {
    return cast<ParamIndexRefAttr>(ParamIndexRefAttr::get(ld, li, index))
        .isLessThan(ParamIndexRefAttr::get(rd, ri, meta()));
  };
  EXPECT_TRUE(byPosition(0, 5, 1, 0));
  EXPECT_FALSE(byPosition(1, 0, 0, 5));
  EXPECT_TRUE(byPosition(0, 2, 0, 10));
  EXPECT_FALSE(byPosition(0, 2, 0, 2));
  // The total order of parameter values follows them.
  EXPECT_TRUE(ParameterAttr::compare(ref("T", index), ref("U", index)));
  EXPECT_TRUE(ParameterAttr::compare(ParamIndexRefAttr::get(0, 9, index),
                                     ParamIndexRefAttr::get(1, 0, index)));
}

TEST_F(BROXTypeRelationsTest, PlaceholdersAndTheirText) {
  struct Case {
    const char *text;
    TypedAttr expected;
    const char *printed;
  } cases[] = {
      {"#brox.unknown", UnknownAttr::get(mlir::NoneType::get(&context)),
       "#brox.unknown"},
      {"#brox.singleton : index", SingletonAttr::get(b.getIndexType()),
       "#brox.singleton : index"},
      {"#brox.unbound : !brox.type", UnboundAttr::get(meta()),
       "#brox.unbound : !brox.type"},
      {"#brox.none", NoneAttr::get(&context), "#brox.none : !brox.none"},
      {"#brox.extension<T, []> : !brox.type",
       ExtensionAttr::get(&context, meta(), ref("T", meta()), {}),
       "#brox.extension<T, []> : !brox.type"},
  };
  for (const Case &c : cases) {
    Attribute attr = parseAttr(c.text);
    EXPECT_EQ(attr, c.expected) << c.text;
    EXPECT_EQ(Q::Testing::printed(attr), c.printed) << c.text;
    EXPECT_EQ(parseAttr(Q::Testing::printed(attr)), attr) << c.text;
  }
  EXPECT_TRUE(cast<ParameterAttr>(UnknownAttr::get(meta())).isConstant());
  EXPECT_FALSE(cast<ParameterAttr>(UnknownAttr::get(ParamType::getFromBytecode(
                                       ref("T", meta()))))
                   .isConstant());
}

TEST_F(BROXTypeRelationsTest, BuildersTakeTheirContextFromTheirParts) {
  Type index = b.getIndexType();
  StringAttr name = b.getStringAttr("T");
  EXPECT_EQ(ParamIndexRefAttr::get(3, index),
            ParamIndexRefAttr::get(&context, 0, 3, index));
  EXPECT_EQ(ParamIndexRefAttr::get(2, 3, index),
            ParamIndexRefAttr::get(&context, 2, 3, index));
  EXPECT_EQ(UnboundAttr::get(index), UnboundAttr::get(&context, index));
  EXPECT_EQ(UnknownAttr::get(index), UnknownAttr::get(&context, index));
  EXPECT_EQ(SingletonAttr::get(index), SingletonAttr::get(&context, index));
  EXPECT_EQ(
      IsRefinedTypeAttr::get(ref("S", meta()), ref("T", meta())),
      IsRefinedTypeAttr::get(&context, ref("S", meta()), ref("T", meta())));
  EXPECT_EQ(
      TraitSymbolAttr::get(FlatSymbolRefAttr::get(&context, "A")),
      TraitSymbolAttr::get(&context, FlatSymbolRefAttr::get(&context, "A")));
  // The size builder with a context and an index type folds as the other.
  TypedAttr two = list({b.getIndexAttr(1), b.getIndexAttr(2)}, index);
  EXPECT_EQ(ParamListSizeAttr::get(&context, b.getIndexType(), two),
            b.getIndexAttr(2));
  // Names are uniqued strings: equal declarations are one attribute.
  EXPECT_EQ(ParamDeclAttr::get(&context, name, index),
            ParamDeclAttr::get(StringRef("T"), index));
  // The type of an extension is part of its key, and comes first.
  TypedAttr anchor = ref("A", meta());
  auto ext = cast<ExtensionAttr>(
      ExtensionAttr::get(&context, meta(), anchor, {ref("E", meta())}));
  EXPECT_NE(Attribute(ext), ExtensionAttr::get(&context, nonStruct(), anchor,
                                               {ref("E", meta())}));
  SmallVector<Type> types;
  SmallVector<Attribute> attrs;
  ext.walkImmediateSubElements([&](Attribute a) { attrs.push_back(a); },
                               [&](Type t) { types.push_back(t); });
  EXPECT_EQ(types, SmallVector<Type>{meta()});
  EXPECT_EQ(attrs, (SmallVector<Attribute>{anchor, ref("E", meta())}));
  // An array of declarations consumes one entry per declaration.
  ParamDeclAttr a = ParamDeclAttr::get(StringRef("a"), index);
  ParamDeclAttr c = ParamDeclAttr::get(StringRef("c"), index);
  auto decls = ParamDeclArrayAttr::get(&context, {a, a});
  EXPECT_EQ(decls.replaceImmediateSubElements({c, a}, {}),
            ParamDeclArrayAttr::get(&context, {c, a}));
}

} // namespace
