//===- PassPipelineCache.cpp - Replaying a pass-manager run ---------------===//
//
// The stored value of a pipeline run is the module's bytecode after the run,
// then the diagnostics the run emitted, then the source positions the run
// started from, then the bytecode's length:
//
//   bytecode (L bytes) | tag (8) | count (8) | count records | places | L (8)
//
// a record, recursively for its notes:
//
//   severity (1) | location | message length (8) | message | 0 |
//   note count (8) | note records
//
// and a location, recursively, a kind byte and its fields:
//
//   unknown | file-line-column: file text, line (8), column (8) |
//   name: name text, child | call site: callee, caller |
//   fused: count (8), locations (the metadata is not kept: no place of a
//   diagnostic is in it) |
//   range: form (8), file text, start line (8), start column (8),
//   end line (8), end column (8) |
//   other: its printed text, replayed as a name location
//
// The key leaves source positions out, so a hit may be a run of the same
// operations at other places (lines moved by an edit, a repeated cell). The
// places are the file-line-column locations of the operations the run
// started from, in walk order, each operation's in the order its location
// holds them:
//
//   tag (8) | F | F times: length, bytes | P | P times: file, line,
//   column | N | N times: count, count steps
//
// in numbers of seven bits a byte (LEB128): each file once, each place as
// its file's index with its line and column, and each index into the P as
// its step from the index before it (zigzagged, so that a step back is
// small too; the first from zero).
//
// On a hit the stored module and diagnostics are moved to the places of the
// operations at hand, one for one; a place that stood for two places stands
// for none (the unknown location).
//
// Texts are a length (8), the bytes and a zero byte; integers are unsigned
// and little-endian. Locations are stored as fields rather than as text for
// MLIR's attribute parser, which does not survive every text. Values written
// before the tag existed hold location texts; they are not parsed, only
// recognised and computed again. Stored values are outside input: every
// length is checked before it is used, and a value that does not decode
// exactly leaves the operation untouched.
//
//===----------------------------------------------------------------------===//

#include "BROX/TransformCache/TransformCache.h"

#include "Support/CacheLog.h"
#include "ThreadDiagnosticScope.h"

#include "IR/Support/BytecodeReading.h"
#include "IR/Support/EraseNest.h"
#include "Korvo/Runtime/Chain.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/LEB128.h"

#include <limits>
#include <optional>
#include <string_view>
#include <vector>

using namespace Q;
using namespace Q::Cache;
using Korvo::AnyAsyncValueRef;
using Korvo::AsyncValueRef;
using Korvo::EncodedDiagnostic;

//===----------------------------------------------------------------------===//
// Diagnostic records
//===----------------------------------------------------------------------===//

