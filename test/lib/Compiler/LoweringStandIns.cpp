//===- LoweringStandIns.cpp - Pass-through lowering passes ----------------===//

#include "LoweringStandIns.h"

#include "BROX/Compiler/LowerToLLVM.h"

#include "mlir/Pass/Pass.h"

#include <string>
#include <utility>

using namespace Q;
using namespace Q::BROX;

namespace {

// Registers a do-nothing pass under each missing name; the list is empty here, so the loop
// registers nothing. The pass takes its name at run time and reports it as both argument and name.
class StandInPass
    : public mlir::PassWrapper<StandInPass, mlir::OperationPass<>> {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(StandInPass)

  explicit StandInPass(std::string name) : name(std::move(name)) {}
  // MLIR clones passes through the copy constructor, so the name must be copied along with the
  // base.
  StandInPass(const StandInPass &other)
      : mlir::PassWrapper<StandInPass, mlir::OperationPass<>>(other),
        name(other.name) {}

  llvm::StringRef getArgument() const override { return name; }
  llvm::StringRef getName() const override { return name; }
  void runOnOperation() override {}

private:
  std::string name;
};

} // namespace

llvm::ArrayRef<llvm::StringRef> LoweringTesting::missingLoweringPassNames() {
  return {};
}

void LoweringTesting::registerLoweringStandIns() {
  // The creator outlives this loop, so it captures its own string instead of a StringRef.
  for (llvm::StringRef name : missingLoweringPassNames())
    registerLoweringPass(name, [name = name.str()](const LowerToLLVMOptions &) {
      return std::make_unique<StandInPass>(name);
    });
}
