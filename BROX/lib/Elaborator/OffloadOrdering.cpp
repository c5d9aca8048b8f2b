//===- OffloadOrdering.cpp - The order offload requests are bundled in ----===//
//
// Elaboration meets `brox.compile_offload` ops in whatever order its worker
// threads happen to run. Bundling them in the order of their instance
// names, then of their printed target and options, keeps kernel ids, and
// the objects built from them, the same on every run.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/OffloadInfo.h"

#include "BROX/TransformUtils/Mangling.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <string>
#include <tuple>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {
struct BundleItem {
  StringAttr name;
  CompileOffloadOp op;
  /// The op's target and options as printed, joined by ';'.
  std::string configuration;
  /// The op's place in the set: equal names and configurations keep the
  /// set's order.
  size_t position;
};
} // namespace

static std::string printConfiguration(CompileOffloadOp op) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << Attribute(op.getTargetType()) << ';' << Attribute(op.getEmissionKind())
     << ';' << Attribute(op.getEmissionOption()) << ';'
     << Attribute(op.getEmissionLinkOption());
  return text;
}

ErrorTreeOrSuccess Q::BROX::sortAndBundleOffloadOps(
    const llvm::SetVector<CompileOffloadOp> &ops, SymbolTable &table,
    llvm::function_ref<ErrorTreeOrSuccess(CompileOffloadOp, StringAttr)>
        bundle) {
  std::vector<BundleItem> items;
  items.reserve(ops.size());
  for (CompileOffloadOp op : ops) {
    SmartVariant<ErrorTree, OffloadFunc> resolved =
        extractOffloadFunc(op, table);
    if (resolved.is<ErrorTree>())
      return resolved.take<ErrorTree>();
    OffloadFunc function = resolved.get<OffloadFunc>();
    std::string name = mangleParameterValues(
        cast<GeneratorOpInterface>(function.generator.getOperation()),
        function.symbol.getParamValues());
    items.push_back({StringAttr::get(op.getContext(), name), op,
                     printConfiguration(op), items.size()});
  }
  llvm::sort(items, [](const BundleItem &lhs, const BundleItem &rhs) {
    return std::make_tuple(lhs.name.getValue(), StringRef(lhs.configuration),
                           lhs.position) <
           std::make_tuple(rhs.name.getValue(), StringRef(rhs.configuration),
                           rhs.position);
  });
  for (BundleItem &item : items) {
    ErrorTreeOrSuccess bundled = bundle(item.op, item.name);
    if (!bundled)
      return bundled;
  }
  return ErrorTreeOrSuccess();
}
