//===- LITRefOpsTest.cpp --------------------------------------------------===//
//
// What the reference operations declare to generic passes (effects,
// speculation, traits), what their builders and result-type inference make,
// the folding of immutable views, the walk back through retyped references,
// and their bytecode, whole, cut off and damaged.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Every reference operation, with the properties of the conversions.
constexpr llvm::StringLiteral kAllOps = R"mlir(
lit.fn @f(%p: !brox.pointer<i32, 1>) {
  %r = lit.ref.from_pointer %p start_uninit : <i32, mut #lit.any.origin, 1>
  %e = lit.ref.from_pointer %p end_uninit : <i32, imm r_o, 1>
  %s = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin, 1> {name = "out"}
  %v = lit.ref.load %r : <i32, mut #lit.any.origin, 1>
  %m = lit.load.consume %s : !lit.ref<i32, mut #lit.any.origin, 1>
  lit.ref.store %m, %r : <i32, mut #lit.any.origin, 1>
  %i = lit.ref.immut %r : <i32, mut #lit.any.origin, 1>
  %u = lit.ref.upcast %e : <i32, imm r_o, 1> -> <i32, imm #lit.any.origin, 1>
  %q = lit.ref.to_pointer %i : <i32, imm #lit.any.origin, 1>
  %b = lit.ref.to_brox_ptr %u : <i32, imm #lit.any.origin, 1> -> <i8, 1>
  %c = lit.ref.from_brox_ptr %b : <i8, 1> -> <f32, mut #lit.any.origin, 1>
  lit.return
  lit.end_fn
}
)mlir";

// Exercises the LIT reference operations on values that come from the arguments of a small
// function. The constructor builds that function inside a module and leaves the builder in front
// of its return, so whatever a test creates lands in a block that is already terminated and can be
// verified at any time. Most tests build operations there and query them directly, while the
// bytecode tests parse the text in kAllOps instead. The table of effects is matched by position
// with the list from buildAll, so the two have to keep the same order.
class LITRefOpsTest : public DialectTestFixture {
protected:
  // The builder and the location have no default constructor and are set in the initializer list.
  // The rest is built in the body, because it depends on the builder and on the types made along
  // the way.
  LITRefOpsTest() : builder(&context), loc(UnknownLoc::get(&context)) {
    module = ModuleOp::create(loc);
    i32 = builder.getI32Type();
    // The two references differ in mutability and origin but share the element type and address
    // space 0, so the tests can tell which of them a result type was derived from.
    mutRef = LIT::RefType::get(i32, origin("x_o", true), 0u);
    immRef = LIT::RefType::get(i32, origin("y_o", false), 0u);
    pointer = Q::BROX::PointerType::get(i32, 0u);
    // Both the element type and the address space differ from those of the plain pointer. A
    // derived type that lost either one would then not match.
    spacedPointer = Q::BROX::PointerType::get(builder.getF64Type(), 2u);
    // The order of the argument types here fixes the indices 0 to 4 that are read from the entry
    // block below.
    auto fn = func::FuncOp::create(
        loc, "f",
        builder.getFunctionType({mutRef, immRef, pointer, i32, spacedPointer},
                                {}));
    module->push_back(fn);
    Block *entry = fn.addEntryBlock();
    builder.setInsertionPointToEnd(entry);
    // The return is created first and the insertion point then moves back to the start of the
    // block. Later operations go in before the return, in the order they are built.
    func::ReturnOp::create(builder, loc);
    builder.setInsertionPointToStart(entry);
    mutValue = entry->getArgument(0);
    immValue = entry->getArgument(1);
    pointerValue = entry->getArgument(2);
    intValue = entry->getArgument(3);
    spacedPointerValue = entry->getArgument(4);
  }

