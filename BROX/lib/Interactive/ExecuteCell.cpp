//===- ExecuteCell.cpp - Compiling and running one cell -------------------===//
//
// A cell is parsed by the cell parser into a generated cell function, which
// is exported under its own name with the C calling convention, compiled
// into an archive, added to the session's JIT library and called on this
// thread under crash recovery. Its new persistent variables join the
// session only when the run ended cleanly and each registered its storage
// and destroy function.
//
// Failures of the JIT, crashes and variables left half made leave the
// session unusable for good; everything else about a cell comes back as a
// result that says it failed.
//
//===----------------------------------------------------------------------===//

#include "BROX/Interactive/InteractiveSessionImpl.h"

#include "BROX/Compiler/BROXCompiler.h"
#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/ExecutionEngine/ExecutionEngine.h"
#include "BROX/ExecutionEngine/StaticArchiveLayer.h"
#include "BROX/Interactive/SessionOutOfMemory.h"
#include "BROX/TransformUtils/SlicingUtils.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Entry/EntryPoint.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnv.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "IR/Support/EraseNest.h"
#include "Korvo/Globals/KorvoGlobals.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Support/StandardOutput.h"
#include "Support/Threading/FixedStack.h"
#include "Support/Threading/LoadedCode.h"
#include "Support/Threading/SignalStack.h"
#include "Support/Threading/StackLimit.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/BinaryFormat/ELF.h"
#include "llvm/Object/ELFObjectFile.h"
#include "llvm/Object/ObjectFile.h"
#include "llvm/Support/CrashRecoveryContext.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/xxhash.h"

#include "mlir/IR/Diagnostics.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <set>
#include <string>

using namespace kelvo;

namespace BROX = Q::BROX;
namespace LIT = Q::BROX::LIT;

/// A cell is machine code of the JIT's making, without the type prefix that
/// the sanitizer of indirect calls reads in front of a callee, so the call
/// goes unchecked.
__attribute__((no_sanitize("function"))) static void
callCell(CellFunction function, void **slots) {
  function(slots);
}

namespace {

constexpr llvm::StringLiteral kUnusable =
    "interactive session is unusable after a native JIT failure; restart it";
constexpr llvm::StringLiteral kCrashed =
    "Zarn cell execution crashed; restart the interactive session";
/// The line a session that ends for its cell's overflow writes, "kelvo: "
/// and the cell's error, as the line REPL writes an error it ends with.
constexpr char kStackOverflowLine[] =
    "kelvo: stack overflow in the cell; restart the interactive session";
constexpr llvm::StringRef kStackOverflow(kStackOverflowLine + sizeof "kelvo: " -
                                         1);

/// The stack of the thread that runs a cell, read before the cell runs: the
/// fault handler cannot read it.
thread_local Q::ThreadStack cellStack;
/// Set by the fault handler when the cell's fault was its stack running out.
thread_local volatile sig_atomic_t stackOverflowed = 0;
/// The code of the objects loaded when the cell on this thread started, while
/// it runs: any other code the cell reaches is the JIT's.
thread_local const Q::LoadedCode *cellLoadedCode = nullptr;
/// The room a cell's checked code leaves below its stack limit for the calls
/// of its last frames into the libraries and the session: the C library
/// alone may put 64 KiB of its own on the stack.
constexpr uintptr_t kLibraryStackRoom = 256 * 1024;
/// Crash recovery's own handler of memory faults.
struct sigaction recoveryFaultAction;

/// Ends the process whose cell ran out of stack where no run of the cell
/// can be returned to (on a worker of the CPU device), saying what the
/// cell's thread would have said, as a session whose heap ran out ends.
[[noreturn]] void endSessionWithStackOverflow() {
  Q::Korvo::TCMallocGlobals::setOutOfMemoryLine(kStackOverflowLine);
  Q::Korvo::TCMallocGlobals::exitOutOfMemory();
}

/// Whether the fault that `context` describes interrupted the cell's own
/// code, which the JIT made; an address the system does not tell is not.
bool interruptedCellCode(const void *context) {
  uintptr_t address = Q::getInterruptedProgramCounter(context);
  return address && !cellLoadedCode->contains(address);
}

void onCellFault(int signal, siginfo_t *info, void *context) {
  if (info->si_code > 0 &&
      Q::isStackOverflowFault(info->si_addr, context, cellStack)) {
    // Returning to the cell's run abandons the faulting frames with all
    // they hold: the cell's own code holds no lock, but a library's or the
    // session's may (the heap's, in the middle of an allocation), which the
    // session would then wait for without end.
    if (!llvm::CrashRecoveryContext::GetCurrent() ||
        (cellLoadedCode && !interruptedCellCode(context)))
      endSessionWithStackOverflow();
    stackOverflowed = 1;
  }
  if (recoveryFaultAction.sa_flags & SA_SIGINFO) {
    recoveryFaultAction.sa_sigaction(signal, info, context);
    return;
  }
  if (recoveryFaultAction.sa_handler != SIG_DFL &&
      recoveryFaultAction.sa_handler != SIG_IGN) {
    recoveryFaultAction.sa_handler(signal);
    return;
  }
  sigaction(signal, &recoveryFaultAction, nullptr);
  if (info->si_code <= 0)
    raise(signal);
}

/// Crash recovery handles a fault on the faulting thread's stack, where an
/// overflow left no room to run: its handler is reached through one on the
/// thread's alternate stack, which also tells an overflow from other faults.
/// Enabling crash recovery again after it was turned off puts its own
/// handler back, so this looks each time.
void catchStackOverflows() {
  struct sigaction current;
  if (sigaction(SIGSEGV, nullptr, &current) != 0 ||
      ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == onCellFault))
    return;
  recoveryFaultAction = current;
  struct sigaction action = {};
  action.sa_sigaction = onCellFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
}

} // namespace

