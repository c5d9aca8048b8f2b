//===- ZarnLexerFuzzer.cpp - The Zarn lexer and its literal decoders ------===//
//
// The first two bytes choose a slice of the rest (start and length, as
// fractions of 256); the whole rest is the source buffer. Every token must
// lie inside the slice and move forward, and every literal the lexer
// accepts must decode. Finding the end of the previous line is tried at a
// few places.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdlib>

using namespace Q::BROX::LIT;

static void require(bool condition, const char *message) {
  if (!condition) {
    llvm::errs() << "zarn-lexer: " << message << "\n";
    std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  // Names and locations an input interns stay until the context dies.
  static Q::Fuzz::RecycledContext contexts([](mlir::MLIRContext &) {});
  mlir::MLIRContext &context = contexts.get();
  llvm::SourceMgr sourceMgr;
  sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(Q::Fuzz::asText(data + 2, size - 2),
                                           "fuzz.zarn"),
      {});
  ParserConfig config;
  config.context = &context;
  SharedState state(sourceMgr, config);
  llvm::StringRef text = sourceMgr.getMemoryBuffer(id)->getBuffer();

  size_t start = text.size() * data[0] / 256;
  size_t length = (text.size() - start) * data[1] / 255;
  llvm::StringRef slice = text.substr(0, start + length);
  Lexer lexer(state, slice, slice.data() + start);
  const char *previous = slice.data();
  for (size_t count = 0; lexer.getToken().isNot(Token::eof); ++count) {
    const Token &token = lexer.getToken();
    require(count <= slice.size(), "more tokens than bytes");
    require(token.getStart() >= previous, "a token went backwards");
    require(token.getEndLoc().getPointer() <= slice.end(),
            "a token ends past the slice");
    previous = token.getStart();
    switch (token.getKind()) {
    case Token::integer:
      (void)Lexer::getIntegerLiteralValue(token.getSpelling());
      break;
    case Token::floatliteral:
      (void)Lexer::getFloatLiteralValue(token.getSpelling());
      break;
    case Token::string:
      (void)Lexer::getStringLiteralValue(token.getSpelling());
      (void)Lexer::getStringLiteralStartLoc(token.getSpelling());
      break;
    default:
      break;
    }
    if (count % 16 == 0)
      (void)lexer.findEndOfPreviousLine(token.getLoc());
    lexer.lexToken();
  }
  require(lexer.getToken().getStart() == slice.end(),
          "end of file is not at the end of the slice");
  (void)lexer.findEndOfPreviousLine(lexer.getToken().getLoc());
  return 0;
}
