//===- EmitCommand.cpp - Diagnostics from a script ------------------------===//
//
// Loads one source file and runs a script of diagnostics against it, one
// command per line:
//
//   error LOC TEXT | warning LOC TEXT   start a diagnostic (emitting the last)
//   note LOC TEXT                       attach a note
//   text TEXT | custom TEXT             append text or custom line text
//   range LOC LOC | byte-range LOC LOC  highlight a range
//   remove LOC | remove-range LOC LOC   fix-its that delete
//   replace LOC TEXT                    fix-it that replaces a token
//   insert-before LOC TEXT | insert-after LOC TEXT
//   fixit LOC LOC TEXT                  fix-it that replaces a byte range
//   import LOC LOC                      the file of the first location is
//                                       imported at the second
//   remark LOC TEXT                     a remark straight from the source
//                                       manager
//   emit                                emit the current diagnostic
//
// LOC is LINE:COLUMN in the source file, or an MLIR location "loc(...)".
// TEXT is the rest of the line; \n, \t, \s, \\ stand for a line feed, a tab,
// a blank and a backslash. Lines starting with '#' are comments.
//
//===----------------------------------------------------------------------===//

#include "DiagTest.h"

#include "IR/Diagnostics/AutoFixItHandler.h"
#include "IR/Diagnostics/Diags.h"
#include "IR/Driver/DiagnosticFormat.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>
#include <string>
#include <vector>

using namespace llvm;

namespace {

// Reads a source and a script, then replays the script line by line as calls on Q::Diags.
// runEmitCommand sets up the source manager, the optional fix-it handler and the Diags object, and
// ScriptRunner drives them, holding at most one diagnostic in flight that later commands extend.
// Script mistakes stop the run with status 2. Only after the script has ended, and its last
// diagnostic with it, are the flags printed and the fix-its applied or exported. The exit status
// then tells whether an error was emitted.
cl::OptionCategory category("kelvo-diag-test emit");

cl::opt<std::string> sourcePath(cl::Positional, cl::Required,
                                cl::desc("<source>"), cl::cat(category));
cl::opt<std::string> scriptPath(cl::Positional, cl::Required,
                                cl::desc("<script>"), cl::cat(category));
cl::opt<int> maxNotes("max-notes", cl::init(10),
                      cl::desc("Notes printed per diagnostic"),
                      cl::cat(category));
cl::opt<std::string> stripPrefix("strip-prefix",
                                 cl::desc("Prefix removed from file names"),
                                 cl::cat(category));
cl::opt<bool> suppressWarnings("suppress-warnings", cl::cat(category));
cl::opt<bool> warningsAsErrors("warnings-as-errors", cl::cat(category));
cl::opt<bool> useMLIR("mlir", cl::desc("Send diagnostics to MLIR"),
                      cl::cat(category));
cl::opt<bool> useJSON("json", cl::desc("Write diagnostics as JSON"),
                      cl::cat(category));
cl::opt<bool> applyFixIts("fixit", cl::desc("Apply the fix-its in place"),
                          cl::cat(category));
cl::opt<std::string> exportFixIts("export-fixit",
                                  cl::desc("Export the fix-its to a file"),
                                  cl::cat(category));
cl::opt<bool> noAdjuster("no-token-end-adjuster",
                         cl::desc("Leave token-level ends where they are"),
                         cl::cat(category));
cl::opt<bool> printFlags("print-flags",
                         cl::desc("Print whether errors were emitted"),
                         cl::cat(category));
cl::list<std::string> includeDirs("I", cl::Prefix,
                                  cl::desc("Folder of imported files"),
                                  cl::cat(category));

/// Identifiers and numbers are one token, a quoted string up to its closing
/// quote, anything else a single character.
void skipToken(SMLoc &loc) {
  // Starts wherever `loc` points, so a position inside a word takes only the rest of it: from the
  // `o` after `f` in `foo_1(`, it moves four characters to the `(`.
  const char *p = loc.getPointer();
  // At the end of the buffer there is no token to skip, and stepping on would leave the buffer.
  if (*p == '\0')
    return;
  if (isAlnum(*p) || *p == '_') {
    while (isAlnum(*p) || *p == '_')
      ++p;
  } else if (*p == '"') {
    ++p;
    // A string left open ends at its line feed, so a missing quote cannot carry the position into
    // the next line. A backslash has no special meaning here.
    while (*p && *p != '"' && *p != '\n')
      ++p;
    if (*p == '"')
      ++p;
  } else {
    ++p;
  }
  loc = SMLoc::getFromPointer(p);
}

std::string unescape(StringRef text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      result += text[i];
      continue;
    }
    switch (text[++i]) {
    case 'n':
      result += '\n';
      break;
    case 't':
      result += '\t';
      break;
    case 's':
      result += ' ';
      break;
    // Any other escaped character stands for itself, which is also how `\\` becomes one backslash:
    // `a\sb\\n` gives `a b\n`, with the last two characters a backslash and an `n`.
    default:
      result += text[i];
      break;
    }
  }
  return result;
}

