//===- DestructorInsertionTest.cpp ----------------------------------------===//
//
// Which function destroys a type, and why a type cannot be destroyed; and
// that destructor insertion walks a nest of loops a bounded number of
// times per loop, however deep the nest.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/DestructorInsertion.h"

#include "LifetimeTestState.h"
#include "TestUtils/DialectTestFixture.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/Transforms/TypeDeclInfo.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <string>

namespace {

using namespace Q::BROX::LIT;

constexpr const char *kDecls = R"mlir(
!del = !brox.generator<<>!lit.fn<[1](!lit.ref<!lit.struct<@m::@R>, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>
!flag = !lit.struct<@m::@Bool>
lit.package @std {
  lit.file_module @prelude {
    lit.trait.decl @Deinitable<Self: !lit.trait<@std::@prelude::@Deinitable>>(!lit.trait<@std::@prelude::@Deinitable>) memory_only {
      lit.fn @__deinit__() attributes {specialFnKind = 5 : i8} {
        lit.end_fn
      }
    }
  }
}
lit.file_module @m {
  lit.trait.decl @Linear<Self: !lit.trait<@m::@Linear>>(!lit.trait<@m::@Linear>) memory_only attributes {linearTypeErrorMsg = "linear"} {
  }
  lit.trait.decl @Plain<Self: !lit.trait<@m::@Plain>>(!lit.trait<@m::@Plain>) memory_only {
  }
  lit.trait.decl @Deinitable<Self: !lit.trait<@m::@Deinitable>>(!lit.trait<@m::@Deinitable>) memory_only {
  }
  lit.struct.decl @Bool {
    lit.struct.field value : !brox.scalar<bool>
  }
  lit.struct.decl @R(trait<@std::@prelude::@Deinitable>) {
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !flag = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !flag
      brox.witness "__deinit__(m::R)" : !del = #brox.symbol.constant<@m::@R::@del> : !del
      brox.witness "__something_else" : index = 1
    }
  }
  lit.struct.decl @Trivial(trait<@std::@prelude::@Deinitable>) {
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !flag = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<true>}> : !flag
      brox.witness "__deinit__(m::Trivial)" : !del = #brox.symbol.constant<@m::@R::@del> : !del
    }
  }
  lit.struct.decl @NoTable(trait<@std::@prelude::@Deinitable>) {
  }
  lit.struct.decl @NoDtor(trait<@std::@prelude::@Deinitable>) {
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !flag = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !flag
    }
  }
  lit.struct.decl @NoFlag(trait<@std::@prelude::@Deinitable>) {
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__deinit__(m::NoFlag)" : !del = #brox.symbol.constant<@m::@R::@del> : !del
    }
  }
  lit.struct.decl @TwoDtors(trait<@std::@prelude::@Deinitable>) {
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !flag = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !flag
      brox.witness "__deinit__(a)" : !del = #brox.symbol.constant<@m::@R::@del> : !del
      brox.witness "__deinit__(b)" : !del = #brox.symbol.constant<@m::@R::@del> : !del
    }
  }
  // Deinitable only where B holds.
  lit.struct.decl @Cond<B: !brox.scalar<bool>>(trait<@std::@prelude::@Deinitable where #brox.constraint<B, loc(unknown)>>) attributes {linearTypeErrorMsg = "Cond is linear unless B"} {
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !flag = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !flag
      brox.witness "__deinit__(m::Cond)" : !del = #brox.symbol.constant<@m::@R::@del> : !del
    }
  }
  lit.struct.decl @PR<T: !brox.type>(trait<@std::@prelude::@Deinitable>) {
    lit.struct.field x : !brox.param<T>
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !flag = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !flag
      brox.witness "__deinit__(m::PR)" : !del = #brox.symbol.constant<@m::@R::@del> : !del
    }
  }
  lit.struct.decl @Lin attributes {linearTypeErrorMsg = "type 'Lin' must be destroyed explicitly"} {
  }
  lit.struct.decl @Bare {
  }
  // Conforms to a trait of the same name that is not the standard one.
  lit.struct.decl @Impostor(trait<@m::@Deinitable>) attributes {linearTypeErrorMsg = "not the standard Deinitable"} {
    brox.conformance @m::@Deinitable {
      brox.witness "__del__is_trivial" : !flag = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !flag
      brox.witness "__deinit__(m::Impostor)" : !del = #brox.symbol.constant<@m::@R::@del> : !del
    }
  }
}
lit.fn @plain() {
  lit.end_fn
}
lit.fn @debugged() {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@m::@R>, mut x_o>
  %v = "test.make"() : () -> !lit.struct<@m::@R>
  lit.ref.store %v, %x : <!lit.struct<@m::@R>, mut x_o>
  lit.ownership.use %x : !lit.ref<!lit.struct<@m::@R>, mut x_o>
  brox.return
}
lit.fn @debugged_trivial() {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@m::@Trivial>, mut x_o>
  %v = "test.make"() : () -> !lit.struct<@m::@Trivial>
  lit.ref.store %v, %x : <!lit.struct<@m::@Trivial>, mut x_o>
  lit.ownership.use %x : !lit.ref<!lit.struct<@m::@Trivial>, mut x_o>
  brox.return
}
)mlir";

