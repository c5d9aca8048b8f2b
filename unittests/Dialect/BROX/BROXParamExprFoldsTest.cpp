//===- BROXParamExprFoldsTest.cpp -----------------------------------------===//

#include "Dialect/BROX/IR/BROXParamExpr.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/BROX/IR/FoldUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "Dialect/Interp/MemoryTestSupport.h"

#include "Dialect/Q/IR/TargetResolution.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "llvm/Support/TargetSelect.h"

#include "gtest/gtest.h"

#include <atomic>
#include <thread>

using namespace Q;
using namespace Q::BROX;
using Q::Testing::makeTarget;

namespace {

// Checks the folding rules of parameter expressions. A test builds operand attributes, hands them
// to a fold function and compares the attribute that comes back, where a null result means the
// fold declined. Folds take the operand list and the result type by reference and may change both
// even when they decline, so many tests look at those as well. Attributes and types are uniqued in
// their context, so EXPECT_EQ on them compares identity, not structure. The later fixtures derive
// from this one and add helpers for callees and for compilation targets.
class ParamExprFoldsTest : public Q::Testing::DialectTestFixture {
protected:
  ParamExprFoldsTest() : b(&context) {}

  // Builds a symbolic operand: it has a name and a type but no value, so a fold cannot treat it as
  // a constant. Two calls with the same name and type give equal attributes.
  mlir::TypedAttr ref(llvm::StringRef name, mlir::Type type) {
    return ParamDeclRefAttr::get(&context, b.getStringAttr(name), type);
  }
  // Gives a SIMD type of width 1, which is a different type from the builtin one: scalar("bool")
  // is not i1 and scalar("index") is not the builtin index. The dtype name must be a known one,
  // because the lookup result is dereferenced unchecked.
  SIMDType scalar(llvm::StringRef dtype) {
    return SIMDType::get(&context, 1, *BROXDType::getFromString(dtype));
  }
  SIMDAttr boolean(bool value) {
    return SIMDAttr::getScalarBool(&context, value);
  }
  // The value is sign-extended to 64 bits before it becomes unsigned, and APInt is told that it is
  // signed. For -1 this passes 64 one bits, which fit a signed 32-bit integer as 32 one bits.
  SIMDAttr si32Value(int32_t value) {
    return SIMDAttr::get(
        DTypeValue(llvm::APInt(32, uint64_t(int64_t(value)), true),
                   *BROXDType::getFromString("si32")),
        scalar("si32"));
  }
  // Takes the result type from the caller, unlike the ParamOperatorAttr::get(opcode, operands)
  // calls in CondThroughConstruction, which return folded results. Tests use it for nested
  // operands whose exact shape matters, such as an xor_ with a false mask.
  mlir::TypedAttr expr(POC opcode, llvm::ArrayRef<mlir::TypedAttr> operands,
                       mlir::Type type) {
    return ParamOperatorAttr::get(&context, opcode, operands, type);
  }
  mlir::Type stringType() { return StringType::get(&context); }
  ParamListType listOf(mlir::Type element) {
    return ParamListType::get(&context, element);
  }

  /// Runs the value rule of `opcode` on a copy of `operands`; the rewritten
  /// list and type are left in `operands` and `type`.
  mlir::TypedAttr foldValue(POC opcode,
                            llvm::SmallVectorImpl<mlir::TypedAttr> &operands,
                            mlir::Type &type) {
    return foldValueParamOperator(&context, opcode, operands, type);
  }
  // Works on a local copy, so rewritten operands and an updated type are lost and only the
  // returned attribute can be checked. Tests that look at in-place changes need the overload
  // above. The default null type is enough for cond, but rebind must be given one.
  mlir::TypedAttr foldValue(POC opcode, llvm::ArrayRef<mlir::TypedAttr> in,
                            mlir::Type type = {}) {
    llvm::SmallVector<mlir::TypedAttr> operands(in.begin(), in.end());
    return foldValueParamOperator(&context, opcode, operands, type);
  }

