//===- LowerLITOpsTest.cpp - LIT operations through the type lowering -----===//
//
// Modules of LIT value and reference operations with a hand-made struct
// table, lowered by the last step of the LIT lowering: what each operation
// becomes, that no LIT operation, type or cast is left, the witness copies
// of struct generators, and the failures that stop the step.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/LowerLITTypes.h"

#include "Config/Version.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/Transforms/Passes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringMap.h"

#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::LIT;
using Q::Testing::collectErrors;
using Q::Testing::printed;

namespace {

class LowerLITOpsTest : public Q::Testing::DialectTestFixture {
protected:
  LowerLITOpsTest() : b(&context) { context.allowUnregisteredDialects(); }

  /// Parses `text`, records its top-level `lit.struct.decl`s in the table
  /// (alignment `alignments[name]`, else 1) and erases them, as the
  /// declaration lowering would have turned them into generators.
  void load(StringRef text, llvm::StringMap<int64_t> alignments = {}) {
    module = parseModule(text);
    ASSERT_TRUE(module);
    for (auto decl :
         llvm::make_early_inc_range(module->getOps<StructDeclOp>())) {
      StructDecl record(decl.getLoc());
      record.memoryOnly = b.getBoolAttr(false);
      auto alignment = alignments.find(decl.getSymName());
      record.minAlignment =
          b.getIndexAttr(alignment == alignments.end() ? 1 : alignment->second);
      record.params = decl.getParamsAttr();
      for (auto field : decl.getBody()->getOps<StructFieldOp>())
        record.fields.push_back({field.getNameAttr(), field.getType()});
      ASSERT_TRUE(
          succeeded(decls.add(decl.getSymNameAttr(), std::move(record))));
      decl.erase();
    }
  }
  /// Lowers the module; the printed result, or the errors on failure. With
  /// `distinct`, every op is first given a discardable attribute of its own,
  /// so that no op holds what another held, and those are dropped before
  /// printing.
  std::string lower(bool expectSuccess = true, bool distinct = false) {
    if (distinct) {
      int64_t index = 0;
      module->walk([&](Operation *op) {
        if (op != module->getOperation())
          op->setAttr("test.distinct", b.getI64IntegerAttr(index++));
      });
    }
    bool ok = false;
    SymbolTableCollection symbols;
    std::vector<std::string> errors = collectErrors(context, [&] {
      ok = succeeded(lowerLITTypes(*module, decls, symbols));
    });
    EXPECT_EQ(ok, expectSuccess) << llvm::join(errors, "\n");
    if (!ok)
      return llvm::join(errors, "\n");
    module->walk(
        [](Operation *op) { op->removeDiscardableAttr("test.distinct"); });
    return printed(*module);
  }
  /// Nothing of LIT is left but the function frame, which the declaration
  /// lowering replaces.
  static void expectNoLIT(StringRef text) {
    for (StringRef line : llvm::split(text, '\n')) {
      if (line.contains("lit.fn") || line.contains("lit.return") ||
          line.contains("lit.end_fn"))
        continue;
      EXPECT_FALSE(line.contains("lit.") || line.contains("!lit") ||
                   line.contains("#lit") ||
                   line.contains("unrealized_conversion_cast"))
          << line.str();
    }
  }

  Builder b;
  OwningOpRef<ModuleOp> module;
  StructDecls decls;
};

const char *kTwoFields = R"(
lit.struct.decl @One {
  lit.struct.field x : i32
}
lit.struct.decl @Two {
  lit.struct.field a : i32
  lit.struct.field b : i64
}
)";

