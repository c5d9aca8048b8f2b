//===- LITStructValueOpsTest.cpp ------------------------------------------===//
//
// The field references and struct values of lit: their effects and
// interfaces, the result type of an insertion, the folds where the text
// cannot reach them, the builder from a field declaration, and damaged
// bytecode.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Exercises lit's field references, insertions and extractions in three ways: by parsing module
// text and inspecting the operations, by building operations directly, and by calling static type
// hooks. The fixture shares one context, builder and location. A test that builds operations first
// makes or parses a module and points the builder into it, because `sources` and the typed
// builders insert there and the module then owns and frees the result. Values handed out by
// `sources` therefore live only as long as that module. The text below serves the tests that need
// declarations: `@S` for plain fields, `@P` for a field typed by a parameter.
constexpr llvm::StringLiteral kModule = R"(
  lit.struct.decl @S {
    "test.method"() {sym_name = "size"} : () -> ()
    lit.struct.field a : i32
    lit.struct.field c : i32
  }
  lit.struct.decl @P<T: !brox.type> {
    lit.struct.field x : i8
    lit.struct.field y : !brox.param<T>
  }
  brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>, %s: !lit.struct<@S>, %v: i32) {
    %0 = lit.ref.struct.ger %r[a] : <!lit.struct<@S>, mut o> -> i32
    %1 = lit.ref.struct.ger %r[idx 1] : <!lit.struct<@S>, mut o> -> <i32, mut o->c>
    %2 = lit.struct.insert %v, %s[a] : i32 into !lit.struct<@S>
    %3 = lit.struct.extract %2[c] : i32 from !lit.struct<@S>
    brox.return
  })";

class LITStructValueOpsTest : public DialectTestFixture {
protected:
  // `test.method` in the module text and `test.sources` below belong to no registered dialect, so
  // parsing or creating them depends on this permission.
  LITStructValueOpsTest() : builder(&context), loc(UnknownLoc::get(&context)) {
    context.allowUnregisteredDialects();
  }

  /// Values of `types` from an unregistered operation, which lets a test
  /// build operations the verifier would reject.
  ValueRange sources(OpBuilder &at, TypeRange types) {
    // One operation yields one result for each type, in order. The returned range points into that
    // operation, so `at` needs an insertion point whose block keeps it alive.
    OperationState state(loc, "test.sources");
    state.addTypes(types);
    return at.create(state)->getResults();
  }

  // The name is only a reference at this stage: several tests use `@S` or `@R` in a module that
  // declares neither. Text that does not parse to a struct type trips the cast.
  LIT::StructType structType(StringRef name) {
    return cast<LIT::StructType>(
        parseType(("!lit.struct<@" + name + ">").str()));
  }

  // Starts without an insertion point; each test that builds operations sets one before its first
  // `create`.
  OpBuilder builder;
  Location loc;
};

TEST_F(LITStructValueOpsTest, AllThreeArePureSymbolUsers) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  // Row: operation, whether it has the interpreter hooks.
  const std::pair<StringRef, bool> rows[] = {{"lit.ref.struct.ger", true},
                                             {"lit.struct.insert", false},
                                             {"lit.struct.extract", false}};
  for (auto [name, interprets] : rows) {
    SCOPED_TRACE(name.str());
    Operation *op = findOp(*module, name);
    ASSERT_TRUE(op);
    auto effects = dyn_cast<MemoryEffectOpInterface>(op);
    ASSERT_TRUE(effects);
    SmallVector<MemoryEffects::EffectInstance> list;
    // An operation that implements the interface and reports an empty list has no effects; without
    // the interface its effects would merely be unknown, hence the assertion first.
    effects.getEffects(list);
    EXPECT_TRUE(list.empty());
    auto speculation = dyn_cast<ConditionallySpeculatable>(op);
    ASSERT_TRUE(speculation);
    EXPECT_EQ(speculation.getSpeculatability(), Speculation::Speculatable);
    // Purity combines the two facts above: no memory effects, and speculatable.
    EXPECT_TRUE(isPure(op));
    EXPECT_TRUE(isa<SymbolUserOpInterface>(op));
    EXPECT_TRUE(isa<BytecodeOpInterface>(op));
    // An insertion returns its container's type, so it alone can infer a result. The other two
    // carry a result type in their text.
    EXPECT_EQ(isa<InferTypeOpInterface>(op), name == "lit.struct.insert");

    // The interpreter hooks come as a pair, plain and parametric, and just the field reference has
    // them. The compile hooks and payload size are expected empty for all three rows.
    Q::OpBytecodeGenerator hooks = Q::getBytecodeGenerator(op);
    EXPECT_EQ(hooks.interpret != nullptr, interprets);
    EXPECT_EQ(hooks.parametric_interpret != nullptr, interprets);
    EXPECT_EQ(hooks.compile, nullptr);
    EXPECT_EQ(hooks.parametric_compile, nullptr);
    EXPECT_EQ(hooks.payloadSize, 0u);
  }
  // An unused field reference or value is dead code.
  EXPECT_TRUE(wouldOpBeTriviallyDead(findOp(*module, "lit.ref.struct.ger")));
}

