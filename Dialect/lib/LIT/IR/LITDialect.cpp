//===- LITDialect.cpp - The lit dialect object ---------------------------===//
//
// The dialect object: it loads the dialects lit IR is mixed with, registers
// the attributes, its fold and assembly interfaces, the types and the
// bytecode interface, and dispatches the text of attributes and types to their
// kinds.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "LITDialectBytecode.h"
#include "LITSignatureCache.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/Interfaces/FoldInterfaces.h"

using mlir::AsmParser;
using mlir::Attribute;
using mlir::Type;
using namespace Q::BROX::LIT;

#include "Dialect/LIT/IR/LITDialect.cpp.inc"

namespace {

/// Constants folded inside a declaration's body stay there, as the core
/// dialect places its own: the core dialect's rule answers for both.
struct LITDialectFoldInterface : public mlir::DialectFoldInterface {
  using DialectFoldInterface::DialectFoldInterface;

  bool shouldMaterializeInto(mlir::Region *region) const override {
    auto *brox = getContext()->getLoadedDialect<Q::BROX::BROXDialect>();
    const auto *core =
        brox ? brox->getRegisteredInterface<mlir::DialectFoldInterface>()
             : nullptr;
    return core && core->shouldMaterializeInto(region);
  }
};

struct LITOpAsmDialectInterface : public mlir::OpAsmDialectInterface {
  using OpAsmDialectInterface::OpAsmDialectInterface;

  AliasResult getAlias(Attribute attr, llvm::raw_ostream &os) const override {
    if (llvm::isa<DocStringAttr>(attr)) {
      os << "doc_string";
      return AliasResult::OverridableAlias;
    }
    if (auto symbol = llvm::dyn_cast<SymbolAttr>(attr))
      if (std::optional<std::string> name =
              getStructAliasName(symbol.getValue())) {
        os << *name;
        return AliasResult::OverridableAlias;
      }
    return AliasResult::NoAlias;
  }
};

} // namespace

void LITDialect::initialize() {
  fullSignatures = std::make_unique<FullSignatureCache>();
  registerAttributes();
  addInterfaces<LITDialectFoldInterface, LITOpAsmDialectInterface>();
  registerTypes();
  registerOperations();
  addLITBytecodeInterface(*this);
}

mlir::Operation *LITDialect::materializeConstant(mlir::OpBuilder &builder,
                                                 Attribute value, Type type,
                                                 mlir::Location loc) {
  // Folded lit values become core parameter constants.
  auto *brox = getContext()->getLoadedDialect<Q::BROX::BROXDialect>();
  return brox ? brox->materializeConstant(builder, value, type, loc) : nullptr;
}
