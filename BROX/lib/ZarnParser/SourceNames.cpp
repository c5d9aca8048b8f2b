//===- SourceNames.cpp - Source-level names of declarations ---------------===//
//
// The records of symbol operations are cached, so naming a nested
// declaration forms each enclosing record once; a type's record is formed
// on every request and stays unique through attribute uniquing.
//
//===----------------------------------------------------------------------===//

#include "SourceNames.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ASTType.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/SharedState.h"
#include "SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/TypeSwitch.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
namespace DI = Q::DebugInfo;

namespace {
/// The record of a symbol op's own pieces, before its parent and
/// decorators are known.
struct OwnPieces {
  mlir::StringAttr name;
  DI::SourceNameKind kind = DI::SourceNameKind::unknown;
  llvm::SmallVector<DI::SourceNameAttr, 4> paramTypes;
  llvm::SmallVector<DI::SourceNameAttr, 4> argTypes;
};
} // namespace

DI::SourceNameAttr SourceNames::getSourceName(mlir::SymbolOpInterface op) {
  if (DI::SourceNameAttr cached = cache.lookup(op.getOperation()))
    return cached;

  OwnPieces own;
  own.name = op.getNameAttr();
  llvm::TypeSwitch<mlir::Operation *>(op.getOperation())
      .Case([&](PackageOp) { own.kind = DI::SourceNameKind::pkg; })
      .Case([&](FileModuleOp) { own.kind = DI::SourceNameKind::module; })
      .Case([&](StructDeclOp structOp) {
        own.kind = DI::SourceNameKind::struct_;
        for (mlir::Type type : structOp.getSignature().getParamTypes())
          own.paramTypes.push_back(getSourceName(getCanonicalType(type)));
      })
      .Case([&](FnOp fn) {
        own.kind = DI::SourceNameKind::fn;
        if (mlir::StringAttr sourceName = fn.getSourceNameAttr())
          own.name = sourceName;
        FnTypeGeneratorType generator = fn.getFuncTypeGenerator();
        for (mlir::Type type : generator.getInputParamTypes())
          own.paramTypes.push_back(getSourceName(getCanonicalType(type)));
        FuncType body = generator.getBody();
        llvm::ArrayRef<mlir::Type> args = body.getArguments();
        llvm::ArrayRef<ArgConvention> conventions = body.getArgConventions();
        assert(args.size() == conventions.size() &&
               "a function type has one convention per argument");
        for (auto [index, entry] :
             llvm::enumerate(llvm::zip(args, conventions))) {
          auto [type, convention] = entry;
          if (convention == ArgConvention::byref_result ||
              convention == ArgConvention::byref_error)
            continue;
          mlir::Type seen = RefType::stripRefConvention(type, convention);
          if (body.isPosVarArg(index))
            seen = ASTType(seen).getVariadicListInfo().elementType;
          own.argTypes.push_back(getSourceName(getCanonicalType(seen)));
        }
      });

  DI::SourceNameAttr parent;
  for (mlir::Operation *outer = op->getParentOp(); outer;
       outer = outer->getParentOp()) {
    auto symbol = llvm::dyn_cast<mlir::SymbolOpInterface>(outer);
    if (symbol && symbol.getNameAttr()) {
      parent = getSourceName(symbol);
      break;
    }
  }

  llvm::SmallVector<DI::SourceNameAttr, 2> decorators;
  processDecorators(op, decorators);
  auto record = DI::SourceNameAttr::get(own.name, own.paramTypes, own.argTypes,
                                        {}, parent, own.kind, decorators);
  // A decorator that names the function it decorates has entered a record
  // for it meanwhile; the first one formed stays.
  return cache.try_emplace(op.getOperation(), record).first->second;
}

