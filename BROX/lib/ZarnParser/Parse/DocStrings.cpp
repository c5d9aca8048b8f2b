//===- DocStrings.cpp - Doc strings and their checks ----------------------===//
//
// The checks work on byte offsets into the doc string's text, so that they
// can be run and tested without a front end; the declaration side maps the
// offsets back to the source only when the literal is the text verbatim.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Parse/DocStrings.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Parse/Decorators.h"

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

// The newline is in the set because validateStyleOfRange and the empty-description test trim
// ranges of the raw text that can span several lines.
constexpr llvm::StringLiteral kBlanks = " \t\n\v\f\r";

// A line of nothing but blanks counts as blank over its whole length, so the result never exceeds
// line.size() and can be dropped from the front of that line.
size_t countLeadingBlanks(llvm::StringRef line) {
  size_t count = line.find_first_not_of(kBlanks);
  return count == llvm::StringRef::npos ? line.size() : count;
}

} // namespace

//===----------------------------------------------------------------------===//
// Parsing and formatting
//===----------------------------------------------------------------------===//

DocString::DocString(DocStringAttr attr) : location(attr.getLocation()) {
  parse(attr.getString().getValue());
}

// The description keeps views into `text` instead of copies, so the text has to outlive this
// object. Checker relies on those views to turn a line back into an offset.
DocString::DocString(llvm::StringRef text, mlir::LocationAttr location)
    : location(location) {
  parse(text);
}

// Splits the text into a summary, which is the first paragraph joined into one string, and a
// description, which is the list of lines after it with their common indentation removed. For
// "Adds.\n\n    Args:\n      x: One." the common indentation is 4, the summary is "Adds." and the
// description is "Args:" and "  x: One.".
void DocString::parse(llvm::StringRef text) {
  llvm::SmallVector<llvm::StringRef, 8> lines;
  text.split(lines, '\n', /*MaxSplit=*/-1, /*KeepEmpty=*/true);
  if (lines.empty())
    return;
  // Carriage returns go from both ends of every line, the first included,
  // so that text written with CRLF line ends reads as any other.
  for (size_t i = 1; i < lines.size(); ++i) {
    lines[i] = lines[i].trim('\r');
    // An empty line says nothing about the indentation and must not pull it down to 0. Once it is
    // 0 no later line can lower it.
    if (lines[i].empty() || indentation == 0)
      continue;
    indentation = std::min<uint64_t>(indentation, countLeadingBlanks(lines[i]));
  }
  // The first line follows the opening quotes directly, so its blanks are no measure of the
  // block's indentation. It is left out of the minimum and simply stripped.
  lines[0] = lines[0].ltrim(kBlanks).rtrim('\r');
  // The value kNoIndentation means that no later line had any content to measure. Otherwise the
  // indentation is the minimum over the non-empty lines, so drop_front stays inside each of them.
  if (indentation != 0 && indentation != kNoIndentation)
    for (size_t i = 1; i < lines.size(); ++i)
      if (!lines[i].empty())
        lines[i] = lines[i].drop_front(indentation);

  // Trailing empty lines go first, so that a section tag with nothing after it ends up as the last
  // description line. processDocSections recognizes an empty section by exactly that.
  size_t end = lines.size();
  while (end > 0 && lines[end - 1].empty())
    --end;
  size_t i = 0;
  while (i < end && lines[i].empty())
    ++i;
  // With no text at all, both summary and description stay empty, and the later checks find
  // nothing to report in them.
  if (i == end)
    return;
  // The summary is a new string with its lines joined by spaces, so unlike the description it has
  // no position in the original text. That is why findings about it carry no offset.
  summary = lines[i++].str();
  for (; i < end && !lines[i].empty(); ++i) {
    summary += ' ';
    summary += lines[i];
  }
  while (i < end && lines[i].empty())
    ++i;
  description.append(lines.begin() + i, lines.begin() + end);
}

// Joins the lines with newlines and leaves out those that begin with '%' inside a "```zarn" block.
// The same line outside such a block is kept, as are the fences themselves.
std::string
DocString::formatDescription(llvm::ArrayRef<llvm::StringRef> lines) {
  std::string out;
  bool inBlock = false;
  size_t blockIndent = 0;
  for (auto [index, line] : llvm::enumerate(lines)) {
    llvm::StringRef trimmed = line.trim(kBlanks);
    if (!inBlock && trimmed == "```zarn") {
      inBlock = true;
      // The opening fence is 7 characters long and the closing one 3, so what remains of the line
      // is its indentation. "    ```zarn" has 11 characters and gives 4, and "    ```" has 7 and
      // gives 4 as well, so it closes the block. A fence at another depth stays part of the
      // block's text.
      blockIndent = line.size() - 7;
    } else if (inBlock && trimmed == "```" && line.size() - 3 == blockIndent) {
      inBlock = false;
    } else if (inBlock && line.ltrim(kBlanks).starts_with("%")) {
      continue;
    }
    out += line;
    if (index + 1 != lines.size())
      out += '\n';
  }
  return out;
}

