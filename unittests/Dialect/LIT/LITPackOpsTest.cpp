//===- LITPackOpsTest.cpp -------------------------------------------------===//
//
// The reference packs, copies, materialisation, ownership markers and
// version queries: their effects, speculatability, traits and properties
// one by one, the builders and accessors, the element type a pack
// extraction infers with the failures of that inference, the result type of
// the version queries, folding, and bytecode damaged byte by byte.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// One of each operation; the pack's element list is concrete.
constexpr llvm::StringLiteral kAll = R"(
  lit.fn @f<I: index>(%a: !lit.ref<i32, mut *"a">, %b: !lit.ref<i64, mut *"a">, %s: !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>) {
    %p = lit.ref.pack.create(%a, %b) : !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
    %x = lit.ref.pack.extract %p[I] : <:param_list<type> [i32, i64], mut *"a">
    %f = lit.ref.pack.from_pointer_pack %s : <(!brox.pointer<i32>, !brox.pointer<i64>)> -> <:param_list<type> [i32, i64], mut *"a">
    lit.memcpy %a, %a : <i32, mut *"a"> -> <i32, mut *"a">
    lit.materialize_into %b[5 : i64] : <i64, mut *"a">
    lit.ownership.use %x : !lit.ref<!brox.param<#brox.param_list.get<:param_list<type> [i32, i64], I>>, mut *"a">
    lit.ownership.mark_initialized %a : <i32, mut *"a">
    lit.ownership.mark_consumed %b : <i64, mut *"a">
    lit.ownership.mark_destroyed %a : <i32, mut *"a">
    %v1 = "lit.zarn.version.major"() : () -> !brox.scalar<index>
    %v2 = "lit.zarn.version.minor"() : () -> !brox.scalar<index>
    %v3 = "lit.zarn.version.patch"() : () -> !brox.scalar<index>
    lit.return
    lit.end_fn
  })";

// Tests the operations both from text, by parsing `kAll`, and through their builders. Operations
// built in a test go to the end of `module`, while their operands are arguments of separate blocks
// in `blocks`, so a value of any type can be had without an operation that produces it. `packOf`
// and `refOf` write the same origin into their types, which lets a pack and the references to its
// elements match. `infer` runs the type inference of the pack extraction alone, without creating
// an operation.
class LITPackOpsTest : public DialectTestFixture {
protected:
  // The insertion point is the end of the module body, so whatever a test creates with `builder`
  // lands there in order and is destroyed with the module.
  LITPackOpsTest() : builder(&context), loc(UnknownLoc::get(&context)) {
    module = ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module->getBody());
  }

  /// A value of `type`, the argument of a block of its own.
  Value valueOf(Type type) {
    // Each block is held by its own pointer, so the vector can grow without disturbing blocks
    // whose arguments are already in use.
    blocks.push_back(std::make_unique<Block>());
    return blocks.back()->addArgument(type, loc);
  }

  // `elements` is the bracketed list in type syntax: "[i32, i64]" gives
  // `!lit.ref.pack<:param_list<type> [i32, i64], mut *"a">`. A malformed list is an error in the
  // test itself, since the cast needs a parsed pack type.
  LIT::RefPackType packOf(StringRef elements) {
    return cast<LIT::RefPackType>(parseType(
        ("!lit.ref.pack<:param_list<type> " + elements + ", mut *\"a\">")
            .str()));
  }

  // Goes through the printed form of `element`, so it suits types whose text can be parsed back.
  LIT::RefType refOf(Type element) {
    return cast<LIT::RefType>(
        parseType("!lit.ref<" + printed(element) + ", mut *\"a\">"));
  }

  /// The types `lit.ref.pack.extract` infers for `operands` and `index`,
  /// with the one message it reports when it fails.
  std::pair<SmallVector<Type>, std::string> infer(ValueRange operands,
                                                  TypedAttr index) {
    // The index is not an operand but a property, so it has to be handed over in the properties
    // struct. A null `index` is allowed here and stands for a missing attribute.
    LIT::RefPackExtractOp::Properties properties;
    properties.index = index;
    SmallVector<Type> types;
    std::vector<std::string> errors = collectErrors(context, [&] {
      // On failure the inference must leave the result list empty; a caller could otherwise pick
      // up a type from an inference that did not succeed.
      if (failed(LIT::RefPackExtractOp::inferReturnTypes(
              &context, loc, operands, nullptr, &properties, {}, types)))
        EXPECT_TRUE(types.empty());
    });
    // Checks that one failure gives one message at most, which is what allows the pair to carry a
    // single string.
    EXPECT_LE(errors.size(), 1u);
    return {types, errors.empty() ? std::string() : errors.front()};
  }

  OpBuilder builder;
  Location loc;
  // Before the module, which holds uses of their arguments and so must go
  // first.
  std::vector<std::unique_ptr<Block>> blocks;
  OwningOpRef<ModuleOp> module;
};

