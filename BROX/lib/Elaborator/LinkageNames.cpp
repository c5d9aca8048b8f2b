//===- LinkageNames.cpp - Final symbol names of concrete functions --------===//
//
// The renaming after elaboration: linkage names become symbol names, GPU
// targets get names their assemblers accept, and function constants follow
// the functions they name.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/LinkageNames.h"

#include "BROX/Support/SymbolSanitizer.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "IR/Support/OpAttributes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/raw_ostream.h"

#include <limits>
#include <string>

using namespace mlir;

namespace Q::BROX {

namespace {

/// The longest name a GPU symbol gets when nothing is appended to it.
constexpr size_t kGPUNameLimit = 32;
/// The companion that writes a function's captured values for offloading.
constexpr llvm::StringLiteral kPopulateCapturesSuffix = "_populate_captures";

} // namespace

bool isGPUTarget(TargetInfoAttr target) {
  return target && target.getTriple().isGPU();
}

StringAttr applyLinkageName(StringAttr name, LinkageNameAttr linkage,
                            bool sanitize, llvm::StringRef mangledName,
                            FunctionType type) {
  BoolAttr mangleFlag = linkage.getMangle();
  bool mangle = mangleFlag && mangleFlag.getValue();
  if (sanitize)
    name = sanitizeSymbolToUnderscores(
        name, mangle ? std::numeric_limits<size_t>::max() : kGPUNameLimit);
  if (!mangle)
    return name;
  std::string printedType;
  llvm::raw_string_ostream(printedType) << type;
  return appendAutoMangledSuffix(name, mangledName, printedType);
}

void renameFunctions(ModuleOp module, bool sanitize, bool &hadError) {
  MLIRContext *context = module.getContext();
  // The module's symbols as they are named during the run.
  llvm::DenseMap<StringAttr, Operation *> symbols;
  for (Operation &op : *module.getBody())
    if (auto name =
            op.getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName()))
      symbols.try_emplace(name, &op);
  // A new name may still be another function's old name until that one is
  // renamed too: an entry goes only with the op it names.
  auto rename = [&](Operation *op, StringAttr oldName, StringAttr newName) {
    if (symbols.lookup(oldName) == op)
      symbols.erase(oldName);
    symbols.try_emplace(newName, op);
    SymbolTable::setSymbolName(op, newName);
  };

  llvm::DenseMap<StringAttr, FuncOp> renamedTo;
  llvm::DenseMap<SymbolRefAttr, StringAttr> symbolMap;
  for (FuncOp func : module.getOps<FuncOp>()) {
    StringAttr oldName = func.getSymNameAttr();
    StringAttr newName;
    if (LinkageNameAttr linkage = func.getLinkageNameAttr()) {
      auto text = dyn_cast<StringAttr>(linkage.getName());
      func.removeLinkageNameAttr();
      if (!text) {
        std::string printedName;
        llvm::raw_string_ostream(printedName) << linkage.getName();
        func.emitError("unable to resolve `linkageName` '")
            << printedName << "' to a string before renaming";
        hadError = true;
        continue;
      }
      // A linkage name is a string value; a symbol name is a plain string.
      newName =
          applyLinkageName(StringAttr::get(context, text.getValue()), linkage,
                           sanitize, oldName.getValue(),
                           func.getFuncTypeGenerator().getBody().getValues());
    }
    if (!newName && sanitize)
      newName = sanitizeSymbolToAlnum(oldName, kGPUNameLimit);
    if (!newName || newName == oldName)
      continue;

    auto [existing, inserted] = renamedTo.try_emplace(newName, func);
    if (!inserted) {
      func.emitError("duplicate functions named ") << newName.getValue();
      emitRemark(existing->second.getLoc(), "existing function here");
      hadError = true;
      continue;
    }
    symbolMap[FlatSymbolRefAttr::get(oldName)] = newName;
    rename(func, oldName, newName);
    DebugInfo::updateSubprogram(func, newName, /*sourceName=*/{});

    if (sanitize)
      continue;
    StringAttr captures =
        StringAttr::get(context, oldName.getValue() + kPopulateCapturesSuffix);
    Operation *companion = symbols.lookup(captures);
    if (!companion)
      continue;
    // The front end makes companions; a module read from text may still
    // hold another symbol under that name.
    if (!isa<FuncOp>(companion)) {
      companion->emitError("'")
          << captures.getValue() << "' must be a brox.func";
      hadError = true;
      continue;
    }
    StringAttr newCaptures =
        StringAttr::get(context, newName.getValue() + kPopulateCapturesSuffix);
    symbolMap[FlatSymbolRefAttr::get(captures)] = newCaptures;
    rename(companion, captures, newCaptures);
  }

  if (symbolMap.empty())
    return;
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](SymbolConstantAttr constant) -> std::optional<Attribute> {
        auto found = symbolMap.find(constant.getSymbol());
        if (found == symbolMap.end())
          return std::nullopt;
        return SymbolConstantAttr::get(FlatSymbolRefAttr::get(found->second),
                                       constant.getType(),
                                       constant.getParamValues());
      });
  // Without rebuilding the dictionary of every op that names none, nor
  // looking again at an op like one that named none. A file range, most
  // ops' own location, names no symbol.
  Q::UnchangedOps unchanged;
  module->walk([&](Operation *op) {
    bool locs = op->getNumRegions() || !isa<FileLineColRange>(op->getLoc());
    Q::replaceElementsIn(replacer, op, /*replaceAttrs=*/true, locs,
                         /*replaceTypes=*/true, &unchanged);
  });
}

} // namespace Q::BROX
