//===- InstanceSteps.cpp - Steps of making a generator's instance ---------===//

#include "BROX/Elaborator/InstanceSteps.h"

#include "BROX/TransformUtils/Mangling.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

void Q::BROX::collectOpsToProcess(Region &region,
                                  const ParameterUseDefGraph &uses,
                                  SmallVectorImpl<Operation *> &ops) {
  ArrayRef<StringAttr> ordered = uses.getOrderedParams();
  ops.reserve(ops.size() + ordered.size() + uses.getParamOps().size());
  const ParameterUseDefGraph::DefinitionMap &defs = uses.getDefinitions();
  llvm::SetVector<Operation *, SmallVector<Operation *, 8>> collected;
  for (StringAttr name : llvm::reverse(ordered)) {
    auto it = defs.find(name);
    if (it == defs.end())
      llvm::report_fatal_error("it != uses.defs.end()");
    Operation *op = it->second.op;
    if (op && op != region.getParentOp())
      collected.insert(op);
  }
  ops.append(collected.begin(), collected.end());
}

void Q::BROX::updateInstanceSubprogram(FuncOp instance,
                                       ArrayRef<TypedAttr> paramValues) {
  DebugInfo::DISubprogramAttr subprogram =
      DebugInfo::extractScope(instance.getOperation());
  if (!subprogram)
    return;
  MLIRContext *context = instance.getContext();
  DebugInfo::SourceNameAttr sourceName;
  if (DebugInfo::SourceNameAttr old = subprogram.getSourceName()) {
    SmallVector<StringAttr> printed;
    printed.reserve(paramValues.size());
    for (TypedAttr value : paramValues) {
      std::string text;
      llvm::raw_string_ostream os(text);
      prettyPrintParameter(value, os);
      printed.push_back(StringAttr::get(context, text));
    }
    sourceName = DebugInfo::SourceNameAttr::get(
        old.getName(), old.getParamTypes(), old.getArgTypes(), printed,
        old.getParent(), old.getKind(), old.getDecorators());
  }
  StringRef name = instance.getSymName();
  constexpr StringRef kConcreteSuffix = "_concrete";
  if (paramValues.empty())
    name.consume_back(kConcreteSuffix);
  DebugInfo::updateSubprogram(instance.getOperation(),
                              StringAttr::get(context, name), sourceName);
}
