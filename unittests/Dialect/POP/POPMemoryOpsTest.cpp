//===- POPMemoryOpsTest.cpp - The memory operations of pop ----------------===//
//
// What the text does not show: the memory effects and the speculatability
// of every memory operation by its flags, the builders with their defaults,
// the inherent attributes in stored order and the registered operations.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "TestUtils/DialectTestFixture.h"
#include "TestUtils/TableBytecodeReader.h"
#include "TestUtils/TableBytecodeWriter.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <map>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::POP;
using Q::Testing::printed;

namespace {

using POPMemoryOpsTest = Q::Testing::DialectTestFixture;

/// The effects of `op` as text: one entry per effect, its kind, what it is
/// on (an operand or result by position) and a resource other than the
/// default one; "unknown" without the interface.
std::string describeEffects(Operation *op) {
  // An operation without the interface gives "unknown", while one that has it and reports nothing
  // gives an empty string, as pop.global_constant does. The two must stay distinct: the first may
  // touch any memory, the second touches none.
  auto interface = dyn_cast<MemoryEffectOpInterface>(op);
  if (!interface)
    return "unknown";
  // The effects are printed in the order in which the operation reports them, so the expected
  // strings depend on that order too.
  SmallVector<MemoryEffects::EffectInstance> effects;
  interface.getEffects(effects);
  std::string text;
  for (const MemoryEffects::EffectInstance &effect : effects) {
    if (!text.empty())
      text += ' ';
    MemoryEffects::Effect *kind = effect.getEffect();
    // Free is the fallback: a kind that is none of the three tested before it prints as "free".
    text += isa<MemoryEffects::Read>(kind)       ? "read"
            : isa<MemoryEffects::Write>(kind)    ? "write"
            : isa<MemoryEffects::Allocate>(kind) ? "alloc"
                                                 : "free";
    // An effect may sit on an operand, on a result or on no value at all. In the last case both
    // tests fail and nothing is appended, which gives the bare "write read" of volatile accesses.
    // Positions follow the operand list, so pop.store, which takes the value first, writes "@1".
    if (OpOperand *operand = effect.getEffectValue<OpOperand *>())
      text += "@" + std::to_string(operand->getOperandNumber());
    else if (auto result = dyn_cast_if_present<OpResult>(effect.getValue()))
      text += "@r" + std::to_string(result.getResultNumber());
    // Each resource is a single shared object, so comparing addresses is enough to recognise the
    // default one.
    if (effect.getResource() != SideEffects::DefaultResource::get())
      text += "#" + effect.getResource()->getName().str();
  }
  return text;
}

// Ordered, volatile and parametric accesses add an unknown write and read,
// so they are neither removed nor moved across other accesses; an op
// without the interface (atomics, fences, calls, inline assembly) touches
// any memory.
TEST_F(POPMemoryOpsTest, EffectsAndSpeculatability) {
  // The `case` attribute ties an operation to its row in the table below. %7 has none, as it only
  // gives the lifetime operations a second operand. V is a parameter without a value, so
  // volatile<V> is neither known to be true nor known to be false, and has to be treated as
  // volatile.
  OwningOpRef<ModuleOp> module = parseModule(R"(
    brox.generator @f<V: i1>(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>, %n: index) {
      %0 = pop.load %p {case = "load"} : !brox.pointer<!brox.scalar<si32>>
      %1 = pop.load volatile %p {case = "load volatile"} : !brox.pointer<!brox.scalar<si32>>
      %2 = pop.load volatile<#brox.param.decl.ref<"V"> : i1> %p {case = "load parametric"} : !brox.pointer<!brox.scalar<si32>>
      %3 = pop.load atomic unordered %p {case = "load unordered"} : !brox.pointer<!brox.scalar<si32>>
      %4 = pop.load atomic monotonic %p {case = "load monotonic"} : !brox.pointer<!brox.scalar<si32>>
      %5 = pop.load invariant nontemporal %p {case = "load invariant"} : !brox.pointer<!brox.scalar<si32>>
      pop.store %v, %p {case = "store"} : !brox.pointer<!brox.scalar<si32>>
      pop.store volatile %v, %p {case = "store volatile"} : !brox.pointer<!brox.scalar<si32>>
      pop.store atomic release %v, %p {case = "store release"} : !brox.pointer<!brox.scalar<si32>>
      pop.memcpy %p, %p, %n {case = "memcpy"} : !brox.pointer<!brox.scalar<si32>> -> !brox.pointer<!brox.scalar<si32>>
      pop.memcpy volatile<#brox.param.decl.ref<"V"> : i1> %p, %p, %n {case = "memcpy parametric"} : !brox.pointer<!brox.scalar<si32>> -> !brox.pointer<!brox.scalar<si32>>
      %6 = pop.stack_allocation 1 x i32 marked {case = "stack_allocation"}
      %7 = pop.stack_allocation 1 x i32 marked
      pop.stack_alloc.lifetime.start {case = "lifetime.start"}(%6, %7) : !brox.pointer<i32>, !brox.pointer<i32>
      pop.stack_alloc.lifetime.end {case = "lifetime.end"}(%7, %6) : !brox.pointer<i32>, !brox.pointer<i32>
      %8 = pop.aligned_alloc %n, %n {case = "aligned_alloc"} : <i8>
      pop.aligned_free %8 {case = "aligned_free"} : <i8>
      %9 = pop.global_alloc "g" 1 x i32 {case = "global_alloc"}
      %10 = pop.global_constant: i32 = <7> {case = "global_constant"}
      %11 = pop.compiler.global_load "x" {case = "compiler.global_load"} : i32
      pop.compiler.global_store "x", %11 : i32 {case = "compiler.global_store"}
      %12 = pop.extern_ptr_symbol "s" alignment<8> {case = "extern_ptr_symbol"} : <i8>
      %13 = pop.external_call @g() attributes {case = "external_call"} : () -> i32
      pop.inline_asm {case = "inline_asm"} "", "", () : () -> ()
      %14 = pop.atomic.cmpxchg %p, %v, %v seq_cst seq_cst {case = "cmpxchg"} : !brox.pointer<!brox.scalar<si32>>
      %15 = pop.atomic.rmw add(%p, %v) seq_cst {case = "rmw"} : !brox.pointer<!brox.scalar<si32>>
      pop.fence seq_cst {case = "fence"}
      %16 = pop.call_llvm_intrinsic "llvm.smax", (%v, %v) {case = "intrinsic pure"} : (!brox.scalar<si32>, !brox.scalar<si32>) -> !brox.scalar<si32>
      pop.call_llvm_intrinsic side_effecting "llvm.trap", () {case = "intrinsic side effecting"} : () -> ()
      pop.call_llvm_intrinsic side_effecting<#brox.param.decl.ref<"V"> : i1> "llvm.trap", () {case = "intrinsic parametric"} : () -> ()
      brox.return
    })");
  ASSERT_TRUE(module);
  struct Case {
    const char *name;
    const char *effects;
    bool speculatable;
  };
  // Atomic alone does not add the extra pair of effects: an unordered load stays "read@0", and the
  // pair starts at monotonic. Speculatability does not follow from the effects either.
  // pop.global_alloc and pop.extern_ptr_symbol both report "alloc@r0", but only the first may be
  // speculated.
  const Case cases[] = {
      {"load", "read@0", false},
      {"load volatile", "read@0 write read", false},
      {"load parametric", "read@0 write read", false},
      {"load unordered", "read@0", false},
      {"load monotonic", "read@0 write read", false},
      {"load invariant", "read@0", false},
      {"store", "write@1", false},
      {"store volatile", "write@1 write read", false},
      {"store release", "write@1 write read", false},
      {"memcpy", "write@0 read@1", false},
      {"memcpy parametric", "write@0 read@1 write read", false},
      {"stack_allocation", "alloc@r0", false},
      {"lifetime.start", "alloc@0 alloc@1", false},
      {"lifetime.end", "free@0 free@1", false},
      {"aligned_alloc", "alloc@r0", false},
      {"aligned_free", "free@0", false},
      {"global_alloc", "alloc@r0", true},
      {"global_constant", "", true},
      {"compiler.global_load", "read#CompilerGlobal", true},
      {"compiler.global_store", "write#CompilerGlobal", false},
      {"extern_ptr_symbol", "alloc@r0", false},
      {"external_call", "unknown", false},
      {"inline_asm", "unknown", false},
      {"cmpxchg", "unknown", false},
      {"rmw", "unknown", false},
      {"fence", "unknown", false},
      {"intrinsic pure", "", true},
      {"intrinsic side effecting", "write read", false},
      {"intrinsic parametric", "write read", false},
  };
  std::map<std::string, Operation *> byCase;
  // The walk also reaches operations nested in the generator's body, which is where all the cases
  // are.
  module->walk([&](Operation *op) {
    if (auto name = op->getAttrOfType<StringAttr>("case"))
      byCase[name.str()] = op;
  });
  // Catches an operation without a row, a row without an operation, and two operations with the
  // same case name, since the later one replaces the earlier in the map. It has to run before the
  // loop, because looking up an unknown name with [] adds an entry.
  EXPECT_EQ(byCase.size(), std::size(cases));
  for (const Case &c : cases) {
    Operation *op = byCase[c.name];
    // A missing name yields a null operation from the map, so the test must stop here before the
    // operation is used.
    ASSERT_TRUE(op) << c.name;
    EXPECT_EQ(describeEffects(op), c.effects) << c.name;
    // An operation that does not implement the speculatability interface counts as not
    // speculatable.
    EXPECT_EQ(isSpeculatable(op), c.speculatable) << c.name;
  }
  // An unused allocation, symbol or compiler-global load is dead; an
  // unused atomic or ordered load is not.
  EXPECT_TRUE(wouldOpBeTriviallyDead(byCase["global_alloc"]));
  // This query leaves uses out of account, so it can be asked of the load even though
  // pop.compiler.global_store uses its result. What counts is that its only effect is a read.
  EXPECT_TRUE(wouldOpBeTriviallyDead(byCase["compiler.global_load"]));
  EXPECT_TRUE(wouldOpBeTriviallyDead(byCase["load"]));
  // The extra write is what keeps this load alive. The plain load above has only its read and may
  // go.
  EXPECT_FALSE(wouldOpBeTriviallyDead(byCase["load monotonic"]));
  // Without the effect interface nothing is known about the operation, so it can't be removed even
  // when its result is unused.
  EXPECT_FALSE(wouldOpBeTriviallyDead(byCase["rmw"]));
}

// The builders leave an absent alignment and scope absent and always set
// the ordering, not_atomic included.
TEST_F(POPMemoryOpsTest, Builders) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>, %n: index) {
      brox.return
    })");
  ASSERT_TRUE(module);
  // The module's first operation is the function, and the entry block of its region holds the
  // three arguments used below.
  Block &body = module->getBody()->front().getRegion(0).front();
  // Starting at the beginning of the block puts the new operations ahead of brox.return, in the
  // order of creation. The terminator stays last, as the final verification needs.
  OpBuilder builder = OpBuilder::atBlockBegin(&body);
  Location loc = builder.getUnknownLoc();
  Value ptr = body.getArgument(0), value = body.getArgument(1),
        len = body.getArgument(2);

  // The three flags are volatile, invariant and non-temporal, in that order. Just one of them is
  // true in each of the two loads, so a builder that mixed them up would fail the checks.
  LoadOp load = LoadOp::create(builder, loc, ptr, std::nullopt, false, true,
                               false, AtomicOrdering::not_atomic, nullptr);
  // A null attribute means that the property is absent, which is not the same as a stored default.
  EXPECT_FALSE(load.getAlignmentAttr());
  EXPECT_FALSE(load.getSyncscopeAttr());
  EXPECT_EQ(load.getOrdering(), AtomicOrdering::not_atomic);
  EXPECT_EQ(load.getIsInvariantAttr(), builder.getBoolAttr(true));
  // A false flag is still stored as an attribute, so the comparison is with a false BoolAttr and
  // not with null.
  EXPECT_EQ(load.getIsVolatileAttr(), builder.getBoolAttr(false));
  // The builder is not given a result type. It comes from the pointer's element type, here
  // !brox.scalar<si32>.
  EXPECT_EQ(load.getResult().getType(), value.getType());

  // The scope carries the dialect's string type, unlike the plain string attributes that name the
  // compiler globals further down.
  StringAttr scope = StringAttr::get("agent", StringType::get(&context));
  LoadOp atomic = LoadOp::create(builder, loc, ptr, 8u, false, false, true,
                                 AtomicOrdering::acquire, scope);
  // The number passed to the builder is stored as an attribute of index type.
  EXPECT_EQ(atomic.getAlignmentAttr(), builder.getIndexAttr(8));
  EXPECT_EQ(atomic.getSyncscopeAttr(), scope);
  EXPECT_EQ(atomic.getIsNonTemporalAttr(), builder.getBoolAttr(true));

  // The value comes before the pointer, both in this call and in the operand list, which is why
  // the effects test expects "write@1" for a store.
  StoreOp store = StoreOp::create(builder, loc, value, ptr, std::nullopt, true,
                                  false, AtomicOrdering::not_atomic, nullptr);
  EXPECT_FALSE(store.getAlignmentAttr());
  EXPECT_FALSE(store.getSyncscopeAttr());
  EXPECT_EQ(store.getOrdering(), AtomicOrdering::not_atomic);
  EXPECT_EQ(store.getValue(), value);
  EXPECT_EQ(store.getPtr(), ptr);

  MemcpyOp copy = MemcpyOp::create(builder, loc, ptr, ptr, len, true);
  EXPECT_EQ(copy.getIsVolatileAttr(), builder.getBoolAttr(true));
  EXPECT_EQ(copy.getLen(), len);

  Type pointer = ptr.getType();
  // The type passed in is that of the resulting pointer, and the count of 3 becomes an index
  // attribute. The null alignment stays absent.
  auto allocation =
      StackAllocationOp::create(builder, loc, pointer, 3, nullptr, false);
  EXPECT_EQ(allocation.getCountAttr(), builder.getIndexAttr(3));
  EXPECT_FALSE(allocation.getAlignmentAttr());
  EXPECT_FALSE(allocation.getMarkedLifetimes());
  // Shows the other half: an alignment that is given, and an allocation with marked lifetimes,
  // which is the one handed to the lifetime operation.
  auto marked = StackAllocationOp::create(builder, loc, pointer, 1,
                                          builder.getIndexAttr(16), true);
  EXPECT_TRUE(marked.getMarkedLifetimes());
  StackAllocLifetimeStartOp::create(builder, loc, ValueRange{marked});

  // The result type is derived from the value: an index attribute gives a pointer to index.
  auto constant =
      GlobalConstantOp::create(builder, loc, builder.getIndexAttr(7));
  EXPECT_FALSE(constant.getAlignmentAttr());
  EXPECT_EQ(constant.getResult().getType(),
            PointerType::get(builder.getIndexType(), 0, false));

  CompilerGlobalStoreOp::create(builder, loc, builder.getStringAttr("x"), len);
  // A load has no operand to take its type from, so the type is passed explicitly, here the same
  // index type as the value stored under "x".
  CompilerGlobalLoadOp::create(builder, loc, builder.getIndexType(),
                               builder.getStringAttr("x"));
  // The inner create call is evaluated first, so the allocation is inserted before the operation
  // that frees it.
  AlignedFreeOp::create(
      builder, loc, AlignedAllocOp::create(builder, loc, pointer, len, len));
  // Covers the operations that have no checks of their own, such as the lifetime start, the
  // compiler-global pair and the aligned allocation.
  EXPECT_TRUE(succeeded(verify(*module)));
}

