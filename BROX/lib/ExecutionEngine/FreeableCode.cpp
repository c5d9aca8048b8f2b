//===- FreeableCode.cpp - Code the JIT may free, and code it shares -------===//

#include "BROX/ExecutionEngine/FreeableCode.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ExecutionEngine/JITLink/JITLink.h"
#include "llvm/ExecutionEngine/JITLink/x86_64.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/Process.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

using namespace Q;
using namespace Q::BROX;
using llvm::jitlink::Block;
using llvm::jitlink::Edge;
using llvm::jitlink::LinkGraph;
using llvm::jitlink::Symbol;

struct FreeableCodePlugin::LinkState {
  llvm::orc::ResourceKey key = 0;
  llvm::orc::ResourceKey defaultKey = 0;
  const llvm::orc::JITDylib *library = nullptr;
  /// The description of each local function that may be shared, and the
  /// blocks it reaches, itself first.
  llvm::DenseMap<const Block *, std::string> descriptions;
  llvm::DenseMap<const Block *, llvm::SmallVector<const Block *, 8>> closures;
  /// Where the references to a block went instead.
  llvm::DenseMap<const Block *, uint64_t> moved;
  bool freeable = false;
};

namespace {

/// A closure of more functions than this is not described: describing each
/// function of a larger one would cost the square of its size.
constexpr size_t kMaxClosure = 64;

/// Constants are kept in runs of pages of at least this size.
constexpr size_t kConstantRun = 64 * 1024;

enum class BlockKind {
  /// Code that only this object names.
  LocalCode,
  /// Code under a name the library exports.
  ExportedCode,
  /// Read-only bytes without relocations.
  Constant,
  Unwind,
  /// The linker's own table of addresses.
  AddressTable,
  Other,
};

class Classifier {
public:
  explicit Classifier(LinkGraph &graph) {
    for (Symbol *symbol : graph.defined_symbols())
      if (symbol->getScope() != llvm::jitlink::Scope::Local)
        exported.insert(&symbol->getBlock());
  }

