//===- DeclMangling.cpp - Symbol names of functions -----------------------===//
//
// The mangled text is printed in the context-free form of the type
// printer, so that it depends on the signature alone; the mangled name is
// only as distinct as those texts are, and a collision is settled by
// comparing the signatures.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/DeclMangling.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSignatures.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <string>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// The mark of a convention after an argument's type.
static llvm::StringRef getConventionMark(ArgConvention convention) {
  // Read and mut arguments share the empty mark, so the mark alone does not separate them;
  // haveSameArguments compares the conventions themselves.
  switch (convention) {
  case ArgConvention::read:
  case ArgConvention::read_mem:
  case ArgConvention::mut:
    return "";
  // A trivial value moved into a closure's storage comes in registers;
  // it is owned all the same.
  case ArgConvention::owned:
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return "$";
  case ArgConvention::ref:
  case ArgConvention::mutref:
    return "%";
  case ArgConvention::byref_result:
  case ArgConvention::byref_error:
    llvm::report_fatal_error("byref_result should be skipped");
  }
  llvm::report_fatal_error("unknown argument convention");
}

// getMangledName passes over these slots before it calls mangleArgument, which keeps them from
// reaching the fatal error in getConventionMark.
static bool isResultOrErrorSlot(ArgConvention convention) {
  return convention == ArgConvention::byref_result ||
         convention == ArgConvention::byref_error;
}

/// Appends argument `index` of `function`: its keyword name, its type as
/// the callee sees it and its convention mark, then the stars of its
/// variadic kind.
static void mangleArgument(llvm::raw_ostream &os, FuncType function,
                           unsigned index) {
  const ASTTypePrinterContext context;
  PogListAttr argList = function.getArgListAttrs();
  // Only a keyword-only argument carries its name into the text. Two functions that differ just in
  // the name of a positional-or-keyword argument get the same text here, although
  // haveSameArguments holds them apart.
  if (argList && argList.getPassingKind(index) == PassingKind::kw)
    os << argList.getName(index).getValue() << ":";

  mlir::Type type = function.getArguments()[index];
  ArgConvention convention = function.getArgConvention(index);
  llvm::StringRef stars;
  if (function.isPosVarArg(index)) {
    // The argument is the list that holds the variadic values, possibly behind a reference. What
    // gets printed is the element type; a type without the list shape is printed as it is.
    ASTType list(RefType::stripRefConvention(type, convention));
    type = list.hasVariadicListShape() ? list.getVariadicListInfo().elementType
                                       : list.getMlirType();
    // The mark has to describe the elements, not the list that carries them: owned elements of
    // type T print as "T$*".
    convention = function.getVariadicConvention(index);
    stars = "*";
  } else if (function.isPack(index)) {
    // A pack puts its star in front of the text and returns early, so it gets neither a convention
    // mark nor trailing stars.
    ASTType pack(function.getIfVariadicListOrPack(index));
    os << "*";
    if (pack.hasVariadicPackShape())
      ASTType::printParam(os, pack.getVariadicPackInfo().lastParam, context);
    else
      pack.print(os, context);
    return;
  } else if (function.isKwVarArg(index)) {
    // Keyword variadics arrive as a dictionary, which may sit behind a reference. The reference is
    // removed first, because the bindings and the value type are asked of the dictionary itself.
    ASTType dict(type);
    if (llvm::isa<RefType>(SugarAttr::strip(type)))
      dict = ASTType(dict.getReferenceElementType());
    if (!dict.getParamBindings().empty())
      dict = dict.getKwargsDictValueType();
    type = dict.getMlirType();
    // Read has an empty mark, so values of type V print as "V**" whatever convention the
    // dictionary is passed with.
    convention = ArgConvention::read;
    stars = "**";
  } else {
    type = RefType::stripRefConvention(type, convention);
  }
  os << ASTType(type).getAsString(context) << getConventionMark(convention)
     << stars;
}

