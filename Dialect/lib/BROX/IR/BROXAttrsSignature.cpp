//===- BROXAttrsSignature.cpp - Deferred, constraint and list attributes --===//
//
// The checks and text of the deferred values, the constraints and argument
// lists of signatures, and the bitcode libraries a module links. Readers of
// text and bytecode build through the checked builders, so a value that
// breaks a rule is a diagnostic, never a stop.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Deferred values
//===----------------------------------------------------------------------===//

LogicalResult DeferredAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                   Attribute attr) {
  if (isa_and_nonnull<TypedAttr>(attr) || !attr)
    return emitError()
           << "`#brox.deferred` can only be used for non-typed attributes";
  return success();
}

LogicalResult
AttrCtorDeferredAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                             ArrayRef<TypedAttr> strings) {
  // The context of the value is its first piece's: there is no value
  // without one.
  if (strings.empty())
    return emitError() << "`#brox.attr_ctor_deferred` needs at least one "
                          "piece; give a string or "
                          "'#brox.to_string_deferred'";
  for (TypedAttr piece : strings) {
    if (isa_and_nonnull<StringAttr, ToStringDeferredAttr>(piece))
      continue;
    InFlightDiagnostic diag = emitError();
    diag << "`#brox.attr_ctor_deferred` can only be used for 'StringAttr', "
            "or '#brox.to_string_deferred', but got '";
    if (piece)
      diag << piece;
    else
      diag << "<<null>>";
    return diag << "'";
  }
  return success();
}

AttrCtorDeferredAttr AttrCtorDeferredAttr::get(ArrayRef<TypedAttr> strings) {
  assert(!strings.empty() && "a deferred string needs at least one piece");
  return get(strings.front().getContext(), strings);
}

AttrCtorDeferredAttr
AttrCtorDeferredAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                 ArrayRef<TypedAttr> strings) {
  if (failed(verify(emitError, strings)))
    return {};
  return getChecked(emitError, strings.front().getContext(), strings);
}

//===----------------------------------------------------------------------===//
// Constraints
//===----------------------------------------------------------------------===//

LogicalResult
ConstraintAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                       TypedAttr proposition, LocationAttr loc,
                       StringAttr message) {
  if (!proposition)
    return emitError() << "constraint needs a proposition";
  // A location says where the constraint was written; there is always one.
  if (!loc)
    return emitError() << "constraint needs a location";
  auto simd = dyn_cast<SIMDType>(proposition.getType());
  std::optional<BROXDType> dtype =
      simd ? simd.getResolvedDType() : std::nullopt;
  if (!dtype || *dtype != BROXDType(BROXDType::kBool))
    return emitError()
           << "constraint proposition must have scalar<bool> type, but got "
           << printedText(proposition.getType());
  return success();
}

bool Q::BROX::isTriviallyTrueConstraint(ConstraintAttr constraint) {
  if (!constraint)
    return true;
  assert(constraint.getProposition() && "a constraint has a proposition");
  auto constant = dyn_cast<SIMDAttr>(constraint.getProposition());
  // A constraint is checked to have a proposition of bool elements; only a
  // single one has a truth value of its own.
  if (!constant || constant.getType() !=
                       SIMDType::getScalarBoolType(constraint.getContext()))
    return false;
  return constant.getAsBool();
}

bool Q::BROX::isTriviallyFalseConstraint(ConstraintAttr constraint) {
  if (!constraint)
    return false;
  assert(constraint.getProposition() && "a constraint has a proposition");
  auto constant = dyn_cast<SIMDAttr>(constraint.getProposition());
  if (!constant || constant.getType() !=
                       SIMDType::getScalarBoolType(constraint.getContext()))
    return false;
  return !constant.getAsBool();
}

//===----------------------------------------------------------------------===//
// Argument lists
//===----------------------------------------------------------------------===//