  mlir::OpBuilder b;
};

//===----------------------------------------------------------------------===//
// cond
//===----------------------------------------------------------------------===//

TEST_F(ParamExprFoldsTest, CondSelectsByConstantsAndSameBranches) {
  mlir::TypedAttr c = ref("c", scalar("bool"));
  mlir::TypedAttr a = ref("a", scalar("si32"));
  mlir::TypedAttr other = ref("b", scalar("si32"));
  // The "same branches" row keeps the condition symbolic, so its answer can come from the equal
  // branches alone. The last row differs from it only in the else-value and must decline.
  struct Case {
    const char *name;
    mlir::TypedAttr cond, thenValue, elseValue, expected; // null: declines
  } cases[] = {
      {"same branches", c, a, a, a},
      {"true", boolean(true), a, other, a},
      {"false", boolean(false), a, other, other},
      {"symbolic", c, a, other, nullptr},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(foldValue(POC::cond, {row.cond, row.thenValue, row.elseValue}),
              row.expected);
  }
}

TEST_F(ParamExprFoldsTest, CondOverIdentityPropositions) {
  mlir::TypedAttr x = ref("x", scalar("index"));
  mlir::TypedAttr y = ref("y", scalar("index"));
  mlir::Type boolType = scalar("bool");
  // Where x == y holds, either name may stand for the other, and this is what lets both branches
  // agree. An xor_ with true flips a bool (1 xor 1 is 0), so the negation below reads as x != y,
  // while an xor_ with false would leave the equality as it is.
  mlir::TypedAttr xEqY = expr(POC::eq, {x, y}, boolType);
  // cond(x == y, y, x) is x either way.
  EXPECT_EQ(foldValue(POC::cond, {xEqY, y, x}), x);
  // cond(not(x == y), x, y) is x either way.
  mlir::TypedAttr notEqual = expr(POC::xor_, {xEqY, boolean(true)}, boolType);
  EXPECT_EQ(foldValue(POC::cond, {notEqual, x, y}), x);
  // The mask must be all ones, and the sides in this order.
  EXPECT_FALSE(foldValue(
      POC::cond, {expr(POC::xor_, {xEqY, boolean(false)}, boolType), x, y}));
  EXPECT_FALSE(foldValue(POC::cond, {notEqual, y, x}));
}

TEST_F(ParamExprFoldsTest, CondConvertsABuiltinCondition) {
  mlir::TypedAttr c = ref("c", b.getI1Type());
  mlir::TypedAttr a = ref("a", scalar("si32"));
  mlir::TypedAttr other = ref("b", scalar("si32"));
  // A named vector is needed here because the fold replaces operand 0 in place while still
  // returning null. Declining therefore does not mean that the operands are untouched.
  llvm::SmallVector<mlir::TypedAttr> operands{c, a, other};
  mlir::Type type;
  EXPECT_FALSE(foldValue(POC::cond, operands, type));
  auto cast = llvm::dyn_cast<CastFromBuiltinAttr>(operands[0]);
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast.getArg(), c);
  EXPECT_EQ(cast.getType(), scalar("bool"));

  // A condition of a type without a SIMD equivalent stays as written.
  mlir::TypedAttr text = ref("s", stringType());
  // The list is filled again because the previous call changed its first operand.
  operands = {text, a, other};
  EXPECT_FALSE(foldValue(POC::cond, operands, type));
  EXPECT_EQ(operands[0], text);
}

TEST_F(ParamExprFoldsTest, CondUsesTheConstantSideOfItsCondition) {
  mlir::Type si32 = scalar("si32");
  mlir::TypedAttr p = ref("p", si32), q = ref("q", si32);
  mlir::TypedAttr other = ref("r", si32);
  mlir::TypedAttr c =
      getParamOperator(&context, POC::eq, {p, si32Value(3)}, mlir::Type());
  // The fold can only use the equality if the condition is recognised as an identity proposition,
  // so this is checked first. A failure here points at the recognition and not at the
  // substitution.
  ASSERT_TRUE(getIdentityProposition(c));
  // p occurs three levels deep: max(mul(add(p, q), q), q).
  auto build = [&](mlir::TypedAttr leaf) {
    // The expected value is built by this same lambda with 3 in place of p, giving max(mul(add(3,
    // q), q), q). Whatever getParamOperator does to the operands while building thus applies
    // equally to the folded and the expected expression.
    mlir::TypedAttr sum = getParamOperator(&context, POC::add, {leaf, q}, si32);
    mlir::TypedAttr product =
        getParamOperator(&context, POC::mul, {sum, q}, si32);
    return getParamOperator(&context, POC::max, {product, q}, si32);
  };
  mlir::TypedAttr thenValue = build(p);
  auto folded =
      dyn_castPE(POC::cond, foldValue(POC::cond, {c, thenValue, other}));
  // The result is still a cond, since p == 3 stays undecided. Only the then-value changes, because
  // that is the branch where p is known to be 3.
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded.getOperands()[0], c);
  EXPECT_EQ(folded.getOperands()[1], build(si32Value(3)));
  // The equality says nothing about the else-branch, so its value comes back as given.
  EXPECT_EQ(folded.getOperands()[2], other);
  // Without p in the then-value there is nothing to rewrite.
  EXPECT_FALSE(foldValue(POC::cond, {c, q, other}));
}

