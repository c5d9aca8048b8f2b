//===- InteractiveParser.cpp - Notebook and REPL cells as modules ---------===//
//
// Each cell becomes a module of its own, built from its wrapper text in the
// session's front-end state. The module continues the last committed cell's
// module, so a cell sees every earlier committed declaration, and names the
// type of each persistent variable through an alias the wrapper refers to.
// What the front end reports while building it is mapped back to the cell.
//
//===----------------------------------------------------------------------===//

#include "BROX/CellParser/InteractiveParser.h"

#include "CellParserImpl.h"

#include "BROX/CellParser/CellText.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "BROX/ZarnTooling/ModuleChain.h"
#include "BROX/ZarnTooling/RepeatedExtensions.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"
#include "IR/Diagnostics/MLIRUtils.h"
#include "IR/Diagnostics/PrintableDiagnostic.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <mutex>

using namespace kelvo;
using namespace kelvo::detail;
using namespace Q::BROX::LIT;

namespace {

/// A variable whose value ended in the cell that declared it: the name of
/// that cell, and whether the value borrowed (else the cell moved it out).
struct EndedVar {
  std::string cell;
  bool borrows = false;
};

/// The symbols code in an earlier cell's function names: what it calls or
/// takes as a value. The code of committed cells stays as compiled, so each
/// function is walked once however many later cells redefine what it calls.
struct NamedSymbols {
  mlir::Operation *op = nullptr;
  llvm::SmallPtrSet<mlir::Attribute, 8> symbols;
};
using NamedSymbolsIndex = llvm::DenseMap<ASTDecl *, NamedSymbols>;

} // namespace

class InteractiveParser::Impl {
public:
  Impl(mlir::MLIRContext &mlirContext,
       const Q::BROX::CompilationOptions &compilationOptions,
       std::vector<std::string> importDirectories)
      : parserConfig(makeConfig(mlirContext, compilationOptions)) {
    sourceMgr.setIncludeDirs(importDirectories);
    parserContext =
        std::make_unique<Q::ZarnParserContext>(sourceMgr, parserConfig);
    // Each cell is a run of its own over the same declarations.
    getState().getDeclResolver().keepFailuresAcrossRuns();
    tooling = std::make_unique<ToolingState>(mlirContext, compilationOptions,
                                             std::move(importDirectories));
  }

  ~Impl() {
    // The tooling state goes first; the source manager last, after every
    // front-end context that points into its buffers.
    tooling.reset();
    {
      std::lock_guard<std::mutex> guard(sourceMapsLock);
      sourceMaps.clear();
    }
    persistentVars.clear();
    parserContext.reset();
  }

  static ParserConfig makeConfig(mlir::MLIRContext &mlirContext,
                                 const Q::BROX::CompilationOptions &options) {
    ParserConfig config;
    config.context = &mlirContext;
    config.options = &options;
    return config;
  }

  SharedState &getState() const { return parserContext->getSharedState(); }

  std::optional<Cell> parse(llvm::StringRef code, llvm::StringRef bufferName,
                            llvm::StringRef functionName,
                            std::vector<Diagnostic> &diagnostics);

  llvm::SourceMgr sourceMgr;
  ParserConfig parserConfig;
  std::unique_ptr<Q::ZarnParserContext> parserContext;
  ASTDecl *lastCellModule = nullptr;
  /// The session's names move from module to module: how the last
  /// committed cell's module and the last parsed one came by theirs.
  Q::AdoptedNames committedNames;
  Q::AdoptedNames parsedNames;
  std::vector<PersistentVar> persistentVars;
  /// The slot of each of `persistentVars` by its name: a cell looks up the
  /// few it names rather than going through them all.
  llvm::StringMap<size_t> persistentSlots;
  /// The variables of the cell parsed last, which the compilation of that
  /// cell speaks of before they are active.
  std::vector<PersistentVar> parsedVars;
  /// By name, the variables of run cells whose values ended in their cell
  /// and that no later cell declared again.
  llvm::StringMap<EndedVar> endedVars;
  /// The module of the committed cell that declared each struct name last.
  llvm::StringMap<mlir::StringAttr> cellStructModules;
  /// The committed cells' modules, and the functions generated to run each
  /// cell, which no later cell calls.
  llvm::SmallPtrSet<ASTDecl *, 16> cellModules;
  llvm::SmallPtrSet<ASTDecl *, 16> cellFunctions;
  NamedSymbolsIndex namedSymbols;
  /// What the last cell parsed found of repeated extensions, until it is
  /// committed or dropped.
  RepeatedExtensions parsedRepeats;
  std::vector<std::unique_ptr<CellSourceMap>> sourceMaps;
  /// The map the last `parse` added, until another is added or it goes.
  const CellSourceMap *parsedMap = nullptr;
  /// The module the last `parse` made, and how many declarations had
  /// failed before it resolved anything.
  ASTDecl *parsedModule = nullptr;
  size_t failuresBeforeParse = 0;
  /// Where the messages printed are recorded; null while they are not.
  std::vector<PrintedMessage> *printedMessages = nullptr;
  /// Held while `sourceMaps` changes, and by a thread other than the
  /// session's while it reads them.
  mutable std::mutex sourceMapsLock;
  std::unique_ptr<ToolingState> tooling;
};

namespace {

/// `diag` saying `text` instead, at the same place.
llvm::SMDiagnostic withText(const llvm::SMDiagnostic &diag,
                            const llvm::Twine &text) {
  static const llvm::SourceMgr noSources;
  const llvm::SourceMgr *owner = diag.getSourceMgr();
  return llvm::SMDiagnostic(
      owner ? *owner : noSources, diag.getLoc(), diag.getFilename(),
      diag.getLineNo(), diag.getColumnNo(), diag.getKind(), text.str(),
      diag.getLineContents(), diag.getRanges(), diag.getFixIts());
}

/// The name under which the wrapper calls the support module's display.
constexpr llvm::StringLiteral kDisplayName = "'__kelvo_cell_display'";
/// Receives what reaches the cell parser's source manager while a wrapper
/// module is built, and hands it on in the cell's coordinates.
struct CellHandler {
  const llvm::SourceMgr &sourceMgr;
  llvm::ArrayRef<std::unique_ptr<CellSourceMap>> maps;
  std::vector<Diagnostic> &diagnostics;
  bool hadError = false;
  /// Set after an error that stands for its notes too.
  bool droppingNotes = false;
  bool supportModuleReported = false;
  /// Where the cell's declarations begin in the wrapper, and the session's
  /// variables and the cell's own: a declaration cannot name those.
  const char *declarationsStart = nullptr;
  const llvm::StringMap<size_t> *sessionVariables = nullptr;
  llvm::ArrayRef<std::string> cellVariables = {};
  /// The variables whose values ended in an earlier cell.
  const llvm::StringMap<EndedVar> *endedVariables = nullptr;
  /// Where the messages printed are recorded, when they are.
  std::vector<PrintedMessage> *printed = nullptr;

  static void handle(const llvm::SMDiagnostic &diag, void *context) {
    auto &handler = *static_cast<CellHandler *>(context);
    if (diag.getKind() == llvm::SourceMgr::DK_Note && handler.droppingNotes)
      return;
    handler.droppingNotes = false;
    std::optional<llvm::SMDiagnostic> explained =
        handler.explainBrokenSupportModule(diag);
    if (!explained) {
      handler.droppingNotes = true;
      handler.hadError = true;
      return;
    }
    std::optional<Diagnostic> translated = translateCellDiagnosticIn(
        handler.explainEndedVariable(handler.explainVariableInDeclaration(
            rewordDisplayFailure(*explained, handler.droppingNotes))),
        handler.maps, handler.sourceMgr, handler.printed);
    if (!translated)
      return;
    handler.diagnostics.push_back(std::move(*translated));
    if (diag.getKind() == llvm::SourceMgr::DK_Error)
      handler.hadError = true;
  }

