//===- SharedState.cpp - The state of one front-end run -------------------===//

#include "BROX/ZarnParser/SharedState.h"
#include "BROX/ZarnParser/Lexer.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

using namespace Q::BROX::LIT;

/// The strip prefix as an absolute folder name ending in a separator.
static std::string normalizeStripPrefix(llvm::StringRef prefix) {
  if (prefix.empty())
    return "";
  llvm::SmallString<256> path(prefix);
  llvm::sys::path::remove_dots(path, /*remove_dot_dot=*/true);
  (void)llvm::sys::fs::make_absolute(path);
  if (!llvm::sys::path::is_separator(path.back()))
    path += llvm::sys::path::get_separator();
  return std::string(path);
}

SharedState::SharedState(llvm::SourceMgr &sourceMgr, const ParserConfig &config)
    : ZarnDiags(sourceMgr, config.context, config.emitMLIRDiagnostics,
                config.maxNotesPerDiagnostic,
                normalizeStripPrefix(config.stripFilePrefix),
                /*suppressWarnings=*/false, /*warningsAsErrors=*/false,
                /*owner=*/this, config.fixItHandler) {
  // Moves a range's end past its token. The lexer is silent: the text was
  // lexed before and any problem in it reported then; a token that does not
  // lex leaves the end where it is.
  setTokenEndAdjuster([this](llvm::SMLoc &loc) {
    const char *p = loc.getPointer();
    llvm::SourceMgr &mgr = getSourceMgr();
    unsigned bufferID = mgr.FindBufferContainingLoc(loc);
    if (bufferID == 0 || *p == '\0')
      return;
    const llvm::MemoryBuffer *buffer = mgr.getMemoryBuffer(bufferID);
    if (p >= buffer->getBufferEnd())
      return;
    llvm::StringRef text(p, buffer->getBufferEnd() - p);
    Lexer lexer(*this, text, p, /*silent=*/true);
    const Token &token = lexer.getToken();
    if (token.isAny(Token::error, Token::eof))
      return;
    // A backtick identifier's token leaves out its closing backtick.
    loc = llvm::SMLoc::getFromPointer(
        token.getEndLoc().getPointer() +
        (token.is(Token::backtick_identifier) ? 1 : 0));
  });
}
