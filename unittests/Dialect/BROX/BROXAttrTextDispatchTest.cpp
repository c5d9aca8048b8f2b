//===- BROXAttrTextDispatchTest.cpp - Mnemonic dispatch of brox attributes ===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/AsmParser/CodeComplete.h"
#include "mlir/IR/Block.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

#include <cctype>
#include <set>
#include <string>
#include <vector>

using namespace mlir;

namespace {

// The mnemonics of the dialect's attributes, in the order in which the
// parser tries them and the printer tests classes.
const char *const kMnemonics[] = {
    "cmp_pred",
    "exprs",
    "param.decl",
    "param.decls",
    "fn_gen_builder.param.decl",
    "fn_gen_builder.param.decl.ref",
    "fn_gen_builder.param.decls",
    "param_list",
    "param_list.reduce",
    "param_list.tabulate",
    "param_list.size",
    "param_list.get",
    "param_list.concat",
    "unknown",
    "singleton",
    "unbound",
    "none",
    "param.decl.ref",
    "param.index.ref",
    "type",
    "type_conforms_to_trait",
    "is_refined_type",
    "upcast",
    "downcast",
    "extension",
    "trait_symbol",
    "trait_symbols",
    "get_witness",
    "compile_offload_closure",
    "get_linkage_name",
    "linkage_name",
    "get_source_name",
    "get_function_parameter_count",
    "get_function_parameter_names",
    "get_function_is_raising",
    "compile_assembly",
    "get_type_name",
    "struct_field_types",
    "struct_field_names",
    "struct_field_index_by_name",
    "struct_field_type_by_name",
    "struct_field_offset_by_index",
    "struct_field_offset_by_name",
    "is_struct_type",
    "fn_type_is_cabi",
    "get_base_type_name",
    "bind_params",
    "genref",
    "instref",
    "trait_ref",
    "dtype.constant",
    "symbol.constant",
    "func_ptr_bitcast",
    "gen",
    "target",
    "struct_def.field",
    "struct",
    "struct.extract",
    "variant",
    "env",
    "param.expr",
    "param.identical",
    "param.mlir_op",
    "decorators",
    "preserved",
    "export",
    "link.dependencies",
    "tailkind",
    "closure_method",
    "closure.symbol",
    "func.symbol",
    "deferred",
    "attr_ctor_deferred",
    "to_string_deferred",
    "constraint",
    "pog_metadata",
    "fn_metadata",
    "pog_list",
    "llvm.bitcode.lib",
    "llvm.bitcode.libs",
    "sugar",
    "cast_from_builtin",
    "cast_to_builtin",
    "simd",
    "simd_splat",
};

// Feeds short texts to the attribute parser of the `brox` dialect and checks which keywords it
// recognises. The tests share one table of mnemonics: they parse its entries with bodies, parse
// altered spellings of them, and compare it with what code completion offers. Most of them look
// only at the error messages, which `parseErrors` collects while dropping the parsed attribute.
// The completion test instead parses a source buffer with a context that records the offered
// tokens, and it alone depends on the order of the table.
class BROXAttrTextDispatchTest : public Q::Testing::DialectTestFixture {
protected:
  /// The errors of parsing `text` as an attribute.
  std::vector<std::string> parseErrors(const std::string &text) {
    return Q::Testing::collectErrors(
        context, [&] { (void)parseAttribute(text, &context); });
  }
};

TEST_F(BROXAttrTextDispatchTest, TableHasEveryAttributeOnce) {
  // The array size notices a row added or removed, the set a row repeated: one duplicate would
  // leave 85 rows but only 84 distinct names.
  EXPECT_EQ(std::size(kMnemonics), 85u);
  std::set<std::string> distinct(std::begin(kMnemonics), std::end(kMnemonics));
  EXPECT_EQ(distinct.size(), 85u);
}

// Every mnemonic reaches a class: whatever the body does with a body it
// cannot read, the dispatch reports no unknown attribute.
TEST_F(BROXAttrTextDispatchTest, EveryMnemonicReachesItsClass) {
  for (const char *mnemonic : kMnemonics) {
    SCOPED_TRACE(mnemonic);
    for (const char *body : {"", "<%>", " %", "[%]", "(%)"}) {
      std::string text = std::string("#brox<") + mnemonic + body + ">";
      for (const std::string &error : parseErrors(text))
        EXPECT_EQ(error.find("unknown attribute"), std::string::npos)
            << text << ": " << error;
    }
  }
}

// Mnemonics match whole and case-sensitively: a prefix, an extension or
// another case names no attribute, and the error names the keyword read.
TEST_F(BROXAttrTextDispatchTest, NearMissesAreUnknown) {
  std::set<std::string> known(std::begin(kMnemonics), std::end(kMnemonics));
  for (const char *mnemonic : kMnemonics) {
    std::string word = mnemonic;
    std::string upper = word;
    // Only the first letter changes, so `gen` becomes `Gen`.
    upper[0] = static_cast<char>(std::toupper(upper[0]));
    std::vector<std::string> misses = {word + "x", word + ".x", upper};
    // Cuts at the last dot and adds an underscore: `param.decl.ref` gives `param.decl_`. Mnemonics
    // without a dot have three misses instead of four.
    if (size_t dot = word.rfind('.'); dot != std::string::npos)
      misses.push_back(word.substr(0, dot) + "_");
    for (const std::string &miss : misses) {
      // A derived word that is itself in the table would reach a class, so it is no miss.
      if (known.count(miss))
        continue;
      SCOPED_TRACE(miss);
      std::vector<std::string> errors = parseErrors("#brox<" + miss + ">");
      // Must stop the test on failure, since the first error is read next.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0],
                "unknown attribute `" + miss + "` in dialect `brox`");
    }
  }
}

