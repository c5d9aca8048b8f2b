//===- COOpTextFuzzer.cpp - co operations as text -------------------------===//
//
// The input is an operation's text after "co.", placed in a function body
// beside an async function, with a handle, an integer and two slot pointers
// to use, so that every input reaches the operations' parsers and
// verifiers. What parses and verifies must read back as printed.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/HLCF/HLCFTestContext.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(HLCF::Testing::setUpTestHLCFContext);
  std::string text =
      "brox.func @raising(%a: i32, %e: !brox.pointer<i8> byref_error, "
      "%r: !brox.pointer<i64> byref_result) throws|async -> i1 {\n"
      "%c = \"test.value\"() : () -> i1\n"
      "brox.return %c : i1\n"
      "}\n"
      "test_hlcf.func {\n"
      "%a = \"test.value\"() : () -> i32\n"
      "%e = \"test.value\"() : () -> !brox.pointer<i8>\n"
      "%r = \"test.value\"() : () -> !brox.pointer<i64>\n"
      "%h = \"test.value\"() : () -> !co.routine\n"
      "co." +
      Fuzz::asText(data, size).str() + "\ntest_hlcf.return\n}\n";
  Fuzz::requireModuleTextReadsBack(text, contexts.get());
  return 0;
}
