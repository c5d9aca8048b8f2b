//===- ZarnStmtParserFuzzer.cpp - The Zarn statement parser ---------------===//
//
// The input is source text read as a file module's body, after which every
// function, struct, trait and extension recorded is read too. The nesting
// count must come back to zero, and every declaration recorded must keep a
// span of text inside the buffer that starts before it ends.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "ZarnParser/BodyReader.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdlib>

using namespace Q::BROX::LIT;

namespace {

void require(bool condition, const char *message) {
  if (!condition) {
    llvm::errs() << "zarn-stmt-parser: " << message << "\n";
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Names and locations an input interns stay until the context dies.
  static Q::Fuzz::RecycledContext contexts([](mlir::MLIRContext &) {});
  mlir::MLIRContext &context = contexts.get();
  llvm::SourceMgr sourceMgr;
  sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(Q::Fuzz::asText(data, size),
                                           "fuzz.zarn"),
      {});
  ParserConfig config;
  config.context = &context;
  ZarnTest::BodyReaderState state(sourceMgr, config, nullptr);
  (void)state.readFile(id);
  require(state.getNestingDepth() == 0, "the nesting depth is unbalanced");
  llvm::StringRef buffer = sourceMgr.getMemoryBuffer(id)->getBuffer();
  auto inside = [&](const char *at) {
    return at >= buffer.begin() && at <= buffer.end();
  };
  for (ASTDecl *decl : state.getDeclResolver().getAllDecls()) {
    if (!decl->hasSourceText() || decl == state.getFileDecl())
      continue;
    const char *start = decl->getCursor().token.getStart();
    const char *end = decl->getEndPosition();
    require(inside(start) && inside(end) && inside(decl->getLoc().getPointer()),
            "a declaration's text is outside the buffer");
    require(start <= end, "a declaration's text ends before it starts");
  }
  return 0;
}