//===----------------------------------------------------------------------===//
// The checks
//===----------------------------------------------------------------------===//

namespace {

/// A parameter or argument to document, and where it was documented.
struct Entry {
  // A view of a string held by the DocStringSubject, which therefore has to outlive the entries.
  llvm::StringRef name;
  bool inferred = false;
  // Offset of the name at its first mention; empty while the entry is undocumented. A later
  // mention is a duplicate and leaves it unchanged.
  std::optional<size_t> documentedAt;
  // End of the entry's description, where a fix-it can add the next missing entry. It is set in
  // the same branch as documentedAt, so whenever that one has a value this one does too.
  std::optional<size_t> insertionPoint;
};

struct Section {
  explicit Section(llvm::StringRef name) : name(name) {}
  llvm::StringRef name;
  // Offset of the first tag with this name, or empty when none was found. It serves duplicate
  // notes as well as the checks for missing sections.
  std::optional<size_t> tagAt;
};

// Runs the checks of one doc string against one subject. It owns neither the text, the subject nor
// the callback, so it is meant to live only for the length of a single call. Findings go out
// through `report` as soon as they are made, in the order the text is walked, with those about
// missing sections last.
class Checker {
public:
  Checker(llvm::StringRef text, const DocStringSubject &subject,
          llvm::function_ref<void(DocStringFinding &&)> report)
      : text(text), subject(subject), report(report), doc(text) {}

  void run();

private:
  // The pointer must lie within `text` or at its end. Description lines meet this because they are
  // slices of the same buffer; a pointer into the summary would not, since that is a separate
  // string.
  size_t offsetOf(const char *ptr) const { return ptr - text.data(); }
  void warn(std::string message, std::optional<size_t> offset) {
    DocStringFinding finding;
    finding.message = std::move(message);
    finding.offset = offset;
    report(std::move(finding));
  }
  // For something absent from the doc string, which has no offset to point at. The finding is
  // placed on the declaration instead.
  void warnAtDeclaration(std::string message) {
    DocStringFinding finding;
    finding.message = std::move(message);
    finding.atDeclaration = true;
    report(std::move(finding));
  }

  void validateSummary();
  void validateStyle(const llvm::Twine &label, size_t first, size_t last);
  /// Checks the text from the first non-blank byte at or after `from` to
  /// the last non-blank byte before `to`; nothing when all is blank.
  void validateStyleOfRange(const llvm::Twine &label, size_t from, size_t to);
  using SectionCallback = llvm::function_ref<size_t(llvm::StringRef name,
                                                    size_t tagAt, size_t line)>;
  void processDocSections(llvm::MutableArrayRef<Section> sections,
                          SectionCallback callback);
  size_t processParamOrArgs(size_t tagLine, llvm::StringRef kind,
                            llvm::MutableArrayRef<Entry> entries);

  void makeEntries(llvm::ArrayRef<std::string> names,
                   llvm::ArrayRef<std::string> inferred,
                   llvm::SmallVectorImpl<Entry> &entries) const {
    for (const std::string &name : names)
      entries.push_back({name, llvm::is_contained(inferred, name), std::nullopt,
                         std::nullopt});
  }
  // Tells whether a section was tagged in the text. An empty section counts as seen, so it is
  // reported as empty and not as missing too.
  static bool seen(llvm::ArrayRef<Section> sections, llvm::StringRef name) {
    for (const Section &section : sections)
      if (section.name == name)
        return section.tagAt.has_value();
    return false;
  }

