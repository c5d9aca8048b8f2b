//===- LoweringStandIns.cpp - Pass-through lowering passes ----------------===//

#include "LoweringStandIns.h"

#include "BROX/Compiler/LowerToLLVM.h"

#include "mlir/Pass/Pass.h"

#include <mutex>

using namespace Q;
using namespace Q::BROX;

namespace {

class StandInPass
    : public mlir::PassWrapper<StandInPass, mlir::OperationPass<>> {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(StandInPass)

  explicit StandInPass(std::string name) : name(std::move(name)) {}
  StandInPass(const StandInPass &other)
      : mlir::PassWrapper<StandInPass, mlir::OperationPass<>>(other),
        name(other.name) {}

  llvm::StringRef getArgument() const override { return name; }
  llvm::StringRef getName() const override { return name; }
  void runOnOperation() override {}

private:
  std::string name;
};

std::mutex namesMutex;
std::pair<std::string, std::string> names;

} // namespace

void LoweringTesting::registerLoweringStandIns() {
  for (llvm::StringRef name : getLoweringPassNames())
    registerLoweringPass(
        name, [name = name.str()](const LowerToLLVMOptions &options) {
          if (name == "lower-brox-to-llvm") {
            std::lock_guard<std::mutex> lock(namesMutex);
            names = {options.globalCtorFnName, options.globalDtorFnName};
          }
          return std::make_unique<StandInPass>(name);
        });
}

std::pair<std::string, std::string> LoweringTesting::lastGlobalFunctionNames() {
  std::lock_guard<std::mutex> lock(namesMutex);
  return names;
}