  /// The origin parameter `name` by name.
  TypedAttr origin(StringRef name, bool isMutable) {
    // Mutability belongs to the type of the origin, so the same name with true and with false
    // gives two different attributes.
    return Q::BROX::ParamDeclRefAttr::get(
        builder.getStringAttr(name), LIT::OriginType::get(&context, isMutable));
  }

  /// One operation of each kind, built on the fixture's values.
  SmallVector<Operation *> buildAll() {
    // A braced list is evaluated from left to right, so the operations also stand in the block in
    // this order. For from_pointer the two flags are start set and end clear.
    return {
        LIT::RefLoadOp::create(builder, loc, mutValue),
        LIT::LoadConsumeOp::create(builder, loc, mutValue),
        LIT::RefStoreOp::create(builder, loc, intValue, mutValue),
        LIT::RefImmutOp::create(builder, loc, mutValue),
        LIT::RefUpcastOp::create(builder, loc, mutValue.getType(), mutValue),
        LIT::RefFromPointerOp::create(builder, loc, pointerValue,
                                      origin("p_o", true), true, false),
        LIT::RefFromPointerREPLOp::create(builder, loc, mutRef, pointerValue,
                                          "v"),
        LIT::RefToPointerOp::create(builder, loc, mutValue),
        LIT::RefFromBroxPtrOp::create(builder, loc, immRef, pointerValue),
        LIT::RefToBroxPtrOp::create(builder, loc, pointer, mutValue),
    };
  }

  std::string text(Operation *op) {
    std::string out;
    llvm::raw_string_ostream os(out);
    op->print(os);
    return out;
  }

  OpBuilder builder;
  Location loc;
  // Owns the function and all operations the tests add, and erases them when the fixture is
  // destroyed. The values below point into it and are valid only as long as it lives.
  OwningOpRef<ModuleOp> module;
  Type i32;
  LIT::RefType mutRef, immRef;
  Q::BROX::PointerType pointer, spacedPointer;
  Value mutValue, immValue, pointerValue, intValue, spacedPointerValue;
};

TEST_F(LITRefOpsTest, BuiltOperationsVerify) {
  buildAll();
  // The module is printed only on failure, since the streamed message is not evaluated otherwise.
  EXPECT_TRUE(succeeded(mlir::verify(*module))) << text(*module);
}

// What generic passes may do with each operation follows from these
// answers alone.
TEST_F(LITRefOpsTest, EffectsAndSpeculatability) {
  // Unknown means that the operation lacks the memory effect interface, so passes have to assume
  // it may do anything. None means that it has the interface and reports an empty list, which is a
  // much stronger statement.
  enum class Effects { Unknown, None, ReadWriteOfRef };
  struct Case {
    StringRef name;
    Effects effects;
    bool speculatable;
  };
  const Case cases[] = {
      {"lit.ref.load", Effects::Unknown, false},
      {"lit.load.consume", Effects::ReadWriteOfRef, false},
      {"lit.ref.store", Effects::Unknown, false},
      {"lit.ref.immut", Effects::Unknown, false},
      {"lit.ref.upcast", Effects::None, true},
      {"lit.ref.from_pointer", Effects::Unknown, false},
      {"lit.ref.from_pointer.repl", Effects::Unknown, false},
      {"lit.ref.to_pointer", Effects::Unknown, false},
      {"lit.ref.from_brox_ptr", Effects::None, true},
      {"lit.ref.to_brox_ptr", Effects::None, true},
  };
  SmallVector<Operation *> ops = buildAll();
  // The lengths are checked first because zip_equal requires them to match, and the name check in
  // the loop catches a changed order.
  ASSERT_EQ(ops.size(), std::size(cases));
  for (auto [op, c] : llvm::zip_equal(ops, cases)) {
    SCOPED_TRACE(c.name.str());
    ASSERT_EQ(op->getName().getStringRef(), c.name);
    // The query answers false for an operation without the interface. The next check shows that
    // this is the reason for each false here, and not an implementation that declines.
    EXPECT_EQ(isSpeculatable(op), c.speculatable);
    EXPECT_EQ(isa<ConditionallySpeculatable>(op), c.speculatable);
    // Purity needs both properties, no memory effects and speculatability, so it follows from the
    // two columns of the table.
    EXPECT_EQ(isPure(op), c.effects == Effects::None && c.speculatable);
    // Only an unused pure operation may go as dead code.
    EXPECT_EQ(wouldOpBeTriviallyDead(op), c.effects == Effects::None);

    auto memory = dyn_cast<MemoryEffectOpInterface>(op);
    EXPECT_EQ(static_cast<bool>(memory), c.effects != Effects::Unknown);
    if (!memory)
      continue;
    SmallVector<MemoryEffects::EffectInstance> effects;
    memory.getEffects(effects);
    if (c.effects == Effects::None) {
      EXPECT_TRUE(effects.empty());
      continue;
    }
    // A consuming load reports a read and then a write, so passes can neither drop it nor treat it
    // as a plain read.
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_TRUE(isa<MemoryEffects::Read>(effects[0].getEffect()));
    EXPECT_TRUE(isa<MemoryEffects::Write>(effects[1].getEffect()));
    for (const MemoryEffects::EffectInstance &effect : effects) {
      // The effect is tied to the operand, not just to memory in general, which lets an analysis
      // limit it to what this reference points to.
      EXPECT_EQ(effect.getEffectValue<OpOperand *>(), &op->getOpOperand(0));
      EXPECT_EQ(effect.getResource(), SideEffects::DefaultResource::get());
      EXPECT_EQ(effect.getStage(), 0);
      EXPECT_FALSE(effect.getEffectOnFullRegion());
    }
  }
}

