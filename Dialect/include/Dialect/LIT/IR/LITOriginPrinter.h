//===- LITOriginPrinter.h - Origins as users read them ----------*- C++ -*-===//
//
// Diagnostics and printed types show origins in the source-level form, such
// as origin_of(x.f) or MutUnsafeAnyOrigin, not in the IR syntax. The base
// printer writes parameters in the shared parameter syntax; the front end
// derives a printer that substitutes the names the user wrote.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITORIGINPRINTER_H
#define DIALECT_LIT_IR_LITORIGINPRINTER_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>
#include <string>

namespace Q::BROX::LIT {

/// Stateless: a printer is only its hooks, cheap to make for one call.
class OriginPrinter {
public:
  virtual ~OriginPrinter();

  /// Whether to write the source-level form (origin_of(...), plain names)
  /// rather than the form that shows casts and quoted raw names.
  virtual bool isPrettyPrint() const;
  /// A parameter value, in the shared parameter syntax.
  virtual void printParam(llvm::raw_ostream &os, mlir::TypedAttr value) const;
  /// Pretty: the name without its mangling suffix; otherwise the raw name as
  /// a quoted Zarn string literal.
  virtual void printDeclRef(llvm::raw_ostream &os, ParamDeclRefAttr ref) const;
  /// The declaration a positional reference stands for, or null.
  virtual ParamDeclRefAttr resolveIndexRef(llvm::raw_ostream &os,
                                           ParamIndexRefAttr ref) const;
  /// The text of an implicit origin reference, or none.
  virtual std::optional<std::string>
  resolveImplicitOriginRef(llvm::raw_ostream &os,
                           ImplicitOriginRefAttr ref) const;
  /// The value printed in place of a sugar value.
  virtual mlir::TypedAttr prepareSugarParam(llvm::raw_ostream &os,
                                            SugarAttr sugar) const;
  /// Whether an interior origin shows its name (`x["elements"]`) and a
  /// subtree its ".subtree". Messages for users say neither: the names are
  /// the callee's own (often a library's private ones), so such an origin is
  /// written as its base, the value the user named.
  virtual bool showsInteriors() const;

  /// Writes `origin`. `nested` is set when the text goes inside a list that
  /// is already wrapped in origin_of(...): a union operand, the base of a
  /// field or interior, or an embedding that supplies its own wrapper.
  /// A kind the printer has no spelling for is written as a parameter value.
  void print(llvm::raw_ostream &os, mlir::TypedAttr origin, bool nested) const;
};

/// The interior origin that stands for the whole subtree below the base of
/// `subtree`; `OriginPrinter` shows both as ".subtree".
InteriorOriginAttr getInteriorForSubtreeOrigin(OriginSubtreeAttr subtree);

/// The user-visible name of the interior that `getInteriorForSubtreeOrigin`
/// makes.
inline constexpr llvm::StringLiteral kSubtreeInteriorOriginName =
    ".zarn.subtree.interior.origin";

/// `root::nested::leaf`: no sigil, no quotes.
void printNestedSymbolReference(llvm::raw_ostream &os, mlir::SymbolRefAttr ref);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITORIGINPRINTER_H
