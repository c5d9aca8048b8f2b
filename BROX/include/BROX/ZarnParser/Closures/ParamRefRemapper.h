//===- ParamRefRemapper.h - Moving signatures between binders --*- C++ -*-===//
//
// Inside a parametric signature, parameters and implicit origins are named
// by position; declarations that stand on their own name them. These are
// the rewrites closure signatures need between those two forms.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_CLOSURES_PARAMREFREMAPPER_H
#define BROX_ZARNPARSER_CLOSURES_PARAMREFREMAPPER_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/LIT/IR/LITFnTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>

namespace Q::BROX {

/// Turns positional references to the parameters of one binder (the one at
/// the walk's starting depth) into references by name. A reference beyond
/// the names, or to another binder, stays positional.
class ParamRefRemapper : public IndexParameterReplacer<ParamRefRemapper> {
public:
  explicit ParamRefRemapper(llvm::ArrayRef<mlir::StringAttr> names);
  explicit ParamRefRemapper(llvm::ArrayRef<ParamDeclAttr> params);

  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth);

private:
  llvm::SmallVector<mlir::StringAttr, 6> names;
};

} // namespace Q::BROX

namespace Q::BROX::LIT {

/// Moves the references a signature makes to its own implicit origins one
/// index up, from wherever they stand inside it.
class OriginIndexShifter : public IndexParameterReplacer<OriginIndexShifter> {
public:
  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth);
};

/// `signature` with room for one new implicit origin at index 0; the caller
/// declares that origin.
FnTypeGeneratorType prependImplicitOriginDecl(FnTypeGeneratorType signature);

/// The declarations of `signature`'s own parameters, named as its parameter
/// list names them, their types referring to each other by name.
llvm::SmallVector<ParamDeclAttr, 6>
populateParametersFromFnGeneratorType(FnTypeGeneratorType signature);

/// `signature` with a first argument of `selfType` passed by `convention`;
/// the argument list gets one unnamed positional entry per argument it did
/// not describe.
FnTypeGeneratorType
addClosureSelfArgToFunctionSignature(mlir::Type selfType,
                                     ArgConvention convention,
                                     FnTypeGeneratorType signature);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_CLOSURES_PARAMREFREMAPPER_H
