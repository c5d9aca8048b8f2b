//===- BROXTypeForms.cpp - Memory forms still to come -------------------===//
//
// The interpreter memory forms still to be written: those types refuse to
// be stored, so the interpreter reports the value instead of writing bytes
// no reader understands.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "BROX/BROXDialect/BROXTypes.h"

#include "BROX/Interpreter/InterpreterState.h"

#include "mlir/IR/Attributes.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX;

Q::Error Q::BROX::noMemoryForm(mlir::Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << "no interpreter memory form for type '" << type << "'";
  return Q::Error(std::move(text));
}

// Types whose values have no interpreter memory form yet: struct and
// variant (layouts in BROXTypesStruct.cpp) and function values (layouts in
// BROXTypesFunc.cpp).
#define BROX_PENDING_MEMORY_FORM(Class)                                        \
  Q::ErrorOrSuccess Class::writeTo(mlir::TypedAttr, int64_t,                   \
                                   Q::InterpreterState &) const {              \
    return noMemoryForm(*this);                                                \
  }                                                                            \
  Q::ErrorOr<mlir::TypedAttr> Class::readFrom(int64_t, Q::InterpreterState &)  \
      const {                                                                  \
    return noMemoryForm(*this);                                                \
  }

BROX_PENDING_MEMORY_FORM(StructType)
BROX_PENDING_MEMORY_FORM(VariantType)
BROX_PENDING_MEMORY_FORM(GeneratorType)
BROX_PENDING_MEMORY_FORM(FuncType)

#undef BROX_PENDING_MEMORY_FORM
