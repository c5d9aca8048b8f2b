//===- Diags.cpp - Diagnostics engine and in-flight diagnostics -----------===//

#include "IR/Diagnostics/Diags.h"
#include "IR/Diagnostics/AutoFixItHandler.h"
#include "IR/Diagnostics/PrintableDiagnostic.h"
#include "Support/SourceFile.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/Twine.h"

#include <algorithm>
#include <cassert>
#include <cstring>

using namespace Q;

namespace {

// Carries diagnostics from creation to output. An InflightDiag collects a primary message and its
// notes, and reports them to its Diags when it is destroyed, unless it was moved from. Emission
// applies the warning and error-limit settings, then hands the messages to MLIR or builds LLVM
// SMDiagnostics for the source manager's handler or stderr. Diags also translates between pointers
// into source buffers and MLIR file/line/column locations. Its location mapper ties file names to
// buffer ids and loads a file when a location first needs its text. The order of calls matters
// there: an include location has to be recorded before the file's buffer is resolved.
constexpr llvm::StringLiteral kUnknownFileName = "<unknown>";

/// The first file/line/column location in a pre-order walk of `loc` (of a
/// call site, the callee before the caller).
std::optional<mlir::FileLineColLoc> findFileLineColLoc(mlir::LocationAttr loc) {
  std::optional<mlir::FileLineColLoc> found;
  // A null attribute has nothing to walk, so callers may pass one and get no location back.
  if (!loc)
    return found;
  loc.walk([&](mlir::Location part) {
    if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColLoc>(part)) {
      found = fileLoc;
      return mlir::WalkResult::interrupt();
    }
    return mlir::WalkResult::advance();
  });
  return found;
}

/// The file/line/column location that names a message's file when it does
/// not map into the source manager.
std::optional<mlir::FileLineColLoc> findNamingLoc(mlir::Location loc) {
  // Only fused, named and call-site locations are looked through. Any other kind yields nothing,
  // and makeSMDiagnostic then keeps the unknown file name.
  if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColLoc>(loc))
    return fileLoc;
  if (auto fused = llvm::dyn_cast<mlir::FusedLoc>(loc)) {
    for (mlir::Location part : fused.getLocations())
      if (auto found = findNamingLoc(part))
        return found;
    return std::nullopt;
  }
  if (auto named = llvm::dyn_cast<mlir::NameLoc>(loc))
    return findNamingLoc(named.getChildLoc());
  if (auto callSite = llvm::dyn_cast<mlir::CallSiteLoc>(loc)) {
    if (auto found = findNamingLoc(callSite.getCallee()))
      return found;
    return findNamingLoc(callSite.getCaller());
  }
  return std::nullopt;
}

} // namespace

//===----------------------------------------------------------------------===//
// SourceMgrLocationMapper
//===----------------------------------------------------------------------===//

Diags::SourceMgrLocationMapper::SourceMgrLocationMapper(
    mlir::MLIRContext *context, llvm::StringRef stripPrefix)
    : unknownFileName(mlir::StringAttr::get(context, kUnknownFileName)),
      context(context), stripPrefix(stripPrefix.str()) {}

// Strips at most one leading copy of the prefix. With the prefix "/src/", "/src/a/b" becomes
// "a/b", while "/other/b" comes back unchanged. The test is on characters, not on path components.
std::string Diags::SourceMgrLocationMapper::getCanonicalFilename(
    llvm::StringRef name) const {
  if (!stripPrefix.empty() && name.starts_with(stripPrefix))
    return name.drop_front(stripPrefix.size()).str();
  return name.str();
}

// Gives a buffer the name that its locations carry. The id must be one of the source manager's,
// which count from 1, unless there are no buffers at all.
mlir::StringAttr Diags::SourceMgrLocationMapper::getFilenameFromBufferId(
    const llvm::SourceMgr &sourceMgr, unsigned bufferID) {
  auto cached = bufferNames.find(bufferID);
  if (cached != bufferNames.end())
    return cached->second;
  // This answer is not cached, so a buffer added later still gets its own name.
  if (sourceMgr.getNumBuffers() == 0)
    return unknownFileName;

  llvm::StringRef identifier =
      sourceMgr.getMemoryBuffer(bufferID)->getBufferIdentifier();
  mlir::StringAttr name =
      identifier.empty()
          ? unknownFileName
          : mlir::StringAttr::get(context, getCanonicalFilename(identifier));
  // Both directions are stored. getBufferIDForFile compares names with the raw buffer identifiers,
  // which a stripped name would not equal, so this entry is what leads a shortened name back to
  // its buffer instead of to an attempt to open a file by that name.
  bufferNames[bufferID] = name;
  fileEntries[name].bufferID = bufferID;
  return name;
}