TEST_F(ParamExprFoldsTest, CondThroughConstruction) {
  // These cases go through ParamOperatorAttr::get instead of calling the value rule directly,
  // which shows that the folds also run when an expression is built.
  mlir::TypedAttr c = ref("c", scalar("bool"));
  mlir::TypedAttr a = ref("a", scalar("si32"));
  mlir::TypedAttr other = ref("b", scalar("si32"));
  // cond(c, false, c) is false either way.
  EXPECT_EQ(ParamOperatorAttr::get(POC::cond, {c, boolean(false), c}),
            boolean(false));
  // Here the value would be that of c: true gives true, and false gives c, which is false. The
  // expression is nevertheless expected to stay a cond.
  EXPECT_TRUE(dyn_castPE(
      POC::cond, ParamOperatorAttr::get(POC::cond, {c, boolean(true), c})));
  // A builtin constant condition converts and selects.
  EXPECT_EQ(ParamOperatorAttr::get(POC::cond, {b.getBoolAttr(true), a, other}),
            a);
  EXPECT_EQ(ParamOperatorAttr::get(POC::cond, {b.getBoolAttr(false), a, other}),
            other);
  // A builtin symbolic condition is kept in its converted form.
  auto kept = dyn_castPE(
      POC::cond,
      ParamOperatorAttr::get(POC::cond, {ref("i", b.getI1Type()), a, other}));
  ASSERT_TRUE(kept);
  // The conversion to the SIMD bool must survive in the built attribute, not just in a temporary
  // operand list.
  EXPECT_EQ(kept.getOperands()[0].getType(), scalar("bool"));
}

//===----------------------------------------------------------------------===//
// Retyping and memory
//===----------------------------------------------------------------------===//

TEST_F(ParamExprFoldsTest, Rebind) {
  mlir::Type index = b.getIndexType();
  // The target is a parametric type that depends on the symbols T and U, so it differs from index
  // and cannot be reduced to it.
  mlir::Type target = ParamType::get(
      &context, ref("T", TypeValueType::get(&context, ref("U", index))));
  mlir::TypedAttr x = ref("x", index);
  // Rebinding to the type a value already has gives back the value itself.
  EXPECT_EQ(foldValue(POC::rebind, {x}, index), x);
  // Unknown and unbound placeholders hold nothing but their type, so a rebind can simply create
  // the same placeholder with the new type.
  EXPECT_EQ(foldValue(POC::rebind, {UnknownAttr::get(&context, index)}, target),
            UnknownAttr::get(&context, target));
  EXPECT_EQ(foldValue(POC::rebind, {UnboundAttr::get(&context, index)}, target),
            UnboundAttr::get(&context, target));
  // A symbolic value of another type cannot be retyped this way, so the rebind has to stay.
  EXPECT_FALSE(foldValue(POC::rebind, {x}, target));

  // A rebind of a rebind rebinds the inner value once.
  mlir::TypedAttr inner = expr(POC::rebind, {x}, target);
  mlir::Type other = ParamType::get(
      &context, ref("V", TypeValueType::get(&context, ref("W", index))));
  // The inner rebind takes x from index to the first target, and the outer one goes on to the type
  // built from V and W. The fold skips the middle step and yields one rebind from x straight to
  // the final type.
  auto outer = llvm::dyn_cast_if_present<ParamOperatorAttr>(
      foldValue(POC::rebind, {inner}, other));
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer.getOpcode(), POC::rebind);
  EXPECT_EQ(outer.getOperands(), llvm::ArrayRef<mlir::TypedAttr>{x});
  EXPECT_EQ(outer.getType(), other);

  // A rebind has no way to work out its type from its operand, so a null type is a broken
  // precondition that ends the process instead of a declined fold. EXPECT_DEATH runs the call in a
  // child process and matches the message.
  EXPECT_DEATH((void)foldValue(POC::rebind, {x}, mlir::Type()),
               "rebind requires a result type");
}

TEST_F(ParamExprFoldsTest, PointersAndMemory) {
  mlir::Type ptr = PointerType::get(b.getI32Type(), 0u);
  mlir::Type otherPtr = PointerType::get(b.getI64Type(), 0u);
  mlir::TypedAttr pointer = PointerAttr::get(1000, ptr);
  EXPECT_EQ(foldValue(POC::ptr_bitcast, {pointer}, ptr), pointer);
  // A bitcast of a constant pointer keeps the address 1000 and changes only the pointer type.
  EXPECT_EQ(foldValue(POC::ptr_bitcast, {pointer}, otherPtr),
            PointerAttr::get(1000, otherPtr));
  EXPECT_FALSE(foldValue(POC::ptr_bitcast, {ref("p", ptr)}, otherPtr));

  // A bare address says nothing about what is stored there, so the load gives the
  // uninitialized-memory attribute of the loaded type instead of declining.
  EXPECT_EQ(foldValue(POC::load_from_mem, {pointer}, b.getI32Type()),
            UninitMemAttr::get(b.getI32Type()));
  mlir::TypedAttr five = b.getI32IntegerAttr(5);
  // This pointer carries the value stored behind it, so the load can hand back the 5.
  EXPECT_EQ(foldValue(POC::load_from_mem, {StoreToMemAttr::get(five, ptr)},
                      b.getI32Type()),
            five);
  EXPECT_FALSE(foldValue(POC::load_from_mem, {ref("p", ptr)}, b.getI32Type()));
}

//===----------------------------------------------------------------------===//
// Lists
//===----------------------------------------------------------------------===//