  BlockKind classify(const Block &block) const {
    const llvm::jitlink::Section &section = block.getSection();
    if (section.getName() == ".eh_frame")
      return BlockKind::Unwind;
    if (section.getName() == "$__GOT")
      return BlockKind::AddressTable;
    llvm::orc::MemProt prot = section.getMemProt();
    if (static_cast<unsigned>(prot) &
        static_cast<unsigned>(llvm::orc::MemProt::Exec))
      return exported.contains(&block) ? BlockKind::ExportedCode
                                       : BlockKind::LocalCode;
    if (prot == llvm::orc::MemProt::Read && !block.isZeroFill() &&
        block.edges_empty() && !exported.contains(&block))
      return BlockKind::Constant;
    return BlockKind::Other;
  }

private:
  llvm::DenseSet<const Block *> exported;
};

/// The relocations that reach any address: a shared function or a kept
/// constant lies anywhere in the address space.
bool reachesAnywhere(Edge::Kind kind) {
  using namespace llvm::jitlink::x86_64;
  switch (kind) {
  case Pointer64:
  case Delta64:
  case Delta64FromGOT:
  case RequestGOTAndTransformToDelta64:
  case RequestGOTAndTransformToDelta64FromGOT:
    return true;
  default:
    return false;
  }
}

void appendNumber(std::string &text, uint64_t value) {
  text.append(reinterpret_cast<const char *>(&value), sizeof(value));
}

void appendBytes(std::string &text, const Block &block) {
  appendNumber(text, block.getSize());
  appendNumber(text, block.getAlignment());
  appendNumber(text, block.getAlignmentOffset());
  llvm::ArrayRef<char> content = block.getContent();
  text.append(content.data(), content.size());
}

/// Everything the code of `root` does, as bytes: its own bytes and
/// relocations, those of each local function it reaches, numbered in the
/// order they are first reached, and the bytes of the constants they read.
/// Two equal descriptions name code that behaves the same wherever it lies.
/// None when the function reaches anything else of its object: data that
/// may change, code that the library exports, a constant that holds an
/// address. `reached` receives the blocks the function reaches, itself
/// first.
std::optional<std::string>
describe(const Block &root, const Classifier &classifier,
         llvm::SmallVectorImpl<const Block *> &reached) {
  reached.clear();
  llvm::SmallVector<const Block *, 8> order = {&root};
  llvm::DenseMap<const Block *, uint64_t> numbers = {{&root, 0}};
  std::string text;
  for (size_t i = 0; i < order.size(); ++i) {
    const Block &block = *order[i];
    appendBytes(text, block);
    llvm::SmallVector<const Edge *, 16> edges;
    for (const Edge &edge : block.edges())
      edges.push_back(&edge);
    llvm::sort(edges, [](const Edge *lhs, const Edge *rhs) {
      return std::make_tuple(lhs->getOffset(), lhs->getKind()) <
             std::make_tuple(rhs->getOffset(), rhs->getKind());
    });
    for (const Edge *edge : edges) {
      const Symbol &target = edge->getTarget();
      // Unwind records stay with the code they describe.
      if (edge->getKind() == Edge::KeepAlive) {
        if (!target.isDefined() ||
            classifier.classify(target.getBlock()) != BlockKind::Unwind)
          return std::nullopt;
        continue;
      }
      appendNumber(text, edge->getOffset());
      appendNumber(text, edge->getKind());
      appendNumber(text, static_cast<uint64_t>(edge->getAddend()));
      if (target.isExternal()) {
        text += 'X';
        llvm::StringRef name = *target.getName();
        appendNumber(text, name.size());
        text += name;
        continue;
      }
      if (target.isAbsolute()) {
        text += 'A';
        appendNumber(text, target.getAddress().getValue());
        continue;
      }
      const Block &next = target.getBlock();
      switch (classifier.classify(next)) {
      case BlockKind::LocalCode: {
        auto [at, added] = numbers.try_emplace(&next, order.size());
        if (added) {
          if (order.size() == kMaxClosure)
            return std::nullopt;
          order.push_back(&next);
        }
        text += 'F';
        appendNumber(text, at->second);
        break;
      }
      case BlockKind::Constant:
        reached.push_back(&next);
        text += 'D';
        appendBytes(text, next);
        break;
      default:
        return std::nullopt;
      }
      appendNumber(text, target.getOffset());
    }
    text += ';';
  }
  reached.insert(reached.begin(), order.begin(), order.end());
  return text;
}

/// Every edge of `graph` to a symbol defined in a block of `blocks`, but
/// those of unwind records, which go with the blocks.
template <typename Fn>
void forEachEdgeInto(LinkGraph &graph, const Classifier &classifier,
                     const llvm::DenseSet<const Block *> &blocks, Fn &&fn) {
  for (Block *block : graph.blocks()) {
    if (classifier.classify(*block) == BlockKind::Unwind)
      continue;
    for (Edge &edge : block->edges())
      if (edge.getKind() != Edge::KeepAlive && edge.getTarget().isDefined() &&
          blocks.contains(&edge.getTarget().getBlock()))
        fn(edge);
  }
}

} // namespace

FreeableCodePlugin::~FreeableCodePlugin() {
  for (llvm::sys::MemoryBlock &pages : constantPages)
    if (std::error_code error = llvm::sys::Memory::releaseMappedMemory(pages))
      (void)error;
}

void FreeableCodePlugin::modifyPassConfig(
    llvm::orc::MaterializationResponsibility &responsibility, LinkGraph &graph,
    llvm::jitlink::PassConfiguration &config) {
  auto state = std::make_shared<LinkState>();
  llvm::orc::JITDylib &library = responsibility.getTargetJITDylib();
  state->library = &library;
  // A tracker already removed fails the link on its own.
  if (llvm::Error error = responsibility.withResourceKeyDo(
          [&](llvm::orc::ResourceKey key) { state->key = key; })) {
    llvm::consumeError(std::move(error));
    return;
  }
  state->defaultKey = library.getDefaultResourceTracker()->getKeyUnsafe();
  {
    std::lock_guard<std::mutex> lock(mutex);
    libraries[&library].defaultKey = state->defaultKey;
  }
  config.PrePrunePasses.push_back(
      [this, state](LinkGraph &g) { return shareKeptCode(*state, g); });
  config.PostPrunePasses.push_back(
      [this, state](LinkGraph &g) { return decideFreeable(*state, g); });
  config.PostAllocationPasses.push_back(
      [this, state](LinkGraph &g) { return recordKeptCode(*state, g); });
}