unsigned
Diags::SourceMgrLocationMapper::getBufferIDForFile(llvm::SourceMgr &sourceMgr,
                                                   mlir::StringAttr name) {
  // Creates the entry if there is none. One that recordIncludeLoc made earlier already holds the
  // include location that is passed on when the file is loaded.
  FileEntry &entry = fileEntries[name];
  // This tests whether the optional is set, not whether the id is nonzero. A stored 0 is the
  // remembered result of a failed load and is returned as it is, which keeps each later diagnostic
  // from going back to the file system.
  if (entry.bufferID)
    return *entry.bufferID;

  // Buffer ids are 1-based, so the loop includes the count itself. The first buffer with a
  // matching identifier wins.
  for (unsigned id = 1, e = sourceMgr.getNumBuffers(); id <= e; ++id) {
    if (sourceMgr.getMemoryBuffer(id)->getBufferIdentifier() ==
        name.getValue()) {
      entry.bufferID = id;
      return id;
    }
  }

  // A missing file is tried once; its messages then print without a source
  // line.
  std::string includedFile;
  unsigned id =
      addSourceFile(sourceMgr, name.getValue(), entry.includeLoc, includedFile);
  entry.bufferID = id;
  return id;
}

llvm::SMLoc Diags::SourceMgrLocationMapper::getRecordedIncludeLoc(
    mlir::StringAttr name) const {
  auto entry = fileEntries.find(name);
  if (entry == fileEntries.end())
    return llvm::SMLoc();
  return entry->second.includeLoc;
}

// Turns a 1-based line and column into a pointer into the buffer, or an invalid SMLoc when the
// place does not exist. It may add the named file to the source manager as a side effect.
llvm::SMLoc
Diags::SourceMgrLocationMapper::convertLocToSMLoc(llvm::SourceMgr &sourceMgr,
                                                  mlir::FileLineColLoc loc) {
  unsigned line = loc.getLine(), column = loc.getColumn();
  if (line == 0 || column == 0)
    return llvm::SMLoc();

  unsigned bufferID;
  // The unknown name stands for the main buffer, which has id 1. It has to be caught before the
  // name lookup, which would otherwise try to open a file called "<unknown>".
  if (loc.getFilename().getValue() == kUnknownFileName) {
    assert(sourceMgr.getNumBuffers() != 0 &&
           "an unknown location needs a main buffer");
    bufferID = 1;
  } else {
    bufferID = getBufferIDForFile(sourceMgr, loc.getFilename());
    if (bufferID == 0)
      return llvm::SMLoc();
  }
  // The source manager checks a column by scanning the line up to it,
  // which costs a long line's length for every location; the line's start
  // and the start of the next one come from its cached line table instead.
  const char *lineStart =
      sourceMgr.FindLocForLineAndColumn(bufferID, line, 1).getPointer();
  if (!lineStart)
    return llvm::SMLoc();
  const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(bufferID);
  const char *lineEnd =
      sourceMgr.FindLocForLineAndColumn(bufferID, line + 1, 1).getPointer();
  // On the last line there is no next line to ask for, so the line runs to the end of the buffer.
  if (!lineEnd || lineEnd < lineStart)
    lineEnd = buffer->getBufferEnd();
  // The newline goes first and then a carriage return before it, so both line-ending styles leave
  // just the text. For "abc\r\n" the length drops from 5 to 3.
  if (lineEnd > lineStart && lineEnd[-1] == '\n')
    --lineEnd;
  if (lineEnd > lineStart && lineEnd[-1] == '\r')
    --lineEnd;
  // The position just past the last character is accepted, for diagnostics at the end of a line.
  // With a line of 3 characters, column 4 passes (3 > 3 is false) and column 5 is rejected.
  if (column - 1 > size_t(lineEnd - lineStart))
    return llvm::SMLoc();
  return llvm::SMLoc::getFromPointer(lineStart + column - 1);
}