class DestructorLookupTest : public Q::Testing::DialectTestFixture {
protected:
  void SetUp() override {
    // The functions of the debug-marker test make their values with a
    // stand-in operation.
    context.allowUnregisteredDialects();
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    module = mlir::parseSourceString<mlir::ModuleOp>(kDecls, config);
    ASSERT_TRUE(module);
    tables = std::make_unique<Q::Testing::LifetimeTestState>(*module);
    module->walk([&](FnOp fn) {
      if (fn.getSymName() == "plain")
        plain = fn;
      if (fn.getSymName() == "__deinit__")
        tables->state.deinitMethod = fn;
    });
  }

  /// What the lookup answers, as text: "none", "message: ...", or the
  /// printed member.
  std::string answer(llvm::StringRef typeText) {
    mlir::Type type = parseType(typeText);
    SpecialMemberInfo info = tables->cache->typeInfo.getDestructorForType(
        type, plain, mlir::UnknownLoc::get(&context));
    if (mlir::StringAttr message = info.getUnavailableMessage())
      return "message: " + message.getValue().str();
    mlir::TypedAttr member = info.getMember();
    if (!member)
      return "none";
    if (auto symbol = llvm::dyn_cast<Q::BROX::SymbolConstantAttr>(member)) {
      std::string text;
      llvm::raw_string_ostream os(text);
      os << "call " << symbol.getSymbol();
      if (!symbol.getParamValues().empty())
        os << " with " << symbol.getParamValues().size() << " bound";
      return text;
    }
    if (auto bound = llvm::dyn_cast<Q::BROX::BindParamsAttr>(member)) {
      std::string text;
      llvm::raw_string_ostream os(text);
      auto symbol =
          llvm::dyn_cast<Q::BROX::SymbolConstantAttr>(bound.getGenerator());
      os << "bound call " << (symbol ? symbol.getSymbol() : nullptr);
      return text;
    }
    if (llvm::isa<Q::BROX::GetWitnessAttr>(member))
      return "witness";
    return "other";
  }

  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::unique_ptr<Q::Testing::LifetimeTestState> tables;
  FnOp plain;
};

TEST_F(DestructorLookupTest, Reasons) {
  struct Case {
    const char *type;
    const char *answer;
  };
  const Case cases[] = {
      {"i32", "none"},
      {"!brox.pointer<i32>", "none"},
      {"!lit.struct<@m::@R>", "call @m::@R::@del"},
      {"!lit.struct<@m::@Trivial>", "none"},
      {"!lit.struct<@m::@NoTable>", "none"},
      {"!lit.struct<@m::@NoDtor>", "none"},
      {"!lit.struct<@m::@NoFlag>",
       "message: its conformance to 'Deinitable' has a destructor but no "
       "'__del__is_trivial' witness"},
      {"!lit.struct<@m::@TwoDtors>",
       "message: its conformance to 'Deinitable' has two destructors"},
      {"!lit.struct<@m::@Lin>",
       "message: type 'Lin' must be destroyed explicitly"},
      {"!lit.struct<@m::@Bare>", "none"},
      // The parameters of a parametric struct are bound to the destructor.
      {"!lit.struct<@m::@PR<:!brox.type i32>>",
       "call @m::@R::@del with 1 bound"},
      // A conditional conformance nothing in the function implies does not
      // hold there.
      {"!lit.struct<@m::@Cond<:!brox.scalar<bool> B>>",
       "message: Cond is linear unless B"},
      {"!lit.struct<@m::@Impostor>", "message: not the standard Deinitable"},
      {"!brox.param<:!lit.trait<> T>", "message: type conforms to no traits"},
      {"!brox.param<:!lit.trait<@m::@Linear> T>", "message: linear"},
      {"!brox.param<:!lit.trait<@m::@Linear, @m::@Plain> T>", "witness"},
      {"!brox.param<:!brox.type T>", "none"},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.type);
    EXPECT_EQ(answer(entry.type), entry.answer);
  }
}

// Without a `Deinitable` in the program a bounded parameter needs nothing.
TEST_F(DestructorLookupTest, NoDeinitableMethod) {
  tables->state.deinitMethod = {};
  EXPECT_EQ(answer("!brox.param<:!lit.trait<@m::@Plain> T>"), "none");
  EXPECT_EQ(answer("!brox.param<:!lit.trait<@m::@Linear> T>"),
            "message: linear");
}