// One script location, in one of two forms: when `mlirLoc` is set, `smLoc` is left invalid;
// otherwise `smLoc` is a valid position in the source file.
struct Loc {
  SMLoc smLoc;
  std::optional<mlir::Location> mlirLoc;
};

// Executes the script against a Diags object it only refers to, so that object, its source manager
// and the context must outlive the runner.
class ScriptRunner {
public:
  ScriptRunner(Q::Diags &diags, mlir::MLIRContext &context)
      : diags(diags), sourceMgr(diags.getSourceMgr()), context(context) {}

  bool run(StringRef script) {
    SmallVector<StringRef> lines;
    script.split(lines, '\n');
    for (StringRef line : lines) {
      // Blank lines and comments are counted too, so that the number in a failure message matches
      // the script file.
      ++lineNumber;
      line = line.rtrim("\r");
      if (line.trim().empty() || line.ltrim().starts_with("#"))
        continue;
      // Only leading blanks are cut; trailing ones stay and become part of the TEXT.
      if (!runLine(line.ltrim()))
        return false;
    }
    // The runner outlives this call, so the last diagnostic must be ended here, before the caller
    // reads the error flags or handles the fix-its.
    current.reset();
    return true;
  }

private:
  // Returns false in every case, so a command can report and fail in one `return`.
  bool fail(const Twine &message) {
    errs() << "kelvo-diag-test: " << scriptPath << ":" << lineNumber << ": "
           << message << "\n";
    return false;
  }

  // Takes one location off the front of `rest` and leaves the remaining arguments there, so calls
  // can be chained. On failure the message has already been printed.
  std::optional<Loc> parseLoc(StringRef &rest) {
    rest = rest.ltrim(' ');
    if (rest.starts_with("loc(")) {
      // Finds the parenthesis that closes the location. In `loc("a(b":3:5) 1:2` the quoted `(` is
      // not counted, so the depth goes from 1 to 0 at the `)` after the 5. Nested locations such
      // as callsites raise the depth further.
      size_t depth = 0, end = 0;
      bool quoted = false;
      for (; end < rest.size(); ++end) {
        char c = rest[end];
        if (quoted) {
          if (c == '\\')
            ++end;
          else if (c == '"')
            quoted = false;
        } else if (c == '"') {
          quoted = true;
        } else if (c == '(') {
          ++depth;
        } else if (c == ')' && --depth == 0) {
          break;
        }
      }
      if (end == rest.size()) {
        fail("unterminated location");
        return std::nullopt;
      }
      StringRef text = rest.take_front(end + 1);
      rest = rest.drop_front(end + 1);
      // A text that does not parse gives a null attribute, which this cast passes through to the
      // check below.
      auto attr = dyn_cast_if_present<mlir::LocationAttr>(
          mlir::parseAttribute(text, &context));
      if (!attr) {
        fail("invalid location '" + text + "'");
        return std::nullopt;
      }
      return Loc{SMLoc(), mlir::Location(attr)};
    }

    // The split also removes the blank: `12:5 12:9 x` gives the word `12:5` and leaves `12:9 x`
    // for the next call.
    auto [word, remaining] = rest.split(' ');
    rest = remaining;
    auto [lineText, columnText] = word.split(':');
    unsigned line, column;
    // getAsInteger returns true on failure. A word without a colon has an empty column text and so
    // is rejected here too.
    if (lineText.getAsInteger(10, line) ||
        columnText.getAsInteger(10, column)) {
      fail("expected LINE:COLUMN or loc(...), got '" + word + "'");
      return std::nullopt;
    }
    // Buffer 1 is the source file, the first one added to the source manager, so LINE:COLUMN
    // cannot name a place in an imported file; a loc(...) is needed for that.
    SMLoc loc = sourceMgr.FindLocForLineAndColumn(1, line, column);
    if (!loc.isValid()) {
      fail("no position " + word + " in the source");
      return std::nullopt;
    }
    return Loc{loc, std::nullopt};
  }

