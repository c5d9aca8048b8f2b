//===- StructValueOpsTest.cpp - Struct and variant values -----------------===//

#include "BROXOpsTestSupport.h"

#include "BROX/Evaluation/ModuleEvaluator.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include "Dialect/Interp/InertInterpreterState.h"
#include "TestUtils/TableBytecodeReader.h"
#include "TestUtils/TableBytecodeWriter.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Testing::BROXOpsTest;
using Q::Testing::printed;

namespace {

/// One function that uses every struct and variant value operation once.
constexpr llvm::StringLiteral kEveryOp = R"mlir(
func.func @f(%a: i32, %b: i64, %v: !brox.variant<i32, i64>,
             %p: !brox.pointer<!brox.struct<(i32, i64)>, 3, nonnull>,
             %ps: !brox.struct<(!brox.pointer<i32>)>) {
  %s = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
  %e = brox.struct.extract %s[1] : <(i32, i64)>
  %r = brox.struct.replace %a, %s[0] : !brox.struct<(i32, i64)>
  %g = brox.struct.gep %p[1] : <!brox.struct<(i32, i64)>, 3, nonnull>
  %l = brox.struct.load_indirect %ps : <(!brox.pointer<i32>)>
  %vc = brox.variant.create %a, 0 : <i32, i64>
  %vg = brox.variant.get %v, 1 : <i32, i64>
  %vi = brox.variant.is %v, 1 : <i32, i64>
  %pe = brox.struct.extract %s[N] : <(i32, i64)>
  return
}
)mlir";

// Checks the struct and variant value operations against one parsed function. Each test starts
// from a freshly parsed module, finds an operation in it by name or builds new ones next to it,
// and then compares types, interface answers, diagnostics, properties or serialized bytes. Because
// gtest makes a new fixture per test, a test may leave changed properties or extra operations in
// the module without affecting the others.
class StructValueOpsTest : public BROXOpsTest {
protected:
  // Parsing comes first because the function handle and the builder both point into the module. A
  // fatal assertion here makes gtest skip the test body, so tests can use all three members
  // without checking them.
  void SetUp() override {
    module = parseModule(kEveryOp);
    ASSERT_TRUE(module);
    func = firstOf<func::FuncOp>(*module);
    // Inserting before the terminator keeps the block well formed and places new operations after
    // the parsed ones, where every function argument is visible.
    builder.emplace(func.getBody().front().getTerminator());
  }

  // Index follows the signature of @f: 0 is i32, 1 is i64, 2 is the variant, 3 is the non-null
  // pointer in address space 3, and 4 is the struct that holds a pointer.
  Value arg(unsigned i) { return func.getArgument(i); }
  Location loc() { return UnknownLoc::get(&context); }
  // The type is index, not i64. MLIR attributes compare by type and value together, so an i64
  // attribute holding 1 would not equal the ones the tests expect.
  IntegerAttr indexAttr(int64_t value) {
    return IntegerAttr::get(IndexType::get(&context), value);
  }
  Type type(StringRef text) { return parseType(text); }

  /// The operation named `name` in the fixture module.
  Operation *opNamed(StringRef name) {
    // Stays null if no operation has the name, so a misspelled name shows up as a null result.
    Operation *found = nullptr;
    module->walk([&](Operation *op) {
      // The callback returns nothing and cannot stop the walk, so this guard keeps the first
      // match. That matters for brox.struct.extract, which occurs twice: the result is the one
      // with index 1, not the one with index N.
      if (!found && op->getName().getStringRef() == name)
        found = op;
    });
    return found;
  }

  // Owns the IR. The function handle, the builder's insertion point and every value taken from the
  // arguments are valid just as long as this module lives.
  OwningOpRef<ModuleOp> module;
  func::FuncOp func;
  // Optional because an insertion point exists only after the module has been parsed.
  std::optional<OpBuilder> builder;
};

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

