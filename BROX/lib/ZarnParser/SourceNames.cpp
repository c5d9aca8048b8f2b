//===- SourceNames.cpp - Source-level names of declarations ---------------===//

#include "SourceNames.h"
#include "BROX/ZarnParser/SharedState.h"
#include "SharedStateImpl.h"

using namespace Q::BROX::LIT;
namespace DI = Q::DebugInfo;

// Interim: every record is the bare symbol name.
DI::SourceNameAttr SourceNames::getSourceName(mlir::SymbolOpInterface op) {
  return DI::SourceNameAttr::get(op.getNameAttr(), DI::SourceNameKind::unknown,
                                 DI::SourceNameAttr());
}

DI::SourceNameAttr SharedState::getSourceName(mlir::SymbolOpInterface op) {
  if (!impl->sourceNames)
    impl->sourceNames = std::make_unique<SourceNames>(*this);
  return impl->sourceNames->getSourceName(op);
}

// Interim: locations stay as they are.
void SharedState::setLocationDebugScope(FnOp) {}
