//===- InlineMLIR.cpp - MLIR attributes and types written as text ---------===//

#include "BROX/ZarnParser/Emit/InlineMLIR.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/DiagnosticHandler.h"

#include "mlir/AsmParser/AsmParser.h"
#include "llvm/ADT/SmallVector.h"

#include <cassert>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Turns the text forms of MLIR escapes into compile-time values: a member name or a subscript's
// operands become text, and the text is parsed as an MLIR attribute or type. A subscript is first
// split into pieces, literal chunks or evaluated values, which are then either rendered to one
// string or packed into a deferred construction for a later step. The escape kind decides which
// result is wanted, and the deferred kinds try the parse quietly before they fall back to a
// construction. Evaluation comes in as a callback, so the core functions need just the shared
// state; the overloads at the end bind that callback to an emitter. A null or empty result means
// failure, and it is passed up without a second report.
MLIREscapeKind Q::BROX::LIT::getMLIREscapeKind(mlir::Type type) {
  if (!type)
    return MLIREscapeKind::None;
  // Sugar is removed first so that a sugared spelling of a magic type is classified like the type
  // itself. The null test has to come before this, since `isa` may not be applied to a null type.
  mlir::Type stripped = SugarAttr::strip(type);
  if (llvm::isa<MagicMLIRAttrType>(stripped))
    return MLIREscapeKind::Attr;
  if (llvm::isa<MagicMLIRDeferredAttrType>(stripped))
    return MLIREscapeKind::DeferredAttr;
  if (llvm::isa<MagicMLIRTypeType>(stripped))
    return MLIREscapeKind::Type;
  if (llvm::isa<MagicMLIRDeferredTypeType>(stripped))
    return MLIREscapeKind::DeferredType;
  if (llvm::isa<MagicMLIROpType>(stripped))
    return MLIREscapeKind::Op;
  return MLIREscapeKind::None;
}

bool Q::BROX::LIT::isMLIRDeferredType(mlir::Type type) {
  // A null type answers false; the `&&` keeps it from reaching the cast.
  return type && llvm::isa<MLIRDeferredType>(SugarAttr::strip(type));
}

//===----------------------------------------------------------------------===//
// Mlir magic
//===----------------------------------------------------------------------===//

namespace {

/// One operand of mlir magic as written, with its value once evaluated.
struct MagicPiece {
  enum Kind { Chunk, Value, ElidedValue, TypedValue };
  // Decides which other fields are meaningful: `text` for a chunk, `expr` and later `value` for
  // the other kinds.
  Kind kind;
  /// The chunk's text, else empty.
  llvm::StringRef text;
  /// The expression whose value is spliced; null for a chunk.
  const ExprNode *expr = nullptr;
  /// The whole operand as written.
  const ExprNode *operand = nullptr;
  // Stays null for a chunk, and for a tilde operand when the construction is built without
  // rendering text first.
  mlir::TypedAttr value;
};

} // namespace

/// What `operand` contributes; none after "only positional operands" at
/// `node`.
static std::optional<MagicPiece> classifyOperand(const SubscriptNode &node,
                                                 const Operand &operand,
                                                 SharedState &state) {
  if (operand.unpackStyle != ArgUnpackStyle::kPositional) {
    state.emitError(node.getLoc(),
                    "only positional operands allowed in mlir magic")
        << Q::SourceRange(operand.loc, operand.expr->getRange().getEnd());
    return std::nullopt;
  }
  // A backtick identifier is literal text, not a name to look up.
  if (const auto *ref = llvm::dyn_cast<DeclRefNode>(operand.expr))
    if (ref->name.isBacktick)
      return MagicPiece{
          MagicPiece::Chunk, ref->name.name, nullptr, operand.expr, {}};
  // Just the outermost operator counts, and it is peeled off: `+x` yields the value of `x` with
  // its type elided, `~x` the value of `x` with its type spelled out in front. Another unary
  // operator, such as the minus in `-x`, is no marker and falls through to be evaluated as part of
  // the value.
  if (const auto *unary = llvm::dyn_cast<UnaryOpNode>(operand.expr)) {
    if (unary->getKind() == ExprNode::kPos)
      return MagicPiece{
          MagicPiece::ElidedValue, {}, unary->subExpr, operand.expr, {}};
    if (unary->getKind() == ExprNode::kInvert)
      return MagicPiece{
          MagicPiece::TypedValue, {}, unary->subExpr, operand.expr, {}};
  }
  // With no marker to peel off, the spliced expression and the operand as written are the same
  // node.
  return MagicPiece{MagicPiece::Value, {}, operand.expr, operand.expr, {}};
}

