//===- RunFailures.cpp - Failed declarations told again in later runs -----===//
//
// A run that fails leaves its declarations as their steps left them, and a
// later run of the same resolver finds them resolved: a function without
// the statement that failed, a struct marked erroneous, whose uses report
// nothing more because the run that failed reported it. What a failing step
// reported is therefore recorded as it reaches the source manager, and told
// again to each later run that uses the declaration, which then fails as
// the first one did instead of compiling what the step got through.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Support/SourceFile.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/Support/MemoryBuffer.h"

using namespace Q::BROX::LIT;

DeclResolver::RecordingMark DeclResolver::beginStepRecording() {
  if (!keepingFailures)
    return {};
  if (recordingDepth++ == 0) {
    llvm::SourceMgr &sourceMgr = state.getSourceMgr();
    recordedHandler = sourceMgr.getDiagHandler();
    recordedContext = sourceMgr.getDiagContext();
    sourceMgr.setDiagHandler(&recordDiagnostic, this);
  }
  return {stepLog.size(), state.getNumErrorsReported()};
}

void DeclResolver::endStepRecording(ASTDecl *decl, const RecordingMark &mark) {
  if (!keepingFailures)
    return;
  llvm::SourceMgr &sourceMgr = state.getSourceMgr();
  llvm::ArrayRef<llvm::SMDiagnostic> reported =
      llvm::ArrayRef(stepLog).drop_front(mark.logStart);
  bool failed = state.getNumErrorsReported() != mark.errors ||
                llvm::any_of(reported, [](const llvm::SMDiagnostic &diag) {
                  return diag.getKind() == llvm::SourceMgr::DK_Error;
                });
  if (failed) {
    auto [found, inserted] = failures.try_emplace(decl);
    Failure &failure = found->second;
    failure.run = runNumber;
    if (inserted)
      failedDecls.push_back(decl);
    // The errors and their notes; a warning was no failure, and the line
    // that the error limit was reached is about the run that reached it.
    size_t before = failure.diagnostics.size();
    bool inError = false;
    for (const llvm::SMDiagnostic &diag : reported) {
      if (diag.getKind() != llvm::SourceMgr::DK_Note)
        inError = diag.getKind() == llvm::SourceMgr::DK_Error &&
                  diag.getMessage() != Q::Diags::kErrorLimitMessage;
      if (inError)
        failure.diagnostics.push_back(diag);
    }
    if (failure.diagnostics.size() == before)
      failure.diagnostics.push_back(sourceMgr.GetMessage(
          decl->getLoc(), llvm::SourceMgr::DK_Error,
          "this declaration failed to compile in an earlier cell, past the "
          "limit of errors shown; restart the session to see its errors"));
  }
  if (--recordingDepth != 0)
    return;
  // A handler that a step put in its place and left is not undone.
  if (sourceMgr.getDiagHandler() == &recordDiagnostic &&
      sourceMgr.getDiagContext() == this)
    sourceMgr.setDiagHandler(recordedHandler, recordedContext);
  stepLog.clear();
}

void DeclResolver::recordDiagnostic(const llvm::SMDiagnostic &diag,
                                    void *context) {
  auto &self = *static_cast<DeclResolver *>(context);
  // A failure told again is the failed declaration's, not that of the step
  // that used it.
  if (!self.retelling)
    self.stepLog.push_back(diag);
  if (self.recordedHandler) {
    self.recordedHandler(diag, self.recordedContext);
    return;
  }
  // Without a handler of its own the source manager's user prints.
  llvm::SourceMgr &sourceMgr = self.state.getSourceMgr();
  sourceMgr.setDiagHandler(nullptr, nullptr);
  self.state.emitDiagnostic(diag);
  sourceMgr.setDiagHandler(&recordDiagnostic, context);
}

/// The file of the source buffer that holds `loc`, when its text on disk is
/// no longer the text the buffer holds; empty otherwise, and for a buffer
/// that no file holds (a cell's).
static std::string findChangedFile(SharedState &state, llvm::SMLoc loc) {
  unsigned id = state.findBufferContaining(loc);
  if (!id)
    return "";
  const llvm::MemoryBuffer *buffer = state.getSourceMgr().getMemoryBuffer(id);
  std::string path = buffer->getBufferIdentifier().str();
  Q::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> onDisk =
      Q::readSourceFile(path);
  if (!onDisk || (*onDisk)->getBuffer() == buffer->getBuffer())
    return "";
  return path;
}

bool DeclResolver::retellEarlierFailure(ASTDecl *decl) {
  auto found = failures.find(decl);
  if (found == failures.end() || found->second.run >= runNumber)
    return false;
  if (!retoldInRun.insert(decl).second)
    return true;
  retelling = true;
  llvm::scope_exit told([&] { retelling = false; });
  llvm::ArrayRef<llvm::SMDiagnostic> diagnostics = found->second.diagnostics;
  while (!diagnostics.empty()) {
    // One error and the notes after it.
    size_t size = 1;
    while (size < diagnostics.size() &&
           diagnostics[size].getKind() == llvm::SourceMgr::DK_Note)
      ++size;
    llvm::ArrayRef<llvm::SMDiagnostic> group = diagnostics.take_front(size);
    diagnostics = diagnostics.drop_front(size);
    const llvm::SMDiagnostic &error = group.front();
    if (!retoldDiagnostics
             .insert({error.getLoc().getPointer(), error.getMessage().str()})
             .second)
      continue;
    for (const llvm::SMDiagnostic &diag : group)
      state.emitDiagnostic(diag);
    // The state keeps the text it read first; an edit since is not what
    // failed, nor what a later run would compile.
    std::string changed = findChangedFile(state, error.getLoc());
    if (changed.empty() || !changedFilesTold.insert(changed).second)
      continue;
    llvm::SMLoc at = state.findBufferContaining(decl->getLoc()) ==
                             state.findBufferContaining(error.getLoc())
                         ? decl->getLoc()
                         : error.getLoc();
    state.emitDiagnostic(state.getSourceMgr().GetMessage(
        at, llvm::SourceMgr::DK_Note,
        "this file changed on disk after the session read it, and the "
        "session keeps the text it read; restart the session to read the "
        "file again"));
  }
  return true;
}