TEST_F(LowerLITOpsTest, StructValuesAndFieldReferences) {
  load(std::string(kTwoFields) + R"(
lit.fn @f(%r: !lit.ref<!lit.struct<@Two>, mut r_o>, %s: !lit.struct<@Two>,
          %o: !lit.struct<@One>, %ro: !lit.ref<!lit.struct<@One>, mut q_o>,
          %v: i64, %w: i32) {
  %0 = lit.ref.struct.ger %r[b] : <!lit.struct<@Two>, mut r_o> -> i64
  %1 = lit.struct.extract %s[a] : i32 from !lit.struct<@Two>
  %2 = lit.struct.insert %v, %s[b] : i64 into !lit.struct<@Two>
  %3 = lit.struct.extract %o[x] : i32 from !lit.struct<@One>
  %4 = lit.struct.insert %w, %o[x] : i32 into !lit.struct<@One>
  %5 = lit.ref.struct.ger %ro[x] : <!lit.struct<@One>, mut q_o> -> i32
  "test.use"(%0, %1, %2, %3, %4, %5) : (!lit.ref<i64, mut r_o->b>, i32, !lit.struct<@Two>, i32, !lit.struct<@One>, !lit.ref<i32, mut q_o->x>) -> ()
  lit.return
  lit.end_fn
}
)");
  std::string out = lower();
  expectNoLIT(out);
  EXPECT_NE(out.find("brox.struct.gep %r[1]"), std::string::npos) << out;
  EXPECT_NE(out.find("brox.struct.extract %s[0]"), std::string::npos) << out;
  EXPECT_NE(out.find("brox.struct.replace %v, %s[1]"), std::string::npos)
      << out;
  // A struct of one field is that field: reads, writes and references pass
  // the value through.
  EXPECT_NE(out.find("\"test.use\"(%0, %1, %2, %o, %w, %ro)"),
            std::string::npos)
      << out;
}

TEST_F(LowerLITOpsTest, VariablesLoadsStoresAndCopies) {
  load(std::string(kTwoFields) + R"(
lit.fn @f(%a: !lit.ref<i32, mut a_o>, %b: !lit.ref<i32, mut b_o>) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Two>, mut x_o>
  lit.var.lifetime.start %x : <!lit.struct<@Two>, mut x_o>
  %v = lit.ref.load %a : !lit.ref<i32, mut a_o>
  lit.ref.store %v, %b : <i32, mut b_o>
  lit.memcpy %a, %b : <i32, mut a_o> -> !lit.ref<i32, mut b_o>
  lit.var.lifetime.end %x : !lit.ref<!lit.struct<@Two>, mut x_o>
  lit.return
  lit.end_fn
}
)",
       {{"Two", 16}});
  std::string out = lower();
  expectNoLIT(out);
  for (StringRef expected :
       {"%0 = pop.stack_allocation 1 x struct<(i32, i64) align(16)> align 16 "
        "marked",
        "pop.stack_alloc.lifetime.start(%0)",
        "pop.stack_alloc.lifetime.end(%0)", "pop.load    %a",
        "pop.store   %1, %b",
        "%index = brox.param.constant = <get_sizeof(i32, current_target())>",
        "pop.memcpy  %b, %a, %index"})
    EXPECT_NE(out.find(expected.str()), std::string::npos)
        << expected.str() << " in\n"
        << out;
}

TEST_F(LowerLITOpsTest, VersionOperationsBecomeTheLanguageVersion) {
  load(R"(
lit.fn @f() {
  %0 = "lit.zarn.version.major"() : () -> !brox.scalar<index>
  %1 = "lit.zarn.version.minor"() : () -> !brox.scalar<index>
  %2 = "lit.zarn.version.patch"() : () -> !brox.scalar<index>
  "test.use"(%0, %1, %2) : (!brox.scalar<index>, !brox.scalar<index>, !brox.scalar<index>) -> ()
  lit.return
  lit.end_fn
}
)");
  std::string out = lower();
  expectNoLIT(out);
  Q::ProjectVersion version = Q::getZarnVersion();
  size_t at = 0;
  for (int32_t number : {version.major, version.minor, version.patch}) {
    at = out.find("scalar<index> = <" + std::to_string(number) + ">", at);
    ASSERT_NE(at, std::string::npos) << number << " in\n" << out;
    ++at;
  }
}