  /// A variable of the session lives in the cell function's slots, not at
  /// module level, so a function or method the cell declares cannot see it;
  /// the front end only knows that the name is unknown there.
  llvm::SMDiagnostic
  explainVariableInDeclaration(const llvm::SMDiagnostic &diag) const {
    constexpr llvm::StringLiteral unknown = "use of unknown declaration '";
    llvm::StringRef message = diag.getMessage();
    const char *at = diag.getLoc().getPointer();
    if (diag.getKind() != llvm::SourceMgr::DK_Error || !declarationsStart ||
        !at || at < declarationsStart || !message.consume_front(unknown) ||
        !message.consume_back("'"))
      return diag;
    llvm::StringRef name = message;
    if (!(sessionVariables && sessionVariables->contains(name)) &&
        !llvm::is_contained(cellVariables, name))
      return diag;
    // A compile-time value of the cell is computed before any variable has
    // a value, and takes no argument.
    bool comptime = diag.getLineContents().ltrim().starts_with("comptime ");
    std::string text =
        comptime
            ? (diag.getMessage() +
               ": a 'comptime' value is computed when the cell compiles, "
               "before any variable of the session has a value; compute it "
               "from compile-time values, or declare it with 'var'")
                  .str()
            : (diag.getMessage() +
               ": a function cannot read a variable of the session, as "
               "global variables are not supported; pass '" +
               name + "' to the function as an argument")
                  .str();
    return withText(diag, text);
  }

  /// A variable whose value ended in its cell is not the session's: a
  /// later cell's statement that names it learns where it ended.
  llvm::SMDiagnostic
  explainEndedVariable(const llvm::SMDiagnostic &diag) const {
    constexpr llvm::StringLiteral unknown = "use of unknown declaration '";
    llvm::StringRef message = diag.getMessage();
    const char *at = diag.getLoc().getPointer();
    if (diag.getKind() != llvm::SourceMgr::DK_Error || !endedVariables || !at ||
        (declarationsStart && at >= declarationsStart) ||
        !message.consume_front(unknown) || !message.consume_back("'"))
      return diag;
    auto found = endedVariables->find(message);
    if (found == endedVariables->end())
      return diag;
    const EndedVar &ended = found->second;
    std::string text =
        ended.borrows
            ? (diag.getMessage() + ": its value borrowed, so it ended with " +
               ended.cell + "; make it again in the cell that uses it")
                  .str()
            : (diag.getMessage() + ": " + ended.cell +
               " moved its value out, so the session did not keep it; "
               "give it a value again with 'var'")
                  .str();
    return withText(diag, text);
  }

  /// The wrapper imports its helpers from the `kelvo` support module; one
  /// that lacks them is another module of that name on the import path, or
  /// a broken installation. That is said once, with the module's path, and
  /// what else the missing helpers caused is dropped.
  std::optional<llvm::SMDiagnostic>
  explainBrokenSupportModule(const llvm::SMDiagnostic &diag) {
    llvm::StringRef message = diag.getMessage();
    if (diag.getKind() != llvm::SourceMgr::DK_Error ||
        !message.contains("'kelvo'") || !message.contains("'__kelvo_"))
      return diag;
    if (supportModuleReported)
      return std::nullopt;
    supportModuleReported = true;
    std::string where = "on the import path";
    for (unsigned id = 1, e = sourceMgr.getNumBuffers(); id <= e; ++id) {
      llvm::StringRef name =
          sourceMgr.getMemoryBuffer(id)->getBufferIdentifier();
      if (name.ends_with("/kelvo/__init__.zarn") ||
          name.ends_with("/kelvo.zarn")) {
        where = ("at '" + name + "'").str();
        break;
      }
    }
    return withText(diag, "the 'kelvo' support module " + where +
                              " is broken or not this session's own; remove "
                              "it from the import path or reinstall kelvo");
  }

