//===- DeferredOps.cpp - Ops completed once parameters are known ----------===//
//
// A `brox.deferred` op stands for an op whose attributes, properties or
// result types wait for compile-time parameters, or for an op written as a
// template; once they are known the real op takes its place. A
// `brox.compile_offload` op gets concrete attributes and its resolved
// function and is kept for the offload bundling after elaboration.
//
// Everything that may block or fail is evaluated and checked before the new
// op exists: a node that waits processes the op again from its start, and a
// failure must not leave a half-built op behind.
//
// Both elaborators run these handlers on their own nodes; the parametric
// one reaches them through its own handlers of the same names.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/Elaborator.h"

#include "DeferredOps.h"
#include "OpEvaluation.h"

#include "BROX/Elaborator/IREvaluator.h"
#include "BROX/Elaborator/ParametricElaborator.h"
#include "BROX/ToolCommon/FStringMLIROp.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "IR/Diagnostics/DiagnosticHandler.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/OperationSupport.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

template <typename NodeT>
static ElaborationState fail(NodeT *node, Operation *op,
                             const llvm::Twine &message) {
  storeError(node, ErrorTree(op->getLoc(), Error(message.str())));
  return ElaborationState::Interrupted;
}

/// Prints one fragment of an attribute written as text; false when
/// `fragment` is no fragment.
static bool printDeferredFragment(Attribute fragment, llvm::raw_ostream &os) {
  if (auto text = dyn_cast<StringAttr>(fragment)) {
    os << text.getValue();
    return true;
  }
  auto toString = dyn_cast<ToStringDeferredAttr>(fragment);
  if (!toString)
    return false;
  bool elideType = bool(toString.getNeedElideType());
  if (auto text = dyn_cast<StringAttr>(toString.getAttr()); text && elideType)
    os << text.getValue();
  else
    toString.getAttr().print(os, elideType);
  return true;
}

/// `attr` with every deferred wrapper replaced by what it wraps, inside the
/// unwrapped attributes too.
static Attribute stripDeferredAttrs(Attribute attr) {
  if (!attr)
    return attr;
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [](DeferredAttr deferred) -> std::optional<Attribute> {
        return deferred.getAttr();
      });
  return replacer.replace(attr);
}

/// `attr` with every attribute written as text parsed. A text that does not
/// parse stays as it is; its parse error goes to the context's handlers.
static Attribute parseAttrCtors(Attribute attr, MLIRContext *context) {
  if (!attr)
    return attr;
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [context](AttrCtorDeferredAttr ctor)
          -> std::optional<std::pair<Attribute, WalkResult>> {
        std::string text;
        llvm::raw_string_ostream os(text);
        for (TypedAttr fragment : ctor.getStrings())
          if (!printDeferredFragment(fragment, os))
            llvm::report_fatal_error("unexpected attribute type");
        Attribute parsed = parseAttribute(text, context);
        return std::make_pair(parsed ? parsed : Attribute(ctor),
                              WalkResult::skip());
      });
  return replacer.replace(attr);
}

/// The text of the last diagnostic `handler` collected, if any.
static std::optional<std::string> lastDiagnostic(DiagnosticHandler &handler) {
  if (handler.diagnostics.empty())
    return std::nullopt;
  return handler.diagnostics.back().str();
}

/// Substitutes the `%param<N>` placeholder at the start of `rest` with the
/// N-th of `params`: the characters consumed after the percent sign, 0 for
/// text that is no such placeholder, -1 with `error` set.
static int64_t substituteParam(llvm::StringRef rest, llvm::raw_ostream &out,
                               llvm::ArrayRef<std::string> params,
                               std::string &error) {
  constexpr llvm::StringLiteral kPrefix = "param<";
  if (!rest.starts_with(kPrefix))
    return 0;
  llvm::StringRef tail = rest.drop_front(kPrefix.size());
  size_t digits = 0;
  while (digits < tail.size() && llvm::isDigit(tail[digits]))
    ++digits;
  if (digits == 0 || digits == tail.size() || tail[digits] != '>') {
    error = "internal: malformed `%param<...>` placeholder";
    return -1;
  }
  uint64_t index = 0;
  if (tail.take_front(digits).getAsInteger(10, index)) {
    error = "internal: failed to parse `%param` placeholder index";
    return -1;
  }
  if (index >= params.size()) {
    error = ("internal: `%param<" + llvm::Twine(index) +
             ">` references a parameter beyond the `fstring_params` array "
             "(have " +
             llvm::Twine(params.size()) + " entries)")
                .str();
    return -1;
  }
  out << params[index];
  return int64_t(kPrefix.size() + digits + 1);
}