void kelvo::endCellWithStackOverflow() {
  // The cell's thread returns to the cell's run, as from a fault; its frames
  // are left as an overflowed stack's are.
  if (llvm::CrashRecoveryContext *recovery =
          llvm::CrashRecoveryContext::GetCurrent()) {
    stackOverflowed = 1;
    recovery->HandleExit(1);
  }
  endSessionWithStackOverflow();
}

void kelvo::endCellWithAsyncStackOverflow() { endCellWithStackOverflow(); }

namespace {

/// Where the checked code of a cell that runs on `stack` stops: the room for
/// library calls above the stack's end, or a quarter of a smaller stack. No
/// limit where the stack is unknown.
uintptr_t cellStackLimit(const Q::ThreadStack &stack) {
  if (stack.high == 0)
    return 0;
  return stack.low + std::min(kLibraryStackRoom, (stack.high - stack.low) / 4);
}

/// The calling thread's stack limit and loaded code while a cell runs on it.
/// Both are restored after the run, which a crash ends by jumping past
/// whatever its function left on the stack.
class CellRunGuards {
public:
  explicit CellRunGuards(const Q::ThreadStack &stack)
      : loaded(Q::LoadedCode::read()), previousLoaded(cellLoadedCode),
        previousLimit(Q::exchangeThreadStackLimit(cellStackLimit(stack))) {
    cellLoadedCode = &loaded;
  }
  ~CellRunGuards() {
    Q::exchangeThreadStackLimit(previousLimit);
    cellLoadedCode = previousLoaded;
  }
  CellRunGuards(const CellRunGuards &) = delete;
  CellRunGuards &operator=(const CellRunGuards &) = delete;

private:
  Q::LoadedCode loaded;
  const Q::LoadedCode *previousLoaded;
  uintptr_t previousLimit;
};

/// Exports the cell function under its own name with the C calling
/// convention, which is how the session calls it.
void exportCellFunction(LIT::FnOp fn) {
  fn.setExportKind(BROX::ExportKind::exported);
  LIT::FnTypeGeneratorType signature = fn.getFuncTypeGenerator();
  BROX::FuncType body = signature.getBody();
  fn.setFuncTypeGenerator(
      LIT::FnTypeGeneratorType(BROX::FuncTypeGeneratorType::get(
          signature.getInputParamTypes(),
          body.getWithFnEffects(body.getFnEffects() | BROX::FnEffects::cabi),
          signature.getParamListAttrs())));
}

/// While a parsed cell compiles, prints what reaches the cell parser's
/// source manager into the diagnostic text in the cell's coordinates, as
/// the parser reports the front end's. Warnings and notes that lie only in
/// the wrapper's generated text are not the user's and are left out.
///
/// A function the cell defines is elaborated on its own as well as through
/// the cell's code that calls it, so its failure would be told twice: a
/// diagnostic whose every part an earlier one already said is left out.
class CellDiagnosticPrinter {
public:
  CellDiagnosticPrinter(InteractiveParser &parser, llvm::raw_ostream &os)
      : parser(parser), os(os), sourceMgr(parser.getSourceManager()),
        savedHandler(sourceMgr.getDiagHandler()),
        savedContext(sourceMgr.getDiagContext()) {
    sourceMgr.setDiagHandler(&handle, this);
  }
  ~CellDiagnosticPrinter() {
    sourceMgr.setDiagHandler(savedHandler, savedContext);
  }
  CellDiagnosticPrinter(const CellDiagnosticPrinter &) = delete;
  CellDiagnosticPrinter &operator=(const CellDiagnosticPrinter &) = delete;

  /// Prints the diagnostic still being gathered.
  void flush() {
    if (pending.empty())
      return;
    bool said = llvm::all_of(pending, [&](const Part &part) {
      return told.contains({part.loc, part.message});
    });
    for (const Part &part : pending) {
      told.insert({part.loc, part.message});
      if (!said)
        os << part.text;
    }
    pending.clear();
  }

private:
  struct Part {
    const char *loc;
    std::string message;
    std::string text;
  };

  static void handle(const llvm::SMDiagnostic &diag, void *context) {
    auto &self = *static_cast<CellDiagnosticPrinter *>(context);
    if (diag.getKind() != llvm::SourceMgr::DK_Note)
      self.flush();
    std::optional<Diagnostic> shown = self.parser.mapDiagnostic(diag);
    if (!shown)
      return;
    self.pending.push_back({diag.getLoc().getPointer(), diag.getMessage().str(),
                            std::move(shown->message)});
  }

