//===- BROXParamExprTest.cpp - Checks and construction of expressions -----===//
//
// The verifier's messages, the result-type inference, the construction step
// with its SIMD form and its three strengths of checking, the derived
// builders, the order of expressions and the sub-element rebuild.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "IR/Support/BytecodeReading.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

// Drives the expression attributes through direct calls and compares the exact diagnostic text or
// the attribute that comes out. The fixture supplies one context and short builders for
// references, types and signatures, and the tests compose their operands from these. Since
// attributes and types are uniqued in that context, plain equality between two of them is an
// identity check. Rules are probed by calling the verifier on loose operands, so an invalid
// combination never has to be constructed first. Later tests go through construction, replacement,
// printing and parsing, and end by feeding damaged text and bytecode to the readers.
class BROXParamExprTest : public Q::Testing::DialectTestFixture {
protected:
  // The builder borrows the context of the base class, which C++ constructs before this member.
  BROXParamExprTest() : b(&context) {}

  // A reference carries its name and type itself, so tests can use any name without declaring it.
  // Two references with the same name but different types are different attributes.
  TypedAttr ref(StringRef name, Type type) {
    return ParamDeclRefAttr::get(&context, b.getStringAttr(name), type);
  }
  // A lane count known now. The overload below takes an attribute instead, for a count that is
  // still a parameter such as N.
  SIMDType simd(int64_t count, uint8_t dtype) {
    return SIMDType::get(&context, count, BROXDType(dtype));
  }
  // With the count given as an attribute, the element type has to be passed as an attribute too,
  // hence the DTypeConstantAttr wrapper.
  SIMDType simd(TypedAttr count, uint8_t dtype) {
    return SIMDType::get(&context, count,
                         DTypeConstantAttr::get(&context, BROXDType(dtype)));
  }
  // The lookup result is dereferenced without a check, so pass only names that getFromString
  // knows.
  BROXDType dtype(StringRef name) { return *BROXDType::getFromString(name); }
  SIMDType scalar(StringRef name) {
    return SIMDType::get(&context, 1, dtype(name));
  }
  Type scalarBool() { return SIMDType::getScalarBoolType(&context); }
  Type target() { return TargetType::get(&context); }
  Type str() { return StringType::get(&context); }

  // Wraps a plain function type in a generator. An empty `params` gives a callee that apply
  // accepts; a nonempty one makes it parametric, which apply refuses.
  FuncTypeGeneratorType signature(ArrayRef<Type> inputs, ArrayRef<Type> results,
                                  ArrayRef<Type> params = {}) {
    // The generator adds a binder around the function type, so a parameter index written inside
    // `inputs` or `results` counts one level more than the same parameter seen from outside the
    // signature.
    auto func = FuncType::get(&context, inputs, results);
    return cast<FuncTypeGeneratorType>(
        GeneratorType::get(&context, params, func, PogListAttr()));
  }

  /// The one message `verify` reports, or "" on success.
  std::string verifyMessage(POC opcode, ArrayRef<TypedAttr> operands,
                            Type type) {
    // The verifier is called directly and its result dropped, because the text alone tells the
    // outcome. No attribute is built, which lets callers pass reserved opcodes, wrong operand
    // counts and even a null type.
    return diagnose([&](auto emitError) {
      (void)ParamOperatorAttr::verify(emitError, opcode, operands, type);
    });
  }

  OpBuilder b;
};

//===----------------------------------------------------------------------===//
// Verifier
//===----------------------------------------------------------------------===//

struct VerifyCase {
  // Printed when the row fails, since the rows of a table share one EXPECT line.
  const char *name;
  // Deferred, so the verifier runs in the loop of the test and not while the table is being built.
  std::function<std::string()> message;
  // An empty string means that the combination must be accepted.
  std::string expected;
};

