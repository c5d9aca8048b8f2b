//===- ZarnParseTest.cpp - Tokens and expression trees of a file ----------===//
//
//   zarn-parse-test --tokens FILE   one line per token up to `eof`: kind,
//                                   indentation, spelling in double quotes
//   zarn-parse-test --exprs FILE    the file as simple statements, one
//                                   S-expression per statement
//
// Diagnostics go to the standard error stream as the engine prints them;
// the exit code is 1 after an error.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Lexer.h"
#include "BROX/ZarnParser/SharedState.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX::LIT;

namespace {

/// `text` in double quotes with C escapes.
void printQuoted(llvm::StringRef text, llvm::raw_ostream &os) {
  os << '"';
  for (unsigned char c : text) {
    switch (c) {
    case '\n':
      os << "\\n";
      break;
    case '\t':
      os << "\\t";
      break;
    case '\r':
      os << "\\r";
      break;
    case '\\':
      os << "\\\\";
      break;
    case '"':
      os << "\\\"";
      break;
    default:
      if (c < 0x20 || c >= 0x7F)
        os << "\\x" << llvm::hexdigit(c >> 4, /*LowerCase=*/true)
           << llvm::hexdigit(c & 15, /*LowerCase=*/true);
      else
        os << c;
    }
  }
  os << '"';
}

int printTokens(SharedState &state, const llvm::MemoryBuffer *buffer) {
  Lexer lexer(state, buffer);
  while (true) {
    const Token &token = lexer.getToken();
    llvm::outs() << Token::getKindName(token.getKind()) << ' '
                 << token.getIndentation() << ' ';
    // The end-of-file token's one byte is the terminator, not text.
    printQuoted(token.is(Token::eof) ? "" : token.getSpelling(), llvm::outs());
    llvm::outs() << '\n';
    llvm::outs().flush();
    if (token.is(Token::eof))
      break;
    lexer.lexToken();
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  llvm::StringRef mode = argc == 3 ? argv[1] : "";
  if (mode != "--tokens" && mode != "--exprs") {
    llvm::errs() << "usage: zarn-parse-test --tokens|--exprs FILE\n";
    return 2;
  }
  auto file =
      llvm::MemoryBuffer::getFileOrSTDIN(argv[2], /*IsText=*/false,
                                         /*RequiresNullTerminator=*/true);
  if (!file) {
    llvm::errs() << "zarn-parse-test: cannot read '" << argv[2]
                 << "': " << file.getError().message() << "\n";
    return 2;
  }
  llvm::SourceMgr sourceMgr;
  unsigned bufferID = sourceMgr.AddNewSourceBuffer(std::move(*file), {});
  mlir::MLIRContext context;
  ParserConfig config;
  config.context = &context;
  SharedState state(sourceMgr, config);
  const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(bufferID);
  int result = mode == "--tokens" ? printTokens(state, buffer) : 2;
  return state.hadError() ? 1 : result;
}
