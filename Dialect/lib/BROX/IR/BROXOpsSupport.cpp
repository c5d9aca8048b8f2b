//===- BROXOpsSupport.cpp - Helpers of the brox operations ----------------===//

#include "BROXOpsSupport.h"

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"

using namespace Q;
using namespace mlir;

// Builds the error as a value tied to the operation's location and emits nothing, so an
// interpreter hook can return it directly as its failure.
ErrorTree BROX::detail::opError(mlir::Operation *op,
                                const llvm::Twine &message) {
  return ErrorTree(op->getLoc(), Error(message));
}

ErrorTreeOrSuccess
BROX::detail::cannotInterpretInConcreteCode(mlir::Operation *op) {
  return opError(op, "cannot interpret " + op->getName().getStringRef() +
                         " in concrete code");
}

// The attributes passed in must not yet include those parsed from the syntax, or each of them
// would be reported as a duplicate.
ParseResult BROX::detail::rejectAttrsGivenTwice(OpAsmParser &parser,
                                                llvm::SMLoc dictLoc,
                                                const NamedAttrList &attributes,
                                                ArrayRef<StringRef> written) {
  for (StringRef name : written)
    if (attributes.get(name))
      return parser.emitError(dictLoc)
             << "attribute '" << name
             << "' is given twice, by the syntax and in the attribute "
                "dictionary; remove it from the dictionary";
  return success();
}

ParseResult BROX::detail::parseCheckedAttrDict(OpAsmParser &parser,
                                               OperationState &result,
                                               ArrayRef<StringRef> written) {
  // The position is saved before parsing moves past the dictionary, so later errors point at its
  // start.
  llvm::SMLoc dictLoc = parser.getCurrentLocation();
  // The duplicate check runs only if the dictionary itself parsed.
  if (parser.parseOptionalAttrDict(result.attributes) ||
      rejectAttrsGivenTwice(parser, dictLoc, result.attributes, written))
    return failure();
  std::optional<RegisteredOperationName> name = result.name.getRegisteredInfo();
  assert(name && "parsing an operation of this dialect");
  // Inherent attributes are checked while the source position is still known. The callback
  // supplies the start of the message if a check fails.
  return name->verifyInherentAttrs(result.attributes, [&] {
    return parser.emitError(dictLoc)
           << "'" << result.name.getStringRef() << "' op ";
  });
}

LogicalResult BROX::detail::verifyEntryBlockMatches(Operation *op, Region &body,
                                                    FunctionType signature) {
  // A region without blocks has no entry block to compare, so it is accepted.
  if (body.empty())
    return success();
  Block &entry = body.front();
  ArrayRef<Type> inputs = signature.getInputs();
  // Equal counts are established first because the loop indexes the block's arguments by input
  // position.
  if (entry.getNumArguments() != inputs.size())
    return op->emitOpError("entry block must have ")
           << inputs.size() << " arguments to match function signature";
  for (auto [i, input] : llvm::enumerate(inputs)) {
    Type argType = entry.getArgument(i).getType();
    // Types must be identical, with no conversion considered: an i32 argument for an i64 input is
    // rejected, and the first mismatch ends the check.
    if (argType != input)
      return op->emitOpError("type of entry block argument #")
             << i << '(' << argType
             << ") must match the type of the corresponding argument in "
             << "function signature(" << input << ')';
  }
  return success();
}
