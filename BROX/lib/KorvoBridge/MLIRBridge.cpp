//===- MLIRBridge.cpp - The process context inside MLIR contexts ----------===//

#include "BROX/KorvoBridge/MLIRBridge.h"

#include "BROX/KorvoBridge/LLVMThreadPool.h"
#include "Dialect/Q/IR/QDialect.h"
#include "Korvo/Runtime/CPUDevice.h"

#include <cassert>
#include <mutex>
#include <utility>

// Carries a reference-counted process context into MLIR contexts by way of an extension to the Q
// dialect. registerContext places the extension in a registry, MLIR runs apply once the dialect is
// loaded, and loadContext loads the dialect if need be and reads the context back from it. On
// request, apply also gives the MLIR context a thread pool that lives in the process context, so
// that MLIR contexts sharing one process context share its threads.
MLIR_DEFINE_EXPLICIT_TYPE_ID(Q::QContextExtension)

namespace Q {

QContextExtension::QContextExtension(RCRef<Context> context,
                                     bool installThreadPool)
    : mlir::DialectExtensionBase(
          llvm::ArrayRef<llvm::StringRef>(QDialect::getDialectNamespace())),
      context(std::move(context)), installThreadPool(installThreadPool) {}

// MLIR clones extensions when one registry is appended to another, so each copy takes its own
// reference to the process context.
QContextExtension::QContextExtension(const QContextExtension &other)
    : mlir::DialectExtensionBase(other), context(other.context.copy()),
      installThreadPool(other.installThreadPool) {}

std::unique_ptr<mlir::DialectExtensionBase> QContextExtension::clone() const {
  return std::make_unique<QContextExtension>(*this);
}

void QContextExtension::apply(
    mlir::MLIRContext *mlirContext,
    llvm::MutableArrayRef<mlir::Dialect *> dialects) const {
  assert(!dialects.empty() && llvm::isa<QDialect>(dialects.front()) &&
         "the context extension applies to the Q dialect");
  llvm::cast<QDialect>(dialects.front())->setProcessContext(context.copy());

  // MLIR accepts an external pool only while its multithreading is off, so a context that already
  // runs threads keeps the pool it has.
  if (!installThreadPool || mlirContext->isMultithreadingEnabled())
    return;
  assert(context && "a thread pool needs a process context");

  // MLIR contexts on several threads may load `Q` at once; they must all
  // find the one adapter of the process context.
  static std::mutex adapterCreationMutex;
  std::lock_guard<std::mutex> lock(adapterCreationMutex);
  auto *pool = context->get<Korvo::LLVMThreadPool>();
  if (!pool) {
    auto *device = context->get<Korvo::CPUDevice>();
    // Without a CPU device the MLIR context simply stays single-threaded.
    if (!device)
      return;
    pool = &context->emplace<Korvo::LLVMThreadPool>(*device);
  }
  // MLIR does not take ownership: the pool belongs to the process context and must outlive its use
  // here.
  mlirContext->setThreadPool(*pool);
}

void registerContext(mlir::DialectRegistry &registry,
                     const RCRef<Context> &context, bool installThreadPool) {
  registry.addExtension(
      mlir::TypeID::get<QContextExtension>(),
      std::make_unique<QContextExtension>(context.copy(), installThreadPool));
}

void registerContext(mlir::MLIRContext &mlirContext,
                     const RCRef<Context> &context, bool installThreadPool) {
  mlir::DialectRegistry registry;
  registerContext(registry, context, installThreadPool);
  // Appending also applies the extension to a Q dialect that is already loaded, and the clones it
  // makes let the local registry go.
  mlirContext.appendDialectRegistry(registry);
}

RCRef<Context> loadContext(mlir::MLIRContext &mlirContext) {
  return mlirContext.getOrLoadDialect<QDialect>()->getProcessContext();
}

} // namespace Q
