//===- StructDecls.cpp - The structs one LIT lowering has lowered ---------===//

#include "Dialect/LIT/Transforms/StructDecls.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;

namespace Q::BROX::LIT {

bool StructDecl::isSingleElement() const {
  auto memory = dyn_cast_if_present<BoolAttr>(memoryOnly);
  if (!memory || memory.getValue() || fields.size() != 1)
    return false;
  if (!minAlignment)
    return true;
  auto alignment = dyn_cast<IntegerAttr>(minAlignment);
  return alignment && alignment.getValue() == 1;
}

LogicalResult StructDecls::add(StringAttr name, StructDecl decl) {
  if (decls.contains(name))
    return emitError(decl.loc)
           << "redefinition of symbol '" << name.getValue() << "'";
  for (auto [index, field] : llvm::enumerate(decl.fields))
    fieldIndices.try_emplace({name, field.first}, static_cast<int32_t>(index));
  decls.insert({name, std::move(decl)});
  return success();
}

StructDecl *StructDecls::lookup(StringAttr name) {
  auto it = decls.find(name);
  return it == decls.end() ? nullptr : &it->second;
}

StructDecl &StructDecls::get(StringAttr name) {
  if (StructDecl *decl = lookup(name))
    return *decl;
  llvm::report_fatal_error("struct decl not found");
}

const StructDecl &StructDecls::get(StringAttr name) const {
  return const_cast<StructDecls *>(this)->get(name);
}

std::optional<int32_t> StructDecls::getFieldIndex(StringAttr structName,
                                                  StringAttr field) const {
  auto it = fieldIndices.find({structName, field});
  if (it == fieldIndices.end())
    return std::nullopt;
  return it->second;
}

void StructDecls::clear() {
  fieldIndices.clear();
  decls.clear();
}

} // namespace Q::BROX::LIT
