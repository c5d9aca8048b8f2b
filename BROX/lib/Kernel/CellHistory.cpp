//===- CellHistory.cpp - The kernel's in-memory input history -------------===//

#include "BROX/Kernel/CellHistory.h"

#include "BROX/Kernel/KernelMessages.h"

#include "llvm/ADT/StringSet.h"
#include "llvm/Support/GlobPattern.h"

#include <algorithm>

using namespace kelvo;

namespace {

// An entry becomes [session, line, input], or [session, line, [input, output]] when `output` is
// set. The pointers lead into the history's own storage, so the reply has to be built before
// another input is stored.
nl::json reply(const std::vector<const CellHistory::Entry *> &found,
               bool output) {
  nl::json history = nl::json::array();
  for (const CellHistory::Entry *entry : found) {
    nl::json input = kernel::validUTF8(entry->input);
    if (output)
      history.push_back(
          {entry->session, entry->line,
           nl::json::array({input, kernel::validUTF8(entry->output)})});
    else
      history.push_back({entry->session, entry->line, input});
  }
  return {{"status", "ok"}, {"history", std::move(history)}};
}

} // namespace

void CellHistory::configure_impl() {}

// xeus 2.4 hands every input the same line number: the entries are
// numbered here, from 1 in the order they were stored.
void CellHistory::store_inputs_impl(int session, int, const std::string &input,
                                    const std::string &output) {
  // The number is taken before the entry is added, so the third input stored gets 3, whatever its
  // session.
  entries.push_back(
      {session, static_cast<int>(entries.size()) + 1, input, output});
}

nl::json CellHistory::get_tail_impl(int n, bool, bool output) const {
  // A negative `n` counts as 0, and one past the size takes everything: with 3 entries, 10 gives 3
  // and -1 gives none.
  size_t count = std::min<size_t>(std::max(n, 0), entries.size());
  std::vector<const Entry *> found;
  for (size_t i = entries.size() - count; i < entries.size(); ++i)
    found.push_back(&entries[i]);
  return reply(found, output);
}

nl::json CellHistory::get_range_impl(int session, int start, int stop, bool,
                                     bool output) const {
  std::vector<const Entry *> found;
  for (const Entry &entry : entries)
    if (entry.session == session && entry.line >= start && entry.line < stop)
      found.push_back(&entry);
  return reply(found, output);
}

// The pattern is a glob, as in IPython's history search; of several equal
// inputs "unique" keeps the latest.
nl::json CellHistory::search_impl(const std::string &pattern, bool, bool output,
                                  int n, bool unique) const {
  llvm::Expected<llvm::GlobPattern> glob = llvm::GlobPattern::create(pattern);
  // A malformed pattern answers "ok" with an empty history; its error still has to be consumed.
  if (!glob) {
    llvm::consumeError(glob.takeError());
    return reply({}, output);
  }
  std::vector<const Entry *> found;
  llvm::StringSet<> seen;
  for (const Entry &entry : llvm::reverse(entries)) {
    if (found.size() >= static_cast<size_t>(std::max(n, 0)))
      break;
    // The glob has to match the whole input: "print*" finds "print(1)", "print" does not.
    if (!glob->match(entry.input))
      continue;
    if (unique && !seen.insert(entry.input).second)
      continue;
    found.push_back(&entry);
  }
  std::reverse(found.begin(), found.end());
  return reply(found, output);
}