TEST_F(LITRefOpsTest, TraitsAndProperties) {
  for (Operation *op : buildAll()) {
    StringRef name = op->getName().getStringRef();
    SCOPED_TRACE(name.str());
    // The store is the one operation with two operands and no result. The others take one operand,
    // so a single flag decides all three checks.
    bool isStore = name == "lit.ref.store";
    EXPECT_EQ(op->hasTrait<OpTrait::ZeroResults>(), isStore);
    EXPECT_EQ(op->hasTrait<OpTrait::NOperands<2>::Impl>(), isStore);
    EXPECT_EQ(op->hasTrait<OpTrait::OneOperand>(), !isStore);
    // Only these two carry data beyond operands and types: the flags of one and the name of the
    // other. They alone need property storage and their own bytecode encoding.
    bool hasProperties =
        name == "lit.ref.from_pointer" || name == "lit.ref.from_pointer.repl";
    EXPECT_EQ(isa<BytecodeOpInterface>(op), hasProperties);
    EXPECT_EQ(op->getPropertiesStorageSize() != 0, hasProperties);
    // For these four the reference alone determines the result type. The others need a type or an
    // origin from the caller, or have no result.
    bool infers = name == "lit.ref.load" || name == "lit.load.consume" ||
                  name == "lit.ref.immut" || name == "lit.ref.to_pointer";
    EXPECT_EQ(isa<InferTypeOpInterface>(op), infers);
    EXPECT_FALSE(op->hasTrait<OpTrait::IsTerminator>());
  }
}

