//===- ModuleSplitting.cpp - What the splitters share ---------------------===//
//
// The module holder, the string table, the one serialisation of a module
// for all its splits and the rebuilding of one split from it.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/ModuleSplitting.h"

#include "llvm/ADT/BitVector.h"
#include "llvm/Bitcode/BitcodeReader.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/Support/Error.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

using namespace Q;
using namespace Q::BROX;

LLVMModuleAndContext::LLVMModuleAndContext()
    : context(std::make_unique<llvm::LLVMContext>()) {}

LLVMModuleAndContext::LLVMModuleAndContext(
    std::unique_ptr<llvm::LLVMContext> context,
    std::unique_ptr<llvm::Module> module)
    : context(std::move(context)), module(std::move(module)) {}

LLVMModuleAndContext &
LLVMModuleAndContext::operator=(LLVMModuleAndContext &&other) noexcept {
  if (this == &other)
    return *this;
  // The old module must go while its context still exists.
  module.reset();
  definedElsewhere = std::move(other.definedElsewhere);
  context = std::move(other.context);
  module = std::move(other.module);
  return *this;
}

LLVMModuleAndContext::~LLVMModuleAndContext() = default;

ErrorOrSuccess LLVMModuleAndContext::create(
    llvm::function_ref<
        ErrorOr<std::unique_ptr<llvm::Module>>(llvm::LLVMContext &)>
        factory) {
  assert(!module && "already have a module");
  assert(context && "a holder needs a context to create a module in");
  ErrorOr<std::unique_ptr<llvm::Module>> made = factory(*context);
  if (!made)
    return made.takeError();
  module = std::move(*made);
  return SuccessType();
}

void LLVMModuleAndContext::reset() {
  module.reset();
  context.reset();
}

void StringConstantTable::recordIfStringConstant(
    unsigned idx, const llvm::GlobalValue &value) {
  auto *global = llvm::dyn_cast<llvm::GlobalVariable>(&value);
  if (!global || !global->isConstant() || !global->hasInternalLinkage() ||
      !global->hasInitializer())
    return;
  auto *data =
      llvm::dyn_cast<llvm::ConstantDataArray>(global->getInitializer());
  if (!data || !data->getElementType()->isIntegerTy(8) || !data->isCString())
    return;
  entries.push_back({idx, const_cast<llvm::GlobalVariable *>(global),
                     data->getRawDataValues()});
}

llvm::Module &
StringConstantTable::externalizeStrings(LLVMModuleAndContext &&input) {
  module = std::move(input);
  for (Entry &entry : entries)
    entry.global->setInitializer(llvm::Constant::getNullValue(
        entry.global->getInitializer()->getType()));
  return *module;
}

const StringConstantTable::Entry *
StringConstantTable::lookup(unsigned idx) const {
  auto it = llvm::partition_point(
      entries, [&](const Entry &entry) { return entry.idx < idx; });
  return it != entries.end() && it->idx == idx ? &*it : nullptr;
}

LLVMSplitFactory Q::BROX::forwardModule(LLVMModuleAndContext &&module) {
  return [module = std::move(module)]() mutable { return std::move(module); };
}

bool Q::BROX::mustForwardWhole(const llvm::Module &module) {
  return !module.alias_empty() || !module.ifunc_empty() ||
         !module.getModuleInlineAsm().empty();
}

bool Q::BROX::gainsNothingFromUnoptimisedSplits(const llvm::Module &module) {
  uint64_t total = 0;
  uint64_t largest = 0;
  for (const llvm::Function &function : module) {
    uint64_t count = function.getInstructionCount();
    total += count;
    largest = std::max(largest, count);
  }
  return total < kMinInstructionsForUnoptimisedSplits || 2 * largest >= total;
}

RCRef<Buffer> Q::BROX::serializeForSplits(LLVMModuleAndContext &&module,
                                          StringConstantTable &table) {
  RCRef<WriteableBuffer> buffer = RCRef<WriteableBuffer>::create();
  llvm::WriteBitcodeToFile(table.externalizeStrings(std::move(module)),
                           *buffer);
  return buffer;
}

LLVMSplitFactory Q::BROX::makeSplitFactory(LLVMSplitSet set,
                                           RCRef<Buffer> bitcode,
                                           RCRef<StringConstantTable> table) {
  return [set = std::move(set), bitcode = std::move(bitcode),
          table = std::move(table)]() mutable {
    assert(bitcode && "a split factory is called once");
    LLVMModuleAndContext split =
        readAndMaterializeDependencies(std::move(bitcode), set, *table);
    return split;
  };
}

LLVMModuleAndContext
Q::BROX::readAndMaterializeDependencies(RCRef<Buffer> bitcode,
                                        const LLVMSplitSet &set,
                                        const StringConstantTable &table) {
  LLVMModuleAndContext split;
  ErrorOrSuccess created =
      split.create([&](llvm::LLVMContext &context)
                       -> ErrorOr<std::unique_ptr<llvm::Module>> {
        return llvm::cantFail(llvm::getLazyBitcodeModule(
            llvm::MemoryBufferRef(bitcode->getBuffer(), "<split-module>"),
            context, /*ShouldLazyLoadMetadata=*/false, /*IsImporting=*/false));
      });
  (void)created;
  llvm::Module &module = *split;
  module.setModuleInlineAsm("");

  unsigned count = module.global_size() + module.size();
  llvm::BitVector inSet(count);
  for (const auto &[value, idx] : set)
    if (idx < count)
      inSet.set(idx);

  auto makeDeclaration = [](llvm::GlobalObject &object) {
    object.setComdat(nullptr);
    object.setLinkage(llvm::GlobalValue::ExternalLinkage);
    object.setDSOLocal(false);
  };
  unsigned i = 0;
  for (llvm::GlobalVariable &global : module.globals()) {
    if (inSet.test(i)) {
      llvm::cantFail(global.materialize());
      if (const StringConstantTable::Entry *entry = table.lookup(i))
        global.setInitializer(llvm::ConstantDataArray::getString(
            module.getContext(), entry->bytes, /*AddNull=*/false));
    } else {
      global.setInitializer(nullptr);
      makeDeclaration(global);
    }
    ++i;
  }
  for (llvm::Function &function : module) {
    if (inSet.test(i)) {
      llvm::cantFail(function.materialize());
    } else {
      function.deleteBody();
      makeDeclaration(function);
    }
    ++i;
  }
  llvm::cantFail(module.materializeAll());
  for (llvm::GlobalVariable &global :
       llvm::make_early_inc_range(module.globals()))
    if (global.isDeclaration() && global.use_empty())
      global.eraseFromParent();
  for (llvm::Function &function : llvm::make_early_inc_range(module))
    if (function.isDeclaration() && function.use_empty())
      function.eraseFromParent();
  bitcode = nullptr;
  return split;
}
