//===- CABITestSupport.h - Reading classifications in tests -----*- C++ -*-===//

#ifndef UNITTESTS_DIALECT_BROX_TOLLVM_CABITESTSUPPORT_H
#define UNITTESTS_DIALECT_BROX_TOLLVM_CABITESTSUPPORT_H

#include "Dialect/BROX/ToLLVM/CABIDescription.h"
#include "Dialect/BROX/ToLLVM/CABILowering.h"

#include "llvm/Support/CommandLine.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace Q::Testing {

/// Switches C ABI coercion off through the command line, as a user would,
/// for the lifetime of the object.
class SkipCABICoercion {
public:
  SkipCABICoercion() {
    const char *argv[] = {"kelvo-test", "--skip-c-abi-coercion"};
    llvm::raw_string_ostream errorStream(errors);
    if (!llvm::cl::ParseCommandLineOptions(2, argv, "", &errorStream) &&
        errors.empty())
      errors = "the command line was refused";
  }
  ~SkipCABICoercion() {
    auto &options = llvm::cl::getRegisteredOptions();
    if (auto it = options.find("skip-c-abi-coercion"); it != options.end())
      it->second->reset();
  }

  /// Empty when the command line was accepted.
  std::string errors;
};

} // namespace Q::Testing

#endif // UNITTESTS_DIALECT_BROX_TOLLVM_CABITESTSUPPORT_H