  InteractiveParser &parser;
  llvm::raw_ostream &os;
  llvm::SourceMgr &sourceMgr;
  llvm::SourceMgr::DiagHandlerTy savedHandler;
  void *savedContext;
  /// The parts of the diagnostic being gathered: its first and its notes.
  std::vector<Part> pending;
  /// Every part printed so far, by position and message.
  std::set<std::pair<const char *, std::string>> told;
};

/// MLIR prints a note at the location of the part before it straight into
/// the stream, past the source manager, where the cell parser cannot map it
/// back to the cell. Such a diagnostic is emitted part by part, each with
/// its source line, so that every part goes through the source manager.
mlir::LogicalResult
emitNotesWithTheirLines(mlir::SourceMgrDiagnosticHandler &handler,
                        mlir::Diagnostic &diag) {
  mlir::Location previous = diag.getLocation();
  bool repeats = false;
  for (mlir::Diagnostic &note : diag.getNotes()) {
    repeats |= note.getLocation() == previous;
    previous = note.getLocation();
  }
  if (!repeats)
    return mlir::failure();
  handler.emitDiagnostic(diag.getLocation(), diag.str(), diag.getSeverity());
  for (mlir::Diagnostic &note : diag.getNotes())
    handler.emitDiagnostic(note.getLocation(), note.str(), note.getSeverity());
  return mlir::success();
}

/// The structure of a pruned module as a sequence of words: every kept
/// operation's name, attributes and properties, result and argument types,
/// which value each operand is and which block each successor is, in walk
/// order. Attributes and types are unique within their context and live as
/// long as it does, so their addresses stand for their contents; locations
/// are left out, as the transform cache leaves them out of its key. The
/// words are read from the source through the pruning's decisions, which
/// gives the words of the copy without making it. Inside `renamed`, the
/// attributes and types are read through `renamer`.
class ModuleWords {
public:
  ModuleWords(const LIT::PrunedModule &pruned, mlir::Operation *renamed,
              mlir::AttrTypeReplacer &renamer)
      : pruned(pruned), renamed(renamed), renamer(renamer) {}

  void addOperation(mlir::Operation *op) {
    bool enters = op == renamed && !renaming;
    renaming |= enters;
    addOperationWords(op);
    renaming &= !enters;
  }

  CellCodeKey hash() const {
    llvm::XXH128_hash_t hash = llvm::xxh3_128bits(
        llvm::ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(words.data()),
                                words.size() * sizeof(uint64_t)));
    return CellCodeKey{hash.low64, hash.high64};
  }

private:
  void addOperationWords(mlir::Operation *op) {
    bool takenApart = pruned.isTakenApart(op);
    add(op->getName().getAsOpaquePointer());
    add(op->getRawDictionaryAttrs());
    addProperties(op);
    words.push_back(op->getNumOperands());
    for (mlir::Value operand : op->getOperands())
      words.push_back(number(operand));
    words.push_back(op->getNumResults());
    for (mlir::OpResult result : op->getResults()) {
      words.push_back(number(result));
      add(result.getType());
    }
    words.push_back(op->getNumSuccessors());
    for (mlir::Block *successor : op->getSuccessors())
      words.push_back(number(successor));
    words.push_back(op->getNumRegions());
    for (mlir::Region &region : op->getRegions()) {
      words.push_back(std::distance(region.begin(), region.end()));
      for (mlir::Block &block : region) {
        words.push_back(number(&block));
        words.push_back(block.getNumArguments());
        for (mlir::BlockArgument argument : block.getArguments()) {
          words.push_back(number(argument));
          add(argument.getType());
        }
        if (!takenApart) {
          words.push_back(block.getOperations().size());
          for (mlir::Operation &nested : block)
            addOperation(&nested);
          continue;
        }
        size_t count = words.size();
        words.push_back(0);
        pruned.forEachKept(block, [&](mlir::Operation *nested) {
          ++words[count];
          addOperation(nested);
        });
      }
    }
  }

  /// The properties as their attributes one by one, in the order the
  /// operation registered their names: gathering them into a dictionary
  /// would unique a new attribute for nearly every operation, each time
  /// under the context's lock. That is the whole of the properties where
  /// each is an attribute; an operation with a property of another kind,
  /// which its dictionary always holds, and an unregistered one give the
  /// dictionary.
  void addProperties(mlir::Operation *op) {
    if (!op->getPropertiesStorageSize())
      return;
    mlir::OperationName name = op->getName();
    auto [known, inserted] = attributesOnly.try_emplace(name, false);
    if (inserted && name.isRegistered()) {
      auto properties = llvm::dyn_cast_or_null<mlir::DictionaryAttr>(
          op->getPropertiesAsAttribute());
      known->second =
          properties && llvm::all_of(properties, [&](mlir::NamedAttribute a) {
            return llvm::is_contained(name.getAttributeNames(), a.getName());
          });
    }
    // Which of the two follows, so that the words stay readable one way
    // whichever an operation name got in another cell.
    words.push_back(known->second);
    if (!known->second) {
      add(op->getPropertiesAsAttribute());
      return;
    }
    for (mlir::StringAttr attribute : name.getAttributeNames())
      add(op->getInherentAttr(attribute.getValue())
              .value_or(mlir::Attribute()));
  }

  void add(const void *pointer) {
    words.push_back(reinterpret_cast<uintptr_t>(pointer));
  }
  void add(mlir::Attribute attribute) {
    add((renaming && attribute ? renamer.replace(attribute) : attribute)
            .getAsOpaquePointer());
  }
  void add(mlir::Type type) {
    add((renaming && type ? renamer.replace(type) : type).getAsOpaquePointer());
  }
  /// Values and blocks are numbered where they are first met, a use before
  /// its definition included: equal structures meet them in equal order.
  uint64_t number(const void *entity) {
    return numbers.try_emplace(entity, numbers.size()).first->second;
  }
  uint64_t number(mlir::Value value) {
    return number(value.getAsOpaquePointer());
  }

  const LIT::PrunedModule &pruned;
  mlir::Operation *renamed;
  mlir::AttrTypeReplacer &renamer;
  /// Whether the operation being read lies in `renamed`.
  bool renaming = false;
  /// Whether each operation name's properties are all attributes.
  llvm::DenseMap<mlir::OperationName, bool> attributesOnly;
  llvm::DenseMap<const void *, uint64_t> numbers;
  std::vector<uint64_t> words;
};