// The messages are compared whole, so a change of wording in the verifier must be repeated here.
// Rows with an empty expectation sit next to refused ones to mark where a rule ends: shl accepts
// SIMD floats but refuses builtin f32, and eq on two index values accepts a result of four bools
// but not i1.
TEST_F(BROXParamExprTest, VerifierReportsTheFirstBrokenRule) {
  Type index = b.getIndexType(), i1 = b.getI1Type(), i64 = b.getI64Type();
  // MLIR keeps signless i1, signed si1 and unsigned ui1 apart. The table needs the three because
  // cross_compilation accepts any of them as its result, while get_env takes i1 and refuses si1.
  Type f32 = b.getF32Type(), si1 = b.getIntegerType(1, true);
  Type ui1 = b.getIntegerType(1, false);
  TypedAttr a = ref("a", index), c = ref("c", index), l = ref("l", i64);
  TypedAttr t = ref("t", target()), s = ref("s", str());
  TypedAttr p = ref("p", scalarBool());
  TypedAttr fa = ref("fa", f32), fb = ref("fb", f32);
  SIMDType f4 = simd(4, dtype("f32").getCode());
  TypedAttr v = ref("v", f4), w = ref("w", f4);
  Type typeType = TypeType::get(&context);
  // Two kinds of list: `types` holds types, `params` holds values of the type that parameter `a`
  // stands for. variadic_ptr_map takes either one, variadic_ptrremove_map only the first.
  Type types = ParamListType::get(typeType);
  Type params = ParamListType::get(ParamType::get(&context, a));
  TypedAttr list = ref("list", types), plist = ref("plist", params);
  // Operands arrive as a vector, which owns them. An ArrayRef here would point into a braced list
  // that is gone by the time the check runs.
  auto m = [&](POC opcode, std::vector<TypedAttr> operands, Type type) {
    // Captures by copy, because `opcode`, `operands` and `type` are parameters of the enclosing
    // lambda and end when it returns. References to them would dangle in the stored closure.
    return [=, this] { return verifyMessage(opcode, operands, type); };
  };
  // Where a row could break several rules, the expected text fixes which one is reported. Example:
  // function_get_arg_types with two index operands gives the operand count message, while the same
  // call with one index reference gets as far as the message about its type.
  std::vector<VerifyCase> cases = {
      {"add without operands", m(POC::add, {}, index),
       "add operator must have at least one operand"},
      {"rem_u with one operand", m(POC::rem_u, {a}, index),
       "rem_u must have two operands"},
      {"add of another result type", m(POC::add, {a, c}, i64),
       "result type should match operand types"},
      {"add of builtin floats", m(POC::add, {fa, fb}, f32),
       "operator requires an index, integer or float type"},
      {"add of SIMD floats", m(POC::add, {v, w}, f4), ""},
      {"shl of SIMD floats", m(POC::shl, {v, w}, f4), ""},
      {"shl of builtin floats", m(POC::shl, {fa, fb}, f32),
       "operator requires an index or integer type"},
      {"eq of mixed types", m(POC::eq, {a, l}, scalarBool()),
       "operand type mismatch"},
      {"eq of three", m(POC::eq, {a, c, a}, scalarBool()),
       "comparison operators must have two operands"},
      {"eq into i1", m(POC::eq, {a, c}, i1), "comparisons return simd<bool>"},
      {"eq of strings", m(POC::eq, {s, s}, scalarBool()),
       "eq operands must be numeric; use '#brox.param.identical' to compare "
       "values of type !brox.string"},
      {"eq into four bools", m(POC::eq, {a, c}, simd(4, BROXDType::kBool)), ""},
      {"cond of two", m(POC::cond, {p, a}, index),
       "conditional expressions must have three operands"},
      {"cond over an index", m(POC::cond, {a, a, c}, index),
       "conditional expression operand 0 must be a `scalar<bool>`"},
      {"cond of two types", m(POC::cond, {p, a, l}, index),
       "conditional expression operands 1 and 2 must have the same type"},
      {"cond of another type", m(POC::cond, {p, a, c}, i64),
       "result type should match operands 1 and 2 types"},
      {"current_target with an operand", m(POC::current_target, {t}, target()),
       "'current_target' expected no operands"},
      {"current_target of index", m(POC::current_target, {}, index),
       "'current_target' must return a target type"},
      {"target_has_feature of one", m(POC::target_has_feature, {t}, i1),
       "target_get_field must have two operands"},
      {"target_get_field of no target", m(POC::target_get_field, {a, s}, str()),
       "target_get_field operand 0 must be a target type"},
      {"target_get_field of no name", m(POC::target_get_field, {t, a}, str()),
       "target_get_field operand 1 must be a string type"},
      {"accelerator_arch with an operand", m(POC::accelerator_arch, {s}, str()),
       "'accelerator_arch' expected no operands"},
      {"accelerator_arch of index", m(POC::accelerator_arch, {}, index),
       "'accelerator_arch' must return a string type"},
      {"cross_compilation of index", m(POC::cross_compilation, {}, index),
       "cross_compilation return i1"},
      {"cross_compilation of si1", m(POC::cross_compilation, {}, si1), ""},
      {"cross_compilation of ui1", m(POC::cross_compilation, {}, ui1), ""},
      {"cross_compilation with an operand", m(POC::cross_compilation, {s}, i1),
       "'cross_compilation' expected no operands"},
      {"get_env of an index", m(POC::get_env, {a}, index),
       "'get_env' expects one string-typed operand"},
      {"get_env into si1", m(POC::get_env, {s}, si1),
       "'get_env' must return index, i1, or string"},
      {"get_env into i1", m(POC::get_env, {s}, i1), ""},
      {"get_env into index", m(POC::get_env, {s}, index), ""},
      {"get_env into string", m(POC::get_env, {s}, str()), ""},
      {"get_sizeof of one", m(POC::get_sizeof, {t}, index),
       "get_sizeof operator requires two operands"},
      {"get_alignof of a value", m(POC::get_alignof, {a, t}, index),
       "get_alignof operand 0 should be a type expression"},
      {"get_sizeof without target",
       m(POC::get_sizeof, {ref("T", typeType), a}, index),
       "get_sizeof operand 1 should be a !brox.target"},
      {"get_sizeof into i64", m(POC::get_sizeof, {ref("T", typeType), t}, i64),
       "get_sizeof should return index"},
      {"rebind of two", m(POC::rebind, {a, c}, i64),
       "'rebind' expects one operand"},
      {"ptr_bitcast of two", m(POC::ptr_bitcast, {a, c}, index),
       "'ptr_bitcast' expects one operand"},
      {"ptr_bitcast of an index", m(POC::ptr_bitcast, {a}, index),
       "'ptr_bitcast' requires operand and result types to both be pointers"},
      {"load_from_mem of none", m(POC::load_from_mem, {}, index),
       "'load_from_mem' expects one operand"},
      {"variadic_ptr_map of one", m(POC::variadic_ptr_map, {list}, types),
       "'variadic_ptr_map' requires 2 operands"},
      {"variadic_ptr_map of an index", m(POC::variadic_ptr_map, {a, c}, index),
       "'variadic_ptr_map' operand should have !brox.param_list<type> "
       "type, not index"},
      {"variadic_ptr_map of a string space",
       m(POC::variadic_ptr_map, {list, s}, types),
       "'variadic_ptr_map' addr space operand should have 'index' type"},
      {"variadic_ptr_map of parameters",
       m(POC::variadic_ptr_map, {plist, a}, params), ""},
      {"variadic_ptrremove_map of parameters",
       m(POC::variadic_ptrremove_map, {plist}, params),
       "'variadic_ptrremove_map' operand should have "
       "!brox.param_list<type> type, not "
       "!brox.param_list<:index a>"},
      {"variadic_ptrremove_map of two",
       m(POC::variadic_ptrremove_map, {list, list}, types),
       "'variadic_ptrremove_map' requires 1 operand"},
      {"variadic_ptrremove_map into index",
       m(POC::variadic_ptrremove_map, {list}, index),
       "'variadic_ptrremove_map' result should be !brox.param_list<type> "
       "type, not index"},
      {"data_to_str of one", m(POC::data_to_str, {s}, str()),
       "'data_to_str' expects two operands, one string slice and a variadic of "
       "string slices"},
      {"data_to_str of no list", m(POC::data_to_str, {s, s}, str()),
       "'data_to_str' expects two operands, one string slice and a variadic of "
       "string slices\n!brox.string\n!brox.string"},
      {"string_address of an index", m(POC::string_address, {a}, index),
       "'string_address' expects one '!brox.string'"},
      {"str_concat of indices", m(POC::str_concat, {a, c}, str()),
       "'str_concat' expects two !brox.string operands"},
      {"function_get_arg_types of two",
       m(POC::function_get_arg_types, {a, c}, types),
       "'function_get_arg_types' expects one !brox.func operand, but got "
       "nothing."},
      {"function_get_arg_types of a constant",
       m(POC::function_get_arg_types, {b.getIndexAttr(3)}, types),
       "'function_get_arg_types' expects one brox.paramref or "
       "typeconstantattr operand, but got: 3 : index"},
      {"function_get_arg_types of a reference",
       m(POC::function_get_arg_types, {a}, types),
       "'function_get_arg_types' operand paramref's type should be a "
       "signature, but got: index"},
      {"a reserved code with one type", m(static_cast<POC>(15), {a, c}, index),
       "operator code 15 is not an operator; use one of the operator keywords"},
      {"a reserved code 38", m(static_cast<POC>(38), {a}, index),
       "operator code 38 is not an operator; use one of the operator keywords"},
      {"a code out of range", m(static_cast<POC>(51), {}, index),
       "operator code 51 is not an operator; use one of the operator keywords"},
      {"no result type", m(POC::add, {a}, Type()),
       "'add' expression has no result type; give one"},
  };
  // EXPECT and not ASSERT, so one wrong message does not hide the rows after it.
  for (const VerifyCase &c : cases)
    EXPECT_EQ(c.message(), c.expected) << c.name;
}