TEST_F(ParamExprFoldsTest, VariadicPointerMaps) {
  mlir::Type elementType =
      TypeValueType::get(&context, ref("T", mlir::NoneType::get(&context)));
  ParamListType listType = listOf(elementType);
  mlir::TypedAttr i32 =
      TypeParamAttr::get(&context, b.getI32Type(), b.getI32Type(), elementType);
  mlir::TypedAttr f64 =
      TypeParamAttr::get(&context, b.getF64Type(), b.getF64Type(), elementType);
  // The list holds the types i32 and f64. Mapping it should give pointers to i32 and to f64, in
  // the same order and with the same list type.
  mlir::TypedAttr list = ParamListAttr::get(&context, {i32, f64}, listType);
  mlir::TypedAttr space = PointerType::getAddressSpaceAttr(&context, 0);

  mlir::Type pointees[] = {b.getI32Type(), b.getF64Type()};
  auto mapped = llvm::dyn_cast_if_present<ParamListAttr>(
      foldValue(POC::variadic_ptr_map, {list, space}, listType));
  ASSERT_TRUE(mapped);
  // The size has to be asserted first, because llvm::zip stops at the shorter range and a missing
  // element would otherwise go unnoticed.
  ASSERT_EQ(mapped.getValues().size(), 2u);
  for (auto [element, pointee] : llvm::zip(mapped.getValues(), pointees)) {
    auto value = llvm::dyn_cast<TypeParamAttr>(element);
    ASSERT_TRUE(value);
    // A type parameter stores its type in two forms, the type value and the MLIR type. The fold
    // must wrap both in a pointer, so both are checked for the address space.
    auto typePointer = llvm::dyn_cast<PointerType>(value.getTypeValue());
    auto mlirPointer = llvm::dyn_cast<PointerType>(value.getMlirType());
    ASSERT_TRUE(typePointer && mlirPointer);
    EXPECT_EQ(typePointer.getAddressSpace(), space);
    EXPECT_EQ(mlirPointer.getAddressSpace(), space);
    EXPECT_FALSE(typePointer.getIsNonNull());
    EXPECT_EQ(mlirPointer.getElementType(), pointee);
    // Only the type held by the element becomes a pointer; the element's own type must stay as it
    // was, or the list would no longer match its list type.
    EXPECT_EQ(value.getType(), elementType);
  }

  // Removing the pointers gives the pointees back.
  EXPECT_EQ(foldValue(POC::variadic_ptrremove_map, {mapped}, listType), list);
  // An empty list is a valid constant and folds to an empty list, not to null.
  EXPECT_EQ(foldValue(POC::variadic_ptrremove_map,
                      {ParamListAttr::get(&context, {}, listType)}, listType),
            ParamListAttr::get(&context, {}, listType));
  // One element that is no pointer keeps the expression.
  mlir::TypedAttr mixed =
      ParamListAttr::get(&context, {mapped.getValues()[0], i32}, listType);
  // The first element could be unwrapped but i32 could not, and a partly converted list must not
  // come back.
  EXPECT_FALSE(foldValue(POC::variadic_ptrremove_map, {mixed}, listType));
  EXPECT_FALSE(
      foldValue(POC::variadic_ptr_map, {ref("l", listType), space}, listType));
}

TEST_F(ParamExprFoldsTest, FunctionArgumentTypes) {
  auto generator = llvm::cast<FuncTypeGeneratorType>(
      parseType("!brox.generator<(i32, index) -> ()>"));
  // The symbol constant names a function and has the generator as its type, from which the
  // argument types i32 and index are read.
  mlir::TypedAttr function = SymbolConstantAttr::get(
      &context, mlir::SymbolRefAttr::get(&context, "f"), {}, generator);
  mlir::Type elementType =
      TypeValueType::get(&context, ref("T", mlir::NoneType::get(&context)));
  ParamListType listType = listOf(elementType);
  auto types = llvm::dyn_cast_if_present<ParamListAttr>(
      foldValue(POC::function_get_arg_types, {function}, listType));
  ASSERT_TRUE(types);
  ASSERT_EQ(types.getValues().size(), 2u);
  EXPECT_EQ(types.getValues()[0],
            TypeParamAttr::get(&context, b.getI32Type(), b.getI32Type(),
                               elementType));
  EXPECT_EQ(types.getValues()[1],
            TypeParamAttr::get(&context, b.getIndexType(), b.getIndexType(),
                               elementType));
  // A symbolic reference declines even though it has the very same generator type, so knowing the
  // signature is not enough without a constant function.
  EXPECT_FALSE(
      foldValue(POC::function_get_arg_types, {ref("f", generator)}, listType));
  // The result has to be a list, so any query typed as index here declines as well.
  EXPECT_FALSE(
      foldValue(POC::function_get_arg_types, {function}, b.getIndexType()));
}

//===----------------------------------------------------------------------===//
// Strings
//===----------------------------------------------------------------------===//

