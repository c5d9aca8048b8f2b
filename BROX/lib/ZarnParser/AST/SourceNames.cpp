//===- SourceNames.cpp - Source-level names of declarations ---------------===//
//
// The records of symbol operations are cached, so naming a nested
// declaration forms each enclosing record once; a type's record is formed
// on every request and stays unique through attribute uniquing.
//
//===----------------------------------------------------------------------===//

#include "AST/SourceNames.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/ScopeExit.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
namespace DI = Q::DebugInfo;

namespace {
/// The record of a symbol op's own pieces, before its parent and
/// decorators are known.
struct OwnPieces {
  // Stays null until a symbol name, a function's source name or its parameter declaration supplies
  // one; an empty string fills the gap before any record is made.
  mlir::StringAttr name;
  DI::SourceNameKind kind = DI::SourceNameKind::unknown;
  // Filled for structs and functions; argTypes below is filled for functions only.
  llvm::SmallVector<DI::SourceNameAttr, 4> paramTypes;
  llvm::SmallVector<DI::SourceNameAttr, 4> argTypes;
};
} // namespace

// Gathers the op's own pieces first, then asks for the enclosing declaration and the decorators,
// recursing through both overloads. The record is stored only once all of them are known, so a
// request that arrives in between is answered through `forming`, not through the cache.
DI::SourceNameAttr SourceNames::getSourceName(mlir::Operation *op) {
  // A missing key yields a null record, which is how "not formed yet" is told from a cached one.
  if (DI::SourceNameAttr cached = cache.lookup(op))
    return cached;

  OwnPieces own;
  if (auto symbol = llvm::dyn_cast<mlir::SymbolOpInterface>(op))
    own.name = symbol.getNameAttr();
  if (llvm::isa<PackageOp>(op))
    own.kind = DI::SourceNameKind::pkg;
  else if (llvm::isa<FileModuleOp>(op))
    own.kind = DI::SourceNameKind::module;
  else if (llvm::isa<StructDeclOp>(op))
    own.kind = DI::SourceNameKind::struct_;
  // Null for anything but a function; the later steps test it again instead of casting anew.
  auto fn = llvm::dyn_cast<FnOp>(op);
  if (fn) {
    own.kind = DI::SourceNameKind::fn;
    // A function's source name wins over its symbol name. The name of the declaring parameter is
    // the last resort, for a function that has no symbol.
    if (mlir::StringAttr sourceName = fn.getSourceNameAttr())
      own.name = sourceName;
    else if (!own.name && fn.getParamDeclAttr())
      own.name = fn.getParamDeclAttr().getName();
  }
  // An op with no name at all still gets a record, and the short record below needs a name as
  // well.
  if (!own.name)
    own.name = mlir::StringAttr::get(op->getContext(), "");

  // A declaration reached again while its record is formed (a struct among
  // its own parameter types, a function among its decorators) is named
  // without the parts that lead back to it.
  if (!forming.insert(op).second)
    return DI::SourceNameAttr::get(own.name, own.kind, DI::SourceNameAttr());
  // Releases the op on every way out, so a later request is not taken for a recursive one. It has
  // to follow the early return above: there the entry belongs to an outer call that still relies
  // on it.
  llvm::scope_exit formed([&] { forming.erase(op); });

  if (auto structOp = llvm::dyn_cast<StructDeclOp>(op))
    for (mlir::Type type : structOp.getSignature().getParamTypes())
      own.paramTypes.push_back(getSourceName(getCanonicalType(type)));
  if (fn) {
    // Parameter types come from the generator, argument types from the function type in its body.
    FnTypeGeneratorType generator = fn.getFuncTypeGenerator();
    for (mlir::Type type : generator.getInputParamTypes())
      own.paramTypes.push_back(getSourceName(getCanonicalType(type)));
    FuncType body = generator.getBody();
    llvm::ArrayRef<mlir::Type> args = body.getArguments();
    llvm::ArrayRef<ArgConvention> conventions = body.getArgConventions();
    assert(args.size() == conventions.size() &&
           "a function type has one convention per argument");
    // The index counts the skipped slots too, because isPosVarArg is asked about positions in the
    // body's full argument list. With three arguments of which the last is a byref_result slot,
    // argTypes ends up with two entries.
    for (auto [index, entry] : llvm::enumerate(llvm::zip(args, conventions))) {
      auto [type, convention] = entry;
      // Result and error slots are arguments only in the lowered signature, so they do not belong
      // among the argument types.
      if (convention == ArgConvention::byref_result ||
          convention == ArgConvention::byref_error)
        continue;
      // Names the argument by the type without the reference that its convention accounts for.
      mlir::Type seen = RefType::stripRefConvention(type, convention);
      // The decoding stops the process on any other shape.
      if (body.isPosVarArg(index) && ASTType(seen).hasVariadicListShape())
        seen = ASTType(seen).getVariadicListInfo().elementType;
      own.argTypes.push_back(getSourceName(getCanonicalType(seen)));
    }
  }

  DI::SourceNameAttr parent;
  // Enclosing ops without a symbol name are passed over. Only the nearest named one is needed, as
  // its record carries its own parent in turn; at the outermost level the parent stays null.
  for (mlir::Operation *outer = op->getParentOp(); outer;
       outer = outer->getParentOp()) {
    auto symbol = llvm::dyn_cast<mlir::SymbolOpInterface>(outer);
    if (symbol && symbol.getNameAttr()) {
      parent = getSourceName(symbol.getOperation());
      break;
    }
  }

  llvm::SmallVector<DI::SourceNameAttr, 2> decorators;
  processDecorators(op, decorators);
  // The empty list is the place of parameter values, which belong to a struct type and not to its
  // declaration.
  auto record = DI::SourceNameAttr::get(own.name, own.paramTypes, own.argTypes,
                                        {}, parent, own.kind, decorators);
  // The nested calls above may have grown the map, so the entry is made only now. None of them can
  // have stored this op, since `forming` turned them back.
  return cache.try_emplace(op, record).first->second;
}