void Diags::SourceMgrLocationMapper::recordIncludeLoc(mlir::StringAttr name,
                                                      llvm::SMLoc includeLoc) {
  FileEntry &entry = fileEntries[name];
  // The first recorded location wins, and nothing changes once the buffer is resolved, even to 0,
  // because the include location is handed over at the moment the file is loaded.
  if (!entry.bufferID && !entry.includeLoc.isValid())
    entry.includeLoc = includeLoc;
}

//===----------------------------------------------------------------------===//
// Diags
//===----------------------------------------------------------------------===//

Diags::Diags(llvm::SourceMgr &sourceMgr, mlir::MLIRContext *context,
             bool useMLIRDiagnostics, int32_t maxNotesPerDiagnostic,
             llvm::StringRef stripPrefix, bool suppressWarnings,
             bool warningsAsErrors, void *owner,
             AutoFixItHandler *autoFixItHandler)
    : sourceMgr(sourceMgr), context(context), owner(owner),
      locationMapper(
          std::make_unique<SourceMgrLocationMapper>(context, stripPrefix)),
      useMLIRDiagnostics(useMLIRDiagnostics),
      autoFixItHandler(autoFixItHandler),
      maxNotesPerDiagnostic(maxNotesPerDiagnostic),
      suppressWarnings(suppressWarnings), warningsAsErrors(warningsAsErrors) {}

Diags::~Diags() = default;

// Nothing is reported yet. The caller can stream more text or attach notes to the returned object,
// and the report goes out when the last object the diagnostic was moved into is destroyed.
InflightDiag Diags::emitError(mlir::Location loc, const llvm::Twine &message) {
  InflightDiag diag(loc, this, /*isWarning=*/false);
  diag.addText(message);
  return diag;
}

InflightDiag Diags::emitWarning(mlir::Location loc,
                                const llvm::Twine &message) {
  InflightDiag diag(loc, this, /*isWarning=*/true);
  diag.addText(message);
  return diag;
}

InflightDiag Diags::emitError(llvm::SMLoc loc, const llvm::Twine &message) {
  return emitError(translateLocation(loc), message);
}

InflightDiag Diags::emitWarning(llvm::SMLoc loc, const llvm::Twine &message) {
  return emitWarning(translateLocation(loc), message);
}

// Returns the id of the buffer that holds `loc`, or 0 for an invalid location or one outside the
// buffers. The spans are kept sorted by start address so that a binary search can replace a scan
// over the buffers.
unsigned Diags::findBufferContaining(llvm::SMLoc loc) const {
  const char *p = loc.getPointer();
  if (!p)
    return 0;
  // The mutex guards both bufferSpans and bufferSpansOverlap, which this const method updates.
  std::lock_guard<std::mutex> lock(bufferSpansMutex);
  auto byStart = [](const char *at, const BufferSpan &span) {
    return at < span.start;
  };
  // Buffers are indexed lazily. One span is inserted per id in increasing order, so the number of
  // spans is also the highest id indexed so far. This relies on buffers being only added to the
  // source manager: a removed or reordered buffer would leave stale spans.
  for (unsigned id = bufferSpans.size() + 1, e = sourceMgr.getNumBuffers();
       id <= e; ++id) {
    const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
    BufferSpan span{buffer->getBufferStart(), buffer->getBufferEnd(), id};
    auto next = llvm::upper_bound(bufferSpans, span.start, byStart);
    // Buffers that overlap or touch could both hold a position, where the
    // source manager answers the one it holds first: those runs ask it.
    if ((next != bufferSpans.end() && next->start <= span.end) ||
        (next != bufferSpans.begin() && std::prev(next)->end >= span.start))
      bufferSpansOverlap = true;
    bufferSpans.insert(next, span);
  }
  // The flag is not cleared here again. After one overlap, each later lookup takes the source
  // manager's own linear search.
  if (bufferSpansOverlap)
    return sourceMgr.FindBufferContainingLoc(loc);
  // The candidate is the last span that starts at or before `p`. Its end counts as inside, so that
  // an end-of-file position still finds its buffer. That inclusive end is also why touching
  // buffers are treated as overlapping above.
  auto next = llvm::upper_bound(bufferSpans, p, byStart);
  if (next == bufferSpans.begin() || p > std::prev(next)->end)
    return 0;
  return std::prev(next)->id;
}

