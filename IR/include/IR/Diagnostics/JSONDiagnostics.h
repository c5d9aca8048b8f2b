//===- JSONDiagnostics.h - Diagnostics as JSON records ----------*- C++ -*-===//
//
// With "--diagnostic-format json" every diagnostic is written as one JSON
// object per line, so that editors and other tools can read positions, ranges
// and fix-its. Notes are records of their own, written after the diagnostic
// they belong to.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_COMPILER_JSONDIAGNOSTICS_H
#define SUPPORT_COMPILER_JSONDIAGNOSTICS_H

#include "llvm/Support/JSON.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Q::json {

enum class DiagnosticKind { Note = 0, Warning = 1, Error = 2 };

struct DiagnosticLocation {
  int64_t line;
  int64_t column;
};

struct DiagnosticRange {
  int64_t start;
  int64_t end;
};

struct FixIt {
  std::string text;
  DiagnosticLocation start;
  DiagnosticLocation end;
};

struct SourceDiagnostic {
  std::string file;
  /// The source line, without its line end.
  std::string text;
  /// The line counts from 1, the column from 0.
  DiagnosticLocation location;
  /// Byte offsets within the source line, the end exclusive.
  std::vector<DiagnosticRange> ranges;
  /// Lines and columns both count from 1.
  std::vector<FixIt> fixIts;
};

struct Diagnostic {
  DiagnosticKind kind;
  std::string message;
  std::optional<SourceDiagnostic> diagnostic;
};

llvm::json::Value toJSON(DiagnosticKind kind);
llvm::json::Value toJSON(const DiagnosticLocation &location);
llvm::json::Value toJSON(const DiagnosticRange &range);
llvm::json::Value toJSON(const FixIt &fixIt);
llvm::json::Value toJSON(const SourceDiagnostic &diagnostic);
llvm::json::Value toJSON(const Diagnostic &diagnostic);

/// The record of a source-manager diagnostic.
Diagnostic toDiagnostic(const llvm::SMDiagnostic &diag);

/// Writes the record on one line, without blanks, followed by a line feed.
void writeDiagnostic(llvm::raw_ostream &os, const Diagnostic &diagnostic);

/// The source-manager handler of the JSON format: one record per diagnostic
/// on the standard error stream.
void JSONDiagHandler(const llvm::SMDiagnostic &diag, void *context);

} // namespace Q::json

#endif // SUPPORT_COMPILER_JSONDIAGNOSTICS_H
