//===- ErrorTree.cpp - Error trees and limited error emission -------------===//

#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/raw_ostream.h"

#include <limits>
#include <map>
#include <optional>
#include <string>

using namespace Q;

namespace Q {

/// Folds repeated recursion in the chains of a tree. A walk follows a chain
/// of single causes, remembering the nodes on it; when a node is met a second
/// time it checks how often the sequence since the first meeting repeats, and
/// replaces the repetitions by a node that shows the sequence once and a node
/// that holds what came after them.
class ErrorTreeFolder {
public:
  /// Folds the chains below every child of `root`; the root stays as it is.
  /// `tree` under a new root that says what failed where the program's own
  /// code did it: the first cause's message at the innermost location of
  /// the program's own code on the way to it (the root's when there is
  /// none). The tree follows as notes, without that cause when it stood at
  /// that very line; an operation that had no compile-time value reads as
  /// what the code asked for, not as the operation. (Kept beside the folding
  /// as the other rewrite of a tree before it is shown.)
  static ErrorTree withFirstCauseFirst(ErrorTree tree);

  static void foldChildren(ErrorTree &root) {
    for (size_t i = 0; i < root.children.size();)
      i += foldChain(root, i) ? 2 : 1;
  }

  /// Shortens every run of nodes with one child each that is longer than
  /// `2 * kChainEnds + 1` to its first and last `kChainEnds` nodes, with a
  /// node between them that says how many were left out: a recursion a
  /// thousand levels deep reads as its start and its end.
  static void elideLongChains(ErrorTree &root);

private:
  static constexpr size_t kChainEnds = 10;

  struct Match {
    /// Where the repeated sequence starts and where it ends (exclusive).
    size_t cycleStart;
    size_t cycleEnd;
    /// The path entry the next node must be alike to.
    size_t next;
  };

  using Key = std::pair<const void *, std::string>;

  static Key keyOf(const ErrorTree &node) {
    return {node.location.getAsOpaquePointer(), std::string(node.error.get())};
  }

  static bool alike(const ErrorTree &lhs, const ErrorTree &rhs) {
    return lhs.location == rhs.location &&
           llvm::StringRef(lhs.error.get()) == rhs.error.get();
  }

  /// Walks the chain that starts at `holder.children[index]`. Returns whether
  /// that child was replaced by two nodes.
  static bool foldChain(ErrorTree &holder, size_t index);

  /// Replaces the repetitions of the matched sequence on `path`; returns the
  /// node that holds what followed them.
  static ErrorTree *collapse(llvm::ArrayRef<ErrorTree *> path,
                             ErrorTree &parent, const Match &match);
};

} // namespace Q

bool ErrorTreeFolder::foldChain(ErrorTree &holder, size_t index) {
  bool replacedStart = false;
  llvm::SmallVector<ErrorTree *> path;
  std::map<Key, ErrorTree *> parentOfFirst;
  std::optional<Match> match;
  ErrorTree *parent = &holder;
  ErrorTree *node = &holder.children[index];
  while (true) {
    if (!match) {
      auto [seen, inserted] = parentOfFirst.try_emplace(keyOf(*node), parent);
      if (!inserted) {
        size_t start = path.size();
        while (!alike(*path[start - 1], *node))
          --start;
        match = Match{start - 1, path.size(), start - 1};
      }
    }
    path.push_back(node);

    if (match) {
      if (alike(*node, *path[match->next])) {
        ++match->next;
      } else if (match->next - match->cycleStart <
                 match->cycleEnd - match->cycleStart) {
        // The sequence came back only in part (a recursion whose calls
        // differ in their parameters): nothing repeats, so the search
        // starts again here.
        path.clear();
        parentOfFirst.clear();
        match.reset();
        continue;
      } else {
        ErrorTree *cycleParent = parentOfFirst[keyOf(*path[match->cycleStart])];
        if (cycleParent == &holder)
          replacedStart = true;
        ErrorTree *remaining = collapse(path, *cycleParent, *match);
        path.clear();
        parentOfFirst.clear();
        match.reset();
        parent = remaining;
        node = &remaining->children.front();
        continue;
      }
    }

    // A repetition still open here runs to the end of the chain or to a fork,
    // and stays as it is.
    if (node->children.size() == 1) {
      parent = node;
      node = &node->children.front();
      continue;
    }
    foldChildren(*node);
    return replacedStart;
  }
}