llvm::Error FreeableCodePlugin::shareKeptCode(LinkState &state,
                                              LinkGraph &graph) {
  // Other machines reach a nearby address only, where kept code may not be.
  if (graph.getTargetTriple().getArch() != llvm::Triple::x86_64)
    return llvm::Error::success();
  Classifier classifier(graph);
  // Beside its entry, an object may export code that only its own run hands
  // out, such as a variable's destructor: when it is code the library
  // keeps, the object need not keep its copy.
  size_t entries = llvm::count_if(graph.defined_symbols(), [&](Symbol *symbol) {
    return symbol->getScope() != llvm::jitlink::Scope::Local &&
           symbol->isCallable();
  });
  auto shareable = [&](const Block &block) {
    BlockKind kind = classifier.classify(block);
    return kind == BlockKind::LocalCode ||
           (kind == BlockKind::ExportedCode && entries > 1);
  };
  for (Block *block : graph.blocks())
    if (shareable(*block)) {
      llvm::SmallVector<const Block *, 8> reached;
      if (std::optional<std::string> text =
              describe(*block, classifier, reached)) {
        state.descriptions.try_emplace(block, std::move(*text));
        state.closures.try_emplace(block, std::move(reached));
      }
    }

  llvm::DenseMap<const Block *, KeptFunction> kept;
  {
    std::lock_guard<std::mutex> lock(mutex);
    Library &library = libraries[state.library];
    for (auto &[block, text] : state.descriptions) {
      auto found = library.functions.find(text);
      // Only what the library keeps for good: a tracker of its own may go.
      if (found != library.functions.end() &&
          found->second.owner == library.defaultKey)
        kept.try_emplace(block, found->second);
    }
  }
  if (kept.empty())
    return llvm::Error::success();

  llvm::DenseMap<const Block *, llvm::SmallVector<const Block *, 2>> users;
  for (Block *block : graph.blocks()) {
    if (classifier.classify(*block) == BlockKind::Unwind)
      continue;
    for (Edge &edge : block->edges())
      if (edge.getKind() != Edge::KeepAlive && edge.getTarget().isDefined()) {
        llvm::SmallVector<const Block *, 2> &into =
            users[&edge.getTarget().getBlock()];
        if (!llvm::is_contained(into, block))
          into.push_back(block);
      }
  }

  // Where each block's references go: a shared function's to the kept
  // one, and those of a function or constant that the kept code reaches
  // and that this object reaches from elsewhere too to the kept code's own
  // copy, so that both see one (a literal whose address the kept code
  // compares, say). A function whose closure cannot be seen as one is not
  // shared.
  llvm::DenseMap<const Block *, uint64_t> moved;
  for (bool settled = false; !settled;) {
    settled = true;
    moved.clear();
    for (auto &[block, function] : kept)
      moved[block] = function.address;
    for (auto &[block, function] : kept) {
      llvm::ArrayRef<const Block *> reached = state.closures[block];
      llvm::SmallPtrSet<const Block *, 8> inside(reached.begin(),
                                                 reached.end());
      bool seen = true;
      for (size_t i = 1; i < reached.size() && seen; ++i) {
        bool reachedElsewhere =
            llvm::any_of(users[reached[i]], [&](const Block *user) {
              return !inside.contains(user);
            });
        if (!reachedElsewhere)
          continue;
        uint64_t copy = function.members[i];
        auto [at, added] = moved.try_emplace(reached[i], copy);
        seen = copy != 0 && at->second == copy;
      }
      if (!seen) {
        kept.erase(block);
        settled = false;
        break;
      }
    }
  }
  if (kept.empty())
    return llvm::Error::success();
  llvm::DenseSet<const Block *> movedBlocks;
  for (auto &[block, address] : moved)
    movedBlocks.insert(block);
  bool reachable = true;
  forEachEdgeInto(graph, classifier, movedBlocks, [&](Edge &edge) {
    reachable &= reachesAnywhere(edge.getKind());
  });
  if (!reachable)
    return llvm::Error::success();

  // The copies lose their references and the linker leaves them out, with
  // their unwind records and the constants only they read.
  llvm::DenseMap<uint64_t, Symbol *> absolutes;
  forEachEdgeInto(graph, classifier, movedBlocks, [&](Edge &edge) {
    const Symbol &target = edge.getTarget();
    uint64_t address = moved[&target.getBlock()] + target.getOffset();
    Symbol *&absolute = absolutes[address];
    // Named: the linker's table of addresses keeps one entry per name.
    if (!absolute)
      absolute = &graph.addAbsoluteSymbol(
          "$shared." + llvm::utohexstr(address),
          llvm::orc::ExecutorAddr(address), target.getSize(),
          llvm::jitlink::Linkage::Strong, llvm::jitlink::Scope::Local,
          /*IsLive=*/false);
    edge.setTarget(*absolute);
  });
  // A shared block's names stay, at the kept code.
  llvm::SmallVector<Symbol *, 4> names;
  for (Symbol *symbol : graph.defined_symbols())
    if (symbol->getScope() != llvm::jitlink::Scope::Local &&
        moved.contains(&symbol->getBlock()))
      names.push_back(symbol);
  for (Symbol *symbol : names)
    graph.makeAbsolute(*symbol,
                       llvm::orc::ExecutorAddr(moved[&symbol->getBlock()] +
                                               symbol->getOffset()));
  uint64_t functions = 0;
  for (auto &[block, address] : moved)
    if (state.descriptions.erase(block))
      ++functions;
  state.moved = std::move(moved);
  std::lock_guard<std::mutex> lock(mutex);
  sharedFunctions += functions;
  return llvm::Error::success();
}

