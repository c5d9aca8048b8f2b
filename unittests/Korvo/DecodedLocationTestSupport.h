//===- DecodedLocationTestSupport.h - Checks of decoded locations -*- C++
//-*-===//

#ifndef UNITTESTS_KORVO_DECODEDLOCATIONTESTSUPPORT_H
#define UNITTESTS_KORVO_DECODEDLOCATIONTESTSUPPORT_H

#include "Korvo/Runtime/EncodedDiagnostic.h"

#include "llvm/ADT/StringRef.h"

#include "gtest/gtest.h"

namespace Q::Korvo {

inline void expectDecoded(const DecodedLocation &decoded,
                          llvm::StringRef filename, int32_t line,
                          int32_t column) {
  EXPECT_EQ(decoded.filename, filename);
  EXPECT_EQ(decoded.line, line);
  EXPECT_EQ(decoded.column, column);
}

} // namespace Q::Korvo

#endif // UNITTESTS_KORVO_DECODEDLOCATIONTESTSUPPORT_H
