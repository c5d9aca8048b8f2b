//===- StreamAsmPrinter.h - Printing into a plain stream --------*- C++ -*-===//
//
// An attribute and type printer with no module-printing state behind it: no
// aliases, value names, resource section or indentation. Code that turns one
// attribute or type into text with its own custom printer wraps its stream
// in one of these for that single job.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_STREAMASMPRINTER_H
#define SUPPORT_QDIALECT_STREAMASMPRINTER_H

#include "mlir/IR/AsmState.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/raw_ostream.h"

#include <memory>

namespace Q {

class StreamAsmPrinter : public mlir::AsmPrinter {
public:
  /// The stream is neither owned nor flushed.
  explicit StreamAsmPrinter(llvm::raw_ostream &stream);
  ~StreamAsmPrinter() override;

  llvm::raw_ostream &getStream() const override { return stream; }

  // Without a full printer behind the base, layout requests are plain text:
  // a newline is a line break and indentation is ignored.
  void printNewline() override;
  void increaseIndent() override {}
  void decreaseIndent() override {}

  /// Text that reads back to the same bits: the short exponent form when it
  /// round-trips, else the shortest form with a point, else the bit pattern.
  void printFloat(const llvm::APFloat &value) override;

  void printType(mlir::Type type) override;
  void printAttribute(mlir::Attribute attribute) override;
  void printAttributeWithoutType(mlir::Attribute attribute) override;
  void printNamedAttribute(mlir::NamedAttribute attribute) override;

  /// There are no aliases, so callers always print in full.
  mlir::LogicalResult printAlias(mlir::Attribute) override {
    return mlir::failure();
  }
  mlir::LogicalResult printAlias(mlir::Type) override {
    return mlir::failure();
  }

  /// Bare when `keyword` is an identifier, else as `printString` writes it.
  void printKeywordOrString(llvm::StringRef keyword) override;
  /// Quoted, with LLVM's escapes.
  void printString(llvm::StringRef string) override;
  void printSymbolName(llvm::StringRef symbolRef) override;
  /// The resource's key alone; no resource section collects it.
  void
  printResourceHandle(const mlir::AsmDialectResourceHandle &resource) override;

protected:
  mlir::LogicalResult pushCyclicPrinting(const void *opaquePointer) override;
  void popCyclicPrinting() override;

private:
  /// The state MLIR's printer writes types and attributes with, built on
  /// first use and kept: building one gathers and sorts the interfaces of
  /// every loaded dialect, which costs more than printing most types.
  mlir::AsmState &getState(mlir::MLIRContext *context);

  llvm::raw_ostream &stream;
  std::unique_ptr<mlir::AsmState> state;
  mlir::MLIRContext *stateContext = nullptr;
  /// Mutable attributes and types being printed, outermost first, so that a
  /// cyclic one prints its reference instead of recursing forever.
  llvm::SmallVector<const void *, 4> cyclicPrintingStack;
};

} // namespace Q

#endif // SUPPORT_QDIALECT_STREAMASMPRINTER_H