// Compares each operation with a row of flags. `pure` is checked from several sides at once, since
// the effect interface, the speculation interface and the two free queries have to agree; an
// operation that had only some of them would be treated differently from pass to pass.
TEST_F(LITPackOpsTest, EffectsSpeculatabilityAndTraitsPerOperation) {
  struct Case {
    StringRef name;
    bool pure;
    // False both for `lit.ref.pack.create`, which takes a variable number of operands, and for
    // `lit.memcpy`, which takes two, as well as for the version queries, which take none.
    bool oneOperand;
    // Set for the two operations that carry an attribute of their own, the index of the extraction
    // and the value to materialise. The bytecode interface goes with it, because the properties
    // have to be written and read.
    bool properties;
    bool infersType;
  };
  // Pure operations declare no effects; the others declare none at all,
  // so that generic passes see any effect.
  const Case cases[] = {
      {"lit.ref.pack.create", true, false, false, false},
      {"lit.ref.pack.extract", true, true, true, true},
      {"lit.ref.pack.from_pointer_pack", true, true, false, false},
      {"lit.memcpy", false, false, false, false},
      {"lit.materialize_into", false, true, true, false},
      {"lit.ownership.use", false, true, false, false},
      {"lit.ownership.mark_initialized", false, true, false, false},
      {"lit.ownership.mark_consumed", false, true, false, false},
      {"lit.ownership.mark_destroyed", false, true, false, false},
      {"lit.zarn.version.major", true, false, false, true},
      {"lit.zarn.version.minor", true, false, false, true},
      {"lit.zarn.version.patch", true, false, false, true},
  };
  OwningOpRef<ModuleOp> parsed = parseModule(kAll);
  ASSERT_TRUE(parsed);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.str());
    Operation *op = findOp(*parsed, c.name);
    ASSERT_TRUE(op);
    // The interface is present only on pure operations, and its effect list is then empty. Without
    // the interface, `isMemoryEffectFree` has to assume the worst and answers false.
    auto effects = dyn_cast<MemoryEffectOpInterface>(op);
    EXPECT_EQ(bool(effects), c.pure);
    if (effects) {
      SmallVector<MemoryEffects::EffectInstance> list;
      effects.getEffects(list);
      EXPECT_TRUE(list.empty());
    }
    EXPECT_EQ(isMemoryEffectFree(op), c.pure);
    EXPECT_EQ(isSpeculatable(op), c.pure);
    EXPECT_EQ(isa<ConditionallySpeculatable>(op), c.pure);
    EXPECT_EQ(op->hasTrait<OpTrait::OneOperand>(), c.oneOperand);
    EXPECT_EQ(op->hasTrait<BytecodeOpInterface::Trait>(), c.properties);
    EXPECT_EQ(op->getPropertiesStorageSize() != 0, c.properties);
    EXPECT_EQ(op->hasTrait<InferTypeOpInterface::Trait>(), c.infersType);
    EXPECT_FALSE(isa<SymbolUserOpInterface>(op));
    // Nothing folds.
    SmallVector<OpFoldResult> results;
    // `fold` must fail and also leave the list empty; success with an empty list would mean that
    // the operation was changed in place.
    EXPECT_TRUE(failed(op->fold(results)));
    EXPECT_TRUE(results.empty());
  }
  // Only a generated check holds the unused markers and writes in place.
  for (StringRef name : {"lit.memcpy", "lit.materialize_into",
                         "lit.ownership.use", "lit.ownership.mark_destroyed"})
    EXPECT_FALSE(wouldOpBeTriviallyDead(findOp(*parsed, name))) << name.str();
  // `wouldOpBeTriviallyDead` judges by effects and ignores uses, so the answer follows from the
  // operation being pure. The operations in the loop above declare no effect interface and must
  // therefore be kept even when nothing uses them.
  EXPECT_TRUE(wouldOpBeTriviallyDead(
      findOp(*parsed, "lit.ref.pack.from_pointer_pack")));
}