llvm::Error FreeableCodePlugin::decideFreeable(LinkState &state,
                                               LinkGraph &graph) {
  Classifier classifier(graph);
  size_t entries = 0;
  bool freeable = true;
  for (Symbol *symbol : graph.defined_symbols())
    if (symbol->getScope() != llvm::jitlink::Scope::Local) {
      ++entries;
      freeable &=
          symbol->isCallable() &&
          classifier.classify(symbol->getBlock()) == BlockKind::ExportedCode;
    }
  freeable &= entries == 1;
  llvm::SmallVector<Block *, 4> constants;
  llvm::DenseSet<const Block *> constantSet;
  for (Block *block : graph.blocks()) {
    switch (classifier.classify(*block)) {
    case BlockKind::ExportedCode:
    case BlockKind::Unwind:
    case BlockKind::AddressTable:
      break;
    case BlockKind::Constant:
      constants.push_back(block);
      constantSet.insert(block);
      break;
    case BlockKind::LocalCode:
    case BlockKind::Other:
      freeable = false;
      break;
    }
  }
  // The edge kinds that reach anywhere are read as x86-64's; elsewhere an
  // object with constants stays, as its code may reach them nearby only.
  if (!constants.empty() &&
      graph.getTargetTriple().getArch() != llvm::Triple::x86_64)
    freeable = false;
  if (freeable)
    forEachEdgeInto(graph, classifier, constantSet, [&](Edge &edge) {
      freeable &= reachesAnywhere(edge.getKind());
    });

  // The constants go where they outlive the code, so that any address of
  // one that the code's run left behind stays good.
  for (Block *block : freeable ? constants : llvm::SmallVector<Block *, 4>()) {
    uint64_t address = keepConstant(block->getContent(), block->getAlignment(),
                                    block->getAlignmentOffset());
    if (!address) {
      freeable = false;
      break;
    }
    llvm::SmallVector<Symbol *, 4> symbols;
    for (Symbol *symbol : block->getSection().symbols())
      if (&symbol->getBlock() == block)
        symbols.push_back(symbol);
    for (Symbol *symbol : symbols)
      graph.makeAbsolute(
          *symbol, llvm::orc::ExecutorAddr(address + symbol->getOffset()));
    graph.removeBlock(*block);
  }

  state.freeable = freeable;
  std::lock_guard<std::mutex> lock(mutex);
  auto [at, added] = this->freeable.try_emplace(state.key, freeable);
  if (!added)
    at->second &= freeable;
  return llvm::Error::success();
}

llvm::Error FreeableCodePlugin::recordKeptCode(LinkState &state,
                                               LinkGraph &graph) {
  if (state.freeable || state.descriptions.empty())
    return llvm::Error::success();
  std::lock_guard<std::mutex> lock(mutex);
  Library &library = libraries[state.library];
  llvm::DenseSet<const Block *> linked;
  for (Block *block : graph.blocks())
    linked.insert(block);
  for (Block *block : graph.blocks()) {
    auto text = state.descriptions.find(block);
    if (text == state.descriptions.end())
      continue;
    // Where the function's closure lies; 0 for what the linker left out.
    std::vector<uint64_t> members;
    for (const Block *member : state.closures[block]) {
      auto moved = state.moved.find(member);
      members.push_back(moved != state.moved.end() ? moved->second
                        : linked.contains(member)
                            ? member->getAddress().getValue()
                            : 0);
    }
    auto [at, added] = library.functions.try_emplace(
        std::move(text->second), KeptFunction{block->getAddress().getValue(),
                                              state.key, std::move(members)});
    if (added)
      library.byOwner[state.key].push_back(&at->first);
  }
  state.descriptions.clear();
  return llvm::Error::success();
}

