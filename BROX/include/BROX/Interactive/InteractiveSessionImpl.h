//===- InteractiveSessionImpl.h - What a session holds ----------*- C++ -*-===//
//
// The state behind `kelvo::InteractiveSession`, shared by the files that set
// a session up, execute its cells and tear it down, and by their tests. The
// fields are destroyed in the reverse order of their declaration: the
// persistent variables go first, while the tools that made them and the
// callbacks that receive their output still exist.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERACTIVE_INTERACTIVESESSIONIMPL_H
#define BROX_INTERACTIVE_INTERACTIVESESSIONIMPL_H

#include "BROX/CellParser/InteractiveParser.h"
#include "BROX/Interactive/InteractiveSession.h"
#include "BROX/Interactive/SessionFolderSignals.h"
#include "BROX/Session/GPUCompiler.h"
#include "BROX/Session/RuntimeHooks.h"
#include "BROX/Session/SessionFolder.h"
#include "BROX/Session/SessionOptions.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/TransformCache/TransformCache.h"
#include "BROX/ZarnParser/Entry/EntryPoint.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "Support/Context.h"
#include "Support/ErrorOr.h"
#include "Support/FileUtils.h"
#include "Support/RCRef.h"
#include "Support/Threading/FixedStack.h"

#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/ExecutionEngine/Orc/Core.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Q::BROX {
class ExecutionEngine;
class ObjectCompiler;
} // namespace Q::BROX

namespace kelvo {

/// The JIT library that holds every cell of a session and the hooks.
inline constexpr llvm::StringLiteral kSessionLibraryName =
    "zarn-interactive-session";

/// Where the object compiler of every session keeps the archives of cells,
/// below the user's cache folder: a later session that compiles the same
/// module (the first cell of `kelvo -e` run again) loads its archive instead
/// of generating code. The key holds the whole module and the options, and
/// the folder the compiler's version, so an entry never serves another
/// compilation.
inline constexpr llvm::StringLiteral kSessionObjectCacheBase =
    ".zarn_cache/session";

/// What a compiled cell is: it receives the slots of the persistent
/// variables, those of earlier cells first.
using CellFunction = void (*)(void **slots);

/// What a cell's code calls when its stack passed the limit set for the
/// cell's thread: the cell ends as one that ran out of stack.
[[noreturn]] void endCellWithStackOverflow();

/// What a cell's code calls when a chain of coroutines waiting on one
/// another grew past its bound: the cell ends as one that ran out of stack.
[[noreturn]] void endCellWithAsyncStackOverflow();

/// Names the code a cell compiles to, whatever its number; a hash of what
/// the module handed to the compiler is made of, with the cell's own names
/// made anonymous.
struct CellCodeKey {
  uint64_t low = 0;
  uint64_t high = 0;
  bool operator==(const CellCodeKey &) const = default;
};

struct CellCodeKeyHash {
  size_t operator()(const CellCodeKey &key) const {
    return static_cast<size_t>(key.low);
  }
};

class InteractiveSession::Impl {
public:
  /// One persistent variable the session owns; its position in `variables`
  /// is its slot.
  struct SessionVar {
    std::string name;
    mlir::Type type;
    void *storage = nullptr;
    PersistentDestroyFn destroy = nullptr;
  };

  static Q::ErrorOr<std::unique_ptr<Impl>> create(SessionOptions options);

  /// Takes over the process context and the options; cannot fail.
  Impl(Q::RCRef<Q::Context> context, SessionOptions options);
  /// Destroys the persistent variables, then the tools.
  ~Impl();
  Impl(const Impl &) = delete;
  Impl &operator=(const Impl &) = delete;

  /// Builds the tools, stopping at the first failure.
  Q::ErrorOrSuccess initialize();

  /// Makes the host process's symbols and the ten hooks visible in the JIT
  /// library `libraryName`, which must exist.
  Q::ErrorOrSuccess defineRuntimeSymbols(llvm::StringRef libraryName);

  /// Runs every persistent variable's destroy function, the last first,
  /// each under crash recovery, with the session's callbacks installed.
  void destroyVariables();