TEST_F(StructValueOpsTest, BuildersDeriveTheResultTypes) {
  // The field list matches arguments 0 and 1, i32 then i64, so the operation built from them
  // passes the verifier run at the end of the test.
  auto structType = cast<StructType>(type("!brox.struct<(i32, i64)>"));
  auto created = StructCreateOp::create(*builder, loc(), structType,
                                        ValueRange{arg(0), arg(1)});
  EXPECT_EQ(created.getType(), structType);

  // No result type is passed here. The builder has to take it from the struct: field 1 of (i32,
  // i64) is i64.
  auto extract = StructExtractOp::create(*builder, loc(), created.getResult(),
                                         indexAttr(1));
  EXPECT_EQ(extract.getType(), builder->getI64Type());
  // With N unknown no single field can be picked, so the result is a parametric type instead of
  // i32 or i64.
  auto parametric = StructExtractOp::create(
      *builder, loc(), created.getResult(),
      cast<TypedAttr>(parseAttr("#brox.param.decl.ref<\"N\"> : index")));
  EXPECT_TRUE(isa<ParamType>(parametric.getType()));

  // The replacement value comes before the container. The plain integer 0 is stored as an index
  // attribute, which the two getters below show in both forms.
  auto replace =
      StructReplaceOp::create(*builder, loc(), arg(0), created.getResult(), 0);
  EXPECT_EQ(replace.getType(), structType);
  EXPECT_EQ(replace.getIndexAttr(), indexAttr(0));
  EXPECT_EQ(replace.getIndex(), 0u);

  // A field keeps the container's address space and non-null flag.
  auto gep = StructGEPOp::create(*builder, loc(), arg(3), 1);
  EXPECT_EQ(printed(gep.getType()), "!brox.pointer<i64, 3, nonnull>");
  EXPECT_EQ(gep.getIndex(), indexAttr(1));
  // The generic form takes the index from the attributes.
  auto generic = StructGEPOp::create(
      *builder, loc(), TypeRange{gep.getType()}, ValueRange{arg(3)},
      {builder->getNamedAttr("index", indexAttr(1))});
  EXPECT_EQ(generic.getIndexAttr(), indexAttr(1));
  // The index must move into the properties. A copy left among the discardable attributes would be
  // a second value that could disagree with the first.
  EXPECT_FALSE(generic->getDiscardableAttr("index"));

  // Argument 1 is i64 and so fits alternative 1. Reading alternative 1 back gives i64 again, while
  // asking about alternative 0 gives a bool whatever the alternative's type.
  auto variantType = cast<VariantType>(type("!brox.variant<i32, i64>"));
  auto variant =
      VariantCreateOp::create(*builder, loc(), variantType, arg(1), 1);
  EXPECT_EQ(variant.getIndex(), 1u);
  auto get = VariantGetOp::create(*builder, loc(), variant.getResult(), 1);
  EXPECT_EQ(get.getType(), builder->getI64Type());
  auto is = VariantIsOp::create(*builder, loc(), variant.getResult(), 0);
  EXPECT_EQ(is.getType(), SIMDType::getScalarBoolType(&context));

  // Everything built above sits inside the fixture's function, so one verifier run covers it
  // together with the parsed operations. The streamed errors.front() is evaluated only when the
  // check fails, which means the list is not empty then.
  std::vector<std::string> errors =
      Testing::collectErrors(context, [&] { (void)verify(*module); });
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// getFieldPointerType answers with a null type, not a diagnostic, when it cannot name the field.
TEST_F(StructValueOpsTest, GEPFieldPointerTypeNeedsALiteralField) {
  Type container = type("!brox.pointer<!brox.struct<(i32, i64)>>");
  EXPECT_EQ(printed(StructGEPOp::getFieldPointerType(container, 0)),
            "!brox.pointer<i32>");
  // Two fields give valid indices 0 and 1, so 2 is the first one outside.
  EXPECT_FALSE(StructGEPOp::getFieldPointerType(container, 2));
  // The low 32 bits of 2^32 are zero. Narrowing the index before the bounds check would turn it
  // into field 0 and wrongly give a pointer to i32.
  EXPECT_FALSE(StructGEPOp::getFieldPointerType(container, uint64_t(1) << 32));
  EXPECT_FALSE(StructGEPOp::getFieldPointerType(
      type("!brox.pointer<!brox.struct<L>>"), 0));
  // The last two inputs fail at different levels: a pointer whose pointee is no struct, and a type
  // that is no pointer at all.
  EXPECT_FALSE(StructGEPOp::getFieldPointerType(type("!brox.pointer<i32>"), 0));
  EXPECT_FALSE(StructGEPOp::getFieldPointerType(type("i32"), 0));
}

//===----------------------------------------------------------------------===//
// Interface answers
//===----------------------------------------------------------------------===//

struct InterfaceRow {
  // Used both to look up the operation in the fixture module and as the trace label, so it must be
  // spelled exactly as the operation name.
  const char *name;
  // Checked twice: through the bytecode interface and through a non-zero property size. The two
  // must agree for each operation.
  bool hasProperties;
  bool speculatable;
  // True means that at least one effect is reported and that each reported effect is a read.
  bool readsMemory;
  bool interpreterHook;
  bool infersType;
  // Says whether inference goes through the operation's adaptor. In the table it is true only
  // where infersType is true too, but not the reverse: replace and variant.is infer without it.
  bool adaptorInference;
};

TEST_F(StructValueOpsTest, InterfaceAnswers) {
  // Values follow the field order of InterfaceRow. load_indirect stands out as the one row that
  // reads memory and may not be speculated, while gep only computes an address and does neither.
  // variant.is is the one row without an interpreter hook.
  const InterfaceRow rows[] = {
      {"brox.struct.create", false, true, false, true, false, false},
      {"brox.struct.extract", true, true, false, true, true, true},
      {"brox.struct.replace", true, true, false, true, true, false},
      {"brox.struct.gep", true, true, false, true, false, false},
      {"brox.struct.load_indirect", false, false, true, true, true, true},
      {"brox.variant.create", true, true, false, true, false, false},
      {"brox.variant.get", true, true, false, true, true, true},
      {"brox.variant.is", true, true, false, false, true, false},
  };
  for (const InterfaceRow &row : rows) {
    SCOPED_TRACE(row.name);
    Operation *op = opNamed(row.name);
    ASSERT_TRUE(op);
    EXPECT_EQ(isa<BytecodeOpInterface>(op), row.hasProperties);
    EXPECT_EQ(op->getName().getOpPropertyByteSize() != 0, row.hasProperties);
    EXPECT_EQ(isSpeculatable(op), row.speculatable);
    auto memory = dyn_cast<MemoryEffectOpInterface>(op);
    // The interface is required even of operations without effects. An empty effect list states
    // that there are none, whereas a missing interface would leave the effects unknown to MLIR.
    ASSERT_TRUE(memory);
    SmallVector<MemoryEffects::EffectInstance> effects;
    memory.getEffects(effects);
    EXPECT_EQ(!effects.empty(), row.readsMemory);
    for (const MemoryEffects::EffectInstance &effect : effects)
      EXPECT_TRUE(isa<MemoryEffects::Read>(effect.getEffect()));
    EXPECT_EQ(isMemoryEffectFree(op), !row.readsMemory);
    EXPECT_EQ(isa<BytecodeInterpreterOpInterface>(op), row.interpreterHook);
    EXPECT_EQ(isa<InferTypeOpInterface>(op), row.infersType);
    EXPECT_EQ(op->hasTrait<OpTrait::InferTypeOpAdaptor>(),
              row.adaptorInference);
    EXPECT_EQ(op->getNumRegions(), 0u);
    EXPECT_EQ(op->getNumSuccessors(), 0u);
  }
}

TEST_F(StructValueOpsTest, InterpreterHooksRefuseMissingOperandValues) {
  // The same operations run through two kinds of state: this one for the concrete hook and the
  // module evaluator below for the parametric hook.
  Testing::InertInterpreterState concrete(&context, TargetInfoAttr());
  SymbolTableCollection symbolTables;
  ModuleEvaluator parametric(*module, symbolTables, TargetInfoAttr(),
                             /*maxDepth=*/4);
  // The concrete hooks of the value operations hand the operation to the
  // state's folder (which the inert state answers); the address and load
  // hooks read their operands themselves.
  struct Case {
    const char *name;
    // Whether the concrete hook itself fails on a null operand value. The parametric hook is
    // expected to fail in each case, so it needs no flag.
    bool concreteReadsOperands;
  };
  // These are the seven operations whose interpreterHook is true in the interface table.
  // variant.is is left out because the cast to the interpreter interface below would not hold for
  // it.
  for (auto [name, concreteReadsOperands] :
       {Case{"brox.struct.create", false}, Case{"brox.struct.extract", false},
        Case{"brox.struct.replace", false}, Case{"brox.struct.gep", true},
        Case{"brox.struct.load_indirect", true},
        Case{"brox.variant.create", false}, Case{"brox.variant.get", false}}) {
    SCOPED_TRACE(name);
    Operation *op = opNamed(name);
    OpBytecodeGenerator hooks =
        cast<BytecodeInterpreterOpInterface>(op).getBytecodeGenerator();
    // A payload size of zero is what lets both calls below pass a null payload.
    EXPECT_EQ(hooks.payloadSize, 0u);
    ASSERT_TRUE(hooks.interpret);
    ASSERT_TRUE(hooks.parametric_interpret);
    // Creates one null attribute per operand, for example two for struct.create. The count is
    // right and only the values are missing.
    SmallVector<Attribute> operands(op->getNumOperands());
    ErrorTreeOrSuccess ran = hooks.interpret(op, operands, nullptr, concrete);
    // For gep and load_indirect this expects an error, for the other five a success. Any error
    // must carry the location of the operation being run.
    EXPECT_EQ(ran.isError(), concreteReadsOperands);
    if (ran.isError())
      EXPECT_EQ(ran.getError()->getLocation(), op->getLoc());
    ErrorTreeOrSuccess rebound =
        hooks.parametric_interpret(op, operands, nullptr, parametric);
    // Asserted, not merely expected, because the next line reads the error.
    ASSERT_TRUE(rebound.isError());
    EXPECT_EQ(rebound.getError()->getLocation(), op->getLoc());
  }
}

//===----------------------------------------------------------------------===//
// Result type inference
//===----------------------------------------------------------------------===//

/// Runs an inference and gives its result, the types and the errors.
struct Inferred {
  // Set inside the callback that infer hands to collectErrors, so it has a meaning only on a
  // result returned by infer.
  bool succeeded;
  SmallVector<Type> types;
  std::vector<std::string> errors;
};

// OpT cannot be deduced from the arguments and has to be named by the caller. The properties are
// taken by value so that the opaque pointer passed on refers to a local that outlives the call. An
// empty location asks for inference without a place to report errors.
template <typename OpT>
Inferred infer(MLIRContext &context, std::optional<Location> location,
               ValueRange operands, typename OpT::Properties properties) {
  Inferred result;
  result.errors = Testing::collectErrors(context, [&] {
    result.succeeded = succeeded(OpT::inferReturnTypes(
        &context, location, operands, DictionaryAttr(),
        OpaqueProperties(&properties), RegionRange(), result.types));
  });
  return result;
}

// Each case breaks one precondition: the operand count, the operand type or the index. The same
// input then runs with and without a location; both runs must fail, but only the first may emit a
// message.
TEST_F(StructValueOpsTest, ExtractInferenceReportsOnlyWithALocation) {
  Value structValue = opNamed("brox.struct.create")->getResult(0);
  StructExtractOp::Properties withIndex;
  withIndex.index = indexAttr(0);
  struct Case {
    SmallVector<Value> operands;
    StructExtractOp::Properties properties;
    const char *message;
  } cases[] = {
      {{structValue, structValue}, withIndex, "expected 1 operand"},
      {{arg(0)}, withIndex, "expected struct operand"},
      {{structValue}, {}, "expected an index attribute"},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.message);
    Inferred located =
        infer<StructExtractOp>(context, loc(), c.operands, c.properties);
    EXPECT_FALSE(located.succeeded);
    EXPECT_EQ(located.errors, std::vector<std::string>{c.message});
    Inferred silent =
        infer<StructExtractOp>(context, std::nullopt, c.operands, c.properties);
    EXPECT_FALSE(silent.succeeded);
    EXPECT_TRUE(silent.errors.empty());
  }
  // Success does not depend on a location either: field 0 of (i32, i64) gives i32.
  Inferred element =
      infer<StructExtractOp>(context, std::nullopt, {structValue}, withIndex);
  ASSERT_TRUE(element.succeeded);
  EXPECT_EQ(element.types, SmallVector<Type>{builder->getI32Type()});
}

