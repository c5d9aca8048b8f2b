//===- Diags.h - Diagnostics engine and in-flight diagnostics ---*- C++ -*-===//
//
// Every source-located error, warning and note of the front end goes through
// `Diags`. A diagnostic is assembled as an `InflightDiag` and emitted when it
// is destroyed: into the MLIR context, into the automatic fix-it handler and
// then as printed source diagnostics, or printed alone. The engine also
// converts between source-manager positions and MLIR locations, loading on
// demand the files that locations name.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_COMPILER_DIAGS_H
#define SUPPORT_COMPILER_DIAGS_H

#include "IR/Diagnostics/SourceRange.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Q {

class AutoFixItHandler;
class Diags;

/// A diagnostic being assembled; emitted when destroyed. A diagnostic that was
/// moved from or merged into another one is inert and emits nothing.
class InflightDiag {
public:
  /// The primary message or a note.
  struct Message {
    mlir::Location location;
    std::string text;
    llvm::SmallVector<llvm::SMRange, 1> ranges;
    llvm::SmallVector<llvm::SMFixIt, 1> fixIts;
    /// Shown instead of the source line when not empty.
    std::string customLineText;
  };

  InflightDiag(mlir::Location loc, Diags *diags, bool isWarning);
  InflightDiag(InflightDiag &&other) noexcept;
  InflightDiag &operator=(InflightDiag &&other) noexcept;
  InflightDiag(const InflightDiag &) = delete;
  InflightDiag &operator=(const InflightDiag &) = delete;
  ~InflightDiag();

  /// Starts a note; text added later goes to it.
  InflightDiag &attachNote(mlir::Location loc) &;
  InflightDiag &&attachNote(mlir::Location loc) &&;
  InflightDiag &attachNote(llvm::SMLoc loc);

  void addText(const llvm::Twine &text);
  void addCustomLineText(const llvm::Twine &text);
  void addSourceRange(const SourceRange &range);
  void addFixIt(const FixIt &fixIt);
  /// Appends `other` to this diagnostic: its first message continues the last
  /// message here, its notes follow. `other` becomes inert.
  void addDiag(InflightDiag &&other);

  mlir::Location getLastLoc() const;
  mlir::Location getPrimaryLoc() const;

  /// Makes the diagnostic inert: it reports nothing, and nothing added later
  /// is kept. For diagnostics about a place already reported.
  void abandon() {
    messages.clear();
    diags = nullptr;
  }

  bool isInert() const { return diags == nullptr; }
  /// The engine that emits this diagnostic; null when it is inert.
  Diags *getDiags() const { return diags; }
  bool getIsWarning() const { return isWarning; }
  llvm::ArrayRef<Message> getMessages() const { return messages; }

  template <typename T> InflightDiag &operator<<(T &&value) & {
    append(std::forward<T>(value));
    return *this;
  }
  template <typename T> InflightDiag &&operator<<(T &&value) && {
    append(std::forward<T>(value));
    return std::move(*this);
  }

private:
  template <typename T> void append(T &&value);
  void emit();
  /// Whether the engine's error limit keeps this error from being shown;
  /// the first one kept back is replaced by a line saying so.
  bool isPastErrorLimit();
  void emitToMLIR();
  void emitPrinted();

  llvm::SmallVector<Message, 1> messages;
  Diags *diags;
  bool isWarning;
};

/// The diagnostics engine of one front-end run.
class Diags {
public:
  /// Moves a location from the start of a token to just past it.
  using TokenEndAdjuster = std::function<void(llvm::SMLoc &)>;

  /// Maps between source-manager buffers and the file names of MLIR
  /// locations, loading files that were never loaded.
  class SourceMgrLocationMapper {
  public:
    struct FileEntry {
      /// Engaged once the file was looked up; 0 when loading failed.
      std::optional<unsigned> bufferID;
      llvm::SMLoc includeLoc;
    };

    SourceMgrLocationMapper(mlir::MLIRContext *context,
                            llvm::StringRef stripPrefix);

    /// `name` without the strip prefix when it starts with it.
    std::string getCanonicalFilename(llvm::StringRef name) const;
    mlir::StringAttr getFilenameFromBufferId(const llvm::SourceMgr &sourceMgr,
                                             unsigned bufferID);
    unsigned getBufferIDForFile(llvm::SourceMgr &sourceMgr,
                                mlir::StringAttr name);
    llvm::SMLoc getRecordedIncludeLoc(mlir::StringAttr name) const;
    llvm::SMLoc convertLocToSMLoc(llvm::SourceMgr &sourceMgr,
                                  mlir::FileLineColLoc loc);
    /// Records where `name` was imported from, unless something is known
    /// about the file already.
    void recordIncludeLoc(mlir::StringAttr name, llvm::SMLoc includeLoc);

