//===- ParametricSlotLayout.cpp - Value slots of walked functions ---------===//
//
// A region is laid out when a run first enters it, so that a call runs
// through only the regions it takes: every value of the region gets a slot
// before any operand is resolved, as an operand may come from a later block.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/ParametricSlotLayout.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q;
using namespace Q::detail;

/// Whether the interpreter may run `op` as `control` says instead of its
/// hook: the parametric hook must do the same, and the operation must have
/// the shape the interpreter reads. The interpreter checks what the run
/// decides (values, counts that a folder may change) at every step.
static bool fitsControl(mlir::Operation &op,
                        const OpBytecodeGenerator &generator,
                        const BytecodeControl &control, uint32_t parentRecord) {
  if (!generator.parametric_interpret || generator.parametric_compile)
    return false;
  // A call's parametric hook does more than its concrete one, and says so.
  if (control.kind == BytecodeControl::Kind::DirectCall)
    return control.unboundCallee != nullptr;
  if (!control.sameWhenParametric)
    return false;
  switch (control.kind) {
  case BytecodeControl::Kind::None:
    return false;
  case BytecodeControl::Kind::Branch:
    return control.condition && op.getNumOperands() == 1 &&
           op.getNumRegions() == 2;
  case BytecodeControl::Kind::YieldToParent:
    return parentRecord != ParametricSlotLayout::kNoSlot;
  case BytecodeControl::Kind::Return:
    return true;
  case BytecodeControl::Kind::DirectCall:
    llvm_unreachable("calls are decided above");
  case BytecodeControl::Kind::RememberedConversion:
    return false;
  }
  llvm_unreachable("unknown bytecode control");
}

std::optional<ParametricRegionEntry>
ParametricSlotLayout::enterRegion(mlir::Region &region) {
  for (const auto &[known, entry] : recent)
    if (known == &region)
      return entry;
  auto found = regions.find(&region);
  if (found == regions.end()) {
    if (region.empty())
      return std::nullopt;
    layOutRegion(region);
    found = regions.find(&region);
  }
  recent[nextRecent] = {&region, found->second};
  nextRecent = (nextRecent + 1) % recent.size();
  return found->second;
}

uint32_t ParametricSlotLayout::getRecordIndex(mlir::Operation *op) {
  if (auto found = recordOf.find(op); found != recordOf.end())
    return found->second;
  mlir::Region *region = op->getParentRegion();
  if (!region)
    return kNoSlot;
  // An operation missing from a region already laid out was added to it
  // since; laying the region out again gives every value a fresh slot.
  layOutRegion(*region);
  auto found = recordOf.find(op);
  return found == recordOf.end() ? kNoSlot : found->second;
}

uint32_t ParametricSlotLayout::lookupSlot(mlir::Value value) const {
  if (!value)
    return kNoSlot;
  if (auto result = llvm::dyn_cast<mlir::OpResult>(value)) {
    auto found = recordOf.find(result.getOwner());
    if (found == recordOf.end())
      return kNoSlot;
    return records[found->second].firstResult + result.getResultNumber();
  }
  auto argument = llvm::cast<mlir::BlockArgument>(value);
  auto found = blockArgs.find(argument.getOwner());
  if (found == blockArgs.end())
    return kNoSlot;
  return found->second + argument.getArgNumber();
}

void ParametricSlotLayout::refreshOperands(uint32_t index) {
  ParametricOpRecord &record = records[index];
  // In place while the count holds, so that an operation run on every
  // iteration of a loop does not grow the list.
  if (record.op->getNumOperands() != record.numOperands)
    return resolveOperands(record);
  for (auto [offset, operand] : llvm::enumerate(record.op->getOperands()))
    operandSlots[record.firstOperand + offset] = lookupSlot(operand);
}

void ParametricSlotLayout::resolveOperands(ParametricOpRecord &record) {
  record.firstOperand = static_cast<uint32_t>(operandSlots.size());
  record.numOperands = record.op->getNumOperands();
  for (mlir::Value operand : record.op->getOperands())
    operandSlots.push_back(lookupSlot(operand));
}

void ParametricSlotLayout::layOutRegion(mlir::Region &region) {
  // The regions around this one, up to the function, define values that
  // its operations read; a hook may enter a nested region directly.
  mlir::Operation *parent = region.getParentOp();
  if (parent && parent != function && !recordOf.count(parent) && function &&
      function->isProperAncestor(parent))
    layOutRegion(*parent->getParentRegion());

  uint32_t parentRecord = kNoSlot;
  if (parent)
    if (auto found = recordOf.find(parent); found != recordOf.end())
      parentRecord = found->second;
  size_t first = records.size();
  for (mlir::Block &block : region) {
    blockArgs[&block] = numSlots;
    numSlots += block.getNumArguments();
    auto blockStart = static_cast<uint32_t>(records.size());
    for (mlir::Operation &op : block) {
      recordOf[&op] = static_cast<uint32_t>(records.size());
      OpBytecodeGenerator generator = getBytecodeGenerator(&op);
      bool takesUnboxed = generator.parametric_interpret &&
                          generator.takesUnboxedValues &&
                          !generator.parametric_compile;
      BytecodeControl control = getBytecodeControl(&op);
      if (!fitsControl(op, generator, control, parentRecord))
        control = BytecodeControl();
      // A constant with nothing to rebind gives the same value on every
      // execution.
      mlir::Attribute constant;
      if (generator.constant && generator.constantIsUnbound &&
          !generator.parametric_compile && op.getNumOperands() == 0 &&
          op.getNumResults() == 1)
        constant = generator.constant(&op, nullptr);
      auto index = llvm::dyn_cast_if_present<mlir::IntegerAttr>(constant);
      bool isIndex = index && index.getType().isIndex();
      uint32_t site = kNoSlot;
      if (control.kind == BytecodeControl::Kind::DirectCall) {
        site = static_cast<uint32_t>(callSites.size());
        callSites.emplace_back();
      } else if (control.kind == BytecodeControl::Kind::Branch) {
        site = static_cast<uint32_t>(branchSites.size());
        branchSites.emplace_back();
      }
      bool runsUnboxed = takesUnboxed && generator.unboxedBinary &&
                         op.getNumOperands() == 2 && op.getNumResults() == 1;
      records.push_back({&op, generator, 0, 0, numSlots, blockStart,
                         parentRecord, takesUnboxed, runsUnboxed, control.kind,
                         control.condition, constant,
                         isIndex ? index.getInt() : 0, isIndex,
                         control.unboundCallee, control.scopeTag, site});
      numSlots += op.getNumResults();
    }
  }
  numRecords = static_cast<uint32_t>(records.size());
  for (size_t index = first; index < records.size(); ++index)
    resolveOperands(records[index]);

  mlir::Block &entry = region.front();
  regions[&region] = {blockArgs[&entry], entry.getNumArguments(),
                      static_cast<uint32_t>(first)};
  // A region laid out again has a new entry.
  recent = {};
  ++generation;
}