  /// The display of a cell's last expression is the wrapper's call: when
  /// no overload takes the value, the user learns what the value lacks, not
  /// which overloads of the support module were tried.
  static llvm::SMDiagnostic rewordDisplayFailure(const llvm::SMDiagnostic &diag,
                                                 bool &droppingNotes) {
    if (diag.getKind() != llvm::SourceMgr::DK_Error ||
        !diag.getMessage().contains(kDisplayName))
      return diag;
    droppingNotes = true;
    return withText(
        diag,
        "the value of the cell's last expression cannot be displayed, its "
        "type does not conform to 'Stringable'; give the type a '__str__' "
        "method and declare it 'Stringable', or assign the value to a "
        "variable");
  }
};

/// Puts the source manager's diagnostic handler back on every path.
class HandlerRestorer {
public:
  explicit HandlerRestorer(llvm::SourceMgr &sourceMgr)
      : sourceMgr(sourceMgr), handler(sourceMgr.getDiagHandler()),
        context(sourceMgr.getDiagContext()) {}
  ~HandlerRestorer() { sourceMgr.setDiagHandler(handler, context); }

private:
  llvm::SourceMgr &sourceMgr;
  llvm::SourceMgr::DiagHandlerTy handler;
  void *context;
};

/// A variable the session keeps that a cell moved away has no value when
/// the cell ends. The lifetime check says so of code the user never wrote:
/// for a variable of an earlier cell, of the function that takes it as an
/// argument; for one the cell declares, of the line that keeps it.
/// `isCopyable` tells whether the variable of a name has a `copy()` to move
/// instead of the value itself.
llvm::SMDiagnostic
explainMovedVariable(const llvm::SMDiagnostic &diag,
                     const llvm::StringMap<size_t> &persistentSlots,
                     llvm::function_ref<bool(llvm::StringRef)> isCopyable) {
  if (diag.getKind() != llvm::SourceMgr::DK_Error)
    return diag;
  llvm::StringRef name = diag.getMessage();
  auto copyHint = [&](llvm::StringRef var) {
    return isCopyable(var)
               ? (", or move a copy with '" + var + ".copy()'").str()
               : std::string();
  };
  std::string text;
  if (name.consume_front("'") &&
      name.consume_back(
          "' is uninitialized at the implicit return from this function") &&
      persistentSlots.contains(name))
    text = ("persistent variable '" + name +
            "' is moved and has no value at the end of the cell; give it a "
            "new value in the cell" +
            copyHint(name))
               .str();
  else if (name = diag.getMessage();
           name.consume_front("use of uninitialized value '") &&
           name.consume_back("'; it was moved before this use") &&
           diag.getLineContents().ltrim().starts_with("__kelvo_cell_persist("))
    text = ("variable '" + name +
            "' is moved and has no value at the end of the cell, where the "
            "session keeps it; give it a new value in the cell" +
            copyHint(name))
               .str();
  else if (name = diag.getMessage(); name.consume_front("cannot move '") &&
                                     diag.getLineContents().ltrim().starts_with(
                                         "__kelvo_cell_persist(")) {
    // The cell's tasks end with it, but only after the session took what
    // they borrow.
    auto [moved, hint] = name.split("' while a task that borrows it is "
                                    "running; ");
    if (hint.empty() || hint == name)
      return diag;
    hint.consume_back(", or give the task a copy");
    text = ("variable '" + moved +
            "' is kept by the session at the end of the cell while a task "
            "of the cell that borrows it may still be running; " +
            (hint.starts_with("await the tasks of") ? hint + ", declare '"
                                                    : "declare '") +
            moved + "' in an earlier cell, or give the tasks a copy")
               .str();
  } else
    return diag;
  return withText(diag, text);
}

void addError(std::vector<Diagnostic> &diagnostics, const llvm::Twine &text) {
  diagnostics.push_back({2, text.str()});
}

bool isStaticOrigin(mlir::TypedAttr origin) {
  origin = OriginType::stripMutCastAndRebind(origin);
  origin = Q::BROX::SugarAttr::strip(origin, /*aliasesOnly=*/false);
  if (llvm::isa_and_present<StaticOriginAttr>(origin))
    return true;
  if (auto field = llvm::dyn_cast_if_present<OriginFieldAttr>(origin))
    return isStaticOrigin(field.getBase());
  if (auto interior = llvm::dyn_cast_if_present<InteriorOriginAttr>(origin))
    return isStaticOrigin(interior.getBase());
  if (auto subtree = llvm::dyn_cast_if_present<OriginSubtreeAttr>(origin))
    return isStaticOrigin(subtree.getBase());
  if (auto someOf = llvm::dyn_cast_if_present<OriginUnionAttr>(origin)) {
    llvm::ArrayRef<mlir::TypedAttr> operands = someOf.getOperands();
    return !operands.empty() &&
           llvm::all_of(operands, [](mlir::TypedAttr operand) {
             return llvm::isa_and_present<StaticOriginAttr>(
                 OriginType::stripMutCastAndRebind(operand));
           });
  }
  return false;
}

/// Whether a value of `type` may borrow from something the cell owns.
bool hasNonStaticOrigin(mlir::Type type) {
  bool found = false;
  mlir::AttrTypeWalker walker;
  walker.addWalk([&](mlir::Attribute attr) {
    auto typed = llvm::dyn_cast<mlir::TypedAttr>(attr);
    if (typed && llvm::isa<OriginType>(typed.getType()) &&
        !isStaticOrigin(typed))
      found = true;
  });
  walker.walk(type);
  return found;
}

/// A struct that hides an earlier cell's struct of its name leaves the
/// session's variables of the earlier one with their type: they are not
/// values of the new struct, and code written for it does not take them.
void warnOfRedefinedStructs(
    llvm::ArrayRef<ASTDecl *> cellDecls,
    const llvm::StringMap<mlir::StringAttr> &cellStructModules,
    llvm::ArrayRef<InteractiveParser::PersistentVar> persistentVars,
    llvm::SourceMgr &sourceMgr, CellHandler &handler) {
  if (persistentVars.empty())
    return;
  for (ASTDecl *decl : cellDecls) {
    auto structDecl = decl->getOpAs<StructDeclOp>();
    if (!structDecl)
      continue;
    mlir::StringAttr name = structDecl.getSymNameAttr();
    auto hidden = cellStructModules.find(name.getValue());
    if (hidden == cellStructModules.end())
      continue;
    std::vector<std::string> kept;
    for (const InteractiveParser::PersistentVar &var : persistentVars) {
      bool names = false;
      mlir::AttrTypeWalker walker;
      walker.addWalk([&](mlir::Attribute attr) {
        if (auto ref = llvm::dyn_cast<mlir::SymbolRefAttr>(attr))
          names |= ref.getLeafReference() == name &&
                   ref.getRootReference() == hidden->second;
      });
      walker.walk(var.type);
      if (names)
        kept.push_back("'" + var.name + "'");
    }
    if (kept.empty())
      continue;
    std::string text =
        "struct '" + name.str() +
        "' hides the one an earlier cell declared, whose type the " +
        "session's " +
        (kept.size() == 1 ? "variable " + kept.front() + " keeps"
                          : "variables " + llvm::join(kept, ", ") + " keep") +
        "; make values of the new struct under new names";
    CellHandler::handle(
        sourceMgr.GetMessage(decl->getLoc(), llvm::SourceMgr::DK_Warning, text),
        &handler);
  }
}

/// Whether code in `decl`'s function `fn` names one of `symbols`: calls it,
/// or takes it as a value.
bool refersToAny(ASTDecl *decl, FnOp fn,
                 const llvm::SmallPtrSetImpl<mlir::Attribute> &symbols,
                 NamedSymbolsIndex &index) {
  NamedSymbols &named = index[decl];
  if (named.op != fn.getOperation()) {
    named.op = fn.getOperation();
    named.symbols.clear();
    mlir::AttrTypeWalker walker;
    walker.addWalk([&](mlir::SymbolRefAttr ref) { named.symbols.insert(ref); });
    fn->walk([&](mlir::Operation *nested) {
      walker.walk(nested->getAttrDictionary());
    });
  }
  return llvm::any_of(symbols, [&](mlir::Attribute symbol) {
    return named.symbols.contains(symbol);
  });
}

/// The name `fn` is declared with.
llvm::StringRef declaredName(FnOp fn) {
  return fn.getSourceName().value_or(fn.getSymName().value_or(""));
}

/// The name a later cell calls `fn` by: a method's with that of its struct,
/// trait or extended struct before it.
std::string callableName(ASTDecl *decl, FnOp fn) {
  llvm::StringRef name = declaredName(fn);
  ASTDecl *owner = decl->getParent();
  llvm::StringRef ownerName;
  if (auto structDecl = owner ? owner->getOpAs<StructDeclOp>() : nullptr)
    ownerName = structDecl.getSymName();
  else if (auto trait = owner ? owner->getOpAs<TraitDeclOp>() : nullptr)
    ownerName = trait.getSymName();
  else if (auto extension = owner ? owner->getOpAs<ExtensionDeclOp>() : nullptr)
    ownerName = extension.getTargetStructName().value_or("");
  return ownerName.empty() ? ("'" + name + "'").str()
                           : ("'" + ownerName + "." + name + "'").str();
}

/// The functions and methods of earlier cells still visible in the session
/// that name one of `symbols`, in the session's order.
std::vector<std::string>
findEarlierCallers(ASTDecl &module,
                   const llvm::SmallPtrSetImpl<mlir::Attribute> &symbols,
                   const llvm::SmallPtrSetImpl<ASTDecl *> &cellModules,
                   const llvm::SmallPtrSetImpl<ASTDecl *> &cellFunctions,
                   NamedSymbolsIndex &index) {
  std::vector<std::string> callers;
  auto check = [&](ASTDecl *decl) {
    auto fn = decl->getOpAs<FnOp>();
    if (!fn || !refersToAny(decl, fn, symbols, index))
      return;
    std::string name = callableName(decl, fn);
    if (!llvm::is_contained(callers, name))
      callers.push_back(std::move(name));
  };
  const ASTDecl::NameTable *table = module.getNameTable();
  if (!table)
    return callers;
  for (const auto &[name, decls] : *table)
    for (ASTDecl *decl : decls) {
      if (decl->getParent() == &module ||
          !cellModules.contains(decl->getParent()) ||
          cellFunctions.contains(decl))
        continue;
      if (decl->getOpAs<FnOp>()) {
        check(decl);
      } else if (decl->getOpAs<StructDeclOp>() ||
                 decl->getOpAs<TraitDeclOp>() ||
                 decl->getOpAs<ExtensionDeclOp>()) {
        if (const ASTDecl::NameTable *members = decl->getNameTable())
          for (const auto &[memberName, memberDecls] : *members)
            for (ASTDecl *member : memberDecls)
              if (member->getParent() == decl)
                check(member);
      }
    }
  return callers;
}

/// A function that replaces an earlier cell's function of its signature
/// leaves the code of earlier cells as it was compiled: what called the
/// earlier function goes on calling it.
void warnOfRedefinedFunctions(
    ASTDecl &module, const Q::AdoptedNames &names, DeclResolver &resolver,
    const llvm::SmallPtrSetImpl<ASTDecl *> &cellModules,
    const llvm::SmallPtrSetImpl<ASTDecl *> &cellFunctions,
    NamedSymbolsIndex &index, llvm::SourceMgr &sourceMgr,
    CellHandler &handler) {
  // Each new function with the earlier ones it replaced, in the cell's order.
  llvm::MapVector<ASTDecl *, llvm::SmallPtrSet<mlir::Attribute, 2>> replaced;
  for (const auto &[name, earlier] : names.redefinedFunctions)
    for (ASTDecl *decl : module.lookupInCurrentScope(name))
      if (decl->getParent() == &module && decl->getOpAs<FnOp>() &&
          resolver.haveSameSignature(decl, earlier, decl->getLoc())) {
        replaced[decl].insert(earlier->getSymbolRef());
        break;
      }
  for (auto &[decl, symbols] : replaced) {
    std::vector<std::string> callers =
        findEarlierCallers(module, symbols, cellModules, cellFunctions, index);
    if (callers.empty())
      continue;
    std::string text =
        "function '" + declaredName(decl->getOpAs<FnOp>()).str() +
        "' replaces the one an earlier cell declared with its signature, "
        "which the earlier cells' " +
        (callers.size() == 1
             ? "function " + callers.front() + " keeps calling"
             : "functions " + llvm::join(callers, ", ") + " keep calling") +
        "; declare " + (callers.size() == 1 ? "it" : "them") +
        " again to call the new one";
    CellHandler::handle(
        sourceMgr.GetMessage(decl->getLoc(), llvm::SourceMgr::DK_Warning, text),
        &handler);
  }
}

/// An extension that replaces an earlier cell's leaves the code of earlier
/// cells as it was compiled: what called the earlier extension's methods
/// goes on calling them.
void warnOfReplacedExtensionCallers(
    ASTDecl &module, llvm::ArrayRef<std::pair<ASTDecl *, ASTDecl *>> replaced,
    const llvm::SmallPtrSetImpl<ASTDecl *> &cellModules,
    const llvm::SmallPtrSetImpl<ASTDecl *> &cellFunctions,
    NamedSymbolsIndex &index, llvm::SourceMgr &sourceMgr,
    CellHandler &handler) {
  // Each new extension with the methods of those it replaced.
  llvm::MapVector<ASTDecl *, llvm::SmallPtrSet<mlir::Attribute, 4>> methods;
  for (auto [decl, earlier] : replaced)
    if (const ASTDecl::NameTable *table = earlier->getNameTable())
      for (const auto &[name, members] : *table)
        for (ASTDecl *member : members)
          if (member->getParent() == earlier && member->getOpAs<FnOp>())
            methods[decl].insert(member->getSymbolRef());
  for (auto &[decl, symbols] : methods) {
    std::vector<std::string> callers =
        findEarlierCallers(module, symbols, cellModules, cellFunctions, index);
    if (callers.empty())
      continue;
    std::string text =
        "extension of '" +
        decl->getOpAs<ExtensionDeclOp>()
            .getTargetStructName()
            .value_or("")
            .str() +
        "' replaces the one an earlier cell declared, whose methods the "
        "earlier cells' " +
        (callers.size() == 1
             ? "function " + callers.front() + " keeps calling"
             : "functions " + llvm::join(callers, ", ") + " keep calling") +
        "; declare " + (callers.size() == 1 ? "it" : "them") +
        " again to call the new ones";
    CellHandler::handle(
        sourceMgr.GetMessage(decl->getLoc(), llvm::SourceMgr::DK_Warning, text),
        &handler);
  }
}

/// The traits `earlier` conforms its struct to that `decl`, which replaces
/// it, lists only as another trait of their name: one a later cell declared
/// again. Those conformances go with `earlier`.
llvm::SmallVector<mlir::SymbolRefAttr, 2>
collectHiddenTraits(ASTDecl *decl, ASTDecl *earlier) {
  llvm::ArrayRef<Q::BROX::TraitSymbolAttr> traits =
      decl->getOpAs<ExtensionDeclOp>().getImmediateParents().getValue();
  llvm::SmallVector<mlir::SymbolRefAttr, 2> hidden;
  for (Q::BROX::TraitSymbolAttr trait :
       earlier->getOpAs<ExtensionDeclOp>().getImmediateParents().getValue()) {
    mlir::SymbolRefAttr symbol = trait.getSymbol();
    bool sameSymbol = false, sameName = false;
    for (Q::BROX::TraitSymbolAttr own : traits) {
      sameSymbol |= own.getSymbol() == symbol;
      sameName |=
          own.getSymbol().getLeafReference() == symbol.getLeafReference();
    }
    if (sameName && !sameSymbol && !llvm::is_contained(hidden, symbol))
      hidden.push_back(symbol);
  }
  return hidden;
}

/// What earlier cells wrote for a trait, by the names later cells use.
struct TraitUsers {
  std::vector<std::string> names;
  /// Whether each of them is a function or a method.
  bool onlyFunctions = true;

