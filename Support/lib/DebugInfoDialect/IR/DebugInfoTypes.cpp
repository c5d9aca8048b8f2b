//===- DebugInfoTypes.cpp - Debug types -----------------------------------===//

#include "Support/DebugInfoDialect/IR/DebugInfoTypes.h"

#include "Support/DebugInfoDialect/IR/DebugInfoDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q::DebugInfo;

#define GET_TYPEDEF_CLASSES
#include "Support/DebugInfoDialect/IR/DebugInfoTypes.cpp.inc"

// Membership rests on the owning dialect alone, so a type added to the list in registerTypes
// passes isa<DIType> with no change here.
bool DIType::classof(Type type) {
  return llvm::isa<DebugInfoDialect>(type.getDialect());
}

void DebugInfoDialect::registerTypes() {
  // The included list expands to the class names that become the template arguments.
  addTypes<
#define GET_TYPEDEF_LIST
#include "Support/DebugInfoDialect/IR/DebugInfoTypes.cpp.inc"
      >();
}