DI::SourceNameAttr SourceNames::getSourceName(mlir::Type type) {
  mlir::Type canonical = getCanonicalType(type);
  auto structType = llvm::dyn_cast<StructType>(canonical);
  if (!structType)
    return DI::SourceNameAttr::get(getTypeAsString(canonical),
                                   DI::SourceNameKind::unknown,
                                   DI::SourceNameAttr());
  ASTDecl *decl =
      state.getDeclResolver().getDeclForTypeSymbol(structType.getSymbol());
  auto structOp = decl->getOpAs<StructDeclOp>();
  assert(structOp && "a struct type's declaration holds a struct");
  DI::SourceNameAttr base = getSourceName(
      llvm::cast<mlir::SymbolOpInterface>(structOp.getOperation()));
  llvm::SmallVector<mlir::StringAttr, 4> paramValues;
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
  for (mlir::Attribute value : decorators) {
    auto symbol = llvm::dyn_cast_if_present<SymbolConstantAttr>(value);
    if (!symbol)
      continue;
    ASTDecl *decl = resolver.getDeclForFuncSymbol(symbol.getSymbol());
    auto fn = decl ? decl->getOpAs<FnOp>() : FnOp();
    if (fn)
      out.push_back(getSourceName(
          llvm::cast<mlir::SymbolOpInterface>(fn.getOperation())));
  }
}

DI::SourceNameAttr SharedState::getSourceName(mlir::SymbolOpInterface op) {
  if (!impl->sourceNames)
    impl->sourceNames = std::make_unique<SourceNames>(*this);
  return impl->sourceNames->getSourceName(op);
}

void SharedState::setLocationDebugScope(FnOp fn) {
  DI::DIBuilder *builder = getDebugInfoBuilder();
  if (!builder) {
    if (auto scoped =
            llvm::dyn_cast<mlir::FusedLocWith<DI::DIScopeAttr>>(fn.getLoc())) {
      llvm::ArrayRef<mlir::Location> inner = scoped.getLocations();
      assert(!inner.empty() && "a scoped location holds a location");
      fn->setLoc(inner.front());
    }
    return;
  }

  auto fileLoc = fn.getLoc()->findInstanceOf<mlir::FileLineColLoc>();
  if (!fileLoc)
    llvm::report_fatal_error("location should never be null.");
  InlineLevel level = fn.getInlineLevel();
  if (fn.isSynthetic() || level == InlineLevel::AlwaysInlineNoDebug ||
      level == InlineLevel::AlwaysInlineBuiltin) {
    fn->setLoc(fileLoc);
    return;
  }

  DI::SubprogramFlags flags = DI::SubprogramFlags::None;
  if (!fn.getExternal())
    flags = flags | DI::SubprogramFlags::Definition;
  if (options && options->optimizationLevel != 0)
    flags = flags | DI::SubprogramFlags::Optimized;

  mlir::FunctionType functionType = fn.getFunctionType();
  llvm::SmallVector<DI::DIType, 4> arguments;
  llvm::SmallVector<DI::DIType, 1> results;
  for (mlir::Type type : functionType.getInputs())
    arguments.push_back(DI::DIUnresolvedMLIRType::get(getCanonicalType(type)));
  for (mlir::Type type : functionType.getResults())
    results.push_back(DI::DIUnresolvedMLIRType::get(getCanonicalType(type)));
  auto subroutine = DI::DISubroutineType::get(getContext(), arguments, results);

  mlir::StringAttr linkageName = fn.getSymNameAttr();
  if (!linkageName)
    linkageName = fn.getParamDeclAttr().getName();
  DI::SourceNameAttr sourceName =
      getSourceName(llvm::cast<mlir::SymbolOpInterface>(fn.getOperation()));
  DI::DIFileAttr file = builder->createFile(fileLoc);
  DI::DISubprogramAttr subprogram = builder->createSubprogram(
      sourceName, linkageName, file, fileLoc.getLine(), fileLoc.getLine(),
      flags, subroutine);
  builder->pushScope(subprogram);
  fn->setLoc(builder->createScopedLoc(fileLoc));
  builder->popScope();
}