  llvm::StringRef text;
  const DocStringSubject &subject;
  llvm::function_ref<void(DocStringFinding &&)> report;
  DocString doc;
};

void Checker::validateSummary() {
  llvm::StringRef summary = doc.getSummary();
  if (summary.empty())
    return;
  // isLower covers ASCII letters only, so a digit, a backtick or a non-ASCII byte is an acceptable
  // start. "adds two numbers" gets two findings, one for the 'a' and one for the 's'.
  if (llvm::isLower(summary.front()))
    warn(("doc string summary should begin with a capital letter or "
          "non-alpha character, but this begins with '" +
          summary.take_front() + "'")
             .str(),
         std::nullopt);
  if (!llvm::is_contained(llvm::StringRef(".!?`"), summary.back()))
    warn(("doc string summary should end with a period '.', exclamation mark "
          "'!', question mark '?', or backtick '`', but this ends with '" +
          summary.take_back() + "'")
             .str(),
         std::nullopt);
}

// Both offsets are inclusive and must be valid indexes into the text, which validateStyleOfRange
// ensures by passing positions of characters it has found.
void Checker::validateStyle(const llvm::Twine &label, size_t first,
                            size_t last) {
  if (llvm::isLower(text[first]))
    warn((label +
          " should begin with a capital letter or non-alpha character, but "
          "this begins with '" +
          text.substr(first, 1) + "'")
             .str(),
         first);
  if (!llvm::is_contained(llvm::StringRef(".!?`"), text[last]))
    warn((label +
          " should end with a period '.', exclamation mark '!', question mark "
          "'?', or backtick '`', but this ends with '" +
          text.substr(last, 1) + "'")
             .str(),
         last);
}

void Checker::validateStyleOfRange(const llvm::Twine &label, size_t from,
                                   size_t to) {
  if (from >= to || to > text.size())
    return;
  llvm::StringRef range = text.slice(from, to);
  size_t first = range.find_first_not_of(kBlanks);
  if (first == llvm::StringRef::npos)
    return;
  size_t last = range.find_last_not_of(kBlanks);
  // The two positions are relative to the slice, so `from` is added to make them offsets into the
  // whole text again.
  validateStyle(label, from + first, from + last);
}

// Walks the description for lines that consist of a known section name and a colon, and hands each
// first occurrence to the callback, which returns the line to continue from. A line such as
// "Example:" that matches no listed section is treated as ordinary text.
void Checker::processDocSections(llvm::MutableArrayRef<Section> sections,
                                 SectionCallback callback) {
  llvm::ArrayRef<llvm::StringRef> lines = doc.getDescription();
  auto find = [&](llvm::StringRef name) -> Section * {
    for (Section &section : sections)
      if (section.name == name)
        return &section;
    return nullptr;
  };
  for (size_t i = 0; i < lines.size();) {
    llvm::StringRef line = lines[i];
    if (!line.ends_with(":")) {
      ++i;
      continue;
    }
    // The name is first looked up with its indentation, so only a tag at the common margin
    // matches. "  Args:" fails that lookup, matches once its blanks are removed, and is then
    // processed as a normal tag after the warning.
    llvm::StringRef name = line.drop_back();
    Section *section = find(name);
    if (!section) {
      name = name.ltrim(kBlanks);
      section = find(name);
      if (section)
        warn(("section tag '" + name + "' is overindented").str(),
             offsetOf(name.data()));
    }
    if (!section) {
      ++i;
      continue;
    }
    size_t tagAt = offsetOf(name.data());
    // The first tag stays on record and the callback is not run for a repeated one. Only the tag
    // line is skipped, so the lines below it are still searched for other tags.
    if (section->tagAt) {
      DocStringFinding finding;
      finding.message =
          ("duplicate '" + name + "' section found in doc string").str();
      finding.offset = tagAt;
      finding.hasNote = true;
      finding.noteOffset = section->tagAt;
      report(std::move(finding));
      ++i;
      continue;
    }
    section->tagAt = tagAt;
    // Returning here guarantees the callbacks that a line follows the tag, and the section body
    // check for functions reads that line without testing for it.
    if (i + 1 == lines.size()) {
      warn(("'" + name + "' section is empty").str(), tagAt);
      return;
    }
    // The maximum guarantees progress by at least one line whatever the callback returns, so the
    // loop ends.
    i = std::max(i + 1, callback(name, tagAt, i));
  }
}

// Reads the entries under an 'Args' or 'Parameters' tag, compares them with the declared ones and
// returns the first line that is no longer part of the section. Lines indented deeper than the tag
// start an entry, and lines deeper than that entry continue its description.
size_t Checker::processParamOrArgs(size_t tagLine, llvm::StringRef kind,
                                   llvm::MutableArrayRef<Entry> entries) {
  llvm::ArrayRef<llvm::StringRef> lines = doc.getDescription();
  llvm::StringRef tag = lines[tagLine];
  size_t tagIndent = countLeadingBlanks(tag);
  size_t tagAt = offsetOf(tag.data()) + tagIndent;
  // A line of blanks ends the section as an empty one does.
  auto indentOf = [](llvm::StringRef line) {
    size_t count = countLeadingBlanks(line);
    return count == line.size() ? 0 : count;
  };

  llvm::StringMap<size_t> byName;
  // try_emplace keeps the first index should a name occur twice among the entries.
  for (auto [index, entry] : llvm::enumerate(entries))
    byName.try_emplace(entry.name, index);

  size_t next = tagLine + 1;
  size_t processed = 0;
  bool orderWarned = false;
  // An empty or blank line has indentation 0, which is never greater than the tag's, so it ends
  // the section even if more entries follow below it.
  while (next < lines.size() && indentOf(lines[next]) > tagIndent) {
    llvm::StringRef line = lines[next];
    size_t lineIndent = indentOf(line);
    size_t colon = line.find(':');
    // Without a colon take_front returns the whole line, so "x the value" is looked up as one name
    // and reported as unknown.
    llvm::StringRef name = line.take_front(colon).trim(kBlanks);
    // A line such as ": text" has an empty name, so the finding points at the first non-blank
    // character of the line instead.
    size_t nameAt = name.empty() ? offsetOf(line.data()) + lineIndent
                                 : offsetOf(name.data());
    // Starting at the line's end covers a description that begins on the next line. For "x:"
    // followed by a deeper line, the range then holds the newline and that line; with nothing
    // after it, the range is empty.
    size_t descriptionFrom = offsetOf(line.end());
    if (colon != llvm::StringRef::npos) {
      llvm::StringRef rest = line.drop_front(colon + 1);
      size_t first = rest.find_first_not_of(kBlanks);
      if (first != llvm::StringRef::npos)
        descriptionFrom = offsetOf(rest.data() + first);
    }
    ++next;
    // The continuation lines are taken in before the name is judged, so those of an unknown or
    // duplicate entry are not mistaken for entries themselves.
    while (next < lines.size() && indentOf(lines[next]) > lineIndent)
      ++next;
    size_t descriptionTo = offsetOf(lines[next - 1].end());

    auto found = byName.find(name);
    Entry *entry = found == byName.end() ? nullptr : &entries[found->second];
    if (!entry) {
      warn(("unknown " + kind + " '" + name + "' in doc string").str(), nameAt);
    } else if (entry->documentedAt) {
      warn(("duplicate " + kind + " '" + name + "' in doc string").str(),
           nameAt);
    } else {
      entry->documentedAt = nameAt;
      if (!orderWarned) {
        size_t index = entry - entries.begin();
        // Inferred parameters may be left out, so those before this one that are still
        // undocumented do not count towards its position. With T inferred and then n and m
        // declared, documenting just n and m gives 0 and 1 and no warning. Documenting m first
        // gives it an expected index of 1 against an actual 0.
        size_t expected = index;
        for (size_t k = 0; k < index; ++k)
          if (entries[k].inferred && !entries[k].documentedAt)
            --expected;
        if (expected != processed) {
          warn(("'" + name + "' is defined at index " + llvm::Twine(expected) +
                ", but specified in doc string at index " +
                llvm::Twine(processed))
                   .str(),
               nameAt);
          // One entry out of place usually shifts those after it, so the order is reported once
          // per section.
          orderWarned = true;
        }
      }
      // A missing description is reported for any subject, but the style of an existing one is
      // judged only where a doc string is required.
      if (text.slice(descriptionFrom, descriptionTo).trim(kBlanks).empty())
        warn(("'" + name + "' does not have a description").str(), nameAt);
      else if (subject.requiresDocString)
        validateStyleOfRange("'" + name + "' description", descriptionFrom,
                             descriptionTo);
      entry->insertionPoint = descriptionTo;
    }
    // Unknown and duplicate entries count as well, because this is the position in the doc string
    // and not among the declared names.
    ++processed;
  }

  // The description lines have lost their common indentation, so the tag's real indentation is
  // read from the original text. The inserted line needs it to line up in the source.
  size_t lineStart = text.rfind('\n', tagAt);
  lineStart = lineStart == llvm::StringRef::npos ? 0 : lineStart + 1;
  llvm::StringRef tagPrefix = text.slice(lineStart, tagAt);
  // Missing entries are placed after the nearest documented one before them, or right after the
  // tag if there is none. If x is documented and y and z are not, both insertions use the end of
  // x's description.
  size_t previous = offsetOf(tag.end());
  for (Entry &entry : entries) {
    if (entry.documentedAt) {
      previous = *entry.insertionPoint;
      continue;
    }
    if (entry.inferred)
      continue;
    DocStringFinding finding;
    finding.message = (kind + " '" + entry.name + "' is not documented").str();
    finding.offset = tagAt;
    finding.fixItOffset = previous;
    // The new entry goes four spaces deeper than the tag: below "    Args:" the inserted text is a
    // newline, eight spaces, the name and a colon.
    finding.fixItText = ("\n" + tagPrefix + "    " + entry.name + ":").str();
    report(std::move(finding));
  }
  return next;
}

// Checks the summary first, then the sections that the kind of subject may have, and last whether
// sections are missing. That final step depends on the tag positions recorded by
// processDocSections, so it has to come after it.
void Checker::run() {
  if (subject.requiresDocString)
    validateSummary();
  bool diagnoseMissing = subject.requiresDocString && subject.diagnoseMissing;
  llvm::SmallVector<Entry, 4> arguments, parameters;
  makeEntries(subject.arguments, {}, arguments);
  makeEntries(subject.parameters, subject.inferredParameters, parameters);
  // Comparing this count with the number of parameters tells whether at least one must be
  // documented; inferred ones alone do not call for a 'Parameters' section.
  size_t inferred = llvm::count_if(
      parameters, [](const Entry &entry) { return entry.inferred; });

  auto parametersOnly = [&](llvm::StringRef name, size_t, size_t line) {
    if (name == DocString::kSectionParameters)
      return processParamOrArgs(line, "parameter", parameters);
    return line + 1;
  };

  switch (subject.kind) {
  case DocStringSubject::Kind::function: {
    Section sections[] = {Section(DocString::kSectionConstraints),
                          Section(DocString::kSectionArgs),
                          Section(DocString::kSectionParameters),
                          Section(DocString::kSectionReturns),
                          Section(DocString::kSectionRaises)};
    llvm::ArrayRef<llvm::StringRef> lines = doc.getDescription();
    processDocSections(
        sections,
        [&](llvm::StringRef name, size_t tagAt, size_t line) -> size_t {
          if (name == DocString::kSectionArgs)
            return processParamOrArgs(line, "argument", arguments);
          if (name == DocString::kSectionParameters)
            return processParamOrArgs(line, "parameter", parameters);
          if (name == DocString::kSectionReturns && !subject.hasResults)
            warn("unexpected 'Returns' in doc string for function with no "
                 "results",
                 tagAt);
          if (name == DocString::kSectionRaises && !subject.throws)
            warn("unexpected 'Raises' in doc string for function that does not "
                 "throw",
                 tagAt);
          // The body checked runs to the end of the whole description.
          if (subject.requiresDocString)
            validateStyleOfRange("section body",
                                 offsetOf(lines[line + 1].data()),
                                 offsetOf(lines.back().end()));
          // Only the tag line is consumed, so the body is still scanned and a tag that follows it
          // is found.
          return line + 1;
        });
    if (!diagnoseMissing)
      return;
    if (parameters.size() > inferred &&
        !seen(sections, DocString::kSectionParameters))
      warnAtDeclaration(
          "function takes parameters, but has no 'Parameters' in doc string");
    if (!arguments.empty() && !seen(sections, DocString::kSectionArgs))
      warnAtDeclaration(
          "function takes arguments, but has no 'Args' in doc string");
    if (subject.hasResults && !subject.resultsNeedNoDoc &&
        !seen(sections, DocString::kSectionReturns))
      warnAtDeclaration(
          "function has results, but has no 'Returns' in doc string");
    if (subject.throws && !seen(sections, DocString::kSectionRaises))
      warnAtDeclaration(
          "function can throw errors, but has no 'Raises' in doc string");
    return;
  }
  case DocStringSubject::Kind::structDecl: {
    Section sections[] = {Section(DocString::kSectionParameters)};
    processDocSections(sections, parametersOnly);
    if (diagnoseMissing && parameters.size() > inferred &&
        !seen(sections, DocString::kSectionParameters))
      warnAtDeclaration(
          "struct takes parameters, but has no 'Parameters' in doc string");
    return;
  }
  case DocStringSubject::Kind::alias: {
    // Without parameters, a line "Parameters:" in an alias's text is not treated as a section. The
    // check for a missing section below relies on this return and need not look at the number of
    // parameters.
    if (parameters.empty())
      return;
    Section sections[] = {Section(DocString::kSectionParameters)};
    processDocSections(sections, parametersOnly);
    if (diagnoseMissing && !seen(sections, DocString::kSectionParameters))
      warnAtDeclaration("comptime value has parameters, but has no "
                        "'Parameters' in doc string");
    return;
  }
  case DocStringSubject::Kind::other:
    return;
  }
}

} // namespace