TEST_F(StructValueOpsTest, ReplaceInferenceTakesTheContainerType) {
  Value structValue = opNamed("brox.struct.create")->getResult(0);
  StructReplaceOp::Properties properties;
  properties.index = indexAttr(0);
  // Replace needs both the new value and the container. With one operand it fails without a
  // message even though a location is given, unlike extract.
  Inferred one = infer<StructReplaceOp>(context, loc(), {arg(0)}, properties);
  EXPECT_FALSE(one.succeeded);
  EXPECT_TRUE(one.errors.empty());
  // The new value's type plays no part.
  Inferred two =
      infer<StructReplaceOp>(context, loc(), {arg(1), structValue}, properties);
  // Argument 1 is i64 while field 0 is i32, and inference still succeeds with the type of the
  // second operand.
  ASSERT_TRUE(two.succeeded);
  EXPECT_EQ(two.types, SmallVector<Type>{structValue.getType()});
}

TEST_F(StructValueOpsTest, LoadIndirectInferenceReportsAtTheOperand) {
  // A distinctive location on the producing operation lets the test tell where the diagnostic was
  // attached.
  Location operandLoc = FileLineColLoc::get(&context, "operand.zarn", 4, 2);
  auto producer = OperationState(operandLoc, "test.value");
  producer.addTypes(builder->getI32Type());
  Operation *value = builder->create(producer);
  std::vector<std::string> locations;
  // A handler of its own is needed because the location must be recorded along with the text.
  // Returning success marks the diagnostic as handled, so it goes no further.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    locations.push_back(printed(diag.getLocation()) + ": " + diag.str());
    return success();
  });
  SmallVector<Type> types;
  // No location is passed, yet a message is expected: this inference falls back to the operand's
  // location where extract would stay silent. The properties pointer is null because load_indirect
  // has no properties.
  EXPECT_TRUE(failed(StructLoadIndirectOp::inferReturnTypes(
      &context, std::nullopt, value->getResults(), DictionaryAttr(),
      OpaqueProperties(nullptr), RegionRange(), types)));
  EXPECT_EQ(locations, std::vector<std::string>{
                           "loc(\"operand.zarn\":4:2): expected !brox.struct "
                           "operand, not 'i32'"});
  // The helper operation was inserted into the fixture's function. It can be erased because
  // nothing uses its result.
  value->erase();
}

