//===- ZarnASTRef.cpp - Handles to front-end declarations and types -------===//

#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/PublicDeclFactory.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Names
//===----------------------------------------------------------------------===//

/// The name a declaration operation is known by in source. Functions are
/// named only by what was written: neither their symbol nor a rewritten
/// operator name stands in.
static std::optional<llvm::StringRef> getOperationName(mlir::Operation *op) {
  // Concrete operations are tried before the general ASTDeclInterface, and each case returns at
  // once. A function without a source name therefore yields nullopt here and never reaches the
  // interface's getDeclName().
  if (auto structDecl = llvm::dyn_cast<StructDeclOp>(op))
    return structDecl.getSymName();
  if (auto field = llvm::dyn_cast<StructFieldOp>(op))
    return field.getName();
  if (auto var = llvm::dyn_cast<VarDeclOp>(op))
    return var.getName();
  if (auto fn = llvm::dyn_cast<FnOp>(op))
    return fn.getSourceName();
  if (auto module = llvm::dyn_cast<FileModuleOp>(op))
    return module.getSymName();
  if (auto package = llvm::dyn_cast<PackageOp>(op))
    return package.getSymName();
  if (auto import = llvm::dyn_cast<ImportOp>(op))
    return import.getSymName();
  if (auto alias = llvm::dyn_cast<AliasDeclOp>(op))
    return demangleParameterName(alias.getName().getValue(),
                                 /*dropQualifier=*/true);
  // The fallback for operations with no case above. A null name attribute counts as having no
  // name, so callers get nullopt rather than an empty string.
  if (auto declOp = llvm::dyn_cast<ASTDeclInterface>(op))
    if (mlir::StringAttr name = declOp.getDeclName())
      return name.getValue();
  return std::nullopt;
}

// Follows the declaration's run-time value back through at most one RebindOp to a block argument.
// The result is null when there is no value, when the value is no block argument, or when the
// block belongs to an operation other than an FnOp. A block with no parent operation is accepted,
// because a signature may not be attached to a function yet.
mlir::BlockArgument Q::getIfNotOwnedFunctionArgument(ZarnASTDeclRef decl) {
  const CValue *value = decl->getRuntimeValue();
  if (!value)
    return {};
  mlir::Value ir = value->getMlirValue();
  if (!ir)
    return {};
  // The front end retypes an argument once at most before the body sees it.
  if (auto rebind = ir.getDefiningOp<RebindOp>())
    ir = rebind.getInput();
  auto argument = llvm::dyn_cast<mlir::BlockArgument>(ir);
  if (!argument)
    return {};
  mlir::Operation *owner = argument.getOwner()->getParentOp();
  if (owner && !llvm::isa<FnOp>(owner))
    return {};
  return argument;
}

// Accepts null, so getName() can pass a parent without checking it first. A declaration that is no
// FnOp may still carry a function type as its type value; anything else gives a null signature.
FnTypeGeneratorType Q::getSignatureFromDecl(const ASTDecl *decl) {
  if (!decl)
    return {};
  if (auto fn = decl->getOpAs<FnOp>())
    return fn.getFuncTypeGenerator();
  return llvm::dyn_cast_if_present<FnTypeGeneratorType>(decl->getIfTypeValue());
}

/// Whether an entry of a detached signature's scope stands for one of its
/// arguments: a run-time value, neither empty nor compile-time.
static bool holdsArgumentValue(const ASTDecl::DeclList &decls) {
  // A name with several declarations, or with none, does not stand for one argument and must not
  // take up an index.
  if (decls.size() != 1)
    return false;
  const CValue *value = decls.front()->getRuntimeValue();
  if (!value || value->isNull())
    return false;
  return !value->getIfPValue();
}

// An argument whose block sits in a region already knows its number. Otherwise the position is
// counted over the scope's name table, skipping entries that are no arguments: with a compile-time
// T followed by run-time x and y, x gets 0 and y gets 1. The result is nullopt if the scope has no
// table or no entry holds this argument.
std::optional<unsigned> Q::getDeclArgIndex(const ASTDecl &decl,
                                           mlir::BlockArgument argument) {
  if (argument.getOwner()->getParent())
    return argument.getArgNumber();
  // A signature not attached to a body yet: its arguments are the value
  // entries of the scope, in the order they were declared.
  const ASTDecl *scope = decl.getParent();
  const ASTDecl::NameTable *table = scope ? scope->getNameTable() : nullptr;
  if (!table)
    return std::nullopt;
  unsigned index = 0;
  for (const auto &entry : *table) {
    if (!holdsArgumentValue(entry.second))
      continue;
    if (entry.second.front()->getRuntimeValue()->getMlirValue() == argument)
      return index;
    ++index;
  }
  return std::nullopt;
}

// A parameter reference can be held in two places: directly as the compiled value, or as the
// compile-time form of the runtime value. Both are tried before null is returned.
ParamDeclRefAttr Q::getIfParameter(ZarnASTDeclRef decl) {
  if (auto ref =
          llvm::dyn_cast_if_present<ParamDeclRefAttr>(decl->getCompiledValue()))
    return ref;
  if (const CValue *value = decl->getRuntimeValue())
    if (PValue param = value->getIfPValue())
      return llvm::dyn_cast_if_present<ParamDeclRefAttr>(param.get());
  return {};
}

//===----------------------------------------------------------------------===//
// ZarnASTDeclRef
//===----------------------------------------------------------------------===//

ASTDecl &ZarnASTDeclRef::checked() const {
  // This check is not an assert, so it also ends the process in builds without assertions. The
  // members that go through checked() rely on it for null handles.
  if (!decl)
    llvm::report_fatal_error("a declaration handle must not be null");
  return *decl;
}

