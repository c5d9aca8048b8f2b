//===- StructDeclOpsTest.cpp - Struct declarations ------------------------===//
//
// Builders, the answers of the struct declaration, declaration, generator,
// export and symbol interfaces, the properties protocol and its bytecode
// (with every truncation and a table of damaged fields) of
// brox.struct.generator, brox.struct.instance, brox.conformance and
// brox.witness.
//
//===----------------------------------------------------------------------===//

#include "BROXOpsTestSupport.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "IR/Support/BytecodeReading.h"
#include "TestUtils/TableBytecodeReader.h"
#include "TestUtils/TableBytecodeWriter.h"

#include "mlir/Bytecode/BytecodeWriter.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Testing::BROXOpsTest;

namespace {

// Fixture with an empty module that `b` appends to, so an op created with `b` lands at the
// module's top level in creation order. Nested ops need a builder of their own, as in
// `conformanceIn`. Tests that parse text hold the result in a separate `parsed` module and leave
// this one empty.
class StructDeclOpsTest : public BROXOpsTest {
protected:
  // `context` comes from the base class, so it exists before `b` is initialised from it. The
  // module is made in the body because it takes its location from `b`.
  StructDeclOpsTest() : b(&context) {
    module = ModuleOp::create(b.getUnknownLoc());
    // Gives `b` a place to insert. Without it the created ops would have no parent block, the
    // module would not own them, and verifying the module would not reach them.
    b.setInsertionPointToEnd(module->getBody());
  }

  Type typeType() { return TypeType::get(&context); }
  // The attribute's own type is `!brox.type`, whichever type it carries. Field queries that ask
  // for `typeType()` therefore hand it back as it is, while another asked type can lead to a
  // rebind.
  TypedAttr typeValue(Type type) {
    return TypeParamAttr::get(&context, type, type, typeType());
  }
  StructDefFieldAttr field(StringRef name, TypedAttr value) {
    return StructDefFieldAttr::get(&context, b.getStringAttr(name), value);
  }
  // The name is fixed to "S", so two types made here differ only through their fields.
  // `structType({})` is thus the same type at each call, because types are uniqued in the context.
  Type structType(ArrayRef<StructDefFieldAttr> fields) {
    return StructInstanceType::get(&context, b.getStringAttr("S"), {}, {},
                                   fields, b.getBoolAttr(false));
  }
  ParamDeclAttr decl(StringRef name, Type type) {
    return ParamDeclAttr::get(b.getStringAttr(name), type);
  }
  // Only a reference is built. No op in the module declares the trait, and verification in the
  // builder test succeeds all the same.
  TraitSymbolAttr trait(StringRef name) {
    return TraitSymbolAttr::get(FlatSymbolRefAttr::get(&context, name));
  }
  TraitSymbolArrayAttr noParents() {
    return TraitSymbolArrayAttr::get(&context, {});
  }
  /// A struct generator with a body block, the fields of `valueDomainType`
  /// and the parameters `params`.
  StructGeneratorOp generator(Type valueDomainType,
                              ArrayRef<ParamDeclAttr> params = {}) {
    // The symbol is "S" at each call. A test that calls this twice puts two ops with one name into
    // the module, which symbol table verification rejects, so such a test must not verify the
    // module.
    auto op = StructGeneratorOp::create(b, b.getUnknownLoc(), "S", params,
                                        valueDomainType, typeType());
    // `create` leaves the region without a block. Callers that use `getBody().front()` depend on
    // this one.
    op.getBody().emplaceBlock();
    return op;
  }
  // Appends to the end of `block`, so successive calls keep their order, which the first-match
  // test of `lookupConformance` relies on. The local builder leaves the insertion point of `b` at
  // the module's end.
  ConformanceOp conformanceIn(Block &block, TraitSymbolAttr traitSymbol) {
    OpBuilder inBlock = OpBuilder::atBlockEnd(&block);
    auto op = ConformanceOp::create(inBlock, b.getUnknownLoc(), traitSymbol,
                                    noParents());
    op.getBody().emplaceBlock();
    return op;
  }

