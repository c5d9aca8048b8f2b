//===- Mangling.h - Names of generator instances ----------------*- C++ -*-===//
//
// An instance of a generator is named after the generator and the values of
// its input parameters. The name becomes the instance's symbol in the IR, in
// the generated code and for the linker, so its form is fixed character for
// character.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMUTILS_MANGLING_H
#define BROX_TRANSFORMUTILS_MANGLING_H

#include "Dialect/BROX/IR/BROXOpInterfaces.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace Q::BROX {

/// The symbol name of `generator` instantiated with `values`, one per input
/// parameter in declaration order: `gen,p1=<v1>,p2=<v2>`. Double quotes and
/// at signs are escaped as `~Q` and `~A`, a tilde in a parameter name or a
/// value as `~~`; a tilde in a symbol or type name stays as it is when a
/// digit follows it (`foo~1`) and is doubled otherwise, so different
/// instances never share a name. Values beyond the declared parameters are
/// named by their position (`,~3=<v>`). A value spelled longer than 1,024
/// characters is written as `~H` and the 32 hexadecimal digits of the
/// 128-bit XXH3 digest of its spelling, so that a name stays short however
/// deeply the types it names nest.
std::string mangleParameterValues(GeneratorOpInterface generator,
                                  llvm::ArrayRef<mlir::TypedAttr> values);

/// The length the name of `generator` instantiated with `values` would have
/// with no value shortened and each instance a value names spelled in full:
/// `spelledSizeOf` gives that length of an instance symbol, or 0 for its own
/// length. Saturates instead of overflowing.
size_t
getSpelledNameSize(GeneratorOpInterface generator,
                   llvm::ArrayRef<mlir::TypedAttr> values,
                   llvm::function_ref<size_t(llvm::StringRef)> spelledSizeOf);

/// Writes `value` in a short readable form: struct instances and type
/// references by their name with their parameter values in brackets
/// (`List[Int]`), anything else in its parameter-value text.
void prettyPrintParameter(mlir::TypedAttr value, llvm::raw_ostream &stream);

} // namespace Q::BROX

#endif // BROX_TRANSFORMUTILS_MANGLING_H