// Unlike the members that call checked(), this one accepts a null handle and returns null for it.
SharedState *ZarnASTDeclRef::getShared() const {
  return decl ? &decl->getState() : nullptr;
}

mlir::Operation *ZarnASTDeclRef::getIfOperation() const {
  return checked().getOp();
}

// An operation settles the answer by itself, even when it has no name. Without one, the name comes
// from the first source that applies: the enclosing signature for an argument, the parameter
// reference, or the operation that defines the value. A declaration found to be an argument never
// falls through to the later sources.
std::optional<llvm::StringRef> ZarnASTDeclRef::getName() const {
  ASTDecl &self = checked();
  if (mlir::Operation *op = self.getOp())
    return getOperationName(op);

  if (mlir::BlockArgument argument = getIfNotOwnedFunctionArgument(*this)) {
    FnTypeGeneratorType signature = getSignatureFromDecl(self.getParent());
    if (!signature)
      return std::nullopt;
    std::optional<unsigned> index = getDeclArgIndex(self, argument);
    FuncType type = signature.getBody();
    // The index may have been counted from the scope rather than taken from the type, so it is
    // checked against the type's argument list before use.
    if (!index || *index >= type.getArguments().size())
      return std::nullopt;
    return type.getArgName(*index);
  }

  if (ParamDeclRefAttr param = getIfParameter(*this))
    return demangleParameterName(param.getName().getValue(),
                                 /*dropQualifier=*/true);

  if (const CValue *value = self.getRuntimeValue())
    if (mlir::Value ir = value->getMlirValue())
      if (mlir::Operation *definingOp = ir.getDefiningOp())
        return getOperationName(definingOp);
  return std::nullopt;
}

// Only variables, functions, structs and traits have a type here. For a struct or trait it is the
// self type; any other declaration gives a null type.
ZarnASTTypeRef ZarnASTDeclRef::getType() const {
  mlir::Operation *op = checked().getOp();
  if (!op)
    return {};
  if (auto var = llvm::dyn_cast<VarDeclOp>(op))
    return var.getResult().getType();
  if (auto fn = llvm::dyn_cast<FnOp>(op))
    return mlir::Type(fn.getFullSignature());
  if (auto structDecl = llvm::dyn_cast<StructDeclOp>(op))
    return mlir::Type(ASTDecl::computeSelfTypeForStruct(structDecl));
  if (auto trait = llvm::dyn_cast<TraitDeclOp>(op))
    return ASTDecl::computeSelfTypeForTrait(trait);
  return {};
}

// Calling this on a declaration without an operation ends the process, while an operation that has
// no deprecation info, or info without a warning, just gives nullopt.
std::optional<llvm::StringRef> ZarnASTDeclRef::getDeprecationWarning() const {
  mlir::Operation *op = checked().getOp();
  if (!op)
    llvm::report_fatal_error(
        "only a declaration operation carries a deprecation warning");
  auto stability = llvm::dyn_cast<StabilityDecoratorInterface>(op);
  if (!stability)
    return std::nullopt;
  DeprecationInfoAttr info = stability.getDeprecationInfoAttr();
  if (!info || !info.getWarning())
    return std::nullopt;
  return info.getWarning().getValue();
}

// The result is a null handle at the root, which is what ends loops that climb through the
// parents.
ZarnASTDeclRef ZarnASTDeclRef::getParent() const {
  return checked().getParent();
}

// A declaration without a name table gets the range 0 to 0, so the iterator's dereference, which
// uses the table unchecked, is not reached by a loop over it.
llvm::iterator_range<ZarnASTDeclRef::ChildIterator>
ZarnASTDeclRef::getChildren() const {
  const ASTDecl &self = checked();
  const ASTDecl::NameTable *table = self.getNameTable();
  ptrdiff_t size = table ? static_cast<ptrdiff_t>(table->size()) : 0;
  return {ChildIterator(&self, 0), ChildIterator(&self, size)};
}

std::unique_ptr<PublicDecl> ZarnASTDeclRef::getDecl() const {
  (void)checked();
  return createPublicDecl(*this);
}

// The iterator keeps a position rather than a table iterator and starts from begin() at each
// dereference. The position must be below the table's size.
ZarnASTDeclRef::ChildEntry ZarnASTDeclRef::ChildIterator::operator*() const {
  const auto &entry = *(getBase()->getNameTable()->begin() + getIndex());
  return {entry.first.getValue(), entry.second};
}

// Positions mean something only within one declaration's table, so comparing iterators of two
// declarations ends the process instead of returning false.
bool ZarnASTDeclRef::ChildIterator::operator==(
    const ChildIterator &other) const {
  if (getBase() != other.getBase())
    llvm::report_fatal_error("incompatible iterators");
  return getIndex() == other.getIndex();
}

bool ZarnASTDeclRef::ChildIterator::operator<(
    const ChildIterator &other) const {
  if (getBase() != other.getBase())
    llvm::report_fatal_error("incompatible iterators");
  return getIndex() < other.getIndex();
}

//===----------------------------------------------------------------------===//
// ZarnASTTypeRef
//===----------------------------------------------------------------------===//

ASTDecl *ZarnASTTypeRef::getDecl(SharedState &state) const {
  return type.getDecl(state);
}

std::string ZarnASTTypeRef::getAsString(SharedState &state) const {
  ASTTypePrinterContext context;
  context.sharedState = &state;
  return type.getAsString(context);
}

// Requires a reference type. The wrapped type answers null for other types, and that null is
// turned into a fatal error here, so callers need not test the result.
mlir::Type ZarnASTTypeRef::getReferenceElementType() const {
  mlir::Type element = type.getReferenceElementType();
  if (!element)
    llvm::report_fatal_error("only a reference type has an element type");
  return element;
}