  OpBuilder b;
  // Owns the ops built through `b`. As a member of the derived class it is destroyed before the
  // base's `context`, which its ops, types and attributes still need while they are torn down.
  OwningOpRef<ModuleOp> module;
};

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

TEST_F(StructDeclOpsTest, BuildersStoreTheirArgumentsAndAddAnEmptyBody) {
  Type value = structType({field("a", typeValue(b.getI32Type()))});
  // The meta type is a string type here, unlike the `typeType()` that the `generator` helper
  // passes, so the getter check below cannot be met by a fixed `!brox.type`.
  auto gen = StructGeneratorOp::create(b, b.getUnknownLoc(), "G",
                                       {decl("n", b.getIndexType())}, value,
                                       StringType::get(&context));
  EXPECT_EQ(gen.getSymName(), "G");
  EXPECT_EQ(gen.getInputParams(),
            ArrayRef<ParamDeclAttr>{decl("n", b.getIndexType())});
  EXPECT_EQ(gen.getValueDomainType(), value);
  EXPECT_EQ(gen.getMetaType(), StringType::get(&context));
  // The caller adds the body's block.
  EXPECT_TRUE(gen.getBody().empty());
  gen.getBody().emplaceBlock();
  // A struct type of the same name without fields, so the setter's effect shows in the type
  // comparison.
  Type other = structType({});
  gen.setValueDomainType(other);
  EXPECT_EQ(gen.getValueDomainType(), other);

  auto instance =
      StructInstanceOp::create(b, b.getUnknownLoc(), "I", value, typeType());
  EXPECT_EQ(instance.getSymName(), "I");
  EXPECT_EQ(instance.getValueDomainType(), value);
  // An instance takes no parameter list in its builder, yet the accessor still exists and answers
  // with an empty list.
  EXPECT_TRUE(instance.getInputParams().empty());
  EXPECT_TRUE(instance.getBody().empty());
  instance.getBody().emplaceBlock();

  // Without a constraint the conformance always holds, at no location.
  auto conformance =
      ConformanceOp::create(b, b.getUnknownLoc(), trait("T"),
                            TraitSymbolArrayAttr::get(&context, {trait("P")}));
  ConstraintAttr constraint = conformance.getConstraint();
  // The cast to `TypedAttr` gives both sides of the comparison one static type. The attributes are
  // uniqued, so equality here means the same stored value.
  EXPECT_EQ(constraint.getProposition(),
            TypedAttr(SIMDAttr::getScalarBool(&context, true)));
  EXPECT_EQ(constraint.getLoc(), LocationAttr(UnknownLoc::get(&context)));
  EXPECT_FALSE(constraint.getMessage());
  EXPECT_EQ(conformance.getTraitSymbol(), trait("T"));
  EXPECT_EQ(conformance.getImmediateParents().getValue(),
            ArrayRef<TraitSymbolAttr>{trait("P")});
  // The proposition is false, yet the module still has to verify at the end of the test: a
  // constraint that does not hold is no structural error.
  ConstraintAttr given = ConstraintAttr::get(
      SIMDAttr::getScalarBool(&context, false),
      FileLineColLoc::get(&context, "c.zarn", 3, 4), b.getStringAttr("never"));
  auto withConstraint = ConformanceOp::create(b, b.getUnknownLoc(), trait("U"),
                                              noParents(), given);
  EXPECT_EQ(withConstraint.getConstraint(), given);
  withConstraint.getBody().emplaceBlock();

  // The witness needs a conformance as its parent, so it is created through a builder inside this
  // block and not through `b`.
  Block &table = conformance.getBody().emplaceBlock();
  OpBuilder inTable = OpBuilder::atBlockEnd(&table);
  auto witness = WitnessOp::create(inTable, b.getUnknownLoc(),
                                   b.getStringAttr("size"), b.getIndexAttr(8));
  EXPECT_EQ(witness.getSymName(), "size");
  EXPECT_EQ(witness.getValue(), TypedAttr(b.getIndexAttr(8)));
  witness.setSymName("len");
  EXPECT_EQ(witness.getSymNameAttr(), b.getStringAttr("len"));

  // Checks two things at once: verification succeeds, and it emits no diagnostic while doing so.
  // All the ops built above, including the renamed witness, are covered by this one call.
  std::vector<std::string> errors = Q::Testing::collectErrors(
      context, [&] { EXPECT_TRUE(succeeded(verify(*module))); });
  // `errors.front()` is evaluated only when the expectation fails, that is when the list has an
  // element, so an empty list is never indexed.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

//===----------------------------------------------------------------------===//
// Interfaces
//===----------------------------------------------------------------------===//

TEST_F(StructDeclOpsTest, FieldQueriesReadTheValueDomainStruct) {
  Type i32 = b.getI32Type();
  // Two distinct values, so that the answer for "a" shows which of its two entries was found: `a`
  // is at index 0 and `bValue` at index 2.
  TypedAttr a = typeValue(i32), bValue = typeValue(b.getI8Type());
  // A name given twice (which the verifier rejects): lookups find the first.
  StructGeneratorOp op = generator(
      structType({field("a", a), field("b", bValue), field("a", bValue)}),
      {decl("T", typeType())});
  auto iface = cast<StructDeclInterface>(op.getOperation());

  EXPECT_EQ(iface.findFieldIndex("a"), std::optional<unsigned>(0));
  EXPECT_EQ(iface.findFieldIndex("b"), std::optional<unsigned>(1));
  // Names are matched with case: "A" is not "a".
  EXPECT_EQ(iface.findFieldIndex("A"), std::nullopt);
  // The stored value has type `!brox.type`, but the query asks with i32 and still gets it back
  // unchanged. The list query further down differs, as it rebinds values to the asked type.
  EXPECT_EQ(iface.getFieldType("a", i32), a);
  // An unknown name gives a null attribute, so a caller has to test the result before using it.
  EXPECT_EQ(iface.getFieldType("c", typeType()), TypedAttr());
  EXPECT_EQ(iface.getInputParams(),
            ArrayRef<ParamDeclAttr>{decl("T", typeType())});

  // Both lists are appended to.
  SmallVector<StringAttr> names = {b.getStringAttr("kept")};
  // The list keeps the declared order and the repeated name: after "kept" come "a", "b", "a". A
  // caller that wants only these names must pass an empty list.
  iface.getFieldNames(names);
  EXPECT_EQ(names, (SmallVector<StringAttr>{
                       b.getStringAttr("kept"), b.getStringAttr("a"),
                       b.getStringAttr("b"), b.getStringAttr("a")}));
  SmallVector<TypedAttr> same = {b.getIndexAttr(1)};
  // The asked type is the type the values already have, so they are appended as stored, with no
  // rebind around them.
  iface.getFieldTypes(same, typeType());
  EXPECT_EQ(same,
            (SmallVector<TypedAttr>{b.getIndexAttr(1), a, bValue, bValue}));
  // Values of another type come back rebound to the asked type.
  Type asked = ParamType::get(ParamDeclRefAttr::get("M", typeType()));
  // The list starts empty, so the size check below counts exactly the three fields, the repeated
  // one included.
  SmallVector<TypedAttr> rebound;
  iface.getFieldTypes(rebound, asked);
  ASSERT_EQ(rebound.size(), 3u);
  EXPECT_EQ(rebound[0], getRebind(a, asked));
  EXPECT_EQ(rebound[0].getType(), asked);
  // The rebind is an attribute of its own. Code that compares field values by identity has to ask
  // with the type the value has, or expect a different attribute.
  EXPECT_NE(rebound[0], a);
}

TEST_F(StructDeclOpsTest, FieldQueriesOfAnotherValueTypeAnswerNothing) {
  // Unverified declarations whose value-domain type is no struct instance
  // type, or has no fields, answer as a struct without fields.
  for (Type value : {Type(b.getI32Type()), structType({})}) {
    SCOPED_TRACE(Q::Testing::printed(value));
    // Each round adds another generator named "S" to the module. Nothing verifies the module here,
    // so neither the shared name nor the i32 value-domain type is reported.
    auto iface = cast<StructDeclInterface>(generator(value).getOperation());
    EXPECT_EQ(iface.findFieldIndex("a"), std::nullopt);
    EXPECT_EQ(iface.getFieldType("a", typeType()), TypedAttr());
    SmallVector<StringAttr> names;
    iface.getFieldNames(names);
    SmallVector<TypedAttr> types;
    // Asks with `!brox.type`, the type that would need no rebind. The list staying empty therefore
    // shows that no field was found at all.
    iface.getFieldTypes(types, typeType());
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(types.empty());
  }
}

TEST_F(StructDeclOpsTest, LookupConformanceAnswersTheFirstForTheTrait) {
  // The body ends up holding Other, Eq, Eq in that order. The value domain has no fields, as
  // conformances are found among the body's ops.
  StructGeneratorOp op = generator(structType({}));
  Block &body = op.getBody().front();
  ConformanceOp other = conformanceIn(body, trait("Other"));
  ConformanceOp first = conformanceIn(body, trait("Eq"));
  // The second conformance to `Eq` is a different op with the same trait. A lookup that kept the
  // last match would return this one and fail the comparison with `first`.
  conformanceIn(body, trait("Eq"));
  auto iface = cast<StructDeclInterface>(op.getOperation());
  EXPECT_EQ(iface.lookupConformance(trait("Eq")), first.getOperation());
  EXPECT_EQ(iface.lookupConformance(trait("Other")), other.getOperation());
  // A trait without a conformance in the body gives a null op, not an error.
  EXPECT_EQ(iface.lookupConformance(trait("Hash")), nullptr);
}

TEST_F(StructDeclOpsTest, DeclarationGeneratorAndExportAnswers) {
  StructGeneratorOp op =
      generator(structType({}), {decl("a", typeType()), decl("b", typeType())});
  auto declIface = cast<DeclInterface>(op.getOperation());
  EXPECT_FALSE(declIface.isIsolatedFromAbove(0));
  // The notification leaves the answer unchanged: the region still counts as not isolated
  // afterwards, in line with the missing `IsIsolatedFromAbove` trait checked in
  // `TraitsAndInterfaces`.
  declIface.notifyKnownIsolatedFromAbove(0);
  EXPECT_FALSE(declIface.isIsolatedFromAbove(0));
  EXPECT_EQ(declIface.getAllParams(),
            (SmallVector<ParamDeclAttr, 6>{decl("a", typeType()),
                                           decl("b", typeType())}));
  // Compares addresses, so the interface has to return the op's own region. Changes made through
  // the interface then reach the op.
  EXPECT_EQ(&cast<GeneratorOpInterface>(op.getOperation()).getBodyRegion(),
            &op->getRegion(0));

  auto exported = cast<ExportInterface>(op.getOperation());
  EXPECT_EQ(exported.getSymNameAttr(), b.getStringAttr("S"));
  // With no linkage name given to the op, the symbol name "S" serves as one.
  EXPECT_EQ(exported.getLinkageName(), exported.getSymNameAttr());
  EXPECT_EQ(exported.getExportKind(), ExportKind::not_exported);
  // The interactive session exports every exportable op: a struct stays as
  // it is.
  Attribute before = op->getPropertiesAsAttribute();
  // An op can hold attributes in its properties or in its discardable dictionary. Both are
  // captured, so a `setExportKind` that stored the kind in either place would be noticed.
  DictionaryAttr discardable = op->getDiscardableAttrDictionary();
  // `exported` comes first because it is the kind that differs from the current answer. The second
  // round then sets the kind the op already reports.
  for (ExportKind kind : {ExportKind::exported, ExportKind::not_exported}) {
    exported.setExportKind(kind);
    EXPECT_EQ(exported.getExportKind(), ExportKind::not_exported);
    EXPECT_EQ(op->getPropertiesAsAttribute(), before);
    EXPECT_EQ(op->getDiscardableAttrDictionary(), discardable);
  }

  auto instance = StructInstanceOp::create(b, b.getUnknownLoc(), "I",
                                           structType({}), typeType());
  instance.getBody().emplaceBlock();
  EXPECT_EQ(
      &cast<InstantiatedOpInterface>(instance.getOperation()).getBodyRegion(),
      &instance->getRegion(0));
  // An instance offers its body through the instantiated-op interface only. Code that looks for
  // struct declarations or exports by interface passes it by.
  EXPECT_FALSE(isa<StructDeclInterface>(instance.getOperation()));
  EXPECT_FALSE(isa<ExportInterface>(instance.getOperation()));
}

TEST_F(StructDeclOpsTest, SymbolAnswers) {
  OwningOpRef<ModuleOp> parsed = parseModule(R"(
    brox.struct.generator @G = !brox.struct_inst<"G"> {
      brox.conformance @T {
        brox.witness "pub" : index = 1
        brox.witness "priv" : index = 2 attributes {sym_visibility = "private"}
        brox.witness "nest" : index = 3 attributes {sym_visibility = "nested"}
      }
    }
    brox.struct.instance @I = !brox.struct_inst<"I"> attributes {sym_visibility = "private"}
  )");
  ASSERT_TRUE(parsed);
  // `discardable` follows visibility. "G" and "pub" have no `sym_visibility` and are therefore
  // public, so they must stay even without uses. "I" and "priv" are private and "nest" is nested,
  // and these may be dropped once unused.
  struct Case {
    const char *name;
    bool discardable;
  } cases[] = {{"G", false},
               {"I", true},
               {"pub", false},
               {"priv", true},
               {"nest", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SymbolOpInterface symbol;
    // The walk goes through the whole module and does not stop at a match, so a later op of the
    // same name would replace an earlier one. The names in the text are distinct for this reason.
    parsed->walk([&](SymbolOpInterface op) {
      if (op.getName() == c.name)
        symbol = op;
    });
    // Stops the test on an unmatched name, before the null interface is called.
    ASSERT_TRUE(symbol);
    EXPECT_FALSE(symbol.isOptionalSymbol());
    EXPECT_FALSE(symbol.isDeclaration());
    EXPECT_EQ(symbol.canDiscardOnUseEmpty(), c.discardable);
  }
  // A conformance has no symbol name. It is identified by its trait, which is why
  // `lookupConformance` takes a trait symbol and not a string.
  EXPECT_FALSE(
      isa<SymbolOpInterface>(firstOf<ConformanceOp>(*parsed).getOperation()));
}

TEST_F(StructDeclOpsTest, TraitsAndInterfaces) {
  OwningOpRef<ModuleOp> parsed = parseModule(R"(
    brox.struct.generator @G = !brox.struct_inst<"G"> {
      brox.conformance @T {
        brox.witness "w" : index = 1
      }
    }
    brox.struct.instance @I = !brox.struct_inst<"I">
  )");
  ASSERT_TRUE(parsed);
  Operation *gen = firstOf<StructGeneratorOp>(*parsed);
  Operation *instance = firstOf<StructInstanceOp>(*parsed);
  Operation *conformance = firstOf<ConformanceOp>(*parsed);
  Operation *witness = firstOf<WitnessOp>(*parsed);
  // The witness is left out: it has no region, so the block, terminator and symbol table traits do
  // not apply to it.
  for (Operation *op : {gen, instance, conformance}) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    EXPECT_TRUE(op->hasTrait<OpTrait::OneRegion>());
    EXPECT_TRUE(op->hasTrait<OpTrait::SingleBlock>());
    EXPECT_TRUE(op->hasTrait<OpTrait::NoTerminator>());
    EXPECT_TRUE(op->hasTrait<OpTrait::SymbolTable>());
  }
  EXPECT_TRUE(witness->hasTrait<OpTrait::ZeroRegions>());
  EXPECT_TRUE(witness->hasTrait<OpTrait::HasParent<ConformanceOp>::Impl>());
  // An instance may sit only directly in a module. The generator below has no such restriction on
  // its parent.
  EXPECT_TRUE(instance->hasTrait<OpTrait::HasParent<ModuleOp>::Impl>());
  EXPECT_FALSE(gen->hasTrait<OpTrait::HasParent<ModuleOp>::Impl>());
  EXPECT_FALSE(gen->hasTrait<OpTrait::IsIsolatedFromAbove>());
  for (Operation *op : {gen, instance, conformance, witness}) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    EXPECT_TRUE(isa<BytecodeOpInterface>(op));
    // None of them runs in the interpreter, folds or has effects declared.
    EXPECT_FALSE(isa<BytecodeInterpreterOpInterface>(op));
    EXPECT_FALSE(isa<MemoryEffectOpInterface>(op));
    SmallVector<OpFoldResult> folded;
    // `fold` reports failure when an op has nothing to fold, so failure is the expected answer
    // here.
    EXPECT_TRUE(failed(op->fold(folded)));
  }
}

//===----------------------------------------------------------------------===//
// Properties
//===----------------------------------------------------------------------===//

TEST_F(StructDeclOpsTest, PropertiesProtocol) {
  auto conformance =
      ConformanceOp::create(b, b.getUnknownLoc(), trait("T"), noParents());
  conformance.getBody().emplaceBlock();
  // The default parents are held like any other property.
  auto dict = cast<DictionaryAttr>(conformance->getPropertiesAsAttribute());
  // The builder was given an empty parent list, and the dictionary still has an entry for it.
  // Equality with the default does not make the property disappear.
  EXPECT_EQ(dict.get("immediateParents"), Attribute(noParents()));
  // The three entries are the constraint, the parents and the trait symbol, the names
  // `ConformanceOp::getAttributeNames` lists below.
  EXPECT_EQ(dict.size(), 3u);

  std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
    // Properties convert from a dictionary only. Another attribute fails as a whole, before any
    // single property is looked at.
    EXPECT_TRUE(failed(conformance->setPropertiesFromAttribute(
        b.getStringAttr("x"), [&] { return conformance->emitError(); })));
  });
  EXPECT_EQ(errors, std::vector<std::string>{
                        "expected DictionaryAttr to set properties"});
  errors = Q::Testing::collectErrors(context, [&] {
    // The key is right but its value is a plain string where a trait symbol is needed. The message
    // names the key and prints the refused value.
    EXPECT_TRUE(failed(conformance->setPropertiesFromAttribute(
        b.getDictionaryAttr(
            {b.getNamedAttr("traitSymbol", b.getStringAttr("T"))}),
        [&] { return conformance->emitError(); })));
  });
  EXPECT_EQ(errors, std::vector<std::string>{
                        "Invalid attribute `traitSymbol` in property "
                        "conversion: \"T\""});

  // A value of the wrong kind clears the property; another name is not
  // inherent and is kept with the discardable attributes.
  conformance->setInherentAttr(b.getStringAttr("traitSymbol"),
                               b.getStringAttr("T"));
  // Reads the stored field directly to see the null. `setInherentAttr` returns no result, so a
  // caller learns of the refused value only by looking.
  EXPECT_FALSE(conformance.getProperties().traitSymbol);
  // Puts a valid trait back after the property was cleared, and shows that a value of the right
  // kind is stored.
  conformance->setInherentAttr(b.getStringAttr("traitSymbol"), trait("U"));
  EXPECT_EQ(conformance.getTraitSymbol(), trait("U"));
  // `nullopt` says that the name is no inherent attribute of this op, which is different from an
  // inherent attribute that is unset.
  EXPECT_EQ(conformance->getInherentAttr("other"), std::nullopt);

  // Equal records hash alike; another value makes another record.
  Block &table = conformance.getBody().front();
  OpBuilder inTable = OpBuilder::atBlockEnd(&table);
  // `w1` and `w2` share the name "w" on purpose: their records must be equal although they are
  // separate ops. The module is not verified afterwards.
  auto w1 = WitnessOp::create(inTable, b.getUnknownLoc(), b.getStringAttr("w"),
                              b.getIndexAttr(1));
  auto w2 = WitnessOp::create(inTable, b.getUnknownLoc(), b.getStringAttr("w"),
                              b.getIndexAttr(1));
  auto w3 = WitnessOp::create(inTable, b.getUnknownLoc(), b.getStringAttr("w"),
                              b.getIndexAttr(2));
  // The operation name carries the compare and hash hooks for its op's properties. They work on
  // untyped storage, so the pointers passed to them must belong to ops of this same name.
  OperationName name = w1->getName();
  EXPECT_TRUE(name.compareOpProperties(w1->getPropertiesStorage(),
                                       w2->getPropertiesStorage()));
  // Equal records must hash alike. The hashes of `w1` and `w3` are not compared, because unequal
  // records are allowed to collide.
  EXPECT_EQ(name.hashOpProperties(w1->getPropertiesStorage()),
            name.hashOpProperties(w2->getPropertiesStorage()));
  EXPECT_FALSE(name.compareOpProperties(w1->getPropertiesStorage(),
                                        w3->getPropertiesStorage()));
  // The record in the order of the names.
  EXPECT_EQ(WitnessOp::getAttributeNames(),
            (ArrayRef<StringRef>{"sym_name", "value"}));
  // The order is that of the names, and the bytecode test below expects the attributes in the same
  // order.
  EXPECT_EQ(StructGeneratorOp::getAttributeNames(),
            (ArrayRef<StringRef>{"inputParams", "metaType", "sym_name",
                                 "valueDomainType"}));
  EXPECT_EQ(StructInstanceOp::getAttributeNames(),
            (ArrayRef<StringRef>{"metaType", "sym_name", "valueDomainType"}));
  EXPECT_EQ(
      ConformanceOp::getAttributeNames(),
      (ArrayRef<StringRef>{"constraint", "immediateParents", "traitSymbol"}));
}

