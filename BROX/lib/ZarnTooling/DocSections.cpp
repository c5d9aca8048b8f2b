//===- DocSections.cpp - Sections of a doc string's description -----------===//

#include "BROX/ZarnTooling/DocSections.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"

#include "llvm/ADT/StringMap.h"

#include <algorithm>

using namespace Q;
using namespace Q::BROX::LIT;

// Splits the lines of a doc string into sections, moves the text of recognized ones into the
// caller's targets and returns the rest as the formatted description. applyDocStringSections
// drives the pass and shares one cursor with the section parsers. Each parser starts with the
// cursor on the header and leaves it on the last line it used up, or at the end, because the
// driver's loop then steps forward by one. Section ends are found from indentation and empty
// lines.
static constexpr llvm::StringLiteral kWhitespace = " \t\n\v\f\r";

/// Leading blanks; a line of blanks only is indented by its length.
static uint64_t getIndentation(llvm::StringRef line) {
  return line.size() - line.ltrim(kWhitespace).size();
}

static bool isBlank(llvm::StringRef line) {
  return line.trim(kWhitespace).empty();
}

std::optional<DocString> Q::getParsedDocString(const ASTDecl &decl) {
  DocStringAttr attr = decl.getDocString();
  if (!attr)
    return std::nullopt;
  return DocString(attr);
}

llvm::ArrayRef<llvm::StringRef> Q::getAdHocSectionNames() {
  // Static storage keeps the returned ArrayRef valid after the call.
  static const llvm::StringRef names[] = {"Example", "Examples",    "Note",
                                          "Notes",   "Performance", "Safety",
                                          "Warning"};
  return names;
}

/// The entry-list algorithm over any declarations with a name and a
/// description.
template <typename DeclT>
static void parseEntryList(llvm::ArrayRef<llvm::StringRef> lines,
                           uint64_t &cursor, uint64_t end,
                           llvm::MutableArrayRef<DeclT> decls) {
  end = std::min<uint64_t>(end, lines.size());
  llvm::StringMap<DeclT *> byName;
  // Unnamed declarations are left out, and of two with the same name the first gets the text.
  for (DeclT &decl : decls)
    if (!decl.getName().empty())
      byName.try_emplace(decl.getName(), &decl);

  ++cursor;
  while (cursor < end) {
    llvm::StringRef line = lines[cursor];
    // The cursor stays on the empty line that ends the list, and the driver's step then skips it.
    if (line.empty())
      return;
    auto [name, text] = line.split(':');
    name = name.trim(kWhitespace);
    std::string description = text.trim(kWhitespace).str();
    uint64_t indentation = getIndentation(line);
    // Deeper lines continue the entry and lose only the entry's own indentation: after "  x:
    // Size." the line "    In bytes." is added as "  In bytes.". An empty line has indentation 0,
    // so it stops this loop as well.
    for (++cursor; cursor < end && getIndentation(lines[cursor]) > indentation;
         ++cursor) {
      description += '\n';
      description +=
          lines[cursor].drop_front(indentation).rtrim(kWhitespace).str();
    }
    // Text for a name that matches no declaration is dropped.
    if (DeclT *decl = byName.lookup(name))
      decl->setDescription(std::move(description));
  }
}

void Q::augmentDeclsWithDocumentation(
    llvm::ArrayRef<llvm::StringRef> lines, uint64_t &cursor, uint64_t end,
    llvm::MutableArrayRef<PublicParameterDecl> decls) {
  parseEntryList(lines, cursor, end, decls);
}

void Q::augmentDeclsWithDocumentation(
    llvm::ArrayRef<llvm::StringRef> lines, uint64_t &cursor, uint64_t end,
    llvm::MutableArrayRef<PublicArgumentDecl> decls) {
  parseEntryList(lines, cursor, end, decls);
}