TEST_F(ParamExprFoldsTest, StrConcat) {
  mlir::Type string = stringType();
  mlir::TypedAttr hello = mlir::StringAttr::get("hello, ", string);
  mlir::TypedAttr world = mlir::StringAttr::get("world", string);
  // The type starts out wrong on purpose, since the fold is expected to replace it with the string
  // type.
  mlir::Type type = b.getIndexType();
  llvm::SmallVector<mlir::TypedAttr> operands{hello, world};
  EXPECT_EQ(foldValue(POC::str_concat, operands, type),
            mlir::StringAttr::get("hello, world", string));
  // The type is made wrong once more, so that the check below proves that the declining call sets
  // it by itself.
  type = b.getIndexType();
  operands = {hello, ref("s", string)};
  EXPECT_FALSE(foldValue(POC::str_concat, operands, type));
  EXPECT_EQ(type, string);
}

TEST_F(ParamExprFoldsTest, DataToStrRebindsASugaredList) {
  mlir::TypedAttr plain = ref("q", b.getIndexType());
  // The slice type is built from this sugar attribute, while the element type of the list uses q
  // directly. The two types are therefore different attributes, and the list has to be rebound
  // before its elements have exactly the type of the slice.
  mlir::TypedAttr sugared =
      SugarAttr::get(&context, SugarKind::preserved, {},
                     ref("p", b.getIndexType()), plain, {});
  mlir::Type sliceType = ParamType::get(&context, sugared);
  mlir::TypedAttr slice = ref("s", sliceType);
  mlir::TypedAttr list = ref("l", listOf(ParamType::get(&context, plain)));
  llvm::SmallVector<mlir::TypedAttr> operands{slice, list};
  mlir::Type type;
  EXPECT_FALSE(foldValue(POC::data_to_str, operands, type));
  EXPECT_EQ(type, stringType());
  // The fold returned null, yet it has wrapped the list in a rebind to a list of the slice type.
  // Operand 0 keeps its own spelling.
  auto rebind = dyn_castPE(POC::rebind, operands[1]);
  ASSERT_TRUE(rebind);
  EXPECT_EQ(rebind.getOperands(), llvm::ArrayRef<mlir::TypedAttr>{list});
  EXPECT_EQ(rebind.getType(), listOf(sliceType));

  // An exact list type stays as it is.
  mlir::TypedAttr exact = ref("e", listOf(sliceType));
  operands = {slice, exact};
  EXPECT_FALSE(foldValue(POC::data_to_str, operands, type));
  EXPECT_EQ(operands[1], exact);
}

//===----------------------------------------------------------------------===//
// apply
//===----------------------------------------------------------------------===//

class ApplyFoldTest : public ParamExprFoldsTest {
protected:
  // The caller writes only the function type; the generator syntax around it is added here. The
  // cast requires text that parses to a generator.
  FuncTypeGeneratorType signature(llvm::StringRef function) {
    return llvm::cast<FuncTypeGeneratorType>(
        parseType(("!brox.generator<" + function + ">").str()));
  }
  // A null dictionary is replaced by an empty one, so a test that leaves out the attributes gets
  // an operation without any.
  mlir::TypedAttr mlirOp(llvm::StringRef name, FuncTypeGeneratorType type,
                         mlir::DictionaryAttr attrs = {}) {
    return MLIROpAttr::get(&context, b.getStringAttr(name),
                           attrs ? attrs : b.getDictionaryAttr({}), type);
  }
};

TEST_F(ApplyFoldTest, FoldsAnOperationOnConstants) {
  // For apply, operand 0 is the callee and the remaining operands are its arguments.
  mlir::TypedAttr add =
      mlirOp("index.add", signature("(index, index) -> index"));
  mlir::Type type = b.getI1Type();
  llvm::SmallVector<mlir::TypedAttr> operands{add, b.getIndexAttr(2),
                                              b.getIndexAttr(3)};
  // The operation is evaluated on 2 and 3, giving 5. The type started as i1 and must end as the
  // callee's result type.
  EXPECT_EQ(foldValue(POC::apply, operands, type), b.getIndexAttr(5));
  EXPECT_EQ(type, b.getIndexType());

  // x + 0 folds to the argument that stands for x.
  mlir::TypedAttr x = ref("x", b.getIndexType());
  operands = {add, x, b.getIndexAttr(0)};
  EXPECT_EQ(foldValue(POC::apply, operands, type), x);
  // With x unknown, x + 1 is neither a constant nor one of the arguments, so there is nothing to
  // return.
  operands = {add, x, b.getIndexAttr(1)};
  EXPECT_FALSE(foldValue(POC::apply, operands, type));
}

TEST_F(ApplyFoldTest, AnOperationThatDoesNotVerifyReportsNothing) {
  // index.cmp needs its predicate.
  mlir::TypedAttr cmp = mlirOp("index.cmp", signature("(index, index) -> i1"));
  mlir::Type type;
  llvm::SmallVector<mlir::TypedAttr> operands{cmp, b.getIndexAttr(2),
                                              b.getIndexAttr(3)};
  // The fold must decline quietly: an operation that fails to verify would normally report an
  // error, and the collector shows whether one got out. The result type is still taken from the
  // callee's signature.
  std::vector<std::string> errors = Q::Testing::collectErrors(
      context, [&] { EXPECT_FALSE(foldValue(POC::apply, operands, type)); });
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(type, b.getI1Type());

  // Any other callee keeps the expression, with the callee's result type.
  mlir::TypedAttr f = ref("f", signature("(index) -> i64"));
  operands = {f, b.getIndexAttr(2)};
  // A wrong type is set first, which shows that the i64 below comes from the signature of f.
  type = b.getIndexType();
  EXPECT_FALSE(foldValue(POC::apply, operands, type));
  EXPECT_EQ(type, b.getI64Type());
}