//===----------------------------------------------------------------------===//
// Bytecode
//===----------------------------------------------------------------------===//

/// The properties of one op as the bytecode holds them: the attributes in
/// field order, each as a reference, or an optional reference where
/// `optional` allows it (any other optional write fails the test).
template <typename OpT>
Q::Testing::TableBytecodeWriter writeProperties(OpT op, bool optional = false) {
  Q::Testing::EntryContents contents;
  contents.optionalAttributes = optional;
  Q::Testing::TableBytecodeWriter writer(contents);
  // The op pushes its fields through the writer, which records the attributes it meets in one
  // table and the encoded references in `bytes`.
  op.writeProperties(writer);
  return writer;
}

/// Reads `OpT`'s properties from `bytes` over `attributes`; the first error,
/// empty when the read succeeds.
template <typename OpT>
std::string readProperties(MLIRContext &context, ArrayRef<uint8_t> bytes,
                           std::vector<Attribute> attributes,
                           OperationState &state) {
  // The references in `bytes` are resolved against `attributes`, so a test can damage a field by
  // swapping a table entry and leaving the bytes valid.
  Q::Testing::TableBytecodeReader reader(&context, bytes,
                                         std::move(attributes));
  LogicalResult read = success();
  // `collectErrors` returns the diagnostics, so the read's own result leaves the lambda through
  // `read`.
  std::vector<std::string> errors = Q::Testing::collectErrors(
      context, [&] { read = OpT::readProperties(reader, state); });
  // Ties result and diagnostics together: a read that fails silently, or one that succeeds but
  // reports an error, fails the test.
  EXPECT_EQ(failed(read), !errors.empty());
  return errors.empty() ? std::string() : errors.front();
}

