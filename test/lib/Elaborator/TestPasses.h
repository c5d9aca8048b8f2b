//===- TestPasses.h - The elaborator's test passes --------------*- C++ -*-===//
//
// Registration of the zarn-opt passes that the elaborator's lit tests run.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_ELABORATOR_TESTPASSES_H
#define TEST_LIB_ELABORATOR_TESTPASSES_H

namespace Q::BROX::Testing {

/// "brox-test-print-pipelines": prints the textual form of one of the
/// compiler's pipelines, built for an optimisation and a debug level.
void registerTestPrintPipelinesPass();
/// "brox-test-offload-results": elaborate-generators with an offload
/// compiler that answers from the table of its "results" option and a
/// cross-device compiler that answers from "asm-result" or "asm-fail".
void registerTestOffloadResultsPass();

} // namespace Q::BROX::Testing

#endif // TEST_LIB_ELABORATOR_TESTPASSES_H
