//===- ParamRefRemapper.cpp - Moving signatures between binders -----------===//

#include "BROX/ZarnParser/Closures/ParamRefRemapper.h"

#include "Dialect/LIT/IR/LITAttrs.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Rewrites function signatures so that they stay valid when they move from one binder to another.
// Two walkers do the replacing: one turns index references to parameters into references by name,
// the other makes room for a new first implicit origin. Each tryReplace hook sees an attribute
// together with the number of binders the walk has entered, and answers null for one it does not
// rewrite. The free functions below run these walkers or rebuild the argument lists, and stop the
// process when a signature is inconsistent.
ParamRefRemapper::ParamRefRemapper(llvm::ArrayRef<mlir::StringAttr> names)
    : names(names) {}

ParamRefRemapper::ParamRefRemapper(llvm::ArrayRef<ParamDeclAttr> params) {
  for (ParamDeclAttr param : params)
    names.push_back(param.getName());
}

// With names {A, B}, a reference of index 1 whose depth equals the walk depth becomes a by-name
// reference to B. Index 2 is out of range and is declined.
mlir::Attribute ParamRefRemapper::tryReplace(mlir::Attribute attr,
                                             uint64_t depth) {
  auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr);
  // A smaller depth means that the reference belongs to a binder nested inside the one being
  // named, so it must keep its index.
  if (!ref || ref.getDepth() != depth || ref.getIndex() >= names.size())
    return nullptr;
  // The reference's type stands where the by-name reference will: outside
  // every binder of the walk.
  mlir::Type type = replaceImpl(ref.getType(), 0);
  if (!type)
    return nullptr;
  return ParamDeclRefAttr::get(names[ref.getIndex()], type);
}

mlir::Attribute OriginIndexShifter::tryReplace(mlir::Attribute attr,
                                               uint64_t depth) {
  // Only the walk's root signature gets a new origin: a reference counts
  // back to it when its depth is one less than the walk depth.
  auto ref = llvm::dyn_cast<ImplicitOriginRefAttr>(attr);
  // The test for depth 0 has to come before the subtraction, which would wrap around in unsigned
  // arithmetic. At walk depth 2, a reference of depth 1 is shifted, while one of depth 0 belongs
  // to a nested signature and stays.
  if (!ref || depth == 0 || ref.getDepth() != depth - 1)
    return nullptr;
  return ImplicitOriginRefAttr::get(attr.getContext(), ref.getDepth(),
                                    ref.getIndex() + 1, ref.getType());
}

FnTypeGeneratorType
Q::BROX::LIT::prependImplicitOriginDecl(FnTypeGeneratorType signature) {
  OriginIndexShifter shifter;
  auto shifted = shifter.replace(static_cast<FuncTypeGeneratorType>(signature));
  if (!shifted)
    llvm::report_fatal_error("shifting implicit origins broke a signature");
  FuncType body = shifted.getBody();
  mlir::MLIRContext *context = signature.getContext();
  // Existing references moved from 0..n-1 to 1..n, so index 0 is free for the new origin and the
  // count must grow by one with them. The other origin data is carried over as it was.
  auto metadata = FnMetaOriginDataAttr::get(
      context, body.getNumImplicitOriginDecls() + 1, body.getCaptureOrigins(),
      body.getIsNestedOriginsReadOnly(), body.getDefinesInteriorOrigins());
  return FuncTypeGeneratorType::get(
      shifted.getInputParamTypes(), body.getValues(), body.getArgConventions(),
      body.getFnEffects(), metadata, shifted.getParamListAttrs(),
      body.getArgListAttrs());
}

llvm::SmallVector<ParamDeclAttr, 6>
Q::BROX::LIT::populateParametersFromFnGeneratorType(
    FnTypeGeneratorType signature) {
  llvm::SmallVector<mlir::StringAttr, 6> names;
  if (PogListAttr list = signature.getParamListAttrs())
    for (PogMetadataAttr pog : list.getPogs())
      names.push_back(pog.getName());
  llvm::ArrayRef<mlir::Type> inputs = signature.getInputParamTypes();
  // Without a parameter list no names are collected, which passes only for a signature without
  // parameters. The zip below relies on the equal lengths.
  if (names.size() != inputs.size())
    llvm::report_fatal_error("a signature's parameter list must name each of "
                             "its parameters");
  ParamRefRemapper remapper(names);
  llvm::SmallVector<ParamDeclAttr, 6> params;
  for (auto [name, type] : llvm::zip_equal(names, inputs)) {
    // The remapper already holds all the names, so a parameter's type may refer to any parameter
    // of the same signature.
    mlir::Type named = remapper.replace(type);
    if (!named)
      llvm::report_fatal_error("naming parameter references failed");
    params.push_back(ParamDeclAttr::get(name, named));
  }
  return params;
}

FnTypeGeneratorType Q::BROX::LIT::addClosureSelfArgToFunctionSignature(
    mlir::Type selfType, ArgConvention convention,
    FnTypeGeneratorType signature) {
  mlir::MLIRContext *context = signature.getContext();
  FuncType body = signature.getBody();

  llvm::SmallVector<mlir::Type> args{selfType};
  llvm::append_range(args, body.getArguments());
  llvm::SmallVector<ArgConvention> conventions{convention};
  llvm::append_range(conventions, body.getArgConventions());

  // Serves both as the entry for self and as filler for arguments that have none.
  auto unnamed =
      PogMetadataAttr::get(mlir::StringAttr::get(context, ""), PassingKind::pos,
                           VariadicKind::not_vararg, nullptr);
  PogListAttr argList = body.getArgListAttrs();
  llvm::SmallVector<PogMetadataAttr> pogs{unnamed};
  if (argList)
    llvm::append_range(pogs, argList.getPogs());
  // A signature without an argument list but with two conventions arrives here with one entry
  // against three conventions, and gets two more unnamed ones.
  while (pogs.size() < conventions.size())
    pogs.push_back(unnamed);
  if (pogs.size() != conventions.size())
    llvm::report_fatal_error("a self argument needs one argument entry per "
                             "argument convention");
  PogListAttr newArgList =
      argList ? argList.cloneWith(pogs) : PogListAttr::get(context, pogs);

  auto values = mlir::FunctionType::get(context, args, body.getResults());
  // The metadata is passed on unchanged: this function adds an argument but no implicit origin,
  // which is the work of prependImplicitOriginDecl.
  return FuncTypeGeneratorType::get(
      signature.getInputParamTypes(), values, conventions, body.getFnEffects(),
      body.getMetadata(), signature.getParamListAttrs(), newArgList);
}