// Shared by the property order test and the file truncation test. The conformance has an explicit
// constraint and a parent, so a reader that filled in defaults in their place would not give back
// an equal record.
const char *const kFixture = R"(
  brox.struct.generator @G<T: !brox.type, n> : !brox.string = !brox.struct_inst<"G"(a: i32)> {
    brox.conformance @T {
      brox.witness "w" : index = 4
    } where #brox.constraint<false, loc(unknown), "m"> attributes {immediateParents = #brox<trait_symbols[<@P>]>}
  }
  brox.struct.instance @I = !brox.struct_inst<"I">
)";

using PropertiesReader = std::string (*)(MLIRContext &, ArrayRef<uint8_t>,
                                         std::vector<Attribute>,
                                         OperationState &);

TEST_F(StructDeclOpsTest, PropertiesAreWrittenInFieldOrder) {
  OwningOpRef<ModuleOp> parsed = parseModule(kFixture);
  ASSERT_TRUE(parsed);
  StructGeneratorOp gen = firstOf<StructGeneratorOp>(*parsed);
  StructInstanceOp instance = firstOf<StructInstanceOp>(*parsed);
  ConformanceOp conformance = firstOf<ConformanceOp>(*parsed);
  WitnessOp witness = firstOf<WitnessOp>(*parsed);
  using Bytes = Q::Testing::Bytes;
  struct Case {
    const char *name;
    Operation *op;
    // A function pointer lets one table drive four different op types, each through its own
    // instance of `readProperties`.
    PropertiesReader read;
    Q::Testing::TableBytecodeWriter writer;
    std::vector<Attribute> attributes;
    // A small index i takes one byte, 2i + 1, so the entries 0, 1, 2, 3 are 0x01, 0x03, 0x05,
    // 0x07. In the conformance row the parents are entry 1, stored as 1 + 1 = 2 and so 0x05, while
    // the trait symbol is entry 2 and also 0x05.
    Bytes bytes;
  } cases[] = {
      {"generator",
       gen,
       &readProperties<StructGeneratorOp>,
       writeProperties(gen),
       {gen.getInputParamsAttr(), gen.getMetaTypeAttr(), gen.getSymNameAttr(),
        gen.getValueDomainTypeAttr()},
       {0x01, 0x03, 0x05, 0x07}},
      {"instance",
       instance,
       &readProperties<StructInstanceOp>,
       writeProperties(instance),
       {instance.getMetaTypeAttr(), instance.getSymNameAttr(),
        instance.getValueDomainTypeAttr()},
       {0x01, 0x03, 0x05}},
      // The parents are an optional reference: index plus one.
      {"conformance",
       conformance,
       &readProperties<ConformanceOp>,
       writeProperties(conformance, /*optional=*/true),
       {conformance.getConstraintAttr(), conformance.getImmediateParentsAttr(),
        conformance.getTraitSymbolAttr()},
       {0x01, 0x05, 0x05}},
      {"witness",
       witness,
       &readProperties<WitnessOp>,
       writeProperties(witness),
       {witness.getSymNameAttr(), witness.getValueAttr()},
       {0x01, 0x03}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.writer.attributes, c.attributes);
    EXPECT_EQ(c.writer.bytes, c.bytes);
    // The entry reads back to the same record, and every cut of it fails.
    OperationState state(b.getUnknownLoc(), c.op->getName());
    EXPECT_EQ(c.read(context, c.writer.bytes, c.writer.attributes, state), "");
    // Compares the raw storage the reader filled in `state` with that of the parsed op. No op has
    // to be created from the state.
    EXPECT_TRUE(c.op->getName().compareOpProperties(
        c.op->getPropertiesStorage(), state.getRawProperties()));
    // Tries each shorter prefix, the empty one included. A field takes one byte here, so the
    // generator's four bytes give cuts that hold 0, 1, 2 and 3 complete fields.
    for (size_t size = 0; size < c.writer.bytes.size(); ++size) {
      // A new state for each cut, so that fields read before the data ran out do not carry over
      // into the next attempt.
      OperationState cut(b.getUnknownLoc(), c.op->getName());
      EXPECT_EQ(c.read(context, ArrayRef(c.writer.bytes).take_front(size),
                       c.writer.attributes, cut),
                "unexpected end of data")
          << size;
    }
  }

  // Absent parents stay absent.
  OperationState withoutParents(b.getUnknownLoc(), conformance->getName());
  // The middle byte 0x01 decodes to 0, which means no reference, while 0x05 still names entry 2,
  // the trait symbol. `cases[2]` has to remain the conformance row for this table to fit.
  EXPECT_EQ(readProperties<ConformanceOp>(context, {0x01, 0x01, 0x05},
                                          cases[2].writer.attributes,
                                          withoutParents),
            "");
  // The reader leaves the field null and does not put an empty list in its place, so code working
  // on read properties can meet absent parents.
  EXPECT_FALSE(withoutParents.getOrAddProperties<ConformanceOp::Properties>()
                   .immediateParents);
}

