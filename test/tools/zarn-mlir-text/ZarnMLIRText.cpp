//===- ZarnMLIRText.cpp - Inline MLIR forms of a file, emitted ------------===//
//
//   zarn-mlir-text [--value NAME=ATTR | --type NAME=TYPE]... FILE
//
// Reads FILE as simple statements and emits each `__mlir_*` member or
// subscript form among them; a value operand of mlir magic must be a name
// bound on the command line (or `~` of a bound integer). Prints one line per
// form that yields: "<line>: attr <attribute>" or "<line>: type <type>".
// Diagnostics go to the standard error; the exit status is 1 after an
// error, 2 for a bad command line.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "ZarnParser/MLIRTextForms.h"
#include "ZarnParser/SimpleStatements.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>

using namespace Q::BROX::LIT;

namespace {

int usage() {
  llvm::errs() << "usage: zarn-mlir-text [--value NAME=ATTR | --type "
                  "NAME=TYPE]... FILE\n";
  return 2;
}

/// Binds NAME to the attribute or type after "="; false when it does not
/// parse.
bool bind(llvm::StringRef binding, bool isType, mlir::MLIRContext &context,
          ZarnTest::NamedValues &values) {
  auto [name, text] = binding.split('=');
  if (name.empty() || text.empty())
    return false;
  mlir::TypedAttr value;
  if (isType) {
    if (mlir::Type type = mlir::parseType(text, &context))
      value = ASTType(type).getPValue();
  } else {
    value = llvm::dyn_cast_if_present<mlir::TypedAttr>(
        mlir::parseAttribute(text, &context));
  }
  if (!value)
    return false;
  values[name] = value;
  return true;
}

} // namespace

int main(int argc, char **argv) {
  mlir::DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  mlir::MLIRContext context(registry, mlir::MLIRContext::Threading::DISABLED);
  context.loadAllAvailableDialects();

  ZarnTest::NamedValues values;
  const char *path = nullptr;
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    bool isType = arg == "--type";
    if ((isType || arg == "--value") && i + 1 < argc) {
      if (!bind(argv[++i], isType, context, values)) {
        llvm::errs() << "zarn-mlir-text: bad binding '" << argv[i] << "'\n";
        return 2;
      }
      continue;
    }
    if (path || arg.starts_with("-"))
      return usage();
    path = argv[i];
  }
  if (!path)
    return usage();
  auto file =
      llvm::MemoryBuffer::getFileOrSTDIN(path, /*IsText=*/false,
                                         /*RequiresNullTerminator=*/true);
  if (!file) {
    llvm::errs() << "zarn-mlir-text: cannot read '" << path
                 << "': " << file.getError().message() << "\n";
    return 2;
  }
  llvm::SourceMgr sourceMgr;
  unsigned bufferId = sourceMgr.AddNewSourceBuffer(std::move(*file), {});
  ParserConfig config;
  config.context = &context;
  SharedState state(sourceMgr, config);
  Lexer lexer(state, sourceMgr.getMemoryBuffer(bufferId));
  ParserBase parser(state, lexer);
  ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
    std::optional<mlir::TypedAttr> value =
        ZarnTest::emitMLIRTextForm(*node, state, values);
    if (!value || !*value)
      return;
    llvm::outs() << sourceMgr.FindLineNumber(node->getLoc(), bufferId) << ": ";
    if (isTypeExpr(*value))
      llvm::outs() << "type " << ASTType(*value).getMlirType();
    else
      llvm::outs() << "attr " << *value;
    llvm::outs() << '\n';
  });
  return state.hadError() ? 1 : 0;
}