  /// "the earlier cells' function 'f' requires", or its plural.
  std::string describe() const {
    std::string kind = onlyFunctions ? "function" : "declaration";
    if (names.size() == 1)
      return "the earlier cells' " + kind + " " + names.front() + " requires";
    return "the earlier cells' " + kind + "s " + llvm::join(names, ", ") +
           " require";
  }
};

/// The parameter signature of the struct or trait `decl` holds, or null.
mlir::Type getSignature(ASTDecl *decl) {
  if (auto structDecl = decl->getOpAs<StructDeclOp>())
    return structDecl.getSignature();
  if (auto trait = decl->getOpAs<TraitDeclOp>())
    return trait.getSignature();
  return {};
}

/// The declarations of earlier cells still visible in the session written
/// for the trait `trait`: each struct or trait whose own parameters require
/// it, and each function or method that does, in the session's order.
TraitUsers
findEarlierTraitUsers(ASTDecl &module, mlir::SymbolRefAttr trait,
                      const llvm::SmallPtrSetImpl<ASTDecl *> &cellModules,
                      const llvm::SmallPtrSetImpl<ASTDecl *> &cellFunctions,
                      NamedSymbolsIndex &index) {
  llvm::SmallPtrSet<mlir::Attribute, 1> symbols;
  symbols.insert(trait);
  // Only the parameters of a struct or trait: a conformance to the earlier
  // trait is said apart, and a trait refining it requires nothing of it.
  auto paramsName = [&](mlir::Type signature) {
    if (!signature)
      return false;
    bool found = false;
    mlir::AttrTypeWalker walker;
    walker.addWalk([&](mlir::SymbolRefAttr ref) { found |= ref == trait; });
    walker.walk(signature);
    return found;
  };
  TraitUsers users;
  std::vector<std::string> &names = users.names;
  llvm::SmallPtrSet<ASTDecl *, 4> owners;
  if (const ASTDecl::NameTable *table = module.getNameTable())
    for (const auto &[name, decls] : *table)
      for (ASTDecl *decl : decls)
        if (decl->getParent() != &module &&
            cellModules.contains(decl->getParent()) &&
            decl->getResolvedness() >= DeclResolvedness::signature &&
            paramsName(getSignature(decl)) && owners.insert(decl).second) {
          names.push_back("'" + name.str() + "'");
          users.onlyFunctions = false;
        }
  // A member of such a struct is written for the trait through it.
  for (std::string &caller :
       findEarlierCallers(module, symbols, cellModules, cellFunctions, index)) {
    llvm::StringRef owner =
        llvm::StringRef(caller).drop_front().split('.').first;
    if (caller.find('.') != std::string::npos &&
        llvm::is_contained(names, ("'" + owner + "'").str()))
      continue;
    if (!llvm::is_contained(names, caller))
      names.push_back(std::move(caller));
  }
  return users;
}

/// A trait that hides an earlier cell's trait of its name is another
/// trait: the structs the earlier one was given to, in their declaration
/// or an extension, conform to that one only, and code written for the new
/// trait does not take them. Said at the new trait, with those structs;
/// and so is what earlier cells wrote for the earlier trait, which takes
/// none of the new trait's structs.
void warnOfRedefinedTraits(
    SharedState &state, ASTDecl &module, const Q::AdoptedNames &record,
    const llvm::SmallPtrSetImpl<ASTDecl *> &cellModules,
    const llvm::SmallPtrSetImpl<ASTDecl *> &cellFunctions,
    NamedSymbolsIndex &index, llvm::SourceMgr &sourceMgr,
    CellHandler &handler) {
  const ASTDecl::NameTable *table = module.getNameTable();
  if (!table)
    return;
  for (const auto &[name, oldDecls] : record.replaced) {
    auto found = table->find(name);
    if (found == table->end() || found->second.empty() ||
        found->second.front()->getParent() != &module ||
        !found->second.front()->getOpAs<TraitDeclOp>())
      continue;
    auto oldTrait = llvm::find_if(oldDecls, [](ASTDecl *decl) {
      return decl->getOpAs<TraitDeclOp>() != nullptr;
    });
    if (oldTrait == oldDecls.end())
      continue;
    mlir::SymbolRefAttr oldSymbol = (*oldTrait)->getSymbolRef();
    auto names = [&](TraitType trait) {
      return trait && llvm::any_of(trait.getSymbols(),
                                   [&](Q::BROX::TraitSymbolAttr symbol) {
                                     return symbol.getSymbol() == oldSymbol;
                                   });
    };
    // Only what is resolved already can have the earlier trait.
    llvm::SmallVector<std::string, 4> conforming;
    auto add = [&](llvm::StringRef structName) {
      std::string quoted = ("'" + structName + "'").str();
      if (!llvm::is_contained(conforming, quoted))
        conforming.push_back(quoted);
    };
    for (const auto &[entry, decls] : *table)
      for (ASTDecl *decl : decls) {
        if (decl->getResolvedness() < DeclResolvedness::signature ||
            decl->isErroneous())
          continue;
        if (auto structDecl = decl->getOpAs<StructDeclOp>();
            structDecl && names(structDecl.getCanonicalTrait()))
          add(structDecl.getSymName());
        if (auto extension = decl->getOpAs<ExtensionDeclOp>())
          if (std::optional<TraitType> added = extension.getCanonicalTrait();
              added && names(*added))
            add(extension.getTargetStructName().value_or(""));
      }
    llvm::SMLoc at = found->second.front()->getLoc();
    if (!conforming.empty()) {
      std::string text =
          "trait '" + name.str() +
          "' hides the one an earlier cell declared, which " +
          llvm::join(conforming, ", ") +
          (conforming.size() == 1 ? " conforms" : " conform") +
          " to, not to this one; declare " +
          (conforming.size() == 1 ? "its conformance" : "their conformances") +
          " again to give " + (conforming.size() == 1 ? "it" : "them") +
          " the new trait";
      CellHandler::handle(
          sourceMgr.GetMessage(at, llvm::SourceMgr::DK_Warning, text),
          &handler);
    }
    TraitUsers users = findEarlierTraitUsers(module, oldSymbol, cellModules,
                                             cellFunctions, index);
    if (!users.names.empty())
      CellHandler::handle(
          sourceMgr.GetMessage(
              at, llvm::SourceMgr::DK_Warning,
              "trait '" + name.str() +
                  "' hides the one an earlier cell declared, which " +
                  users.describe() + "; declare " +
                  (users.names.size() == 1 ? "it" : "them") +
                  " again to take the new trait"),
          &handler);
  }
}

/// An extension run again for a trait declared again conforms its struct
/// to the new trait in place of the earlier one, which what earlier cells
/// wrote for the earlier trait still requires: that no longer takes the
/// struct's values.
void warnOfHiddenTraitConformances(
    ASTDecl &module, llvm::ArrayRef<std::pair<ASTDecl *, ASTDecl *>> replaced,
    const llvm::SmallPtrSetImpl<ASTDecl *> &cellModules,
    const llvm::SmallPtrSetImpl<ASTDecl *> &cellFunctions,
    NamedSymbolsIndex &index, llvm::SourceMgr &sourceMgr,
    CellHandler &handler) {
  for (auto [decl, earlier] : replaced) {
    if (decl->isErroneous())
      continue;
    for (mlir::SymbolRefAttr trait : collectHiddenTraits(decl, earlier)) {
      TraitUsers users = findEarlierTraitUsers(module, trait, cellModules,
                                               cellFunctions, index);
      if (users.names.empty())
        continue;
      std::string text =
          "extension of '" +
          decl->getOpAs<ExtensionDeclOp>()
              .getTargetStructName()
              .value_or("")
              .str() +
          "' conforms to the new trait '" + trait.getLeafReference().str() +
          "' in place of the earlier one, which " + users.describe() +
          "; declare " + (users.names.size() == 1 ? "it" : "them") +
          " again to take the new trait";
      CellHandler::handle(sourceMgr.GetMessage(decl->getLoc(),
                                               llvm::SourceMgr::DK_Warning,
                                               text),
                          &handler);
    }
  }
}

/// Where the cell declares the variable `name` first, in the wrapper's
/// text; invalid when that is not known.
llvm::SMLoc findVarDeclLoc(ASTDecl &entry, llvm::StringRef name,
                           SharedState &state) {
  FnOp entryFn = entry.getOpAs<FnOp>();
  if (!entryFn)
    return {};
  VarDeclOp first;
  entryFn->walk([&](VarDeclOp var) {
    if (!first && var.getName() == name)
      first = var;
  });
  return first ? state.convertLocToSMLoc(first.getLoc()) : llvm::SMLoc();
}

/// Takes out of the cell function `body` the statements of the wrapper that
/// move the variables at the positions `dropped` (ascending) of the cell's
/// new ones into their slots, and gives the statements left the slots that
/// follow each other from the first. `ranges` are where each statement lies
/// in the wrapper text that starts at `wrapperStart`. Fails, changing
/// nothing, when the operations of a statement are not the call it writes,
/// or a statement to take out is tied to operations outside it.
mlir::LogicalResult
dropPersistStatements(FnOp body, SharedState &state, const char *wrapperStart,
                      llvm::ArrayRef<std::pair<size_t, size_t>> ranges,
                      llvm::ArrayRef<size_t> dropped) {
  std::vector<llvm::SmallVector<mlir::Operation *, 8>> statements(
      ranges.size());
  body->walk([&](mlir::Operation *op) {
    const char *at = state.convertLocToSMLoc(op->getLoc()).getPointer();
    if (!at || at < wrapperStart + ranges.front().first ||
        at >= wrapperStart + ranges.back().second)
      return;
    // The statements follow each other in the text.
    size_t offset = at - wrapperStart;
    const auto *range = llvm::partition_point(
        ranges, [&](const auto &range) { return range.second <= offset; });
    if (range != ranges.end() && range->first <= offset)
      statements[range - ranges.begin()].push_back(op);
  });
  // The constant each statement passes as its slot.
  std::vector<mlir::Operation *> slotConstants;
  for (llvm::ArrayRef<mlir::Operation *> ops : statements) {
    mlir::Operation *slot = nullptr;
    for (mlir::Operation *op : ops) {
      if (op->getNumRegions() != 0 || op->getBlock() != ops.front()->getBlock())
        return mlir::failure();
      auto call = llvm::dyn_cast<CallOp>(op);
      if (!call || call.getOperands().size() != 3)
        continue;
      mlir::Operation *constant = call.getOperands()[1].getDefiningOp();
      if (!llvm::isa_and_present<Q::BROX::ParamConstantOp>(constant) ||
          !llvm::is_contained(ops, constant))
        return mlir::failure();
      slot = constant;
    }
    if (!slot)
      return mlir::failure();
    slotConstants.push_back(slot);
  }
  // A statement taken out leaves nothing behind that it used or made: what
  // it reads from outside is the slots and the variable itself.
  for (size_t index : dropped) {
    llvm::ArrayRef<mlir::Operation *> ops = statements[index];
    for (mlir::Operation *op : ops) {
      for (mlir::Operation *user : op->getUsers())
        if (!llvm::is_contained(ops, user))
          return mlir::failure();
      for (mlir::Value operand : op->getOperands())
        if (mlir::Operation *from = operand.getDefiningOp();
            from && !llvm::isa<VarDeclOp>(from) &&
            !llvm::is_contained(ops, from))
          return mlir::failure();
    }
  }

  std::vector<mlir::TypedAttr> slots;
  for (mlir::Operation *constant : slotConstants)
    slots.push_back(llvm::cast<Q::BROX::ParamConstantOp>(constant).getValue());
  size_t next = 0;
  const size_t *skipped = dropped.begin();
  for (auto [index, constant] : llvm::enumerate(slotConstants)) {
    if (skipped != dropped.end() && *skipped == index) {
      ++skipped;
      continue;
    }
    llvm::cast<Q::BROX::ParamConstantOp>(constant).setValueAttr(slots[next++]);
  }
  for (size_t index : dropped)
    for (mlir::Operation *op : llvm::reverse(statements[index]))
      op->erase();
  return mlir::success();
}

/// Refuses the cell for keeping `name`, a variable holding a borrowed value,
/// at its declaration in `body`.
void refuseBorrowedVariable(ASTDecl &body, llvm::StringRef name,
                            SharedState &state, llvm::SourceMgr &sourceMgr,
                            CellHandler &handler,
                            std::vector<Diagnostic> &diagnostics) {
  std::string text = ("cannot persist borrowed value in variable '" + name +
                      "'; persist an owned copy instead, or use the value "
                      "only in the cell that makes it")
                         .str();
  llvm::SMLoc at = findVarDeclLoc(body, name, state);
  if (at.isValid())
    CellHandler::handle(
        sourceMgr.GetMessage(at, llvm::SourceMgr::DK_Error, text), &handler);
  else
    addError(diagnostics, text);
}

/// A message the session finds in a cell's text itself, at `loc`, printed
/// as the compiler's own are, and recorded in `printed` when that is given.
Diagnostic cellDiagnostic(const llvm::SourceMgr &sourceMgr, llvm::SMLoc loc,
                          llvm::SourceMgr::DiagKind kind,
                          const llvm::Twine &message,
                          std::vector<PrintedMessage> *printed) {
  Diagnostic diagnostic;
  diagnostic.severity = kind == llvm::SourceMgr::DK_Error ? 2 : 1;
  llvm::SMDiagnostic shown = sourceMgr.GetMessage(loc, kind, message);
  llvm::raw_string_ostream os(diagnostic.message);
  Q::printDiagnostic(shown, "kelvo", os, /*showColors=*/false);
  os.flush();
  if (printed)
    printed->push_back({diagnostic.message, std::move(shown)});
  return diagnostic;
}

} // namespace