void ErrorTreeFolder::elideLongChains(ErrorTree &root) {
  llvm::SmallVector<ErrorTree *> pending = {&root};
  while (!pending.empty()) {
    llvm::SmallVector<ErrorTree *> run = {pending.pop_back_val()};
    while (run.back()->children.size() == 1)
      run.push_back(&run.back()->children.front());
    if (run.size() > 2 * kChainEnds + 1) {
      size_t leftOut = run.size() - 2 * kChainEnds;
      ErrorTree *lastShown = run[kChainEnds - 1];
      mlir::Location at = run[kChainEnds]->location;
      // The tail's children move with it, so the nodes below it, the run's
      // end among them, stay where they are.
      static_assert(kChainEnds > 1, "the run's end must lie below the tail");
      ErrorTree tail = std::move(*run[run.size() - kChainEnds]);
      lastShown->children.clear();
      lastShown->children.push_back(ErrorTree(
          at,
          Error(llvm::Twine(leftOut) + " notes of this chain are not shown"),
          std::move(tail)));
    }
    for (ErrorTree &child : llvm::reverse(run.back()->children))
      pending.push_back(&child);
  }
}

ErrorTree *ErrorTreeFolder::collapse(llvm::ArrayRef<ErrorTree *> path,
                                     ErrorTree &parent, const Match &match) {
  size_t start = match.cycleStart;
  size_t length = match.cycleEnd - start;
  size_t occurrences = (match.next - start) / length + 1;
  size_t after = start + length * occurrences;

  auto slot = llvm::find_if(parent.children, [&](const ErrorTree &child) {
    return &child == path[start];
  });
  assert(slot != parent.children.end() && "the cycle must start below parent");
  size_t slotIndex = slot - parent.children.begin();
  mlir::Location location = path[start]->location;

  // Moving a node moves its children's storage along, so the path stays valid
  // below the first node while that one is taken out.
  ErrorTree first = std::move(*slot);
  auto at = [&](size_t i) { return i == start ? &first : path[i]; };
  ErrorTree rest = std::move(at(after - 1)->children.front());
  at(match.cycleEnd - 1)->children.clear();

  ErrorTree recursion(
      location, Error("error recurses " + llvm::Twine(occurrences) + " times:"),
      std::move(first));
  ErrorTree remaining(location, Error("remaining errors after:"),
                      std::move(rest));
  parent.children[slotIndex] = std::move(recursion);
  parent.children.insert(parent.children.begin() + slotIndex + 1,
                         std::move(remaining));
  return &parent.children[slotIndex + 1];
}

namespace {

/// The first call site in `loc`, looking through names and fused parts.
mlir::CallSiteLoc findCallSite(mlir::Location loc) {
  if (auto callSite = llvm::dyn_cast<mlir::CallSiteLoc>(loc))
    return callSite;
  if (auto named = llvm::dyn_cast<mlir::NameLoc>(loc))
    return findCallSite(named.getChildLoc());
  if (auto fused = llvm::dyn_cast<mlir::FusedLoc>(loc)) {
    for (mlir::Location part : fused.getLocations())
      if (mlir::CallSiteLoc callSite = findCallSite(part))
        return callSite;
  }
  return {};
}

/// The call sites on the way to `loc`, outermost first, then the location
/// they lead to: an inlined or called location comes last. A caller that is
/// itself a call site (code inlined into code that was inlined) is unfolded
/// too, so that each entry is one place.
llvm::SmallVector<mlir::Location> unfoldCallSites(mlir::Location loc) {
  llvm::SmallVector<mlir::Location> unfolded;
  llvm::SmallVector<mlir::Location> pending = {loc};
  while (!pending.empty()) {
    mlir::Location next = pending.pop_back_val();
    if (mlir::CallSiteLoc callSite = findCallSite(next)) {
      pending.push_back(callSite.getCallee());
      pending.push_back(callSite.getCaller());
      continue;
    }
    unfolded.push_back(next);
  }
  return unfolded;
}

/// The file the prelude's code stands in.
constexpr llvm::StringLiteral kPreludeFile = "_startup.zarn";
/// The file of the sessions' support module, below an import root.
constexpr llvm::StringLiteral kSupportModuleFile = "kelvo/__init__.zarn";

/// The texts of frames that say how the compiler reached a failure, not
/// what the program did.
constexpr llvm::StringLiteral kInterpretedFramePrefix =
    "failed to interpret function @";
constexpr llvm::StringLiteral kInstanceFramePrefix =
    "function instantiation failed";
constexpr llvm::StringLiteral kCallFrameTexts[] = {
    "call expansion failed", "failed to evaluate call",
    "failed to compile-time evaluate function call"};

/// Builds the diagnostic entry by entry.
class TreeEmitter {
public:
  TreeEmitter(
      llvm::function_ref<mlir::InFlightDiagnostic(mlir::Location)> emitter,
      llvm::StringRef callSiteText, bool includePrelude, FrameNamer nameFrame)
      : emitter(emitter), callSiteText(callSiteText),
        includePrelude(includePrelude), nameFrame(nameFrame) {}

