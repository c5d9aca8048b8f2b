//===- OptionHelp.h - Help pages of the compiler subcommands ----*- C++ -*-===//
//
// Renders a subcommand's help page from its option table: the header
// sections, then each group's title, help text and options in the order the
// page lists them. Help texts come from the table; the page only chooses the
// order and which aliases each heading shows.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNDRIVER_OPTIONHELP_H
#define BROX_ZARNDRIVER_OPTIONHELP_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Option/OptTable.h"

#include <string>

namespace Q {

/// One option of a page, with the aliases its heading names, in order. An
/// alias that stands for a fixed value shows it as "(META=value)"; a joined
/// "=" form is shown on the hidden page only.
struct HelpOption {
  unsigned id;
  llvm::ArrayRef<unsigned> aliases = {};
};

struct HelpGroup {
  unsigned id; // the group's entry: its name is the title, its help the text
  llvm::ArrayRef<HelpOption> options;
};

struct HelpPage {
  llvm::StringRef name;     // the NAME line
  llvm::StringRef synopsis; // the SYNOPSIS line
  /// DESCRIPTION: each entry is filled on its own; an empty one is a blank
  /// line of indentation.
  llvm::ArrayRef<llvm::StringRef> description;
  llvm::ArrayRef<HelpGroup> groups;
};

/// The page; with `showHidden`, hidden options and "=" forms too.
std::string renderHelp(const llvm::opt::OptTable &table, const HelpPage &page,
                       bool showHidden);

/// Greedy filling of `text` into lines of at most `width` columns at
/// `indent` spaces; leading spaces of the text stay.
void appendFilled(std::string &out, llvm::StringRef text, unsigned indent,
                  unsigned width = 81);

} // namespace Q

#endif // BROX_ZARNDRIVER_OPTIONHELP_H