TEST_F(StructDeclOpsTest, DamagedPropertiesFailToRead) {
  TypedAttr value = b.getIndexAttr(4);
  Attribute name = b.getStringAttr("w");
  Attribute type = TypeAttr::get(typeType());
  // An empty parameter list and the plain `array` below are both empty but of different attribute
  // kinds. Only the kind makes the reader accept one and refuse the other.
  Attribute params = ParamDeclArrayAttr::get(&context, {});
  Attribute constraint = ConformanceOp::getDefaultConstraint(&context);
  Attribute traitSymbol = trait("T");
  Attribute array = b.getArrayAttr({});
  // The tables follow the field order of each op, and `error` is the first diagnostic. The row
  // with a wrong constraint also has wrong parents, but the constraint is read first and is the
  // one reported.
  struct Case {
    const char *name;
    StringRef opName;
    PropertiesReader read;
    std::vector<Attribute> attributes;
    std::string error;
  } cases[] = {
      {"a name that is no string",
       "brox.witness",
       &readProperties<WitnessOp>,
       {type, value},
       "expected mlir::StringAttr, but got: !brox.type"},
      {"a value without a type",
       "brox.witness",
       &readProperties<WitnessOp>,
       {name, array},
       "expected mlir::TypedAttr, but got: []"},
      {"parameters that are no declarations",
       "brox.struct.generator",
       &readProperties<StructGeneratorOp>,
       {array, type, name, type},
       "expected Q::BROX::ParamDeclArrayAttr, but got: []"},
      {"a meta type that is no type",
       "brox.struct.generator",
       &readProperties<StructGeneratorOp>,
       {params, name, name, type},
       "expected mlir::TypeAttr, but got: \"w\""},
      {"a value-domain type that is no type",
       "brox.struct.instance",
       &readProperties<StructInstanceOp>,
       {type, name, value},
       "expected mlir::TypeAttr, but got: 4 : index"},
      {"a constraint of another kind",
       "brox.conformance",
       &readProperties<ConformanceOp>,
       {traitSymbol, array, traitSymbol},
       "expected Q::BROX::ConstraintAttr, but got: "
       "#brox.trait_symbol<@T>"},
      {"parents that are no trait symbols",
       "brox.conformance",
       &readProperties<ConformanceOp>,
       {constraint, array, traitSymbol},
       "expected Q::BROX::TraitSymbolArrayAttr, but got: []"},
      {"a trait that is no trait symbol",
       "brox.conformance",
       &readProperties<ConformanceOp>,
       {constraint, noParents(), name},
       "expected Q::BROX::TraitSymbolAttr, but got: \"w\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every field refers to its own table entry; optional ones are shifted.
    Q::Testing::Bytes bytes;
    bool conformance = c.opName == "brox.conformance";
    // For a witness the indices are 0, 1. For a conformance they are 0, 2, 2: the optional parents
    // at entry 1 are written as 1 + 1, and the trait symbol at entry 2 is written plainly.
    for (size_t i = 0; i < c.attributes.size(); ++i)
      Q::Testing::appendVarInt(bytes, conformance && i == 1 ? 2 : i);
    OperationState state(b.getUnknownLoc(), c.opName);
    // The bytes are well formed, so the error must come from the kind of the attribute found and
    // not from decoding.
    EXPECT_EQ(c.read(context, bytes, c.attributes, state), c.error);
  }
}

TEST_F(StructDeclOpsTest, EveryTruncationOfAFileFails) {
  OwningOpRef<ModuleOp> parsed = parseModule(kFixture);
  ASSERT_TRUE(parsed);
  std::string file = bytecodeOf(*parsed);
  // The complete file has to read first. Otherwise the failures expected of the shortened files
  // would show nothing about truncation.
  auto [whole, errors] = readBytecode(file);
  // Reading can fail with no diagnostic collected, so the message guards against taking the front
  // of an empty list.
  ASSERT_TRUE(whole) << (errors.empty() ? "" : errors.front());
  // The two modules are separate objects, so they are compared by their printed form.
  EXPECT_EQ(printedOp(*whole), printedOp(*parsed));
  expectEveryTruncationFails(file);
}

} // namespace