llvm::Error
FreeableCodePlugin::notifyRemovingResources(llvm::orc::JITDylib &library,
                                            llvm::orc::ResourceKey key) {
  std::lock_guard<std::mutex> lock(mutex);
  freeable.erase(key);
  auto found = libraries.find(&library);
  if (found == libraries.end())
    return llvm::Error::success();
  Library &kept = found->second;
  auto owned = kept.byOwner.find(key);
  if (owned == kept.byOwner.end())
    return llvm::Error::success();
  for (const std::string *text : owned->second)
    kept.functions.erase(kept.functions.find(*text));
  kept.byOwner.erase(owned);
  return llvm::Error::success();
}

void FreeableCodePlugin::notifyTransferringResources(
    llvm::orc::JITDylib &library, llvm::orc::ResourceKey to,
    llvm::orc::ResourceKey from) {
  std::lock_guard<std::mutex> lock(mutex);
  // Objects that join others are kept with them.
  freeable.erase(from);
  freeable[to] = false;
  auto found = libraries.find(&library);
  if (found == libraries.end())
    return;
  Library &kept = found->second;
  auto owned = kept.byOwner.find(from);
  if (owned == kept.byOwner.end())
    return;
  std::vector<const std::string *> moved = std::move(owned->second);
  kept.byOwner.erase(owned);
  for (const std::string *text : moved)
    kept.functions.find(*text)->second.owner = to;
  std::vector<const std::string *> &target = kept.byOwner[to];
  target.insert(target.end(), moved.begin(), moved.end());
}

bool FreeableCodePlugin::isFreeable(llvm::orc::ResourceKey key) {
  std::lock_guard<std::mutex> lock(mutex);
  auto found = freeable.find(key);
  return found != freeable.end() && found->second;
}

uint64_t FreeableCodePlugin::getSharedFunctionCount() {
  std::lock_guard<std::mutex> lock(mutex);
  return sharedFunctions;
}

uint64_t FreeableCodePlugin::keepConstant(llvm::ArrayRef<char> bytes,
                                          uint64_t alignment, uint64_t offset) {
  std::lock_guard<std::mutex> lock(mutex);
  auto placed = [&](char *from) {
    uintptr_t at = reinterpret_cast<uintptr_t>(from);
    uintptr_t skip = (offset - at % alignment + alignment) % alignment;
    return from + skip;
  };
  char *at = constantNext ? placed(constantNext) : nullptr;
  if (!at || at + bytes.size() > constantEnd) {
    size_t size = llvm::alignTo(
        std::max<uint64_t>(kConstantRun, bytes.size() + alignment),
        llvm::sys::Process::getPageSizeEstimate());
    std::error_code error;
    llvm::sys::MemoryBlock pages = llvm::sys::Memory::allocateMappedMemory(
        size, nullptr, llvm::sys::Memory::MF_READ, error);
    if (error)
      return 0;
    constantPages.push_back(pages);
    constantNext = static_cast<char *>(pages.base());
    constantEnd = constantNext + pages.allocatedSize();
    at = placed(constantNext);
  }
  // Only the pages written to are writable, and only while they are.
  uint64_t pageSize = llvm::sys::Process::getPageSizeEstimate();
  char *first = reinterpret_cast<char *>(
      llvm::alignDown(reinterpret_cast<uintptr_t>(at), pageSize));
  char *last = reinterpret_cast<char *>(llvm::alignTo(
      reinterpret_cast<uintptr_t>(at + std::max<size_t>(bytes.size(), 1)),
      pageSize));
  llvm::sys::MemoryBlock written(first, last - first);
  if (llvm::sys::Memory::protectMappedMemory(
          written, llvm::sys::Memory::MF_READ | llvm::sys::Memory::MF_WRITE))
    return 0;
  std::memcpy(at, bytes.data(), bytes.size());
  if (llvm::sys::Memory::protectMappedMemory(written,
                                             llvm::sys::Memory::MF_READ))
    return 0;
  constantNext = at + bytes.size();
  return reinterpret_cast<uintptr_t>(at);
}