std::optional<std::vector<InteractiveParser::PersistentVar>>
kelvo::detail::collectDeclaredVarTypes(ASTDecl &entry,
                                       llvm::ArrayRef<std::string> names) {
  FnOp entryFn = entry.getOpAs<FnOp>();
  if (!entryFn)
    return std::nullopt;
  // The type of each variable, from the first declaration of its name.
  llvm::StringMap<mlir::Type> declaredTypes;
  entryFn->walk([&](VarDeclOp var) {
    if (!llvm::is_contained(names, var.getName()))
      return;
    if (auto refType = llvm::dyn_cast<RefType>(var.getResult().getType()))
      declaredTypes.try_emplace(var.getName(), refType.getElementType());
  });
  std::vector<InteractiveParser::PersistentVar> variables;
  for (const std::string &name : names) {
    auto found = declaredTypes.find(name);
    if (found == declaredTypes.end())
      return std::nullopt;
    variables.push_back({name, found->second});
  }
  return variables;
}

std::optional<InteractiveParser::Cell>
InteractiveParser::Impl::parse(llvm::StringRef code, llvm::StringRef bufferName,
                               llvm::StringRef functionName,
                               std::vector<Diagnostic> &diagnostics) {
  SharedState &state = getState();
  state.getDeclResolver().beginRun();
  state.forgetTranslatedLocations();
  parsedMap = nullptr;
  parsedModule = nullptr;
  failuresBeforeParse = state.getDeclResolver().getFailedDecls().size();
  unsigned cellId = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(code, bufferName), llvm::SMLoc());
  llvm::StringRef cellText = sourceMgr.getMemoryBuffer(cellId)->getBuffer();

  {
    // A string or bracket the cell leaves open would swallow the wrapper's
    // own text after it, and a byte the lexer refuses would be met again
    // in every later pass; either is reported once, on the cell, before
    // the wrapper exists.
    HandlerRestorer restorer(sourceMgr);
    CellHandler handler{sourceMgr, {}, diagnostics};
    handler.printed = printedMessages;
    sourceMgr.setDiagHandler(&CellHandler::handle, &handler);
    checkCellTokens(state, cellId);
    state.clearEmittedFlags();
    if (handler.hadError)
      return std::nullopt;
  }

  std::vector<llvm::SMLoc> newPlaces;
  std::vector<std::string> newNames =
      collectCellVariableNames(state, cellId, &newPlaces);
  for (auto [name, place] : llvm::zip(newNames, newPlaces)) {
    if (persistentSlots.contains(name)) {
      diagnostics.push_back(
          cellDiagnostic(sourceMgr, place, llvm::SourceMgr::DK_Error,
                         "persistent variable '" + name +
                             "' is already declared; assign to it "
                             "without 'var'",
                         printedMessages));
      return std::nullopt;
    }
  }

  // A reference is a local of the cell's function: it ends with the cell,
  // while the cell's own statements may still use it.
  for (const auto &[name, loc] : collectCellReferenceNames(state, cellId)) {
    diagnostics.push_back(
        cellDiagnostic(sourceMgr, loc, llvm::SourceMgr::DK_Warning,
                       "reference '" + name +
                           "' cannot outlive its cell, and later cells "
                           "do not see it; to keep its value, copy it "
                           "into a 'var'",
                       printedMessages));
  }

  // What the cell awaits or moves out before it ends has no value to keep;
  // it ends with the cell as any local does.
  std::vector<std::string> movedOut =
      collectMovedOutNames(state, cellId, newNames);
  std::vector<std::string> keptNames;
  for (const std::string &name : newNames)
    if (!llvm::is_contained(movedOut, name))
      keptNames.push_back(name);

  CellWrapperInput input;
  input.functionName = functionName;
  input.activeSlots = &persistentSlots;
  input.newNames = keptNames;
  input.displayRange = findDisplayRange(state, cellId);
  CellWrapper wrapper = writeCellWrapper(cellText, input);
  std::vector<size_t> boundSlots = std::move(wrapper.boundSlots);

  unsigned wrapperId = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(
          wrapper.text, InteractiveParser::wrapperName(bufferName)),
      llvm::SMLoc());
  const llvm::MemoryBuffer *wrapperBuffer =
      sourceMgr.getMemoryBuffer(wrapperId);
  auto map = std::make_unique<CellSourceMap>(std::move(wrapper.sourceMap));
  map->wrapperStart =
      llvm::SMLoc::getFromPointer(wrapperBuffer->getBufferStart());
  map->wrapperLength = wrapperBuffer->getBufferSize();
  map->wrapperName = wrapperBuffer->getBufferIdentifier().str();
  map->cellName = bufferName.str();
  map->cellText = cellText;
  parsedMap = map.get();
  {
    std::lock_guard<std::mutex> guard(sourceMapsLock);
    sourceMaps.push_back(std::move(map));
  }
  state.registerWrapperBuffer(wrapperId, bufferName);

  HandlerRestorer restorer(sourceMgr);
  CellHandler handler{sourceMgr, sourceMaps, diagnostics};
  handler.printed = printedMessages;
  handler.declarationsStart =
      wrapperBuffer->getBufferStart() + wrapper.declarationsStart;
  handler.sessionVariables = &persistentSlots;
  handler.cellVariables = newNames;
  handler.endedVariables = &endedVars;
  sourceMgr.setDiagHandler(&CellHandler::handle, &handler);

  // A cell that failed, or that left later cells nothing to name, leaves
  // the names as they were and its module goes.
  if (parsedNames.module && parsedNames.module != lastCellModule) {
    restoreReplacedExtensions(state, parsedRepeats);
    if (parsedNames.previous)
      Q::returnAdoptedNames(parsedNames);
    state.eraseModule(parsedNames.module);
    parsedNames = Q::AdoptedNames();
  }

  // The blocks and brackets the wrapper opens around the statements are
  // none of the user's: a cell nests as deep as a function's body in a file.
  std::vector<SharedState::NestingAllowance> allowances;
  const char *wrapperStart = wrapperBuffer->getBufferStart();
  for (const CellWrapper::DeeperRun &run : wrapper.deeperRuns)
    allowances.push_back(
        {llvm::SMRange(llvm::SMLoc::getFromPointer(wrapperStart + run.start),
                       llvm::SMLoc::getFromPointer(wrapperStart + run.end)),
         run.levels});
  state.setNestingAllowances(std::move(allowances));
  llvm::scope_exit allowNoMore([&] { state.setNestingAllowances({}); });

  DeclResolver &resolver = state.getDeclResolver();
  // Erasing the module dropped its failures.
  failuresBeforeParse = resolver.getFailedDecls().size();
  ASTDecl *module = state.createModule(
      bufferName, wrapperBuffer,
      mlir::FileLineColLoc::get(state.getContext(),
                                wrapperBuffer->getBufferIdentifier(), 1, 1));
  parsedModule = module;
  resolver.resolve(module, DeclResolvedness::body, llvm::SMLoc());
  for (size_t slot : boundSlots)
    Q::addTypeAliasToModule(state, *module,
                            "__kelvo_var_type_" + std::to_string(slot),
                            persistentVars[slot].type);
  parsedRepeats = RepeatedExtensions();
  RepeatedExtensions &repeated = parsedRepeats;
  if (lastCellModule) {
    parsedNames = Q::adoptModuleNames(state, *module, committedNames);
    replaceRepeatedExtensions(state, *module, parsedNames.ownDecls, cellModules,
                              repeated);
    // The walk below resolves a module's declarations in its table's
    // order; the cell's own go first, in their own order, as they would
    // from a table of the cell's own.
    for (ASTDecl *decl : parsedNames.ownDecls)
      (void)resolver.resolve(decl, DeclResolvedness::body, decl->getLoc());
  } else {
    parsedNames = Q::AdoptedNames();
    parsedNames.module = module;
  }
  resolver.resolveAllReferencedFrom(module, /*eraseUnreferenced=*/false);
  (void)resolver.resolveAllWildcardImports(module);
  state.clearEmittedFlags();

  if (handler.hadError)
    return std::nullopt;
  llvm::ArrayRef<ASTDecl *> entries =
      module->lookupInCurrentScope(functionName);
  if (entries.size() != 1) {
    addError(diagnostics, "interactive cell entry point was not produced");
    return std::nullopt;
  }
  ASTDecl *entry = entries.front();
  // The cell's variables are declared where its statements run.
  ASTDecl *body = entry;
  if (!wrapper.bodyName.empty()) {
    llvm::ArrayRef<ASTDecl *> bodies =
        module->lookupInCurrentScope(wrapper.bodyName);
    if (bodies.size() != 1) {
      addError(diagnostics, "interactive cell entry point was not produced");
      return std::nullopt;
    }
    body = bodies.front();
  }

  std::optional<std::vector<PersistentVar>> newVars =
      collectDeclaredVarTypes(*body, keptNames);
  if (!newVars) {
    addError(diagnostics,
             "interactive cell declared a variable the compiler did not "
             "resolve");
    return std::nullopt;
  }

  // A value that borrows cannot outlive the cell's function, which owns or
  // binds what it borrows from. One the cell uses itself ends with the cell
  // as any local does; one it only declares could be meant for later cells,
  // which is refused.
  std::vector<size_t> borrowing;
  std::vector<std::string> borrowingNames;
  for (auto [index, var] : llvm::enumerate(*newVars))
    if (hasNonStaticOrigin(var.type)) {
      borrowing.push_back(index);
      borrowingNames.push_back(var.name);
    }
  llvm::StringSet<> usedAgain(
      llvm::from_range, collectNamesUsedAgain(state, cellId, borrowingNames));
  for (const std::string &name : borrowingNames)
    if (!usedAgain.contains(name)) {
      refuseBorrowedVariable(*body, name, state, sourceMgr, handler,
                             diagnostics);
      return std::nullopt;
    }
  if (!borrowing.empty() &&
      mlir::failed(dropPersistStatements(body->getOpAs<FnOp>(), state,
                                         wrapperBuffer->getBufferStart(),
                                         wrapper.persistRanges, borrowing))) {
    refuseBorrowedVariable(*body, (*newVars)[borrowing.front()].name, state,
                           sourceMgr, handler, diagnostics);
    return std::nullopt;
  }
  llvm::StringSet<> ended(llvm::from_range, borrowingNames);
  llvm::erase_if(*newVars, [&](const PersistentVar &var) {
    return ended.contains(var.name);
  });

  warnOfRedefinedStructs(parsedNames.ownDecls, cellStructModules,
                         persistentVars, sourceMgr, handler);
  for (const auto &[at, text] : repeated.warnings)
    CellHandler::handle(
        sourceMgr.GetMessage(at, llvm::SourceMgr::DK_Warning, text), &handler);
  warnOfRedefinedTraits(state, *module, parsedNames, cellModules, cellFunctions,
                        namedSymbols, sourceMgr, handler);
  warnOfReplacedExtensionCallers(*module, repeated.replaced, cellModules,
                                 cellFunctions, namedSymbols, sourceMgr,
                                 handler);
  warnOfHiddenTraitConformances(*module, repeated.replaced, cellModules,
                                cellFunctions, namedSymbols, sourceMgr,
                                handler);
  warnOfRedefinedFunctions(*module, parsedNames, resolver, cellModules,
                           cellFunctions, namedSymbols, sourceMgr, handler);

  Cell cell;
  cell.module = module;
  cell.entry = entry;
  cell.body = body;
  cell.code = code.str();
  cell.declarations = std::move(wrapper.declarations);
  cell.bufferName = bufferName.str();
  cell.newVars = std::move(*newVars);
  cell.movedOutVars = std::move(movedOut);
  cell.borrowingVars = std::move(borrowingNames);
  for (auto [decl, earlier] : repeated.replaced)
    cell.replacedExtensions.push_back(earlier->getOp());
  parsedVars = cell.newVars;
  return cell;
}

