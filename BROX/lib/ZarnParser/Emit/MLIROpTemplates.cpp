//===- MLIROpTemplates.cpp - Inline MLIR templates ------------------------===//
//
// The backtick template form `__mlir_op[...]` with its placeholders. Names
// in placeholders become the operation's operands (run-time values) or
// parameters (compile-time values); a template with parameters, or with
// types not known yet, is kept as text in a `brox.deferred` for
// elaboration, any other is parsed and created at once.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/InlineMLIR.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/FStringMLIROp.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringMap.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Placeholders
//===----------------------------------------------------------------------===//

static bool isPlaceholderIdentifier(llvm::StringRef name) {
  // The empty test must come first, because `front()` needs at least one character. `x1` and `_t`
  // pass; `1x`, `a.b` and an empty name are refused.
  if (name.empty() || !(llvm::isAlpha(name.front()) || name.front() == '_'))
    return false;
  return llvm::all_of(name.drop_front(),
                      [](char c) { return llvm::isAlnum(c) || c == '_'; });
}

/// Whether `rest` begins with a form the substituted text uses itself.
static bool isReservedPlaceholder(llvm::StringRef rest) {
  // These are the spellings that substitution writes for operands, parameters and deferred types.
  // Had a template been allowed to contain them directly, hand-written text could not be told from
  // a substituted slot.
  if (rest.starts_with("arg<") || rest.starts_with("param<") ||
      rest.starts_with("type_of("))
    return true;
  // A prefix counts only when a digit follows it directly, so `arg0` is reserved while `argument`
  // and a bare `arg` are left to MLIR. The size test keeps the index within `rest`.
  for (llvm::StringRef prefix : {"arg", "param"})
    if (rest.size() > prefix.size() && rest.starts_with(prefix) &&
        llvm::isDigit(rest[prefix.size()]))
      return true;
  return false;
}

// The result tells the scanner how to go on: 0 means no placeholder starts here, -1 means failure,
// and a positive number is how many characters of `rest` were replaced. `rest` begins after the
// percent sign, and the replacement written to `out` brings its own. `typeDeferred` is only ever
// set to true, so the caller has to start it as false.
int64_t Q::BROX::LIT::substituteMLIRTemplatePlaceholder(
    llvm::StringRef rest, llvm::raw_ostream &out,
    llvm::function_ref<std::optional<MLIRTemplateName>(llvm::StringRef name)>
        lookup,
    llvm::function_ref<void(const llvm::Twine &message)> reportError,
    bool &typeDeferred) {
  if (rest.empty())
    return 0;
  if (rest.front() != '{') {
    if (!isReservedPlaceholder(rest))
      return 0;
    reportError("reserved `%...` placeholder in __mlir_op template; use "
                "`%{name}` or `%{type_of(name)}`");
    return -1;
  }
  size_t close = rest.find('}');
  if (close == llvm::StringRef::npos) {
    reportError("unterminated `%{...}` placeholder");
    return -1;
  }
  // For `{type_of(x)}`, `close` is 11 and `inner` is `type_of(x)`. Dropping the 8 characters of
  // the prefix and the closing parenthesis leaves `x`, and the function returns 12. For
  // `{type_of()}` the name comes out empty and the identifier check refuses it.
  llvm::StringRef inner = rest.slice(1, close);
  llvm::StringRef name = inner;
  bool typeForm =
      inner.size() > 8 && inner.starts_with("type_of(") && inner.ends_with(")");
  if (typeForm)
    name = inner.drop_front(8).drop_back();
  if (!isPlaceholderIdentifier(name)) {
    reportError("invalid identifier in `%{...}` placeholder: '" + name + "'");
    return -1;
  }
  // The lookup also runs for the type form, so a name mentioned only inside `type_of` still takes
  // an operand slot. No message is added on failure here, since the lookup has reported already.
  std::optional<MLIRTemplateName> entry = lookup(name);
  if (!entry)
    return -1;
  if (typeForm) {
    if (entry->isParam) {
      reportError("`%{type_of(" + name +
                  ")}` is not supported for comptime parameter placeholders");
      return -1;
    }
    // A known type can be printed into the text right away. A deferred one has no final spelling
    // yet, so the text refers to the operand by its index, and the flag forces the whole template
    // onto the deferred path.
    if (isMLIRDeferredType(entry->type)) {
      typeDeferred = true;
      out << "%type_of(arg<" << entry->index << ">)";
    } else {
      entry->type.print(out);
    }
  } else {
    out << (entry->isParam ? "%param<" : "%arg<") << entry->index << '>';
  }
  return int64_t(close + 1);
}

