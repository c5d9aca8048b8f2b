//===- LITParamRemappers.cpp - Rewriting lit parameter references ---------===//
//
// The rewriters between named, positional and implicit origin references.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITParamRemappers.h"

#include "Dialect/LIT/IR/LITDialect.h"

#include <string>

using mlir::Attribute;
using mlir::StringAttr;
using mlir::Type;
using Q::BROX::ParamDeclAttr;
using Q::BROX::ParamDeclRefAttr;
using Q::BROX::ParamIndexRefAttr;
using namespace Q::BROX::LIT;

Attribute IndexToDeclRefRemapper::tryReplace(Attribute attr, uint64_t depth) {
  auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr);
  if (!ref || ref.getDepth() != depth)
    return nullptr;
  // A reference past the list names no entry: it stays as it is.
  if (ref.getIndex() >= list.getPogs().size())
    return attr;
  Type type = replaceImpl(ref.getType(), 0);
  if (!type)
    return nullptr;
  return ParamDeclRefAttr::get(list.getName(ref.getIndex()), type);
}

Attribute ImplicitOriginToNameRefAttrReplacer::tryReplace(Attribute attr,
                                                          uint64_t depth) {
  auto ref = llvm::dyn_cast<ImplicitOriginRefAttr>(attr);
  if (!ref || ref.getDepth() != depth)
    return nullptr;
  if (ParamDeclRefAttr known = replaced.lookup(attr))
    return known;
  // The backquote is the core's mangling mark: users see "0_unnamed".
  std::string name = std::to_string(created.size()) + "_unnamed`";
  auto decl = ParamDeclAttr::get(StringAttr::get(attr.getContext(), name),
                                 ref.getType());
  created.push_back(decl);
  ParamDeclRefAttr named = ParamDeclRefAttr::get(decl);
  replaced.insert({attr, named});
  return named;
}

NameToImplicitOriginRefRemapper::NameToImplicitOriginRefRemapper(
    llvm::ArrayRef<ParamDeclAttr> decls, uint64_t depthOffset)
    : depthOffset(depthOffset) {
  for (auto [index, decl] : llvm::enumerate(decls))
    nameToIndex.try_emplace(decl.getName(), index);
}

Attribute NameToImplicitOriginRefRemapper::tryReplace(Attribute attr,
                                                      uint64_t depth) {
  auto ref = llvm::dyn_cast<ParamDeclRefAttr>(attr);
  if (!ref)
    return nullptr;
  auto it = nameToIndex.find(ref.getName());
  // A reference met above the offset would get a negative depth.
  if (it == nameToIndex.end() || depth < depthOffset)
    return nullptr;
  auto type = llvm::dyn_cast<OriginType>(ref.getType());
  if (!type)
    return nullptr;
  return ImplicitOriginRefAttr::get(attr.getContext(), depth - depthOffset,
                                    it->second, type);
}