  void emitNode(const ErrorTree &node, bool isRoot) {
    llvm::SmallVector<mlir::Location> unfolded =
        unfoldCallSites(node.getLocation());
    for (mlir::Location caller : llvm::ArrayRef(unfolded).drop_back())
      addEntry(caller, callSiteText, isRoot);
    addEntry(node.getLocation(), node.getMessage(), isRoot);
  }

  /// Pre-order, without recursion: chains can be very deep.
  void emitTree(const ErrorTree &root) {
    emitNode(root, /*isRoot=*/true);
    llvm::SmallVector<const ErrorTree *> pending;
    for (const ErrorTree &child : llvm::reverse(root.getChildren()))
      pending.push_back(&child);
    while (!pending.empty()) {
      const ErrorTree *node = pending.pop_back_val();
      emitNode(*node, /*isRoot=*/false);
      for (const ErrorTree &child : llvm::reverse(node->getChildren()))
        pending.push_back(&child);
    }
    if (nameFrame && !entries.empty())
      summarize();
    for (const Entry &entry : entries)
      emitEntry(entry);
  }

  std::optional<mlir::InFlightDiagnostic> diag;

private:
  struct Entry {
    mlir::Location loc;
    std::string text;
    bool isRoot;
  };

  void addEntry(mlir::Location loc, llvm::StringRef text, bool isRoot) {
    if (!includePrelude && isLocationInPrelude(loc))
      return;
    entries.push_back({loc, text.str(), isRoot});
  }

  void emitEntry(const Entry &entry) {
    if (diag) {
      diag->attachNote(entry.loc) << entry.text;
      return;
    }
    diag.emplace(entry.isRoot ? emitter(entry.loc)
                              : mlir::emitError(entry.loc));
    *diag << entry.text;
  }

  bool isCallFrame(llvm::StringRef text) const {
    return text == callSiteText ||
           llvm::any_of(kCallFrameTexts, [&](llvm::StringRef frame) {
             return text.starts_with(frame);
           });
  }

  bool isFrame(llvm::StringRef text) const {
    return text.starts_with(kInterpretedFramePrefix) ||
           text.starts_with(kInstanceFramePrefix) || isCallFrame(text);
  }

  /// The name `nameFrame` gives the function an interpreted frame names, or
  /// empty.
  std::string nameOfInterpretedFrame(const Entry &entry) const {
    llvm::StringRef text = entry.text;
    if (!text.consume_front(kInterpretedFramePrefix))
      return {};
    return nameFrame(text, entry.loc);
  }

  /// Keeps the first entry and the notes users read (see `FrameNamer`).
  void summarize() {
    std::vector<Entry> kept;
    kept.push_back(std::move(entries.front()));
    mlir::Location firstLoc = kept.front().loc;
    std::string firstText = kept.front().text;
    // A library run's note stands where the program's code called into it.
    mlir::Location callerLoc = firstLoc;
    bool inLibrary = false;
    std::string libraryName;
    std::vector<Entry> libraryNotes;
    auto endLibraryRun = [&] {
      if (inLibrary && !libraryName.empty())
        addNote(kept, callerLoc,
                "in the standard library's '" + libraryName + "'");
      for (Entry &note : libraryNotes)
        addNote(kept, note.loc, std::move(note.text));
      libraryNotes.clear();
      inLibrary = false;
      libraryName.clear();
    };
    for (Entry &entry : llvm::drop_begin(entries)) {
      if (!isLocationInOwnCode(entry.loc)) {
        // The outermost library function is the one the program called.
        if (!inLibrary || libraryName.empty())
          libraryName = nameOfInterpretedFrame(entry);
        inLibrary = true;
        // What the library says beyond its frames stays, once.
        if (!isFrame(entry.text) && entry.text != firstText)
          libraryNotes.push_back(std::move(entry));
        continue;
      }
      endLibraryRun();
      callerLoc = entry.loc;
      llvm::StringRef text = entry.text;
      if (text.starts_with(kInterpretedFramePrefix)) {
        std::string name = nameOfInterpretedFrame(entry);
        if (!name.empty())
          addNote(kept, entry.loc, "in '" + name + "', run at compile time");
        continue;
      }
      if (text.starts_with(kInstanceFramePrefix))
        continue;
      if (isCallFrame(text)) {
        // The parameter values of an instance are the program's own.
        std::string values;
        // Values too long to show are "(...)", which tells nothing.
        if (text.consume_front(kCallFrameTexts[0]) && text.consume_front(" ") &&
            text.starts_with("with ") && !text.ends_with("(...)"))
          values = text.str();
        if (entry.loc != firstLoc)
          addNote(kept, entry.loc,
                  values.empty() ? "called from here"
                                 : "called from here " + values);
        continue;
      }
      if (entry.loc == firstLoc && text == firstText)
        continue;
      addNote(kept, entry.loc, std::move(entry.text));
    }
    endLibraryRun();
    entries = std::move(kept);
  }