// Works on the canonical type, so different sugared spellings of one type get the same record.
DI::SourceNameAttr SourceNames::getSourceName(mlir::Type type) {
  mlir::Type canonical = getCanonicalType(type);
  auto structType = llvm::dyn_cast<StructType>(canonical);
  if (!structType)
    return DI::SourceNameAttr::get(getTypeAsString(canonical),
                                   DI::SourceNameKind::unknown,
                                   DI::SourceNameAttr());
  // A struct whose declaration the run does not know (a damaged package)
  // is named like any other type rather than stopping the process.
  ASTDecl *decl = state.getDeclResolver().getDeclForTypeSymbolIfExists(
      structType.getSymbol());
  // Null both when no declaration is found and when the one found is not a struct; either way the
  // type is named by its text.
  auto structOp = decl ? decl->getOpAs<StructDeclOp>() : StructDeclOp();
  if (!structOp)
    return DI::SourceNameAttr::get(getTypeAsString(canonical),
                                   DI::SourceNameKind::unknown,
                                   DI::SourceNameAttr());
  // While the struct's own record is still being formed, this is the short one with just name and
  // kind. For a struct S that has a parameter of type S, the inner S therefore gets no parameter
  // types and no parent, and the recursion ends.
  DI::SourceNameAttr base = getSourceName(structOp.getOperation());
  llvm::SmallVector<mlir::StringAttr, 4> paramValues;
  // The values differ between instances of one struct, so they are added here and not in the
  // cached record of the declaration.
  for (mlir::TypedAttr value : structType.getParamValues())
    paramValues.push_back(getParamTypeAsString(getCanonicalAttr(value)));
  llvm::SmallVector<DI::SourceNameAttr, 2> decorators;
  processDecorators(structOp, decorators);
  return DI::SourceNameAttr::get(
      base.getName(), base.getParamTypes(), base.getArgTypes(), paramValues,
      base.getParent(), DI::SourceNameKind::struct_, decorators);
}