mlir::StringAttr Q::BROX::LIT::getMangledName(mlir::StringAttr name,
                                              const ASTDecl &parent,
                                              FnTypeGeneratorType signature) {
  // The full signature also takes in the parameters of the enclosing declarations, placed before
  // the function's own.
  FnTypeGeneratorType full = getFullSignature(parent.getOp(), signature);
  // A malformed enclosing declaration has been reported; its own
  // signature still names the function.
  if (!full)
    full = signature;
  const ASTTypePrinterContext context;
  std::string text;
  llvm::raw_string_ostream os(text);
  os << name.getValue();

  // The count comes from the function's own signature and the types from the full one, so the loop
  // prints just the tail. With 3 full inputs and 1 own, it starts at index 2; after the fallback
  // above both are the same signature and it starts at 0.
  size_t ownCount = signature.getInputParamTypes().size();
  if (ownCount != 0) {
    llvm::ArrayRef<mlir::Type> inputs = full.getInputParamTypes();
    PogListAttr params = full.getParamListAttrs();
    os << "[";
    for (size_t index = inputs.size() - ownCount; index < inputs.size();
         ++index) {
      if (index != inputs.size() - ownCount)
        os << ",";
      mlir::Type type = inputs[index];
      // A variadic parameter prints as a star and its element type, so a list of T reads "*T". If
      // the type is not a parameter list after stripping, it is printed whole behind the star.
      if (params && params.isPosVarArg(index)) {
        os << "*";
        if (auto list =
                llvm::dyn_cast<ParamListType>(SugarAttr::strip(type, false)))
          type = list.getElementType();
      }
      os << ASTType(type).getAsString(context);
    }
    os << "]";
  }

  FuncType function = full.getBody();
  os << "(";
  for (unsigned index = 0, e = function.getArguments().size(); index < e;
       ++index) {
    if (isResultOrErrorSlot(function.getArgConvention(index)))
      continue;
    if (index != 0)
      os << ",";
    mangleArgument(os, function, index);
  }
  os << ")";

  // Constraints are part of the text, so overloads with the same arguments but differently printed
  // constraints get different names.
  llvm::ArrayRef<ConstraintAttr> constraints = full.getBodyConstraints();
  if (!constraints.empty()) {
    os << "{";
    llvm::interleave(
        constraints, os,
        [&](ConstraintAttr constraint) {
          ASTType::printParam(os, constraint.getProposition(), context);
        },
        ",");
    os << "}";
  }

  // The replacement covers the whole text, printed types included, and can make two texts equal:
  // "a@b()" and "a_b()" both end as "a_b()".
  std::replace(text.begin(), text.end(), '@', '_');
  return mlir::StringAttr::get(name.getContext(), text);
}

std::pair<llvm::SmallVector<ParamDeclRefAttr, 6>, FnTypeGeneratorType>
Q::BROX::LIT::createSelfContainedSignature(FnTypeGeneratorType signature) {
  // References are collected from the canonical form, the same form the new parameters are
  // prepended to, so both describe one signature.
  auto canonical = llvm::cast<FnTypeGeneratorType>(getCanonicalType(signature));
  llvm::SetVector<ParamDeclRefAttr, llvm::SmallVector<ParamDeclRefAttr, 6>>
      refs;
  // The set keeps each reference once, in order of first visit. Post-order reaches references
  // nested inside another one before the one that contains them.
  canonical.walk<mlir::WalkOrder::PostOrder>(
      [&](ParamDeclRefAttr ref) { refs.insert(ref); });
  llvm::SmallVector<ParamDeclAttr, 6> decls;
  for (ParamDeclRefAttr ref : refs)
    decls.push_back(ParamDeclAttr::get(ref.getName(), ref.getType()));
  FnTypeGeneratorType selfContained =
      FnTypeGeneratorType::prependParams(canonical, decls, {}, {}, {});
  // The references come back in the order of the prepended parameters: reference i is what
  // parameter i stands for, and a caller may rely on that pairing.
  return {refs.takeVector(), selfContained};
}

//===----------------------------------------------------------------------===//
// Redefinitions
//===----------------------------------------------------------------------===//