  Q::ErrorOr<ExecutionResult> execute(llvm::StringRef text);

  /// Makes `cell` the one later cells continue.
  void commit(const InteractiveParser::Cell &cell);

  /// A compiled cell function, and the name of the cell it was compiled
  /// for: the places its code fails at are in that cell's wrapper.
  struct CompiledCell {
    CompiledCell(CellFunction function, std::string bufferName = {})
        : function(function), bufferName(std::move(bufferName)) {}
    CellFunction function;
    std::string bufferName;
    /// The entry of `disposableCode` that holds the code; 0 for code kept
    /// for good.
    uint64_t disposable = 0;
  };

  /// The code of a cell that nothing but its run reaches, which the session
  /// keeps while its text or its code may run again, and the texts and the
  /// code key that run it.
  struct DisposableCode {
    uint64_t id;
    llvm::orc::ResourceTrackerSP tracker;
    std::optional<CellCodeKey> codeKey;
    std::vector<std::string> texts;
    /// When a cell last ran it, counted in uses of any such code.
    uint64_t lastUse;
    /// The cell function it defines, the one exported function it holds.
    std::string functionName;
    /// The cell it was compiled for, whose places go with it, when that
    /// cell left nothing named: no other code is at its places. Empty
    /// otherwise.
    std::string bufferName;
  };
  /// How many such codes a session keeps: the cells run again most
  /// recently, so that a cell repeated among a few others compiles once.
  static constexpr size_t kKeptDisposableCode = 16;

  DisposableCode *findDisposableCode(uint64_t id);
  /// Counts a run of the code `id` (0: none) as its latest use.
  void useDisposableCode(uint64_t id);
  /// Keeps the code of `tracker`, compiled for `codeKey`, defining the
  /// cell function `functionName`, as the latest used, and frees the code
  /// least recently used when more are kept than the session keeps, with
  /// the places of its cell when that cell's name `bufferName` was given.
  /// Its entry's id.
  Q::ErrorOr<uint64_t> keepDisposableCode(llvm::orc::ResourceTrackerSP tracker,
                                          std::optional<CellCodeKey> codeKey,
                                          llvm::StringRef functionName,
                                          llvm::StringRef bufferName);

  /// A committed cell and its code, waiting to run.
  struct PendingRun {
    InteractiveParser::Cell cell;
    CompiledCell compiled;
    /// The cell that parsed the text of a repeated one, which was not
    /// parsed itself; empty otherwise.
    std::string parsedAs = {};
  };

  /// A text that ran cleanly without declaring anything, or that was the
  /// last to declare something, and the cell that parsed it.
  struct RepeatedCell {
    CompiledCell compiled;
    std::string parsedAs;
    /// The variables of a text that declares nothing but variables and
    /// failed at run time, which its repeat keeps when it runs cleanly.
    std::vector<InteractiveParser::PersistentVar> newVars = {};
    std::vector<std::string> movedOutVars = {};
    std::vector<std::string> borrowingVars = {};
  };

  /// Keeps the text of `cell`, committed and then failed at run time, to be
  /// run again as it is: a cell that declares nothing but the variables it
  /// failed to keep leaves what a repeat of it would.
  void rememberFailedVariables(const InteractiveParser::Cell &cell,
                               const CompiledCell &compiled);

  /// A text the compiler refused, and what it was told, while no cell
  /// changed what texts read.
  struct RefusedCell {
    CellRefusal refusal;
    /// `sessionChanges` when it was refused.
    uint64_t changes = 0;
    /// Refused the same way twice in a row: what a refusal leaves (the
    /// failures of earlier cells' declarations it resolved) changes no
    /// more what it is told.
    bool confirmed = false;
  };
  /// How many refused texts a session keeps.
  static constexpr size_t kKeptRefusedCells = 16;

