//===- ModuleSplitting.h - Cutting an LLVM module for codegen ---*- C++ -*-===//
//
// Code generation of one large module runs in parallel by cutting it into
// splits compiled independently and joined again at machine-code level. A
// splitter compiles nothing: it hands each split to the caller as a factory
// that builds the split module, in a context of its own, when called.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_MODULESPLITTING_H
#define BROX_COMPILER_MODULESPLITTING_H

#include "Support/Buffer.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"
#include "Support/ReferenceCounted.h"

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/IR/GlobalValue.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace llvm {
class GlobalVariable;
} // namespace llvm

namespace Q::BROX {

/// An LLVM module with the context it lives in: the unit in which LLVM IR
/// moves between threads.
class LLVMModuleAndContext {
public:
  LLVMModuleAndContext();
  LLVMModuleAndContext(std::unique_ptr<llvm::LLVMContext> context,
                       std::unique_ptr<llvm::Module> module);
  LLVMModuleAndContext(LLVMModuleAndContext &&other) noexcept = default;
  LLVMModuleAndContext &operator=(LLVMModuleAndContext &&other) noexcept;
  LLVMModuleAndContext(const LLVMModuleAndContext &) = delete;
  LLVMModuleAndContext &operator=(const LLVMModuleAndContext &) = delete;
  ~LLVMModuleAndContext();

  /// Builds the module in this holder's context; the holder must have none.
  ErrorOrSuccess
  create(llvm::function_ref<
         ErrorOr<std::unique_ptr<llvm::Module>>(llvm::LLVMContext &)>
             factory);
  /// Destroys the module, then the context.
  void reset();

  llvm::Module *getModule() const { return module.get(); }
  llvm::LLVMContext *getContext() const { return context.get(); }
  llvm::Module &operator*() const { return *module; }
  llvm::Module *operator->() const { return module.get(); }
  explicit operator bool() const { return module != nullptr; }

  /// Function definitions of this module that another part defines already.
  llvm::StringSet<> &getDefinedElsewhere() { return definedElsewhere; }

private:
  // Declared so that the module goes before its context.
  llvm::StringSet<> definedElsewhere;
  std::unique_ptr<llvm::LLVMContext> context;
  std::unique_ptr<llvm::Module> module;
};

using LLVMSplitFactory = llvm::unique_function<LLVMModuleAndContext()>;

/// Receives each split: its factory (to be called at most once), its index
/// (absent for a module handed over whole) and the first function number of
/// its machine functions.
using LLVMSplitProcessFn = llvm::function_ref<void(
    LLVMSplitFactory factory, std::optional<int64_t> index, unsigned base)>;

/// The values of one split, each with its position in the module: global
/// variables first, then functions, in module order.
using LLVMSplitSet = llvm::MapVector<llvm::GlobalValue *, unsigned>;

/// Keeps the bytes of internal constant C strings out of the serialised
/// module; the splits that define a string get its bytes back.
class StringConstantTable : public ReferenceCounted<StringConstantTable> {
public:
  struct Entry {
    unsigned idx;
    llvm::GlobalVariable *global;
    /// With the terminating NUL; owned by the input module's context.
    llvm::StringRef bytes;
  };

  void recordIfStringConstant(unsigned idx, const llvm::GlobalValue &value);
  /// Takes the module over and zeroes every recorded initialiser.
  llvm::Module &externalizeStrings(LLVMModuleAndContext &&module);
  /// The entry at position `idx`, or null.
  const Entry *lookup(unsigned idx) const;

private:
  std::vector<Entry> entries;
  LLVMModuleAndContext module;
};

/// A factory that returns `module` unchanged.
LLVMSplitFactory forwardModule(LLVMModuleAndContext &&module);

/// Whether a splitter must hand the module over whole: aliases, ifuncs and
/// module-level assembly cannot be divided between splits.
bool mustForwardWhole(const llvm::Module &module);

/// Modules below this many instructions are generated whole without
/// optimisation: their code takes less time than making the splits would.
constexpr uint64_t kMinInstructionsForUnoptimisedSplits = 4096;

/// Whether unoptimised code generation of `module` would end no sooner in
/// splits than whole: the module is smaller than
/// `kMinInstructionsForUnoptimisedSplits`, or one function holds at least
/// half of its instructions. Every split reads the whole module's bitcode
/// and materialises its part; without optimisation that round trip costs
/// about as much as generating the code itself, so splits made beside such
/// a function end no sooner than the function's code would alone.
bool gainsNothingFromUnoptimisedSplits(const llvm::Module &module);

/// Serialises `module`, with its C strings externalised into `table`, once
/// for every split.
RCRef<Buffer> serializeForSplits(LLVMModuleAndContext &&module,
                                 StringConstantTable &table);

/// A factory that rebuilds the split `set` from the serialised module.
LLVMSplitFactory makeSplitFactory(LLVMSplitSet set, RCRef<Buffer> bitcode,
                                  RCRef<StringConstantTable> table);

/// Loads the serialised module lazily and keeps only `set` as definitions:
/// everything else becomes an external declaration, unused ones go.
LLVMModuleAndContext
readAndMaterializeDependencies(RCRef<Buffer> bitcode, const LLVMSplitSet &set,
                               const StringConstantTable &table);

/// One split per group of exported symbols that must stay together, largest
/// first; `processFn` runs on this thread once per split.
void splitPerExported(LLVMModuleAndContext module,
                      LLVMSplitProcessFn processFn);

/// The most splits worth making of one module for code generation: enough
/// for many workers to take several each, and no more, since every split
/// keeps a context and a target machine until the object is printed. Not
/// tied to the number of workers, so that the object is the same on every
/// machine.
constexpr unsigned kMaxCodegenSplits = 64;

/// One split per function that can be compiled on its own; internal values
/// become weak and their former linkage goes into `linkageRecord`.
/// Neighbouring splits are joined into at most `maxSplits` (and never more
/// than 128), of about equal size: every split reads the whole module and
/// costs a context and a target of its own, which a module of many small
/// functions must not pay per function.
void splitPerFunction(
    LLVMModuleAndContext module, LLVMSplitProcessFn processFn,
    llvm::StringMap<llvm::GlobalValue::LinkageTypes> &linkageRecord,
    int64_t splitId, unsigned base,
    std::optional<unsigned> maxSplits = std::nullopt);

} // namespace Q::BROX

#endif // BROX_COMPILER_MODULESPLITTING_H