// The callback runs before this function returns, and offsets in the findings count bytes from the
// start of `text`.
void Q::BROX::LIT::checkDocString(
    llvm::StringRef text, const DocStringSubject &subject,
    llvm::function_ref<void(DocStringFinding &&)> report) {
  Checker(text, subject, report).run();
}

// A leading underscore makes a name private unless it also has double underscores at both ends:
// "_x" and "__x" are private, "__init__" and "x" are not.
bool Q::BROX::LIT::isPrivateDocName(llvm::StringRef name) {
  if (!name.starts_with("_"))
    return false;
  bool dunder =
      name.size() > 1 && name.starts_with("__") && name.ends_with("__");
  return !dunder;
}

//===----------------------------------------------------------------------===//
// Declarations
//===----------------------------------------------------------------------===//

namespace {

// Looks at the declaration itself and all its enclosing scopes. A module named "__init__" is not
// private by its own name, but the walk goes on and a package above it that begins with an
// underscore still makes it so.
bool isOpInPrivateModule(const ASTDecl &decl) {
  for (const ASTDecl *scope = &decl; scope; scope = scope->getParent()) {
    if (auto module = scope->getOpAs<FileModuleOp>()) {
      llvm::StringRef name = module.getSymName();
      if (name.starts_with("_") && name != "__init__")
        return true;
    } else if (auto package = scope->getOpAs<PackageOp>()) {
      if (package.getSymName().starts_with("_"))
        return true;
    }
  }
  return false;
}

// Only the direct parent counts, so a declaration nested in a struct or function does not qualify
// even though a module encloses it further up.
bool sitsInFileModule(const ASTDecl &decl) {
  return decl.getParent() && decl.getParent()->getOpAs<FileModuleOp>();
}

/// Lists a parameter the doc string may describe: one the user wrote, not
/// an implicit or compiler-named one.
void addDocParameter(llvm::StringRef name, PassingKind kind,
                     DocStringSubject &subject) {
  if (kind == PassingKind::implicit ||
      demangleParameterName(name, /*dropQualifier=*/true) != name)
    return;
  subject.parameters.push_back(name.str());
  // An inferred parameter is in both lists: it can be documented like any other, and the second
  // list is what excuses its absence.
  if (kind == PassingKind::inferred)
    subject.inferredParameters.push_back(name.str());
}

void collectPogParameters(PogListAttr list, DocStringSubject &subject) {
  if (!list)
    return;
  for (size_t index = 0, e = list.getPogs().size(); index != e; ++index)
    addDocParameter(list.getName(index).getValue(), list.getPassingKind(index),
                    subject);
}

bool doesFunctionHaveResults(FuncType body) {
  for (mlir::Type result : body.getResults())
    if (!ASTType(result).isNoneType() &&
        !llvm::isa<NeverType>(SugarAttr::strip(result)))
      return true;
  return false;
}

/// Whether `decorators` hold std::documentation::documentation::doc_hidden.
bool hasDocHiddenDecorator(DecoratorsAttr decorators) {
  if (!decorators)
    return false;
  for (mlir::TypedAttr value : decorators.getValue()) {
    // The short name is a first filter. The symbol path below then decides, so a decorator of the
    // same name defined elsewhere does not hide anything.
    if (extractDecoratorName(value) != "doc_hidden")
      continue;
    auto symbol = llvm::dyn_cast<SymbolConstantAttr>(value);
    // When the value's type is a function literal, the symbol is taken from that type and replaces
    // the one from the value itself.
    if (auto literal =
            llvm::dyn_cast<FnLiteralTypeGeneratorType>(value.getType()))
      symbol = literal.getSymbolConstantAttr();
    if (!symbol)
      continue;
    mlir::SymbolRefAttr ref = symbol.getSymbol();
    llvm::ArrayRef<mlir::FlatSymbolRefAttr> nested = ref.getNestedReferences();
    // The path is the root "std" and three nested parts. The last part is not compared here, since
    // the name was already tested above.
    if (ref.getRootReference() == "std" && nested.size() == 3 &&
        nested[0].getValue() == "documentation" &&
        nested[1].getValue() == "documentation")
      return true;
  }
  return false;
}

bool requiresDocString(const ASTDecl &decl, StructDeclOp op) {
  return !isPrivateDocName(op.getSymName()) &&
         !hasDocHiddenDecorator(op.getDecoratorsAttr()) &&
         sitsInFileModule(decl);
}

/// What the members of a trait inherit: traits have no doc-hidden
/// decorator.
bool requiresDocString(const ASTDecl &decl, TraitDeclOp op) {
  // Any leading underscore excludes a trait, double underscores at both ends included, whereas the
  // struct overload lets such names through.
  return !op.getSymName().starts_with("_") && sitsInFileModule(decl);
}

/// Whether the members of the struct or trait `scope` holds need doc
/// strings; none for any other scope.
bool scopeRequiresDocString(const ASTDecl *scope) {
  if (!scope)
    return false;
  if (auto structOp = scope->getOpAs<StructDeclOp>())
    return requiresDocString(*scope, structOp);
  if (auto trait = scope->getOpAs<TraitDeclOp>())
    return requiresDocString(*scope, trait);
  return false;
}

/// The argument names a doc string documents: neither the self argument of
/// a method nor the slots the compiler passes errors and results through.
void collectFunctionArgumentNames(FnOp fn, bool isMethod,
                                  DocStringSubject &subject) {
  FuncType body = fn.getFuncTypeGenerator().getBody();
  size_t count = body.getArguments().size();
  llvm::ArrayRef<ArgConvention> conventions = body.getArgConventions();
  size_t end = count;
  // The conventions can be matched to arguments only when there is one for each. Then the trailing
  // slots are cut off: for self, a, an error slot and a result slot of a throwing method, `end`
  // drops from 4 to 2 and only a is collected.
  if (conventions.size() == count) {
    bool throws = bitEnumContainsAny(body.getFnEffects(), FnEffects::throws);
    while (end > 0 &&
           ((throws && conventions[end - 1] == ArgConvention::byref_error) ||
            conventions[end - 1] == ArgConvention::byref_result))
      --end;
  }
  // The self argument comes first, so a method starts at index 1. If it has no arguments at all,
  // the loop does not run.
  for (size_t index = isMethod ? 1 : 0; index < end; ++index) {
    llvm::StringRef name = body.getArgName(index);
    // Without conventions to go by, the slots are told by their names.
    if (name == "__result__" || name == "__error__")
      continue;
    subject.arguments.push_back(name.str());
  }
}

DocStringSubject describeFunction(ASTDecl &decl, FnOp fn) {
  DocStringSubject subject;
  subject.kind = DocStringSubject::Kind::function;
  std::optional<llvm::StringRef> sourceName = fn.getSourceName();
  // The name decides whether the function is private and is dereferenced again when a missing doc
  // string is reported, so there is no going on without it.
  if (!sourceName)
    llvm::report_fatal_error("a function without a source name");
  const ASTDecl *parent = decl.getParent();
  mlir::Operation *scopeOp = parent ? parent->getOp() : nullptr;
  bool inType = llvm::isa_and_present<StructDeclOp, TraitDeclOp>(scopeOp);
  // Members made at their struct's own location are the compiler's.
  bool placed =
      sitsInFileModule(decl) || (inType && scopeRequiresDocString(parent) &&
                                 fn.getLoc() != scopeOp->getLoc());
  subject.requiresDocString =
      !isPrivateDocName(*sourceName) && !fn.getNoDocRequired() &&
      !hasDocHiddenDecorator(fn.getDecoratorsAttr()) && placed;
  // A static method has no self argument, so its first argument is documented like any other.
  collectFunctionArgumentNames(fn, inType && !fn.getIsStatic(), subject);
  FuncType body = fn.getFuncTypeGenerator().getBody();
  collectPogParameters(fn.getFuncTypeGenerator().getParamListAttrs(), subject);
  subject.hasResults = doesFunctionHaveResults(body);
  subject.resultsNeedNoDoc =
      fn.getSpecialFunctionInfo().hasFlag(SpecialFunctionInfo::constructsSelf);
  subject.throws = bitEnumContainsAny(body.getFnEffects(), FnEffects::throws);
  return subject;
}

DocStringSubject describeStruct(const ASTDecl &decl, StructDeclOp op) {
  DocStringSubject subject;
  subject.kind = DocStringSubject::Kind::structDecl;
  subject.requiresDocString = requiresDocString(decl, op);
  TypeSignatureType signature = op.getSignature();
  if (!signature)
    return subject;
  PogListAttr list = signature.getParamListAttrs();
  llvm::ArrayRef<ParamDeclAttr> params = op.getParams();
  size_t listed = list ? list.getPogs().size() : 0;
  // The names come from one list and the passing kinds from the other, matched by index, so the
  // sizes must agree. This also covers a null list: it passes only with no parameters, and then
  // the loop never touches it.
  if (params.size() != listed)
    llvm::report_fatal_error("params and PogList must be the same size");
  for (auto [index, param] : llvm::enumerate(params))
    addDocParameter(param.getName().getValue(), list.getPassingKind(index),
                    subject);
  return subject;
}

DocStringSubject describeAlias(const ASTDecl &decl, AliasDeclOp op) {
  DocStringSubject subject;
  subject.kind = DocStringSubject::Kind::alias;
  llvm::StringRef name = op.getDeclName().getValue();
  const ASTDecl *parent = decl.getParent();
  // Besides module level, only aliases in a struct that itself needs a doc string qualify; those
  // in a trait do not.
  bool placed =
      sitsInFileModule(decl) || (parent && parent->getOpAs<StructDeclOp>() &&
                                 scopeRequiresDocString(parent));
  subject.requiresDocString =
      !name.starts_with("_") && !op.getHasDocHiddenDecorator() && placed;
  // Only a generator value brings parameters. Any other value leaves the list empty, and the
  // 'Parameters' checks are then skipped for the alias.
  if (auto value = llvm::dyn_cast_if_present<GeneratorAttr>(op.getValueAttr()))
    if (auto generator = llvm::dyn_cast<GeneratorType>(value.getType()))
      collectPogParameters(generator.getParamListAttrs(), subject);
  return subject;
}

/// Where the doc string's text begins in the source, when the literal holds
/// that text verbatim; with escapes or any other difference positions inside
/// the text cannot be told.
llvm::SMLoc findTextInSource(SharedState &state, DocStringAttr attr) {
  if (!attr.getLocation())
    return {};
  llvm::SMLoc start = state.convertLocToSMLoc(attr.getLocation());
  if (!start.isValid())
    return {};
  llvm::SourceMgr &sourceMgr = state.getSourceMgr();
  unsigned buffer = sourceMgr.FindBufferContainingLoc(start);
  if (!buffer)
    return {};
  llvm::StringRef text = attr.getString().getValue();
  // The comparison is limited to the rest of the buffer, so a text longer than what is left there
  // simply does not match.
  const char *end = sourceMgr.getMemoryBuffer(buffer)->getBufferEnd();
  if (!llvm::StringRef(start.getPointer(), end - start.getPointer())
           .starts_with(text))
    return {};
  return start;
}

void checkAgainst(ASTDecl &decl, DocStringAttr attr,
                  const DocStringSubject &subject) {
  SharedState &state = decl.getState();
  llvm::SMLoc start = findTextInSource(state, attr);
  mlir::Location docLoc = attr.getLocation()
                              ? mlir::Location(attr.getLocation())
                              : state.translateLocation(decl.getLoc());
  // Needs an offset with a value and a valid start. The callback below makes sure of both before
  // its first use.
  auto at = [&](std::optional<size_t> offset) {
    return llvm::SMLoc::getFromPointer(start.getPointer() + *offset);
  };
  checkDocString(
      attr.getString().getValue(), subject, [&](DocStringFinding &&finding) {
        if (finding.atDeclaration) {
          state.emitWarning(decl.getLoc(), finding.message);
          return;
        }
        // Findings about the summary have no offset, and without a matching literal no offset can
        // be mapped. Both are reported at the doc string's location, and fix-its are dropped
        // because there is no exact place for them.
        if (!finding.offset || !start.isValid()) {
          auto diag = state.emitWarning(docLoc, finding.message);
          // Without source positions the first tag has no place either.
          if (finding.hasNote)
            diag.attachNote(mlir::UnknownLoc::get(state.getContext()))
                << "see previous definition here";
          return;
        }
        auto diag = state.emitWarning(at(finding.offset), finding.message);
        if (finding.fixItOffset)
          diag.addFixIt(Q::FixIt::insertBeforeToken(at(finding.fixItOffset),
                                                    finding.fixItText));
        if (finding.hasNote)
          diag.attachNote(at(finding.noteOffset))
              << "see previous definition here";
      });
}

} // namespace