/// The names of a cell's own functions, set to names without its number
/// while its key is read and put back afterwards.
class AnonymousFunctionNames {
public:
  AnonymousFunctionNames() = default;
  AnonymousFunctionNames(const AnonymousFunctionNames &) = delete;
  AnonymousFunctionNames &operator=(const AnonymousFunctionNames &) = delete;
  ~AnonymousFunctionNames() {
    for (Saved &saved : llvm::reverse(functions)) {
      saved.fn.setSymNameAttr(saved.name);
      saved.fn.setLinkageNameAttr(saved.linkageName);
      saved.fn.setSourceNameAttr(saved.sourceName);
    }
  }

  /// Gives `fn` the source name `anonymous` and the symbol name it had with
  /// its source name replaced by `anonymous`: what follows the source name
  /// in the symbol (the argument types of an overload) stays. A linkage name
  /// becomes `anonymous` too. False, changing nothing, when the symbol name
  /// does not begin with the source name.
  bool rename(LIT::FnOp fn, mlir::StringAttr anonymous) {
    mlir::StringAttr name = fn.getSymNameAttr();
    mlir::StringAttr sourceName = fn.getSourceNameAttr();
    if (!sourceName || !name.getValue().starts_with(sourceName.getValue()))
      return false;
    mlir::MLIRContext *context = fn->getContext();
    auto renamed = mlir::StringAttr::get(
        context,
        anonymous.getValue() + name.getValue().drop_front(sourceName.size()));
    BROX::LinkageNameAttr linkageName = fn.getLinkageNameAttr();
    functions.push_back({fn, name, linkageName, sourceName});
    renames.try_emplace(name, renamed);
    fn.setSymNameAttr(renamed);
    if (linkageName)
      fn.setLinkageNameAttr(
          BROX::LinkageNameAttr::get(context, anonymous.getValue(), false));
    fn.setSourceNameAttr(anonymous);
    return true;
  }

  /// The symbol name that `name` stands for while the key is read.
  mlir::StringAttr lookup(mlir::StringAttr name) const {
    return renames.lookup(name);
  }

private:
  struct Saved {
    LIT::FnOp fn;
    mlir::StringAttr name;
    BROX::LinkageNameAttr linkageName;
    mlir::StringAttr sourceName;
  };
  llvm::SmallVector<Saved, 2> functions;
  llvm::SmallDenseMap<mlir::StringAttr, mlir::StringAttr, 4> renames;
};

/// What a cell that declares nothing compiles to, apart from the names that
/// carry its number: its file module's, its function's and that function's
/// linkage and source names, the same of `body`, the function that runs its
/// statements when that is another one, and every symbol reference inside
/// the cell's module to these three. Two such cells with the same key
/// compile to the same code under different names. Everything else that
/// names the cell (a text that happens to spell its name) is left in, so
/// that cells which differ in anything else differ in their key.
/// The key is that of the source as `pruned` copies it: what the copy
/// changes besides (the cell function's export, the session's environment,
/// bodiless functions made external) follows from the source alone, so
/// equal keys still mean equal modules handed to the compiler, and a cell
/// that runs earlier code is never copied.
std::optional<CellCodeKey> computeCellCodeKey(const LIT::PrunedModule &pruned,
                                              LIT::FnOp fn, LIT::FnOp body) {
  auto file = fn->getParentOfType<LIT::FileModuleOp>();
  mlir::ModuleOp module = pruned.getSource();
  if (!file || fn->getParentOfType<mlir::ModuleOp>() != module ||
      body->getParentOfType<LIT::FileModuleOp>() != file)
    return std::nullopt;
  mlir::MLIRContext *context = fn->getContext();
  auto anonymous = mlir::StringAttr::get(context, "__zarn_interactive_cell");
  // Names of their own, so that no reference to one reads as one to another.
  auto anonymousFile = mlir::StringAttr::get(context, "Zarn cell");
  auto anonymousBody =
      mlir::StringAttr::get(context, "__zarn_interactive_cell_body");
  mlir::StringAttr fileName = file.getSymNameAttr();

  AnonymousFunctionNames names;
  if (!names.rename(fn, anonymous) ||
      (body != fn && !names.rename(body, anonymousBody)))
    return std::nullopt;
  // A path into the cell's module begins with the module's name; a path
  // into another module keeps every name it has.
  auto renamed = [&](mlir::FlatSymbolRefAttr part) {
    mlir::StringAttr name = names.lookup(part.getAttr());
    return name ? mlir::FlatSymbolRefAttr::get(name) : part;
  };
  mlir::AttrTypeReplacer renamer;
  renamer.addReplacement(
      [&](mlir::SymbolRefAttr ref)
          -> mlir::AttrTypeReplacer::ReplaceFnResult<mlir::Attribute> {
        mlir::StringAttr root = ref.getRootReference();
        if (root == fileName) {
          llvm::SmallVector<mlir::FlatSymbolRefAttr> nested =
              llvm::map_to_vector(ref.getNestedReferences(), renamed);
          return {{mlir::SymbolRefAttr::get(anonymousFile, nested),
                   mlir::WalkResult::skip()}};
        }
        // A reference from inside the module to one of its own functions.
        if (mlir::StringAttr name = names.lookup(root);
            name && ref.getNestedReferences().empty())
          return {
              {mlir::FlatSymbolRefAttr::get(name), mlir::WalkResult::skip()}};
        return {{ref, mlir::WalkResult::skip()}};
      });

  file.setSymNameAttr(anonymousFile);
  ModuleWords words(pruned, file, renamer);
  words.addOperation(module);
  file.setSymNameAttr(fileName);
  return words.hash();
}

} // namespace

