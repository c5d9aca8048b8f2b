//===- DebugInfoDialect.cpp - The debuginfo dialect -----------------------===//
//
// The dialect object and its alias names. Every alias is overridable and many
// values share one alias text: the printer's numeric suffixes tell them
// apart.
//
//===----------------------------------------------------------------------===//

#include "Support/DebugInfoDialect/IR/DebugInfoDialect.h"

#include "Support/DebugInfoDialect/IR/DebugInfoAttrs.h"
#include "Support/DebugInfoDialect/IR/DebugInfoOps.h"
#include "Support/DebugInfoDialect/IR/DebugInfoTypes.h"

#include "DebugInfoDialectDetail.h"

#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q::DebugInfo;

#include "Support/DebugInfoDialect/IR/DebugInfoDialect.cpp.inc"

namespace {

class DebugInfoOpAsmDialectInterface : public OpAsmDialectInterface {
public:
  using OpAsmDialectInterface::OpAsmDialectInterface;

  AliasResult getAlias(Attribute attr, raw_ostream &os) const override {
    return TypeSwitch<Attribute, AliasResult>(attr)
        .Case<DIFileAttr>([&](auto) {
          os << "file";
          return AliasResult::OverridableAlias;
        })
        .Default([](Attribute) { return AliasResult::NoAlias; });
  }
};

} // namespace

void DebugInfoDialect::initialize() {
  registerAttributes();
  registerOperations();
  registerTypes();
  addInterfaces<DebugInfoOpAsmDialectInterface>();
  detail::addBytecodeInterface(*this);
}

void DebugInfoDialect::registerOperations() {
  addOperations<
#define GET_OP_LIST
#include "Support/DebugInfoDialect/IR/DebugInfoOps.cpp.inc"
      >();
}