    mlir::StringAttr getUnknownFileName() const { return unknownFileName; }

  private:
    mlir::StringAttr unknownFileName;
    mlir::MLIRContext *context;
    std::string stripPrefix;
    llvm::DenseMap<mlir::StringAttr, FileEntry> fileEntries;
    llvm::DenseMap<unsigned, mlir::StringAttr> bufferNames;
  };

  Diags(llvm::SourceMgr &sourceMgr, mlir::MLIRContext *context,
        bool useMLIRDiagnostics, int32_t maxNotesPerDiagnostic,
        llvm::StringRef stripPrefix, bool suppressWarnings,
        bool warningsAsErrors, void *owner, AutoFixItHandler *autoFixItHandler);
  Diags(const Diags &) = delete;
  Diags &operator=(const Diags &) = delete;
  ~Diags();

  InflightDiag emitError(mlir::Location loc, const llvm::Twine &message);
  InflightDiag emitWarning(mlir::Location loc, const llvm::Twine &message);
  InflightDiag emitError(llvm::SMLoc loc, const llvm::Twine &message);
  InflightDiag emitWarning(llvm::SMLoc loc, const llvm::Twine &message);

  /// The file/line/column location of `loc`; "<unknown>":0:0 outside every
  /// buffer.
  mlir::Location translateLocation(llvm::SMLoc loc);
  /// The buffer of the source manager that holds `loc` (its end included),
  /// 0 for none: what `SourceMgr::FindBufferContainingLoc` answers, found by
  /// a search among the buffers ordered by address instead of a try of
  /// every buffer, so that a run adding a buffer per piece it parses does
  /// not pay for each earlier one.
  unsigned findBufferContaining(llvm::SMLoc loc) const;
  /// The position of the first file/line/column part of `loc`; null when
  /// there is none or it does not map.
  llvm::SMLoc convertLocToSMLoc(mlir::LocationAttr loc);
  /// The range with a token-level end moved past its token.
  llvm::SMRange convertToSMRange(const SourceRange &range) const;
  /// Remembers that the file of `loc` is imported at `includeLoc`; the first
  /// recorded import of a file wins.
  void recordImportedFileIncludeLoc(mlir::LocationAttr loc,
                                    llvm::SMLoc includeLoc);
  std::string getCanonicalFilename(llvm::StringRef name) const;
  /// The name of the main file, or "<unknown>" before any buffer is loaded.
  mlir::StringAttr getBufferNameIdentifier();

  /// Prints one "Imported from " line per import level, outermost first.
  void printImportStack(llvm::SMLoc loc, llvm::raw_ostream &os);
  /// Prints `diag` (or hands it to the source manager's handler).
  void emitDiagnostic(const llvm::SMDiagnostic &diag);

  llvm::SourceMgr &getSourceMgr() const { return sourceMgr; }
  mlir::MLIRContext *getContext() const { return context; }
  void *getOwner() const { return owner; }
  bool getUseMLIRDiagnostics() const { return useMLIRDiagnostics; }
  AutoFixItHandler *getAutoFixItHandler() const { return autoFixItHandler; }
  int32_t getMaxNotesPerDiagnostic() const { return maxNotesPerDiagnostic; }
  bool getSuppressWarnings() const { return suppressWarnings; }
  bool getWarningsAsErrors() const { return warningsAsErrors; }
  bool hadError() const { return errorEmitted; }
  bool hadDiagnostic() const { return diagnosticEmitted; }
  /// How many diagnostics were handed out to be shown, warnings that are
  /// suppressed included; never reset, so that a caller can tell whether a
  /// step of its own reported anything.
  uint64_t getNumReported() const { return numReported; }
  /// How many errors were emitted, those past the error limit included;
  /// never reset either.
  uint64_t getNumErrorsReported() const { return numErrorsReported; }
  /// For runs that parse one piece after another (REPL expressions): the
  /// next piece starts without the reports of the last.
  void clearEmittedFlags() {
    errorEmitted = false;
    diagnosticEmitted = false;
    errorsEmitted = 0;
  }
  /// The most errors shown; past it one line says that more were not shown.
  /// 0 shows every error.
  void setErrorLimit(int32_t limit) { errorLimit = limit; }
  /// That line's text.
  static constexpr llvm::StringLiteral kErrorLimitMessage =
      "too many errors emitted; the rest are not shown";