InteractiveSession::Impl::DisposableCode *
InteractiveSession::Impl::findDisposableCode(uint64_t id) {
  if (!id)
    return nullptr;
  auto found = llvm::find_if(disposableCode, [&](const DisposableCode &code) {
    return code.id == id;
  });
  return found == disposableCode.end() ? nullptr : &*found;
}

void InteractiveSession::Impl::useDisposableCode(uint64_t id) {
  if (DisposableCode *code = findDisposableCode(id))
    code->lastUse = ++disposableUses;
}

Q::ErrorOr<uint64_t> InteractiveSession::Impl::keepDisposableCode(
    llvm::orc::ResourceTrackerSP tracker, std::optional<CellCodeKey> codeKey,
    llvm::StringRef functionName, llvm::StringRef bufferName) {
  if (disposableCode.size() >= kKeptDisposableCode) {
    auto oldest =
        llvm::min_element(disposableCode, [](const DisposableCode &lhs,
                                             const DisposableCode &rhs) {
          return lhs.lastUse < rhs.lastUse;
        });
    // Nothing runs it again: the cells of its text or its code compile anew.
    if (oldest->codeKey)
      if (auto compiled = compiledCells.find(*oldest->codeKey);
          compiled != compiledCells.end() &&
          compiled->second.disposable == oldest->id)
        compiledCells.erase(compiled);
    for (const std::string &text : oldest->texts)
      if (auto repeated = repeatedCells.find(text);
          repeated != repeatedCells.end() &&
          repeated->second.compiled.disposable == oldest->id)
        repeatedCells.erase(repeated);
    llvm::orc::ResourceTrackerSP removed = std::move(oldest->tracker);
    std::string bufferName = std::move(oldest->bufferName);
    // The only function its code defined: no later cell has its number.
    definedFunctions.erase(oldest->functionName);
    disposableCode.erase(oldest);
    if (Q::ErrorOrSuccess freed = engine->freeCode(std::move(removed)); !freed)
      return Q::Error(llvm::Twine("could not free a cell's code: ") +
                      freed.getError());
    if (!bufferName.empty())
      parser->forgetFreedCell(bufferName);
  }
  uint64_t id = ++disposableCount;
  disposableCode.push_back({id,
                            std::move(tracker),
                            codeKey,
                            {},
                            ++disposableUses,
                            functionName.str(),
                            bufferName.str()});
  return id;
}

void InteractiveSession::Impl::rememberFailedVariables(
    const InteractiveParser::Cell &cell, const CompiledCell &compiled) {
  // Its commit made the cell's module the one later cells continue, with no
  // name of its own in it but its functions': run again with nothing
  // changed since, the text reads what it read and compiles to the same
  // code, and one that runs cleanly keeps its variables as its first run
  // would have, in what that run committed.
  if (!cell.declarations.empty() || cell.newVars.empty())
    return;
  repeatedCells.try_emplace(
      cell.code, RepeatedCell{compiled, cell.bufferName, cell.newVars,
                              cell.movedOutVars, cell.borrowingVars});
  if (DisposableCode *code = findDisposableCode(compiled.disposable))
    code->texts.push_back(cell.code);
}

void InteractiveSession::Impl::appendCompilerDiagnostic(
    ExecutionResult &result, llvm::raw_string_ostream &stream,
    llvm::StringRef errorText) {
  stream.flush();
  const std::string &collected = stream.str();
  if (!collected.empty())
    result.diagnostics.push_back({/*severity=*/2, collected});
  else if (!errorText.empty())
    result.diagnostics.push_back({/*severity=*/2, errorText.str()});
}

void InteractiveSession::Impl::commit(const InteractiveParser::Cell &cell) {
  if (!cell.leavesNothingNamed() || !cell.replacedExtensions.empty())
    ++sessionChanges;
  parser->commit(cell);
  // Later cells see this one's module but never change it; one that leaves
  // nothing named is erased before the next cell.
  if (!cell.leavesNothingNamed())
    pruningIndex.seal(cell.module->getOp());
  pruningIndex.forgetExtensions(cell.replacedExtensions);
}

Q::ErrorOr<ExecutionResult>
InteractiveSession::Impl::execute(llvm::StringRef text) {
  if (!usable)
    return Q::Error(kUnusable);
  // The cell compiles on the session's compiler thread and runs on the
  // session's own.
  std::optional<PendingRun> pending;
  std::optional<Q::ErrorOr<ExecutionResult>> compiled;
  compileThread.run([&] { compiled.emplace(compile(text, pending)); });
  if (!pending)
    return std::move(*compiled);
  return run(pending->cell, pending->compiled, std::move(**compiled),
             pending->parsedAs);
}