// The same-type check of the verifier runs before the inferred-type check,
// so the refinement's own error is only seen when it is asked directly.
TEST_F(LITStructValueOpsTest, InsertRefinesOnlyToTheContainerType) {
  // The operands' op lives in a module, which frees it.
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  // Must precede `sources`, which creates its operation at this point.
  builder.setInsertionPointToEnd(module->getBody());
  LIT::StructType s = structType("S"), r = structType("R");
  ValueRange values = sources(builder, {builder.getI32Type(), s});
  // Calls the hook without an operation. `types` starts with the result type an operation would
  // claim, and the hook compares it with the type inferred from `values`, here `!lit.struct<@S>`.
  auto refine = [&](std::optional<Location> at, Type given) {
    SmallVector<Type> types{given};
    return LIT::StructInsertOp::refineReturnTypes(&context, at, values,
                                                  DictionaryAttr::get(&context),
                                                  nullptr, {}, types);
  };
  EXPECT_TRUE(succeeded(refine(loc, s)));

  std::vector<std::string> errors =
      collectErrors(context, [&] { EXPECT_TRUE(failed(refine(loc, r))); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(),
            "'lit.struct.insert' op inferred type(s) '!lit.struct<@S>' are "
            "incompatible with return type(s) of operation "
            "'!lit.struct<@R>'");
  // With no location there is nowhere to report to: the refinement still fails, but emits no
  // diagnostic.
  errors = collectErrors(context,
                         [&] { EXPECT_TRUE(failed(refine(std::nullopt, r))); });
  EXPECT_TRUE(errors.empty());

  // Without the container there is nothing to infer from.
  SmallVector<Type> inferred;
  // `take_front()` keeps just the i32 value, so the container operand is absent and inference has
  // to fail instead of reading past the range.
  EXPECT_TRUE(failed(LIT::StructInsertOp::inferReturnTypes(
      &context, loc, values.take_front(), DictionaryAttr::get(&context),
      nullptr, {}, inferred)));
}

TEST_F(LITStructValueOpsTest, ExtractFoldsThroughAnInsertOnlyOfTheSameType) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  builder.setInsertionPointToEnd(module->getBody());
  LIT::StructType s = structType("S");
  ValueRange values = sources(builder, {builder.getI32Type(), s});
  // No result type is passed: the builder infers it from `values[1]`, which the next check
  // confirms.
  auto insert =
      LIT::StructInsertOp::create(builder, loc, "a", values[0], values[1]);
  EXPECT_EQ(insert.getType(), s);
  // The result type is given freely and nothing is verified here, so a row can ask for `a` with a
  // type that differs from the inserted value's.
  auto extract = [&](StringRef field, Type type) {
    return LIT::StructExtractOp::create(builder, loc, type, field, insert);
  };
  // Row: field, result type, whether it folds to the inserted value.
  const std::tuple<StringRef, Type, bool> rows[] = {
      {"a", builder.getI32Type(), true},
      {"c", builder.getI32Type(), false},
      {"a", builder.getI64Type(), false},
      {"a", builder.getIntegerType(32, /*isSigned=*/true), false}};
  // Both the name and the exact type must match. `c` is not the inserted field, i64 has another
  // width, and si32 has the same width as i32 but is still a different type.
  for (auto [field, type, folds] : rows) {
    SCOPED_TRACE(field.str() + " " + printed(type));
    LIT::StructExtractOp op = extract(field, type);
    SmallVector<OpFoldResult> results;
    // The single null entry says the container operand is no constant, so a successful fold must
    // come from looking at the insertion that defines it.
    EXPECT_EQ(succeeded(op->fold({nullptr}, results)), folds);
    if (folds) {
      ASSERT_EQ(results.size(), 1u);
      // The fold yields the existing SSA value, not an attribute.
      EXPECT_EQ(dyn_cast<Value>(results.front()), values[0]);
    } else {
      EXPECT_TRUE(results.empty());
    }
  }
}