TEST_F(LowerLITOpsTest, ARebindBetweenTypesThatLowerAlikeDisappears) {
  load(R"(
lit.fn @f(%a: !lit.ref<i32, mut a_o>) {
  %0 = brox.rebind %a : !lit.ref<i32, mut a_o> to !lit.ref<i32, mut #lit.any.origin>
  "test.use"(%0) : (!lit.ref<i32, mut #lit.any.origin>) -> ()
  lit.return
  lit.end_fn
}
)");
  std::string out = lower();
  expectNoLIT(out);
  EXPECT_EQ(out.find("brox.rebind"), std::string::npos) << out;
  EXPECT_NE(out.find("\"test.use\"(%a)"), std::string::npos) << out;
}

TEST_F(LowerLITOpsTest, APointerFieldIsReachedThroughABitcast) {
  load(R"(
lit.struct.decl @P {
  lit.struct.field p : !brox.pointer<i32>
  lit.struct.field n : i64
}
lit.fn @f(%r: !lit.ref<!lit.struct<@P>, mut r_o>) {
  %0 = lit.ref.struct.ger %r[p] : <!lit.struct<@P>, mut r_o> -> !brox.pointer<i32>
  "test.use"(%0) : (!lit.ref<!brox.pointer<i32>, mut r_o->p>) -> ()
  lit.return
  lit.end_fn
}
)");
  std::string out = lower();
  expectNoLIT(out);
  // The field holds an opaque pointer; its users see the declared one.
  EXPECT_NE(out.find("%0 = brox.struct.gep %r[0]"), std::string::npos) << out;
  EXPECT_NE(out.find("pop.pointer.bitcast %0"), std::string::npos) << out;
}

TEST_F(LowerLITOpsTest, AWitnessIsReplacedByItsLoweredCopy) {
  load(R"(
brox.struct.generator @G = !brox.struct_inst<"G"> {
  brox.conformance @T {
    brox.witness "W" : !lit.origin<true> = #lit.any.origin
  }
}
)");
  std::string out = lower();
  expectNoLIT(out);
  EXPECT_NE(out.find("brox.witness \"W\" : struct<()> = {  }"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find(".#lit#"), std::string::npos) << out;
  size_t witnesses = 0;
  module->walk([&](WitnessOp) { ++witnesses; });
  EXPECT_EQ(witnesses, 1u);
}

TEST_F(LowerLITOpsTest, DebugTypesDescribeTheSourceTypes) {
  load(std::string(kTwoFields) + R"(
lit.struct.decl @Wide {
  lit.struct.field x : i32
}
"test.op"() {two = !debuginfo.member<v: !lit.struct<@Two>>,
              one = !debuginfo.member<v: !lit.struct<@One>>,
              wide = !debuginfo.member<v: !lit.struct<@Wide>>,
              ref = !debuginfo.member<v: !lit.ref<i32, mut #lit.any.origin>>}
    : () -> ()
)",
       {{"Wide", 8}});
  std::string out = lower();
  expectNoLIT(out);
  auto op = &*module->getBody()->begin();
  auto member = [&](StringRef name) {
    auto type = cast<TypeAttr>(op->getAttr(name)).getValue();
    return cast<Q::DebugInfo::DIMemberType>(type).getType();
  };
  auto two = dyn_cast<Q::DebugInfo::DIStructType>(member("two"));
  ASSERT_TRUE(two) << out;
  EXPECT_NE(two.getName().getValue().find("Two"), StringRef::npos) << out;
  ASSERT_EQ(two.getMembers().size(), 2u);
  EXPECT_EQ(two.getMembers()[0].getName(), "a");
  EXPECT_EQ(two.getMembers()[1].getName(), "b");
  // A struct that is its only field is described as that field, unless its
  // alignment makes it a struct of its own.
  EXPECT_FALSE(isa<Q::DebugInfo::DIStructType>(member("one"))) << out;
  auto wide = dyn_cast<Q::DebugInfo::DIStructType>(member("wide"));
  ASSERT_TRUE(wide) << out;
  EXPECT_EQ(wide.getMembers().size(), 1u);
  EXPECT_TRUE(isa<Q::DebugInfo::DITargetIndependentPointerType>(member("ref")))
      << out;
}

TEST_F(LowerLITOpsTest, AFieldWithoutARecordFailsTheStep) {
  load(R"(
lit.struct.decl @S {
  lit.struct.field a : i32
  lit.struct.field b : i64
}
lit.fn @f(%s: !lit.struct<@S>) {
  %1 = lit.struct.extract %s[a] : i32 from !lit.struct<@S>
  "test.use"(%1) : (i32) -> ()
  lit.return
  lit.end_fn
}
)");
  // The table lost the field the operation names.
  StructDecls renumbered;
  StructDecl copy = decls.get(b.getStringAttr("S"));
  copy.fields.front().first = b.getStringAttr("c");
  ASSERT_TRUE(succeeded(renumbered.add(b.getStringAttr("S"), copy)));
  decls = std::move(renumbered);
  EXPECT_EQ(lower(/*expectSuccess=*/false), "struct 'S' has no field 'a'");
}

TEST_F(LowerLITOpsTest, ASelfContainingStructStopsBeforeAnyChange) {
  load(R"(
lit.struct.decl @S {
  lit.struct.field a : !lit.struct<@S>
}
lit.fn @f(%s: !lit.struct<@S>) {
  lit.return
  lit.end_fn
}
)");
  std::string before = printed(*module);
  EXPECT_EQ(lower(/*expectSuccess=*/false),
            "struct has recursive reference to itself");
  EXPECT_EQ(printed(*module), before);
}

TEST(LowerLITPassTest, TheDebugInfoLanguageDefaultsToTheLanguagesOwnCode) {
  // The language's code lies in the DWARF user range.
  EXPECT_EQ(static_cast<unsigned>(LowerLITOptions().debugInfoLanguage),
            0x805Au);
  std::string pipeline;
  llvm::raw_string_ostream os(pipeline);
  createLowerLIT()->printAsTextualPipeline(os);
  EXPECT_EQ(pipeline, "lower-lit{debug-info-language=Zarn}");
  LowerLITOptions c;
  c.debugInfoLanguage = llvm::dwarf::DW_LANG_C;
  pipeline.clear();
  createLowerLIT(c)->printAsTextualPipeline(os);
  EXPECT_EQ(pipeline, "lower-lit{debug-info-language=C}");
}

// Modules whose ops repeat: ops that change and ops that stay, an op of
// another name or other contents in between, casts the walk erases, and a
// debug type naming a struct without a record, which reports once and
// fails the step.
const char *const kRepeatedOps[] = {
    R"(
lit.struct.decl @P {
  lit.struct.field a : i32
  lit.struct.field b : i64
}
lit.fn @f(%p: !lit.struct<@P>, %r: !lit.ref<i32, mut r_o>) {
  %0 = "test.same"() {n = 1 : i64} : () -> i32
  %1 = "test.same"() {n = 1 : i64} : () -> i32
  %2 = "test.changed"() {t = !lit.struct<@P>} : () -> !lit.struct<@P>
  %3 = "test.changed"() {t = !lit.struct<@P>} : () -> !lit.struct<@P>
  %4 = "test.other"() {t = !lit.struct<@P>} : () -> !lit.ref<i32, mut r_o>
  %5 = "test.changed"() {t = !lit.struct<@P>} : () -> !lit.struct<@P>
  %6 = "test.changed"() {t = i32} : () -> !lit.struct<@P>
  %7 = lit.struct.extract %p[b] : i64 from !lit.struct<@P>
  %8 = lit.struct.extract %p[b] : i64 from !lit.struct<@P>
  "test.use"(%2, %3, %7, %8) : (!lit.struct<@P>, !lit.struct<@P>, i64, i64) -> ()
  "test.use"(%2, %3, %7, %8) : (!lit.struct<@P>, !lit.struct<@P>, i64, i64) -> ()
  lit.return
  lit.end_fn
}
)",
    R"mlir(
#file = #debuginfo.file<"d.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"d.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"f" from <(module)"d">>, file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#ghost = #debuginfo.local_variable<scope = #sp, name = "g", file = #file, line = 2, flags = Zero> : !debuginfo.unresolved<!lit.struct<@Ghost>>
lit.fn @f() {
  debuginfo.kill #ghost
  debuginfo.kill #ghost
  "test.after"() {t = !debuginfo.unresolved<!lit.struct<@Ghost>>} : () -> ()
  "test.after"() {t = !debuginfo.unresolved<!lit.struct<@Ghost>>} : () -> ()
  lit.return
  lit.end_fn
}
)mlir",
};