Q::ErrorOr<ExecutionResult>
InteractiveSession::Impl::compile(llvm::StringRef text,
                                  std::optional<PendingRun> &pending) {
  std::string cellName = "Zarn cell " + std::to_string(nextCellNumber);
  if (auto refused = refusedCells.find(text);
      refused != refusedCells.end() && refused->second.confirmed &&
      refused->second.changes == sessionChanges) {
    ++nextCellNumber;
    ExecutionResult result;
    result.diagnostics = refused->second.refusal.sayFor(cellName);
    return std::move(result);
  }
  std::vector<PrintedMessage> printed;
  llvm::SourceMgr &sources = parser->getSourceManager();
  unsigned buffers = sources.getNumBuffers();
  parser->recordPrintedMessages(&printed);
  Q::ErrorOr<ExecutionResult> compiled = compileCell(text, pending);
  parser->recordPrintedMessages(nullptr);
  if (!compiled || pending ||
      llvm::none_of(compiled->diagnostics,
                    [](const Diagnostic &d) { return d.severity == 2; }))
    return compiled;
  parser->forgetRefusedCell();
  // A text that reads another file may read what the file became since; so
  // may one whose compilation read a file for the first time.
  if (!text.contains("import") && sources.getNumBuffers() - buffers <= 2)
    rememberRefusal(text, cellName, *compiled, printed);
  return compiled;
}

void InteractiveSession::Impl::rememberRefusal(
    llvm::StringRef text, llvm::StringRef cellName,
    const ExecutionResult &result, llvm::ArrayRef<PrintedMessage> printed) {
  std::optional<CellRefusal> refusal =
      CellRefusal::make(result.diagnostics, printed, cellName);
  if (!refusal) {
    refusedCells.erase(text);
    return;
  }
  // What the same text was told under this cell's name before.
  auto said = [&](const CellRefusal &refused) {
    std::vector<Diagnostic> told = refused.sayFor(cellName);
    return llvm::equal(told, result.diagnostics,
                       [](const Diagnostic &lhs, const Diagnostic &rhs) {
                         return lhs.severity == rhs.severity &&
                                lhs.message == rhs.message;
                       });
  };
  if (auto refused = refusedCells.find(text); refused != refusedCells.end()) {
    RefusedCell &earlier = refused->second;
    earlier.confirmed =
        earlier.changes == sessionChanges && said(earlier.refusal);
    earlier.refusal = std::move(*refusal);
    earlier.changes = sessionChanges;
    return;
  }
  if (refusedCells.size() >= kKeptRefusedCells) {
    for (auto it = refusedCells.begin(); it != refusedCells.end();)
      if (it->second.changes != sessionChanges)
        refusedCells.erase(it++);
      else
        ++it;
    if (refusedCells.size() >= kKeptRefusedCells)
      refusedCells.erase(refusedCells.begin());
  }
  refusedCells.try_emplace(
      text, RefusedCell{std::move(*refusal), sessionChanges, false});
}