TEST_F(LITStructValueOpsTest, InsertFoldsTypedConstantsIntoAnEntry) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  builder.setInsertionPointToEnd(module->getBody());
  LIT::StructType s = structType("S");
  ValueRange values = sources(builder, {builder.getI32Type(), s});
  // `b` is the middle entry of the constant below, so a fold that appended or reordered entries
  // would show.
  auto insert =
      LIT::StructInsertOp::create(builder, loc, "b", values[0], values[1]);
  auto i32 = [&](int64_t value) {
    return builder.getIntegerAttr(builder.getI32Type(), value);
  };
  auto entry = [&](StringRef name, int64_t value) {
    return LIT::StructFieldValue(builder.getStringAttr(name), i32(value));
  };
  // The container constant is {a: 1, b: 2, c: 3}, with the insertion's own type `s`.
  auto constant = LIT::LITStructAttr::getUniqued(
      {entry("a", 1), entry("b", 2), entry("c", 3)}, s);
  // Constants go in operand order, value before container. A failed fold, a result count other
  // than one and a fold to a Value all come back as a null attribute, which is what the negative
  // checks test.
  auto fold = [&](Attribute value, Attribute container) {
    SmallVector<OpFoldResult> results;
    if (failed(insert->fold({value, container}, results)) ||
        results.size() != 1)
      return Attribute();
    return dyn_cast<Attribute>(results.front());
  };

  // The entry is replaced in place; the others and their order stay.
  auto folded = dyn_cast_or_null<LIT::LITStructAttr>(fold(i32(7), constant));
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded.getType(), s);
  // Folding 7 into `b` turns {1, 2, 3} into {1, 7, 3}.
  EXPECT_EQ(folded.getValues(),
            ArrayRef<LIT::StructFieldValue>(
                {entry("a", 1), entry("b", 7), entry("c", 3)}));

  // Nothing folds without a constant value, with a constant that is no
  // typed attribute, with a container that is no struct value or one
  // without the entry.
  EXPECT_FALSE(fold(nullptr, constant));
  // Neither a unit attribute nor an array attribute has a type, even when the array holds a typed
  // i32.
  EXPECT_FALSE(fold(builder.getUnitAttr(), constant));
  EXPECT_FALSE(fold(builder.getArrayAttr({i32(7)}), constant));
  EXPECT_FALSE(fold(i32(7), i32(1)));
  EXPECT_FALSE(fold(i32(7), LIT::LITStructAttr::getUniqued(
                                {entry("a", 1), entry("c", 3)}, s)));
}

TEST_F(LITStructValueOpsTest, BuilderFromAFieldDeclaration) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  auto decl = cast<LIT::StructDeclOp>(module->lookupSymbol("P"));
  // Fields are visited in declaration order, so the one after `x` is `y`, whose declared type is
  // the parameter `T`.
  LIT::StructFieldOp y = *std::next(decl.getFieldDecls().begin());
  // Binds `T` to i64 and uses an origin and address space that are easy to recognise in the result
  // type.
  auto container = cast<LIT::RefType>(
      parseType("!lit.ref<!lit.struct<@P<:!brox.type i64>>, imm p, 1>"));
  builder.setInsertionPointToEnd(module->getBody());
  Value ref = sources(builder, container)[0];

  auto ger = LIT::RefStructGEROp::create(builder, loc, ref, y);
  EXPECT_EQ(ger.getField(), std::optional<StringRef>("y"));
  EXPECT_FALSE(ger.getIndexAttr());
  // The parameter's value, the field's part of the origin, the container's
  // address space.
  EXPECT_EQ(printed(ger.getType()), "!lit.ref<i64, imm p->y, 1>");
  // The builder and the static helper have to agree: the same container, field name and resolved
  // type give one result type.
  EXPECT_EQ(ger.getType(),
            LIT::RefStructGEROp::getReboundFieldType(container, y.getNameAttr(),
                                                     builder.getI64Type()));
  EXPECT_TRUE(succeeded(mlir::verify(ger)));
}

TEST_F(LITStructValueOpsTest, PropertyBytecodeSurvivesEveryDamagedByte) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  size_t reads = 0, rejected = 0;
  // Each call receives the errors of one read. A read counts once as rejected however many errors
  // it produced.
  readWithEveryByteDamaged(*module, [&](llvm::ArrayRef<std::string> errors) {
    ++reads;
    rejected += !errors.empty();
  });
  // Some damaged bytes may still decode, so no exact count is asked for. The two bounds make sure
  // that reads took place and that damage was noticed.
  EXPECT_GT(reads, 0u);
  EXPECT_GT(rejected, 0u);
}

