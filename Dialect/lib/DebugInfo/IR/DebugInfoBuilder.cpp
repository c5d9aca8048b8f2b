//===- DebugInfoBuilder.cpp - Attaching debug scopes to new IR ------------===//

#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"

#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Operation.h"

#include <cassert>
#include <utility>

using namespace mlir;
using namespace Q::DebugInfo;

// The guard keeps a pointer to the builder and must not outlive it. A null pointer marks a guard
// that has nothing to pop.
DIBuilder::ScopeGuard::ScopeGuard(DIBuilder &builder, DIScopeAttr scope)
    : builder(&builder), scope(scope) {
  builder.pushScope(scope);
}

DIBuilder::ScopeGuard::ScopeGuard(ScopeGuard &&other) noexcept
    : builder(std::exchange(other.builder, nullptr)), scope(other.scope) {}

DIBuilder::ScopeGuard &
DIBuilder::ScopeGuard::operator=(ScopeGuard &&other) noexcept {
  if (this != &other) {
    // The scope this guard already holds is popped before it takes over the other one; otherwise
    // that push would have no matching pop. The self-move check keeps a guard from popping a scope
    // it still holds.
    if (builder)
      builder->popScope();
    builder = std::exchange(other.builder, nullptr);
    scope = other.scope;
  }
  return *this;
}

DIBuilder::ScopeGuard::~ScopeGuard() {
  if (builder)
    builder->popScope();
}

DICompileUnitAttr DIBuilder::initializeCompileUnit(
    unsigned sourceLanguage, DIFileAttr file, StringRef producer,
    bool isOptimized, EmissionKind emissionKind, NameTableKind nameTableKind) {
  // May be called once per builder. Subprogram definitions created before this call carry no
  // compile unit, because `createSubprogram` reads the field at that moment.
  assert(!compileUnit && "compile unit already initialized");
  compileUnit = DICompileUnitAttr::get(
      sourceLanguage, file, producer, isOptimized, emissionKind, nameTableKind);
  return compileUnit;
}

void DIBuilder::pushScope(DIScopeAttr scope) { scopes.push_back(scope); }

void DIBuilder::popScope() {
  assert(!scopes.empty() && "Cannot pop the compile unit scope!");
  // Removes the last entry, whichever scope that is, so scopes must end in the reverse order of
  // their pushes.
  scopes.pop_back();
}

/// The scope metadata of `location` when it is a scoped fused location.
static DIScopeAttr getScopeMetadata(Location location) {
  // Null stands for three cases: the location is not fused, it has no metadata, or its metadata is
  // not a scope. Only the outermost layer is looked at.
  auto fused = llvm::dyn_cast<FusedLoc>(location);
  return fused ? llvm::dyn_cast_or_null<DIScopeAttr>(fused.getMetadata())
               : DIScopeAttr();
}

Location DIBuilder::createScopedLoc(Location location) {
  DIScopeAttr scope = getCurrentScope();
  if (!scope || getScopeMetadata(location) == scope)
    return location;
  // Exactly `location`, unsimplified: a scope it carries already nests.
  return FusedLoc::get(context, {location}, scope);
}

/// The outermost subprogram met walking up from `scope` through lexical
/// blocks and subprograms.
static DISubprogramAttr getOwningSubprogram(DIScopeAttr scope) {
  // Each subprogram met replaces the one before, so the last one wins. A file, a compile unit or a
  // null scope ends the walk. A block inside a block of subprogram `f`, whose own scope is a file,
  // gives `f`; a file alone gives null.
  DISubprogramAttr owner;
  while (scope) {
    if (auto block = llvm::dyn_cast<DILexicalBlockAttr>(scope)) {
      scope = block.getScope();
    } else if (auto subprogram = llvm::dyn_cast<DISubprogramAttr>(scope)) {
      owner = subprogram;
      scope = subprogram.getScope();
    } else {
      break;
    }
  }
  return owner;
}

// Unlike `createScopedLoc`, this can keep a scope that differs from the current one. With full
// emission, a location scoped to a block of `f` stays as it is while the current scope is `f`,
// since its owner is the same and the block is more precise. With any other emission kind, or
// before the compile unit is set, only the identical scope is kept.
Location DIBuilder::createScopedLocIfMismatch(Location location) {
  DIScopeAttr scope = getCurrentScope();
  if (!scope)
    return location;
  DIScopeAttr existing = getScopeMetadata(location);
  if (compileUnit && compileUnit.getEmissionKind() == EmissionKind::Full &&
      existing) {
    if (getOwningSubprogram(scope) == getOwningSubprogram(existing))
      return location;
  } else if (existing == scope) {
    return location;
  }
  return FusedLoc::get(context, {location}, scope);
}

DILexicalBlockAttr DIBuilder::createNestedLexicalBlock(DIFileAttr file,
                                                       unsigned line,
                                                       unsigned column) {
  // The parent is the top of the scope stack. A null entry there gives a null block, while a file
  // or a compile unit breaks the precondition below.
  assert(!scopes.empty() && "no scope to nest a lexical block in");
  DIScopeAttr scope = scopes.back();
  if (!scope)
    return {};
  auto local = llvm::dyn_cast<DILocalScopeAttr>(scope);
  assert(local && "a lexical block nests only in a local scope");
  return DILexicalBlockAttr::get(local, file, line, column);
}

DISubprogramAttr DIBuilder::createSubprogram(SourceNameAttr sourceName,
                                             StringAttr linkageName,
                                             DIFileAttr file, unsigned line,
                                             unsigned scopeLine,
                                             SubprogramFlags subprogramFlags,
                                             DISubroutineType type) {
  // Only a definition belongs to the compile unit.
  DICompileUnitAttr unit =
      bitEnumContainsAll(subprogramFlags, SubprogramFlags::Definition)
          ? compileUnit
          : DICompileUnitAttr();
  // The file is passed twice: once as the subprogram's scope and once as its source file. A walk
  // up the scopes therefore stops at a subprogram made here.
  return DISubprogramAttr::get(context, unit, file, sourceName, linkageName,
                               file, line, scopeLine, subprogramFlags, type);
}

DIFileAttr DIBuilder::createFile(StringRef name, StringRef directory) {
  return DIFileAttr::get(context, name, directory);
}

DIFileAttr DIBuilder::createFile(FileLineColRange location) {
  // Only the file name is taken from the range; its line and column go into the lexical block
  // instead.
  return DIFileAttr::get(context, location.getFilename(),
                         StringAttr::get(context, ""));
}

// Rescopes the operations of the region's first block, then gives each nested region a lexical
// block at its operation's position and recurses. On failure, the locations already set stay
// changed.
LogicalResult DIBuilder::visitLexicalRegion(Region &region) {
  if (region.empty())
    return success();
  for (Operation &op : region.front()) {
    op.setLoc(createScopedLocIfMismatch(op.getLoc()));
    for (Region &nested : op.getRegions()) {
      // A source position is required only of operations that have regions. Two regions of one
      // operation get the same position and parent, and so the same uniqued block.
      FileLineColRange position = extractSourceLoc(op.getLoc());
      if (!position)
        return emitError(op.getLoc(), "did not find a FileLineColLoc");
      DILexicalBlockAttr block = createNestedLexicalBlock(
          createFile(position), position.getStartLine(),
          position.getStartColumn());
      pushScope(block);
      LogicalResult visited = visitLexicalRegion(nested);
      // Popped before the result is checked, so the stack is balanced on the failure path too.
      popScope();
      if (failed(visited))
        return failure();
    }
  }
  return success();
}