/// Silencing one thread's diagnostics must not silence another's: attributes
/// are built on several threads of one context.
TEST_F(ParamExprFoldsTest, SilencerLetsOtherThreadsDiagnosticsThrough) {
  mlir::Location loc = b.getUnknownLoc();
  std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
    ScopedThreadDiagnosticSilencer silencer(&context);
    mlir::emitError(loc) << "from the silenced thread";
    std::thread other([&] { mlir::emitError(loc) << "from another thread"; });
    // The join comes before the silencer leaves its scope, so the other thread is certain to
    // report while the silencer is active.
    other.join();
  });
  EXPECT_EQ(errors, std::vector<std::string>{"from another thread"});
}

TEST_F(ApplyFoldTest, FoldingOnOneThreadKeepsAnotherThreadsDiagnostics) {
  // A context with threading on, as parallel construction uses it.
  mlir::MLIRContext shared(Q::Testing::getSystemDialects());
  shared.loadAllAvailableDialects();
  auto generator = llvm::cast<FuncTypeGeneratorType>(
      mlir::parseType("!brox.generator<(index, index) -> i1>", &shared));
  mlir::Builder sb(&shared);
  mlir::TypedAttr cmp = MLIROpAttr::get(&shared, sb.getStringAttr("index.cmp"),
                                        sb.getDictionaryAttr({}), generator);
  // One thread folds for as long as the other reports.
  const int kReports = 2000;
  // Both flags are shared between the threads and so are atomic. The first tells the reporting
  // thread that a fold has run, and the second tells the folding thread to stop.
  std::atomic<bool> started = false, reportsDone = false;
  std::vector<std::string> errors = Q::Testing::collectErrors(shared, [&] {
    std::thread folder([&] {
      while (!reportsDone) {
        // The operands are built anew in each round, because a fold may rewrite the list it is
        // given.
        llvm::SmallVector<mlir::TypedAttr> operands{cmp, sb.getIndexAttr(2),
                                                    sb.getIndexAttr(3)};
        mlir::Type type;
        EXPECT_FALSE(
            foldValueParamOperator(&shared, POC::apply, operands, type));
        started = true;
      }
    });
    // Without this wait all the reports could be out before the first fold starts, and the two
    // threads would never overlap.
    while (!started)
      std::this_thread::yield();
    for (int i = 0; i < kReports; ++i)
      mlir::emitError(sb.getUnknownLoc()) << "report " << i;
    // The flag must be set before the join, since the folding loop ends only when it sees the
    // flag.
    reportsDone = true;
    folder.join();
  });
  // Fewer than 2000 errors would mean that the folding thread swallowed a report, and more would
  // mean that an error from a fold got through.
  EXPECT_EQ(errors.size(), size_t(kReports));
}

//===----------------------------------------------------------------------===//
// Target and layout queries
//===----------------------------------------------------------------------===//

class TargetFoldsTest : public ParamExprFoldsTest {
protected:
  // LLVM can find a target by its triple only after the targets are registered. The test framework
  // runs this once, before the first test of the suite.
  static void SetUpTestSuite() {
    llvm::InitializeAllTargetInfos();
    llvm::InitializeAllTargets();
    llvm::InitializeAllTargetMCs();
  }

  // The context is a parameter because some tests repeat a query in a second context. The layout
  // has 64-bit pointers, which decide the index width when indexBits is left out.
  TargetInfoAttr x86(mlir::MLIRContext &ctx, llvm::StringRef features,
                     std::optional<int64_t> indexBits = {}) {
    ErrorOr<Q::DataLayout> layout =
        Q::DataLayout::parse("e-m:e-p:64:64-i64:64-n32:64-S128");
    // This cannot be an ASSERT, because those return without a value and the function has to
    // return an attribute.
    EXPECT_TRUE(layout);
    return TargetInfoAttr::get(&ctx, llvm::Triple("x86_64-unknown-linux-gnu"),
                               "skylake", "default", features,
                               layout.takeValue(), llvm::Reloc::PIC_, 256,
                               indexBits, "", "", "");
  }
  mlir::TypedAttr target(TargetInfoAttr info) {
    // The context comes from the target info itself, so the helper also works for targets that
    // live outside the fixture's context.
    return TargetParamAttr::get(info.getContext(), info);
  }
  mlir::TypedAttr foldTarget(POC opcode,
                             llvm::SmallVectorImpl<mlir::TypedAttr> &operands,
                             mlir::Type &type) {
    return foldTargetParamOperator(&context, opcode, operands, type);
  }