/// The canonical compile-time value of `expr`; null after a report.
static mlir::TypedAttr evaluatePiece(const ExprNode &expr,
                                     MLIRMagicEvaluator evaluate) {
  // A null here is passed on silently, because the evaluator is expected to have reported the
  // reason.
  mlir::TypedAttr value = evaluate(expr);
  if (!value)
    return {};
  value = getCanonicalAttr(value);
  // Canonicalizing the value has to canonicalize its type as well, because both the printing and
  // the deferred pieces take the type from the value.
  assert(getCanonicalType(value.getType()) == value.getType() &&
         "indexVal type and value type must match");
  return value;
}

/// The pieces of `node` in order, values evaluated as the expansion splices
/// them; failure after a report.
static mlir::LogicalResult
collectPieces(const SubscriptNode &node, SharedState &state,
              MLIRMagicEvaluator evaluate,
              llvm::SmallVectorImpl<MagicPiece> &pieces) {
  // Stops at the first operand that fails, so later operands are neither classified nor evaluated.
  // `pieces` may then be partly filled, and callers drop it.
  for (const Operand &operand : node.operands) {
    std::optional<MagicPiece> piece = classifyOperand(node, operand, state);
    if (!piece)
      return mlir::failure();
    if (piece->kind != MagicPiece::Chunk) {
      piece->value = evaluatePiece(*piece->expr, evaluate);
      if (!piece->value)
        return mlir::failure();
    }
    pieces.push_back(*piece);
  }
  return mlir::success();
}

// True for types whose values are themselves types. It doesn't strip sugar, so the caller must
// pass a stripped type.
static bool isTypeOfTypes(mlir::Type type) {
  return llvm::isa<NonStructTypeType, TypeType, StructMetaType, AnyTraitType>(
      type);
}

// Chooses the spelling by the value's type. A value of trait type prints as the type it denotes,
// preceded by `:` and the trait unless elided; a value of a type of types prints as the denoted
// type alone, whatever `elideType` says; the rest use MLIR's own printing. An `IntegerAttr` of 4
// with type `index`, for example, prints as `4 : index`, or as `4` when elided.
void Q::BROX::LIT::printMLIRMagicValue(llvm::raw_ostream &os,
                                       mlir::TypedAttr value, bool elideType) {
  // The stripped type serves just to pick the branch; the type printed below is the value's own,
  // unstripped one.
  mlir::Type type = SugarAttr::strip(value.getType());
  if (llvm::isa<TraitType>(type)) {
    if (!elideType) {
      os << ':';
      value.getType().print(os);
      os << ' ';
    }
    ASTType(value).getMlirType().print(os);
    return;
  }
  if (isTypeOfTypes(type)) {
    ASTType(value).getMlirType().print(os);
    return;
  }
  value.print(os, elideType);
}

/// The expansion of evaluated pieces; empty after a report at `node`.
static std::string renderPieces(const SubscriptNode &node,
                                llvm::ArrayRef<MagicPiece> pieces,
                                SharedState &state) {
  std::string text;
  llvm::raw_string_ostream os(text);
  for (const MagicPiece &piece : pieces) {
    switch (piece.kind) {
    case MagicPiece::Chunk:
      // Chunks go in raw, with no quotes or separators, so spacing between operands must be part
      // of the chunks themselves.
      os << piece.text;
      break;
    case MagicPiece::TypedValue:
      // The type is written out even for type values, which the rendering
      // rules would print as the type they denote.
      os << ':';
      // An `index` value of 4 comes out as `:index 4`, the type leading the value rather than
      // following it.
      piece.value.getType().print(os);
      os << ' ';
      piece.value.print(os, /*elideType=*/true);
      break;
    case MagicPiece::Value:
    case MagicPiece::ElidedValue:
      printMLIRMagicValue(os, piece.value,
                          piece.kind == MagicPiece::ElidedValue);
      break;
    }
  }
  // Reached with no operands at all, or when the pieces together print nothing, such as a lone
  // empty chunk. Callers can therefore read an empty string as a failure that has already been
  // reported.
  if (text.empty())
    state.emitError(node.getLoc(), "mlir magic expanded to an empty string");
  return text;
}