/// Whether the arguments of `a` and `b` are passed alike: the same count,
/// canonical types, conventions, passing and variadic kinds, and names
/// where a keyword may name them.
static bool haveSameArguments(FuncType a, FuncType b) {
  llvm::ArrayRef<mlir::Type> aArgs = a.getArguments();
  llvm::ArrayRef<mlir::Type> bArgs = b.getArguments();
  if (aArgs.size() != bArgs.size() ||
      a.getArgConventions() != b.getArgConventions())
    return false;
  PogListAttr aList = a.getArgListAttrs();
  PogListAttr bList = b.getArgListAttrs();
  for (unsigned index = 0; index < aArgs.size(); ++index) {
    if (!isEqualCanon(aArgs[index], bArgs[index]))
      return false;
    // A missing list counts as all positional-or-keyword and not variadic, so it matches a list
    // that spells out those kinds.
    PassingKind aKind =
        aList ? aList.getPassingKind(index) : PassingKind::pos_or_kw;
    PassingKind bKind =
        bList ? bList.getPassingKind(index) : PassingKind::pos_or_kw;
    if (aKind != bKind)
      return false;
    VariadicKind aVariadic =
        aList ? aList.getVariadicKind(index) : VariadicKind::not_vararg;
    VariadicKind bVariadic =
        bList ? bList.getVariadicKind(index) : VariadicKind::not_vararg;
    // The convention arrays compared above describe the variadic argument as a whole; the
    // convention of its elements needs its own check.
    if (aVariadic != bVariadic ||
        a.getVariadicConvention(index) != b.getVariadicConvention(index))
      return false;
    // Callers cannot name a positional or implicit argument, so its name is ignored. With a
    // positional-or-keyword Int, names "a" and "b" make two overloads; with a positional-only one
    // they make none. Without both lists there are no names to compare.
    if (aKind != PassingKind::pos && aKind != PassingKind::implicit && aList &&
        bList && aList.getName(index) != bList.getName(index))
      return false;
  }
  return true;
}

static bool haveSameParameters(FnTypeGeneratorType a, FnTypeGeneratorType b) {
  llvm::ArrayRef<mlir::Type> aParams = a.getInputParamTypes();
  llvm::ArrayRef<mlir::Type> bParams = b.getInputParamTypes();
  // The size test must come first, since zip_equal requires ranges of equal length.
  return aParams.size() == bParams.size() &&
         llvm::all_of(llvm::zip_equal(aParams, bParams), [](auto pair) {
           return isEqualCanon(std::get<0>(pair), std::get<1>(pair));
         });
}

// An empty result means the two may stand side by side. Otherwise the text is a literal that
// outlives the call and is worded to follow the function's name directly.
std::optional<llvm::StringRef>
Q::BROX::LIT::getRedefinitionReason(FnOp fn, FnOp previous) {
  FnTypeGeneratorType signature = fn.getFullSignature();
  FnTypeGeneratorType other = previous.getFullSignature();
  if (!signature || !other)
    return std::nullopt;
  // A type that failed to resolve was reported where it is written; two
  // signatures alike only in such types are no redefinition.
  auto hasErrorType = [](FnTypeGeneratorType type) {
    // The walk stops at the first error type, and the interruption itself is the answer.
    return type
        .walk([](TypeCheckErrorType) { return mlir::WalkResult::interrupt(); })
        .wasInterrupted();
  };
  if (hasErrorType(signature) || hasErrorType(other))
    return std::nullopt;
  // Parameters are compared canonically, so two functions whose parameter
  // references differ only by name are the same.
  auto canonical = llvm::cast<FnTypeGeneratorType>(getCanonicalType(signature));
  auto otherCanonical =
      llvm::cast<FnTypeGeneratorType>(getCanonicalType(other));
  if (!haveSameParameters(canonical, otherCanonical) ||
      !haveSameArguments(canonical.getBody(), otherCanonical.getBody()))
    return std::nullopt;
  // Parameters and arguments already match here, so a differing result type cannot make an
  // overload and only selects the message.
  if (!isEqualCanon(canonical.getBody().getUserResultType(),
                    otherCanonical.getBody().getUserResultType()))
    return llvm::StringRef(", cannot overload on return type");
  return llvm::StringRef(" with identical signature");
}

bool Q::BROX::LIT::diagnoseFunctionRedefinition(FnOp fn, ASTDecl &decl,
                                                FnOp previous) {
  std::optional<llvm::StringRef> reason = getRedefinitionReason(fn, previous);
  if (!reason)
    return false;
  // The source name is preferred for the message; the symbol name serves when there is none.
  mlir::StringAttr name = fn.getSourceNameAttr();
  if (!name)
    name = fn.getSymNameAttr();
  ZarnInflightDiag diag =
      decl.getState().emitError(fn.getLoc(), "redefinition of function ");
  // The reason brings its own leading comma or space, giving for example "redefinition of function
  // f, cannot overload on return type".
  diag << name << *reason;
  diag.attachNote(previous.getLoc()) << "previous definition here";
  // Only the later declaration is marked; the previous one stays as it was.
  decl.setErroneous();
  return true;
}