TEST_F(LITRefOpsTest, BuildersDeriveTheResultTypes) {
  auto load = LIT::RefLoadOp::create(builder, loc, mutValue);
  EXPECT_EQ(load.getType(), i32);
  EXPECT_EQ(load.getRef(), mutValue);
  // The element type is derived in the same way from an immutable reference, and the verification
  // at the end of the test accepts this operation too.
  auto move = LIT::LoadConsumeOp::create(builder, loc, immValue);
  EXPECT_EQ(move.getType(), i32);
  EXPECT_EQ(move.getRef(), immValue);
  auto store = LIT::RefStoreOp::create(builder, loc, intValue, mutValue);
  EXPECT_EQ(store.getValue(), intValue);
  EXPECT_EQ(store.getDest(), mutValue);

  // Only the mutability changes. The element type, the origin behind it and the address space come
  // from the source reference.
  auto view = LIT::RefImmutOp::create(builder, loc, mutValue);
  EXPECT_EQ(view.getType(), mutRef.getWithMutability(false));
  EXPECT_TRUE(view.getType().isMutableKnown(false));
  // An immutable reference keeps its type.
  EXPECT_EQ(LIT::RefImmutOp::create(builder, loc, immValue).getType(), immRef);

  auto toPointer = LIT::RefToPointerOp::create(builder, loc, mutValue);
  EXPECT_EQ(toPointer.getType(), pointer);
  // The derived pointer type does not claim to be non-null, even though it was made from a
  // reference.
  EXPECT_FALSE(toPointer.getType().getIsNonNull());

  auto upcast = LIT::RefUpcastOp::create(
      builder, loc, LIT::RefType::getAnyOrigin(i32, true), mutValue);
  EXPECT_EQ(upcast.getRef(), mutValue);
  EXPECT_EQ(upcast.getResult().getType(),
            LIT::RefType::getAnyOrigin(i32, true));

  auto repl = LIT::RefFromPointerREPLOp::create(builder, loc, mutRef,
                                                pointerValue, "session_var");
  EXPECT_EQ(repl.getName(), "session_var");
  EXPECT_EQ(repl.getPtr(), pointerValue);
  EXPECT_EQ(repl.getRef().getType(), mutRef);
  // One verification covers everything built above, so the derived types also have to satisfy the
  // operations' own rules.
  EXPECT_TRUE(succeeded(mlir::verify(*module))) << text(*module);
}

TEST_F(LITRefOpsTest, FromPointerTakesOriginAndFlags) {
  struct Case {
    bool start, end;
  };
  // All four combinations are tried, so that swapped flags or one flag implying the other would
  // show. The trace prints them as digits, "10" for start alone.
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true},
                 Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.start) + std::to_string(c.end));
    TypedAttr originAttr = origin("o", false);
    // With the spaced pointer the result has to take f64 and address space 2 from the operand,
    // while the origin comes from the argument.
    auto op = LIT::RefFromPointerOp::create(builder, loc, spacedPointerValue,
                                            originAttr, c.start, c.end);
    EXPECT_EQ(op.getStartUninit(), c.start);
    EXPECT_EQ(op.getEndUninit(), c.end);
    // The stored property is checked as well as the accessor, because the property is what the
    // bytecode tests depend on.
    EXPECT_EQ(static_cast<bool>(op.getProperties().startUninit), c.start);
    EXPECT_EQ(static_cast<bool>(op.getProperties().endUninit), c.end);
    LIT::RefType type = op.getRef().getType();
    EXPECT_EQ(type, LIT::RefType::get(builder.getF64Type(), originAttr, 2u));
    // The reference's pointer is the one it was made from.
    EXPECT_EQ(type.getAsPointerType(), spacedPointer);
  }
}

TEST_F(LITRefOpsTest, InferenceNeedsAReference) {
  using InferFn = LogicalResult (*)(
      MLIRContext *, std::optional<Location>, ValueRange, DictionaryAttr,
      OpaqueProperties, RegionRange, SmallVectorImpl<Type> &);
  struct Case {
    StringRef name;
    InferFn infer;
    Type expected;
  };
  const Case cases[] = {
      {"lit.ref.load", &LIT::RefLoadOp::inferReturnTypes, i32},
      {"lit.load.consume", &LIT::LoadConsumeOp::inferReturnTypes, i32},
      {"lit.ref.immut", &LIT::RefImmutOp::inferReturnTypes,
       mutRef.getWithMutability(false)},
      {"lit.ref.to_pointer", &LIT::RefToPointerOp::inferReturnTypes, pointer},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.str());
    SmallVector<Type> types;
    // Without operands there is no reference to read a type from. Inference has to report failure
    // here and not reach for operand 0.
    EXPECT_TRUE(failed(c.infer(&context, loc, ValueRange(), nullptr, nullptr,
                               RegionRange(), types)));
    // A failed call may have left entries behind, so the list is emptied before the next call
    // appends to it.
    types.clear();
    ASSERT_TRUE(succeeded(c.infer(&context, loc, ValueRange(mutValue), nullptr,
                                  nullptr, RegionRange(), types)));
    EXPECT_EQ(types, SmallVector<Type>{c.expected});
  }
}