/// The deferred construction of evaluated pieces; null after a report at
/// `node`.
static AttrCtorDeferredAttr buildConstruction(const SubscriptNode &node,
                                              llvm::ArrayRef<MagicPiece> pieces,
                                              SharedState &state,
                                              MLIRMagicEvaluator evaluate) {
  mlir::MLIRContext *context = state.getContext();
  llvm::SmallVector<mlir::TypedAttr, 4> strings;
  strings.reserve(pieces.size());
  for (const MagicPiece &piece : pieces) {
    if (piece.kind == MagicPiece::Chunk) {
      // A bare string attribute marks literal text. A value that happens to be a string is wrapped
      // below instead, which lets `getStringRepresentation` tell the two apart.
      strings.push_back(mlir::StringAttr::get(context, piece.text));
      continue;
    }
    mlir::TypedAttr value = piece.value;
    // A tilde has no piece of its own in a construction: the operand is
    // the bitwise inversion, evaluated as written.
    if (piece.kind == MagicPiece::TypedValue) {
      // `piece.operand` still includes the tilde, whereas `piece.expr` is what stands under it.
      // Evaluating the former gives the inverted value, which replaces any value stored in the
      // piece.
      value = evaluatePiece(*piece.operand, evaluate);
      if (!value)
        return {};
    }
    // The flag is true just for `+x`. Plain values and inverted ones keep their type when they are
    // turned into text.
    strings.push_back(ToStringDeferredAttr::get(
        value, piece.kind == MagicPiece::ElidedValue));
  }
  // A construction takes its context from its first piece: it has one.
  if (strings.empty()) {
    // Tests the number of pieces, not the text: a single empty chunk passes here, though
    // `renderPieces` would reject it.
    state.emitError(node.getLoc(), "mlir magic expanded to an empty string");
    return {};
  }
  return AttrCtorDeferredAttr::get(strings);
}

std::string Q::BROX::LIT::substituteMLIRMagic(const SubscriptNode &node,
                                              SharedState &state,
                                              MLIRMagicEvaluator evaluate) {
  // The pieces refer to nodes and text owned by the syntax tree, so they are used within this call
  // and not kept.
  llvm::SmallVector<MagicPiece, 4> pieces;
  if (mlir::failed(collectPieces(node, state, evaluate, pieces)))
    return {};
  return renderPieces(node, pieces, state);
}

AttrCtorDeferredAttr Q::BROX::LIT::buildAttrCtorDeferredAttrFromMLIRAttr(
    const SubscriptNode &node, SharedState &state,
    MLIRMagicEvaluator evaluate) {
  llvm::SmallVector<MagicPiece, 4> pieces;
  for (const Operand &operand : node.operands) {
    std::optional<MagicPiece> piece = classifyOperand(node, operand, state);
    if (!piece)
      return {};
    // A tilde operand is evaluated whole by the construction itself.
    if (piece->kind != MagicPiece::Chunk &&
        piece->kind != MagicPiece::TypedValue) {
      // Tilde operands are left out here, so they are evaluated after the others, when
      // `buildConstruction` reaches them. This is why the loop doesn't go through `collectPieces`,
      // which evaluates what stands under the tilde.
      piece->value = evaluatePiece(*piece->expr, evaluate);
      if (!piece->value)
        return {};
    }
    pieces.push_back(*piece);
  }
  return buildConstruction(node, pieces, state, evaluate);
}