// The operand of function_get_arg_types may be a symbol, a type value or a positional reference,
// and the signature is looked for in a different place for each. The refused cases use index where
// the signature belongs, so the message shows which type was examined.
TEST_F(BROXParamExprTest, FunctionValuesOfEveryKindPassTheirCheck) {
  Type index = b.getIndexType();
  FuncTypeGeneratorType sig = signature({index}, {index});
  // A named function as a constant: its signature is the type of the attribute, so it passes
  // without any parameter reference.
  auto fn = SymbolConstantAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "f"), {}, sig);
  Type list = ParamListType::get(TypeType::get(&context));
  EXPECT_EQ(verifyMessage(POC::function_get_arg_types, {fn}, list), "");
  // This attribute is a type used as a value. The check looks at the wrapped type, so the message
  // reports index and not the TypeType that the attribute itself has.
  auto typeValue =
      TypeParamAttr::get(&context, index, index, TypeType::get(&context));
  EXPECT_EQ(verifyMessage(POC::function_get_arg_types, {typeValue}, list),
            "'function_get_arg_types' operand typeconstantattr's mlir type "
            "should be a signature, but got: index");
  // Refused only for its type. The same depth and position with the signature as type is accepted
  // right after.
  auto positional = ParamIndexRefAttr::get(&context, 0, 0, index);
  EXPECT_EQ(verifyMessage(POC::function_get_arg_types, {positional}, list),
            "'function_get_arg_types' operand paramindexref's type should be a "
            "paramref or signature, but got: index");
  EXPECT_EQ(verifyMessage(POC::function_get_arg_types,
                          {ParamIndexRefAttr::get(&context, 0, 0, sig)}, list),
            "");
}

//===----------------------------------------------------------------------===//
// Application checks
//===----------------------------------------------------------------------===//

TEST_F(BROXParamExprTest, ApplicationChecksItsCallee) {
  Type index = b.getIndexType(), i64 = b.getI64Type();
  TypedAttr a = ref("a", index), l = ref("l", i64);
  // The callees share the name "f" and differ in type alone. The checks read the signature from
  // the type, so no function body is needed.
  auto callee = [&](FuncTypeGeneratorType type) { return ref("f", type); };
  TypedAttr two = callee(signature({index, index}, {index}));
  // Returns nothing and writes through its last argument. For apply_result_slot that pointer is
  // not an operand, and the i64 it points to is the result type of the expression.
  TypedAttr slot = callee(signature({index, PointerType::get(i64, 0u)}, {}));
  // Three inputs and no pointer among them. As an apply_result_slot callee the last input still
  // counts as the slot, which leaves 3 - 1 = 2 expected operands, so {three, a} is reported as
  // "expected 2 inputs but got 1".
  TypedAttr three = callee(signature({index, index, index}, {}));
  // The third list gives the signature one parameter of its own, which has to be bound before the
  // function can be applied.
  TypedAttr parametric = callee(signature({index}, {index}, {index}));
  TypedAttr mixed = callee(signature({index, index}, {i64}));
  // These closures capture by reference, unlike those of the verifier table: the values they use
  // are locals of this test and outlive the loop that calls them. The operand count in the
  // messages leaves out the callee, which is operand 0 of the expression.
  std::vector<VerifyCase> cases = {
      {"apply of nothing", [&] { return verifyMessage(POC::apply, {}, index); },
       "'apply' expected a callee operand"},
      {"apply_result_slot of nothing",
       [&] { return verifyMessage(POC::apply_result_slot, {}, index); },
       "'apply_result_slot' expected a callee operand"},
      {"a parametric callee",
       [&] { return verifyMessage(POC::apply, {parametric, a}, index); },
       "'apply' function cannot be parametric: " +
           Q::Testing::printed(parametric)},
      {"one operand for two arguments",
       [&] { return verifyMessage(POC::apply, {two, a}, index); },
       "'apply' function expected 2 inputs but got 1\n"},
      {"one operand for two and a result slot",
       [&] { return verifyMessage(POC::apply_result_slot, {three, a}, index); },
       "'apply' function expected 2 inputs but got 1\n"},
      {"a result slot is no operand",
       [&] { return verifyMessage(POC::apply_result_slot, {slot, a}, i64); },
       ""},
      {"a second argument of another type",
       [&] { return verifyMessage(POC::apply, {two, a, l}, index); },
       "'apply' operand #1 type i64 does not match expected type index"},
      {"a callee that is no function value",
       [&] { return verifyMessage(POC::apply, {a}, index); },
       "'apply' expects a function value as its callee, but got a value of "
       "type index; pass a value of a function signature type"},
      {"a result of another type",
       [&] { return verifyMessage(POC::apply, {mixed, a, a}, index); },
       "'apply' function result type must be index but got i64"},
      {"two results",
       [&] {
         // A callee without inputs makes the operand count right, so the check gets as far as the
         // number of results.
         return verifyMessage(POC::apply,
                              {callee(signature({}, {index, index}))}, index);
       },
       "'apply' function must return one result"},
      {"a result slot of another type",
       [&] { return verifyMessage(POC::apply_result_slot, {slot, a}, index); },
       "'apply_result' function result type must be i64 but got index"},
      {"a result slot that is no pointer",
       [&] {
         // Accepted although the slot argument is a plain index: without a pointer there is no
         // pointee to compare with the i64 result type.
         return verifyMessage(POC::apply_result_slot, {three, a, a}, i64);
       },
       ""},
      {"no result slot",
       [&] {
         // With no inputs there is no last argument to serve as the slot, so this case has a
         // message of its own and not one with an input count.
         return verifyMessage(POC::apply_result_slot,
                              {callee(signature({}, {}))}, index);
       },
       "'apply_result_slot' callee takes no arguments, so it has no result "
       "slot; use 'apply' for a callee that returns its result"},
  };
  for (const VerifyCase &c : cases)
    EXPECT_EQ(c.message(), c.expected) << c.name;
}

// The error text names the types that differ but not the function. This test looks at the note
// attached to the error, which does.
TEST_F(BROXParamExprTest, ApplicationMismatchNamesTheCallee) {
  Type index = b.getIndexType(), i64 = b.getI64Type();
  TypedAttr callee = ref("f", signature({index}, {index}));
  std::vector<std::string> notes;
  // The handler stays installed until the end of the test and keeps only the notes. The text of
  // the main error is covered by the table of the test above.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    for (Diagnostic &note : diag.getNotes())
      notes.push_back(note.str());
    // Success marks the diagnostic as handled, so it is not passed on to another handler or
    // printed.
    return success();
  });
  // The argument is i64 where the signature takes index. The emitter is a callback because the
  // function creates a diagnostic only once it has something to report.
  EXPECT_TRUE(failed(verifyApplyLike({callee, ref("x", i64)}, false, [&] {
    return emitError(UnknownLoc::get(&context));
  })));
  // ASSERT, because the next check indexes notes[0].
  ASSERT_EQ(notes.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test. The type printed
  // after the name is left open.
  EXPECT_EQ(notes[0].rfind("callee: #brox.param.decl.ref<\"f\">", 0), 0u)
      << notes[0];
}

// An argument type that names a parameter of a binder around the callee is
// one level deeper inside the signature than at the expression.
TEST_F(BROXParamExprTest, ApplicationSeesArgumentsFromOutside) {
  Type index = b.getIndexType();
  // The type denoted by parameter 0 of the binder `depth` levels out. Depth 0 is the innermost
  // binder at the place where the type is written.
  auto param = [&](uint64_t depth) -> Type {
    return ParamType::get(&context,
                          ParamIndexRefAttr::get(&context, depth, 0, index));
  };
  // Inside the signature, depth 0 is the signature's own binder and depth 1 the first one around
  // it. Seen from the expression, that outer binder is depth 0.
  TypedAttr callee = ref("f", signature({param(1)}, {param(1)}));
  TypedAttr outer = ref("x", param(0));
  // Passes only if the signature's types are lowered by one level before they are compared:
  // param(1) becomes param(0), which matches both the type of `x` and the result type.
  EXPECT_EQ(verifyMessage(POC::apply, {callee, outer}, param(0)), "");
  // Sugar on a type is a mismatch: types compare by identity.
  EXPECT_NE(verifyMessage(POC::apply, {callee, ref("y", param(1))}, param(0)),
            "");
}