TEST_F(StructValueOpsTest, VariantInference) {
  Value variant = arg(2);
  // The variant has alternatives 0 and 1, so index 2 is the first one out of bounds.
  VariantGetOp::Properties outside;
  outside.index = indexAttr(2);
  Inferred located = infer<VariantGetOp>(context, loc(), {variant}, outside);
  EXPECT_FALSE(located.succeeded);
  EXPECT_EQ(located.errors, std::vector<std::string>{
                                "variant element index 2 is out of bounds"});
  Inferred silent =
      infer<VariantGetOp>(context, std::nullopt, {variant}, outside);
  EXPECT_FALSE(silent.succeeded);
  EXPECT_TRUE(silent.errors.empty());
  // An operand that is not a variant fails without a type or a message.
  VariantGetOp::Properties first;
  first.index = indexAttr(0);
  Inferred notVariant = infer<VariantGetOp>(context, loc(), {arg(0)}, first);
  EXPECT_FALSE(notVariant.succeeded);
  EXPECT_TRUE(notVariant.errors.empty());
  // 2^32 is not alternative 0.
  VariantGetOp::Properties wide;
  // Cut to 32 bits this index would be 0 and inference would succeed with i32, so failure here
  // shows that the full width is compared.
  wide.index = indexAttr(int64_t(1) << 32);
  EXPECT_FALSE(
      infer<VariantGetOp>(context, std::nullopt, {variant}, wide).succeeded);
  // A variant whose alternatives are no list value has none to give.
  auto noList = VariantType::getFromBytecode(
      cast<TypedAttr>(parseAttr("#brox.param.decl.ref<\"T\"> : !brox.type")));
  // Inference looks at a value's type, so an operation is created just to provide a value of this
  // variant type.
  auto producer = OperationState(loc(), "test.value");
  producer.addTypes(noList);
  Operation *value = builder->create(producer);
  Inferred unknown =
      infer<VariantGetOp>(context, loc(), value->getResults(), first);
  EXPECT_FALSE(unknown.succeeded);
  ASSERT_EQ(unknown.errors.size(), 1u);
  EXPECT_NE(unknown.errors.front().find("has no list of alternatives"),
            std::string::npos);
  value->erase();

  // The test's result is the scalar bool, whatever the operand.
  Inferred is = infer<VariantIsOp>(context, std::nullopt, {arg(0)}, {});
  // Argument 0 is a plain i32 and the index property is unset, and inference accepts both.
  ASSERT_TRUE(is.succeeded);
  EXPECT_EQ(is.types, SmallVector<Type>{SIMDType::getScalarBoolType(&context)});
}