/// The body of `name` after destructor insertion with a debug variable for
/// its variable "x".
std::string insertWithDebugVariable(mlir::ModuleOp module,
                                    Q::Testing::LifetimeTestState &tables,
                                    llvm::StringRef name, bool extend) {
  mlir::MLIRContext *context = module.getContext();
  FnOp fn;
  module.walk([&](FnOp op) {
    if (op.getSymName() == name)
      fn = op;
  });
  mlir::Attribute variable = mlir::parseAttribute(
      "#debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = "
      "<(fn)\"f\">, file = #debuginfo.file<\"a.zn\" in \"/src\">, line = 1> "
      ": !debuginfo.subroutine<() -> (): DW_CC_normal>, name = \"x\", file = "
      "#debuginfo.file<\"a.zn\" in \"/src\">, line = 2> : "
      "!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = "
      "DW_ATE_signed}>",
      context);
  EXPECT_TRUE(variable);
  ValueSet valueSet(*tables.cache, fn, extend);
  for (uint32_t id = 1; id < valueSet.getEntries().size(); ++id)
    if (valueSet.getEntry(id).value.getDefiningOp<VarDeclOp>())
      valueSet.getEntry(id).debugVar = variable;
  EXPECT_TRUE(runDestructorInsertion(valueSet, fn));
  std::string text;
  llvm::raw_string_ostream os(text);
  fn->print(os);
  return text;
}

/// Where the `debuginfo` markers went: the value of the variable before its
/// definition, its kill before its destructor.
TEST_F(DestructorLookupTest, DebugMarkers) {
  std::string text = insertWithDebugVariable(*module, *tables, "debugged",
                                             /*extend=*/false);
  size_t value = text.find("debuginfo.value");
  size_t store = text.find("lit.ref.store");
  size_t kill = text.find("debuginfo.kill");
  size_t call = text.find("lit.call @m::@R::@del");
  EXPECT_NE(value, std::string::npos);
  EXPECT_LT(value, store);
  EXPECT_NE(kill, std::string::npos);
  EXPECT_LT(store, kill);
  EXPECT_LT(kill, call);

  // A type without destructor keeps its variable visible when asked to.
  std::string kept =
      insertWithDebugVariable(*module, *tables, "debugged_trivial",
                              /*extend=*/true);
  EXPECT_EQ(kept.find("debuginfo.kill"), std::string::npos);
  EXPECT_NE(kept.find("lit.var.lifetime.end"), std::string::npos);
  std::string killed =
      insertWithDebugVariable(*module, *tables, "debugged_trivial",
                              /*extend=*/false);
  EXPECT_NE(killed.find("debuginfo.kill"), std::string::npos);
}

/// The state of a walk and of an inserter as they print for debugging: the
/// value set first, then the live bits and the jump targets; the pending
/// destructions by value id.
TEST_F(DestructorLookupTest, Dumps) {
  FnOp fn;
  module->walk([&](FnOp op) {
    if (op.getSymName() == "debugged")
      fn = op;
  });
  ASSERT_TRUE(fn);
  ValueSet valueSet(*tables->cache, fn, /*extendTrivialDebugLifetimes=*/false);
  ASSERT_EQ(valueSet.getEntries().size(), 2u);
  testing::internal::CaptureStderr();
  valueSet.dump();
  std::string setText = testing::internal::GetCapturedStderr();

  DestructorScanShared shared(valueSet);
  DestructorInsertion state(shared);
  testing::internal::CaptureStderr();
  state.dump();
  state.dryRun = true;
  state.consumedValues.set(1);
  state.dump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            setText +
                "DestructorInsertion for 'debugged'\n"
                "  [1 0] raise: { }\n" +
                setText +
                "DestructorInsertion for 'debugged' [DRYRUN]\n"
                "  [1 1] raise: { }\n");

  mlir::Value variable = valueSet.getEntry(1).value;
  std::string variableText;
  llvm::raw_string_ostream os(variableText);
  os << variable;
  mlir::ImplicitLocOpBuilder builder(fn.getLoc(), &context);
  DestructorInserter inserter(builder, valueSet, state.getDiagnostics());
  testing::internal::CaptureStderr();
  inserter.dump();
  inserter.add(variable, valueSet.getDirectValueRef(variable, true), {});
  inserter.dump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Destructor inserter with 0 values\n"
            "Destructor inserter with 1 values\n  id #1: " +
                variableText + "\n");
}