InteractiveParser::InteractiveParser(
    mlir::MLIRContext &mlirContext,
    const Q::BROX::CompilationOptions &compilationOptions,
    std::vector<std::string> importDirectories)
    : impl(std::make_unique<Impl>(mlirContext, compilationOptions,
                                  std::move(importDirectories))) {}

InteractiveParser::~InteractiveParser() = default;

std::optional<InteractiveParser::Cell>
InteractiveParser::parse(llvm::StringRef code, llvm::StringRef bufferName,
                         llvm::StringRef functionName,
                         std::vector<Diagnostic> &diagnostics) {
  return impl->parse(code, bufferName, functionName, diagnostics);
}

void InteractiveParser::commit(const Cell &cell) {
  if (cell.module != impl->parsedNames.module)
    llvm::report_fatal_error("only the last cell parsed can be committed");
  // Nothing a later cell names lies in a cell that declares nothing: its
  // module goes when the next cell is parsed.
  if (cell.leavesNothingNamed())
    return;
  bool first = !impl->lastCellModule;
  impl->parsedRepeats = RepeatedExtensions();
  impl->lastCellModule = cell.module;
  impl->cellModules.insert(cell.module);
  impl->cellFunctions.insert(cell.entry.get());
  impl->cellFunctions.insert(cell.body.get());
  impl->committedNames = impl->parsedNames;
  auto recordStruct = [&](ASTDecl *decl) {
    if (auto structDecl = decl->getOpAs<StructDeclOp>())
      impl->cellStructModules[structDecl.getSymName()] =
          cell.module->getOpAs<FileModuleOp>().getSymNameAttr();
  };
  // The first cell's module adopted no names: all of its table is its own.
  if (!first)
    llvm::for_each(impl->committedNames.ownDecls, recordStruct);
  else if (ASTDecl::NameTable *table = cell.module->getNameTable())
    for (auto &[name, decls] : *table)
      llvm::for_each(decls, recordStruct);
  impl->tooling->commitCell(cell);
}

