//===- ZarnASTRef.h - Handles to front-end declarations and types -*- C++ -*-=//
//
// Tools never touch the front end's declaration nodes directly: they hold
// these small value handles, which answer a declaration's name, type,
// operation, parent, children and deprecation warning, and print a type as
// source text. A handle stays valid as long as the parser context whose
// shared state owns what it points to.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_ZARNASTREF_H
#define BROX_ZARNTOOLING_ZARNASTREF_H

#include "BROX/ZarnParser/AST/ASTType.h"

#include "mlir/IR/Operation.h"
#include "mlir/IR/Types.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/iterator_range.h"

#include <memory>
#include <optional>
#include <string>

namespace Q::BROX {
class ParamDeclRefAttr;
} // namespace Q::BROX

namespace Q::BROX::LIT {
class ASTDecl;
class FnTypeGeneratorType;
class SharedState;
} // namespace Q::BROX::LIT

namespace Q {

class PublicDecl;
class ZarnASTTypeRef;

/// A handle to one front-end declaration. Two handles are equal when they
/// point to the same declaration; only `getShared` accepts a null handle.
class ZarnASTDeclRef {
public:
  /// One entry of a name table: the interned name and the declarations
  /// stored under it, in their stored order.
  struct ChildEntry {
    llvm::StringRef name;
    llvm::ArrayRef<BROX::LIT::ASTDecl *> decls;
  };

  class ChildIterator : public llvm::indexed_accessor_iterator<
                            ChildIterator, const BROX::LIT::ASTDecl *,
                            ChildEntry, ChildEntry, ChildEntry> {
  public:
    ChildIterator(const BROX::LIT::ASTDecl *decl, ptrdiff_t index)
        : indexed_accessor_iterator(decl, index) {}

    ChildEntry operator*() const;
    /// Iterators of different declarations do not compare.
    bool operator==(const ChildIterator &other) const;
    bool operator!=(const ChildIterator &other) const {
      return !(*this == other);
    }
    bool operator<(const ChildIterator &other) const;
  };

  ZarnASTDeclRef() = default;
  ZarnASTDeclRef(BROX::LIT::ASTDecl *decl) : decl(decl) {}

  BROX::LIT::ASTDecl *get() const { return decl; }
  BROX::LIT::ASTDecl *operator->() const { return decl; }
  explicit operator bool() const { return decl != nullptr; }
  bool operator==(const ZarnASTDeclRef &other) const = default;

  /// The declaration's shared state; null for a null handle.
  BROX::LIT::SharedState *getShared() const;
  /// The operation the declaration holds, else null.
  mlir::Operation *getIfOperation() const;
  /// The null type unless the declaration is a variable, function, struct
  /// or trait operation.
  ZarnASTTypeRef getType() const;
  std::optional<llvm::StringRef> getName() const;
  /// The deprecation warning of a declaration operation, if it has one.
  std::optional<llvm::StringRef> getDeprecationWarning() const;
  /// The null handle at the root.
  ZarnASTDeclRef getParent() const;
  /// The entries of the name table, empty when there is none.
  llvm::iterator_range<ChildIterator> getChildren() const;
  /// The public (documentation) view, owned by the caller; none when the
  /// declaration has no public form.
  std::unique_ptr<PublicDecl> getDecl() const;

private:
  /// Stops the process when the handle is null.
  BROX::LIT::ASTDecl &checked() const;

  BROX::LIT::ASTDecl *decl = nullptr;
};

/// A handle to one front-end type; the null type is the "no type" handle.
class ZarnASTTypeRef {
public:
  ZarnASTTypeRef() = default;
  ZarnASTTypeRef(BROX::LIT::ASTType type) : type(type) {}
  ZarnASTTypeRef(mlir::Type type) : type(type) {}

  explicit operator bool() const { return static_cast<bool>(type); }
  bool operator==(const ZarnASTTypeRef &other) const = default;

  /// The struct or trait the type names, else null.
  BROX::LIT::ASTDecl *getDecl(BROX::LIT::SharedState &state) const;
  /// The type as source text.
  std::string getAsString(BROX::LIT::SharedState &state) const;
  /// The element type of a reference type; any other type stops the
  /// process.
  mlir::Type getReferenceElementType() const;
  mlir::Type getMLIRType() const { return type.getMlirType(); }

private:
  BROX::LIT::ASTType type;
};

// What the name of a handle and the public view of a declaration share.

/// The block argument of a function argument the body uses as given (not
/// copied into a local variable), else null.
mlir::BlockArgument getIfNotOwnedFunctionArgument(ZarnASTDeclRef decl);
/// The signature of a function operation, or of a function value (a
/// closure); null when there is none or `decl` is null.
BROX::LIT::FnTypeGeneratorType
getSignatureFromDecl(const BROX::LIT::ASTDecl *decl);
/// The position of `argument` among the arguments of `decl`'s signature.
std::optional<unsigned> getDeclArgIndex(const BROX::LIT::ASTDecl &decl,
                                        mlir::BlockArgument argument);
/// The reference to the compile-time parameter the declaration stands for,
/// else null.
BROX::ParamDeclRefAttr getIfParameter(ZarnASTDeclRef decl);

} // namespace Q

#endif // BROX_ZARNTOOLING_ZARNASTREF_H