// The inherent attributes of each memory operation, in stored order; with
// the value operations they make up every registered pop operation.
TEST_F(POPMemoryOpsTest, RegisteredOperations) {
  // An empty list is a claim too: it says that the operation is registered and has no inherent
  // attributes.
  const std::map<std::string, std::vector<std::string>> memoryOps = {
      {"pop.aligned_alloc", {}},
      {"pop.aligned_free", {}},
      {"pop.atomic.cmpxchg",
       {"alignment", "failure_ordering", "success_ordering", "syncscope",
        "weak"}},
      {"pop.atomic.rmw", {"bin_op", "ordering", "syncscope"}},
      {"pop.call_llvm_intrinsic",
       {"fastmathFlags", "hasSideEffects", "intrin"}},
      {"pop.compiler.global_load", {"name"}},
      {"pop.compiler.global_store", {"name"}},
      {"pop.extern_ptr_symbol", {"alignment", "name"}},
      {"pop.external_call",
       {"argAttrs", "func", "funcAttrs", "memory", "numFixedArgs", "resAttrs"}},
      {"pop.fence", {"ordering", "syncscope"}},
      {"pop.global_alloc",
       {"alignment", "count", "initializer", "memoryType", "name"}},
      {"pop.global_constant", {"alignment", "value"}},
      {"pop.inline_asm",
       {"assembly", "constraints", "hasSideEffects", "isStackAligned",
        "operandAttrs"}},
      {"pop.load",
       {"alignment", "isInvariant", "isNonTemporal", "isVolatile", "ordering",
        "syncscope"}},
      {"pop.memcpy", {"isVolatile"}},
      {"pop.stack_alloc.lifetime.end", {}},
      {"pop.stack_alloc.lifetime.start", {}},
      {"pop.stack_allocation", {"alignment", "count", "markedLifetimes"}},
      {"pop.store",
       {"alignment", "isNonTemporal", "isVolatile", "ordering", "syncscope"}},
  };
  // Guards the sum at the end of the test, which uses the size of this map as one of its terms.
  ASSERT_EQ(memoryOps.size(), 19u);
  // Each family of the dialect adds its count here.
  constexpr size_t valueOps = 32, conversionOps = 22;
  size_t registered = 0;
  std::map<std::string, std::vector<std::string>> found;
  // The context lists the operations of all loaded dialects, hence the filter on the namespace.
  for (RegisteredOperationName name : context.getRegisteredOperations()) {
    if (name.getDialectNamespace() != "pop")
      continue;
    // Counted before the lookup in the map, so the pop operations of the other families are
    // included in the total without being named here.
    ++registered;
    if (!memoryOps.count(name.getStringRef().str()))
      continue;
    std::vector<std::string> names;
    for (StringAttr attr : name.getAttributeNames())
      names.push_back(attr.str());
    found[name.getStringRef().str()] = names;
  }
  // Comparing the whole maps reports a memory operation that is not registered as well as a
  // changed, added or reordered attribute name.
  EXPECT_EQ(found, memoryOps);
  EXPECT_EQ(registered, valueOps + conversionOps + memoryOps.size());
  // 32 + 22 + 19 gives 73. The literal makes a change of any family's count show up in a second
  // place.
  EXPECT_EQ(registered, 73u);
}