// Moves the remembered line forward to the one that holds `p`, and returns false, leaving the memo
// untouched, when `p` is too far ahead. The caller has already checked that `p` is not before the
// remembered line and not past its buffer's end.
bool Diags::advanceLineMemo(const char *p) {
  LineMemo &memo = lineMemo;
  // A null nextLineStart means the remembered line is the buffer's last, so `p` must lie on it.
  if (!memo.nextLineStart || p < memo.nextLineStart)
    return true;
  // Past this bound the table's binary search is cheaper than the scan.
  constexpr ptrdiff_t kMaxScan = 1024;
  if (p - memo.nextLineStart > kMaxScan)
    return false;
  const char *lineStart = memo.nextLineStart;
  unsigned line = memo.line + 1;
  while (const void *newline = std::memchr(lineStart, '\n', p - lineStart)) {
    lineStart = static_cast<const char *>(newline) + 1;
    ++line;
  }
  memo.line = line;
  memo.lineStart = lineStart;
  memo.nextLineStart =
      sourceMgr.FindLocForLineAndColumn(memo.bufferID, line + 1, 1)
          .getPointer();
  return true;
}

// Converts a buffer position to a file, line and column. Positions that mostly move forward
// through one buffer are answered from the memo; others take the full lookup, which then refills
// it.
mlir::Location Diags::translateLocation(llvm::SMLoc loc) {
  const char *p = loc.getPointer();
  LineMemo &memo = lineMemo;
  // advanceLineMemo must come last in this condition: it changes the memo, and it scans memory up
  // to `p`, which is only valid once the bounds checks have placed `p` in the remembered buffer.
  if (memo.lineStart && p >= memo.lineStart && p <= memo.bufferEnd &&
      advanceLineMemo(p))
    return mlir::FileLineColLoc::get(memo.filename, memo.line,
                                     p - memo.lineStart + 1);

  unsigned bufferID = findBufferContaining(loc);
  if (bufferID == 0)
    return mlir::FileLineColLoc::get(locationMapper->getUnknownFileName(), 0,
                                     0);
  // The column is counted from the line's start, which the source manager
  // finds through its cached line table: its own column search walks back
  // over the line, which costs a long line's length for every location.
  unsigned line =
      sourceMgr.getBufferInfo(bufferID).getLineNumber(loc.getPointer());
  const char *lineStart =
      sourceMgr.FindLocForLineAndColumn(bufferID, line, 1).getPointer();
  unsigned column = loc.getPointer() - lineStart + 1;
  mlir::StringAttr filename =
      locationMapper->getFilenameFromBufferId(sourceMgr, bufferID);

  bool overlap;
  {
    // findBufferContaining has released the lock by now, so the flag it may have set is read under
    // the mutex again.
    std::lock_guard<std::mutex> lock(bufferSpansMutex);
    overlap = bufferSpansOverlap;
  }
  // Where buffers overlap, a position's buffer is not its address range's.
  if (overlap) {
    // An empty memo has a null lineStart, which makes the fast path above fail and sends each
    // later position through the full lookup.
    memo = LineMemo();
  } else {
    memo.lineStart = lineStart;
    memo.nextLineStart =
        sourceMgr.FindLocForLineAndColumn(bufferID, line + 1, 1).getPointer();
    memo.bufferEnd = sourceMgr.getMemoryBuffer(bufferID)->getBufferEnd();
    memo.bufferID = bufferID;
    memo.line = line;
    memo.filename = filename;
  }
  return mlir::FileLineColLoc::get(filename, line, column);
}

// Uses the first file location found inside `loc`. The result is invalid when there is none, when
// the file cannot be loaded, or when the line or column is out of range.
llvm::SMLoc Diags::convertLocToSMLoc(mlir::LocationAttr loc) {
  std::optional<mlir::FileLineColLoc> fileLoc = findFileLineColLoc(loc);
  if (!fileLoc)
    return llvm::SMLoc();
  return locationMapper->convertLocToSMLoc(sourceMgr, *fileLoc);
}

llvm::SMRange Diags::convertToSMRange(const SourceRange &range) const {
  llvm::SMLoc start = range.getStart(), end = range.getEnd();
  assert(start.isValid() == end.isValid() &&
         "Start and End should either both be valid or both be invalid!");
  // Only token-level ranges have their end adjusted, and only if an adjuster is set. Byte-level
  // ranges keep the end they were given.
  if (!range.isByteLevel() && end.isValid() && tokenEndAdjuster)
    tokenEndAdjuster(end);
  // LLVM's printer writes out of bounds for a reversed range.
  assert(start.getPointer() <= end.getPointer() &&
         "a range must not end before it starts");
  return llvm::SMRange(start, end);
}