// The name is tested first and applies to any kind of declaration, even one without an operation.
// Only functions, structs, aliases and fields can be hidden by other means; anything else with a
// public name is shown.
bool Q::BROX::LIT::shouldHideDeclInDocGen(const ASTDecl &decl,
                                          llvm::StringRef name) {
  if (isPrivateDocName(name))
    return true;
  mlir::Operation *op = decl.getOp();
  if (auto fn = llvm::dyn_cast_if_present<FnOp>(op))
    return hasDocHiddenDecorator(fn.getDecoratorsAttr());
  if (auto structOp = llvm::dyn_cast_if_present<StructDeclOp>(op))
    return hasDocHiddenDecorator(structOp.getDecoratorsAttr());
  if (auto alias = llvm::dyn_cast_if_present<AliasDeclOp>(op))
    return alias.getHasDocHiddenDecorator();
  if (auto field = llvm::dyn_cast_if_present<StructFieldOp>(op))
    return field.getIsDocHidden();
  return false;
}

// Works out what the declaration has to document, then either checks the text that is there or
// reports that it is missing. Existing text is checked even where none is required, with the style
// rules left out, except for private traits and modules, which return early.
void Q::BROX::LIT::validateDocString(ASTDecl &decl) {
  // What packages bring was checked where they were built, and what the
  // compiler makes has no text to check.
  if (decl.isErroneous() || decl.isFromBytecode() || !decl.hasSourceText() ||
      !decl.getOp())
    return;
  SharedState &state = decl.getState();
  // Within a private module or package nothing is reported as missing, though the text that does
  // exist can still be checked.
  bool diagnoseMissing =
      state.shouldDiagnoseMissingDocStrings() && !isOpInPrivateModule(decl);
  DocStringAttr attr = decl.getDocString();

  if (auto fn = decl.getOpAs<FnOp>()) {
    if (fn.isSynthetic())
      return;
    DocStringSubject subject = describeFunction(decl, fn);
    subject.diagnoseMissing = diagnoseMissing;
    if (attr)
      checkAgainst(decl, attr, subject);
    else if (subject.requiresDocString && diagnoseMissing)
      state.emitWarning(decl.getLoc(), "public symbol '" + *fn.getSourceName() +
                                           "' is missing a doc string");
    return;
  }
  // Structs, traits, fields and aliases: what they require, how their doc
  // string is checked, and the name a missing one is reported under.
  std::optional<DocStringSubject> subject;
  llvm::StringRef name;
  if (auto structOp = decl.getOpAs<StructDeclOp>()) {
    if (structOp.getSynthetic())
      return;
    subject = describeStruct(decl, structOp);
    name = structOp.getSymName();
  } else if (auto trait = decl.getOpAs<TraitDeclOp>()) {
    name = trait.getSymName();
    if (name.starts_with("_"))
      return;
    subject.emplace();
    subject->requiresDocString = requiresDocString(decl, trait);
  } else if (auto field = decl.getOpAs<StructFieldOp>()) {
    name = field.getName();
    subject.emplace();
    subject->requiresDocString = !name.starts_with("_") &&
                                 !field.getIsDocHidden() &&
                                 scopeRequiresDocString(decl.getParent());
  } else if (auto alias = decl.getOpAs<AliasDeclOp>()) {
    subject = describeAlias(decl, alias);
    name = alias.getDeclName().getValue();
  }
  // An empty optional means the declaration was none of the four kinds above, and control falls
  // through to the module case.
  if (subject) {
    subject->diagnoseMissing = diagnoseMissing;
    if (attr)
      checkAgainst(decl, attr, *subject);
    else if (subject->requiresDocString && diagnoseMissing)
      state.emitWarning(decl.getLoc(),
                        "public symbol '" + name + "' is missing a doc string");
    return;
  }
  if (auto module = decl.getOpAs<FileModuleOp>()) {
    llvm::StringRef name = module.getSymName();
    if (!name.empty() && name != "__init__" && name.starts_with("_"))
      return;
    // A public module inside a private package, at any depth, is passed over entirely, its
    // existing text included.
    for (const ASTDecl *scope = decl.getParent(); scope;
         scope = scope->getParent())
      if (auto package = scope->getOpAs<PackageOp>())
        if (package.getSymName().starts_with("_"))
          return;
    if (attr) {
      DocStringSubject subject;
      subject.requiresDocString = true;
      checkAgainst(decl, attr, subject);
    } else if (diagnoseMissing) {
      state.emitWarning(decl.getLoc(),
                        "public module '" + name + "' is missing a doc string");
    }
  }
}

void DeclResolver::validateDocString(ASTDecl *decl) {
  // The qualified name is needed because inside the class the plain one finds this member
  // function, which takes a pointer.
  Q::BROX::LIT::validateDocString(*decl);
}