void InteractiveParser::activateVariables(const Cell &cell) {
  for (const PersistentVar &var : cell.newVars) {
    impl->persistentSlots.try_emplace(var.name, impl->persistentVars.size());
    impl->persistentVars.push_back(var);
    impl->endedVars.erase(var.name);
  }
  for (const std::string &name : cell.movedOutVars)
    impl->endedVars[name] = {cell.bufferName, /*borrows=*/false};
  for (const std::string &name : cell.borrowingVars)
    impl->endedVars[name] = {cell.bufferName, /*borrows=*/true};
}

bool InteractiveParser::retellEarlierFailures(
    llvm::function_ref<bool(mlir::Operation *)> isKept) {
  DeclResolver &resolver = impl->getState().getDeclResolver();
  bool told = false;
  for (ASTDecl *decl : resolver.getFailedDecls()) {
    // A module is kept for any of its members, and its own failure was
    // told where it was imported.
    mlir::Operation *op = decl->getOp();
    if (op && !llvm::isa<FileModuleOp, PackageOp>(op) &&
        resolver.failedInEarlierRun(decl) && isKept(op))
      told |= resolver.retellEarlierFailure(decl);
  }
  return told;
}

llvm::SourceMgr &InteractiveParser::getSourceManager() {
  return impl->sourceMgr;
}

