//===- ASTDecl.h - The front end's declaration node -------------*- C++ -*-===//
//
// One node per declared entity and the scope in which names are looked up:
// what the declaration denotes, its enclosing scope, its members, where its
// text starts so that it can be parsed lazily, and how far it has been
// resolved. Nodes live in the shared state's allocator; only the
// declaration resolver creates and destroys them.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_AST_ASTDECL_H
#define BROX_ZARNPARSER_AST_ASTDECL_H

#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Lex/Lexer.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTriState.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace Q::BROX::LIT {

class ASTType;
class ExprNode;
class SharedState;
struct ConstraintFailure;

enum class DeclResolvedness : uint8_t { unparsed = 0, signature = 1, body = 2 };

/// What a declaration denotes: an operation, a compile-time value (a typed
/// attribute: a type value, a parameter reference, a constant), or nothing.
/// What a declaration stands for: nothing, an operation, a compile-time
/// value, or a run-time value of a body (a function's argument).
using DeclValue =
    std::variant<std::monostate, mlir::Operation *, mlir::TypedAttr, CValue>;

/// An import of every name of a module that has not been carried out yet.
struct UnresolvedWildcardImport {
  ImportPathAttr path;
  llvm::SMLoc loc;
  /// The import also provides names that begin with '_'.
  bool fullImport = false;
};

class ASTDecl {
public:
  using DeclList = llvm::SmallVector<ASTDecl *, 1>;
  /// Most tables (a function's arguments, a small module's names) hold a
  /// few names: those stay inline, where a plain map's first growth takes
  /// a kilobyte.
  using NameTable =
      llvm::MapVector<mlir::StringAttr, DeclList,
                      llvm::SmallDenseMap<mlir::StringAttr, unsigned, 8>>;
  using WildcardImportList = llvm::SmallVector<UnresolvedWildcardImport, 2>;
  /// For each trait conformed to: the trait listed directly through which it
  /// comes, and where that was written.
  using ConformanceLineage =
      llvm::DenseMap<TraitSymbolAttr, std::pair<TraitSymbolAttr, llvm::SMLoc>>;

  ASTDecl(SharedState &state, DeclValue value, llvm::SMLoc loc, ASTDecl *parent,
          const LexerCursor &begin, const LexerCursor &end,
          int64_t indentation);
  ASTDecl(const ASTDecl &) = delete;
  ASTDecl &operator=(const ASTDecl &) = delete;
  ~ASTDecl();

  SharedState &getState() const { return state; }
  const DeclValue &getValue() const { return value; }
  /// For a declaration whose operation is about to go away.
  void replaceValue(DeclValue newValue);
  /// Drops the value and every table, for a declaration whose operation is
  /// erased: the state's allocator keeps the object, but not what it held.
  void release();
  /// The operation denoted, or null.
  mlir::Operation *getOp() const;
  template <typename OpT> OpT getOpAs() const {
    return llvm::dyn_cast_if_present<OpT>(getOp());
  }
  /// The compile-time value denoted, or null.
  mlir::TypedAttr getCompiledValue() const;
  /// The run-time value the declaration stands for, or null.
  const CValue *getRuntimeValue() const { return std::get_if<CValue>(&value); }

  llvm::SMLoc getLoc() const { return loc; }
  ASTDecl *getParent() const { return parent; }
  void setParent(ASTDecl *newParent);
  const LexerCursor &getCursor() const { return cursor; }
  /// Where the next step resumes reading the declaration's text.
  void setCursor(const LexerCursor &resumeAt) {
    cursor = resumeAt;
    noteChanged();
  }
  /// Synthetic declarations have no text to parse.
  bool hasSourceText() const { return cursor.curPtr != nullptr; }
  const char *getEndPosition() const { return endPosition; }
  int64_t getIndentation() const { return indentation; }
  /// How deep the parsers were nested where a declaration inside a
  /// function's body was found: its own text is parsed that deep, whenever
  /// it is resolved. Zero for any other declaration.
  unsigned getNestingBase() const { return nestingBase; }
  /// Gives a declaration made before its text was read its position and
  /// the text to parse.
  void setSourceText(llvm::SMLoc newLoc, const LexerCursor &begin,
                     const LexerCursor &end) {
    loc = newLoc;
    cursor = begin;
    endPosition = end.curPtr;
    noteChanged();
  }

  DeclResolvedness getResolvedness() const {
    return DeclResolvedness(flags & kResolvednessMask);
  }
  void setResolvedness(DeclResolvedness level);
  bool isErroneous() const { return flags & kErroneous; }
  void setErroneous();
  bool hasDisabledMembers() const { return flags & kDisabledMembers; }
  bool isFromBytecode() const { return flags & kFromBytecode; }
  void setFromBytecode() {
    flags |= kFromBytecode;
    noteChanged();
  }
  bool areChildrenResolved() const { return flags & kChildrenResolved; }
  void setChildrenResolved() {
    flags |= kChildrenResolved;
    noteChanged();
  }
  /// A synthetic scope of a function-type or generator-type expression with
  /// its own parameters; it counts as a scope for parameter-name mangling.
  bool isParamScope() const { return flags & kParamScope; }
  void setParamScope() {
    flags |= kParamScope;
    noteChanged();
  }

  /// This declaration or its nearest ancestor whose operation is an `OpT`.
  template <typename OpT> ASTDecl *getNearestDeclOfType() {
    for (ASTDecl *decl = this; decl; decl = decl->parent)
      if (decl->getOpAs<OpT>())
        return decl;
    return nullptr;
  }

