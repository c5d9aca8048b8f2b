//===- CABITestSupport.h - Reading classifications in tests -----*- C++ -*-===//

#ifndef UNITTESTS_DIALECT_BROX_TOLLVM_CABITESTSUPPORT_H
#define UNITTESTS_DIALECT_BROX_TOLLVM_CABITESTSUPPORT_H

#include "Dialect/BROX/ToLLVM/CABILowering.h"

#include "llvm/Support/CommandLine.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace Q::Testing {

/// "Kind(first,second)" followed by the flags that are set, for example
/// "IntegerPair(i64,i32)", "Indirect indirect byval" or "Indirect sret".
inline std::string describe(const BROX::CoercionInfo &info) {
  static const char *const kinds[] = {"Integer", "SSE",   "IntegerPair",
                                      "SSEPair", "Mixed", "Indirect",
                                      "Identity"};
  std::string text;
  llvm::raw_string_ostream os(text);
  os << kinds[static_cast<unsigned>(info.kind)];
  if (info.coercedType) {
    os << "(" << info.coercedType;
    if (info.coercedSecondType)
      os << "," << info.coercedSecondType;
    os << ")";
  } else if (info.coercedSecondType) {
    os << "(null," << info.coercedSecondType << ")";
  }
  if (info.isIndirect)
    os << " indirect";
  if (info.isByVal)
    os << " byval";
  if (info.isSRet)
    os << " sret";
  return text;
}

inline std::vector<std::string>
describe(const BROX::SignatureClassification &signature) {
  std::vector<std::string> result;
  for (const BROX::CoercionInfo &info : signature.argClass)
    result.push_back(describe(info));
  return result;
}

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