/// One function whose body is a nest of `depth` loops; every level keeps a
/// struct in its own variable, may leave its loop, runs the next level and
/// moves the struct out on the way back to its head. With `escape`, the
/// innermost level may also leave the outermost loop.
std::string makeNest(int depth, bool escape = false) {
  const char *ref = "!lit.ref<!lit.struct<@S>, mut x";
  std::string text = "!take = !brox.generator<<>!lit.fn<(!lit.struct<@S> "
                     "owned) -> ()> metadata #brox.pog_list<[]>>\n"
                     "!make = !brox.generator<<>!lit.fn<() -> "
                     "!lit.struct<@S>> metadata #brox.pog_list<[]>>\n"
                     "lit.struct.decl @S {\n  lit.struct.field a : i32\n}\n"
                     "lit.fn @nest(%c: !brox.scalar<bool>) {\n";
  std::string tail;
  for (int level = 0; level < depth; ++level) {
    std::string k = std::to_string(level);
    std::string type = std::string(ref) + k + "_o>";
    std::string store = " : <!lit.struct<@S>, mut x" + k + "_o>\n";
    std::string loop = "\"_loop_" + k + "\"";
    text += "%x" + k + " = lit.var.decl \"x" + k + "\" var : " + type + "\n";
    text += "%m" + k + " = lit.call @make() : !make\n";
    text += "lit.ref.store %m" + k + ", %x" + k + store;
    text += "hlcf.loop " + loop + " {\n";
    text += "%n" + k + " = lit.call @make() : !make\n";
    text += "lit.ref.store %n" + k + ", %x" + k + store;
    text += "hlcf.if %c {\nhlcf.break " + loop + "\n} else {\nhlcf.yield\n}\n";
    if (escape && level == depth - 1)
      text += "hlcf.if %c {\nhlcf.break \"_loop_0\"\n} else {\nhlcf.yield\n}\n";
    std::string back = "%v" + k + " = lit.load.consume %x" + k + " : " + type +
                       "\nlit.call @take(%v" + k + ") : !take\nhlcf.continue " +
                       loop + "\n}\n" + "%w" + k + " = lit.load.consume %x" +
                       k + " : " + type + "\nlit.call @take(%w" + k +
                       ") : !take\n";
    tail = back + tail;
  }
  return text + tail + "brox.return\n}\n";
}

class NestedLoopsTest : public Q::Testing::DialectTestFixture {};

// Every loop's body is walked a bounded number of times, not once per
// round of every loop around it.
TEST_F(NestedLoopsTest, BodyScansGrowLinearly) {
  uint64_t previous = 0;
  for (int depth = 1; depth <= 10; ++depth) {
    SCOPED_TRACE(depth);
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    mlir::OwningOpRef<mlir::ModuleOp> module =
        mlir::parseSourceString<mlir::ModuleOp>(makeNest(depth), config);
    ASSERT_TRUE(module);
    Q::Testing::LifetimeTestState tables(*module);
    FnOp fn;
    module->walk([&](FnOp op) { fn = op; });
    ValueSet valueSet(*tables.cache, fn, false);
    uint64_t scans = 0;
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      EXPECT_TRUE(runDestructorInsertion(valueSet, fn, &scans));
    });
    EXPECT_TRUE(errors.empty());
    // Each body once dry, where its head settles at once from the first
    // estimate, and once for real.
    EXPECT_EQ(scans, uint64_t(2 * depth));
    if (depth > 1)
      EXPECT_EQ(scans - previous, 2u);
    previous = scans;
  }
}

// A loop met again compares only the states its jumps can reach: the sets
// compared grow by the same number for each level, where comparing every
// loop around would add the depth at each.
TEST_F(NestedLoopsTest, LoopsCompareOnlyTheTargetsTheirJumpsReach) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape);
    std::vector<uint64_t> sets;
    for (int depth = 1; depth <= 12; ++depth) {
      SCOPED_TRACE(depth);
      mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
      mlir::OwningOpRef<mlir::ModuleOp> module =
          mlir::parseSourceString<mlir::ModuleOp>(makeNest(depth, escape),
                                                  config);
      ASSERT_TRUE(module);
      Q::Testing::LifetimeTestState tables(*module);
      FnOp fn;
      module->walk([&](FnOp op) { fn = op; });
      ValueSet valueSet(*tables.cache, fn, false);
      uint64_t scans = 0, compared = 0;
      std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
        EXPECT_TRUE(runDestructorInsertion(valueSet, fn, &scans, &compared));
      });
      EXPECT_TRUE(errors.empty());
      EXPECT_EQ(scans, uint64_t(2 * depth));
      sets.push_back(compared);
    }
    // The outermost loop is met once and each other twice, in the dry and
    // the real scan of the body around it. Each time it compares the state
    // after it, and with an escape each loop the escape crosses also the
    // outermost loop's two states.
    for (size_t depth = 1; depth <= sets.size(); ++depth)
      EXPECT_EQ(sets[depth - 1], 2 * depth - 1 + (escape ? 4 * (depth - 1) : 0))
          << "at depth " << depth;
  }
}

} // namespace