TEST_F(LowerLITOpsTest, ARepeatedOpIsLoweredAsIfReplacedAgain) {
  for (const char *text : kRepeatedOps) {
    load(text);
    bool ok = !StringRef(text).contains("Ghost");
    std::string replayed = lower(ok);
    decls = StructDecls();
    load(text);
    EXPECT_EQ(replayed, lower(ok, /*distinct=*/true)) << text;
    if (ok)
      expectNoLIT(replayed);
    else
      EXPECT_EQ(replayed, "struct decl not found: 'Ghost'");
    decls = StructDecls();
  }
}

/// The whole pass on `text`, with each op given a discardable attribute of
/// its own first when `distinct`, so that no op holds what another held;
/// the printed module without those attributes and the errors with their
/// locations.
std::string lowerWholeModule(MLIRContext &context, StringRef text,
                             bool distinct) {
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
  if (!module)
    return "unparsed";
  int64_t index = 0;
  if (distinct)
    module->walk([&](Operation *op) {
      if (op != module->getOperation())
        op->setAttr("test.distinct",
                    Builder(&context).getI64IntegerAttr(index++));
    });
  std::string errors;
  llvm::raw_string_ostream os(errors);
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    os << diag.getLocation() << ": " << diag.str() << "\n";
    return success();
  });
  PassManager pm(&context);
  pm.addPass(createLowerLIT());
  os << (succeeded(pm.run(*module)) ? "lowered" : "failed") << "\n";
  module->walk(
      [](Operation *op) { op->removeDiscardableAttr("test.distinct"); });
  return errors + printed(*module);
}

