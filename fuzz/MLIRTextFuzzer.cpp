//===- MLIRTextFuzzer.cpp - MLIR attributes and types written as text -----===//
//
// The first byte chooses what the rest is: 'a' an attribute's text, 't' a
// type's text, anything else Zarn source whose simple statements are read
// and whose `__mlir_*` member and subscript forms are emitted, the names
// N, T, S and B standing for an integer, a type, a string and a boolean.
// Every form either yields a value or reports, an attribute that does not
// parse reports its error with one note, and a deferred construction
// renders as the immediate expansion of the same operands.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/InlineMLIR.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "ZarnParser/MLIRTextForms.h"
#include "ZarnParser/SimpleStatements.h"

#include "BROX/ToolCommon/InitAllDialects.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdlib>
#include <string>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

void require(bool condition, const char *message) {
  if (!condition) {
    llvm::errs() << "mlir-text: " << message << "\n";
    std::abort();
  }
}

struct Reports {
  unsigned errors = 0;
  unsigned notes = 0;
  unsigned all = 0;
};

bool hasTilde(const SubscriptNode &node) {
  return llvm::any_of(node.operands, [](const Operand &operand) {
    return operand.expr->getKind() == ExprNode::kInvert;
  });
}

void emitForms(const ExprNode *node, SharedState &state,
               const ZarnTest::NamedValues &values, const Reports &reports) {
  unsigned before = reports.errors;
  std::optional<mlir::TypedAttr> value =
      ZarnTest::emitMLIRTextForm(*node, state, values);
  if (!value)
    return;
  require(*value || reports.errors > before, "a form failed without an error");
  const auto *subscript = llvm::dyn_cast<SubscriptNode>(node);
  auto construction = llvm::dyn_cast_if_present<AttrCtorDeferredAttr>(*value);
  if (!construction || hasTilde(*subscript))
    return;
  std::string text =
      substituteMLIRMagic(*subscript, state, [&](const ExprNode &expr) {
        return ZarnTest::evaluateNamedValue(expr, state, values);
      });
  require(getStringRepresentation(construction) == text,
          "a deferred construction renders differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  mlir::MLIRContext &context =
      Q::Fuzz::contextWithRegistry<Q::registerAllBROXDialects>();
  char mode = static_cast<char>(data[0]);
  llvm::StringRef text = Q::Fuzz::asText(data + 1, size - 1);
  llvm::SourceMgr sourceMgr;
  Reports reports;
  sourceMgr.setDiagHandler(
      [](const llvm::SMDiagnostic &diag, void *out) {
        auto &counts = *static_cast<Reports *>(out);
        ++counts.all;
        if (diag.getKind() == llvm::SourceMgr::DK_Error)
          ++counts.errors;
        else if (diag.getKind() == llvm::SourceMgr::DK_Note)
          ++counts.notes;
      },
      &reports);
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(
          mode == 'a' || mode == 't' ? llvm::StringRef("x.y\n") : text,
          "fuzz.zarn"),
      {});
  ParserConfig config;
  config.context = &context;
  SharedState state(sourceMgr, config);
  const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
  Lexer lexer(state, buffer);
  ParserBase parser(state, lexer);

  if (mode == 'a' || mode == 't') {
    const ExprNode *anchor = nullptr;
    ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
      if (!anchor)
        anchor = node;
    });
    require(anchor && reports.all == 0, "the anchor expression does not parse");
    if (mode == 'a') {
      mlir::Attribute attr =
          parseMLIRAttrFromStringWithError(text, anchor->getLoc(), state);
      require(attr ? reports.all == 0
                   : reports.errors == 1 && reports.notes == 1,
              "an attribute that does not parse is not one error and a note");
    } else {
      mlir::Type type = parseMLIRType(text, *anchor, state);
      require(type ? reports.all == 0
                   : reports.errors == 1 && reports.notes >= 1,
              "a type that does not parse is not one error with notes");
    }
    return 0;
  }
  ZarnTest::NamedValues values = ZarnTest::makeSampleValues(context);
  ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
    emitForms(node, state, values, reports);
  });
  return 0;
}
