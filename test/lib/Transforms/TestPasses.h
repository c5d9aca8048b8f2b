//===- TestPasses.h - The IR utilities' test passes -------------*- C++ -*-===//
//
// Registration of the zarn-opt passes that the IR utilities' lit tests run.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_TRANSFORMS_TESTPASSES_H
#define TEST_LIB_TRANSFORMS_TESTPASSES_H

namespace Q::BROX::Testing {

/// "brox-test-inline": inlines marked calls.
void registerTestInlinePass();
/// "brox-test-standalone-module": standalone modules and used symbols.
void registerTestSlicingPass();
/// "test-canonicalizer-notes": the canonicalizer's own patterns on the
/// operations marked "test.notes", with a remark for each reason a pattern
/// gives for not applying.
void registerTestCanonicalizerNotesPass();
/// "brox-test-coroutine-frame": the states and frame slots of asynchronous
/// functions as attributes ("cold": of the variant that reads every
/// argument from the frame).
void registerTestCoroutineFramePass();

} // namespace Q::BROX::Testing

#endif // TEST_LIB_TRANSFORMS_TESTPASSES_H