namespace {

/// A self-contained copy: the message is rendered now, while whatever it
/// refers to still exists; `place` gives each location of the copy.
mlir::Diagnostic copyDiag(
    const mlir::Diagnostic &diagnostic,
    llvm::function_ref<mlir::Location(mlir::Location)> place =
        [](mlir::Location location) { return location; }) {
  mlir::Diagnostic copy(place(diagnostic.getLocation()),
                        diagnostic.getSeverity());
  copy << diagnostic.str();
  for (const mlir::Diagnostic &note : diagnostic.getNotes())
    copy.attachNote(place(note.getLocation())) << note.str();
  return copy;
}

void writeInteger(llvm::raw_ostream &os, uint64_t value) {
  char bytes[8];
  llvm::support::endian::write64le(bytes, value);
  os.write(bytes, sizeof(bytes));
}

void writeText(llvm::raw_ostream &os, llvm::StringRef text) {
  writeInteger(os, text.size());
  os << text;
  os.write('\0');
}

/// Marks the records as holding locations in fields; the form before it
/// began with the record count, which is never this large.
constexpr std::string_view kRecordsTag("QDIAG\x01\x00\xff", 8);

/// Deeper locations are stored as their text, and not read back.
constexpr unsigned kMaxLocationDepth = 256;

enum class LocationKind : uint8_t {
  Unknown = 0,
  FileLineCol = 1,
  Name = 2,
  CallSite = 3,
  Fused = 4,
  Text = 5,
  Range = 6,
};

/// How a range is rebuilt: from all four numbers, or from one line and two
/// columns. MLIR keeps the two apart, and a replay gives back the same one.
enum class RangeForm : uint64_t {
  Lines = 0,
  OneLine = 1,
};

/// The form that rebuilds `range` itself, if any.
std::optional<RangeForm> getRangeForm(mlir::FileLineColRange range) {
  mlir::StringAttr file = range.getFilename();
  if (mlir::FileLineColRange::get(file, range.getStartLine(),
                                  range.getStartColumn(), range.getEndLine(),
                                  range.getEndColumn()) == range)
    return RangeForm::Lines;
  if (range.getStartLine() == range.getEndLine() &&
      mlir::FileLineColRange::get(file, range.getStartLine(),
                                  range.getStartColumn(),
                                  range.getEndColumn()) == range)
    return RangeForm::OneLine;
  return std::nullopt;
}

void encodeFileLineCol(llvm::raw_ostream &os, mlir::FileLineColLoc place) {
  writeText(os, place.getFilename().getValue());
  writeInteger(os, place.getLine());
  writeInteger(os, place.getColumn());
}

void encodeLocation(llvm::raw_ostream &os, mlir::Location location,
                    unsigned depth) {
  auto kind = [&](LocationKind kind) { os.write(static_cast<char>(kind)); };
  if (depth < kMaxLocationDepth) {
    if (llvm::isa<mlir::UnknownLoc>(location))
      return kind(LocationKind::Unknown);
    if (mlir::isStrictFileLineColLoc(location)) {
      kind(LocationKind::FileLineCol);
      return encodeFileLineCol(os, llvm::cast<mlir::FileLineColLoc>(location));
    }
    if (auto name = llvm::dyn_cast<mlir::NameLoc>(location)) {
      kind(LocationKind::Name);
      writeText(os, name.getName().getValue());
      return encodeLocation(os, name.getChildLoc(), depth + 1);
    }
    if (auto call = llvm::dyn_cast<mlir::CallSiteLoc>(location)) {
      kind(LocationKind::CallSite);
      encodeLocation(os, call.getCallee(), depth + 1);
      return encodeLocation(os, call.getCaller(), depth + 1);
    }
    if (auto range = llvm::dyn_cast<mlir::FileLineColRange>(location)) {
      if (std::optional<RangeForm> form = getRangeForm(range)) {
        kind(LocationKind::Range);
        writeInteger(os, static_cast<uint64_t>(*form));
        writeText(os, range.getFilename().getValue());
        writeInteger(os, range.getStartLine());
        writeInteger(os, range.getStartColumn());
        writeInteger(os, range.getEndLine());
        writeInteger(os, range.getEndColumn());
        return;
      }
    }
    // A diagnostic is shown at the first place its location fuses; the
    // metadata (with debug information, the lexical scope) names none, so
    // the places are what is kept of it.
    if (auto fused = llvm::dyn_cast<mlir::FusedLoc>(location)) {
      kind(LocationKind::Fused);
      writeInteger(os, fused.getLocations().size());
      for (mlir::Location part : fused.getLocations())
        encodeLocation(os, part, depth + 1);
      return;
    }
  }
  std::string text;
  llvm::raw_string_ostream textStream(text);
  location.print(textStream);
  kind(LocationKind::Text);
  writeText(os, text);
}

void encodeDiagnostic(llvm::raw_ostream &os,
                      const mlir::Diagnostic &diagnostic) {
  os.write(static_cast<char>(diagnostic.getSeverity()));
  encodeLocation(os, diagnostic.getLocation(), /*depth=*/0);
  writeText(os, diagnostic.str());
  auto notes = diagnostic.getNotes();
  writeInteger(os, std::distance(notes.begin(), notes.end()));
  for (const mlir::Diagnostic &note : notes)
    encodeDiagnostic(os, note);
}

void encodeDiagnostics(llvm::raw_ostream &os,
                       llvm::ArrayRef<mlir::Diagnostic> diagnostics) {
  os << llvm::StringRef(kRecordsTag);
  writeInteger(os, diagnostics.size());
  for (const mlir::Diagnostic &diagnostic : diagnostics)
    encodeDiagnostic(os, diagnostic);
}

ErrorOr<uint64_t> readInteger(const char *&cursor, const char *end) {
  if (end - cursor < 8)
    return Error("failed to read int from cache buffer");
  uint64_t value = llvm::support::endian::read64le(cursor);
  cursor += 8;
  return value;
}

/// A text followed by its zero byte; the view includes neither the length
/// nor the zero, but the zero is known to follow it.
ErrorOr<llvm::StringRef> readText(const char *&cursor, const char *end) {
  ErrorOr<uint64_t> length = readInteger(cursor, end);
  if (!length)
    return length.takeError();
  if (*length >= uint64_t(end - cursor) || cursor[*length] != '\0')
    return Error("failed to read string from cache buffer");
  llvm::StringRef text(cursor, *length);
  cursor += *length + 1;
  return text;
}

/// The place at a line and column read from a stored value, which holds
/// them in more bits than a location has; a failed read of either fails
/// the place.
ErrorOr<mlir::FileLineColLoc> makePlace(mlir::StringAttr file,
                                        ErrorOr<uint64_t> line,
                                        ErrorOr<uint64_t> column) {
  if (!line)
    return line.takeError();
  if (!column)
    return column.takeError();
  if (*line > std::numeric_limits<unsigned>::max() ||
      *column > std::numeric_limits<unsigned>::max())
    return Error("cached location has a line or column beyond 32 bits");
  return mlir::FileLineColLoc::get(file, unsigned(*line), unsigned(*column));
}

/// A file, line and column: the file's text, the line (8), the column (8).
ErrorOr<mlir::FileLineColLoc> decodeFileLineCol(const char *&cursor,
                                                const char *end,
                                                mlir::MLIRContext *context) {
  ErrorOr<llvm::StringRef> file = readText(cursor, end);
  if (!file)
    return file.takeError();
  ErrorOr<uint64_t> line = readInteger(cursor, end);
  ErrorOr<uint64_t> column = readInteger(cursor, end);
  return makePlace(mlir::StringAttr::get(context, *file), std::move(line),
                   std::move(column));
}

ErrorOr<mlir::LocationAttr> decodeLocation(const char *&cursor, const char *end,
                                           mlir::MLIRContext *context,
                                           unsigned depth) {
  if (cursor == end)
    return Error("failed to read location from cache buffer");
  if (depth >= kMaxLocationDepth)
    return Error("cached location is nested too deeply");
  auto kind = static_cast<LocationKind>(*cursor++);
  switch (kind) {
  case LocationKind::Unknown:
    return mlir::LocationAttr(mlir::UnknownLoc::get(context));
  case LocationKind::FileLineCol: {
    ErrorOr<mlir::FileLineColLoc> place =
        decodeFileLineCol(cursor, end, context);
    if (!place)
      return place.takeError();
    return mlir::LocationAttr(*place);
  }
  case LocationKind::Name: {
    ErrorOr<llvm::StringRef> name = readText(cursor, end);
    if (!name)
      return name.takeError();
    ErrorOr<mlir::LocationAttr> child =
        decodeLocation(cursor, end, context, depth + 1);
    if (!child)
      return child.takeError();
    return mlir::LocationAttr(
        mlir::NameLoc::get(mlir::StringAttr::get(context, *name), *child));
  }
  case LocationKind::CallSite: {
    ErrorOr<mlir::LocationAttr> callee =
        decodeLocation(cursor, end, context, depth + 1);
    if (!callee)
      return callee.takeError();
    ErrorOr<mlir::LocationAttr> caller =
        decodeLocation(cursor, end, context, depth + 1);
    if (!caller)
      return caller.takeError();
    return mlir::LocationAttr(mlir::CallSiteLoc::get(*callee, *caller));
  }
  case LocationKind::Fused: {
    ErrorOr<uint64_t> count = readInteger(cursor, end);
    if (!count)
      return count.takeError();
    // The count is outside input: nothing is reserved for it.
    llvm::SmallVector<mlir::Location> parts;
    for (uint64_t i = 0; i < *count; ++i) {
      ErrorOr<mlir::LocationAttr> part =
          decodeLocation(cursor, end, context, depth + 1);
      if (!part)
        return part.takeError();
      parts.push_back(*part);
    }
    // Built as stored: FusedLoc::get would merge and drop parts.
    return mlir::LocationAttr(
        mlir::FusedLoc::get(context, parts, mlir::Attribute()));
  }
  case LocationKind::Range: {
    ErrorOr<uint64_t> form = readInteger(cursor, end);
    if (!form)
      return form.takeError();
    if (*form != static_cast<uint64_t>(RangeForm::Lines) &&
        *form != static_cast<uint64_t>(RangeForm::OneLine))
      return Error("invalid range form in cached diagnostic");
    ErrorOr<llvm::StringRef> file = readText(cursor, end);
    if (!file)
      return file.takeError();
    unsigned numbers[4];
    for (unsigned &number : numbers) {
      ErrorOr<uint64_t> value = readInteger(cursor, end);
      if (!value)
        return value.takeError();
      if (*value > std::numeric_limits<unsigned>::max())
        return Error("cached location has a line or column beyond 32 bits");
      number = unsigned(*value);
    }
    mlir::StringAttr name = mlir::StringAttr::get(context, *file);
    if (*form == static_cast<uint64_t>(RangeForm::OneLine)) {
      if (numbers[0] != numbers[2])
        return Error("cached one-line range spans lines");
      return mlir::LocationAttr(mlir::FileLineColRange::get(
          name, numbers[0], numbers[1], numbers[3]));
    }
    return mlir::LocationAttr(mlir::FileLineColRange::get(
        name, numbers[0], numbers[1], numbers[2], numbers[3]));
  }
  case LocationKind::Text: {
    ErrorOr<llvm::StringRef> text = readText(cursor, end);
    if (!text)
      return text.takeError();
    return mlir::LocationAttr(
        mlir::NameLoc::get(mlir::StringAttr::get(context, *text)));
  }
  }
  return Error("invalid location kind in cached diagnostic");
}

/// One record; notes may not have notes of their own.
ErrorOr<mlir::Diagnostic> decodeDiagnostic(const char *&cursor, const char *end,
                                           mlir::MLIRContext *context,
                                           bool isNote) {
  if (cursor == end)
    return Error("failed to read diagnostic from cache buffer");
  auto severity = static_cast<mlir::DiagnosticSeverity>(*cursor++);
  if (severity != mlir::DiagnosticSeverity::Note &&
      severity != mlir::DiagnosticSeverity::Warning &&
      severity != mlir::DiagnosticSeverity::Error &&
      severity != mlir::DiagnosticSeverity::Remark)
    return Error("invalid severity in cached diagnostic");

  ErrorOr<mlir::LocationAttr> location =
      decodeLocation(cursor, end, context, /*depth=*/0);
  if (!location)
    return location.takeError();

  mlir::Diagnostic diagnostic(*location, severity);
  ErrorOr<llvm::StringRef> message = readText(cursor, end);
  if (!message)
    return message.takeError();
  diagnostic << *message;

  ErrorOr<uint64_t> numNotes = readInteger(cursor, end);
  if (!numNotes)
    return numNotes.takeError();
  if (*numNotes != 0 && (isNote || severity == mlir::DiagnosticSeverity::Note))
    return Error("cached note has notes of its own");
  for (uint64_t i = 0; i < *numNotes; ++i) {
    ErrorOr<mlir::Diagnostic> note =
        decodeDiagnostic(cursor, end, context, /*isNote=*/true);
    if (!note)
      return note.takeError();
    diagnostic.attachNote(note->getLocation()) << note->str();
  }
  return diagnostic;
}

ErrorOrSuccess decodeDiagnostics(const char *&cursor, const char *end,
                                 mlir::MLIRContext *context,
                                 std::vector<mlir::Diagnostic> &out) {
  if (uint64_t(end - cursor) < kRecordsTag.size() ||
      std::string_view(cursor, kRecordsTag.size()) != kRecordsTag)
    return Error("cached value holds its diagnostics in an older form");
  cursor += kRecordsTag.size();
  ErrorOr<uint64_t> count = readInteger(cursor, end);
  if (!count)
    return count.takeError();
  // The count is outside input: nothing is reserved for it.
  for (uint64_t i = 0; i < *count; ++i) {
    ErrorOr<mlir::Diagnostic> diagnostic =
        decodeDiagnostic(cursor, end, context, /*isNote=*/false);
    if (!diagnostic)
      return diagnostic.takeError();
    out.push_back(diagnostic.takeValue());
  }
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// Source positions
//===----------------------------------------------------------------------===//

/// The second form of the places (above): the first spent 8 bytes on each
/// number and wrote a file's name with each of its places, three times the
/// bytecode for a long function.
constexpr std::string_view kPlacesTag("QPLACE\x02\xff", 8);

/// The file-line-column locations of `op` and every operation in it, in
/// walk order, each operation's as its location holds them.
struct Places {
  std::vector<mlir::FileLineColLoc> distinct;
  /// Per operation: how many places it has, then their indices.
  std::vector<uint32_t> counts;
  std::vector<uint32_t> indices;
};

Places collectPlaces(mlir::Operation *op) {
  Places places;
  llvm::DenseMap<mlir::Attribute, uint32_t> numbers;
  llvm::SmallVector<mlir::FileLineColLoc, 4> found;
  op->walk([&](mlir::Operation *nested) {
    found.clear();
    Cache::Detail::appendFileLineColLocations(nested->getLoc(), found);
    for (mlir::FileLineColLoc place : found) {
      auto [entry, added] = numbers.try_emplace(
          place, static_cast<uint32_t>(places.distinct.size()));
      if (added)
        places.distinct.push_back(place);
      places.indices.push_back(entry->second);
    }
    places.counts.push_back(static_cast<uint32_t>(found.size()));
  });
  return places;
}

void writeNumber(llvm::raw_ostream &os, uint64_t value) {
  llvm::encodeULEB128(value, os);
}

/// An index as its step from the index before: zigzagged, so that a step
/// back stays small too.
uint64_t stepTo(uint32_t index, uint32_t previous) {
  int64_t step = int64_t(index) - int64_t(previous);
  return (uint64_t(step) << 1) ^ uint64_t(step >> 63);
}

void encodePlaces(llvm::raw_ostream &os, const Places &places) {
  os << llvm::StringRef(kPlacesTag);
  llvm::DenseMap<mlir::StringAttr, uint32_t> fileNumbers;
  llvm::SmallVector<mlir::StringAttr> files;
  std::vector<uint32_t> fileOf;
  fileOf.reserve(places.distinct.size());
  for (mlir::FileLineColLoc place : places.distinct) {
    auto [entry, added] = fileNumbers.try_emplace(
        place.getFilename(), static_cast<uint32_t>(files.size()));
    if (added)
      files.push_back(place.getFilename());
    fileOf.push_back(entry->second);
  }
  writeNumber(os, files.size());
  for (mlir::StringAttr file : files) {
    writeNumber(os, file.size());
    os << file.getValue();
  }
  writeNumber(os, places.distinct.size());
  for (size_t i = 0; i < places.distinct.size(); ++i) {
    writeNumber(os, fileOf[i]);
    writeNumber(os, places.distinct[i].getLine());
    writeNumber(os, places.distinct[i].getColumn());
  }
  writeNumber(os, places.counts.size());
  size_t next = 0;
  uint32_t previous = 0;
  for (uint32_t count : places.counts) {
    writeNumber(os, count);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t index = places.indices[next++];
      writeNumber(os, stepTo(index, previous));
      previous = index;
    }
  }
}

ErrorOr<uint64_t> readNumber(const char *&cursor, const char *end) {
  unsigned length = 0;
  const char *error = nullptr;
  uint64_t value =
      llvm::decodeULEB128(reinterpret_cast<const uint8_t *>(cursor), &length,
                          reinterpret_cast<const uint8_t *>(end), &error);
  if (error)
    return Error("failed to read a place from cache buffer");
  cursor += length;
  return value;
}

/// A number read as one of a table of `size` entries.
ErrorOr<uint32_t> readIndex(const char *&cursor, const char *end, size_t size) {
  ErrorOr<uint64_t> number = readNumber(cursor, end);
  if (!number)
    return number.takeError();
  if (*number >= size)
    return Error("cached place refers past the places");
  return static_cast<uint32_t>(*number);
}

ErrorOr<Places> decodePlaces(const char *&cursor, const char *end,
                             mlir::MLIRContext *context) {
  if (uint64_t(end - cursor) < kPlacesTag.size() ||
      std::string_view(cursor, kPlacesTag.size()) != kPlacesTag)
    return Error("cached value does not hold its source positions");
  cursor += kPlacesTag.size();
  // The counts are outside input: nothing is reserved for them.
  ErrorOr<uint64_t> numFiles = readNumber(cursor, end);
  if (!numFiles)
    return numFiles.takeError();
  llvm::SmallVector<mlir::StringAttr> files;
  for (uint64_t i = 0; i < *numFiles; ++i) {
    ErrorOr<uint64_t> length = readNumber(cursor, end);
    if (!length)
      return length.takeError();
    if (*length > uint64_t(end - cursor))
      return Error("failed to read string from cache buffer");
    files.push_back(mlir::StringAttr::get(
        context, llvm::StringRef(cursor, static_cast<size_t>(*length))));
    cursor += *length;
  }
  Places places;
  ErrorOr<uint64_t> distinct = readNumber(cursor, end);
  if (!distinct)
    return distinct.takeError();
  for (uint64_t i = 0; i < *distinct; ++i) {
    ErrorOr<uint32_t> file = readIndex(cursor, end, files.size());
    if (!file)
      return file.takeError();
    ErrorOr<uint64_t> line = readNumber(cursor, end);
    ErrorOr<uint64_t> column = readNumber(cursor, end);
    ErrorOr<mlir::FileLineColLoc> place =
        makePlace(files[*file], std::move(line), std::move(column));
    if (!place)
      return place.takeError();
    places.distinct.push_back(*place);
  }
  ErrorOr<uint64_t> operations = readNumber(cursor, end);
  if (!operations)
    return operations.takeError();
  uint32_t previous = 0;
  for (uint64_t i = 0; i < *operations; ++i) {
    ErrorOr<uint64_t> count = readNumber(cursor, end);
    if (!count)
      return count.takeError();
    if (*count > std::numeric_limits<uint32_t>::max())
      return Error("cached place count is beyond 32 bits");
    places.counts.push_back(static_cast<uint32_t>(*count));
    for (uint64_t j = 0; j < *count; ++j) {
      ErrorOr<uint64_t> step = readNumber(cursor, end);
      if (!step)
        return step.takeError();
      int64_t delta = int64_t(*step >> 1) ^ -int64_t(*step & 1);
      // Checked before it is added, so that no sum can overflow.
      if (delta < -int64_t(previous) ||
          delta >= int64_t(places.distinct.size()) - int64_t(previous))
        return Error("cached place refers past the places");
      previous = static_cast<uint32_t>(int64_t(previous) + delta);
      places.indices.push_back(previous);
    }
  }
  return places;
}

/// What each stored place becomes at the places of the operations at hand:
/// empty when every place stays; a place that became two becomes unknown.
/// The operations are the same ones (the keys matched), but a stored value
/// that does not pair up one for one moves nothing.
llvm::DenseMap<mlir::Attribute, mlir::Attribute>
pairPlaces(const Places &stored, const Places &current) {
  llvm::DenseMap<mlir::Attribute, mlir::Attribute> moved;
  if (stored.counts != current.counts ||
      stored.indices.size() != current.indices.size())
    return moved;
  bool changed = false;
  for (size_t i = 0; i < stored.indices.size(); ++i)
    if (stored.distinct[stored.indices[i]] !=
        current.distinct[current.indices[i]]) {
      changed = true;
      break;
    }
  if (!changed)
    return moved;
  mlir::Attribute unknown =
      mlir::UnknownLoc::get(stored.distinct.front().getContext());
  for (size_t i = 0; i < stored.indices.size(); ++i) {
    mlir::Attribute from = stored.distinct[stored.indices[i]];
    mlir::Attribute to = current.distinct[current.indices[i]];
    auto [entry, added] = moved.try_emplace(from, to);
    if (!added && entry->second != to)
      entry->second = unknown;
  }
  return moved;
}

//===----------------------------------------------------------------------===//
// Compute and apply
//===----------------------------------------------------------------------===//

/// A location fused from one location, without metadata, says no more than
/// that location.
mlir::Location unwrapSingleFusedLocation(mlir::Location location) {
  while (auto fused = llvm::dyn_cast<mlir::FusedLoc>(location)) {
    if (fused.getLocations().size() != 1 || fused.getMetadata())
      break;
    location = fused.getLocations().front();
  }
  return location;
}

EncodedDiagnostic diagnosticAt(mlir::Operation *op, Error message) {
  return Korvo::getMLIRDiagnostic(std::move(message), op->getLoc());
}

/// Runs the pipeline once `dependency` is ready and writes the stored value:
/// the bytecode, the diagnostics the run emitted, the bytecode's length.
AnyAsyncValueRef
runPipeline(mlir::Operation *op, mlir::PassManager &pm,
            const std::function<void(mlir::Operation *)> &beforeRun,
            RCRef<WriteableBuffer> value, AnyAsyncValueRef dependency) {
  auto done = AsyncValueRef<Korvo::Chain>::allocate(dependency.getCPUDevice());
  std::move(dependency)
      .andThenSync([op, &pm, beforeRun, value = std::move(value),
                    done = done.copy()](AnyAsyncValueRef dependency) mutable {
        if (beforeRun)
          beforeRun(op);
        if (Cache::Detail::forwardError(done, dependency))
          return;
        Places places = collectPlaces(op);

        // Recorded while they are shown as usual: the handler reports them as
        // not handled.
        std::vector<mlir::Diagnostic> diagnostics;
        {
          Cache::Detail::ThreadDiagnosticScope capture(
              op->getContext(), [&](mlir::Diagnostic &diagnostic) {
                diagnostics.push_back(copyDiag(diagnostic));
                return false;
              });
          if (mlir::failed(pm.run(op))) {
            std::move(done).setToError(
                diagnosticAt(op, Error("compilation failed")));
            return;
          }
        }

        Cache::Detail::mapLocations(op, unwrapSingleFusedLocation);
        if (mlir::failed(mlir::writeBytecodeToFile(
                op, *value,
                mlir::BytecodeWriterConfig(
                    Cache::Detail::kBytecodeProducer)))) {
          std::move(done).setToError(
              diagnosticAt(op, Error("failed to write bytecode file")));
          return;
        }
        uint64_t bytecodeSize = value->tell();
        encodeDiagnostics(*value, diagnostics);
        encodePlaces(*value, places);
        writeInteger(*value, bytecodeSize);
        Cache::Detail::setAvailable(std::move(done));
      });
  return done;
}

} // namespace

