//===- TestPasses.h - The hlcf analyses' test passes ------------*- C++ -*-===//
//
// Registration of the zarn-opt passes that print what the structured
// control-flow analyses find.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_DIALECT_HLCF_TESTPASSES_H
#define TEST_LIB_DIALECT_HLCF_TESTPASSES_H

namespace Q::HLCF::Testing {

/// "test-cfg-analysis": prints, for each operation carrying a "tag" string
/// attribute, the predecessors of its points and its successors.
void registerTestCFGAnalysisPass();

} // namespace Q::HLCF::Testing

#endif // TEST_LIB_DIALECT_HLCF_TESTPASSES_H