  /// The part of `execute` up to the cell's run: parses and compiles the
  /// cell and, when it is ready to run, leaves it in `pending`. A text
  /// refused the same way twice, with nothing changed since, is told the
  /// same again without being parsed.
  Q::ErrorOr<ExecutionResult> compile(llvm::StringRef text,
                                      std::optional<PendingRun> &pending);
  Q::ErrorOr<ExecutionResult> compileCell(llvm::StringRef text,
                                          std::optional<PendingRun> &pending);
  /// Keeps the refusal of `text`, the cell `cellName`, told `result`, made
  /// of the `printed` messages.
  void rememberRefusal(llvm::StringRef text, llvm::StringRef cellName,
                       const ExecutionResult &result,
                       llvm::ArrayRef<PrintedMessage> printed);

  /// Calls the compiled `cell` and takes over its new variables; the part
  /// of `execute` after the cell was committed. A repeated text's cell
  /// names only itself, and `parsedAs` the cell whose parse it repeats.
  Q::ErrorOr<ExecutionResult> run(const InteractiveParser::Cell &cell,
                                  const CompiledCell &compiled,
                                  ExecutionResult result,
                                  llvm::StringRef parsedAs = {});

  /// Appends the text `stream` collected, else `errorText`, as one error.
  static void appendCompilerDiagnostic(ExecutionResult &result,
                                       llvm::raw_string_ostream &stream,
                                       llvm::StringRef errorText);

  /// Opens the GPU runtime library `path` once per process; the same file
  /// named again succeeds without loading anything.
  static Q::ErrorOrSuccess loadGPURuntime(llvm::StringRef path);

  Q::RCRef<Q::Context> context;
  SessionOptions options;
  Q::BROX::CompilationOptions compilationOptions;
  Q::BROX::EnvAttr environment;
  mlir::MLIRContext mlirContext;
  std::unique_ptr<InteractiveParser> parser;
  /// Names the cell's line of a failure in a task the cells started.
  PlaceDescriber placeDescriber;
  std::unique_ptr<OfficialGPUCompiler> gpuCompiler;
  std::string sessionSource;
  Q::TargetInfoAttr target;
  std::optional<SessionFolder> tempDir;
  /// Gone before the folder is: its owner removes it then.
  std::optional<SessionFolderSignalGuard> tempDirSignals;
  /// Opened once: opening it scans the cache folder.
  std::optional<Q::RCRef<Q::Cache::BlobCache<Q::Cache::TransformCacheKey>>>
      transformCache;
  std::unique_ptr<Q::BROX::ObjectCompiler> objectCompiler;
  std::unique_ptr<Q::BROX::ExecutionEngine> engine;
  std::vector<SessionVar> variables;
  /// The functions earlier cells defined in the JIT library, by linkage
  /// name.
  llvm::StringSet<> definedFunctions;
  /// The cells that declared nothing, by the code they compiled to; a cell
  /// with the same code calls the earlier one's function.
  std::unordered_map<CellCodeKey, CompiledCell, CellCodeKeyHash> compiledCells;
  /// The texts that ran cleanly and declared nothing since the last cell
  /// that did anything else, and that cell's text when it kept no variable
  /// or declared only variables and failed at run time, each run again as
  /// it is.
  llvm::StringMap<RepeatedCell> repeatedCells;
  /// The texts refused since, by text; at most `kKeptRefusedCells`.
  llvm::StringMap<RefusedCell> refusedCells;
  /// Counts the cells that changed what a text reads: those that declared
  /// something, replaced an extension, or kept or ended a variable.
  uint64_t sessionChanges = 0;
  /// Oldest first; at most `kKeptDisposableCode`.
  std::vector<DisposableCode> disposableCode;
  uint64_t disposableCount = 0;
  uint64_t disposableUses = 0;
  /// The committed cells' modules as the pruning of a later cell sees them.
  Q::BROX::LIT::PruningIndex pruningIndex;
  uint64_t nextCellNumber = 1;
  bool runtimeSymbolsDefined = false;
  bool usable = true;
  /// Where every cell compiles: the compiler recurses as deep as the cell
  /// nests, within limits that fit this stack, and one thread for all the
  /// cells leaves the MLIR context no state of a new thread per cell. Gone
  /// first, after the last cell.
  Q::FixedStackThread compileThread{Q::kCompilerStackBytes};
};

} // namespace kelvo

#endif // BROX_INTERACTIVE_INTERACTIVESESSIONIMPL_H