std::string
Q::BROX::LIT::getStringRepresentation(AttrCtorDeferredAttr construction) {
  std::string text;
  llvm::raw_string_ostream os(text);
  // Reads back what `buildConstruction` stored: string attributes are literal chunks, and the
  // wrapped pieces are printed by the same rules as rendered magic. No other kind of piece may
  // occur.
  for (mlir::TypedAttr piece : construction.getStrings()) {
    if (auto chunk = llvm::dyn_cast<mlir::StringAttr>(piece)) {
      os << chunk.getValue();
      continue;
    }
    auto deferred = llvm::dyn_cast<ToStringDeferredAttr>(piece);
    if (!deferred)
      llvm_unreachable("unexpected attribute type");
    bool elide = static_cast<bool>(deferred.getNeedElideType());
    // The wrapper can hold an attribute that has no type of its own; that one is printed directly,
    // as the magic rules choose by type.
    if (auto value = llvm::dyn_cast<mlir::TypedAttr>(deferred.getAttr()))
      printMLIRMagicValue(os, value, elide);
    else
      deferred.getAttr().print(os, elide);
  }
  return text;
}

//===----------------------------------------------------------------------===//
// Parsing
//===----------------------------------------------------------------------===//

Q::ErrorOr<mlir::Attribute>
Q::BROX::LIT::parseMLIRAttrFromString(llvm::StringRef text, llvm::SMLoc,
                                      SharedState &state) {
  // Hands a failure back as an error value and emits nothing itself, so callers can choose between
  // reporting it and trying something else. The location is not used.
  mlir::MLIRContext *context = state.getContext();
  mlir::Attribute attr;
  std::string message;
  {
    Q::DiagnosticHandler handler(context, /*onlyCurrentThread=*/true);
    // Without a count of characters read, MLIR refuses text left after a
    // complete attribute, as it does for types.
    attr = mlir::parseAttribute(text, context);
    // The last diagnostic captured becomes the message. It is copied to a string here because the
    // handler, and its list with it, is gone at the end of this scope.
    if (!attr && !handler.diagnostics.empty())
      message = handler.diagnostics.back().str();
  }
  if (attr)
    return attr;
  // Covers a parse that fails without leaving a diagnostic, so that the error always has some
  // text.
  if (message.empty())
    message = "the text is not an attribute";
  return Q::Error(message);
}

mlir::Attribute Q::BROX::LIT::parseMLIRAttrFromStringWithError(
    llvm::StringRef text, llvm::SMLoc loc, SharedState &state) {
  // The attempted text goes into a note, which matters for subscripts: there it is assembled from
  // pieces and appears nowhere in the source.
  Q::ErrorOr<mlir::Attribute> attr = parseMLIRAttrFromString(text, loc, state);
  if (attr)
    return *attr;
  state.emitError(loc,
                  llvm::Twine("invalid MLIR attribute: ") + attr.getError())
          .attachNote(loc)
      << "attempting to parse: '" << text << "'";
  return {};
}

mlir::TypedAttr Q::BROX::LIT::synthesizeMLIRAttrFromString(llvm::StringRef text,
                                                           llvm::SMLoc loc,
                                                           SharedState &state,
                                                           bool reportErrors) {
  mlir::Attribute attr;
  if (reportErrors) {
    attr = parseMLIRAttrFromStringWithError(text, loc, state);
  } else if (Q::ErrorOr<mlir::Attribute> parsed =
                 parseMLIRAttrFromString(text, loc, state)) {
    attr = *parsed;
  }
  if (!attr)
    return {};
  if (auto typed = llvm::dyn_cast<mlir::TypedAttr>(attr))
    return typed;
  // Results must be typed attributes, but not every MLIR attribute is one. `4 : index` is returned
  // as it is, while an array such as `[1, 2]` gets wrapped.
  return DeferredAttr::get(attr);
}

mlir::Type Q::BROX::LIT::parseMLIRType(llvm::StringRef text,
                                       const ExprNode &node,
                                       SharedState &state) {
  mlir::MLIRContext *context = state.getContext();
  Q::DiagnosticHandler handler(context, /*onlyCurrentThread=*/true);
  mlir::Type type = mlir::parseType(text, context);
  // The parse is over at this point, so the handler is released before the emitter's own
  // diagnostics are created. What it captured is still read below.
  handler.release();
  if (type)
    return type;
  ZarnInflightDiag diag =
      state.emitError(node.getLoc(), llvm::Twine("invalid MLIR type: ") + text);
  diag << node.getRange();
  // Unlike the attribute parser, which keeps one message, this attaches each MLIR diagnostic it is
  // handed as a note to the error.
  handler.emitDiagnostics([&](mlir::Diagnostic &mlirDiag) {
    diag.attachNote(node.getLoc()) << "MLIR error: " << mlirDiag.str();
  });
  return {};
}