void Diags::recordImportedFileIncludeLoc(mlir::LocationAttr loc,
                                         llvm::SMLoc includeLoc) {
  if (!loc || !includeLoc.isValid())
    return;
  std::optional<mlir::FileLineColLoc> fileLoc = findFileLineColLoc(loc);
  if (!fileLoc)
    return;
  // The entry is keyed by the file name exactly as the location spells it, which is also the name
  // convertLocToSMLoc later looks up.
  locationMapper->recordIncludeLoc(fileLoc->getFilename(), includeLoc);
}

std::string Diags::getCanonicalFilename(llvm::StringRef name) const {
  return locationMapper->getCanonicalFilename(name);
}

mlir::StringAttr Diags::getBufferNameIdentifier() {
  if (bufferNameIdentifier)
    return *bufferNameIdentifier;
  // The fallback is returned without being remembered, so a call made before the main buffer
  // exists does not fix the name for good.
  if (sourceMgr.getNumBuffers() == 0)
    return locationMapper->getUnknownFileName();
  bufferNameIdentifier =
      locationMapper->getFilenameFromBufferId(sourceMgr, /*bufferID=*/1);
  return *bufferNameIdentifier;
}

void Diags::printImportStack(llvm::SMLoc loc, llvm::raw_ostream &os) {
  if (!loc.isValid())
    return;
  unsigned bufferID = findBufferContaining(loc);
  assert(bufferID != 0 && "an import location must lie in a buffer");
  // Recursing before printing puts the outermost importer first. If a imports b and b imports c, a
  // problem in c gives "Imported from a" and then "Imported from b". An invalid parent location
  // ends the recursion.
  printImportStack(sourceMgr.getParentIncludeLoc(bufferID), os);
  os << "Imported from "
     << escapeControlBytes(getCanonicalFilename(
            sourceMgr.getMemoryBuffer(bufferID)->getBufferIdentifier()))
     << ":" << sourceMgr.FindLineNumber(loc, bufferID) << ":\n";
}

void Diags::emitDiagnostic(const llvm::SMDiagnostic &diag) {
  llvm::StringRef filename = diag.getFilename();
  llvm::SMDiagnostic canonical = diag;
  // The placeholder name and "-", LLVM's name for standard input, are not paths and are left
  // alone. For other names the diagnostic is rebuilt, since the file name is set through its
  // constructor.
  if (!filename.empty() && filename != kUnknownFileName && filename != "-") {
    canonical = llvm::SMDiagnostic(
        sourceMgr, diag.getLoc(), getCanonicalFilename(filename),
        diag.getLineNo(), diag.getColumnNo(), diag.getKind(), diag.getMessage(),
        diag.getLineContents(), diag.getRanges(), diag.getFixIts());
  }

  // An installed handler takes over completely: it gets the diagnostic with the canonical file
  // name, and neither the import stack nor the message is printed here.
  if (llvm::SourceMgr::DiagHandlerTy handler = sourceMgr.getDiagHandler()) {
    handler(canonical, sourceMgr.getDiagContext());
    return;
  }

  llvm::raw_ostream &os = llvm::errs();
  llvm::SMLoc includeLoc;
  // A diagnostic with a position takes its importer from its buffer. One without, for example
  // because its file could not be loaded, falls back to what was recorded under its file name.
  if (unsigned bufferID = findBufferContaining(diag.getLoc()))
    includeLoc = sourceMgr.getParentIncludeLoc(bufferID);
  else if (!filename.empty())
    includeLoc = locationMapper->getRecordedIncludeLoc(
        mlir::StringAttr::get(context, filename));
  printImportStack(includeLoc, os);
  printDiagnostic(canonical, /*progName=*/nullptr, os, /*showColors=*/true);
}

