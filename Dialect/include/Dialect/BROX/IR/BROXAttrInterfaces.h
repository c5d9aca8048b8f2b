//===- BROXAttrInterfaces.h - Attribute interfaces of brox ------*- C++ -*-===//
//
// The interfaces of core attributes: parameter values and their order,
// values evaluated in a context, declaration references, callable symbols,
// parameter scopes and function metadata.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXATTRINTERFACES_H
#define BROX_BROXDIALECT_BROXATTRINTERFACES_H

#include "Dialect/BROX/IR/BROXEnums.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/ArrayRef.h"

#include <memory>

namespace Q::BROX {
class ParameterEvaluationContext;
class SymTabEvaluationContext;
class FuncType;
class FuncTypeGeneratorType;
class TraitSymbolAttr;
} // namespace Q::BROX

#include "Dialect/BROX/IR/BROXAttrInterfaces.h.inc"

namespace Q::BROX {
/// While one lives, `ParameterAttr::isSimpleConstant` on its thread
/// remembers of each attribute and type it looks into whether it refers to
/// a parameter. A value nesting a type N levels deep asks that of every
/// level, each of which spells the levels below it, so without the memo the
/// questions walk the nest N times. The IR asked about must not change while
/// one lives; one made while another lives leaves the outer one in force.
class ConstancyMemo {
public:
  struct Cache;

  /// Answers that outlive the memos made with them, for an owner that asks
  /// about the levels of one nest in request after request: each request
  /// finds the levels below remembered. Attributes and types are immutable,
  /// so the answers hold as long as the context that made them; like a
  /// memo, they serve one thread at a time.
  class Kept {
  public:
    Kept();
    ~Kept();
    Kept(const Kept &) = delete;
    Kept &operator=(const Kept &) = delete;

  private:
    friend class ConstancyMemo;
    std::unique_ptr<Cache> cache;
  };

  /// A memo of its own, dropped with it.
  ConstancyMemo();
  /// A memo that reads and adds to `kept`.
  explicit ConstancyMemo(Kept &kept);
  ~ConstancyMemo();
  ConstancyMemo(const ConstancyMemo &) = delete;
  ConstancyMemo &operator=(const ConstancyMemo &) = delete;

  /// `isParameterizedType(type)`, remembered in the memo in force on this
  /// thread when there is one.
  static bool isParameterized(mlir::Type type);

private:
  std::unique_ptr<Cache> cache;
  bool installed = false;
};
} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXATTRINTERFACES_H