void Q::BROX::LIT::emitMLIRDeferredAttrToMLIRAttrWarning(llvm::SMLoc loc,
                                                         SharedState &state) {
  state.emitWarning(
      loc, "trivially constructable attribute. Use `__mlir_attr` instead.");
}

//===----------------------------------------------------------------------===//
// What each form yields
//===----------------------------------------------------------------------===//

/// The type value of `type`, or null for null.
static mlir::TypedAttr getTypeValue(mlir::Type type) {
  // Letting null through allows a parse call to be passed in directly: its failure, already
  // reported, comes out as a null value.
  return type ? ASTType(type).getPValue() : mlir::TypedAttr();
}

mlir::TypedAttr Q::BROX::LIT::emitMLIREscapeMember(MLIREscapeKind kind,
                                                   llvm::StringRef member,
                                                   const ExprNode &node,
                                                   SharedState &state) {
  llvm::SMLoc loc = node.getLoc();
  switch (kind) {
  case MLIREscapeKind::DeferredAttr:
    // A member name is fixed text with no values to wait for, so the deferred form gains nothing
    // here. The warning comes before the parse and therefore appears even when the parse then
    // fails.
    emitMLIRDeferredAttrToMLIRAttrWarning(loc, state);
    [[fallthrough]];
  case MLIREscapeKind::Attr:
    return synthesizeMLIRAttrFromString(member, loc, state,
                                        /*reportErrors=*/true);
  case MLIREscapeKind::Type:
    return getTypeValue(parseMLIRType(member, node, state));
  case MLIREscapeKind::None:
  case MLIREscapeKind::DeferredType:
  case MLIREscapeKind::Op:
    break;
  }
  // Callers must filter these kinds out beforehand; a deferred type has a subscript form but no
  // member form.
  llvm_unreachable("this escape has no member form");
}

mlir::TypedAttr Q::BROX::LIT::emitMLIREscapeSubscript(
    MLIREscapeKind kind, const SubscriptNode &node, SharedState &state,
    MLIRMagicEvaluator evaluate) {
  assert(kind != MLIREscapeKind::None && kind != MLIREscapeKind::Op &&
         "this escape has no subscript form of mlir magic");
  // The values are evaluated once: a deferred form builds its construction
  // from the same pieces as its text.
  llvm::SmallVector<MagicPiece, 4> pieces;
  // Operands are evaluated for all the subscript kinds, including the deferred ones, because the
  // text is always tried first.
  if (mlir::failed(collectPieces(node, state, evaluate, pieces)))
    return {};
  std::string text = renderPieces(node, pieces, state);
  if (text.empty())
    return {};
  llvm::SMLoc loc = node.getLoc();
  mlir::MLIRContext *context = state.getContext();
  switch (kind) {
  case MLIREscapeKind::Attr:
    return synthesizeMLIRAttrFromString(text, loc, state,
                                        /*reportErrors=*/true);
  case MLIREscapeKind::DeferredAttr:
    // Failure is silent because it is an expected outcome: text that is not yet a valid attribute
    // leads to the construction below. Success means nothing had to be deferred, hence the
    // warning.
    if (mlir::TypedAttr attr = synthesizeMLIRAttrFromString(
            text, loc, state, /*reportErrors=*/false)) {
      emitMLIRDeferredAttrToMLIRAttrWarning(loc, state);
      return attr;
    }
    return buildConstruction(node, pieces, state, evaluate);
  case MLIREscapeKind::Type:
    return getTypeValue(parseMLIRType(text, node, state));
  case MLIREscapeKind::DeferredType: {
    mlir::Type type;
    {
      // Captures the diagnostics of the trial parse, which are never read. The inner scope ends
      // the capture before the warning or any error from the construction is emitted.
      Q::DiagnosticHandler silent(context, /*onlyCurrentThread=*/true);
      type = mlir::parseType(text, context);
    }
    if (type) {
      state.emitWarning(
          loc, "trivially constructable type. Use `__mlir_type` instead.");
      return getTypeValue(type);
    }
    AttrCtorDeferredAttr construction =
        buildConstruction(node, pieces, state, evaluate);
    if (!construction)
      return {};
    // The construction is wrapped in a type, so code that handles types can carry it;
    // `isMLIRDeferredType` recognizes it later.
    return getTypeValue(MLIRDeferredType::get(context, construction));
  }
  case MLIREscapeKind::None:
  case MLIREscapeKind::Op:
    break;
  }
  llvm_unreachable("this escape has no subscript form of mlir magic");
}