//===----------------------------------------------------------------------===//
// Result types
//===----------------------------------------------------------------------===//

TEST_F(BROXParamExprTest, InferenceOfResultTypes) {
  Type index = b.getIndexType(), i64 = b.getI64Type();
  TypedAttr a = ref("a", index), l = ref("l", i64);
  TypedAttr p = ref("p", scalarBool());
  // The condition is a bool and the branches are i64, so the result shows that the type comes from
  // a branch and not from operand 0.
  Q::ErrorOr<Type> cond = inferParamOperatorResultType(POC::cond, {p, l, l});
  ASSERT_TRUE(cond);
  EXPECT_EQ(*cond, i64);
  // The second operand is an index where the verifier wants a target. Inference still succeeds, so
  // it is no substitute for verification.
  Q::ErrorOr<Type> size = inferParamOperatorResultType(
      POC::get_sizeof, {ref("T", TypeType::get(&context)), a});
  ASSERT_TRUE(size);
  // There are two levels here: the ErrorOr holds a value, and that value is a null type. Callers
  // must test both, since "no error" does not mean that a type was inferred.
  EXPECT_FALSE(*size);
  // Types equal up to sugar infer operand 0's type.
  Type sugared = ParamType::get(
      &context, SugarAttr::getAlias(ref("N", index), b.getIndexAttr(4)));
  // `sugared` is written N and stands for 4, the same value as here, yet the two are different
  // type objects. That is what lets the check below tell which operand's type was returned.
  Type plain = ParamType::get(&context, b.getIndexAttr(4));
  Q::ErrorOr<Type> add = inferParamOperatorResultType(
      POC::add, {ref("x", sugared), ref("y", plain)});
  ASSERT_TRUE(add);
  EXPECT_EQ(*add, sugared);
  // The only inference here that has to fail: index and i64 differ even without sugar. The message
  // lists the operands with their types.
  Q::ErrorOr<Type> mixed = inferParamOperatorResultType(POC::add, {a, l});
  ASSERT_FALSE(mixed);
  EXPECT_STREQ(mixed.getError(),
               "POC opcode add: Operands must have same type, got "
               "[#brox.param.decl.ref<\"a\"> : index, "
               "#brox.param.decl.ref<\"l\"> : i64]");
}

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

TEST_F(BROXParamExprTest, ArithmeticOverBuiltinValuesIsBuiltInSIMDForm) {
  Type index = b.getIndexType();
  // Neither operand is SIMD, so the sum is built as cast_to_builtin(add(cast_from_builtin(a),
  // cast_from_builtin(c))). The checks below peel these layers from the outside in.
  TypedAttr sum =
      ParamOperatorAttr::get(POC::add, ref("a", index), ref("c", index));
  // The caller still sees index. The SIMD form exists only below the outer cast.
  EXPECT_EQ(sum.getType(), index);
  auto back = dyn_cast<CastToBuiltinAttr>(sum);
  ASSERT_TRUE(back) << Q::Testing::printed(sum);
  auto expr = dyn_cast<ParamOperatorAttr>(back.getArg());
  ASSERT_TRUE(expr);
  EXPECT_EQ(expr.getType(), scalar("index"));
  for (TypedAttr operand : expr.getOperands())
    EXPECT_TRUE(isa<CastFromBuiltinAttr>(operand));
}

// A comparison yields SIMD bools whatever result type it was asked for,
// also over builtin i64 operands, which have no SIMD form.
TEST_F(BROXParamExprTest, ComparisonsYieldSIMDBools) {
  Type i1 = b.getI1Type();
  for (Type operandType :
       {Type(b.getI64Type()), Type(b.getIntegerType(64, true)),
        Type(b.getIndexType())}) {
    // The i1 asked for is replaced and not refused, whereas the verifier rejects the same result
    // type when called directly.
    TypedAttr eq = ParamOperatorAttr::get(
        &context, POC::eq, {ref("x", operandType), ref("y", operandType)}, i1);
    EXPECT_EQ(eq.getType(), scalarBool()) << Q::Testing::printed(operandType);
    // dyn_castPE is asked for the opcode and not for a class, so it confirms that the value is
    // still an eq expression.
    EXPECT_TRUE(dyn_castPE(POC::eq, eq)) << Q::Testing::printed(eq);
  }
  // The lane count of a SIMD result type is kept.
  SIMDType four = simd(4, BROXDType::kBool);
  // Both operands have one lane while the requested type has four, so the count in the result can
  // only come from the request.
  TypedAttr lt = ParamOperatorAttr::get(
      &context, POC::lt, {ref("x", scalar("si32")), ref("y", scalar("si32"))},
      four);
  EXPECT_EQ(lt.getType(), four);
}

// With N lanes the number of values is unknown, and the construction leaves the expression as it
// was given. Writing `y` before `x` makes any sorting of the operands visible.
TEST_F(BROXParamExprTest, SymbolicCountsAreNotSimplified) {
  SIMDType counted = simd(ref("N", b.getIndexType()), dtype("si32").getCode());
  TypedAttr x = ref("x", counted), y = ref("y", counted);
  TypedAttr sum = ParamOperatorAttr::get(&context, POC::add, {y, x}, counted);
  // The operands are SIMD already, so the result is the expression itself without a cast around
  // it.
  auto expr = dyn_cast<ParamOperatorAttr>(sum);
  ASSERT_TRUE(expr);
  // The braced list lives until the end of this full expression, which is as long as the ArrayRef
  // is used.
  EXPECT_EQ(expr.getOperands(), ArrayRef<TypedAttr>({y, x}));
}

// A null type is passed on purpose: these operators have one fixed result type, which the builder
// fills in. For an operator such as add, the checked builder reports a missing type.
TEST_F(BROXParamExprTest, FixedResultTypesOfTheQueries) {
  TypedAttr t = ref("t", target()), s = ref("s", str());
  EXPECT_EQ(ParamOperatorAttr::get(&context, POC::current_target, {}, Type())
                .getType(),
            target());
  EXPECT_EQ(ParamOperatorAttr::get(&context, POC::cross_compilation, {}, Type())
                .getType(),
            b.getI1Type());
  EXPECT_EQ(ParamOperatorAttr::get(&context, POC::accelerator_arch, {}, Type())
                .getType(),
            str());
  EXPECT_EQ(ParamOperatorAttr::get(&context, POC::get_sizeof,
                                   {ref("T", TypeType::get(&context)), t},
                                   Type())
                .getType(),
            b.getIndexType());
  // get_env can yield index, i1 or a string, so its type has to be given. Building it twice must
  // give the same uniqued attribute.
  EXPECT_EQ(ParamOperatorAttr::get(&context, POC::get_env, {s}, str()),
            ParamOperatorAttr::get(&context, POC::get_env, {s}, str()));
}

