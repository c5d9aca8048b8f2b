//===- LowerLITTypesTest.cpp - The rules of the LIT type lowering ---------===//
//
// References, packs, origins, traits, queries and struct values through the
// replacer in both domains, and struct types over a hand-made declaration
// table: single-element collapse, alignment, memory-only conditions,
// pointer fields, parameters and the placeholders of recursive structs.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/LowerLITTypes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::LIT;
using Q::Testing::collectErrors;
using Q::Testing::printed;

namespace {

using CoreStructType = Q::BROX::StructType;
using Q::BROX::LIT::StructType;
// The same type can lower differently in the two domains: a trait gives the plain type of types in
// the default one and a value naming its symbols in the other, so an expectation has to fix its
// domain.
constexpr uint64_t kDefault = LowerLITReplacer::kDefaultDomain;
constexpr uint64_t kValue = LowerLITReplacer::kValueDomain;

// Lowers single types and attributes directly through a replacer, without running a pass. The
// module stays empty; the struct declarations come only from the records a test puts in the table.
class LowerLITTypesTest : public Q::Testing::DialectTestFixture {
protected:
  LowerLITTypesTest()
      : b(&context), module(ModuleOp::create(UnknownLoc::get(&context))),
        evaluationContext(*module, symbolTables) {}

  // Each test calls this before it adds records, so the rules have to read the table while
  // lowering; rules that copied it here would see no structs.
  void populate() {
    populateReplacer(decls, replacer, evaluationContext, &context);
  }
  StringAttr S(StringRef text) { return b.getStringAttr(text); }
  Location at(unsigned line) {
    return FileLineColLoc::get(&context, "s.zarn", line, 1);
  }
  StructType structType(StringRef name, ArrayRef<TypedAttr> values = {}) {
    return StructType::get(FlatSymbolRefAttr::get(&context, name), values,
                           TypeSignatureType::get(&context));
  }
  /// Records the struct `name` with `fields`, not memory-only, alignment 1
  /// unless changed through the returned record.
  StructDecl &add(StringRef name, ArrayRef<StructDecl::Field> fields,
                  unsigned line = 1) {
    // The record starts with the two settings under which a struct of one field collapses to that
    // field: not memory-only, and alignment 1. Changing either one on the returned record keeps
    // the struct.
    StructDecl decl(at(line));
    decl.memoryOnly = b.getBoolAttr(false);
    decl.minAlignment = b.getIndexAttr(1);
    decl.fields.assign(fields.begin(), fields.end());
    // The generator gets the struct's own name. It is what a lowering in the value domain refers
    // to.
    decl.generator = FlatSymbolRefAttr::get(&context, name);
    // The record is moved into the table, so the one to return is looked up again; edits to the
    // local would be lost. The check is an EXPECT because ASSERT macros need a function returning
    // void. Callers finish their edits before the next add, so no test relies on a reference
    // outliving a later insertion.
    EXPECT_TRUE(succeeded(decls.add(S(name), std::move(decl))));
    return decls.get(S(name));
  }
  StructDecl::Field field(StringRef name, Type type) { return {S(name), type}; }
  // A failed lowering yields a null type or attribute and reports its reason as a diagnostic,
  // which is why failing cases wrap the call in collectErrors and expect a false result.
  Type lower(Type type, uint64_t domain = kDefault) {
    return replacer.lower(type, domain);
  }
  Attribute lower(Attribute attr, uint64_t domain = kDefault) {
    return replacer.lower(attr, domain);
  }
  Type index() { return b.getIndexType(); }
  // The lowered form of a pointer field: the pointee is replaced by the none type, while the
  // address space and the non-null flag are kept.
  Type opaquePointer(unsigned addressSpace = 0, bool nonNull = false) {
    return PointerType::get(Q::BROX::NoneType::get(&context), addressSpace,
                            nonNull);
  }