  /// The warnings reported in `ctx` while `fn` runs.
  static std::vector<std::string> warnings(mlir::MLIRContext &ctx,
                                           llvm::function_ref<void()> fn) {
    std::vector<std::string> result;
    // The handler returns success for every diagnostic, so none reaches an outer handler. Errors
    // are consumed here as well but are not part of the result.
    mlir::ScopedDiagnosticHandler handler(&ctx, [&](mlir::Diagnostic &diag) {
      if (diag.getSeverity() == mlir::DiagnosticSeverity::Warning)
        result.push_back(diag.str());
      return mlir::success();
    });
    fn();
    return result;
  }
};

TEST_F(TargetFoldsTest, HasFeature) {
  mlir::TypedAttr t = target(x86(context, "+avx2,+sse4.2,-avx512f"));
  mlir::Type i1 = b.getI1Type();
  // The rows cover features that are switched on, one that is switched off and one that the string
  // does not mention. The last is false although the CPU is skylake, so the answer follows the
  // feature string and not the CPU name.
  struct Case {
    const char *name;
    bool expected;
  } cases[] = {
      {"avx2", true}, {"sse4.2", true}, {"avx512f", false}, {"aes", false}};
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    llvm::SmallVector<mlir::TypedAttr> operands{
        t, mlir::StringAttr::get(row.name, stringType())};
    mlir::Type type;
    std::vector<std::string> warned = warnings(context, [&] {
      EXPECT_EQ(foldTarget(POC::target_has_feature, operands, type),
                b.getBoolAttr(row.expected));
    });
    EXPECT_TRUE(warned.empty());
    EXPECT_EQ(type, i1);
  }

  // A symbolic target keeps the query, typed i1, without a warning.
  llvm::SmallVector<mlir::TypedAttr> operands{
      ref("t", TargetType::get(&context)),
      mlir::StringAttr::get("no-such-feature-symbolic", stringType())};
  mlir::Type type = b.getIndexType();
  std::vector<std::string> warned = warnings(context, [&] {
    EXPECT_FALSE(foldTarget(POC::target_has_feature, operands, type));
  });
  EXPECT_TRUE(warned.empty());
  EXPECT_EQ(type, i1);
}

TEST_F(TargetFoldsTest, UnknownFeatureWarnsOnceAndAgreesWithTheWarning) {
  // The feature string lists the unknown name: the answer still is what the
  // warning says.
  const char *name = "zarn-no-such-feature";
  // The query builds all its attributes in the context it is given, so the same question can be
  // asked in two unrelated contexts.
  auto query = [&](mlir::MLIRContext &ctx) {
    llvm::SmallVector<mlir::TypedAttr> operands{
        target(x86(ctx, "+avx2,+zarn-no-such-feature")),
        mlir::StringAttr::get(name, StringType::get(&ctx))};
    mlir::Type type;
    return foldTargetParamOperator(&ctx, POC::target_has_feature, operands,
                                   type);
  };
  mlir::TypedAttr answer;
  // This must be the first query for that name in the process. An earlier warning about it in
  // another test would leave this list empty.
  std::vector<std::string> first =
      warnings(context, [&] { answer = query(context); });
  EXPECT_EQ(answer, b.getBoolAttr(false));
  EXPECT_EQ(first, std::vector<std::string>{
                       "'zarn-no-such-feature' is not a recognized target "
                       "feature name; this check always evaluates to false"});
  // The second query in the same context is silent, and so is the one in a fresh context below.
  // The record of reported names therefore outlives a single context.
  EXPECT_TRUE(warnings(context, [&] { query(context); }).empty());
  std::unique_ptr<mlir::MLIRContext> second = Q::Testing::makeSystemContext();
  EXPECT_TRUE(warnings(*second, [&] { query(*second); }).empty());
}