std::optional<Diagnostic>
InteractiveParser::mapDiagnostic(const llvm::SMDiagnostic &diag) {
  // Only a type with a copy constructor has `copy()`: a task or a value
  // that can only move has none.
  auto isCopyable = [&](llvm::StringRef name) {
    mlir::Type type;
    if (auto slot = impl->persistentSlots.find(name);
        slot != impl->persistentSlots.end())
      type = impl->persistentVars[slot->second].type;
    for (const PersistentVar &var : impl->parsedVars)
      if (!type && var.name == name)
        type = var.type;
    return type && ASTType(type)
                           .conformsToBuiltinTrait("Copyable", llvm::SMLoc(),
                                                   impl->getState(), {})
                           .first == Q::BROX::TriState::Yes;
  };
  return translateCellDiagnosticIn(
      explainMovedVariable(diag, impl->persistentSlots, isCopyable),
      impl->sourceMaps, impl->sourceMgr, impl->printedMessages);
}

void InteractiveParser::recordPrintedMessages(
    std::vector<PrintedMessage> *sink) {
  impl->printedMessages = sink;
}

void InteractiveParser::forgetRefusedCell() {
  if (!impl->parsedMap)
    return;
  std::lock_guard<std::mutex> guard(impl->sourceMapsLock);
  if (!impl->sourceMaps.empty() &&
      impl->sourceMaps.back().get() == impl->parsedMap)
    impl->sourceMaps.pop_back();
  impl->parsedMap = nullptr;
}

void InteractiveParser::forgetFreedCell(llvm::StringRef bufferName) {
  std::lock_guard<std::mutex> guard(impl->sourceMapsLock);
  // The code freed is among the last cells': the search starts there.
  auto found = llvm::find_if(llvm::reverse(impl->sourceMaps),
                             [&](const std::unique_ptr<CellSourceMap> &map) {
                               return map->cellName == bufferName;
                             });
  if (found == impl->sourceMaps.rend() || found->get() == impl->parsedMap)
    return;
  impl->sourceMaps.erase(std::next(found).base());
}

bool InteractiveParser::failedEarlierDeclarations() const {
  // Failures are appended as they first happen; those of the cell's own
  // module go with it.
  llvm::ArrayRef<ASTDecl *> failed =
      impl->getState().getDeclResolver().getFailedDecls().drop_front(
          impl->failuresBeforeParse);
  return llvm::any_of(failed, [&](ASTDecl *decl) {
    for (ASTDecl *at = decl; at; at = at->getParent())
      if (at == impl->parsedModule)
        return false;
    return true;
  });
}

std::string InteractiveParser::wrapperName(llvm::StringRef bufferName) {
  return (bufferName + " wrapper").str();
}

std::optional<std::string>
InteractiveParser::describePlace(llvm::StringRef file, size_t line,
                                 size_t column, llvm::StringRef shownAs) {
  auto named = [](llvm::StringRef name, size_t line, size_t column) {
    return (name + ":" + llvm::Twine(line) + ":" + llvm::Twine(column)).str();
  };
  llvm::SourceMgr &sourceMgr = impl->sourceMgr;
  for (const std::unique_ptr<CellSourceMap> &map : impl->sourceMaps) {
    if (!map->wrapperStart.isValid())
      continue;
    unsigned wrapper = sourceMgr.FindBufferContainingLoc(map->wrapperStart);
    if (!wrapper ||
        sourceMgr.getMemoryBuffer(wrapper)->getBufferIdentifier() != file)
      continue;
    llvm::SMLoc place = sourceMgr.FindLocForLineAndColumn(
        wrapper, static_cast<unsigned>(line), static_cast<unsigned>(column));
    llvm::SMLoc written = place.isValid() ? map->mapToCell(place) : place;
    if (!written.isValid())
      return std::nullopt;
    unsigned cell = sourceMgr.FindBufferContainingLoc(written);
    if (!cell)
      return std::nullopt;
    auto [cellLine, cellColumn] = sourceMgr.getLineAndColumn(written, cell);
    return named(shownAs.empty()
                     ? sourceMgr.getMemoryBuffer(cell)->getBufferIdentifier()
                     : shownAs,
                 cellLine, cellColumn);
  }
  return named(file, line, column);
}

std::optional<std::string>
InteractiveParser::describePlaceFromAnyThread(llvm::StringRef file, size_t line,
                                              size_t column) const {
  std::string named =
      (file + ":" + llvm::Twine(line) + ":" + llvm::Twine(column)).str();
  std::lock_guard<std::mutex> guard(impl->sourceMapsLock);
  for (const std::unique_ptr<CellSourceMap> &map : impl->sourceMaps) {
    if (!map->wrapperStart.isValid() || map->wrapperName != file)
      continue;
    // The texts are read directly: the source manager's line caches are
    // the session thread's.
    llvm::StringRef wrapper(map->wrapperStart.getPointer(), map->wrapperLength);
    size_t offset = 0;
    for (size_t at = 1; at < line && offset != llvm::StringRef::npos; ++at) {
      offset = wrapper.find('\n', offset);
      if (offset != llvm::StringRef::npos)
        ++offset;
    }
    if (line == 0 || column == 0 || offset == llvm::StringRef::npos ||
        column - 1 > wrapper.size() - offset ||
        wrapper.substr(offset, column - 1).contains('\n'))
      return std::nullopt;
    llvm::SMLoc written = map->mapToCell(
        llvm::SMLoc::getFromPointer(wrapper.data() + offset + column - 1));
    const char *cellStart = map->cellText.data();
    if (!written.isValid() || written.getPointer() < cellStart ||
        written.getPointer() > cellStart + map->cellText.size())
      return std::nullopt;
    llvm::StringRef before =
        map->cellText.take_front(written.getPointer() - cellStart);
    size_t lineStart = before.rfind('\n');
    size_t cellColumn = lineStart == llvm::StringRef::npos
                            ? before.size() + 1
                            : before.size() - lineStart;
    return (map->cellName + ":" + llvm::Twine(before.count('\n') + 1) + ":" +
            llvm::Twine(cellColumn))
        .str();
  }
  return named;
}

size_t InteractiveParser::getToolingCellCount() const {
  return impl->tooling->getCellCount();
}

CompletenessResult InteractiveParser::isComplete(llvm::StringRef text) {
  return checkCompleteness(impl->getState(), impl->sourceMgr, text);
}

CompletionResult InteractiveParser::complete(llvm::StringRef text,
                                             size_t cursor) {
  impl->tooling->catchUp();
  return completeCell(
      *impl->tooling, impl->getState(), impl->persistentVars,
      selectNamedVariables(text, impl->persistentVars, impl->persistentSlots),
      text, cursor);
}

InspectionResult InteractiveParser::inspect(llvm::StringRef text,
                                            size_t cursor) {
  impl->tooling->catchUp();
  return documentCellAtCursor(
      *impl->tooling,
      selectNamedVariables(text, impl->persistentVars, impl->persistentSlots),
      text, cursor);
}