  // Commands that work on source positions go through this conversion, while error, warning and
  // note pass an MLIR location on unconverted.
  std::optional<SMLoc> toSMLoc(const Loc &loc) {
    if (!loc.mlirLoc)
      return loc.smLoc;
    SMLoc converted = diags.convertLocToSMLoc(*loc.mlirLoc);
    if (!converted.isValid()) {
      fail("the location does not map into a loaded file");
      return std::nullopt;
    }
    return converted;
  }

  std::optional<SMLoc> parseSMLoc(StringRef &rest) {
    std::optional<Loc> loc = parseLoc(rest);
    if (!loc)
      return std::nullopt;
    return toSMLoc(*loc);
  }

  /// The rest of the line after the blank that ends the last argument.
  static std::string takeText(StringRef rest) {
    // Drops one blank at most, and before unescaping, so a text that must begin with a blank
    // should spell it `\s`.
    rest.consume_front(" ");
    return unescape(rest);
  }

  bool needDiagnostic() {
    if (current)
      return true;
    return fail("no diagnostic to add to");
  }

  bool runLine(StringRef line) {
    auto [command, rest] = line.split(' ');

    if (command == "error" || command == "warning") {
      std::optional<Loc> loc = parseLoc(rest);
      if (!loc)
        return false;
      // The arguments of emplace are evaluated before it destroys the old value, so without this
      // reset the new diagnostic would be created while the previous one is still in flight.
      current.reset();
      std::string text = takeText(rest);
      bool warning = command == "warning";
      if (loc->mlirLoc)
        current.emplace(warning ? diags.emitWarning(*loc->mlirLoc, text)
                                : diags.emitError(*loc->mlirLoc, text));
      else
        current.emplace(warning ? diags.emitWarning(loc->smLoc, text)
                                : diags.emitError(loc->smLoc, text));
      return true;
    }
    if (command == "emit") {
      current.reset();
      return true;
    }
    if (command == "import") {
      std::optional<Loc> imported = parseLoc(rest);
      if (!imported)
        return false;
      if (!imported->mlirLoc)
        return fail("the imported file needs a loc(...) location");
      // The place of the import may take either form, since it is converted to a source position.
      std::optional<SMLoc> at = parseSMLoc(rest);
      if (!at)
        return false;
      diags.recordImportedFileIncludeLoc(*imported->mlirLoc, *at);
      return true;
    }
    if (command == "remark") {
      std::optional<SMLoc> loc = parseSMLoc(rest);
      if (!loc)
        return false;
      // Goes to the source manager directly and leaves the current diagnostic in flight.
      sourceMgr.PrintMessage(*loc, SourceMgr::DK_Remark, takeText(rest));
      return true;
    }

    // The commands above work without a diagnostic; those below add to the current one. An unknown
    // command is therefore reported as such only while a diagnostic is in flight.
    if (!needDiagnostic())
      return false;
    Q::InflightDiag &diag = *current;
    if (command == "note") {
      std::optional<Loc> loc = parseLoc(rest);
      if (!loc)
        return false;
      if (loc->mlirLoc)
        diag.attachNote(*loc->mlirLoc);
      else
        diag.attachNote(loc->smLoc);
      diag << takeText(rest);
      return true;
    }
    if (command == "text") {
      diag << takeText(rest);
      return true;
    }
    if (command == "custom") {
      diag.addCustomLineText(takeText(rest));
      return true;
    }
    if (command == "insert-before" || command == "insert-after" ||
        command == "replace" || command == "remove") {
      std::optional<SMLoc> loc = parseSMLoc(rest);
      if (!loc)
        return false;
      std::string text = takeText(rest);
      if (command == "insert-before")
        diag << Q::FixIt::insertBeforeToken(*loc, text);
      else if (command == "insert-after")
        diag << Q::FixIt::insertAfterToken(*loc, text, diags);
      else if (command == "replace")
        diag << Q::FixIt::replaceToken(*loc, text);
      else
        diag << Q::FixIt::remove(*loc);
      return true;
    }
    if (command == "range" || command == "byte-range" ||
        command == "remove-range" || command == "fixit") {
      std::optional<SMLoc> start = parseSMLoc(rest);
      if (!start)
        return false;
      std::optional<SMLoc> end = parseSMLoc(rest);
      if (!end)
        return false;
      // Pointers are comparable only within one buffer, so the buffers are compared first. An end
      // equal to its start passes, so `fixit 3:5 3:5 x` gives an empty byte range.
      if (sourceMgr.FindBufferContainingLoc(*start) !=
              sourceMgr.FindBufferContainingLoc(*end) ||
          end->getPointer() < start->getPointer())
        return fail("the range must end after its start, in the same file");
      // The plain forms take token-level ends, which skipToken can move past the token they point
      // at; the byte-level forms end exactly at the given position.
      if (command == "range")
        diag << Q::SourceRange(*start, *end);
      else if (command == "byte-range")
        diag << Q::SourceRange::getByteLevel(*start, *end);
      else if (command == "remove-range")
        diag << Q::FixIt::remove(Q::SourceRange(*start, *end));
      else
        diag << Q::FixIt(Q::SourceRange::getByteLevel(*start, *end),
                         takeText(rest));
      return true;
    }
    return fail("unknown command '" + command + "'");
  }