TEST_F(BROXAttrTextDispatchTest, TextWithoutKeyword) {
  // None of these starts with a keyword: a string, a number and a bracket. The quoted `unknown` is
  // a mnemonic by its letters, yet as a string token it does not count.
  for (const char *text : {"#brox<\"unknown\">", "#brox<1>", "#brox<<>>"}) {
    SCOPED_TRACE(text);
    std::vector<std::string> errors = parseErrors(text);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "expected valid keyword");
  }
}

// At a completion point the parser offers every mnemonic in table order.
class ExpectedTokens : public AsmParserCodeCompleteContext {
public:
  explicit ExpectedTokens(llvm::SMLoc loc)
      : AsmParserCodeCompleteContext(loc) {}
  // The empty overrides exist because the base declares these hooks pure virtual.
  void completeDialectName(StringRef) override {}
  void completeOperationName(StringRef) override {}
  void appendSSAValueCompletion(StringRef, std::string) override {}
  void appendBlockCompletion(StringRef) override {}
  // Copies the tokens, so that they outlive the parser's references, and appends them, so that
  // offers from several calls would end up in one list in call order.
  void completeExpectedTokens(ArrayRef<StringRef> offered, bool) override {
    for (StringRef token : offered)
      tokens.push_back(token.str());
  }
  void completeAttribute(const llvm::StringMap<Attribute> &) override {}
  void
  completeDialectAttributeOrAlias(const llvm::StringMap<Attribute> &) override {
  }
  void completeType(const llvm::StringMap<Type> &) override {}
  void completeDialectTypeOrAlias(const llvm::StringMap<Type> &) override {}

  std::vector<std::string> tokens;
};

TEST_F(BROXAttrTextDispatchTest, CompletionOffersTheTableInOrder) {
  // Lets the parser accept the generic operation `test.op` without a registered dialect.
  context.allowUnregisteredDialects();
  std::string text = "\"test.op\"() {a = #brox<";
  llvm::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBuffer(text),
                               llvm::SMLoc());
  // The completion point is the end of the text, right behind `#brox<`. It has to be a pointer
  // into the buffer the parser reads; buffer ids start at 1.
  const char *end =
      sourceMgr.getMemoryBuffer(1)->getBufferStart() + text.size();
  ExpectedTokens completion(llvm::SMLoc::getFromPointer(end));
  // The text breaks off inside an attribute, so the parse result is dropped and its errors are
  // captured; the recorded tokens are the whole outcome.
  Block block;
  ParserConfig config(&context);
  (void)Q::Testing::collectErrors(context, [&] {
    (void)parseAsmSourceFile(sourceMgr, &block, config, nullptr, &completion);
  });
  std::vector<std::string> expected(std::begin(kMnemonics),
                                    std::end(kMnemonics));
  // Compares whole lists, so a missing, extra, repeated or misplaced token fails.
  EXPECT_EQ(completion.tokens, expected);
}

} // namespace