TEST(LowerLITPassTest, ARepeatedOpIsRewrittenAsIfReplacedAgain) {
  MLIRContext context(Q::Testing::getSystemDialects(),
                      MLIRContext::Threading::DISABLED);
  context.loadAllAvailableDialects();
  context.allowUnregisteredDialects();
  // Symbol references flattened and sugar dropped alike on every copy, and
  // an origin equality outside a constraint reported once, at the first.
  const char *const cases[] = {
      R"(
lit.file_module @m {
  lit.fn @f() {
    "test.ref"() {g = @m::@f} : () -> ()
    "test.ref"() {g = @m::@f} : () -> ()
    "test.ref"() {g = @m::@f, k = 1 : i64} : () -> ()
    "test.ref"() {g = @m::@f} : () -> ()
    brox.return
  }
}
)",
      R"(
lit.fn @g() {
  "test.eq"() {c = #lit.origin.eq<#lit.static.origin : !lit.origin<false>, #brox.param.decl.ref<"a"> : !lit.origin<false>>} : () -> ()
  "test.eq"() {c = #lit.origin.eq<#lit.static.origin : !lit.origin<false>, #brox.param.decl.ref<"a"> : !lit.origin<false>>} : () -> ()
  brox.return
}
)",
  };
  for (const char *text : cases) {
    std::string replayed = lowerWholeModule(context, text, false);
    EXPECT_EQ(replayed, lowerWholeModule(context, text, true));
    EXPECT_EQ(StringRef(replayed).count("origin equality"),
              StringRef(text).contains("origin.eq") ? 1u : 0u)
        << replayed;
    EXPECT_FALSE(StringRef(replayed).contains("@m::@f")) << replayed;
  }
}

} // namespace