TEST_F(LITStructValueOpsTest, AFieldNameThatIsNoKeywordDoesNotReadBack) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.struct.decl @S {
      lit.struct.field "a b" : i32
    }
    brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
      brox.return
    })");
  ASSERT_TRUE(module);
  auto decl = cast<LIT::StructDeclOp>(module->lookupSymbol("S"));
  Operation *ret = findOp(*module, "brox.return");
  // Inside the function body, ahead of the terminator, where block argument 0 (`%r`) is usable.
  builder.setInsertionPoint(ret);
  auto ger =
      LIT::RefStructGEROp::create(builder, loc, ret->getBlock()->getArgument(0),
                                  *decl.getFieldDecls().begin());
  // The operation itself is valid with this name; the difference appears only in the textual form
  // checked next.
  ASSERT_TRUE(succeeded(mlir::verify(*module)));
  EXPECT_EQ(ger.getField(), std::optional<StringRef>("a b"));
  std::string text = printed(*module);
  EXPECT_NE(text.find("lit.ref.struct.ger %arg0[a b] :"), std::string::npos)
      << text;
  // The name is printed without quotes, so the parser takes `a` as the whole field and meets `b`
  // where it wants the closing bracket.
  std::vector<std::string> errors = collectErrors(context, [&] {
    EXPECT_FALSE(parseSourceString<ModuleOp>(text, &context));
  });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(), "expected ']'");
}

TEST_F(LITStructValueOpsTest, EqualPropertiesCompareAndHashAlike) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.struct.decl @S {
      lit.struct.field a : i32
      lit.struct.field b : i32
      lit.struct.field c : i32
    }
    brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
      %0 = lit.ref.struct.ger %r[idx 1] : <!lit.struct<@S>, mut o> -> <i32, mut o>
      %1 = lit.ref.struct.ger %r[idx 1] : <!lit.struct<@S>, mut o> -> <i32, mut o>
      %2 = lit.ref.struct.ger %r[idx 2] : <!lit.struct<@S>, mut o> -> <i32, mut o>
      brox.return
    })");
  ASSERT_TRUE(module);
  SmallVector<LIT::RefStructGEROp> ops;
  // All three sit in one block, so the walk collects them in textual order: indices 1, 1 and 2.
  module->walk([&](LIT::RefStructGEROp op) { ops.push_back(op); });
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_TRUE(ops[0].getProperties() == ops[1].getProperties());
  EXPECT_EQ(ops[0]->hashProperties(), ops[1]->hashProperties());
  // Operand and result types match across the three, leaving the index as the difference. Hashes
  // are not compared here, as unequal properties may collide.
  EXPECT_FALSE(ops[0].getProperties() == ops[2].getProperties());
}

// Diagnostics may print operations that fail verification, without
// verifying them first.
TEST_F(LITStructValueOpsTest, BrokenOperationsPrintInTheGenericForm) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  builder.setInsertionPointToEnd(module->getBody());
  Type i32 = builder.getI32Type();
  Value value = sources(builder, i32)[0];
  // Goes through the generic state, because the typed builders take the operands and field that
  // these cases leave out.
  auto make = [&](StringRef name, ValueRange operands, TypeRange results,
                  bool withField) {
    OperationState state(loc, name);
    state.addOperands(operands);
    state.addTypes(results);
    if (withField)
      state.addAttribute("field", builder.getStringAttr("a"));
    return builder.create(state);
  };
  // The rows vary one operation at a time: missing operands, an i32 where a reference or struct
  // belongs, a missing result, or no `field`. A custom printer that read any of these unchecked
  // could crash.
  Operation *broken[] = {make("lit.ref.struct.ger", {}, {}, true),
                         make("lit.ref.struct.ger", value, i32, true),
                         make("lit.ref.struct.ger", value, i32, false),
                         make("lit.struct.extract", value, i32, true),
                         make("lit.struct.extract", value, {}, true),
                         make("lit.struct.extract", {}, i32, true),
                         make("lit.struct.extract", value, i32, false),
                         make("lit.struct.insert", {value, value}, i32, true),
                         make("lit.struct.insert", value, i32, true),
                         make("lit.struct.insert", {value, value}, i32, false)};
  for (Operation *op : broken) {
    std::string text;
    llvm::raw_string_ostream os(text);
    // Without this flag the printer verifies first and falls back to the generic form by itself,
    // so the operations' own printers would never be reached.
    op->print(os, OpPrintingFlags().assumeVerified());
    // Nothing of the custom form can be written for these.
    EXPECT_NE(text.find(op->getName().getStringRef().str() + "("),
              std::string::npos)
        << text;
  }
}

} // namespace