llvm::SMDiagnostic
Diags::makeBufferMessage(llvm::SMLoc loc, unsigned bufferID,
                         llvm::SourceMgr::DiagKind kind,
                         const InflightDiag::Message &message) const {
  // What `SourceMgr::GetMessage` makes, with the buffer found by the search
  // among sorted buffers: its own tries every buffer of a session in turn.
  const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(bufferID);
  const char *bufferStart = buffer->getBufferStart();
  const char *bufferEnd = buffer->getBufferEnd();
  const char *lineStart = loc.getPointer();
  // The line is found by walking outwards from the position and stopping at either line-ending
  // character, so the text shown contains neither.
  while (lineStart != bufferStart && lineStart[-1] != '\n' &&
         lineStart[-1] != '\r')
    --lineStart;
  const char *lineEnd = loc.getPointer();
  while (lineEnd != bufferEnd && *lineEnd != '\n' && *lineEnd != '\r')
    ++lineEnd;
  // The ranges are cut to the location's line, in columns from its start.
  llvm::SmallVector<std::pair<unsigned, unsigned>, 4> columnRanges;
  for (llvm::SMRange range : message.ranges) {
    // A range that lies wholly on other lines is dropped. One that crosses the line is clipped: if
    // the line covers offsets 100 to 120, a range from 95 to 110 becomes columns 0 to 10.
    if (!range.isValid() || range.Start.getPointer() > lineEnd ||
        range.End.getPointer() < lineStart)
      continue;
    const char *start = std::max(range.Start.getPointer(), lineStart);
    const char *end = std::min(range.End.getPointer(), lineEnd);
    columnRanges.emplace_back(start - lineStart, end - lineStart);
  }
  // The source manager counts columns from 1 and SMDiagnostic from 0, hence the `column - 1`
  // below.
  auto [line, column] = sourceMgr.getLineAndColumn(loc, bufferID);
  return llvm::SMDiagnostic(sourceMgr, loc, buffer->getBufferIdentifier(), line,
                            column - 1, kind, message.text,
                            llvm::StringRef(lineStart, lineEnd - lineStart),
                            columnRanges, message.fixIts);
}

llvm::SMDiagnostic Diags::makeSMDiagnostic(const InflightDiag::Message &message,
                                           llvm::SourceMgr::DiagKind kind) {
  // This can load the file that the location names, so the buffer lookup has to come after it.
  llvm::SMLoc loc = convertLocToSMLoc(message.location);
  if (loc.isValid()) {
    unsigned bufferID = findBufferContaining(loc);
    if (message.customLineText.empty())
      return bufferID ? makeBufferMessage(loc, bufferID, kind, message)
                      : sourceMgr.GetMessage(loc, kind, message.text,
                                             message.ranges, message.fixIts);
    // The custom text replaces the source line. Columns and ranges refer to the real line, so
    // column 0 is used and the ranges are left out.
    return llvm::SMDiagnostic(
        sourceMgr, loc,
        sourceMgr.getMemoryBuffer(bufferID)->getBufferIdentifier(),
        sourceMgr.FindLineNumber(loc, bufferID), /*Col=*/0, kind, message.text,
        message.customLineText, /*Ranges=*/{}, message.fixIts);
  }

  // Without a position in a buffer only the file name and the line can be
  // shown; a line or column of -1 makes LLVM print the message line alone.
  std::string filename = kUnknownFileName.str();
  int line = -1;
  std::optional<mlir::FileLineColLoc> naming = findNamingLoc(message.location);
  if (naming && !naming->getFilename().getValue().empty()) {
    filename = naming->getFilename().str();
    line = naming->getLine();
  }
  // Custom line text needs a column other than -1 to be printed, so 0 is used when there is some.
  int column = message.customLineText.empty() ? -1 : 0;
  return llvm::SMDiagnostic(sourceMgr, llvm::SMLoc(), filename, line, column,
                            kind, message.text, message.customLineText,
                            /*Ranges=*/{}, message.fixIts);
}

//===----------------------------------------------------------------------===//
// InflightDiag
//===----------------------------------------------------------------------===//

InflightDiag::InflightDiag(mlir::Location loc, Diags *diags, bool isWarning)
    : diags(diags), isWarning(isWarning) {
  // A live diagnostic holds at least one message: the first is the primary one and the rest are
  // notes. Text, ranges and fix-its go to the last message, so what is streamed after attachNote
  // belongs to that note.
  messages.push_back(Message{loc, {}, {}, {}, {}});
}

InflightDiag::InflightDiag(InflightDiag &&other) noexcept
    : messages(std::move(other.messages)), diags(other.diags),
      isWarning(other.isWarning) {
  // A null `diags` marks the source as inert. Its destructor then reports nothing, so a diagnostic
  // returned by value is reported once.
  other.messages.clear();
  other.diags = nullptr;
}