  /// The Self type of a struct or trait; its signature must be resolved.
  mlir::Type getTypeDeclSelf() const;
  void setTypeDeclSelf(mlir::Type type);

  DocStringAttr getDocString() const;
  std::optional<std::string> getUserNameIfOperation() const;
  mlir::SymbolRefAttr getSymbolRef() const;
  mlir::Type getIfTypeValue() const;
  ASTDecl *tryGetMethodParentDecl() const;
  /// A builder at the end of the body block of the operation's one region.
  mlir::OpBuilder getDeclEndBuilder() const;
  void dump() const;

  /// The declarations entered under `name` in this scope alone; the scope
  /// must be fully resolved.
  llvm::ArrayRef<ASTDecl *> lookupInCurrentScope(llvm::StringRef name) const;
  llvm::ArrayRef<ASTDecl *> lookupInCurrentScope(mlir::StringAttr name) const;
  /// Null until the first member is entered.
  NameTable *getNameTable() const { return nameTable.get(); }
  NameTable &getOrCreateNameTable();

  struct ParamReference {
    int64_t index = -1;
    llvm::ArrayRef<ParamDeclAttr> params;
    ASTDecl *decl = nullptr;
  };
  /// The parameter a by-name reference names, from here outward.
  ParamReference lookupParamReference(ParamDeclRefAttr ref) const;

  void findExtensionsInScopeForStruct(mlir::SymbolRefAttr structSymbol,
                                      llvm::SmallPtrSetImpl<ASTDecl *> &result,
                                      TraitSymbolAttr trait = {}) const;
  /// `typeDecl` followed by its extensions visible from this scope, also
  /// those that are erroneous.
  llvm::SmallVector<ASTDecl *, 4> collectTypeAndExtensions(ASTDecl *typeDecl,
                                                           llvm::SMLoc loc);

  /// Only for synthetic declarations.
  void markDisabled();
  /// Moves `other`'s members, error state, mangle counter and assumptions
  /// here.
  void takeDecls(ASTDecl &other);

  ConformanceLineage *getTraitConformanceLineage(bool create);

  void insertKnownAssumptions(llvm::ArrayRef<ConstraintAttr> constraints);
  void getKnownAssumptionsIncludingParents(
      llvm::SmallVectorImpl<ConstraintAttr> &result) const;
  static llvm::SmallVector<ConstraintAttr, 6>
  getAssumptionsFromScope(const ASTDecl *decl);

  void addRecursivelyStableName(mlir::StringAttr name);
  bool hasRecursivelyStableType(const ASTDecl *typeDecl) const;

  void addUnresolvedWildcardImport(const UnresolvedWildcardImport &import);
  /// The newest pending import that may provide `name`, removed.
  std::optional<UnresolvedWildcardImport>
  popLatestUnresolvedWildcardImport(llvm::StringRef name);
  llvm::ArrayRef<UnresolvedWildcardImport> getUnresolvedWildcardImports() const;

  void setBodyDecorators(llvm::ArrayRef<ExprNode *> decorators);
  llvm::ArrayRef<ExprNode *> getBodyDecorators() const;

  /// `name` with a suffix unique among the parameters of nested scopes.
  mlir::StringAttr mangleParamName(llvm::StringRef name);
  /// `name` mangled only when a scope on the way to the file module already
  /// declares it.
  mlir::StringAttr mangleUserDefinedParamName(mlir::StringAttr name);
  uint32_t getMangleCounter() const { return mangleCounter; }

  static StructType computeSelfTypeForStruct(StructDeclOp op);
  static mlir::Type computeSelfTypeForTrait(TraitDeclOp op);

  /// Whether `type`, the nominal type this declaration introduces (possibly
  /// with parameters bound), conforms to every trait of `trait` where
  /// `assumptions` hold. `failure`, when given, receives the conditional
  /// conformances that failed or stayed unproven. Unconditional answers are
  /// cached for the run.
  Q::BROX::TriState
  doesNominalTypeConformTo(TraitType trait, const ASTType &type,
                           llvm::ArrayRef<ConstraintAttr> assumptions,
                           ConstraintFailure *failure = nullptr);

private:
  /// Tells the shared state that what lookups and calls see may differ.
  void noteChanged();

  static constexpr uint16_t kResolvednessMask = 0x7;
  static constexpr uint16_t kChildrenResolved = 0x8;
  static constexpr uint16_t kDisabledMembers = 0x10;
  static constexpr uint16_t kErroneous = 0x20;
  static constexpr uint16_t kHasBodyDecorators = 0x40;
  static constexpr uint16_t kFromBytecode = 0x80;
  static constexpr uint16_t kParamScope = 0x100;

  SharedState &state;
  DeclValue value;
  llvm::SMLoc loc;
  mlir::Type typeDeclSelf;
  ASTDecl *parent;
  LexerCursor cursor;
  const char *endPosition;
  int64_t indentation;
  unsigned nestingBase;
  uint16_t flags = 0;
  uint32_t mangleCounter = 0;
  std::unique_ptr<NameTable> nameTable;
  std::unique_ptr<WildcardImportList> wildcardImports;
  std::unique_ptr<llvm::DenseSet<mlir::StringAttr>> stableNames;
  std::unique_ptr<ConformanceLineage> conformanceLineage;
  std::unique_ptr<llvm::SetVector<ConstraintAttr>> knownAssumptions;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_AST_ASTDECL_H