// The builder takes the pack type from the caller and does not derive it from the operands, so the
// two can disagree until the verifier runs.
TEST_F(LITPackOpsTest, PackCreateTakesTheElementReferences) {
  LIT::RefPackType type = packOf("[i32, i64]");
  Value a = valueOf(refOf(builder.getI32Type()));
  Value b = valueOf(refOf(builder.getI64Type()));
  auto pack = LIT::RefPackCreateOp::create(builder, loc, type, {a, b});
  EXPECT_EQ(pack.getResult().getType(), type);
  EXPECT_EQ(pack.getElements().size(), 2u);
  EXPECT_EQ(pack.getElements()[1], b);
  EXPECT_TRUE(succeeded(mlir::verify(pack)));

  // Creation checks nothing; verification reports the count.
  auto wrong = LIT::RefPackCreateOp::create(builder, loc, type, {a});
  std::vector<std::string> errors =
      collectErrors(context, [&] { (void)mlir::verify(wrong); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(),
            "'lit.ref.pack.create' op expected 2 operands, but got 1");
}

// The inferred type is a reference to the selected element under the pack's own origin. With the
// constant index 1 in [i32, i64] that is the reference to i64; with a parameter the element stays
// an expression over the list.
TEST_F(LITPackOpsTest, ExtractInfersTheElementReference) {
  LIT::RefPackType type = packOf("[i32, i64]");
  Value pack = valueOf(type);
  IndexType index = builder.getIndexType();

  auto [constant, noError] = infer(pack, IntegerAttr::get(index, 1));
  EXPECT_EQ(noError, "");
  EXPECT_EQ(constant, SmallVector<Type>{refOf(builder.getI64Type())});

  // A parameter index gives the symbolic element access.
  auto param =
      cast<TypedAttr>(parseAttr("#brox.param.decl.ref<\"I\"> : index"));
  auto [symbolic, none] = infer(pack, param);
  ASSERT_EQ(symbolic.size(), 1u);
  auto element = cast<LIT::RefType>(symbolic.front());
  // This is the shape that `%x` has in `kAll`: a `!brox.param` around the list access, wrapped in
  // a reference with the pack's origin.
  EXPECT_EQ(element,
            type.getElementRefTypeFor(Q::BROX::ParamType::get(
                Q::BROX::ParamListGetAttr::get(type.getVariadic(), param))));
  EXPECT_TRUE(isa<Q::BROX::ParamType>(element.getElementType()));

  // Built without result types, the operation gets the inferred one.
  auto op = LIT::RefPackExtractOp::create(builder, loc, pack,
                                          IntegerAttr::get(index, 0));
  EXPECT_EQ(op.getResult().getType(), refOf(builder.getI32Type()));
  EXPECT_EQ(op.getPack(), pack);
  EXPECT_EQ(op.getIndexAttr(), IntegerAttr::get(index, 0));
  // The adaptor must read the index from the same properties as the operation does.
  LIT::RefPackExtractOp::Adaptor adaptor(op);
  EXPECT_EQ(adaptor.getIndex(), op.getIndexAttr());
}

// Operands are looked at before the index. An operand that is not a pack gets the same message as
// a wrong operand count, and an index of any type other than `index` the same as a missing one,
// even if it is an integer of value 0.
TEST_F(LITPackOpsTest, ExtractInferenceFailsWithItsMessages) {
  Value pack = valueOf(packOf("[i32]"));
  Value notPack = valueOf(refOf(builder.getI32Type()));
  TypedAttr zero = builder.getIndexAttr(0);
  struct Case {
    const char *what;
    SmallVector<Value> operands;
    TypedAttr index;
    StringRef message;
  };
  const Case cases[] = {
      {"no operand", {}, zero, "expected 1 operand"},
      {"two operands", {pack, pack}, zero, "expected 1 operand"},
      {"no pack", {notPack}, zero, "expected 1 operand"},
      {"no index", {pack}, TypedAttr(), "expected an index attribute"},
      {"an i32 index",
       {pack},
       builder.getI32IntegerAttr(0),
       "expected an index attribute"},
      {"a string index",
       {pack},
       builder.getStringAttr("0"),
       "expected an index attribute"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto [types, message] = infer(c.operands, c.index);
    EXPECT_TRUE(types.empty());
    EXPECT_EQ(message, c.message);
  }
  // Without a location the inference fails silently.
  LIT::RefPackExtractOp::Properties properties;
  SmallVector<Type> types;
  std::vector<std::string> errors = collectErrors(context, [&] {
    EXPECT_TRUE(failed(LIT::RefPackExtractOp::inferReturnTypes(
        &context, std::nullopt, ValueRange{pack}, nullptr, &properties, {},
        types)));
  });
  EXPECT_TRUE(errors.empty());
}

// The result is a BROX vector with one index lane, printed as `!brox.scalar<index>`. It is not the
// builtin `index`, and the mismatch at the end of the test relies on that difference.
TEST_F(LITPackOpsTest, VersionQueriesYieldOneIndexLane) {
  // A copy of `builder` that carries the location along. It starts at the same insertion point,
  // the end of the module body.
  ImplicitLocOpBuilder b(loc, builder);
  Type scalarIndex =
      Q::BROX::SIMDType::get(&context, 1, Q::BROX::BROXDType::getIndex());
  Operation *ops[] = {LIT::ZarnVersionMajorOp::create(b).getOperation(),
                      LIT::ZarnVersionMinorOp::create(b).getOperation(),
                      LIT::ZarnVersionPatchOp::create(b).getOperation()};
  for (Operation *op : ops) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    EXPECT_EQ(op->getResult(0).getType(), scalarIndex);
    EXPECT_EQ(printed(op->getResult(0).getType()), "!brox.scalar<index>");
    EXPECT_TRUE(succeeded(mlir::verify(op)));
    // The result type is the same whatever the operation is given.
    SmallVector<Type> types;
    EXPECT_TRUE(succeeded(cast<InferTypeOpInterface>(op).inferReturnTypes(
        &context, loc, ValueRange{valueOf(builder.getI32Type())},
        builder.getDictionaryAttr({}), nullptr, {}, types)));
    EXPECT_EQ(types, SmallVector<Type>{scalarIndex});
  }
  // Refinement compares the types already present with the inferred ones. The list holds the
  // builtin `index`, so it must be rejected with a message that names both types.
  SmallVector<Type> refined = {builder.getIndexType()};
  std::vector<std::string> errors = collectErrors(context, [&] {
    EXPECT_TRUE(failed(LIT::ZarnVersionMinorOp::refineReturnTypes(
        &context, loc, {}, nullptr, nullptr, {}, refined)));
  });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(),
            "'lit.zarn.version.minor' op inferred type(s) "
            "'!brox.scalar<index>' are incompatible with return type(s) of "
            "operation 'index'");
}