InflightDiag &InflightDiag::operator=(InflightDiag &&other) noexcept {
  if (this == &other)
    return *this;
  // The target's own diagnostic is discarded, not emitted.
  messages = std::move(other.messages);
  diags = other.diags;
  isWarning = other.isWarning;
  other.messages.clear();
  other.diags = nullptr;
  return *this;
}

InflightDiag::~InflightDiag() {
  if (diags)
    emit();
}

InflightDiag &InflightDiag::attachNote(mlir::Location loc) & {
  // On an inert diagnostic this does nothing, like the other adding methods, so `messages.back()`
  // is not reached on an empty list.
  if (diags)
    messages.push_back(Message{loc, {}, {}, {}, {}});
  return *this;
}

InflightDiag &&InflightDiag::attachNote(mlir::Location loc) && {
  attachNote(loc);
  return std::move(*this);
}

InflightDiag &InflightDiag::attachNote(llvm::SMLoc loc) {
  if (diags)
    attachNote(diags->translateLocation(loc));
  return *this;
}

void InflightDiag::addText(const llvm::Twine &text) {
  if (diags)
    messages.back().text += text.str();
}

void InflightDiag::addCustomLineText(const llvm::Twine &text) {
  if (diags)
    messages.back().customLineText += text.str();
}

/// Ranges are only printed, and so only adjusted to token ends, without MLIR
/// diagnostics.
static llvm::SMRange toMessageRange(const Diags &diags,
                                    const SourceRange &range) {
  if (diags.getUseMLIRDiagnostics())
    return llvm::SMRange(range.getStart(), range.getEnd());
  return diags.convertToSMRange(range);
}

void InflightDiag::addSourceRange(const SourceRange &range) {
  if (diags)
    messages.back().ranges.push_back(toMessageRange(*diags, range));
}

void InflightDiag::addFixIt(const FixIt &fixIt) {
  if (!diags)
    return;
  llvm::SMRange converted = toMessageRange(*diags, fixIt.getRange());
  assert(converted.isValid() && "a fix-it needs a valid range");
  messages.back().fixIts.emplace_back(converted, fixIt.getText());
}

// Folds `other` into this diagnostic: its primary message is appended to the last message here,
// and its notes follow as notes. The severity of this diagnostic stays, and that of `other` is
// dropped.
void InflightDiag::addDiag(InflightDiag &&other) {
  if (!other.diags)
    return;
  if (diags) {
    // This reference is finished with before the loop below appends notes, since growing the list
    // may move its elements.
    Message &last = messages.back();
    Message &first = other.messages.front();
    last.text += first.text;
    last.customLineText += first.customLineText;
    last.ranges.append(first.ranges.begin(), first.ranges.end());
    last.fixIts.append(first.fixIts.begin(), first.fixIts.end());
    for (Message &note : llvm::drop_begin(other.messages))
      messages.push_back(std::move(note));
  }
  // Making `other` inert keeps its destructor from reporting the same content again. When this
  // diagnostic is itself inert, the content of `other` is discarded.
  other.messages.clear();
  other.diags = nullptr;
}

mlir::Location InflightDiag::getLastLoc() const {
  assert(!messages.empty() && "an inert diagnostic has no location");
  return messages.back().location;
}

mlir::Location InflightDiag::getPrimaryLoc() const {
  assert(!messages.empty() && "an inert diagnostic has no location");
  return messages.front().location;
}

// Applies the settings in a fixed order: promotion to error, suppression, counting, the error
// limit, then output.
void InflightDiag::emit() {
  ++diags->numReported;
  // Promotion is tested first, so with both settings on a warning comes out as an error instead of
  // being suppressed. A suppressed warning still adds to numReported, but sets none of the flags
  // below.
  if (diags->getWarningsAsErrors()) {
    isWarning = false;
  } else if (isWarning && diags->getSuppressWarnings()) {
    return;
  }
  diags->diagnosticEmitted = true;
  if (!isWarning) {
    // Recorded before the limit is checked, so errors that are no longer shown still count as
    // errors of the run.
    diags->errorEmitted = true;
    ++diags->numErrorsReported;
  }
  if (!isWarning && isPastErrorLimit())
    return;

  if (diags->getUseMLIRDiagnostics()) {
    emitToMLIR();
    return;
  }
  if (AutoFixItHandler *handler = diags->getAutoFixItHandler()) {
    llvm::SourceMgr &sourceMgr = diags->getSourceMgr();
    // Fix-its are registered for the notes too, including those emitPrinted will leave out because
    // of the note limit. The diagnostic is printed afterwards in any case.
    for (const Message &message : messages) {
      for (const llvm::SMFixIt &fixIt : message.fixIts) {
        unsigned bufferID = diags->findBufferContaining(fixIt.getRange().Start);
        assert(bufferID != 0 && "a fix-it must lie in a source buffer");
        handler->registerFixIt(sourceMgr.getMemoryBuffer(bufferID), fixIt);
      }
    }
  }
  emitPrinted();
}