//===----------------------------------------------------------------------===//
// Properties
//===----------------------------------------------------------------------===//

TEST_F(StructValueOpsTest, OpsWithoutPropertiesRejectThem) {
  for (const char *name : {"brox.struct.create", "brox.struct.load_indirect"}) {
    SCOPED_TRACE(name);
    Operation *op = opNamed(name);
    // MLIR answers from the discardable attributes, which hold none.
    EXPECT_FALSE(op->getInherentAttr("index").value_or(Attribute()));
    // Having no properties is reported as a null attribute, not as an empty dictionary.
    EXPECT_FALSE(op->getPropertiesAsAttribute());
    // Even an empty dictionary is refused. The failure must come with exactly one message, emitted
    // through the callback at the operation's location.
    std::vector<std::string> errors = Testing::collectErrors(context, [&] {
      EXPECT_TRUE(failed(
          op->setPropertiesFromAttribute(builder->getDictionaryAttr({}), [&] {
            return emitError(op->getLoc());
          })));
    });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("properties"), std::string::npos)
        << errors.front();
  }
}

TEST_F(StructValueOpsTest, IndexPropertyProtocol) {
  Operation *extract = opNamed("brox.struct.extract");
  Operation *replace = opNamed("brox.struct.replace");
  // The lookup finds the first extract in the function, whose index is 1.
  EXPECT_EQ(extract->getInherentAttr("index"), Attribute(indexAttr(1)));
  // An unknown name gives no optional value at all, which differs from a known name whose
  // attribute is null.
  EXPECT_FALSE(extract->getInherentAttr("indices").has_value());
  EXPECT_EQ(printed(extract->getPropertiesAsAttribute()),
            "{index = 1 : index}");

  // A parameter expression is a typed index for extract but no constant
  // for replace, whose field it clears.
  Attribute parametric = parseAttr("#brox.param.decl.ref<\"N\"> : index");
  replace->setInherentAttr(builder->getStringAttr("index"), parametric);
  // The parsed index of replace was 0, so a null here means the old value was dropped and not
  // kept.
  EXPECT_FALSE(cast<StructReplaceOp>(replace).getIndexAttr());
  extract->setInherentAttr(builder->getStringAttr("index"), parametric);
  EXPECT_EQ(cast<StructExtractOp>(extract).getIndexAttr(), parametric);
  // Untyped attributes are of neither kind.
  extract->setInherentAttr(builder->getStringAttr("index"),
                           builder->getUnitAttr());
  EXPECT_FALSE(cast<StructExtractOp>(extract).getIndexAttr());
  // With the index unset there is nothing to put in a dictionary, so the whole result is null.
  EXPECT_FALSE(extract->getPropertiesAsAttribute());
  // Other names change nothing.
  replace->setInherentAttr(builder->getStringAttr("other"), indexAttr(0));
  // This relies on the field having been cleared above: a setter that ignored the name would store
  // index 0 and make the getter non-null.
  EXPECT_FALSE(cast<StructReplaceOp>(replace).getIndexAttr());
}