// `<[entries] {constraints}, convention>`: the constraints only when there
// are some, the convention only when one was given.
Attribute PogListAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  if (parser.parseLess())
    return {};
  SmallVector<PogMetadataAttr> pogs;
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Square, [&] {
        return parser.parseCustomAttributeWithFallback(pogs.emplace_back());
      })) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse BROX_PogListAttr parameter 'pogs' which "
                     "is to be a `::llvm::ArrayRef<PogMetadataAttr>`");
    return {};
  }
  SmallVector<ConstraintAttr> constraints;
  if (succeeded(parser.parseOptionalLBrace())) {
    if (parser.parseCommaSeparatedList([&] {
          return parser.parseCustomAttributeWithFallback(
              constraints.emplace_back());
        }) ||
        parser.parseRBrace()) {
      parser.emitError(parser.getCurrentLocation(),
                       "failed to parse BROX_PogListAttr parameter "
                       "'bodyConstraints' which is to be a "
                       "`::llvm::ArrayRef<ConstraintAttr>`");
      return {};
    }
  }
  // Without a convention the list records none, which it stores as
  // byref_error: a written byref_error would read back as none, and a pack
  // is never passed as the hidden error argument anyway.
  ArgConvention convention = ArgConvention::byref_error;
  if (succeeded(parser.parseOptionalComma())) {
    llvm::SMLoc conventionLoc = parser.getCurrentLocation();
    if (parseArgConvention(parser, convention))
      return {};
    if (convention == ArgConvention::byref_error) {
      parser.emitError(conventionLoc,
                       "'byref_error' is not a variadic convention; leave "
                       "the convention out when there is none");
      return {};
    }
  }
  if (parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(parser.getNameLoc()); },
                    context, ArrayRef<PogMetadataAttr>(pogs),
                    ArrayRef<ConstraintAttr>(constraints), convention);
}

void PogListAttr::print(AsmPrinter &printer) const {
  printer << "<[";
  llvm::interleaveComma(getPogs(), printer, [&](PogMetadataAttr pog) {
    printer.printStrippedAttrOrType(pog);
  });
  printer << ']';
  if (!getBodyConstraints().empty()) {
    printer << " {";
    llvm::interleaveComma(getBodyConstraints(), printer,
                          [&](ConstraintAttr constraint) {
                            printer.printStrippedAttrOrType(constraint);
                          });
    printer << '}';
  }
  // `read` prints no keyword, so its list ends in ", ".
  if (getOrigVariadicConvention() != ArgConvention::byref_error) {
    printer << ", ";
    if (getOrigVariadicConvention() != ArgConvention::read)
      printer << stringifyArgConvention(getOrigVariadicConvention());
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Bitcode libraries
//===----------------------------------------------------------------------===//

LogicalResult
LLVMBitcodeLibAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                           BoolAttr used, Attribute library) {
  if (!used)
    return emitError() << "bitcode library needs its 'used' flag";
  if (!isa_and_nonnull<StringAttr, DenseResourceElementsAttr>(library))
    return emitError() << "library attribute must be either StringAttr (for "
                          "file paths) or DenseResourceElementsAttr (for "
                          "package bitcode)";
  return success();
}

Attribute LLVMBitcodeLibArrayAttr::parse(AsmParser &parser, Type) {
  FailureOr<SmallVector<LLVMBitcodeLibAttr>> libraries =
      parseElementList<LLVMBitcodeLibAttr>(parser);
  if (failed(libraries)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse BROX_LLVMBitcodeLibArrayAttr parameter "
                     "'value' which is to be a "
                     "`::llvm::ArrayRef<LLVMBitcodeLibAttr>`");
    return {};
  }
  return get(parser.getContext(), *libraries);
}

void LLVMBitcodeLibArrayAttr::print(AsmPrinter &printer) const {
  printElementList(printer, getValue());
}

void LLVMBitcodeLibArrayAttr::externalize(
    SmallVectorImpl<std::pair<bool, Attribute>> &out) const {
  out.clear();
  out.reserve(getValue().size());
  for (LLVMBitcodeLibAttr library : getValue())
    out.emplace_back(library.getUsed().getValue(), library.getLibrary());
}