  /// Appends a note unless it repeats the one before.
  static void addNote(std::vector<Entry> &kept, mlir::Location loc,
                      std::string text) {
    if (kept.size() > 1 && kept.back().loc == loc && kept.back().text == text)
      return;
    kept.push_back({loc, std::move(text), /*isRoot=*/false});
  }

  llvm::function_ref<mlir::InFlightDiagnostic(mlir::Location)> emitter;
  llvm::StringRef callSiteText;
  bool includePrelude;
  FrameNamer nameFrame;
  std::vector<Entry> entries;
};

} // namespace

ErrorTree &ErrorTree::operator=(ErrorTree &&other) {
  if (this != &other) {
    ErrorTree previous(std::move(*this));
    location = other.location;
    error = std::move(other.error);
    children = std::move(other.children);
  }
  return *this;
}

ErrorTree::~ErrorTree() {
  std::vector<ErrorTree> pending = std::move(children);
  while (!pending.empty()) {
    ErrorTree node = std::move(pending.back());
    pending.pop_back();
    for (ErrorTree &child : node.children)
      pending.push_back(std::move(child));
    node.children.clear();
  }
}

ErrorTree ErrorTree::copy() const {
  ErrorTree result(location, error.copy());
  llvm::SmallVector<std::pair<const ErrorTree *, ErrorTree *>> pending = {
      {this, &result}};
  while (!pending.empty()) {
    auto [source, target] = pending.pop_back_val();
    // Reserved up front, so the targets queued below stay where they are.
    target->children.reserve(source->children.size());
    for (const ErrorTree &child : source->children) {
      target->children.push_back(ErrorTree(child.location, child.error.copy()));
      pending.push_back({&child, &target->children.back()});
    }
  }
  return result;
}

mlir::InFlightDiagnostic ErrorTree::emit(
    llvm::function_ref<mlir::InFlightDiagnostic(mlir::Location)> emitter,
    llvm::StringRef callSiteText, bool includePrelude,
    std::optional<uint64_t> number, FrameNamer nameFrame) && {
  ErrorTreeFolder::foldChildren(*this);
  ErrorTreeFolder::elideLongChains(*this);

  TreeEmitter treeEmitter(emitter, callSiteText, includePrelude, nameFrame);
  treeEmitter.emitTree(*this);
  // Everything lay in the prelude: the root's own message is shown anyway,
  // since the caller needs a diagnostic to report.
  if (!treeEmitter.diag) {
    treeEmitter.diag.emplace(emitter(location));
    *treeEmitter.diag << getMessage();
  }
  if (number)
    *treeEmitter.diag << *number;
  return std::move(*treeEmitter.diag);
}

namespace {

/// The interpreters' text for an operation without a compile-time value
/// names the operation and its operands, which the program never wrote.
constexpr llvm::StringLiteral kFoldFailurePrefix = "failed to fold operation ";
constexpr llvm::StringLiteral kOperationFailurePrefix =
    "failed to interpret operation ";
constexpr llvm::StringLiteral kNotAtCompileTime =
    "this cannot be evaluated at compile time; it reaches an operation that "
    "only a running program can do";

} // namespace