TEST_F(StructValueOpsTest, EqualIndicesCompareAndHashAlike) {
  // Two separate operations with index 1 and a third with index 0. Comparison must go by the
  // stored index, not by which operation holds the storage.
  auto first = StructGEPOp::create(*builder, loc(), arg(3), 1);
  auto second = StructGEPOp::create(*builder, loc(), arg(3), 1);
  auto other = StructGEPOp::create(*builder, loc(), arg(3), 0);
  OperationName name = first->getName();
  EXPECT_TRUE(name.compareOpProperties(first->getPropertiesStorage(),
                                       second->getPropertiesStorage()));
  // Equal properties must hash equally, or hash-based lookups of equivalent operations would miss
  // matches. Nothing is required of the hashes of unequal ones, as collisions are allowed.
  EXPECT_EQ(name.hashOpProperties(first->getPropertiesStorage()),
            name.hashOpProperties(second->getPropertiesStorage()));
  EXPECT_FALSE(name.compareOpProperties(first->getPropertiesStorage(),
                                        other->getPropertiesStorage()));
}

//===----------------------------------------------------------------------===//
// Bytecode of the properties
//===----------------------------------------------------------------------===//

/// The properties entry of `op`, read into a fresh operation state; the
/// read's errors.
template <typename OpT>
std::vector<std::string>
readIndexEntry(MLIRContext &context, const Testing::Bytes &bytes,
               std::vector<Attribute> attributes, Attribute &index) {
  // The index is assigned only after a successful read. Callers pass in a null attribute and can
  // tell from it, apart from the messages, whether the read went through.
  return Testing::collectErrors(context, [&] {
    Testing::TableBytecodeReader reader(&context, bytes, attributes);
    OperationState state(UnknownLoc::get(&context), OpT::getOperationName());
    if (succeeded(OpT::readProperties(reader, state)))
      index = state.getOrAddProperties<typename OpT::Properties>().index;
  });
}

