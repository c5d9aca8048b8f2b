//===- OptionHelp.cpp - Help pages of the compiler subcommands ------------===//

#include "BROX/ZarnDriver/OptionHelp.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Option/OptSpecifier.h"
#include "llvm/Option/Option.h"

using namespace Q;

namespace {

constexpr unsigned kSectionIndent = 8;
constexpr unsigned kGroupIndent = 4;
constexpr unsigned kHeadingIndent = 8;
constexpr unsigned kOptionHelpIndent = 12;

/// Columns of UTF-8 text: one per code point, so that the em dash of a
/// page's name counts once.
size_t columns(llvm::StringRef text) {
  return llvm::count_if(text, [](char c) { return (c & 0xC0) != 0x80; });
}

/// One line of text, at most `width` columns with its indentation. Words
/// keep the spaces that separate them on one line; a line break replaces
/// them.
void fillLine(std::string &out, llvm::StringRef line, unsigned indent,
              unsigned width) {
  std::string pad(indent, ' ');
  // The leading spaces belong to the first word.
  size_t firstWordStart = line.find_first_not_of(' ');
  if (firstWordStart == llvm::StringRef::npos) {
    out += pad;
    out += '\n';
    return;
  }

  size_t column = 0; // width of the current line's text
  bool lineEmpty = true;
  size_t position = 0;
  llvm::StringRef separator;
  while (position < line.size()) {
    size_t wordStart =
        position == 0 ? firstWordStart : line.find_first_not_of(' ', position);
    if (wordStart == llvm::StringRef::npos)
      break; // trailing spaces
    size_t wordEnd = line.find(' ', wordStart);
    if (wordEnd == llvm::StringRef::npos)
      wordEnd = line.size();
    // The first word carries its leading spaces.
    llvm::StringRef word =
        position == 0 ? line.slice(0, wordEnd) : line.slice(wordStart, wordEnd);
    if (position != 0)
      separator = line.slice(position, wordStart);

    if (lineEmpty) {
      out += pad;
      out += word;
      column = columns(word);
      lineEmpty = false;
    } else if (indent + column + columns(separator) + columns(word) <= width) {
      out += separator;
      out += word;
      column += columns(separator) + columns(word);
    } else {
      out += '\n';
      out += pad;
      out += word;
      column = columns(word);
    }
    position = wordEnd;
  }
  out += '\n';
}

/// The option's spelling with its longest prefix ("--name" over "-name").
std::string spelling(const llvm::opt::OptTable &table, unsigned id) {
  llvm::SmallVector<llvm::StringRef, 2> prefixes;
  table.appendOptionPrefixes(id, prefixes);
  llvm::StringRef longest;
  for (llvm::StringRef prefix : prefixes)
    if (prefix.size() > longest.size())
      longest = prefix;
  return (longest + table.getOptionName(id)).str();
}

bool takesValue(const llvm::opt::Option &option) {
  switch (option.getKind()) {
  case llvm::opt::Option::FlagClass:
  case llvm::opt::Option::GroupClass:
  case llvm::opt::Option::InputClass:
  case llvm::opt::Option::UnknownClass:
    return false;
  default:
    return true;
  }
}

/// A joined alias spelled with a trailing '=': the hidden form that takes
/// the value in the same argument.
bool isJoinedEqualsForm(const llvm::opt::Option &option) {
  return option.getKind() == llvm::opt::Option::JoinedClass &&
         option.getName().ends_with("=");
}

bool isHidden(const llvm::opt::Option &option) {
  return option.hasFlag(llvm::opt::HelpHidden);
}

std::string heading(const llvm::opt::OptTable &table, const HelpOption &entry,
                    bool showHidden) {
  llvm::opt::Option option = table.getOption(entry.id);
  llvm::StringRef metaVar = option.getMetaVar();
  std::string text = spelling(table, entry.id);
  if (takesValue(option) && !metaVar.empty())
    text += (" <" + metaVar + ">").str();
  for (unsigned aliasID : entry.aliases) {
    llvm::opt::Option alias = table.getOption(aliasID);
    if (!showHidden && (isHidden(alias) || isJoinedEqualsForm(alias)))
      continue;
    text += ", " + spelling(table, aliasID);
    if (const char *aliasArgs = alias.getAliasArgs())
      text += (" (" + metaVar + "=" + aliasArgs + ")").str();
  }
  return text;
}

} // namespace

void Q::appendFilled(std::string &out, llvm::StringRef text, unsigned indent,
                     unsigned width) {
  // Each line of a text is filled on its own, so line breaks the text holds
  // stay.
  llvm::SmallVector<llvm::StringRef, 8> lines;
  text.split(lines, '\n');
  for (llvm::StringRef line : lines)
    fillLine(out, line, indent, width);
}

std::string Q::renderHelp(const llvm::opt::OptTable &table,
                          const HelpPage &page, bool showHidden) {
  std::string out;
  out += "NAME\n";
  appendFilled(out, page.name, kSectionIndent);
  out += "\nSYNOPSIS\n";
  appendFilled(out, page.synopsis, kSectionIndent);
  out += "\nDESCRIPTION\n";
  for (llvm::StringRef paragraph : page.description)
    appendFilled(out, paragraph, kSectionIndent);
  out += "\nOPTIONS\n";

  for (const HelpGroup &group : page.groups) {
    out.append(kGroupIndent, ' ');
    out += table.getOptionName(group.id);
    out += '\n';
    if (const char *groupHelp = table.getOptionHelpText(group.id);
        groupHelp && *groupHelp) {
      appendFilled(out, groupHelp, kSectionIndent);
      out += '\n';
    }
    for (const HelpOption &entry : group.options) {
      llvm::opt::Option option = table.getOption(entry.id);
      if (!showHidden && isHidden(option))
        continue;
      out.append(kHeadingIndent, ' ');
      out += heading(table, entry, showHidden);
      out += '\n';
      if (const char *help = table.getOptionHelpText(entry.id))
        appendFilled(out, help, kOptionHelpIndent);
      out += '\n';
    }
  }
  return out;
}
