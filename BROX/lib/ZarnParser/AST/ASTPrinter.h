//===- ASTPrinter.h - Pieces the two printers share -------------*- C++ -*-===//
//
// The type printer and the parameter value printer call each other; these
// are the helpers both use for symbols, parameter lists and names.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ZARNPARSER_AST_ASTPRINTER_H
#define BROX_LIB_ZARNPARSER_AST_ASTPRINTER_H

#include "BROX/ZarnParser/AST/ASTType.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITOriginPrinter.h"

#include <utility>

namespace Q::BROX::LIT {

/// With a state: the leaf name; without: the whole "::"-joined reference;
/// both trimmed of the builtin namespaces.
void printSymbol(llvm::raw_ostream &os, mlir::SymbolRefAttr symbol,
                 SharedState *state);
/// The leaf name cut before its first "[" or "(".
llvm::StringRef getNameFromSymbolRef(mlir::SymbolRefAttr symbol);
/// The enclosing type's name of a method symbol, or empty.
llvm::StringRef tryGetTypeNameFromSymbolRef(mlir::SymbolRefAttr symbol);
/// The function symbol and bound parameter values of a function value.
std::pair<mlir::SymbolRefAttr, llvm::ArrayRef<mlir::TypedAttr>>
tryGetSymbolNameAndParams(mlir::TypedAttr value);
/// The bracketed compile-time parameter list of a callee or struct.
void printParamList(llvm::raw_ostream &os, PogListAttr metadata,
                    llvm::ArrayRef<mlir::TypedAttr> values,
                    ASTTypePrinterContext ctx, bool stripImplicitCtorCalls);
/// The argument whose inferred parameters all of `values` are, or empty.
llvm::StringRef
getIdentityReconstructionArgName(llvm::ArrayRef<mlir::TypedAttr> values);
bool tryPrintIdentityReconstruction(llvm::raw_ostream &os,
                                    mlir::TypedAttr typeValue,
                                    llvm::StringRef member, SharedState *state);
/// The named parameter a positional reference stands for, or null.
ParamDeclRefAttr findDeclRefForIndexRef(ParamIndexRefAttr ref,
                                        SharedState *state);
void prettyPrintParamName(ParamDeclRefAttr ref, SharedState &state,
                          llvm::raw_ostream &os);
/// The input of an upcast, one level; any other value unchanged.
mlir::TypedAttr stripUpcast(mlir::TypedAttr value);
/// A constructor call marked as an implicit conversion becomes its argument.
void removeImplicitCtorCall(mlir::TypedAttr &value, SharedState *state);
/// "std::a::B" and "layout::a::B" become "::B".
llvm::StringRef trimBuiltinNamespace(llvm::StringRef name);
/// The generator value `generator`: its parameter list, body and
/// constraints.
void printGeneratorValue(llvm::raw_ostream &os, GeneratorAttr generator,
                         ASTTypePrinterContext ctx);

/// The origin printer's hooks: names and parameters as the front end sees
/// them.
class ASTOriginPrinter : public OriginPrinter {
public:
  /// `forMessage`: the origin is quoted in a diagnostic, where interiors
  /// are written as their bases; a printed type keeps them as declared.
  explicit ASTOriginPrinter(SharedState *state, bool forMessage = false)
      : state(state), forMessage(forMessage) {}
  ~ASTOriginPrinter() override;

  bool isPrettyPrint() const override;
  void printParam(llvm::raw_ostream &os, mlir::TypedAttr value) const override;
  void printDeclRef(llvm::raw_ostream &os, ParamDeclRefAttr ref) const override;
  ParamDeclRefAttr resolveIndexRef(llvm::raw_ostream &os,
                                   ParamIndexRefAttr ref) const override;
  std::optional<std::string>
  resolveImplicitOriginRef(llvm::raw_ostream &os,
                           ImplicitOriginRefAttr ref) const override;
  mlir::TypedAttr prepareSugarParam(llvm::raw_ostream &os,
                                    SugarAttr sugar) const override;
  bool showsInteriors() const override;

private:
  SharedState *state;
  bool forMessage;
};

} // namespace Q::BROX::LIT

#endif // BROX_LIB_ZARNPARSER_AST_ASTPRINTER_H