void SourceNames::processDecorators(
    mlir::Operation *op, llvm::SmallVectorImpl<DI::SourceNameAttr> &out) {
  llvm::ArrayRef<mlir::Attribute> decorators;
  if (auto structOp = llvm::dyn_cast<StructDeclOp>(op))
    decorators = structOp.getDecorators();
  else if (auto fn = llvm::dyn_cast<FnOp>(op))
    decorators = fn.getDecorators();
  DeclResolver &resolver = state.getDeclResolver();
  // Ops other than structs and functions leave the list empty. Decorators that are null or not
  // symbol constants are skipped, as are symbols that lead to no function.
  for (mlir::Attribute value : decorators) {
    auto symbol = llvm::dyn_cast_if_present<SymbolConstantAttr>(value);
    if (!symbol)
      continue;
    ASTDecl *decl = resolver.getDeclForFuncSymbol(symbol.getSymbol());
    auto fn = decl ? decl->getOpAs<FnOp>() : FnOp();
    if (fn)
      out.push_back(getSourceName(fn.getOperation()));
  }
}

// Created on first use and owned by the shared state, so every request of a run meets the same
// cache.
static SourceNames &getSourceNames(SharedState &state) {
  std::unique_ptr<SourceNames> &names = state.getImpl().sourceNames;
  if (!names)
    names = std::make_unique<SourceNames>(state);
  return *names;
}

DI::SourceNameAttr SharedState::getSourceName(mlir::SymbolOpInterface op) {
  return getSourceNames(*this).getSourceName(op.getOperation());
}

// Leaves the function with a scoped location when debug information is built and the function
// qualifies, and with a plain one otherwise.
void SharedState::setLocationDebugScope(FnOp fn) {
  DI::DIBuilder *builder = getDebugInfoBuilder();
  if (!builder) {
    // Without a builder, a location that already carries a scope is reduced to the first location
    // inside it.
    if (auto scoped =
            llvm::dyn_cast<mlir::FusedLocWith<DI::DIScopeAttr>>(fn.getLoc())) {
      llvm::ArrayRef<mlir::Location> inner = scoped.getLocations();
      assert(!inner.empty() && "a scoped location holds a location");
      fn->setLoc(inner.front());
    }
    return;
  }

  // A function made without a place in a file (one the compiler makes at
  // an unknown location) has no line to scope; it keeps its location.
  auto fileLoc = fn.getLoc()->findInstanceOf<mlir::FileLineColLoc>();
  if (!fileLoc)
    return;
  InlineLevel level = fn.getInlineLevel();
  // These functions get no subprogram. Setting the bare file location also drops whatever was
  // wrapped around it.
  if (fn.isSynthetic() || level == InlineLevel::AlwaysInlineNoDebug ||
      level == InlineLevel::AlwaysInlineBuiltin) {
    fn->setLoc(fileLoc);
    return;
  }

  DI::SubprogramFlags flags = DI::SubprogramFlags::None;
  // An external function is described as a declaration, without the Definition flag.
  if (!fn.getExternal())
    flags = flags | DI::SubprogramFlags::Definition;
  if (options && options->optimizationLevel != 0)
    flags = flags | DI::SubprogramFlags::Optimized;

  mlir::FunctionType functionType = fn.getFunctionType();
  llvm::SmallVector<DI::DIType, 4> arguments;
  llvm::SmallVector<DI::DIType, 1> results;
  // Types are wrapped unresolved here, in canonical form, and not translated into debug types.
  for (mlir::Type type : functionType.getInputs())
    arguments.push_back(DI::DIUnresolvedMLIRType::get(getCanonicalType(type)));
  for (mlir::Type type : functionType.getResults())
    results.push_back(DI::DIUnresolvedMLIRType::get(getCanonicalType(type)));
  auto subroutine = DI::DISubroutineType::get(getContext(), arguments, results);

  // Here the symbol name comes first and the source name plays no part, unlike in the record asked
  // for next.
  mlir::StringAttr linkageName = fn.getSymNameAttr();
  if (!linkageName && fn.getParamDeclAttr())
    linkageName = fn.getParamDeclAttr().getName();
  DI::SourceNameAttr sourceName =
      getSourceNames(*this).getSourceName(fn.getOperation());
  DI::DIFileAttr file = builder->createFile(fileLoc);
  DI::DISubprogramAttr subprogram = builder->createSubprogram(
      sourceName, linkageName, file, fileLoc.getLine(), fileLoc.getLine(),
      flags, subroutine);
  // The scope must be pushed before the location is made, and popped afterwards so that the next
  // function is not placed inside this one.
  builder->pushScope(subprogram);
  fn->setLoc(builder->createScopedLoc(fileLoc));
  builder->popScope();
}