//===----------------------------------------------------------------------===//
// Properties in bytecode
//===----------------------------------------------------------------------===//

using ReadProperties = LogicalResult (*)(DialectBytecodeReader &,
                                         OperationState &);

/// One property: a valid value, a value of another kind (null where the
/// property takes any attribute) and the class its reader names.
struct Field {
  const char *name;
  // Decides how the entry is encoded. A required attribute is written as its table index, an
  // optional one as the index plus one, so that 0 can mean absent.
  bool optional;
  // `wrong` has to be an attribute that the property's class does not accept, otherwise the read
  // would succeed.
  Attribute good, wrong;
  // Compared with the text of the reader's error. It is left empty where `wrong` is null, since it
  // is not used then.
  const char *className;
};

// The fields must be listed in the order in which the operation writes its properties, because the
// test builds the expected bytes by walking this list.
struct PropertiesCase {
  const char *op;
  // The readers fill an OperationState, not an operation, so they can be called before there is
  // one.
  ReadProperties read;
  std::vector<Field> fields;
};

// Each operation writes its properties in the order of their names,
// required ones as attributes and the others as optional ones; reading them
// back gives the same properties, and an entry of another kind fails with
// the reader's message naming the class it expected.
TEST_F(POPMemoryOpsTest, PropertiesInBytecode) {
  using Q::Testing::Bytes;
  using Q::Testing::TableBytecodeReader;
  using Q::Testing::TableBytecodeWriter;
  using Q::Testing::varInt;
  Builder b(&context);
  // Attributes are uniqued in the context, so using the same one for several fields gives them the
  // same table index, and equality is a cheap comparison.
  Attribute index = b.getIndexAttr(4), flag = b.getBoolAttr(true),
            unit = b.getUnitAttr(), plain = b.getStringAttr("x");
  Attribute string = StringAttr::get("s", StringType::get(&context));
  Attribute ordering =
      AtomicOrderingAttr::get(&context, AtomicOrdering::seq_cst);
  Attribute number = b.getI32IntegerAttr(1);
  // Binds a valid value first and takes the name and the optional flag later, so one value serves
  // many fields: indexField("alignment", true) is an optional field holding 4 of index type. The
  // wrong value is a unit attribute, which has no type. The inner lambda captures by copy because
  // `good` ends with the outer call.
  auto typed = [&](Attribute good) {
    return [=](const char *name, bool optional) {
      return Field{name, optional, good, UnitAttr::get(good.getContext()),
                   "mlir::TypedAttr"};
    };
  };
  auto indexField = typed(index), flagField = typed(flag),
       stringField = typed(string);
  // Used as it is where an ordering is required, in pop.atomic.rmw and pop.fence.
  Field orderingField{"ordering", false, ordering, number,
                      "Q::BROX::POP::AtomicOrderingAttr"};
  // Loads and stores may leave the ordering out, so their field differs in this flag alone.
  Field optionalOrdering = orderingField;
  optionalOrdering.optional = true;
  // A new property has to be added here at its place in the stored order, with the optional flag
  // that matches its encoding. The operations without inherent attributes have no row.
  const PropertiesCase cases[] = {
      {"pop.load",
       LoadOp::readProperties,
       {indexField("alignment", true), flagField("isInvariant", false),
        flagField("isNonTemporal", false), flagField("isVolatile", false),
        optionalOrdering, stringField("syncscope", true)}},
      {"pop.store",
       StoreOp::readProperties,
       {indexField("alignment", true), flagField("isNonTemporal", false),
        flagField("isVolatile", false), optionalOrdering,
        stringField("syncscope", true)}},
      {"pop.memcpy",
       MemcpyOp::readProperties,
       {flagField("isVolatile", false)}},
      {"pop.stack_allocation",
       StackAllocationOp::readProperties,
       {indexField("alignment", true),
        indexField("count", false),
        {"markedLifetimes", true, unit, flag, "mlir::UnitAttr"}}},
      {"pop.global_alloc",
       GlobalAllocOp::readProperties,
       {indexField("alignment", true),
        indexField("count", false),
        typed(number)("initializer", true),
        {"memoryType", true,
         GlobalAllocAddressSpaceAttr::get(&context,
                                          GlobalAllocAddressSpace::gpu_shared),
         number, "Q::BROX::POP::GlobalAllocAddressSpaceAttr"},
        stringField("name", false)}},
      {"pop.global_constant",
       GlobalConstantOp::readProperties,
       {indexField("alignment", true), typed(number)("value", false)}},
      {"pop.compiler.global_load",
       CompilerGlobalLoadOp::readProperties,
       {{"name", false, plain, unit, "mlir::StringAttr"}}},
      {"pop.compiler.global_store",
       CompilerGlobalStoreOp::readProperties,
       {{"name", false, plain, unit, "mlir::StringAttr"}}},
      {"pop.extern_ptr_symbol",
       ExternPointerSymbolOp::readProperties,
       {indexField("alignment", false), stringField("name", false)}},
      {"pop.external_call",
       ExternalCallOp::readProperties,
       {{"argAttrs", true, b.getArrayAttr({b.getDictionaryAttr({})}), unit,
         "mlir::ArrayAttr"},
        stringField("func", false),
        {"funcAttrs", true, b.getArrayAttr({plain}), unit, "mlir::ArrayAttr"},
        {"memory", true, number, nullptr, ""},
        indexField("numFixedArgs", true),
        {"resAttrs", true, b.getDictionaryAttr({}), unit,
         "mlir::DictionaryAttr"}}},
      {"pop.inline_asm",
       InlineAsmOp::readProperties,
       {stringField("assembly", false),
        stringField("constraints", false),
        flagField("hasSideEffects", false),
        flagField("isStackAligned", false),
        {"operandAttrs", true, b.getArrayAttr({}), unit, "mlir::ArrayAttr"}}},
      {"pop.atomic.cmpxchg",
       AtomicCmpXchgOp::readProperties,
       {indexField("alignment", true),
        {"failure_ordering", false, ordering, number,
         "Q::BROX::POP::AtomicOrderingAttr"},
        {"success_ordering", false, ordering, number,
         "Q::BROX::POP::AtomicOrderingAttr"},
        stringField("syncscope", true),
        {"weak", true, unit, flag, "mlir::UnitAttr"}}},
      {"pop.atomic.rmw",
       AtomicRMWOp::readProperties,
       {{"bin_op", false, AtomicBinOpAttr::get(&context, AtomicBinOp::xchg),
         ordering, "Q::BROX::POP::AtomicBinOpAttr"},
        orderingField,
        stringField("syncscope", true)}},
      {"pop.fence",
       FenceOp::readProperties,
       {orderingField, {"syncscope", true, plain, unit, "mlir::StringAttr"}}},
      {"pop.call_llvm_intrinsic",
       CallLLVMIntrinsicOp::readProperties,
       {{"fastmathFlags", true,
         FastmathFlagsAttr::get(&context, FastmathFlags::fast), number,
         "Q::BROX::POP::FastmathFlagsAttr"},
        flagField("hasSideEffects", false),
        stringField("intrin", false)}},
  };
  for (const PropertiesCase &c : cases) {
    SCOPED_TRACE(c.op);
    // Written in stored order.
    OperationState state(UnknownLoc::get(&context), c.op);
    // The operation has no operands or results, even where a real one needs them. That is enough
    // here, since it only carries properties and is not verified.
    OwningOpRef<Operation *> op = Operation::create(state);
    // The writer's table holds each attribute once, in the order of first
    // use.
    std::vector<Attribute> goods;
    // Parallel to the fields, and needed again below to build the encodings with one wrong entry.
    std::vector<size_t> positions;
    Bytes encoding;
    for (const Field &field : c.fields) {
      op->setInherentAttr(b.getStringAttr(field.name), field.good);
      // For an attribute not seen before, the search ends at the end of the vector, so the
      // distance is the index it is about to get. The position has to be taken before push_back,
      // which may invalidate the iterator.
      auto found = llvm::find(goods, field.good);
      positions.push_back(found - goods.begin());
      if (found == goods.end())
        goods.push_back(field.good);
      // For pop.load the table is index, flag, ordering, string. The positions are 0, 1, 1, 1, 2,
      // 3, and with one added for the optional fields the encoding is 1, 1, 1, 1, 3, 4.
      Q::Testing::appendVarInt(encoding, positions.back() + field.optional);
    }
    TableBytecodeWriter writer({/*optionalAttributes=*/true});
    cast<BytecodeOpInterface>(op.get()).writeProperties(writer);
    // Fixes the format itself. A writer and a reader that changed together would still pass the
    // round trip below, but not this.
    EXPECT_EQ(writer.bytes, encoding);
    // The table has to match too, because the bytes are only indices into it.
    EXPECT_EQ(writer.attributes, goods);

    // Reads one encoding into a new operation and returns null on failure. The errors are replaced
    // on each call, so those of an earlier read do not leak into the next check.
    auto read = [&](const Bytes &bytes, std::vector<Attribute> table,
                    std::vector<std::string> &errors) {
      OperationState readState(UnknownLoc::get(&context), c.op);
      TableBytecodeReader reader(&context, bytes, std::move(table));
      bool ok = false;
      // collectErrors hands back the messages, so the outcome of the read has to leave the lambda
      // through `ok`.
      errors = Q::Testing::collectErrors(
          context, [&] { ok = succeeded(c.read(reader, readState)); });
      if (!ok)
        return OwningOpRef<Operation *>();
      return OwningOpRef<Operation *>(Operation::create(readState));
    };
    std::vector<std::string> errors;
    OwningOpRef<Operation *> back = read(encoding, goods, errors);
    ASSERT_TRUE(back) << (errors.empty() ? "" : errors.front());
    // The two operations are different objects, so their properties are compared in attribute
    // form.
    EXPECT_EQ(back->getPropertiesAsAttribute(), op->getPropertiesAsAttribute());

    // Each entry in turn of another kind.
    for (size_t k = 0; k < c.fields.size(); ++k) {
      const Field &field = c.fields[k];
      if (!field.wrong)
        continue;
      SCOPED_TRACE(field.name);
      // The wrong value goes at the end of a copy of the table, so its index is goods.size() and
      // the indices of the valid entries do not move.
      std::vector<Attribute> table = goods;
      table.push_back(field.wrong);
      Bytes damaged;
      // Only entry k is redirected, and it keeps the shift for optional fields. For the alignment
      // of pop.load the wrong value has index 4 and is written as 5, giving 5, 1, 1, 1, 3, 4.
      for (size_t i = 0; i < c.fields.size(); ++i)
        Q::Testing::appendVarInt(damaged,
                                 (i == k ? goods.size() : positions[i]) +
                                     c.fields[i].optional);
      EXPECT_FALSE(read(damaged, table, errors));
      // The reader must stop at the first bad entry, with no second message on top of the one that
      // names the class.
      ASSERT_EQ(errors.size(), 1u);
      std::string expected = "expected " + std::string(field.className) +
                             ", but got: " + printed(field.wrong);
      EXPECT_EQ(errors.front(), expected);
    }
    // A cut-off entry fails too.
    if (!encoding.empty()) {
      // The indices in these cases are small enough to take one byte each, so this drops the whole
      // last entry. Only failure with some message is required here, not a certain text.
      Bytes cut(encoding.begin(), encoding.end() - 1);
      EXPECT_FALSE(read(cut, goods, errors));
      EXPECT_FALSE(errors.empty());
    }
  }
}