  Q::Diags &diags;
  SourceMgr &sourceMgr;
  mlir::MLIRContext &context;
  // Holds the diagnostic being built; resetting it ends that diagnostic, and empty means there is
  // nothing to add to.
  std::optional<Q::InflightDiag> current;
  unsigned lineNumber = 0;
};

void printMLIRDiagnostic(mlir::Diagnostic &diag) {
  auto print = [](mlir::Diagnostic &part, StringRef severity) {
    errs() << part.getLocation() << ": " << severity << ": " << part << "\n";
  };
  switch (diag.getSeverity()) {
  case mlir::DiagnosticSeverity::Error:
    print(diag, "error");
    break;
  case mlir::DiagnosticSeverity::Warning:
    print(diag, "warning");
    break;
  // Notes and remarks both print as `note`.
  default:
    print(diag, "note");
    break;
  }
  for (mlir::Diagnostic &note : diag.getNotes())
    print(note, "note");
}

/// The contents of `path`, or null after saying why it cannot be read.
std::unique_ptr<MemoryBuffer> readInput(StringRef path) {
  // By default getFile provides a null terminator after the contents, which stops the loops of
  // skipToken at the end of the source.
  ErrorOr<std::unique_ptr<MemoryBuffer>> buffer = MemoryBuffer::getFile(path);
  if (!buffer) {
    errs() << "kelvo-diag-test: cannot read '" << path
           << "': " << buffer.getError().message() << "\n";
    return nullptr;
  }
  return std::move(*buffer);
}

} // namespace