Q::ErrorOr<ExecutionResult>
InteractiveSession::Impl::compileCell(llvm::StringRef text,
                                      std::optional<PendingRun> &pending) {
  // Up to the cell's run.
  CompilingScope compiling;

  ExecutionResult result;
  std::string diagnosticText;
  llvm::raw_string_ostream diagnosticStream(diagnosticText);
  mlir::SourceMgrDiagnosticHandler handler(parser->getSourceManager(),
                                           &mlirContext, diagnosticStream);
  mlir::ScopedDiagnosticHandler repeatedLocations(
      &mlirContext, [&](mlir::Diagnostic &diag) {
        return emitNotesWithTheirLines(handler, diag);
      });

  uint64_t number = nextCellNumber++;
  std::string bufferName = "Zarn cell " + std::to_string(number);
  std::string functionName =
      "__zarn_interactive_cell_" + std::to_string(number);

  // The same text with nothing declared since reads the same names and so
  // compiles to the same code: it runs that code without being parsed, and
  // leaves the session nothing of its own. The text of the last cell that
  // declared something is among them: it declares nothing new.
  if (auto repeated = repeatedCells.find(text);
      repeated != repeatedCells.end()) {
    useDisposableCode(repeated->second.compiled.disposable);
    InteractiveParser::Cell cell;
    cell.code = text.str();
    cell.bufferName = bufferName;
    cell.newVars = repeated->second.newVars;
    cell.movedOutVars = repeated->second.movedOutVars;
    cell.borrowingVars = repeated->second.borrowingVars;
    pending.emplace(PendingRun{std::move(cell), repeated->second.compiled,
                               repeated->second.parsedAs});
    return std::move(result);
  }
  // Any other outcome than a clean cell that declares nothing may change
  // what a text reads; a refused one only by the declarations it made fail.
  bool repeatable = false;
  auto forgetRepeatedCells = llvm::scope_exit([&] {
    if (!repeatable && (pending || parser->failedEarlierDeclarations()))
      repeatedCells.clear();
  });
  auto remember = [&](const InteractiveParser::Cell &cell,
                      const CompiledCell &compiled) {
    if (!result.diagnostics.empty())
      return;
    if (!cell.leavesNothingNamed()) {
      // What the cell declared changes what every earlier text reads. Its
      // own text, run again with nothing declared since, would declare the
      // same names with the same meaning, and so only runs its statements
      // again; one that keeps or ends a variable of the session does more.
      // An extension that took an earlier cell's place would take its own,
      // in the same words: what earlier cells compiled still calls the
      // one they called, about which the cell would have warned.
      if (!cell.newVars.empty() || !cell.movedOutVars.empty() ||
          !cell.borrowingVars.empty())
        return;
      repeatedCells.clear();
    }
    repeatable = true;
    if (repeatedCells.try_emplace(text, RepeatedCell{compiled, bufferName})
            .second)
      if (DisposableCode *code = findDisposableCode(compiled.disposable);
          code && !llvm::is_contained(code->texts, text))
        code->texts.push_back(text.str());
  };

  std::optional<InteractiveParser::Cell> cell =
      parser->parse(text, bufferName, functionName, result.diagnostics);
  if (!cell)
    return std::move(result);
  CellDiagnosticPrinter cellDiagnostics(*parser, diagnosticStream);

  auto entry = llvm::dyn_cast_or_null<LIT::FnOp>(cell->entry.getIfOperation());
  auto body = llvm::dyn_cast_or_null<LIT::FnOp>(cell->body.getIfOperation());
  if (!entry || !body || !cell->module)
    llvm::report_fatal_error(
        "the cell parser's cell lacks its module or its function");
  entry.setLinkageNameAttr(
      BROX::LinkageNameAttr::get(&mlirContext, functionName, false));

  std::optional<CellCodeKey> codeKey;
  llvm::orc::ResourceTrackerSP tracker;
  {
    LIT::PrunedModule pruned(*cell->module, &pruningIndex);
    // What failed to resolve in an earlier cell holds only what its
    // resolution got through: a cell that would compile it fails with what
    // it failed with.
    mlir::Operation *source = pruned.getSource();
    auto isKept = [&](mlir::Operation *op) {
      for (mlir::Operation *at = op; at; at = at->getParentOp()) {
        if (at == source)
          return true;
        if (pruned.isLeftOut(at))
          return false;
      }
      return false;
    };
    if (parser->retellEarlierFailures(isKept)) {
      cellDiagnostics.flush();
      appendCompilerDiagnostic(result, diagnosticStream,
                               "the cell uses a declaration that failed to "
                               "compile in an earlier cell");
      return std::move(result);
    }
    // A cell that declares nothing leaves nothing behind but what it ran,
    // so one compiled like an earlier cell runs that cell's code again.
    if (cell->newVars.empty() && cell->declarations.empty())
      codeKey = computeCellCodeKey(pruned, entry, body);
    if (codeKey)
      if (auto compiled = compiledCells.find(*codeKey);
          compiled != compiledCells.end()) {
        useDisposableCode(compiled->second.disposable);
        commit(*cell);
        remember(*cell, compiled->second);
        pending.emplace(PendingRun{std::move(*cell), compiled->second});
        return std::move(result);
      }

    mlir::IRMapping mapping;
    Q::OwningNestRef<mlir::ModuleOp> module = pruned.copy(mapping);
    auto clone = llvm::dyn_cast_or_null<LIT::FnOp>(
        mapping.lookupOrNull(entry.getOperation()));
    if (!module || !clone)
      llvm::report_fatal_error(
          "the cell function is missing from its compiled module");
    exportCellFunction(clone);

    (*module)->setAttr("brox.env", environment);
    BROX::extendWithVantrelEnvAttr(*module, /*defines=*/nullptr);

    BROX::BROXCompiler compiler(mlirContext, compilationOptions,
                                BROX::PassManagerConfigOptions());
    if (Q::ErrorOrSuccess ran = compiler.runBROXPipeline(
            *module, target, transformCache->copy(),
            context->get<Q::Korvo::CPUDevice>()->getReadyChain().copy());
        !ran) {
      cellDiagnostics.flush();
      appendCompilerDiagnostic(result, diagnosticStream, ran.getError());
      return std::move(result);
    }

    Q::ExportMap exports;
    exports.insert({mlir::StringAttr::get(&mlirContext, functionName),
                    BROX::ExportKind::exported});
    mlir::SymbolTable symbols(*module);
    mlir::OwningOpRef<mlir::ModuleOp> standalone =
        Q::produceStandaloneModule(symbols, exports,
                                   /*demoteDependencies=*/false);
    // Everything the cell defines must stay reachable from later cells,
    // which link against it by name. A function that an earlier cell
    // already defined (a library function that was not inlined) stays
    // private to this cell: the JIT library holds one definition of a name.
    llvm::SmallVector<std::string> newFunctions;
    standalone->walk<mlir::WalkOrder::PostOrder>([&](BROX::ExportInterface op) {
      if (!llvm::isa<BROX::FunctionLike>(op.getOperation())) {
        op.setExportKind(BROX::ExportKind::exported);
        return;
      }
      llvm::StringRef name = op.getLinkageName().getValue();
      if (definedFunctions.contains(name)) {
        op.setExportKind(BROX::ExportKind::not_exported);
        return;
      }
      op.setExportKind(BROX::ExportKind::exported);
      newFunctions.push_back(name.str());
    });

    Q::ErrorOr<Q::RCRef<Q::Buffer>> archive =
        objectCompiler->emitArchive(std::move(standalone),
                                    /*emitAssembly=*/false);
    if (!archive) {
      cellDiagnostics.flush();
      appendCompilerDiagnostic(result, diagnosticStream, archive.getError());
      return std::move(result);
    }
    // Code that nothing but the cell's run reaches, as the JIT finds once
    // it linked it, is freed once no later cell runs it again: what the
    // cell declares is compiled again by the cells that use it. The
    // session's library comes with the first cell's code, which stays.
    if (engine->getExecutionSession().getJITDylibByName(kSessionLibraryName)) {
      Q::ErrorOr<llvm::orc::ResourceTrackerSP> made =
          engine->createResourceTracker(kSessionLibraryName);
      if (!made) {
        usable = false;
        return made.takeError();
      }
      tracker = made.takeValue();
    }
    if (Q::ErrorOrSuccess added = engine->add<BROX::StaticArchiveLayer>(
            kSessionLibraryName, archive.takeValue(), tracker);
        !added) {
      usable = false;
      return added.takeError();
    }
    for (const std::string &name : newFunctions)
      definedFunctions.insert(name);
  }

  if (!runtimeSymbolsDefined) {
    if (Q::ErrorOrSuccess defined = defineRuntimeSymbols(kSessionLibraryName);
        !defined) {
      usable = false;
      return defined.takeError();
    }
    runtimeSymbolsDefined = true;
  }

  Q::ErrorOr<BROX::CompiledFunc> found =
      engine->lookup(kSessionLibraryName, functionName);
  if (!found) {
    usable = false;
    return found.takeError();
  }

  CompiledCell compiled{found->toPtr<void(void **)>(), bufferName};
  if (tracker && !engine->keepUnlessFreeable(tracker))
    tracker = nullptr;
  if (tracker) {
    // The places of a cell that declared something are those of the
    // code its declarations compile to in later cells too.
    Q::ErrorOr<uint64_t> kept =
        keepDisposableCode(std::move(tracker), codeKey, functionName,
                           cell->leavesNothingNamed() ? bufferName : "");
    if (!kept) {
      usable = false;
      return kept.takeError();
    }
    compiled.disposable = *kept;
  }
  if (codeKey)
    compiledCells.try_emplace(*codeKey, compiled);
  commit(*cell);
  remember(*cell, compiled);
  sessionSource += cell->declarations;
  pending.emplace(PendingRun{std::move(*cell), std::move(compiled)});
  return std::move(result);
}

