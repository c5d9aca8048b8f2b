//===- MLIRTemplateFuzzer.cpp - Placeholders and mlir magic on any text ---===//
//
// The first byte chooses what the rest is. 't': the text of an inline MLIR
// operation template, whose placeholders are replaced with the names x, y
// (operands of known types), d (an operand of a deferred type) and p (a
// compile-time parameter); every other name is unknown and reported. A
// replacement never reaches past the text, a scan fails exactly when one
// report was made, and no placeholder survives outside double quotes.
// Anything else: pieces separated by '|' spliced as mlir magic, each a
// backtick chunk of literal text or one of the names N, T, S, B (a '+'
// before one elides its type); the expansion is the chunks and renderings
// in order, and a deferred construction of the same pieces renders alike.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ZarnParser/Emit/ExprEmitters.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/InlineMLIR.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "ZarnParser/MLIRTextForms.h"
#include "ZarnParser/SimpleStatements.h"

#include "BROX/ToolCommon/FStringMLIROp.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

void require(bool condition, const char *message) {
  if (!condition) {
    llvm::errs() << "mlir-template: " << message << "\n";
    std::abort();
  }
}

void fuzzTemplate(mlir::MLIRContext &context, llvm::StringRef text) {
  mlir::Type deferred = MLIRDeferredType::get(
      &context,
      AttrCtorDeferredAttr::get({mlir::StringAttr::get(&context, "i8")}));
  unsigned reports = 0;
  auto lookup = [&](llvm::StringRef name) -> std::optional<MLIRTemplateName> {
    if (name == "x")
      return MLIRTemplateName{false, 0, mlir::IndexType::get(&context)};
    if (name == "y")
      return MLIRTemplateName{false, 1, mlir::IntegerType::get(&context, 32)};
    if (name == "d")
      return MLIRTemplateName{false, 2, deferred};
    if (name == "p")
      return MLIRTemplateName{true, 0, mlir::Type()};
    ++reports;
    return std::nullopt;
  };
  std::string output;
  llvm::raw_string_ostream os(output);
  bool typeDeferred = false;
  bool scanned = scanFStringTemplate(
      text, os, [&](llvm::StringRef rest, llvm::raw_ostream &out) {
        unsigned before = reports;
        int64_t consumed = substituteMLIRTemplatePlaceholder(
            rest, out, lookup, [&](const llvm::Twine &) { ++reports; },
            typeDeferred);
        require(consumed <= int64_t(rest.size()),
                "a placeholder reaches past the text");
        require((consumed < 0) == (reports == before + 1),
                "a failed placeholder is not one report");
        return consumed;
      });
  require(scanned == (reports == 0), "the scan and the reports disagree");
  if (!scanned)
    return;
  // Outside double quotes every "%{" was replaced.
  bool leftOver = false;
  std::string rescanned;
  llvm::raw_string_ostream again(rescanned);
  scanFStringTemplate(output, again,
                      [&](llvm::StringRef rest, llvm::raw_ostream &) {
                        leftOver = leftOver || rest.starts_with("{");
                        return int64_t(0);
                      });
  require(!leftOver, "a placeholder survived the scan");
  require(rescanned == output, "text without placeholders changed");
}

/// The value of a magic piece named `name`, or null.
mlir::TypedAttr namedValue(const ZarnTest::NamedValues &values,
                           llvm::StringRef name) {
  auto found = values.find(name);
  return found == values.end() ? mlir::TypedAttr() : found->second;
}

void fuzzMagic(mlir::MLIRContext &context, llvm::StringRef text) {
  ZarnTest::NamedValues values = ZarnTest::makeSampleValues(context);

  // The subscript's source and the expansion its pieces must give.
  std::string source = "__mlir_attr[";
  std::string expected;
  llvm::raw_string_ostream expect(expected);
  llvm::SmallVector<llvm::StringRef, 8> pieces;
  text.split(pieces, '|');
  bool first = true;
  for (llvm::StringRef piece : pieces) {
    bool elide = piece.consume_front("+");
    if (mlir::TypedAttr value = namedValue(values, piece)) {
      source +=
          (first ? "" : ", ") + std::string(elide ? "+" : "") + piece.str();
      printMLIRMagicValue(expect, value, elide);
      first = false;
      continue;
    }
    // A chunk holds anything a backtick identifier can.
    std::string chunk;
    for (char c : piece)
      if (c != '`' && c != '\n' && c != '\r' && c != '\0')
        chunk += c;
    if (chunk.empty())
      continue;
    source += (first ? "`" : ", `") + chunk + "`";
    expected += chunk;
    first = false;
  }
  source += "]\n";

  llvm::SourceMgr sourceMgr;
  unsigned errors = 0;
  sourceMgr.setDiagHandler(
      [](const llvm::SMDiagnostic &diag, void *out) {
        if (diag.getKind() == llvm::SourceMgr::DK_Error)
          ++*static_cast<unsigned *>(out);
      },
      &errors);
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(source, "magic.zarn"), {});
  ParserConfig config;
  config.context = &context;
  SharedState state(sourceMgr, config);
  Lexer lexer(state, sourceMgr.getMemoryBuffer(id));
  ParserBase parser(state, lexer);
  const SubscriptNode *node = nullptr;
  ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *statement) {
    if (!node)
      node = llvm::dyn_cast<SubscriptNode>(statement);
  });
  // A chunk the lexer does not take as a backtick identifier is no input
  // for the expansion.
  if (!node || errors != 0)
    return;
  auto evaluate = [&](const ExprNode &expr) {
    return ZarnTest::evaluateNamedValue(expr, state, values);
  };
  std::string expansion = substituteMLIRMagic(*node, state, evaluate);
  require(expansion == expected, "the expansion differs from its pieces");
  require(expansion.empty() == (errors == 1),
          "an empty expansion is not one error");
  if (expansion.empty())
    return;
  AttrCtorDeferredAttr construction =
      buildAttrCtorDeferredAttrFromMLIRAttr(*node, state, evaluate);
  require(construction && getStringRepresentation(construction) == expansion,
          "a deferred construction renders differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  mlir::MLIRContext &context =
      Q::Fuzz::contextWithRegistry<Q::registerAllBROXDialects>();
  llvm::StringRef text = Q::Fuzz::asText(data + 1, size - 1);
  if (data[0] == 't')
    fuzzTemplate(context, text);
  else
    fuzzMagic(context, text);
  return 0;
}