// Exercises the builders with and without an explicit location, then the accessors, and verifies
// everything at once. `lit.ownership.use` accepts any value, here a plain index, while the three
// markers are given a reference.
TEST_F(LITPackOpsTest, MarkersAndWritesTakeTheirOperands) {
  ImplicitLocOpBuilder b(loc, builder);
  Value ref = valueOf(refOf(builder.getI32Type()));
  Value scalar = valueOf(builder.getIndexType());
  auto use = LIT::OwnershipUseOp::create(builder, loc, scalar);
  auto consumed = LIT::OwnershipMarkConsumedOp::create(b, ref);
  auto destroyed = LIT::OwnershipMarkDestroyedOp::create(builder, loc, ref);
  auto initialized = LIT::OwnershipMarkInitializedOp::create(b, ref);
  EXPECT_EQ(use.getValue(), scalar);
  // The declared variable type is part of the check: it compiles only if the accessor returns a
  // value typed as a reference, not a bare `Value`.
  LIT::RefType refType = consumed.getValue().getType();
  EXPECT_EQ(refType, ref.getType());
  EXPECT_EQ(destroyed.getValue(), ref);
  EXPECT_EQ(initialized.getValue(), ref);

  Value other =
      valueOf(cast<LIT::RefType>(parseType("!lit.ref<i32, imm *\"b\", 1>")));
  // The source comes first and the destination second, the reverse of the C function. The two
  // references share the element type i32 but differ in origin and mutability.
  auto copy = LIT::MemcpyOp::create(builder, loc, ref, other);
  EXPECT_EQ(copy.getSrc(), ref);
  EXPECT_EQ(copy.getDst(), other);

  // Builds the operation from a generic state instead of its own builder. The value has to be put
  // into the properties before `create`, which takes them over from the state.
  OperationState state(loc, LIT::MaterializeIntoOp::getOperationName());
  state.addOperands(ref);
  state.getOrAddProperties<LIT::MaterializeIntoOp::Properties>().value =
      builder.getI32IntegerAttr(3);
  auto materialize = cast<LIT::MaterializeIntoOp>(builder.create(state));
  EXPECT_EQ(materialize.getDest(), ref);
  EXPECT_EQ(materialize.getValueAttr(), builder.getI32IntegerAttr(3));
  EXPECT_EQ(LIT::MaterializeIntoOp::Adaptor(materialize).getValue(),
            builder.getI32IntegerAttr(3));
  // Runs before the value is changed below, because from then on the module holds an operation
  // that does not verify.
  for (Operation &op : *module->getBody())
    EXPECT_TRUE(succeeded(mlir::verify(&op))) << printed(op.getName());

  // The setter does not check anything. The value becomes an i64 while the reference still points
  // to an i32, and only the verifier compares the two.
  materialize.setValueAttr(builder.getI64IntegerAttr(3));
  std::vector<std::string> errors =
      collectErrors(context, [&] { (void)mlir::verify(materialize); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(), "'lit.materialize_into' op failed to verify that "
                            "reference element type");
}

// First proves that the undamaged module survives writing and reading, since errors from damaged
// bytes mean little if the good ones cannot be read.
TEST_F(LITPackOpsTest, BytecodeReadsBackAndDamageFailsCleanly) {
  OwningOpRef<ModuleOp> parsed = parseModule(kAll);
  ASSERT_TRUE(parsed);
  auto [bytes, read] = expectReadsBackFromBytecode(*parsed);
  ASSERT_TRUE(read);

  size_t failures = 0;
  readWithEveryByteDamaged(*parsed, [&](llvm::ArrayRef<std::string> errors) {
    // Adds one for each reading that reported an error, however many messages it gave.
    failures += !errors.empty();
  });
  // Damage to some bytes may still leave a readable module, so the test asks only for at least one
  // reported failure. A count of zero would mean that the damage never reached a check in the
  // reader.
  EXPECT_GT(failures, 0u);
}

} // namespace