TEST_F(StructValueOpsTest, PropertiesEntryIsOneAttributeReference) {
  auto gep = cast<StructGEPOp>(opNamed("brox.struct.gep"));
  Testing::TableBytecodeWriter writer({});
  gep.writeProperties(writer);
  // The entry holds a position in the attribute table and not the attribute itself: position 0,
  // with the index as the sole table entry.
  EXPECT_EQ(writer.bytes, Testing::varInt(0));
  EXPECT_EQ(writer.attributes, std::vector<Attribute>{gep.getIndexAttr()});

  Attribute index;
  EXPECT_TRUE(readIndexEntry<StructGEPOp>(context, writer.bytes,
                                          writer.attributes, index)
                  .empty());
  EXPECT_EQ(index, gep.getIndexAttr());

  // Every truncation fails with a message.
  for (size_t length = 0; length < writer.bytes.size(); ++length) {
    Attribute partial;
    // Takes a proper prefix, starting with the empty input. The attribute table stays complete, so
    // the failure can come only from the missing bytes.
    Testing::Bytes cut(writer.bytes.begin(), writer.bytes.begin() + length);
    EXPECT_FALSE(
        readIndexEntry<StructGEPOp>(context, cut, writer.attributes, partial)
            .empty());
    EXPECT_FALSE(partial);
  }
}