// Damaged input reaches the checked builder (text, bytecode): it reports and
// gives null, and never stops the process.
TEST_F(BROXParamExprTest, CheckedBuilderRefusesDamagedInput) {
  Type index = b.getIndexType();
  TypedAttr a = ref("a", index);
  struct Case {
    const char *name;
    POC opcode;
    std::vector<TypedAttr> operands;
    Type type;
    std::string expected;
  };
  // The rows cover opcodes without an operator, wrong operand counts, a null operand in position 1
  // and a null type. Several operators would read an operand that is not there unless the count is
  // checked first.
  std::vector<Case> cases = {
      {"reserved",
       static_cast<POC>(30),
       {a},
       index,
       "operator code 30 is not an operator; use one of the operator "
       "keywords"},
      {"out of range",
       static_cast<POC>(4096),
       {},
       index,
       "operator code 4096 is not an operator; use one of the operator "
       "keywords"},
      {"cond of one",
       POC::cond,
       {a},
       index,
       "conditional expressions must have three operands"},
      {"rebind of none",
       POC::rebind,
       {},
       index,
       "'rebind' expects one operand"},
      {"apply of none",
       POC::apply,
       {},
       index,
       "'apply' expected a callee operand"},
      {"variadic_ptr_map of one",
       POC::variadic_ptr_map,
       {a},
       index,
       "'variadic_ptr_map' requires 2 operands"},
      {"a missing operand",
       POC::add,
       {a, TypedAttr()},
       index,
       "'add' operand #1 is missing"},
      {"no type",
       POC::add,
       {a},
       Type(),
       "'add' expression has no result type; give one"},
  };
  for (const Case &c : cases) {
    // Starts out null for each row and is assigned inside the callback, so one call yields both
    // the message and the attribute.
    TypedAttr built;
    EXPECT_EQ(diagnose([&](auto emitError) {
                built = getParamOperatorChecked(emitError, &context, c.opcode,
                                                c.operands, c.type);
              }),
              c.expected)
        << c.name;
    // A message alone is not enough: a caller that tests only the returned attribute must also see
    // the failure.
    EXPECT_FALSE(built) << c.name;
  }
  // This overload takes neither a context nor a result type and has no operand to derive them
  // from. Only the presence of some message is required, not its wording.
  EXPECT_FALSE(diagnose([&](auto emitError) {
                 EXPECT_FALSE(ParamOperatorAttr::getChecked(
                     emitError, POC::add, ArrayRef<TypedAttr>{}));
               }).empty());
}

// The counterpart of the checked builder: here the opcode is a precondition, and a reserved one
// ends the process. EXPECT_DEATH runs the statement in a child process and matches the text
// against its error output.
TEST_F(BROXParamExprTest, UncheckedBuilderStopsOnReservedCodes) {
  EXPECT_DEATH((void)ParamOperatorAttr::get(&context, static_cast<POC>(15),
                                            {ref("a", b.getIndexType())},
                                            b.getIndexType()),
               "unhandled opcode");
}

// Negation, subtraction and logical not have no opcodes of their own here. They are written as x *
// -1, a + (y * -1) and p ^ true, so code that looks for them must match those shapes.
TEST_F(BROXParamExprTest, DerivedBuilders) {
  Type i32 = b.getI32Type();
  SIMDType si32 = scalar("si32");
  // A builtin i32 has no SIMD form: the negation stays as written.
  auto neg =
      dyn_cast<ParamOperatorAttr>(ParamOperatorAttr::getNeg(ref("x", i32)));
  ASSERT_TRUE(neg);
  EXPECT_EQ(neg.getOpcode(), POC::mul);
  // The operand order is checked by position, because nothing reorders an expression that has no
  // SIMD form.
  EXPECT_EQ(neg.getOperands()[1], b.getIntegerAttr(i32, -1));

  auto simdNeg =
      dyn_castPE(POC::mul, ParamOperatorAttr::getNeg(ref("y", si32)));
  ASSERT_TRUE(simdNeg);
  // In SIMD form the constant is the last operand and has become a SIMDAttr with one lane.
  auto minusOne = dyn_cast<SIMDAttr>(simdNeg.getOperands().back());
  ASSERT_TRUE(minusOne);
  EXPECT_EQ(minusOne.getValues()[0].getIntVal(), -1);

  auto sub = dyn_castPE(
      POC::add, ParamOperatorAttr::getSub(ref("a", si32), ref("y", si32)));
  ASSERT_TRUE(sub);
  // Looks for the negated operand anywhere in the sum, because its place after construction is not
  // part of the contract. The comparison works because building the same negation again gives the
  // same attribute.
  EXPECT_TRUE(llvm::is_contained(sub.getOperands(),
                                 ParamOperatorAttr::getNeg(ref("y", si32))));

  auto notP =
      dyn_castPE(POC::xor_, ParamOperatorAttr::getNot(ref("p", scalarBool())));
  ASSERT_TRUE(notP);
  EXPECT_TRUE(llvm::is_contained(notP.getOperands(),
                                 SIMDAttr::getScalarBool(&context, true)));
  // A builtin i1 is negated in SIMD form and cast back.
  EXPECT_EQ(ParamOperatorAttr::getNot(ref("q", b.getI1Type())).getType(),
            b.getI1Type());
}

// Sugar records how a value was written. Code that inspects expressions must see the value behind
// it, or an alias would hide a rebind.
TEST_F(BROXParamExprTest, InspectionLooksThroughSugar) {
  Type i64 = b.getI64Type(), index = b.getIndexType();
  TypedAttr x = ref("x", i64);
  TypedAttr rebind = ParamOperatorAttr::get(&context, POC::rebind, {x}, index);
  ASSERT_TRUE(dyn_castPE(POC::rebind, rebind));
  // Written as `r`; the expansion and the canonical form are both the rebind.
  TypedAttr sugared = SugarAttr::get(&context, SugarKind::alias, StringAttr(),
                                     ref("r", index), rebind, rebind);
  ASSERT_TRUE(isa<SugarAttr>(sugared));
  // Returns the inner expression and not the wrapper it was given.
  EXPECT_EQ(dyn_castPE(POC::rebind, sugared), rebind);
  // Looking through the sugar does not loosen the opcode test.
  EXPECT_FALSE(dyn_castPE(POC::add, sugared));
  // Two layers come off here, first the sugar and then the rebind. A value with neither is
  // returned unchanged, as the next line checks.
  EXPECT_EQ(ParamOperatorAttr::stripRebind(sugared), x);
  EXPECT_EQ(ParamOperatorAttr::stripRebind(x), x);
}

// The codes and keywords appear in stored modules and text, so this pins which codes are taken and
// that each keyword leads back to its code.
TEST_F(BROXParamExprTest, KeywordsOfTheOperatorCodes) {
  unsigned assigned = 0;
  // Runs past the last assigned code, 50, to show that higher codes have no keyword either.
  for (uint32_t code = 0; code <= 64; ++code) {
    auto opcode = static_cast<POC>(code);
    StringRef keyword = stringifyPOC(opcode);
    bool reserved =
        code == 15 || (code >= 28 && code <= 33) || code == 38 || code > 50;
    EXPECT_EQ(keyword.empty(), reserved) << code;
    if (keyword.empty())
      continue;
    ++assigned;
    // The way back must give the same code, which also rules out two codes sharing one keyword.
    EXPECT_EQ(symbolizePOC(keyword), opcode) << code;
  }
  // Codes 0 to 50 are 51 values. The reserved ones are 15, the six from 28 to 33, and 38, which
  // makes 8, so 51 - 8 = 43 remain.
  EXPECT_EQ(assigned, 43u);
  // The enumerator has a trailing underscore because `and` is a reserved word in C++. The keyword
  // does not have it, and the C++ spelling is refused below.
  EXPECT_EQ(stringifyPOC(POC::and_), "and");
  // Matching is exact: no other case, no surrounding spaces and no empty text.
  for (StringRef text : {"plus", "Add", "add ", "", "and_"})
    EXPECT_FALSE(symbolizePOC(text)) << text.str();
}