ErrorOrSuccess Q::Cache::Detail::applyStoredPipelineValue(mlir::Operation *op,
                                                          const Buffer &value) {
  mlir::MLIRContext *context = op->getContext();
  llvm::StringRef bytes = value.getBuffer();
  if (bytes.size() < 8)
    return Error("cached value is too short to hold its length");
  const char *end = bytes.end() - 8;
  uint64_t bytecodeSize = llvm::support::endian::read64le(end);
  if (bytecodeSize > bytes.size() - 8)
    return Error("cached value is shorter than its bytecode length");

  std::vector<mlir::Diagnostic> diagnostics;
  Places storedPlaces;
  mlir::OwningOpRef<mlir::Operation *> read;
  {
    // Problems of the stored value are the cache's, not the user's: the
    // parsers report them only to the log.
    Cache::Detail::ThreadDiagnosticScope quiet(
        context, [](mlir::Diagnostic &diagnostic) {
          cacheLog("fs") << "cachedTransform: reading a cached value: "
                         << diagnostic.str() << "\n";
          return true;
        });
    const char *cursor = bytes.data() + bytecodeSize;
    ErrorOrSuccess decoded =
        decodeDiagnostics(cursor, end, context, diagnostics);
    if (!decoded)
      return decoded;
    ErrorOr<Places> places = decodePlaces(cursor, end, context);
    if (!places)
      return places.takeError();
    storedPlaces = places.takeValue();
    if (cursor != end)
      return Error("cached value has bytes after its diagnostics");
    read = readOpFromBytecodeFile(
        llvm::MemoryBufferRef(bytes.take_front(bytecodeSize),
                              "cached transform"),
        mlir::ParserConfig(context, /*verifyAfterParse=*/false));
    if (!read)
      return Error("cached bytecode does not hold exactly one operation");
  }

  // The run's places against those of the operations at hand, taken before
  // the stored body replaces theirs.
  llvm::DenseMap<mlir::Attribute, mlir::Attribute> moved =
      pairPlaces(storedPlaces, collectPlaces(op));
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](mlir::FileLineColRange place) -> std::optional<mlir::Attribute> {
        auto found = moved.find(place);
        if (found == moved.end())
          return std::nullopt;
        return found->second;
      });
  auto moveLocation = [&](mlir::Location location) {
    return llvm::cast<mlir::LocationAttr>(
        replacer.replace(mlir::LocationAttr(location)));
  };

  for (mlir::Diagnostic &diagnostic : diagnostics)
    context->getDiagEngine().emit(moved.empty()
                                      ? std::move(diagnostic)
                                      : copyDiag(diagnostic, moveLocation));
  mlir::Operation *stored = read.get();
  unsigned numRegions = std::min(op->getNumRegions(), stored->getNumRegions());
  // The body it replaces goes innermost first: taking the stored body over
  // it would destroy it level by level, each dropping everything below.
  for (unsigned i = 0; i < numRegions; ++i) {
    Q::clearNest(op->getRegion(i));
    op->getRegion(i).takeBody(stored->getRegion(i));
  }
  op->setAttrs(stored->getAttrDictionary());
  if (!moved.empty())
    replacer.recursivelyReplaceElementsIn(op, /*replaceAttrs=*/true,
                                          /*replaceLocs=*/true,
                                          /*replaceTypes=*/false);
  return SuccessType();
}

