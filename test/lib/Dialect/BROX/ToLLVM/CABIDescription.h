//===- CABIDescription.h - C ABI classifications as text --------*- C++ -*-===//
//
// The text by which the tests of the C ABI classifiers, unit tests and lit
// tests alike, state the classification they expect.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_DIALECT_BROX_TOLLVM_CABIDESCRIPTION_H
#define TEST_LIB_DIALECT_BROX_TOLLVM_CABIDESCRIPTION_H

#include "Dialect/BROX/ToLLVM/CABILowering.h"

#include "llvm/Support/raw_ostream.h"

#include <string>
#include <vector>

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

/// The descriptions of the arguments, in order.
inline std::vector<std::string>
describe(const BROX::SignatureClassification &signature) {
  std::vector<std::string> result;
  for (const BROX::CoercionInfo &info : signature.argClass)
    result.push_back(describe(info));
  return result;
}

} // namespace Q::Testing

#endif // TEST_LIB_DIALECT_BROX_TOLLVM_CABIDESCRIPTION_H