// The count makes a newly migrated opcode show up here, and the three single checks pin one
// member, one ordinary operator outside the set and one reserved code.
TEST_F(BROXParamExprTest, MigratedOpcodesAreTheArithmeticAndComparisons) {
  unsigned migrated = 0;
  for (uint32_t code = 0; code <= 50; ++code)
    migrated += isMigratedPOC(static_cast<POC>(code));
  EXPECT_EQ(migrated, 22u);
  EXPECT_TRUE(isMigratedPOC(POC::rem_u));
  EXPECT_FALSE(isMigratedPOC(POC::cond));
  EXPECT_FALSE(isMigratedPOC(static_cast<POC>(15)));
}

//===----------------------------------------------------------------------===//
// Order and elaborator check
//===----------------------------------------------------------------------===//

TEST_F(BROXParamExprTest, OrderOfExpressions) {
  // The symbolic lane count keeps the construction from folding or sorting, so the operands
  // compared below are the ones written here.
  SIMDType counted = simd(ref("N", b.getIndexType()), dtype("si32").getCode());
  TypedAttr x = ref("x", counted), y = ref("y", counted), z = ref("z", counted);
  auto expr = [&](POC opcode, std::vector<TypedAttr> operands) {
    // The cast asserts that the result is still a bare expression. A simplified result would stop
    // the test here and not distort the order checks.
    return cast<ParamOperatorAttr>(
        ParamOperatorAttr::get(&context, opcode, operands, counted));
  };
  ParamOperatorAttr add3 = expr(POC::add, {x, y, z});
  ParamOperatorAttr add2 = expr(POC::add, {x, y});
  ParamOperatorAttr add2b = expr(POC::add, {x, z});
  ParamOperatorAttr mul2 = expr(POC::mul, {x, y});
  ParamOperatorAttr div = expr(POC::div, {x, y});
  ParamOperatorAttr divS = expr(POC::div_s, {x, y});
  // With the same opcode, the expression with more operands comes first: three before two.
  EXPECT_TRUE(add3.isLessThan(add2));
  EXPECT_FALSE(add2.isLessThan(add3));
  // Both have the operands {x, y}, so the opcode alone decides.
  EXPECT_TRUE(add2.isLessThan(mul2));
  EXPECT_TRUE(add3.isLessThan(mul2));
  EXPECT_FALSE(mul2.isLessThan(add2));
  EXPECT_TRUE(div.isLessThan(divS));
  EXPECT_FALSE(divS.isLessThan(div));
  // Same opcode, same count and same first operand, so the second decides: y comes before z.
  EXPECT_TRUE(add2.isLessThan(add2b));
  // The order is strict. A comparison that put an element before itself would break sorting.
  EXPECT_FALSE(add2.isLessThan(add2));
  // The general comparison of parameter attributes has to agree with the order of the expressions
  // themselves.
  EXPECT_TRUE(ParameterAttr::compare(add2, mul2));
  EXPECT_FALSE(cast<ParameterAttr>(add2).isConstant());
}

// By the time values are elaborated, an expression should have become a constant. One that is
// still there is an error, and the message prints it in its short form so that a user can
// recognise it.
TEST_F(BROXParamExprTest, ElaboratorRefusesEveryExpression) {
  TypedAttr expr = ParamOperatorAttr::get(
      &context, POC::rebind, {ref("x", b.getI64Type())}, b.getIndexType());
  Q::ErrorOrSuccess result = cast<ParameterAttr>(expr).validateForElaborator();
  ASSERT_TRUE(result.isError());
  EXPECT_STREQ(result.getError(), "could not simplify operator rebind(:i64 x)");
}

// Building a division by zero does not fail and does not fold: the expression stays, and the error
// comes only when the elaborator validates it. The two remainder opcodes say modulo, the others
// division.
TEST_F(BROXParamExprTest, ElaboratorNamesAnIntegerDivisionByZero) {
  SIMDType index = scalar("index");
  TypedAttr zero = SIMDAttr::get(uint64_t(0), index);
  SIMDType bytes = simd(2, dtype("ui8").getCode());
  // Only the second of the two lanes is zero. One such lane is enough for the specific message.
  TypedAttr lanes = SIMDAttr::get({DTypeValue(llvm::APInt(8, 3), dtype("ui8")),
                                   DTypeValue(llvm::APInt(8, 0), dtype("ui8"))},
                                  bytes);
  TypedAttr x = ref("x", index), v = ref("v", bytes);
  struct Case {
    POC opcode;
    TypedAttr lhs, rhs;
    // Only the start of the message, since the general one goes on to print the expression.
    const char *message;
  };
  const Case cases[] = {
      {POC::div_s, x, zero, "integer division by zero"},
      {POC::div_u, x, zero, "integer division by zero"},
      {POC::floor_div_s, x, zero, "integer division by zero"},
      {POC::ceil_div_u, x, zero, "integer division by zero"},
      {POC::rem_s, x, zero, "integer modulo by zero"},
      {POC::rem_u, x, zero, "integer modulo by zero"},
      {POC::div, v, lanes, "integer division by zero"},
      // A divisor that is not known to be zero keeps the general message.
      {POC::div, v, ref("w", bytes), "could not simplify operator"},
  };
  for (const Case &c : cases) {
    // Ends in dyn_cast_if_present so that a null or foreign result is caught by the ASSERT below
    // and not by a crash inside the cast.
    auto expr = dyn_cast_if_present<ParameterAttr>(ParamOperatorAttr::get(
        &context, c.opcode, {c.lhs, c.rhs}, c.lhs.getType()));
    ASSERT_TRUE(expr) << stringifyPOC(c.opcode).str();
    Q::ErrorOrSuccess result = expr.validateForElaborator();
    ASSERT_TRUE(result.isError()) << stringifyPOC(c.opcode).str();
    EXPECT_TRUE(llvm::StringRef(result.getError()).starts_with(c.message))
        << stringifyPOC(c.opcode).str() << ": " << result.getError();
  }
}

//===----------------------------------------------------------------------===//
// Sub-element replacement
//===----------------------------------------------------------------------===//