TEST_F(StructValueOpsTest, PropertiesEntryOfTheWrongKindFails) {
  Attribute untyped = builder->getUnitAttr();
  // This is a typed attribute but not an integer constant, which separates the two kinds of index:
  // replace and variant.get must refuse it, while gep and extract are tested with an untyped
  // attribute instead.
  Attribute parametric = parseAttr("#brox.param.decl.ref<\"N\"> : index");
  struct Case {
    const char *what;
    // The operation type is a template argument of the reader, so each case wraps its own call to
    // fit all of them in one array.
    std::function<std::vector<std::string>(Attribute &)> read;
    std::vector<Attribute> table;
    const char *message;
  } cases[] = {
      {"gep, untyped",
       [&](Attribute &out) {
         return readIndexEntry<StructGEPOp>(context, Testing::varInt(0),
                                            {untyped}, out);
       },
       {},
       "expected mlir::TypedAttr, but got: unit"},
      {"extract, untyped",
       [&](Attribute &out) {
         return readIndexEntry<StructExtractOp>(context, Testing::varInt(0),
                                                {untyped}, out);
       },
       {},
       "expected mlir::TypedAttr, but got: unit"},
      {"replace, parametric",
       [&](Attribute &out) {
         return readIndexEntry<StructReplaceOp>(context, Testing::varInt(0),
                                                {parametric}, out);
       },
       {},
       "expected mlir::IntegerAttr, but got: #brox.param.decl.ref<\"N\"> "
       ": index"},
      {"variant.get, parametric",
       [&](Attribute &out) {
         return readIndexEntry<VariantGetOp>(context, Testing::varInt(0),
                                             {parametric}, out);
       },
       {},
       "expected mlir::IntegerAttr, but got: #brox.param.decl.ref<\"N\"> "
       ": index"},
      {"variant.is, reference past the table",
       [&](Attribute &out) {
         return readIndexEntry<VariantIsOp>(context, Testing::varInt(1),
                                            {indexAttr(0)}, out);
       },
       {},
       "invalid attribute index"},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    Attribute index;
    std::vector<std::string> errors = c.read(index);
    // A wrong kind must leave nothing behind, so the index is checked before the messages.
    EXPECT_FALSE(index);
    ASSERT_FALSE(errors.empty());
    // Looks for the text inside the first message, so wording around it does not matter.
    EXPECT_NE(errors.front().find(c.message), std::string::npos)
        << errors.front();
  }
}

//===----------------------------------------------------------------------===//
// Whole files
//===----------------------------------------------------------------------===//

TEST_F(StructValueOpsTest, BytecodeFileRoundTripsAndSurvivesDamage) {
  std::string file = bytecodeOf(*module);
  // The printed text is the yardstick for the round trip, since the module read back is a separate
  // object with its own operations.
  std::string original = printedOp(*module);

  auto [read, errors] = readBytecode(file);
  ASSERT_TRUE(read) << (errors.empty() ? "" : errors.front());
  // Equal text means that types, literal indices and the parametric index N all came through the
  // file.
  EXPECT_EQ(printedOp(read.get()), original);

  // Every truncation is refused with a message.
  expectEveryTruncationFails(file);
  // A damaged byte either is refused with a message or reads back as IR
  // that the verifier judges; nothing stops the process.
  expectDamagedBytesHandled(file);
}

} // namespace