//===----------------------------------------------------------------------===//
// Through the emitter
//===----------------------------------------------------------------------===//

// Answers for the emitter's compile-time evaluation of an expression, which
// does not exist yet: the operand is emitted in the context of mlir magic
// and must come out as a compile-time value; any other value is the
// dynamic-value error.
mlir::TypedAttr Q::BROX::LIT::evaluateMLIRMagicOperand(const ExprNode &expr,
                                                       IREmitter &emitter) {
  // The outer context is saved because the emitter holds a single current one, and an operand can
  // be emitted while another context is in force.
  ExprContext outer = emitter.getParamContext();
  emitter.setParamContext(EC_MLIRMagic);
  mlir::TypedAttr result;
  if (AnyValue value = emitter.emitExpr(&expr, EC_MLIRMagic)) {
    // A compile-time value is unwrapped to its attribute. For a runtime value the error is
    // reported and `result` stays null, which makes the whole expansion stop.
    if (PValue param = value.getIfPValue())
      result = param.get();
    else
      emitter.emitErrorForDynamicValueInParameter(&expr);
  }
  // There is no early return above, so the context is restored on success and on both kinds of
  // failure.
  emitter.setParamContext(outer);
  return result;
}

/// The evaluator of `emitter`'s mlir magic.
static auto operandEvaluator(IREmitter &emitter) {
  // The emitter is captured by reference, so the closure must not outlive it. The callers below
  // create it as an argument of the call that uses it.
  return [&emitter](const ExprNode &expr) {
    return evaluateMLIRMagicOperand(expr, emitter);
  };
}

std::string Q::BROX::LIT::substituteMLIRMagic(const SubscriptNode &node,
                                              IREmitter &emitter) {
  return substituteMLIRMagic(node, emitter.getSharedState(),
                             operandEvaluator(emitter));
}

AttrCtorDeferredAttr
Q::BROX::LIT::buildAttrCtorDeferredAttrFromMLIRAttr(const SubscriptNode &node,
                                                    IREmitter &emitter) {
  return buildAttrCtorDeferredAttrFromMLIRAttr(node, emitter.getSharedState(),
                                               operandEvaluator(emitter));
}

void Q::BROX::LIT::emitMLIRDeferredAttrToMLIRAttrWarning(llvm::SMLoc loc,
                                                         IREmitter &emitter) {
  emitMLIRDeferredAttrToMLIRAttrWarning(loc, emitter.getSharedState());
}

AnyValue Q::BROX::LIT::emitMLIREscapeMember(const AttributeRefNode &node,
                                            MLIREscapeKind kind, ExprDest &dest,
                                            IREmitter &emitter) {
  mlir::TypedAttr value = emitMLIREscapeMember(kind, node.attr.name, node,
                                               emitter.getSharedState());
  // Null means the failure was reported during parsing, so the empty value is returned with no
  // further message and `dest` is left untouched.
  if (!value)
    return {};
  return emitter.emitResult(PValue(value), &node, dest);
}

AnyValue Q::BROX::LIT::emitMLIREscapeSubscript(const SubscriptNode &node,
                                               MLIREscapeKind kind,
                                               ExprDest &dest,
                                               IREmitter &emitter) {
  mlir::TypedAttr value = emitMLIREscapeSubscript(
      kind, node, emitter.getSharedState(), operandEvaluator(emitter));
  if (!value)
    return {};
  // The value is already a compile-time one; `emitResult` is the step that matches it to the
  // destination the surrounding expression asked for.
  return emitter.emitResult(PValue(value), &node, dest);
}