//===----------------------------------------------------------------------===//
// The template form
//===----------------------------------------------------------------------===//

namespace {

/// The operands and parameters the placeholders of one template name.
class PlaceholderValues {
public:
  // `templateText` has to be the very buffer that is scanned, as `getSourceSpelling` works out
  // offsets by subtracting its address from that of a name.
  PlaceholderValues(const SubscriptNode &node, IREmitter &emitter,
                    llvm::StringRef templateText,
                    llvm::ArrayRef<const DeclRefNode *> chunks)
      : node(node), emitter(emitter), templateText(templateText),
        chunks(chunks) {}

  /// Evaluates `name` at its first mention; none after a report.
  std::optional<MLIRTemplateName> lookup(llvm::StringRef name);

  // The index in a `MLIRTemplateName` is a position in one of these two lists, which are numbered
  // separately. With run-time `x` and `y` and compile-time `N`, mentions in the order x, N, y
  // become `%arg<0>`, `%param<0>` and `%arg<1>`. Entries must therefore never be reordered or
  // removed.
  llvm::SmallVector<mlir::Value, 4> operands;
  llvm::SmallVector<mlir::Attribute, 2> params;

private:
  /// `name`, a piece of the template, as written in the source when it lies
  /// within one chunk, so that reports about it point there.
  llvm::StringRef getSourceSpelling(llvm::StringRef name) const;

  const SubscriptNode &node;
  IREmitter &emitter;
  llvm::StringRef templateText;
  llvm::ArrayRef<const DeclRefNode *> chunks;
  llvm::StringMap<MLIRTemplateName> names;
};

} // namespace

llvm::StringRef
PlaceholderValues::getSourceSpelling(llvm::StringRef name) const {
  // A single chunk is itself the template text, so the name already points into the source.
  if (chunks.size() == 1)
    return name;
  // With several chunks the text is a joined copy, so the offset in the copy is walked through the
  // chunks. For chunks of 10 and 12 characters, a one-character name at offset 13 misses the
  // first, and offset 3 of the second gives its source text. A name that starts in one chunk and
  // ends in the next has no single source spelling, so the loop stops and the copied text is used.
  size_t offset = size_t(name.data() - templateText.data());
  for (const DeclRefNode *chunk : chunks) {
    llvm::StringRef text = chunk->name.name;
    if (offset + name.size() <= text.size())
      return text.substr(offset, name.size());
    if (offset < text.size())
      break;
    offset -= text.size();
  }
  return name;
}

std::optional<MLIRTemplateName>
PlaceholderValues::lookup(llvm::StringRef name) {
  // Repeated mentions share one entry, so the expression is emitted once and its side effects are
  // not doubled.
  auto found = names.find(name);
  if (found != names.end())
    return found->second;

  SharedState &state = emitter.getSharedState();
  auto *ref = state.allocPersistent<DeclRefNode>(
      Identifier{getSourceSpelling(name), /*isBacktick=*/false});
  AnyValue value = emitter.emitExpr(ref, EC_MLIRMagic);
  if (!value)
    return std::nullopt;
  MLIRTemplateName entry;
  // A value with a parameter form is stored as an attribute and needs no operand. Anything else is
  // brought into a register below.
  if (PValue param = value.getIfPValue(); param && param.get()) {
    entry.isParam = true;
    entry.index = unsigned(params.size());
    params.push_back(ToStringDeferredAttr::get(getCanonicalAttr(param.get()),
                                               /*needElideType=*/true));
  } else {
    SRValue operand = emitter.emitSRValue({value, ref}, EC_MLIRMagic);
    if (!operand)
      return std::nullopt;
    // The rebind gives the operand its canonical type, so that sugar such as an alias does not
    // reach the template. `entry.type` is taken from the rebound value, which keeps the text
    // printed for `type_of` equal to the type of the actual operand.
    mlir::Value rebound = emitter.emitRebindOpIfNeeded(
        operand.get(), getCanonicalType(operand.get().getType()),
        chunks.front()->getLoc());
    if (!rebound)
      return std::nullopt;
    entry.index = unsigned(operands.size());
    entry.type = rebound.getType();
    operands.push_back(rebound);
  }
  names[name] = entry;
  return entry;
}