// Returns the body below the header at cursor, with each line trimmed on both sides. The body is
// what is indented deeper than the header; blank lines inside it stay as empty lines, so "a", "",
// "b" gives "a\n\nb".
std::string Q::parseDocStringSection(llvm::ArrayRef<llvm::StringRef> lines,
                                     uint64_t &cursor, uint64_t end) {
  end = std::min<uint64_t>(end, lines.size());
  if (cursor >= end)
    return {};
  uint64_t headerIndentation = getIndentation(lines[cursor]);
  uint64_t next = cursor + 1;
  while (next < end && isBlank(lines[next]))
    ++next;
  if (next >= end) {
    cursor = end - 1;
    return {};
  }
  // No body follows. Stepping back to the line before next lets the driver read next as an
  // ordinary line or a new header.
  if (getIndentation(lines[next]) <= headerIndentation) {
    cursor = next - 1;
    return {};
  }

  std::string text = lines[next].trim(kWhitespace).str();
  for (cursor = next + 1; cursor < end; ++cursor) {
    llvm::StringRef line = lines[cursor];
    if (isBlank(line)) {
      text += '\n';
      continue;
    }
    if (getIndentation(line) <= headerIndentation)
      break;
    text += '\n';
    text += line.trim(kWhitespace).str();
  }
  // The loop stopped one past the section, at the line that ended it or at end.
  --cursor;
  return text;
}

void Q::maybeParseDocStringAdHocSection(llvm::SmallVectorImpl<std::string> &out,
                                        llvm::ArrayRef<llvm::StringRef> lines,
                                        uint64_t &cursor, uint64_t end) {
  end = std::min<uint64_t>(end, lines.size());
  if (cursor >= end)
    return;
  llvm::StringRef line = lines[cursor];
  out.push_back(line.str());
  // An ordinary line is done once it is copied. The name must match exactly, so "Note:" opens a
  // section but an indented "  Note:" does not.
  if (line.empty() || line.back() != ':')
    return;
  if (!llvm::is_contained(getAdHocSectionNames(), line.drop_back()))
    return;

  for (++cursor; cursor < end && lines[cursor].empty(); ++cursor)
    out.emplace_back();
  if (cursor >= end)
    return;
  // The first body line sets the indentation removed from the whole body: with 4, a line indented
  // by 6 keeps 2.
  uint64_t indentation = getIndentation(lines[cursor]);
  if (indentation == 0) {
    // No body: the line is the driver's next ordinary line.
    --cursor;
    return;
  }
  out.push_back(lines[cursor].drop_front(indentation).str());
  for (++cursor; cursor < end; ++cursor) {
    llvm::StringRef body = lines[cursor];
    if (body.empty()) {
      out.emplace_back();
      continue;
    }
    // Ending here also guarantees that drop_front below never cuts into text or past the line's
    // end.
    if (getIndentation(body) < indentation) {
      --cursor;
      return;
    }
    out.push_back(body.drop_front(indentation).str());
  }
}

void Q::dumpMarkdownTextSection(llvm::raw_ostream &os, llvm::StringRef title,
                                llvm::StringRef text) {
  if (text.empty())
    return;
  os << "\n#### " << title << ":\n&nbsp;&nbsp;" << text << "\n";
}

std::string Q::applyDocStringSections(llvm::ArrayRef<llvm::StringRef> lines,
                                      const DocSectionTargets &targets) {
  llvm::SmallVector<std::string, 1> out;
  uint64_t end = lines.size();
  for (uint64_t cursor = 0; cursor < end; ++cursor) {
    llvm::StringRef line = lines[cursor];
    // Headers match only as whole, unindented lines. Without a target, "Args:" falls through to
    // the last branch and stays in the description.
    if (targets.arguments && line == "Args:")
      augmentDeclsWithDocumentation(lines, cursor, end, *targets.arguments);
    else if (targets.parameters && line == "Parameters:")
      augmentDeclsWithDocumentation(lines, cursor, end, *targets.parameters);
    else if (line == "Returns:" && targets.returns)
      *targets.returns = parseDocStringSection(lines, cursor, end);
    else if (line == "Constraints:" && targets.constraints)
      *targets.constraints = parseDocStringSection(lines, cursor, end);
    else if (line == "Raises:" && targets.raises)
      *targets.raises = parseDocStringSection(lines, cursor, end);
    else if (targets.isFunction && (line == "Returns:" || line == "Raises:"))
      // A section this function cannot have: the header goes, its body
      // stays as ordinary lines.
      continue;
    else
      maybeParseDocStringAdHocSection(out, lines, cursor, end);
  }
  // The views point into the strings of out, which must stay unchanged until the description is
  // formatted.
  llvm::SmallVector<llvm::StringRef, 8> views(out.begin(), out.end());
  return DocString::formatDescription(views);
}
