//===- LITParamRemappers.h - Rewriting lit parameter references -*- C++ -*-===//
//
// Rewriters for the core dialect's parameter-replacement walk that convert
// references between their named and positional forms: positional
// parameter references to named ones, implicit origin references to named
// references of new declarations, and named references back to implicit
// origin references. A reference a rewriter cannot map (an index past its
// list, a depth the offset does not reach) is left as it is.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITPARAMREMAPPERS_H
#define DIALECT_LIT_IR_LITPARAMREMAPPERS_H

#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/LIT/IR/LITAttrs.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>

namespace Q::BROX::LIT {

/// Positional references of the binder at the walk's depth become named
/// references with the names of `list`'s entries.
class IndexToDeclRefRemapper
    : public IndexParameterReplacer<IndexToDeclRefRemapper> {
public:
  explicit IndexToDeclRefRemapper(PogListAttr list) : list(list) {}
  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth);

private:
  PogListAttr list;
};

/// Implicit origin references of the binder at the walk's depth become
/// named references to declarations made for them, "0_unnamed`",
/// "1_unnamed`" and so on, one per distinct reference.
class ImplicitOriginToNameRefAttrReplacer
    : public IndexParameterReplacer<ImplicitOriginToNameRefAttrReplacer> {
public:
  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth);
  /// The declarations made so far, in order.
  llvm::ArrayRef<ParamDeclAttr> getCreatedDecls() const { return created; }

private:
  llvm::SmallVector<ParamDeclAttr> created;
  llvm::MapVector<mlir::Attribute, ParamDeclRefAttr> replaced;
};

/// Named references to `decls` become implicit origin references at the
/// walk's depth less `depthOffset`; a name declared twice maps to its first
/// declaration.
class NameToImplicitOriginRefRemapper
    : public IndexParameterReplacer<NameToImplicitOriginRefRemapper> {
public:
  NameToImplicitOriginRefRemapper(llvm::ArrayRef<ParamDeclAttr> decls,
                                  uint64_t depthOffset);
  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth);

private:
  llvm::DenseMap<mlir::StringAttr, uint64_t> nameToIndex;
  uint64_t depthOffset;
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITPARAMREMAPPERS_H