TEST_F(BROXParamExprTest, ReplacementRebuildsThroughTheConstruction) {
  Type index = b.getIndexType();
  TypedAttr x = ref("x", index);
  TypedAttr round = CastToBuiltinAttr::get(CastFromBuiltinAttr::get(x), index);
  // A cast back of a cast from a value is the value itself.
  EXPECT_EQ(round, x);
  TypedAttr fromX = CastFromBuiltinAttr::get(x);
  AttrTypeReplacer replacer;
  // Answers for `x` alone. Returning nullopt tells the replacer to leave this attribute to the
  // usual walk, which then visits what is nested in it and rebuilds it if something changed.
  replacer.addReplacement([&](Attribute attr) -> std::optional<Attribute> {
    if (attr == x)
      return b.getIndexAttr(7);
    return std::nullopt;
  });
  // Substituting a constant folds the cast.
  Attribute folded = replacer.replace(fromX);
  // The rebuild runs the normal construction, so the result is no longer a cast around 7 but the
  // SIMD constant 7.
  auto constant = dyn_cast_if_present<SIMDAttr>(folded);
  ASSERT_TRUE(constant) << Q::Testing::printed(folded);
  EXPECT_EQ(constant.getValues()[0].getIndexVal(), 7);

  // Substituting constants into an expression folds it, and the cast back
  // to the builtin type folds with it.
  TypedAttr sum = ParamOperatorAttr::get(POC::add, x, b.getIndexAttr(4));
  // Checks the starting point: without the outer cast, the next line would not show that the cast
  // folds.
  ASSERT_TRUE(isa<CastToBuiltinAttr>(sum)) << Q::Testing::printed(sum);
  // With x = 7 the sum 7 + 4 folds to 11, and the cast back turns that into a builtin index
  // attribute.
  EXPECT_EQ(replacer.replace(sum), b.getIndexAttr(11));

  // A replacement that breaks the expression gives no attribute.
  TypedAttr rebind = ParamOperatorAttr::get(&context, POC::rebind,
                                            {ref("y", b.getI64Type())}, index);
  // The unit attribute takes the place of the rebind's only operand and has no type, so it cannot
  // be an operand.
  SmallVector<Attribute> attrs = {b.getUnitAttr()};
  SmallVector<Type> types = {index};
  auto expr = cast<ParamOperatorAttr>(rebind);
  EXPECT_FALSE(expr.replaceImmediateSubElements(attrs, types));
  // Too few attributes: the rebind is left without its operand, which gives null as well and must
  // not read past the list.
  EXPECT_FALSE(expr.replaceImmediateSubElements({}, types));
}

// A sugar wrapper rebuilt after a replacement never keeps a stale canonical
// form, and sugar that the new expansion makes pointless is dropped.
TEST_F(BROXParamExprTest, SugarRebuildsRecomputeTheirCanonicalForm) {
  Type index = b.getIndexType();
  TypedAttr x = ref("x", b.getI64Type());
  TypedAttr rebind = ParamOperatorAttr::get(&context, POC::rebind, {x}, index);
  // Expansion and canonical form start out as the same rebind, so the kinds compared below differ
  // in nothing else.
  auto wrap = [&](SugarKind kind) {
    return cast<SugarAttr>(SugarAttr::get(&context, kind, StringAttr(),
                                          ref("n", index), rebind, rebind));
  };
  SugarAttr alias = wrap(SugarKind::alias);
  SmallVector<Attribute> attrs;
  alias.walkImmediateSubElements([&](Attribute a) { attrs.push_back(a); },
                                 [](Type) {});
  // The rebuild takes its attributes by position: the written reference, the expansion, then the
  // canonical form. The name is null and adds no entry. ASSERT, because the entries are indexed
  // below.
  ASSERT_EQ(attrs.size(), 3u);
  // The canonical value is recomputed, whatever replaces it.
  Attribute stale = alias.replaceImmediateSubElements(
      {attrs[0], attrs[1], b.getIndexAttr(99)}, {});
  auto rebuilt = dyn_cast_if_present<SugarAttr>(stale);
  ASSERT_TRUE(rebuilt);
  // The 99 handed in as canonical form must be ignored, and the value derived from the expansion
  // again.
  EXPECT_EQ(rebuilt.getCanonical(), getCanonicalAttr(rebind));
  // A builtin wrapper over an integer is the integer; an alias stays.
  Attribute three = b.getIndexAttr(3);
  // Both kinds get the expansion 3. This one collapses to the plain integer, because the wrapper
  // adds nothing to it.
  EXPECT_EQ(wrap(SugarKind::aibuiltin)
                .replaceImmediateSubElements({attrs[0], three, three}, {}),
            three);
  // An alias keeps its wrapper, since the name the user wrote is still worth showing.
  EXPECT_TRUE(isa<SugarAttr>(
      alias.replaceImmediateSubElements({attrs[0], three, three}, {})));
}

// Whatever the construction makes of random expressions reads back as the
// same attribute from its text.
TEST_F(BROXParamExprTest, RandomExpressionsReadBackFromTheirText) {
  // A fixed seed, so a failing run can be repeated. The numbers are reduced with % and not through
  // a standard distribution, whose results differ between libraries.
  std::mt19937 random(15);
  // The order matters: the three comparisons must stay last. Of the 18 entries, `make` draws from
  // indices 0 to 14, and the main loop picks a comparison from 15 to 17.
  const POC opcodes[] = {
      POC::add,   POC::mul,   POC::mul_no_wrap, POC::and_, POC::or_, POC::xor_,
      POC::max,   POC::min,   POC::shl,         POC::shr,  POC::div, POC::mod,
      POC::div_s, POC::rem_u, POC::ceil_div_s,  POC::eq,   POC::lt,  POC::le};
  // Three SIMD scalars and two builtin types, so expressions with and without casts around them
  // are both produced.
  const Type types[] = {scalar("si8"), scalar("ui16"), scalar("index"),
                        b.getIndexType(), b.getIntegerType(32, true)};
  // `n` must not be zero, as it is the divisor.
  auto pick = [&](size_t n) { return random() % n; };
  // Returns a value of exactly `type`, which its callers depend on when they combine two results.
  // It is a std::function because the body calls itself by name.
  std::function<TypedAttr(Type, unsigned)> make = [&](Type type,
                                                      unsigned depth) {
    // Operators can appear at depths 0 to 2 and depth 3 is forced to be a leaf, so a tree has at
    // most 2 * 2 * 2 = 8 leaves. Above that, one draw in three ends the branch early.
    if (depth > 2 || pick(3) == 0) {
      if (pick(2))
        return ref(pick(2) ? "x" : "y", type);
      // Gives -1 to 5. That includes zero, so divisions by a constant zero occur as well, and the
      // identities 0, 1 and -1 that simplification reacts to.
      int64_t value = static_cast<int64_t>(pick(7)) - 1;
      if (auto simdType = dyn_cast<SIMDType>(type))
        return splatIntLiteralToSIMD(static_cast<uint64_t>(value), simdType);
      return TypedAttr(b.getIntegerAttr(type, value));
    }
    // Leaves out the comparisons, because they yield bools and the result could not be used as an
    // operand of `type`.
    POC opcode = opcodes[pick(std::size(opcodes) - 3)];
    // A braced list is evaluated from left to right, so the two calls draw their random numbers in
    // a fixed order.
    SmallVector<TypedAttr> operands = {make(type, depth + 1),
                                       make(type, depth + 1)};
    TypedAttr built = ParamOperatorAttr::get(opcode, operands);
    // Casts back to a builtin type keep the operand types of the caller.
    return built.getType() == type ? built : ref("z", type);
  };
  unsigned expressions = 0;
  for (int i = 0; i < 2000; ++i) {
    Type type = types[pick(std::size(types))];
    TypedAttr value = make(type, 0);
    // About one value in four becomes a comparison, and only at the top, where nothing needs the
    // original type any more.
    if (pick(4) == 0)
      value = ParamOperatorAttr::get(opcodes[std::size(opcodes) - 1 - pick(3)],
                                     value, make(type, 1));
    // Counts what is still an expression, either bare or below a cast to a builtin type.
    expressions += isa<ParamOperatorAttr, CastToBuiltinAttr>(value);
    std::string text = Q::Testing::printed(value);
    // Attributes are uniqued, so equality here means the very same attribute and not just similar
    // text.
    EXPECT_EQ(parseAttr(text), value) << text;
  }
  // Most values stay expressions; the rest folded or simplified away.
  EXPECT_GT(expressions, 500u);
}