/// The op of a template: parameter values substituted, then parsed with
/// the operands.
template <typename NodeT>
static ElaborationState processDeferredTemplate(NodeT *node, DeferredOp op) {
  Location loc = op.getLoc();
  SmallVector<Type, 6> resultTypes;
  if (ElaborationState state = evaluateResultTypes(node, op, resultTypes);
      state != ElaborationState::Done)
    return state;
  SmallVector<Value> operands(op.getOperands());

  std::string text = op.getOpName().str();
  if (llvm::StringRef(text).contains("%param<")) {
    Evaluated<Attribute> attrs = evaluate(node, loc, op.getOpAttrsAttr());
    if (!attrs.ready())
      return attrs.state;
    auto dict = dyn_cast<DictionaryAttr>(stripDeferredAttrs(attrs.value));
    auto values =
        dict ? dyn_cast_or_null<ArrayAttr>(dict.get(getFStringParamsAttrName()))
             : ArrayAttr();
    if (values) {
      SmallVector<std::string> params;
      params.reserve(values.size());
      for (Attribute value : values) {
        std::string &param = params.emplace_back();
        llvm::raw_string_ostream os(param);
        if (!printDeferredFragment(value, os))
          value.print(os);
      }
      std::string error;
      std::string substituted;
      llvm::raw_string_ostream os(substituted);
      bool scanned = scanFStringTemplate(
          text, os, [&](llvm::StringRef rest, llvm::raw_ostream &out) {
            return substituteParam(rest, out, params, error);
          });
      if (!scanned)
        return fail(node, op, error);
      text = std::move(substituted);
    }
  }

  OpBuilder builder(op);
  std::string error;
  Operation *created =
      lowerFStringMLIROp(builder, loc, text, operands, resultTypes, error, "");
  if (!created)
    return fail(node, op, llvm::StringRef(error).rtrim());
  // The uses of the placeholder's results see the new op's results.
  if (TypeRange(created->getResultTypes()) != TypeRange(resultTypes)) {
    std::string found = typeListText(created->getResultTypes());
    created->erase();
    return fail(node, op,
                "f-string MLIR op result types " + found +
                    " do not match the expected result types " +
                    typeListText(resultTypes));
  }
  op->replaceAllUsesWith(created->getResults());
  op->erase();
  return ElaborationState::Done;
}