Q::ErrorOr<ExecutionResult> InteractiveSession::Impl::run(
    const InteractiveParser::Cell &cell, const CompiledCell &compiled,
    ExecutionResult result, llvm::StringRef parsedAs) {
  size_t existing = variables.size();
  std::vector<void *> slots;
  slots.reserve(existing + cell.newVars.size());
  for (const SessionVar &variable : variables)
    slots.push_back(variable.storage);
  slots.resize(existing + cell.newVars.size(), nullptr);
  PersistentDestroyers destroyers(slots.size(), nullptr);

  bool crashed = false;
  std::optional<RuntimeError> runtimeError;
  Q::ScopedSignalAltStack altStack;
  if (cellStack.high == 0)
    cellStack = Q::getThreadStack();
  stackOverflowed = 0;
  {
    llvm::CrashRecoveryContext recovery;
    llvm::CrashRecoveryContext::Enable();
    catchStackOverflows();
    RuntimeCallbackScope scope(options, &destroyers);
    GPUCompileCallback compileGPU =
        [this](llvm::StringRef kernel) -> Q::ErrorOr<GPUArtifact> {
      return gpuCompiler->compile(sessionSource, kernel);
    };
    scope.setGPUCompiler(&compileGPU);
    {
      CellRunGuards guards(cellStack);
      crashed = !recovery.RunSafely(
          [&] { callCell(compiled.function, slots.data()); });
    }
    // What the cell left in C's buffered streams comes before whatever
    // follows it. The standard output's first: a failed write to it is
    // kept with its reason for whoever owns the output.
    Q::flushStandardOutput();
    std::fflush(nullptr);
    // Taken before the scope ends, which drops whatever the run left. A
    // failure of the library came back through the crash recovery too, but
    // only the cell is done: its message is the cell's error.
    if (takeLibraryFailure())
      crashed = false;
    runtimeError = takePendingRuntimeError();
    // The compiled code knows the failing line in the generated wrapper;
    // the user wrote it in a cell.
    if (std::optional<FailurePlace> place = takeLibraryFailurePlace();
        place && runtimeError) {
      // Code compiled for an earlier cell of the same text fails at the same
      // line and column of this one.
      // A repeated text's places are those of the cell that parsed it.
      // A place in code of another cell, such as a function it declared,
      // keeps that cell's name.
      llvm::StringRef wrapped = parsedAs.empty() ? cell.bufferName : parsedAs;
      bool inThisCell =
          place->file == InteractiveParser::wrapperName(compiled.bufferName);
      if (inThisCell)
        place->file = InteractiveParser::wrapperName(wrapped);
      std::optional<std::string> written =
          parser->describePlace(place->file, place->line, place->column,
                                inThisCell ? cell.bufferName : "");
      runtimeError->detail = written ? "at " + *written : std::string();
    }
    scope.setGPUCompiler(nullptr);
  }

  if (crashed) {
    usable = false;
    return Q::Error(stackOverflowed ? kStackOverflow : kCrashed);
  }
  if (runtimeError) {
    // A repeat would not be told the warnings again.
    if (parsedAs.empty() && result.diagnostics.empty())
      rememberFailedVariables(cell, compiled);
    result.runtimeError = std::move(runtimeError);
    return std::move(result);
  }

  for (auto [index, declared] : llvm::enumerate(cell.newVars)) {
    size_t slot = existing + index;
    if (!slots[slot]) {
      usable = false;
      return Q::Error("persistent variable '" + declared.name +
                      "' did not initialize its storage; restart the "
                      "interactive session");
    }
    if (!destroyers[slot]) {
      usable = false;
      return Q::Error("persistent variable '" + declared.name +
                      "' did not initialize its destructor; restart the "
                      "interactive session");
    }
    variables.push_back(
        {declared.name, declared.type, slots[slot], destroyers[slot]});
  }

  if (!cell.newVars.empty() || !cell.movedOutVars.empty() ||
      !cell.borrowingVars.empty())
    ++sessionChanges;
  // Run again, a text that kept a variable would declare it again.
  if (!cell.newVars.empty())
    repeatedCells.clear();
  parser->activateVariables(cell);
  result.success = true;
  return std::move(result);
}
