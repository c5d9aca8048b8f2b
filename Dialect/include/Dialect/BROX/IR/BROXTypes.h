//===- BROXTypes.h - Types of the brox dialect ------------------*- C++ -*-===//
//
// The 22 types of the core dialect and the two generator views,
// `FuncTypeGeneratorType` and `FuncLiteralTypeGeneratorType`.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXTYPES_H
#define BROX_BROXDIALECT_BROXTYPES_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/Interp/IR/MemoryableTypeInterface.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/OpAsmSupport.h"
#include "mlir/IR/Types.h"

#define GET_TYPEDEF_CLASSES
#include "Dialect/BROX/IR/BROXTypes.h.inc"

namespace Q::BROX {

/// A generator whose body is a function type: the type of a parametric
/// function.
class FuncTypeGeneratorType : public GeneratorType {
public:
  using GeneratorType::GeneratorType;
  FuncTypeGeneratorType() = default;
  /// A view of `generator`, which is null or has a function-type body.
  explicit FuncTypeGeneratorType(GeneratorType generator)
      : GeneratorType(generator) {
    assert((!generator || classof(generator)) && "expected FuncType as body");
  }
  static bool classof(mlir::Type type) {
    auto generator = llvm::dyn_cast<GeneratorType>(type);
    return generator && llvm::isa_and_nonnull<FuncType>(generator.getBody());
  }
  FuncType getBody() const {
    return llvm::cast<FuncType>(GeneratorType::getBody());
  }
  /// The body of a generator without inputs.
  FuncType getInstantiatedBody() const {
    return llvm::cast<FuncType>(GeneratorType::getInstantiatedBody());
  }
  /// The specialization viewed again as a function-type generator.
  FuncTypeGeneratorType getSpecializedGenerator(
      llvm::ArrayRef<mlir::TypedAttr> values,
      ParameterEvaluationContext *context,
      llvm::function_ref<mlir::InFlightDiagnostic()> emitError) const {
    return FuncTypeGeneratorType(
        GeneratorType::getSpecializedGenerator(values, context, emitError));
  }
  FuncTypeGeneratorType
  getSpecializedGenerator(llvm::ArrayRef<mlir::TypedAttr> values,
                          ParameterEvaluationContext *context,
                          mlir::Location loc) const {
    return FuncTypeGeneratorType(
        GeneratorType::getSpecializedGenerator(values, context, loc));
  }

  static FuncTypeGeneratorType get(llvm::ArrayRef<mlir::Type> inputs,
                                   FuncType body,
                                   mlir::Attribute paramListAttrs);
  /// The generator over the function type that `FuncType::get` builds from
  /// the signature pieces.
  static FuncTypeGeneratorType get(llvm::ArrayRef<mlir::Type> inputs,
                                   mlir::FunctionType values,
                                   llvm::ArrayRef<ArgConvention> conventions,
                                   FnEffects effects, mlir::Attribute metadata,
                                   mlir::Attribute paramListAttrs,
                                   mlir::Attribute argList);

  /// The function-type generator whose inputs are the parameters `decls`
  /// declare: every by-name reference to them in the declarations' types,
  /// the signature, the metadata and both lists becomes positional. Null
  /// after a diagnostic when the signature is not a valid function type; a
  /// caller without `emitError` guarantees a valid one.
  static FuncTypeGeneratorType remapToFuncTypeGenerator(
      llvm::ArrayRef<ParamDeclAttr> decls, mlir::FunctionType values,
      llvm::ArrayRef<ArgConvention> conventions, FnEffects effects,
      mlir::Attribute metadata, mlir::Attribute paramListAttrs,
      llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
      mlir::Attribute argList = {});
};

/// A generator whose body is a function literal type.
class FuncLiteralTypeGeneratorType : public GeneratorType {
public:
  using GeneratorType::GeneratorType;
  static bool classof(mlir::Type type) {
    auto generator = llvm::dyn_cast<GeneratorType>(type);
    return generator &&
           llvm::isa_and_nonnull<FuncLiteralType>(generator.getBody());
  }
  FuncLiteralType getBody() const {
    return llvm::cast<FuncLiteralType>(GeneratorType::getBody());
  }
  /// The function value this generator stands for: the literal's symbol as
  /// a value of the generator over the literal's function type, its
  /// parameter values with every input of this generator left unbound.
  SymbolConstantAttr getSymbolConstantAttr() const;
};

/// The word with which the language writes an argument convention.
const char *getUserSyntax(ArgConvention convention);

/// Writes the pointer-and-count slot of a string or parameter list at
/// `address`: the data's address at offset 0 and `size` at the pointer width
/// padded to the pointer alignment, both as plain data.
Q::ErrorOrSuccess writePointerAndSize(int64_t address, int64_t pointer,
                                      int64_t size, Q::InterpreterState &state);
/// The (pointer, count) pair of the slot at `address`; a stored number wider
/// than 64 bits reads as all ones.
Q::ErrorOr<std::pair<int64_t, int64_t>>
readPointerAndSize(int64_t address, Q::InterpreterState &state);
/// The value of `type` at `address`, held in a constant as `element` (e.g.
/// "struct field #1"); one that reads back as another type (a function value
/// bitcast to another signature) is an error ending with `rule`.
Q::ErrorOr<mlir::TypedAttr> readElementOfType(int64_t address, mlir::Type type,
                                              const llvm::Twine &element,
                                              llvm::StringRef rule,
                                              Q::InterpreterState &state);

/// `value` rounded up to `align`, a power of two, or none when `align` is
/// not one or the sum overflows: the layout step of struct types.
std::optional<uint64_t> checkedAlignTo(uint64_t value, uint64_t align);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXTYPES_H