  // Members are built in this order and destroyed in reverse. The evaluation context takes the
  // module and the symbol tables, so both must come before it, and the replacer comes last so that
  // it goes before the table and the context its rules were given.
  Builder b;
  OwningOpRef<ModuleOp> module;
  SymbolTableCollection symbolTables;
  SymTabEvaluationContext evaluationContext;
  StructDecls decls;
  LowerLITReplacer replacer;
};

TEST_F(LowerLITTypesTest, ReferencesBecomePointersWithoutTheirOrigin) {
  populate();
  // The two references differ in mutability and origin, and both differences vanish. The trailing
  // 1 is the address space, which survives into the pointer.
  Type viaAny = parseType("!lit.ref<i32, mut #lit.any.origin, 1>");
  Type viaStatic = parseType("!lit.ref<i32, imm #lit.static.origin, 1>");
  Type pointer = PointerType::get(b.getI32Type(), 1u);
  EXPECT_EQ(lower(viaAny), pointer);
  EXPECT_EQ(lower(viaStatic), pointer);
  EXPECT_EQ(lower(viaAny, kValue), pointer);
}

TEST_F(LowerLITTypesTest, ReferencePacksBecomeParameterPackStructs) {
  populate();
  // The cast accepts null, so a failed lowering ends at the assertion below instead of crashing
  // here.
  auto lowered = dyn_cast_if_present<CoreStructType>(
      lower(parseType("!lit.ref.pack<:param_list<type> [i32, i64], imm "
                      "#lit.static.origin>")));
  ASSERT_TRUE(lowered);
  EXPECT_TRUE(lowered.getIsParamPack());
  EXPECT_EQ(lowered.getElementTypes(),
            (SmallVector<Type>{PointerType::get(b.getI32Type(), 0u),
                               PointerType::get(b.getI64Type(), 0u)}));
}

TEST_F(LowerLITTypesTest, OriginsBecomeTheEmptyStruct) {
  populate();
  // Types and attributes are uniqued in the context, so one expected type and value can be
  // compared by plain equality with every result below.
  auto empty =
      CoreStructType::get(&context, ArrayRef<Type>(), false, TypedAttr());
  // The value has the type that origin types themselves lower to, so a lowered origin constant
  // still matches its lowered type.
  auto emptyValue = StructAttr::get(&context, {}, empty);
  for (StringRef text : {"#lit.any.origin : !lit.origin<true>",
                         "#lit.static.origin : !lit.origin<false>",
                         "#lit.comptime.origin : !lit.origin<false>"}) {
    SCOPED_TRACE(text.str());
    EXPECT_EQ(lower(parseAttr(text)), Attribute(emptyValue));
  }
  EXPECT_EQ(lower(parseType("!lit.origin<true>")), Type(empty));
  EXPECT_EQ(lower(OriginSetType::get(&context)), Type(empty));
}

TEST_F(LowerLITTypesTest, TraitsAreTypesOrTraitInstanceValues) {
  populate();
  auto trait = cast<TraitType>(parseType("!lit.trait<@AnyType>"));
  EXPECT_EQ(lower(trait), Type(TypeType::get(&context)));
  EXPECT_EQ(lower(trait, kValue),
            TypeValueType::get(TraitInstanceRefAttr::get(
                &context, trait.getSymbols(), TypeType::get(&context))));
}

TEST_F(LowerLITTypesTest, QueriesBecomeTheirAnswers) {
  populate();
  // A type compared with itself refines itself, so the query has an answer although the module
  // declares nothing.
  TypedAttr source =
      TypeParamAttr::get(&context, index(), index(), TypeType::get(&context));
  auto refined = IsRefinedTypeAttr::get(source, source);
  EXPECT_EQ(
      lower(Attribute(refined)),
      Attribute(context.getLoadedDialect<BROXDialect>()->getScalarBool(true)));
}

TEST_F(LowerLITTypesTest, StructTypesLowerToCoreStructsOrTheirOnlyField) {
  populate();
  add("One", {field("x", index())});
  // Alignment 8 is a property the bare field could not carry, so the struct stays even with one
  // field.
  StructDecl &aligned = add("Aligned", {field("x", index())});
  aligned.minAlignment = b.getIndexAttr(8);
  StructDecl &inMemory = add("InMemory", {field("x", index())});
  inMemory.memoryOnly = b.getBoolAttr(true);
  add("Empty", {});
  add("Two", {field("a", index()), field("b", b.getI32Type())});
  // Both pointees are dropped, Two as well as index, but p keeps address space 1 and its non-null
  // flag.
  add("Pointers",
      {field("p", PointerType::get(structType("Two"), 1u, /*isNonNull=*/true)),
       field("q", PointerType::get(index(), 0u))});

  EXPECT_EQ(lower(structType("One")), index());
  EXPECT_EQ(lower(structType("Aligned")),
            Type(CoreStructType::get(&context, {index()}, b.getBoolAttr(false),
                                     b.getIndexAttr(8))));
  EXPECT_EQ(lower(structType("InMemory")),
            Type(CoreStructType::get(&context, {index()}, b.getBoolAttr(true),
                                     b.getIndexAttr(1))));
  EXPECT_EQ(lower(structType("Empty")),
            Type(CoreStructType::get(&context, ArrayRef<Type>(),
                                     b.getBoolAttr(false), b.getIndexAttr(1))));
  EXPECT_EQ(lower(structType("Two")),
            Type(CoreStructType::get(&context, {index(), b.getI32Type()},
                                     b.getBoolAttr(false), b.getIndexAttr(1))));
  EXPECT_EQ(lower(structType("Pointers")),
            Type(CoreStructType::get(&context,
                                     {opaquePointer(1, true), opaquePointer()},
                                     b.getBoolAttr(false), b.getIndexAttr(1))));
  // A reference to a struct points to its lowered form.
  EXPECT_EQ(lower(RefType::getAnyOrigin(structType("Two"), true)),
            Type(PointerType::get(lower(structType("Two")), 0u)));
}

TEST_F(LowerLITTypesTest, ParametersOfAStructAreSubstituted) {
  populate();
  auto space = ParamDeclAttr::get(S("space"), index());
  // The address space is a reference to the parameter by name. Binding space to 3 in the struct
  // type must turn the field into an opaque pointer in address space 3.
  TypedAttr spaceRef = ParamDeclRefAttr::get(S("space"), index());
  StructDecl &decl =
      add("InSpace",
          {field("p", PointerType::get(&context, index(), spaceRef, false)),
           field("n", index())});
  decl.params = ParamDeclArrayAttr::get(&context, {space});
  EXPECT_EQ(lower(structType("InSpace", {b.getIndexAttr(3)})),
            Type(CoreStructType::get(&context, {opaquePointer(3), index()},
                                     b.getBoolAttr(false), b.getIndexAttr(1))));
}

TEST_F(LowerLITTypesTest, ARecursiveStructGetsOnePlaceholder) {
  populate();
  // The function type takes Node as its argument, so lowering the field next comes back to Node
  // while Node is still being lowered.
  Type callback = GeneratorType::get(
      &context, {}, FuncType::get(&context, {structType("Node")}, {}),
      PogListAttr());
  StructDecl &node =
      add("Node", {field("next", callback), field("n", index())});
  // This flag permits the placeholder; the next test lowers the same fields without setting it and
  // gets an error.
  node.recursiveReference = true;

  Type lowered = lower(structType("Node"));
  ASSERT_TRUE(lowered);
  auto &placeholders = replacer.getRecursiveStructPlaceholders();
  ASSERT_EQ(placeholders.size(), 1u);
  // In the placeholder the callback is an opaque pointer, so it does not mention Node again and is
  // finite.
  EXPECT_EQ(placeholders.lookup(structType("Node")),
            Type(CoreStructType::get(&context, {opaquePointer(), index()},
                                     b.getBoolAttr(false), b.getIndexAttr(1))));
  // The callback's argument is the placeholder: the cycle ends there.
  auto loweredStruct = cast<CoreStructType>(lowered);
  // The outer result is not the placeholder: its first element is still the full function type.
  auto loweredCallback =
      cast<FuncTypeGeneratorType>((*loweredStruct.getElementTypes())[0]);
  EXPECT_EQ(loweredCallback.getBody().getArguments()[0],
            placeholders.lookup(structType("Node")));
}

TEST_F(LowerLITTypesTest, ARecursionWithoutPlaceholderIsReported) {
  populate();
  Type callback = GeneratorType::get(
      &context, {}, FuncType::get(&context, {structType("Node")}, {}),
      PogListAttr());
  add("Node", {field("next", callback), field("n", index())}, 4);
  std::vector<std::string> errors =
      collectErrors(context, [&] { EXPECT_FALSE(lower(structType("Node"))); });
  // Comparing the whole list also checks that the error is reported once, not again at each level
  // on the way out.
  EXPECT_EQ(errors, std::vector<std::string>{
                        "struct has recursive reference to itself"});
}

TEST_F(LowerLITTypesTest, InTheValueDomainAStructNamesItsGenerator) {
  populate();
  auto width = ParamDeclAttr::get(S("width"), index());
  // The only field would make this struct plain index in the default domain. Here the fields play
  // no part: the result keeps the name and the argument 4.
  add("Vec", {field("n", index())}).params =
      ParamDeclArrayAttr::get(&context, {width});
  auto type = lower(structType("Vec", {b.getIndexAttr(4)}), kValue);
  auto value = dyn_cast_if_present<TypeValueType>(type);
  ASSERT_TRUE(value) << printed(type);
  auto ref = dyn_cast<TypeGeneratorRefAttr>(value.getTypeValue());
  ASSERT_TRUE(ref) << printed(value);
  EXPECT_EQ(ref.getSymbol(), decls.get(S("Vec")).generator);
  EXPECT_EQ(ref.getParamValues(), (ArrayRef<TypedAttr>{b.getIndexAttr(4)}));
  EXPECT_EQ(ref.getType(), Type(TypeType::get(&context)));
}

TEST_F(LowerLITTypesTest, StructValuesAndFieldReads) {
  populate();
  add("One", {field("x", index())});
  add("Two", {field("a", index()),
              field("p", PointerType::get(index(), 2u, /*isNonNull=*/true))});
  Type pointer = PointerType::get(index(), 2u, /*isNonNull=*/true);
  // A parameter reference has no known value, so the cast of the pointer remains visible as an
  // operator in the result.
  TypedAttr pointerValue = ParamDeclRefAttr::get(S("p"), pointer);

  auto one = LITStructAttr::get(&context, {{S("x"), b.getIndexAttr(5)}},
                                structType("One"));
  EXPECT_EQ(lower(Attribute(one)), Attribute(b.getIndexAttr(5)));
  // One lowers to its field, so its value is already 5 and reading x has nothing left to extract.
  auto readOne = LIT::StructExtractAttr::get(one, S("x"), index());
  EXPECT_EQ(lower(Attribute(readOne)), Attribute(b.getIndexAttr(5)));

  auto two = LITStructAttr::get(
      &context, {{S("a"), b.getIndexAttr(1)}, {S("p"), pointerValue}},
      structType("Two"));
  auto lowered = dyn_cast_if_present<StructAttr>(lower(Attribute(two)));
  ASSERT_TRUE(lowered);
  ASSERT_EQ(lowered.getElements().size(), 2u);
  EXPECT_EQ(lowered.getElements()[0], b.getIndexAttr(1));
  // The lowered struct type holds an opaque pointer at this position, so the element is cast to
  // match it, in address space 2 and still non-null.
  EXPECT_EQ(lowered.getElements()[1],
            ParamOperatorAttr::get(&context, POC::ptr_bitcast, {pointerValue},
                                   opaquePointer(2, true)));

  // One value for a struct of two declared fields: the count is checked against the record, and
  // the lowering returns null.
  auto short_ = LITStructAttr::get(&context, {{S("a"), b.getIndexAttr(1)}},
                                   structType("Two"));
  std::vector<std::string> errors =
      collectErrors(context, [&] { EXPECT_FALSE(lower(Attribute(short_))); });
  EXPECT_EQ(errors, std::vector<std::string>{
                        "struct value has 1 fields but 'Two' declares 2"});
  // The value read from is complete, so the unknown name is the only cause of failure.
  auto unknownField = LIT::StructExtractAttr::get(two, S("zz"), index());
  errors = collectErrors(context,
                         [&] { EXPECT_FALSE(lower(Attribute(unknownField))); });
  EXPECT_EQ(errors, std::vector<std::string>{"struct 'Two' has no field 'zz'"});
}

TEST_F(LowerLITTypesTest, ParamTypesBecomeTypeValuesOnlyInTheValueDomain) {
  populate();
  TypedAttr t = ParamDeclRefAttr::get(S("T"), TypeType::get(&context));
  Type param = ParamType::get(t);
  // Makes sure the type is still an unresolved parameter; otherwise the two checks below would
  // exercise another rule.
  ASSERT_TRUE(isa<ParamType>(param));
  EXPECT_EQ(lower(param), param);
  EXPECT_EQ(lower(param, kValue), TypeValueType::get(t));
}

} // namespace
