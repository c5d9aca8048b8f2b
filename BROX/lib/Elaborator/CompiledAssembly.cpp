//===- CompiledAssembly.cpp - Functions compiled for another device -------===//
//
// "compile_assembly" lets compile-time code compile a function instance
// for another device and use the artefact as a value; an offload closure
// needs the function that writes its captured values, whose body the
// offload compilation provides later; a `brox.compile_offload` op names
// the generator instance it compiles.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ElaborationGraph.h"
#include "BROX/Elaborator/IREvaluatorContext.h"
#include "BROX/Elaborator/OffloadInfo.h"
#include "BROX/TransformUtils/Mangling.h"

#include "Dialect/BROX/IR/BROXQueries.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "IR/Diagnostics/DiagnosticHandler.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;

namespace Q::BROX {

/// The instance a function value denotes for an offload compilation, with
/// the texts every offload request reports; `lookup` finds a generator by
/// its symbol.
static SmartVariant<ErrorTree, OffloadFunc>
resolveOffloadFunction(TypedAttr func, Location loc,
                       llvm::function_ref<Operation *(SymbolRefAttr)> lookup) {
  SymbolConstantAttr sym = extractSymbolConstantAttr(func);
  if (!sym)
    return ErrorTree(loc, Error("'compile_offload' func argument did not "
                                "resolve to a concrete function"));
  StringRef leaf = sym.getSymbol().getLeafReference().getValue();
  if (size_t unbound = sym.getType().getInputParamTypes().size())
    return ErrorTree(loc, Error("'compile_offload' func is not fully bound: " +
                                leaf + " missing " + llvm::Twine(unbound) +
                                " parameter binding(s)"));
  auto generator = dyn_cast_or_null<GeneratorOp>(lookup(sym.getSymbol()));
  if (!generator)
    return ErrorTree(loc, Error("compile_offload must reference a valid "
                                "GeneratorOp, but got " +
                                leaf));
  return OffloadFunc{sym, generator};
}

SmartVariant<ErrorTree, OffloadFunc> extractOffloadFunc(CompileOffloadOp op,
                                                        SymbolTable &table) {
  return resolveOffloadFunction(
      op.getFunc(), op.getLoc(), [&](SymbolRefAttr symbol) -> Operation * {
        if (!isa<FlatSymbolRefAttr>(symbol))
          llvm::report_fatal_error("compile_offload names a nested symbol");
        return table.lookup(symbol.getRootReference());
      });
}

/// The symbol constant naming `function`, which takes no inputs.
static SymbolConstantAttr symbolConstantOf(FuncOp function) {
  return SymbolConstantAttr::get(
      FlatSymbolRefAttr::get(function.getSymNameAttr()),
      function.getFuncTypeGenerator(), {});
}

/// Writes `diag` and its notes, recursively, each on a line of its own
/// after the text already in `os`.
static void appendDiagnostic(llvm::raw_ostream &os, Diagnostic &diag) {
  os << '\n' << diag.getLocation() << ": " << diag.str();
  for (Diagnostic &note : diag.getNotes())
    appendDiagnostic(os, note);
}

FailureOr<TypedAttr>
IREvaluatorContext::evaluateCompileAssemblyAttr(CompileAssemblyAttr attr) {
  Location loc = getRequiredErrorLoc("compile_assembly");
  auto target = dyn_cast<TargetParamAttr>(attr.getTarget());
  if (!target) {
    report("'compile_assembly' target did not narrow to a constant target");
    return failure();
  }
  auto kind = dyn_cast<EmitAsAttr>(attr.getEmissionKind());
  if (!kind) {
    report("'compile_assembly' emission kind did not narrow to an emission "
           "kind");
    return failure();
  }
  auto optionText = dyn_cast<StringAttr>(attr.getEmissionOptions());
  if (!optionText) {
    report("'compile_assembly' emission options did not narrow to a "
           "constant string");
    return failure();
  }
  bool propagateError = attr.getPropagateError().getValue();

  // The name's errors belong to the node, whatever the caller collects.
  // The request fails as well: a failure nobody hears of reads as a value
  // not ready yet, and the node would wait for it for ever.
  SmartVariant<ErrorTree, StringAttr> name = evaluateMangledName(
      attr.getFunc(), /*sanitize=*/false, loc, "compile_assembly");
  if (name.is<ErrorTree>()) {
    ImplNodeBase *node = getParentNode();
    if (!node)
      llvm::report_fatal_error("compile_assembly evaluated without a node");
    ErrorTree error = name.take<ErrorTree>();
    ErrorTree requestError = error.copy();
    if (!node->hasError.load())
      node->setToError(std::move(error));
    report(std::move(requestError));
    return failure();
  }
  if (!name.get<StringAttr>())
    return TypedAttr();
  // The name was found, so the function value names a generator.
  SymbolConstantAttr sym = extractSymbolConstantAttr(attr.getFunc());
  auto gen = cast<GeneratorOp>(getGenerator(sym.getSymbol()));

  SmallVector<StringRef> options;
  optionText.getValue().split(options, ',', /*MaxSplit=*/-1,
                              /*KeepEmpty=*/false);

  MLIRContext *ctx = attr.getContext();
  DiagnosticHandler captured(ctx, /*onlyCurrentThread=*/true);
  ErrorOr<CrossDeviceFunction> compiled =
      compileAsm(ctx, gen, sym, name.get<StringAttr>(), target.getTarget(),
                 kind.getValue(), options);
  captured.release();

  Type stringType = StringType::get(ctx);
  Type indexType = IndexType::get(ctx);
  if (compiled) {
    OwningOpRef<FuncOp> writer = std::move(compiled->populateCaptures);
    if (!writer)
      llvm::report_fatal_error("compile_assembly compiled no capture writer");
    SymbolConstantAttr writerSymbol = symbolConstantOf(*writer);
    // The elaborator adopts the writer, or the handle erases it.
    addDeferredFunction(std::move(writer));
    TypedAttr fields[] = {compiled->artefact,
                          IntegerAttr::get(indexType, compiled->numCaptures),
                          writerSymbol};
    return TypedAttr(StructAttr::get(fields));
  }

  if (!propagateError) {
    captured.emitDiagnostics(
        [&](Diagnostic &diag) { ctx->getDiagEngine().emit(std::move(diag)); });
    report(compiled.getError());
    return failure();
  }
  std::string text = compiled.getError();
  llvm::raw_string_ostream os(text);
  captured.emitDiagnostics(
      [&](Diagnostic &diag) { appendDiagnostic(os, diag); });
  TypedAttr fields[] = {StringAttr::get(text, stringType),
                        IntegerAttr::get(indexType, -1),
                        UninitMemAttr::get(getOffloadLaunchType(ctx))};
  return TypedAttr(StructAttr::get(fields));
}

FailureOr<TypedAttr> IREvaluatorContext::evaluateCompileOffloadClosureAttr(
    CompileOffloadClosureAttr attr) {
  Location loc = getRequiredErrorLoc("compile_offload_closure");
  SmartVariant<ErrorTree, OffloadFunc> resolved =
      resolveOffloadFunction(attr.getFunc(), loc, [&](SymbolRefAttr symbol) {
        return getGenerator(symbol);
      });
  if (resolved.is<ErrorTree>()) {
    report(resolved.take<ErrorTree>());
    return failure();
  }
  SymbolConstantAttr sym = resolved.get<OffloadFunc>().symbol;
  GeneratorOp gen = resolved.get<OffloadFunc>().generator;

  if (std::optional<SmartVariant<ErrorTree, SymbolConstantAttr>> callee =
          resolveTransparentThunkCallee(gen, sym, loc)) {
    if (callee->is<ErrorTree>()) {
      report(callee->take<ErrorTree>());
      return failure();
    }
    SymbolConstantAttr target = callee->get<SymbolConstantAttr>();
    if (!target)
      return TypedAttr();
    if (auto calleeGen =
            dyn_cast_or_null<GeneratorOp>(getGenerator(target.getSymbol()))) {
      sym = target;
      gen = calleeGen;
    }
  }

  // The body comes from the offload compilation, which knows the captures.
  std::string name = mangleParameterValues(
      cast<GeneratorOpInterface>(gen.getOperation()), sym.getParamValues());
  name += "_populate_captures";
  OpBuilder builder(context);
  OwningOpRef<FuncOp> writer = FuncOp::create(
      builder, DebugInfo::stripDebugScopesRecursively(loc),
      builder.getStringAttr(name), getOffloadLaunchType(context).getBody(),
      InlineLevel::AlwaysInline, ExportKind::not_exported,
      /*external=*/false, /*convergent=*/false, LinkageNameAttr(),
      /*decorators=*/{});
  SymbolConstantAttr writerSymbol = symbolConstantOf(*writer);
  addDeferredFunction(std::move(writer));
  return TypedAttr(writerSymbol);
}

} // namespace Q::BROX