ErrorTree ErrorTreeFolder::withFirstCauseFirst(ErrorTree tree) {
  // Wrappers that name the operation add nothing the program wrote: their
  // cause takes their place.
  llvm::SmallVector<ErrorTree *> pending = {&tree};
  while (!pending.empty()) {
    ErrorTree *node = pending.pop_back_val();
    for (ErrorTree &child : node->children)
      while (child.children.size() == 1 &&
             llvm::StringRef(child.error.get())
                 .starts_with(kOperationFailurePrefix)) {
        ErrorTree inner = std::move(child.children.front());
        child = std::move(inner);
      }
    llvm::StringRef text = node->error.get();
    if (text.starts_with(kFoldFailurePrefix) ||
        text.starts_with(kOperationFailurePrefix))
      node->error = Error(kNotAtCompileTime);
    for (ErrorTree &child : node->children)
      pending.push_back(&child);
  }

  llvm::SmallVector<ErrorTree *> path = {&tree};
  while (!path.back()->children.empty())
    path.push_back(&path.back()->children.front());

  mlir::Location own = tree.location;
  auto ownIn = [&](const ErrorTree &node) {
    // The innermost first: an inlined location before its call sites.
    llvm::SmallVector<mlir::Location> unfolded = unfoldCallSites(node.location);
    for (mlir::Location candidate : llvm::reverse(unfolded))
      if (isLocationInOwnCode(candidate)) {
        own = candidate;
        return true;
      }
    return false;
  };
  for (ErrorTree *node : llvm::reverse(path))
    if (ownIn(*node))
      break;

  ErrorTree *cause = path.back();
  if (path.size() == 1 && cause->location == own)
    return tree;
  Error message = cause->error.copy();
  // A cause at the line the error now stands at, or at no line, would only
  // repeat it.
  if (cause->location == own ||
      !cause->location->findInstanceOf<mlir::FileLineColLoc>()) {
    std::vector<ErrorTree> &siblings = path[path.size() - 2]->children;
    siblings.erase(siblings.begin());
  }
  return ErrorTree(own, std::move(message), std::move(tree));
}

bool Q::isLocationInPrelude(mlir::Location loc) {
  std::string text;
  llvm::raw_string_ostream os(text);
  loc.print(os);
  return llvm::StringRef(text).contains(kPreludeFile);
}

void Q::emitLimitedError(llvm::function_ref<mlir::InFlightDiagnostic()> produce,
                         ErrorLimit &limit) {
  int32_t before = limit.count;
  if (limit.count != std::numeric_limits<int32_t>::max())
    ++limit.count;
  if (limit.limit >= 1 && before >= limit.limit)
    return;
  mlir::InFlightDiagnostic diag = produce();
  if (limit.count == limit.limit && diag.getUnderlyingDiagnostic())
    diag.attachNote() << "too many errors emitted, stopping now";
  diag.report();
}

void Q::emitLimitedError(ErrorTree tree, llvm::StringRef callSiteText,
                         bool includePrelude, ErrorLimit &limit,
                         FrameNamer nameFrame) {
  emitLimitedError(
      [&] {
        return ErrorTreeFolder::withFirstCauseFirst(std::move(tree))
            .emit([](mlir::Location loc) { return mlir::emitError(loc); },
                  callSiteText, includePrelude, std::nullopt, nameFrame);
      },
      limit);
}

void Q::emitDroppedErrorsNote(mlir::Location loc, const ErrorLimit &limit) {
  if (limit.limit < 1 || limit.count <= limit.limit)
    return;
  // MLIR takes notes only attached to another diagnostic, and the last
  // error shown has been reported already: the count stands on its own.
  mlir::emitRemark(loc) << static_cast<int64_t>(limit.count - limit.limit)
                        << " further errors";
}

/// Whether `name` is a file of the libraries that come with the compiler:
/// one below a folder named 'std', the package's root in every import path,
/// or the support module 'kelvo' that every session cell imports.
static bool isLibraryFile(llvm::StringRef name) {
  return name.starts_with("std/") || name.contains("/std/") ||
         name == kSupportModuleFile ||
         (name.ends_with(kSupportModuleFile) &&
          name.drop_back(kSupportModuleFile.size()).ends_with("/"));
}

bool Q::isLocationInOwnCode(mlir::Location loc) {
  auto file = loc->findInstanceOf<mlir::FileLineColLoc>();
  if (!file)
    return false;
  llvm::StringRef name = file.getFilename().getValue();
  return !name.empty() && !name.ends_with(kPreludeFile) && !isLibraryFile(name);
}