/// Whether `expr` is a backtick identifier with a non-empty name.
static const DeclRefNode *getChunk(const ExprNode *expr) {
  const auto *ref = llvm::dyn_cast<DeclRefNode>(expr);
  // Refusing empty names here ensures that the joined template has at least one character.
  return ref && ref->name.isBacktick && !ref->name.name.empty() ? ref : nullptr;
}

/// The first of `types` that cannot be returned in a register, reported at
/// `loc`; success when there is none.
static mlir::LogicalResult checkRegisterPassable(mlir::TypeRange types,
                                                 llvm::SMLoc loc,
                                                 SharedState &state) {
  for (mlir::Type type : types) {
    // A deferred type is checked once elaboration knows it.
    if (isMLIRDeferredType(type))
      continue;
    // The type is streamed after an empty message so that the diagnostic opens with it.
    if (!ASTType(type).isRegisterPassable(loc, state)) {
      state.emitError(loc, "")
          << ASTType(type)
          << " cannot be returned directly from __mlir_op as it is not a "
             "'RegisterPassable' type";
      return mlir::failure();
    }
  }
  return mlir::success();
}

AnyValue Q::BROX::LIT::emitFStringSubscriptMLIROp(const SubscriptNode &node,
                                                  ExprDest &dest,
                                                  IREmitter &emitter) {
  // Both paths below create an operation, which needs an insertion point; a parameter expression
  // has none.
  if (!emitter.hasBuilder())
    return emitter.emitErrorForDynamicValueInParameter(&node);
  SharedState &state = emitter.getSharedState();
  mlir::MLIRContext *context = state.getContext();
  llvm::SMLoc sloc = node.getLoc();

  const ExprNode *typeExpr = nullptr;
  llvm::SmallVector<const Operand *, 2> chunkOperands;
  // Operands are sorted into template chunks, whose order is kept, and at most one `_type`. Every
  // other form, such as another keyword or an unpacked argument, is an error.
  for (const Operand &operand : node.operands) {
    if (operand.unpackStyle == ArgUnpackStyle::kPositional) {
      chunkOperands.push_back(&operand);
      continue;
    }
    if (operand.unpackStyle == ArgUnpackStyle::kKeyword && operand.name &&
        operand.name.getValue() == "_type") {
      if (typeExpr) {
        state.emitError(operand.expr->getLoc(),
                        "duplicate '_type' in __mlir_op[...]");
        return {};
      }
      typeExpr = operand.expr;
      continue;
    }
    state.emitError(operand.expr->getLoc(),
                    "__mlir_op[...] only accepts backtick template chunks "
                    "and an optional '_type=' keyword");
    return {};
  }
  if (chunkOperands.empty()) {
    state.emitError(sloc, "__mlir_op[...] requires a backtick f-string "
                          "template");
    return {};
  }
  llvm::SmallVector<const DeclRefNode *, 2> chunks;
  for (const Operand *operand : chunkOperands) {
    const DeclRefNode *chunk = getChunk(operand->expr);
    if (!chunk) {
      state.emitError(operand->expr->getLoc(),
                      "__mlir_op[...] template chunk must be a backtick "
                      "string");
      return {};
    }
    chunks.push_back(chunk);
  }
  llvm::StringRef templateText = chunks.front()->name.name;
  if (chunks.size() > 1) {
    std::string joined;
    for (const DeclRefNode *chunk : chunks)
      joined += chunk->name.name;
    // The joined text goes into the state's allocator because identifiers made from placeholder
    // names may point into it after `joined` is gone.
    char *copy = state.getAllocator().Allocate<char>(joined.size());
    llvm::copy(joined, copy);
    templateText = llvm::StringRef(copy, joined.size());
  }

  llvm::SmallVector<mlir::Type, 2> resultTypes;
  bool deferredTypes = false;
  if (typeExpr) {
    // The result types are evaluated before any placeholder, so errors in `_type` are reported
    // first and no operand has been emitted by then.
    AnyValue value = emitter.emitExpr(typeExpr, EC_MLIRMagic);
    if (!value)
      return {};
    PValue given = value.getIfPValue();
    if (!given || !given.get()) {
      state.emitError(typeExpr->getLoc(), "unknown _type value");
      return {};
    }
    if (mlir::failed(decodeMLIRResultTypes(given.get(), typeExpr->getLoc(),
                                           emitter, resultTypes,
                                           deferredTypes)))
      return {};
  }

  PlaceholderValues values(node, emitter, templateText, chunks);
  bool typeDeferred = false;
  bool failed = false;
  std::string substituted;
  llvm::raw_string_ostream os(substituted);
  scanFStringTemplate(
      templateText, os, [&](llvm::StringRef rest, llvm::raw_ostream &out) {
        int64_t consumed = substituteMLIRTemplatePlaceholder(
            rest, out,
            [&](llvm::StringRef name) { return values.lookup(name); },
            [&](const llvm::Twine &message) { state.emitError(sloc, message); },
            typeDeferred);
        // The callback records the failure itself, as this is what is tested after the scan.
        if (consumed < 0)
          failed = true;
        return consumed;
      });
  if (failed)
    return {};

  // One unknown is enough to defer: a parameter whose text is not final, an operand type left
  // symbolic, or a result type not yet known. A template with only run-time operands of known
  // types goes on to be parsed below.
  bool deferred = deferredTypes || typeDeferred || !values.params.empty() ||
                  llvm::any_of(resultTypes, isMLIRDeferredType);
  if (deferred) {
    // Result types that are already known are checked before the operation is created; the helper
    // skips the deferred ones.
    if (mlir::failed(checkRegisterPassable(resultTypes, sloc, state)))
      return {};
    mlir::OperationState opState(state.translateLocation(sloc),
                                 DeferredOp::getOperationName());
    opState.addOperands(values.operands);
    opState.addTypes(resultTypes);
    // The substituted text travels as the name of the deferred operation, and its `%param<i>`
    // slots refer to entry i of the array attached below.
    opState.addAttribute(DeferredOp::getOpNameAttrName(opState.name),
                         mlir::StringAttr::get(context, substituted));
    llvm::SmallVector<mlir::NamedAttribute, 1> attrs;
    if (!values.params.empty())
      attrs.emplace_back(
          mlir::StringAttr::get(context, getFStringParamsAttrName()),
          mlir::ArrayAttr::get(context, values.params));
    opState.addAttribute(DeferredOp::getOpAttrsAttrName(opState.name),
                         mlir::DictionaryAttr::get(context, attrs));
    mlir::Operation *op = emitter.getBuilder().create(opState);
    return deliverMLIROpResults(op, node, dest, emitter);
  }

  std::string errorText;
  mlir::Operation *op = lowerFStringMLIROp(
      emitter.getBuilder(), state.translateLocation(sloc), substituted,
      values.operands, resultTypes, errorText, templateText);
  if (!op) {
    // MLIR's captured message ends in a line break.
    state.emitError(sloc, llvm::StringRef(errorText).rtrim());
    return {};
  }
  // `_type` is optional, so the comparison is made only when it was written. Without it
  // `resultTypes` is empty and the types found by parsing stand.
  if (typeExpr &&
      mlir::TypeRange(op->getResultTypes()) != mlir::TypeRange(resultTypes)) {
    state.emitError(sloc, "_type does not match parsed op's result types");
    return {};
  }
  // The check uses the operation's own result types, because they are known only after parsing
  // when `_type` was left out.
  if (mlir::failed(checkRegisterPassable(op->getResultTypes(), sloc, state)))
    return {};
  return deliverMLIROpResults(op, node, dest, emitter);
}
