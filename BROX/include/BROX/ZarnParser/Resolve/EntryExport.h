//===- EntryExport.h - Exported symbols and the program entry ---*- C++ -*-===//
//
// No two declarations of a run may export one symbol name. A program's
// top-level `main` becomes the C entry point "main": a clone of the
// standard library's start-up prototype whose body calls the start-up
// wrapper with the user's `main` bound as its compile-time parameter.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_RESOLVE_ENTRYEXPORT_H
#define BROX_ZARNPARSER_RESOLVE_ENTRYEXPORT_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

namespace Q::BROX::LIT {

class ASTDecl;
class SharedState;

/// Records that `name` is exported at `loc`. A name exported before is
/// reported here ("invalid re-export of"), and its first export stays.
/// False after that report.
bool registerAndCheckExport(SharedState &state, llvm::StringRef name,
                            llvm::SMLoc loc);

/// Exports the function `decl` holds, a `main` whose signature is final, as
/// the entry point "main" when its parent is a file module; a `main` of any
/// other scope is an ordinary function. What stops the export is reported;
/// the function itself stays as it is.
void exportMain(ASTDecl &decl);

/// The resolver's step once a function's signature is final: `exportMain`
/// for a function named "main".
void exportIfProgramEntryPoint(ASTDecl &decl);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_RESOLVE_ENTRYEXPORT_H