// Bytecode without an ordering, a memory kind or fast-math flags reads back
// with their defaults.
TEST_F(POPMemoryOpsTest, AbsentDefaultsReadBack) {
  using Q::Testing::Bytes;
  using Q::Testing::concat;
  using Q::Testing::TableBytecodeReader;
  using Q::Testing::varInt;
  Builder b(&context);
  // These form the table for all reads below: index 0 is the false flag, 1 the count and 2 the
  // name.
  Attribute flag = b.getBoolAttr(false), count = b.getIndexAttr(1),
            name = StringAttr::get("g", StringType::get(&context));
  // The same byte means different things by field. In a required entry 0 is the flag at index 0,
  // in an optional one it means absent. The six zeros of pop.load therefore read as no alignment,
  // three false flags, no ordering and no scope.
  auto read = [&](StringRef opName, ReadProperties readProperties,
                  const Bytes &bytes) {
    OperationState state(UnknownLoc::get(&context), opName);
    TableBytecodeReader reader(&context, bytes, {flag, count, name});
    // Leaving the optional entries out must not count as an error.
    EXPECT_TRUE(succeeded(readProperties(reader, state)));
    return OwningOpRef<Operation *>(Operation::create(state));
  };
  // alignment, isInvariant, isNonTemporal, isVolatile, ordering, syncscope.
  OwningOpRef<Operation *> load =
      read("pop.load", LoadOp::readProperties,
           concat({varInt(0), varInt(0), varInt(0), varInt(0), varInt(0),
                   varInt(0)}));
  EXPECT_EQ(cast<LoadOp>(*load).getOrdering(), AtomicOrdering::not_atomic);
  OwningOpRef<Operation *> store =
      read("pop.store", StoreOp::readProperties,
           concat({varInt(0), varInt(0), varInt(0), varInt(0), varInt(0)}));
  // A store has no invariant flag, so its encoding has five entries where the load's has six.
  EXPECT_EQ(cast<StoreOp>(*store).getOrdering(), AtomicOrdering::not_atomic);
  // alignment, count, initializer, memoryType, name.
  OwningOpRef<Operation *> global =
      read("pop.global_alloc", GlobalAllocOp::readProperties,
           concat({varInt(0), varInt(1), varInt(0), varInt(0), varInt(2)}));
  // The 1 and the 2 select the count and the name. The zeros between them leave out the
  // initializer and the memory kind, which then reads as `ignore`.
  EXPECT_EQ(cast<GlobalAllocOp>(*global).getMemoryType(),
            GlobalAllocAddressSpace::ignore);
  // fastmathFlags, hasSideEffects, intrin.
  OwningOpRef<Operation *> call =
      read("pop.call_llvm_intrinsic", CallLLVMIntrinsicOp::readProperties,
           concat({varInt(0), varInt(0), varInt(2)}));
  // The first 0 leaves the fast-math flags out, the second selects the false flag for
  // hasSideEffects, and the 2 supplies the required intrinsic name.
  EXPECT_EQ(cast<CallLLVMIntrinsicOp>(*call).getFastmathFlags(),
            FastmathFlags::none);
}

} // namespace