  const TokenEndAdjuster &getTokenEndAdjuster() const {
    return tokenEndAdjuster;
  }
  void setTokenEndAdjuster(TokenEndAdjuster adjuster) {
    tokenEndAdjuster = std::move(adjuster);
  }

  SourceMgrLocationMapper &getLocationMapper() { return *locationMapper; }

private:
  friend class InflightDiag;

  /// The printed form of one message of a diagnostic.
  llvm::SMDiagnostic makeSMDiagnostic(const InflightDiag::Message &message,
                                      llvm::SourceMgr::DiagKind kind);
  /// The message at `loc` in buffer `bufferID`, with the line holding it.
  llvm::SMDiagnostic
  makeBufferMessage(llvm::SMLoc loc, unsigned bufferID,
                    llvm::SourceMgr::DiagKind kind,
                    const InflightDiag::Message &message) const;

  llvm::SourceMgr &sourceMgr;
  /// The source manager's buffers by start address, for
  /// `findBufferContaining`; the source manager only ever adds buffers, so
  /// those it added since the last search join before the next one.
  struct BufferSpan {
    const char *start;
    const char *end;
    unsigned id;
  };
  mutable std::vector<BufferSpan> bufferSpans;
  mutable bool bufferSpansOverlap = false;
  mutable std::mutex bufferSpansMutex;
  /// The line of the last translated position: the front end asks for
  /// positions mostly in reading order, so the next one usually lies on
  /// this line or a few after it and needs no search of the line table.
  struct LineMemo {
    /// Null while nothing is remembered.
    const char *lineStart = nullptr;
    /// The next line's start; null on the buffer's last line.
    const char *nextLineStart = nullptr;
    /// Remembered only while no buffers overlap: a buffer added later has a
    /// higher number, so the source manager keeps answering this one.
    const char *bufferEnd = nullptr;
    unsigned bufferID = 0;
    unsigned line = 0;
    mlir::StringAttr filename;
  };
  LineMemo lineMemo;
  /// Moves `lineMemo` forward to the line holding `p`, which lies at or
  /// after its line's start in its buffer; false when `p` is too far ahead
  /// for a scan to beat the line table.
  bool advanceLineMemo(const char *p);
  mlir::MLIRContext *context;
  void *owner;
  std::unique_ptr<SourceMgrLocationMapper> locationMapper;
  TokenEndAdjuster tokenEndAdjuster;
  bool useMLIRDiagnostics;
  AutoFixItHandler *autoFixItHandler;
  std::optional<mlir::StringAttr> bufferNameIdentifier;
  bool errorEmitted = false;
  bool diagnosticEmitted = false;
  int32_t errorLimit = 0;
  int64_t errorsEmitted = 0;
  uint64_t numReported = 0;
  uint64_t numErrorsReported = 0;
  int32_t maxNotesPerDiagnostic;
  bool suppressWarnings;
  bool warningsAsErrors;
};

/// The extension point through which values are streamed into a diagnostic;
/// other components add overloads for their own types.
void addToDiagnostic(const llvm::Twine &text, InflightDiag &diag);
void addToDiagnostic(char character, InflightDiag &diag);
void addToDiagnostic(uint64_t value, InflightDiag &diag);
void addToDiagnostic(mlir::StringAttr name, InflightDiag &diag);
void addToDiagnostic(const SourceRange &range, InflightDiag &diag);
void addToDiagnostic(const FixIt &fixIt, InflightDiag &diag);

template <typename T> void InflightDiag::append(T &&value) {
  using Plain = std::remove_cvref_t<T>;
  // Unsigned integers of every width print as numbers; without this, an
  // `unsigned` would be as close to `char` as to `uint64_t`.
  if constexpr (std::is_integral_v<Plain> && std::is_unsigned_v<Plain> &&
                !std::is_same_v<Plain, bool> && !std::is_same_v<Plain, char>)
    addToDiagnostic(static_cast<uint64_t>(value), *this);
  else
    addToDiagnostic(std::forward<T>(value), *this);
}

} // namespace Q

#endif // SUPPORT_COMPILER_DIAGS_H
