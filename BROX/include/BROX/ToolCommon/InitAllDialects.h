//===- InitAllDialects.h - Every dialect of the system ----------*- C++ -*-===//
//
// Every MLIR context of the system receives its dialects from here: the
// system's own and the upstream ones its IR is made of, with the extensions
// that attach the compiler's interfaces to dialects that do not know them.
// A new dialect adds itself here and nowhere else.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TOOLCOMMON_INITALLDIALECTS_H
#define BROX_TOOLCOMMON_INITALLDIALECTS_H

namespace mlir {
class DialectRegistry;
class MLIRContext;
} // namespace mlir

namespace Q {

/// Inserts the system's dialects and its dialect extensions. Translations
/// to LLVM IR are not registered here.
void registerAllBROXDialects(mlir::DialectRegistry &registry);

/// Adds the translations to LLVM IR of the builtin, LLVM, NVVM and ROCDL
/// dialects.
void registerBROXToLLVMTranslation(mlir::DialectRegistry &registry);

/// Loads every registered dialect but `co`, which `lit` loads itself.
void preloadAllBROXDialects(mlir::MLIRContext *context);

} // namespace Q

#endif // BROX_TOOLCOMMON_INITALLDIALECTS_H