int diagtest::runEmitCommand(int argc, char **argv) {
  cl::HideUnrelatedOptions(category);
  // Shifts the arguments by one so that `emit` stands in the place of the program name and is not
  // taken for the source path.
  cl::ParseCommandLineOptions(argc - 1, argv + 1,
                              "Emits diagnostics from a script\n");
  // One handler serves a single mode, so the two options exclude each other.
  if (applyFixIts && !exportFixIts.empty()) {
    errs() << "kelvo-diag-test: cannot use both --fixit and --export-fixit\n";
    return 2;
  }

  std::unique_ptr<MemoryBuffer> source = readInput(sourcePath);
  if (!source)
    return 2;
  std::unique_ptr<MemoryBuffer> script = readInput(scriptPath);
  if (!script)
    return 2;

  mlir::MLIRContext context;
  // Besides diagnostics sent to MLIR, this prints what the attribute parser reports about a
  // malformed loc(...).
  context.getDiagEngine().registerHandler(
      [](mlir::Diagnostic &diag) { printMLIRDiagnostic(diag); });

  SourceMgr sourceMgr;
  // Must be the first buffer added, because parseLoc looks positions up in buffer 1.
  sourceMgr.AddNewSourceBuffer(std::move(source), SMLoc());
  sourceMgr.setIncludeDirs(includeDirs);
  if (useJSON)
    sourceMgr.setDiagHandler(Q::getDiagHandler(Q::DiagnosticFormat::JSON));

  // Declared before `diags`, which is given a pointer to it, so that it is destroyed later. Built
  // without a path it applies the fix-its, with a path it exports them.
  std::optional<Q::AutoFixItHandler> fixItHandler;
  if (applyFixIts)
    fixItHandler.emplace();
  else if (!exportFixIts.empty())
    fixItHandler.emplace(exportFixIts);

  Q::Diags diags(sourceMgr, &context, useMLIR, maxNotes, stripPrefix,
                 suppressWarnings, warningsAsErrors, /*owner=*/nullptr,
                 fixItHandler ? &*fixItHandler : nullptr);
  if (!noAdjuster)
    diags.setTokenEndAdjuster(skipToken);

  // Declared after `diags`, so when the script fails, a diagnostic still held by the runner is
  // destroyed while `diags` exists.
  ScriptRunner runner(diags, context);
  if (!runner.run(script->getBuffer()))
    return 2;

  if (printFlags)
    outs() << "hadError=" << diags.hadError()
           << " hadDiagnostic=" << diags.hadDiagnostic() << "\n";

  if (fixItHandler && fixItHandler->isApplyMode()) {
    // Having nothing to apply is no failure; the status below still depends on the diagnostics
    // alone.
    if (!fixItHandler->hasFixIts()) {
      outs() << "No fixits to apply.\n";
    } else if (Q::ErrorOrSuccess applied = fixItHandler->applyFixIts();
               !applied) {
      errs() << "kelvo-diag-test: error: " << applied.getError() << "\n";
      return 1;
    } else {
      outs() << "Fixits applied.\n";
    }
  } else if (fixItHandler) {
    // Unlike applying, exporting is attempted even when no fix-it was recorded.
    Q::ErrorOrSuccess exported = fixItHandler->exportFixIts();
    if (!exported) {
      errs() << "kelvo-diag-test: error: " << exported.getError() << "\n";
      return 1;
    }
    // The suggested command takes a folder, not a file: for `out/fixes.yaml` it names `out`.
    outs() << "Fix-its exported to: " << exportFixIts << "\n"
           << "Apply with: 'clang-apply-replacements "
           << sys::path::parent_path(exportFixIts) << "'\n";
  }
  // Applied or exported fix-its do not clear an error, so the status is still 1 after one.
  return diags.hadError() ? 1 : 0;
}