// Counts this error and tells whether it must stay unshown. With a limit of 2, the errors that see
// counts 0 and 1 are shown, the one that sees 2 is replaced by the limit message, and later ones
// leave no output. A limit below 1 means no limit.
bool InflightDiag::isPastErrorLimit() {
  int64_t shown = diags->errorsEmitted++;
  if (diags->errorLimit < 1 || shown < diags->errorLimit)
    return false;
  if (shown > diags->errorLimit)
    return true;
  constexpr llvm::StringLiteral text = Diags::kErrorLimitMessage;
  if (diags->getUseMLIRDiagnostics()) {
    // The temporary MLIR diagnostic reports itself when it is destroyed at the end of this
    // statement.
    mlir::emitError(messages.front().location, text);
    return true;
  }
  // One line without a place: it is about the run, not a line of source.
  diags->emitDiagnostic(llvm::SMDiagnostic(
      diags->getSourceMgr(), llvm::SMLoc(), /*FN=*/"", /*Line=*/-1,
      /*Col=*/-1, llvm::SourceMgr::DK_Error, text, /*LineStr=*/"",
      /*Ranges=*/{}, /*FixIts=*/{}));
  return true;
}

// Only text and locations are passed on; ranges and fix-its are not. Custom line text becomes a
// separate note at the location of its message.
void InflightDiag::emitToMLIR() {
  const Message &primary = messages.front();
  mlir::InFlightDiagnostic diag =
      isWarning ? mlir::emitWarning(primary.location, primary.text)
                : mlir::emitError(primary.location, primary.text);
  if (!primary.customLineText.empty())
    diag.attachNote(primary.location) << primary.customLineText;
  for (const Message &note : llvm::drop_begin(messages)) {
    diag.attachNote(note.location) << note.text;
    if (!note.customLineText.empty())
      diag.attachNote(note.location) << note.customLineText;
  }
  diag.report();
}

// Prints the primary message and then at most `limit` notes. With a limit of 2 and 4 notes, the
// loop ends at index 2, whose text gains " (2 more notes omitted.)". With a limit of 0 the primary
// message itself carries that remark. Nothing is added when no messages remain.
void InflightDiag::emitPrinted() {
  int64_t limit = diags->getMaxNotesPerDiagnostic();
  for (int64_t i = 0, e = messages.size(); i < e; ++i) {
    Message &message = messages[i];
    int64_t remaining = e - i - 1;
    if (i >= limit && remaining > 0)
      message.text +=
          (" (" + llvm::Twine(remaining) + " more notes omitted.)").str();
    llvm::SourceMgr::DiagKind kind = i != 0      ? llvm::SourceMgr::DK_Note
                                     : isWarning ? llvm::SourceMgr::DK_Warning
                                                 : llvm::SourceMgr::DK_Error;
    diags->emitDiagnostic(diags->makeSMDiagnostic(message, kind));
    if (i >= limit)
      break;
  }
}

//===----------------------------------------------------------------------===//
// Streaming into a diagnostic
//===----------------------------------------------------------------------===//

void Q::addToDiagnostic(const llvm::Twine &text, InflightDiag &diag) {
  diag.addText(text);
}

void Q::addToDiagnostic(char character, InflightDiag &diag) {
  diag.addText(llvm::Twine(character));
}

void Q::addToDiagnostic(uint64_t value, InflightDiag &diag) {
  diag.addText(llvm::Twine(value));
}

// Names are shown in single quotes, so a caller that streams one should not add its own.
void Q::addToDiagnostic(mlir::StringAttr name, InflightDiag &diag) {
  diag.addText("'");
  diag.addText(name.getValue());
  diag.addText("'");
}

void Q::addToDiagnostic(const SourceRange &range, InflightDiag &diag) {
  diag.addSourceRange(range);
}

void Q::addToDiagnostic(const FixIt &fixIt, InflightDiag &diag) {
  diag.addFixIt(FixIt(fixIt));
}
