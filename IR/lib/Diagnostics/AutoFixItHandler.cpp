//===- AutoFixItHandler.cpp - Applying and exporting fix-its --------------===//

#include "IR/Diagnostics/AutoFixItHandler.h"
#include "Support/FileUtils.h"

#include "llvm/ADT/RewriteBuffer.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/YAMLTraits.h"
#include "llvm/Support/raw_ostream.h"

#include <cassert>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace Q;

namespace {

struct YAMLReplacement {
  std::string FilePath;
  uint32_t Offset;
  uint32_t Length;
  std::string ReplacementText;
};

struct YAMLReplacements {
  std::string MainSourceFile;
  std::vector<YAMLReplacement> Replacements;
};

} // namespace

LLVM_YAML_IS_SEQUENCE_VECTOR(YAMLReplacement)

namespace llvm::yaml {
template <> struct MappingTraits<YAMLReplacement> {
  static void mapping(IO &io, YAMLReplacement &replacement) {
    io.mapRequired("FilePath", replacement.FilePath);
    io.mapRequired("Offset", replacement.Offset);
    io.mapRequired("Length", replacement.Length);
    io.mapRequired("ReplacementText", replacement.ReplacementText);
  }
};

template <> struct MappingTraits<YAMLReplacements> {
  static void mapping(IO &io, YAMLReplacements &document) {
    io.mapRequired("MainSourceFile", document.MainSourceFile);
    io.mapRequired("Replacements", document.Replacements);
  }
};
} // namespace llvm::yaml

namespace {

/// A fix-it as byte offsets into its buffer.
struct Edit {
  const llvm::SMFixIt *fixIt;
  size_t start;
  size_t end;

  bool isInsertion() const { return start == end; }
};

/// "line:column" of a byte offset, both counted from 1.
std::string formatPosition(llvm::StringRef text, size_t offset) {
  llvm::StringRef before = text.take_front(offset);
  size_t line = before.count('\n') + 1;
  size_t lineStart = before.rfind('\n');
  size_t column =
      lineStart == llvm::StringRef::npos ? offset + 1 : offset - lineStart;
  return (llvm::Twine(line) + ":" + llvm::Twine(column)).str();
}

std::string describe(llvm::StringRef text, const Edit &edit) {
  std::string replacement = edit.fixIt->getText().str();
  if (edit.isInsertion())
    return "inserting '" + replacement + "' at " +
           formatPosition(text, edit.start);
  std::string range =
      formatPosition(text, edit.start) + "-" + formatPosition(text, edit.end);
  if (replacement.empty())
    return "removing " + range;
  return "replacing " + range + " with '" + replacement + "'";
}

/// Converts the fix-its of `buffer` to offsets. Fails, naming the culprit,
/// when one does not lie within the buffer: applying or exporting it would
/// touch bytes that are not there.
ErrorOr<std::vector<Edit>> toEdits(const llvm::MemoryBuffer &buffer,
                                   llvm::ArrayRef<llvm::SMFixIt> fixIts) {
  const char *bufferStart = buffer.getBufferStart();
  const char *bufferEnd = buffer.getBufferEnd();
  if (buffer.getBufferSize() > std::numeric_limits<uint32_t>::max())
    return Error("the file is too large for fix-its");
  std::vector<Edit> edits;
  edits.reserve(fixIts.size());
  for (const llvm::SMFixIt &fixIt : fixIts) {
    llvm::SMRange fixItRange = fixIt.getRange();
    assert(fixItRange.isValid());
    const char *start = fixItRange.Start.getPointer();
    const char *end = fixItRange.End.getPointer();
    if (start < bufferStart || end > bufferEnd || start > end)
      return Error("a fix-it with the text '" + fixIt.getText() +
                   "' lies outside the file");
    edits.push_back(
        Edit{&fixIt, size_t(start - bufferStart), size_t(end - bufferStart)});
  }
  return edits;
}

/// Fails when two edits touch the same bytes, or one inserts inside the text
/// another replaces: whichever way they were combined, the result would not
/// be what either fix-it says. Insertions at the same place, and edits that
/// only meet at a boundary, are independent.
ErrorOrSuccess checkNoOverlap(llvm::StringRef text,
                              llvm::ArrayRef<Edit> edits) {
  std::vector<const Edit *> byStart;
  for (const Edit &edit : edits)
    byStart.push_back(&edit);
  // Edits come in registration order, so their addresses break ties in it.
  llvm::sort(byStart, [](const Edit *lhs, const Edit *rhs) {
    return std::tie(lhs->start, lhs) < std::tie(rhs->start, rhs);
  });

  // The replacement reaching furthest among those that start before the
  // current position.
  const Edit *furthest = nullptr;
  for (size_t i = 0, e = byStart.size(); i < e;) {
    size_t groupEnd = i;
    const Edit *replacementHere = nullptr;
    const Edit *furthestHere = nullptr;
    for (; groupEnd < e && byStart[groupEnd]->start == byStart[i]->start;
         ++groupEnd) {
      const Edit *edit = byStart[groupEnd];
      if (furthest && edit->start < furthest->end)
        return Error(describe(text, *furthest) + " overlaps " +
                     describe(text, *edit));
      if (edit->isInsertion())
        continue;
      if (replacementHere)
        return Error(describe(text, *replacementHere) + " overlaps " +
                     describe(text, *edit));
      replacementHere = edit;
      if (!furthestHere || edit->end > furthestHere->end)
        furthestHere = edit;
    }
    if (furthestHere && (!furthest || furthestHere->end > furthest->end))
      furthest = furthestHere;
    i = groupEnd;
  }
  return SuccessType();
}

/// The path to write `identifier` through: a symbolic link stays a link to
/// the edited file. Fails when the file cannot be read or no longer holds
/// what was compiled, so that edits made meanwhile are never overwritten.
ErrorOr<std::string> checkUnchangedFile(const llvm::MemoryBuffer &buffer) {
  llvm::StringRef identifier = buffer.getBufferIdentifier();
  llvm::SmallString<256> realPath;
  if (std::error_code error = llvm::sys::fs::real_path(identifier, realPath))
    return Error("cannot find '" + identifier + "': " + error.message());
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> current =
      llvm::MemoryBuffer::getFile(realPath, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!current)
    return Error("cannot read '" + identifier +
                 "': " + current.getError().message());
  if ((*current)->getBuffer() != buffer.getBuffer())
    return Error("the file changed after it was read");
  return std::string(realPath);
}

} // namespace