template <typename NodeT>
ElaborationState Q::BROX::elaborateDeferredOp(NodeT *node, DeferredOp op) {
  if (isFStringTemplate(op.getOpName()))
    return processDeferredTemplate(node, op);

  Location loc = op.getLoc();
  Evaluated<Attribute> attrsValue = evaluate(node, loc, op.getOpAttrsAttr());
  if (!attrsValue.ready())
    return attrsValue.state;
  if (!isa<DictionaryAttr>(attrsValue.value))
    llvm::report_fatal_error(
        "the attributes of a deferred op evaluated to no dictionary");
  Attribute properties;
  if (Attribute expr = op.getOpPropertiesAttr()) {
    Evaluated<Attribute> value = evaluate(node, loc, expr);
    if (!value.ready())
      return value.state;
    properties = value.value;
  }
  SmallVector<Type, 6> resultTypes;
  if (ElaborationState state = evaluateResultTypes(node, op, resultTypes);
      state != ElaborationState::Done)
    return state;

  MLIRContext *context = op.getContext();
  // Parse errors and property errors are the op's error, never reported
  // on their own.
  DiagnosticHandler handler(context, /*onlyCurrentThread=*/true);
  auto attrs = cast<DictionaryAttr>(
      parseAttrCtors(stripDeferredAttrs(attrsValue.value), context));
  properties = parseAttrCtors(stripDeferredAttrs(properties), context);
  if (std::optional<std::string> message = lastDiagnostic(handler))
    return fail(node, op, "invalid MLIR attribute: " + *message);

  std::optional<RegisteredOperationName> name =
      RegisteredOperationName::lookup(op.getOpName(), context);
  if (!name)
    return fail(node, op, "unknown operation '" + op.getOpName() + "'");
  ArrayRef<StringAttr> known = name->getAttributeNames();
  for (NamedAttribute attr : attrs)
    if (!llvm::is_contained(known, attr.getName()))
      return fail(node, op,
                  "unexpected attribute '" + attr.getName().getValue() +
                      "' on operation");

  OperationState state(loc, *name);
  state.addOperands(op.getOperands());
  state.addTypes(resultTypes);
  state.addAttributes(attrs.getValue());
  OpBuilder builder(op);
  Operation *created = builder.create(state);
  if (properties &&
      failed(created->setPropertiesFromAttribute(
          properties, [created] { return created->emitError(); }))) {
    created->erase();
    return fail(node, op,
                "failed to set properties on '" + op.getOpName() + "'");
  }
  op->replaceAllUsesWith(created->getResults());
  op->erase();
  return ElaborationState::Done;
}

template <typename NodeT>
ElaborationState Q::BROX::recordCompileOffload(
    NodeT *node, CompileOffloadOp op, SymbolTable &symbolTable,
    Shared<llvm::SetVector<CompileOffloadOp>> &compileOffloadOps) {
  ElaborationState attrsState = concretizeOpAttributes(node, op);
  if (attrsState != ElaborationState::Done)
    return attrsState;

  SmartVariant<ErrorTree, OffloadFunc> func =
      extractOffloadFunc(op, symbolTable);
  if (func.is<ErrorTree>()) {
    storeError(node, func.take<ErrorTree>());
    return ElaborationState::Interrupted;
  }
  OffloadFunc &target = func.get<OffloadFunc>();
  std::optional<SmartVariant<ErrorTree, SymbolConstantAttr>> callee =
      topEvaluator(node).resolveTransparentThunkCallee(
          target.generator, target.symbol, op.getLoc());
  if (callee) {
    if (callee->is<ErrorTree>()) {
      storeError(node, callee->take<ErrorTree>());
      return ElaborationState::Interrupted;
    }
    SymbolConstantAttr forwarded = callee->get<SymbolConstantAttr>();
    if (!forwarded)
      return ElaborationState::Blocked;
    op.setFuncAttr(forwarded);
  }

  compileOffloadOps.modify(
      [&](llvm::SetVector<CompileOffloadOp> &ops) { ops.insert(op); });
  return ElaborationState::Done;
}

template ElaborationState Q::BROX::elaborateDeferredOp(ImplNode *, DeferredOp);
template ElaborationState Q::BROX::elaborateDeferredOp(PImplNode *, DeferredOp);
template ElaborationState
Q::BROX::recordCompileOffload(ImplNode *, CompileOffloadOp, SymbolTable &,
                              Shared<llvm::SetVector<CompileOffloadOp>> &);
template ElaborationState
Q::BROX::recordCompileOffload(PImplNode *, CompileOffloadOp, SymbolTable &,
                              Shared<llvm::SetVector<CompileOffloadOp>> &);

ElaborationState Elaborator::processDeferredOp(ImplNode *node, DeferredOp op) {
  return elaborateDeferredOp(node, op);
}

ElaborationState Elaborator::processCompileOffload(ImplNode *node,
                                                   CompileOffloadOp op) {
  return recordCompileOffload(node, op, symbolTable, compileOffloadOps);
}