TEST_F(LITRefOpsTest, ImmutableViewFoldsOnlyWhenAlreadyImmutable) {
  // Here mutability is the parameter m, so the type is known to be neither mutable nor immutable.
  auto symbolic = cast<LIT::RefType>(parseType("!lit.ref<i32, mut=m, a_o>"));
  // No function argument has this type, so an upcast supplies a value of it. The operation is only
  // used as an operand and is not verified in this test.
  Value symbolicValue =
      LIT::RefUpcastOp::create(builder, loc, symbolic, mutValue).getResult();
  struct Case {
    const char *what;
    Value ref;
    bool folds;
  };
  // Only the first reference has a type equal to that of its view. A mutable one would change type
  // if the view were replaced by it, and a symbolic one might.
  const Case cases[] = {
      {"immutable", immValue, true},
      {"mutable", mutValue, false},
      {"symbolic", symbolicValue, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto view = LIT::RefImmutOp::create(builder, loc, c.ref);
    SmallVector<OpFoldResult> results;
    EXPECT_EQ(succeeded(view->fold(results)), c.folds);
    if (!c.folds) {
      // A failed fold must leave the result list untouched.
      EXPECT_TRUE(results.empty());
      continue;
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(dyn_cast<Value>(results.front()), c.ref);
    // A fold replaces the result by the operand, which is valid only if both have the same type.
    EXPECT_EQ(c.ref.getType(), view.getType());
  }

  // The other operations have no folds.
  for (Operation *op :
       {LIT::RefLoadOp::create(builder, loc, immValue).getOperation(),
        LIT::LoadConsumeOp::create(builder, loc, immValue).getOperation(),
        LIT::RefUpcastOp::create(builder, loc, immRef, immValue)
            .getOperation()}) {
    SmallVector<OpFoldResult> results;
    EXPECT_TRUE(failed(op->fold(results)))
        << op->getName().getStringRef().str();
    EXPECT_TRUE(results.empty());
  }
}

TEST_F(LITRefOpsTest, StripRebindsFindsTheReferenceBehindRetypings) {
  auto wide = LIT::RefType::getAnyOrigin(i32, true);
  Value upcast =
      LIT::RefUpcastOp::create(builder, loc, wide, mutValue).getResult();
  Value rebound =
      Q::BROX::RebindOp::create(builder, loc, wide, upcast).getResult();
  Value view = LIT::RefImmutOp::create(builder, loc, rebound).getResult();
  // The walk passes the view, the rebind and the upcast, in that order, and stops at the function
  // argument, which has no defining operation.
  EXPECT_EQ(LIT::RefImmutOp::stripRebinds(view), mutValue);
  EXPECT_EQ(LIT::RefImmutOp::stripRebinds(rebound), mutValue);
  EXPECT_EQ(LIT::RefImmutOp::stripRebinds(mutValue), mutValue);

  // Any other definer ends the walk.
  Value fromPointer =
      LIT::RefFromPointerOp::create(builder, loc, pointerValue,
                                    origin("p_o", true), false, false)
          .getRef();
  Value viewOfPointer =
      LIT::RefImmutOp::create(builder, loc, fromPointer).getResult();
  // The view is stripped but from_pointer is not, so the answer is the reference it produced and
  // not the pointer below it.
  EXPECT_EQ(LIT::RefImmutOp::stripRebinds(viewOfPointer), fromPointer);
}

TEST_F(LITRefOpsTest, UpcastMessagesNameBothSides) {
  struct Case {
    const char *what;
    LIT::RefType result;
    std::string message;
  };
  // Each result type departs from the source in a single respect, so one message is expected per
  // row. In the last row both origins are mutable parameters and differ only by name, x_o against
  // z_o.
  const Case cases[] = {
      {"element",
       LIT::RefType::get(builder.getI64Type(), mutRef.getOrigin(), 0u),
       "'lit.ref.upcast' op element type mismatch: source has 'i32' but "
       "result has 'i64'"},
      {"address space", LIT::RefType::get(i32, mutRef.getOrigin(), 4u),
       "'lit.ref.upcast' op address space mismatch: source has 0 : index but "
       "result has 4 : index"},
      {"origin", LIT::RefType::get(i32, origin("z_o", true), 0u),
       "'lit.ref.upcast' op result origin is not an upcast of the source "
       "origin: " +
           printed(mutRef.getOrigin()) + " is not covered by " +
           printed(origin("z_o", true))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Creating an operation does not verify it, which is what allows an invalid upcast to exist
    // until the explicit call below.
    auto upcast = LIT::RefUpcastOp::create(builder, loc, c.result, mutValue);
    std::vector<std::string> errors =
        collectErrors(context, [&] { (void)mlir::verify(upcast); });
    // Comparing whole lists also rejects additional diagnostics, not just a wrong text.
    EXPECT_EQ(errors, std::vector<std::string>{c.message});
    // Removes the invalid operation so that it does not stay in the module for the next row.
    upcast->erase();
  }
}

TEST_F(LITRefOpsTest, BytecodeKeepsEveryOperation) {
  OwningOpRef<ModuleOp> parsed = parseModule(kAllOps);
  ASSERT_TRUE(parsed);
  auto [bytes, read] = expectReadsBackFromBytecode(*parsed);
  ASSERT_TRUE(read);

  // Each flag comes back alone, and the session variable's name with it.
  SmallVector<LIT::RefFromPointerOp> fromPointers;
  // The walk visits the operations in textual order, so index 0 is the one written with
  // start_uninit and index 1 the one with end_uninit. The repl variant is a different class and is
  // not collected.
  read.get()->walk(
      [&](LIT::RefFromPointerOp op) { fromPointers.push_back(op); });
  ASSERT_EQ(fromPointers.size(), 2u);
  EXPECT_TRUE(fromPointers[0].getStartUninit());
  EXPECT_FALSE(fromPointers[0].getEndUninit());
  EXPECT_FALSE(fromPointers[1].getStartUninit());
  EXPECT_TRUE(fromPointers[1].getEndUninit());
  Operation *repl =
      findOp(cast<ModuleOp>(read.get()), "lit.ref.from_pointer.repl");
  ASSERT_TRUE(repl);
  EXPECT_EQ(cast<LIT::RefFromPointerREPLOp>(repl).getName(), "out");

  // Uses the bytes of the successful round trip above, so a failure to read can only come from the
  // cut.
  expectEveryTruncationFails(bytes);
}

TEST_F(LITRefOpsTest, DamagedBytecodeFailsCleanly) {
  OwningOpRef<ModuleOp> parsed = parseModule(kAllOps);
  ASSERT_TRUE(parsed);
  size_t failures = 0;
  // Some damaged bytes may still decode to a valid module, for instance inside a name, so the test
  // does not demand an error for each one. It needs every read to return and at least one to
  // report an error.
  readWithEveryByteDamaged(*parsed, [&](llvm::ArrayRef<std::string> errors) {
    failures += !errors.empty();
  });
  EXPECT_GT(failures, 0u);
}

} // namespace