AnyAsyncValueRef Q::Cache::cachedTransform(
    mlir::Operation *op, RCRef<BlobCache<TransformCacheKey>> cache,
    AnyAsyncValueRef dependency, mlir::PassManager &pm,
    const std::function<void(mlir::Operation *)> &beforeRun,
    const std::function<void(mlir::Operation *)> &beforeApply) {
  Korvo::CompactCPUDevicePtr device = dependency.getCPUDevice();
  auto key = RCRef<WriteableBuffer>::create();
  pm.printAsTextualPipeline(*key);
  if (mlir::failed(writeOperationToCacheKey(op, key)))
    return AnyAsyncValueRef::createError(
        device, diagnosticAt(op, Error("failed to write bytecode file")));

  return cachedTransform(
      op, std::move(cache), std::move(dependency), std::move(key),
      [&pm, beforeRun](mlir::Operation *op, RCRef<WriteableBuffer> value,
                       AnyAsyncValueRef dependency) {
        return runPipeline(op, pm, beforeRun, std::move(value),
                           std::move(dependency));
      },
      [device, beforeApply](mlir::Operation *op,
                            RCRef<Buffer> value) -> AnyAsyncValueRef {
        if (beforeApply)
          beforeApply(op);
        ErrorOrSuccess applied =
            Cache::Detail::applyStoredPipelineValue(op, *value);
        if (!applied)
          return AnyAsyncValueRef::createError(
              device, diagnosticAt(op, applied.takeError()));
        return AsyncValueRef<ErrorOrSuccess>::createReady(device);
      });
}