void AutoFixItHandler::registerFixIt(const llvm::MemoryBuffer *buffer,
                                     const llvm::SMFixIt &fixIt) {
  llvm::SmallVector<llvm::SMFixIt, 4> &fixIts = fixItsByBuffer[buffer];
  bool duplicate = llvm::any_of(fixIts, [&](const llvm::SMFixIt &kept) {
    return kept.getRange().Start == fixIt.getRange().Start &&
           kept.getRange().End == fixIt.getRange().End &&
           kept.getText() == fixIt.getText();
  });
  if (!duplicate)
    fixIts.push_back(fixIt);
}

ErrorOrSuccess AutoFixItHandler::applyFixIts() {
  assert(isApplyMode() && "applyFixIts() called in export mode");
  // The caller must not claim success while some of these files still hold
  // what the fix-its were meant to repair.
  std::vector<llvm::StringRef> unchanged;
  for (const auto &[buffer, fixIts] : fixItsByBuffer) {
    llvm::StringRef identifier = buffer->getBufferIdentifier();
    llvm::StringRef text = buffer->getBuffer();
    auto refuse = [&](const char *reason) {
      llvm::errs() << "error: fix-its for '" << identifier
                   << "' not applied: " << reason
                   << "; the file is left unchanged\n";
      unchanged.push_back(identifier);
    };

    ErrorOr<std::vector<Edit>> edits = toEdits(*buffer, fixIts);
    if (!edits) {
      refuse(edits.getError());
      continue;
    }
    if (ErrorOrSuccess checked = checkNoOverlap(text, *edits); !checked) {
      refuse(checked.getError());
      continue;
    }
    ErrorOr<std::string> path = checkUnchangedFile(*buffer);
    if (!path) {
      refuse(path.getError());
      continue;
    }

    // Offsets refer to the text as it was read; the rewrite buffer maps them
    // onto the edited text. Insertions must be recorded as insertions: as
    // empty replacements, a later one would land before an earlier one at the
    // same place, and a replacement starting there would erase them.
    llvm::RewriteBuffer rewrite;
    rewrite.Initialize(text);
    for (const Edit &edit : *edits) {
      if (edit.isInsertion())
        rewrite.InsertTextAfter(edit.start, edit.fixIt->getText());
      else
        rewrite.ReplaceText(edit.start, edit.end - edit.start,
                            edit.fixIt->getText());
    }

    ErrorOr<std::filesystem::path> written =
        writeFileUnderLock(std::filesystem::path(*path),
                           [&](llvm::raw_ostream &os) { rewrite.write(os); });
    // The file is replaced only once the edited text is written in full, so
    // a failed write leaves it as it was.
    if (!written) {
      llvm::errs() << "Error writing buffer to file: " << written.getError()
                   << "\n";
      unchanged.push_back(identifier);
    }
  }

  if (unchanged.empty())
    return SuccessType();
  std::string names;
  for (llvm::StringRef name : unchanged)
    names += (names.empty() ? "'" : ", '") + name.str() + "'";
  return Error(llvm::Twine("not every fix-it was applied; ") +
               (unchanged.size() == 1 ? "file" : "files") +
               " left unchanged: " + names);
}

ErrorOrSuccess AutoFixItHandler::exportFixIts() {
  assert(!isApplyMode() && "exportFixIts() called in apply mode");
  YAMLReplacements document;
  for (const auto &[buffer, fixIts] : fixItsByBuffer) {
    ErrorOr<std::vector<Edit>> edits = toEdits(*buffer, fixIts);
    if (!edits)
      return Error("cannot export the fix-its for '" +
                   buffer->getBufferIdentifier() + "': " + edits.getError());
    // Among fix-its at one position, the first registered comes first.
    llvm::sort(*edits, [](const Edit &lhs, const Edit &rhs) {
      return std::tie(lhs.start, lhs.fixIt) < std::tie(rhs.start, rhs.fixIt);
    });
    for (const Edit &edit : *edits)
      document.Replacements.push_back(YAMLReplacement{
          buffer->getBufferIdentifier().str(), uint32_t(edit.start),
          uint32_t(edit.end - edit.start), edit.fixIt->getText().str()});
  }

  // The lock would only give up after its retries, with a message about the
  // lock file rather than the missing folder.
  llvm::StringRef folder = llvm::sys::path::parent_path(*exportPath);
  if (!folder.empty() && !llvm::sys::fs::is_directory(folder))
    return Error("Error writing YAML file '" + *exportPath + "': no folder '" +
                 folder + "'");

  ErrorOr<std::filesystem::path> written = writeOutputFileUnderLock(
      std::filesystem::path(*exportPath), [&](llvm::raw_ostream &os) {
        llvm::yaml::Output output(os, /*Ctxt=*/nullptr, /*WrapColumn=*/70);
        output << document;
      });
  if (!written)
    return Error("Error writing YAML file '" + *exportPath +
                 "': " + written.getError());
  return SuccessType();
}
