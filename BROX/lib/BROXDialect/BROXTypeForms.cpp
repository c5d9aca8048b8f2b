//===- BROXTypeForms.cpp - Layout and memory forms of core types ----------===//
//
// The data layout and the interpreter memory form of the core types whose
// values have a representation. A type whose form is not described here
// yet has no layout (an absent answer, which layout queries already treat
// as "not known") and refuses to be stored, so the interpreter reports the
// value instead of writing bytes no reader understands.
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

#define BROX_PENDING_FORMS(Class)                                              \
  std::optional<uint64_t> Class::getTypeSize(::Q::TargetInfoAttr) const {      \
    return std::nullopt;                                                       \
  }                                                                            \
  std::optional<uint64_t> Class::getTypeAlign(::Q::TargetInfoAttr) const {     \
    return std::nullopt;                                                       \
  }                                                                            \
  Q::ErrorOrSuccess Class::writeTo(mlir::TypedAttr, int64_t,                   \
                                   Q::InterpreterState &) const {              \
    return noMemoryForm(*this);                                                \
  }                                                                            \
  Q::ErrorOr<mlir::TypedAttr> Class::readFrom(int64_t, Q::InterpreterState &)  \
      const {                                                                  \
    return noMemoryForm(*this);                                                \
  }

// Struct and variant layouts live in BROXTypesStruct.cpp; their memory
// forms follow.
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

#undef BROX_PENDING_MEMORY_FORM
#undef BROX_PENDING_FORMS

// Function values have a layout (BROXTypesFunc.cpp) but no memory form yet.
#define BROX_PENDING_MEMORY_FORM(Class)                                        \
  Q::ErrorOrSuccess Class::writeTo(mlir::TypedAttr, int64_t,                   \
                                   Q::InterpreterState &) const {              \
    return noMemoryForm(*this);                                                \
  }                                                                            \
  Q::ErrorOr<mlir::TypedAttr> Class::readFrom(int64_t, Q::InterpreterState &)  \
      const {                                                                  \
    return noMemoryForm(*this);                                                \
  }

BROX_PENDING_MEMORY_FORM(GeneratorType)
BROX_PENDING_MEMORY_FORM(FuncType)

#undef BROX_PENDING_MEMORY_FORM