TEST_F(TargetFoldsTest, UnknownFeatureWarnsOnceAcrossThreads) {
  // Each thread has its own context; the name is warned about once.
  const int kThreads = 4;
  std::vector<std::unique_ptr<mlir::MLIRContext>> contexts;
  // The contexts are created before any thread starts, so the threads run nothing but queries side
  // by side.
  for (int i = 0; i < kThreads; ++i)
    contexts.push_back(Q::Testing::makeSystemContext());
  std::atomic<int> warned = 0;
  std::vector<std::thread> threads;
  // The index is captured by value, because the loop goes on changing it while the threads start.
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      mlir::MLIRContext &ctx = *contexts[i];
      // Any diagnostic is counted, whatever its severity. The counter is atomic because each
      // handler runs on the thread that reports.
      mlir::ScopedDiagnosticHandler handler(&ctx, [&](mlir::Diagnostic &) {
        ++warned;
        return mlir::success();
      });
      // Four threads with 20 queries each make 80 queries for one name, and together they may
      // produce a single warning.
      for (int k = 0; k < 20; ++k) {
        llvm::SmallVector<mlir::TypedAttr> operands{
            target(x86(ctx, "")), mlir::StringAttr::get("zarn-threaded-feature",
                                                        StringType::get(&ctx))};
        mlir::Type type;
        (void)foldTargetParamOperator(&ctx, POC::target_has_feature, operands,
                                      type);
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(warned, 1);
}

TEST_F(TargetFoldsTest, GetField) {
  mlir::TypedAttr t = target(x86(context, "+avx2"));
  mlir::TypedAttr narrow = target(x86(context, "+avx2", 32));
  mlir::Type string = stringType(), index = b.getIndexType();
  // The type column holds the expected result type, which is checked in the declining rows too.
  // The last row shows that the field name alone decides it: with a symbolic target, "triple" is
  // still typed as a string.
  struct Case {
    const char *field;
    mlir::TypedAttr target;
    mlir::Type type;
    mlir::TypedAttr expected;
  } cases[] = {
      {"triple", t, string,
       mlir::StringAttr::get("x86_64-unknown-linux-gnu", string)},
      {"triple_arch", t, string, mlir::StringAttr::get("x86_64", string)},
      {"os", t, string, mlir::StringAttr::get("linux", string)},
      {"arch", t, string, mlir::StringAttr::get("skylake", string)},
      {"endianness", t, string, mlir::StringAttr::get("little", string)},
      {"stdlib_plugin", t, string, mlir::StringAttr::get("default", string)},
      {"simd_bit_width", t, index, b.getIndexAttr(256)},
      // Without an index width, the pointer width of address space 0.
      {"index_bit_width", t, index, b.getIndexAttr(64)},
      {"index_bit_width", narrow, index, b.getIndexAttr(32)},
      {"no_such_field", t, index, nullptr},
      {"triple", ref("t", TargetType::get(&context)), string, nullptr},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.field);
    llvm::SmallVector<mlir::TypedAttr> operands{
        row.target, mlir::StringAttr::get(row.field, string)};
    // No row expects i1, so a type left unset by the fold is caught in each of them.
    mlir::Type type = b.getI1Type();
    EXPECT_EQ(foldTarget(POC::target_get_field, operands, type), row.expected);
    EXPECT_EQ(type, row.type);
  }

  // A field name that is not a constant keeps the given type.
  llvm::SmallVector<mlir::TypedAttr> operands{t, ref("f", string)};
  mlir::Type type = b.getI1Type();
  EXPECT_FALSE(foldTarget(POC::target_get_field, operands, type));
  EXPECT_EQ(type, b.getI1Type());
}

TEST_F(TargetFoldsTest, SizeAndAlignment) {
  TargetInfoAttr info = x86(context, "");
  mlir::TypedAttr t = target(info);
  mlir::Type simd =
      SIMDType::get(&context, 3, *BROXDType::getFromString("si32"));
  mlir::TypedAttr value = TypeParamAttr::get(
      &context, simd, simd,
      TypeValueType::get(&context, ref("T", mlir::NoneType::get(&context))));
  for (POC opcode : {POC::get_sizeof, POC::get_alignof}) {
    SCOPED_TRACE(stringifyPOC(opcode).str());
    // The expected number comes from the data layout query itself, so the test requires the fold
    // to agree with it and does not fix a size that depends on the target.
    std::optional<uint64_t> expected =
        opcode == POC::get_sizeof
            ? DataLayoutInterface::getTypeAllocSize(info, simd)
            : DataLayoutInterface::getTypeABIAlign(info, simd);
    ASSERT_TRUE(expected);
    llvm::SmallVector<mlir::TypedAttr> operands{value, t};
    mlir::Type type;
    EXPECT_EQ(foldTarget(opcode, operands, type),
              b.getIndexAttr(int64_t(*expected)));
    operands = {value, ref("t", TargetType::get(&context))};
    // The type is cleared so that the index type found below must come from the declining call.
    type = {};
    EXPECT_FALSE(foldTarget(opcode, operands, type));
    EXPECT_EQ(type, b.getIndexType());
  }
  // 3 x si32 takes 12 bytes, padded to its alignment.
  llvm::SmallVector<mlir::TypedAttr> operands{value, t};
  mlir::Type type;
  auto size = llvm::dyn_cast_if_present<mlir::IntegerAttr>(
      foldTarget(POC::get_sizeof, operands, type));
  ASSERT_TRUE(size);
  // Only the lower bound of 3 times 4 bytes is checked, which leaves the padding open: with an
  // alignment of 16, for example, the 12 bytes would round up to 16.
  EXPECT_GE(size.getInt(), 12);
}

TEST_F(TargetFoldsTest, QueriesWithoutOperandsKeepTheirType) {
  struct Case {
    POC opcode;
    mlir::Type type;
  } cases[] = {
      {POC::current_target, TargetType::get(&context)},
      {POC::cross_compilation, b.getI1Type()},
      {POC::accelerator_arch, stringType()},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(stringifyPOC(row.opcode).str());
    llvm::SmallVector<mlir::TypedAttr> operands;
    // None of the rows expects f32, so each fold has to set the type itself. These queries have no
    // operand that could name a target, which leaves the type as the only thing to settle here.
    mlir::Type type = b.getF32Type();
    EXPECT_FALSE(foldTarget(row.opcode, operands, type));
    EXPECT_EQ(type, row.type);
  }
}

} // namespace