//===----------------------------------------------------------------------===//
// Damaged text
//===----------------------------------------------------------------------===//

// Every truncation of a valid expression, and every damaged field, is an
// error at most: the reader never stops the process.
TEST_F(BROXParamExprTest, DamagedTextIsAnError) {
  const char *valid[] = {
      "#brox.param.expr<add, #brox<simd 2> : !brox.scalar<si32>, "
      "#brox.param.decl.ref<\"x\"> : !brox.scalar<si32>> : "
      "!brox.scalar<si32>",
      "#brox.param.expr<cond, #brox.param.decl.ref<\"p\"> : "
      "!brox.scalar<bool>, 1 : index, 2 : index> : index",
      "#brox.param.expr<apply, #brox.param.decl.ref<\"f\"> : "
      "!brox.generator<(index) -> i64>, 1 : index> : i64",
      "#brox.cast_to_builtin<#brox.cast_from_builtin<#brox.param.decl.ref<"
      "\"x\"> : si32> : !brox.scalar<si32>> : i32",
  };
  for (StringRef text : valid) {
    // The full text has to parse first. Otherwise the refusals below could come from a mistake in
    // the sample.
    ASSERT_TRUE(parseAttr(text)) << text.str();
    // Starts at the empty prefix and stops one character short of the full text.
    for (size_t length = 0; length < text.size(); ++length) {
      StringRef prefix = text.take_front(length);
      Attribute attr;
      // Collects the diagnostics of this one attempt, so the check below cannot be satisfied by an
      // error from an earlier prefix.
      std::vector<std::string> errors = Q::Testing::collectErrors(
          context, [&] { attr = parseAttribute(prefix, &context); });
      // A refused prefix says why.
      if (!attr)
        EXPECT_FALSE(errors.empty()) << prefix.str();
    }
  }
  // Damaged fields: each is refused with a diagnostic.
  const char *damaged[] = {
      "#brox.param.expr<cond, 1 : index> : index",
      "#brox.param.expr<rebind> : index",
      "#brox.param.expr<apply, 1 : index> : index",
      "#brox.param.expr<variadic_ptr_map, 1 : index> : index",
      "#brox.param.expr<variadic_ptrremove_map> : index",
      "#brox.param.expr<function_get_arg_types> : index",
      "#brox.param.expr<data_to_str, 1 : index> : !brox.string",
      "#brox.param.expr<str_concat, 1 : index> : !brox.string",
      "#brox.param.expr<get_sizeof> : index",
      "#brox.param.expr<target_get_field> : index",
      "#brox.param.expr<add, 1 : index, 2 : i64> : index",
      "#brox.param.expr<ptr_bitcast> : index",
      "#brox.param.expr<load_from_mem, 1 : index, 2 : index> : index",
      "#brox.cast_from_builtin<1 : i32> : !brox.simd<4, si32>",
      "#brox.cast_to_builtin<1 : i32> : i32",
  };
  for (StringRef text : damaged) {
    Attribute attr;
    std::vector<std::string> errors = Q::Testing::collectErrors(
        context, [&] { attr = parseAttribute(text, &context); });
    // Both halves are needed: a null result without a message leaves the user without a reason,
    // and a message with a result would let damaged input through.
    EXPECT_FALSE(attr) << text.str();
    EXPECT_FALSE(errors.empty()) << text.str();
  }
}

// Every truncation and every damaged byte of a stored module that holds
// expressions is an error, never an abort.
TEST_F(BROXParamExprTest, DamagedBytecodeIsAnError) {
  // "test.op" belongs to no registered dialect. Without this, neither the parser nor the bytecode
  // reader would accept it.
  context.allowUnregisteredDialects();
  const char *source =
      "\"test.op\"() {a = #brox.param.expr<cond, "
      "#brox.param.decl.ref<\"p\"> : !brox.scalar<bool>, 1 : index, 2 : "
      "index> : index, b = #brox.cast_to_builtin<#brox.param.decl.ref<\"x\"> "
      ": !brox.scalar<si32>> : i32} : () -> ()";
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(source, &context);
  ASSERT_TRUE(module);
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  ASSERT_TRUE(succeeded(writeBytecodeToFile(*module, os)));
  // Whether the bytes read as bytecode, through the count check every
  // reader of stored modules runs first. Damage to the count of top-level
  // operations makes another valid file, so success is the read's, not one
  // module's.
  auto read = [&](StringRef buffer, std::vector<std::string> &errors) {
    // Stays false on the early return after a failed count check, so that path counts as a
    // refusal.
    bool read = false;
    errors = Q::Testing::collectErrors(context, [&] {
      // Each attempt gets a buffer of its own that ends exactly at the length under test, so the
      // reader cannot find the cut-off bytes behind it.
      std::unique_ptr<llvm::MemoryBuffer> copy =
          llvm::MemoryBuffer::getMemBufferCopy(buffer);
      // Runs before the reader, and the reader is skipped if the counts are refused.
      Q::ErrorOrSuccess counts = Q::checkBytecodeCounts(*copy);
      if (!counts) {
        // The count check returns its error as a value. Emitting it as a diagnostic puts it into
        // `errors`, where the callers look for a reason whichever step refused the bytes.
        emitError(UnknownLoc::get(&context)) << counts.getError();
        return;
      }
      // Owns whatever operations the read produces and destroys them at the end of the attempt, so
      // nothing carries over to the next one.
      Block block;
      read = succeeded(readBytecodeFile(*copy, &block, ParserConfig(&context)));
    });
    return read;
  };
  std::vector<std::string> errors;
  // The undamaged bytes must read, or every refusal below would be meaningless.
  ASSERT_TRUE(read(bytes, errors));
  for (size_t length = 0; length < bytes.size(); ++length) {
    // A shortened file is not required to fail. What is required is that a failure is reported.
    if (!read(StringRef(bytes).take_front(length), errors))
      EXPECT_FALSE(errors.empty()) << length;
  }
  // Every byte overwritten: the expressions' entries, their opcodes and
  // operands included, read back or fail with an error.
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (char value : {'\x00', '\x01', '\x7f', '\xff'}) {
      // A fresh copy for each value, so at most one byte differs from the valid file. Where the
      // byte already had that value, the file is unchanged and reads.
      std::string damaged = bytes;
      damaged[at] = value;
      // Success is allowed, since some changed bytes give another valid file. The value is printed
      // as an int because the bare char would not be readable; '\xff' shows as -1 where char is
      // signed.
      if (!read(damaged, errors))
        EXPECT_FALSE(errors.empty()) << at << " " << int(value);
    }
  }
}

} // namespace
