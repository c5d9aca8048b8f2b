//===- KernelMessagesFuzzer.cpp - The kernel's messages from any text -----===//
//
// The input is cut at NUL bytes into texts, which become everything a cell's
// outcome and the editor requests hand to the kernel: the code, completion
// items, markdown, diagnostics, runtime errors and display items, whatever
// their bytes, and the parts of a request off the wire. Every message and
// reply built from them serialises with the server's strict handling of
// invalid UTF-8 (which throws on a bad byte), the completion range stays
// inside the code in code points, and a part is found no JSON object
// exactly when the JSON library cannot read it as one.
//
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/KernelMessages.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

using namespace kelvo;
using kelvo::kernel::ExecuteAnswer;

namespace {

void require(bool condition, const char *message) {
  if (!condition) {
    llvm::errs() << "kernel-messages: " << message << "\n";
    std::abort();
  }
}

/// Serialises as the server does; a throw is a text that was not repaired.
void serialises(const nlohmann::json &value) {
  try {
    (void)value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception &error) {
    llvm::errs() << "kernel-messages: " << error.what() << "\n";
    std::abort();
  }
}

/// The i-th text, cycling, or the empty text when there is none.
std::string text(llvm::ArrayRef<llvm::StringRef> texts, size_t i) {
  return texts.empty() ? std::string() : texts[i % texts.size()].str();
}

size_t codePoints(llvm::StringRef code) {
  size_t count = 0;
  for (unsigned char byte : code)
    count += (byte & 0xC0) != 0x80;
  return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  llvm::StringRef input(reinterpret_cast<const char *>(data), size);
  llvm::SmallVector<llvm::StringRef, 8> texts;
  input.split(texts, '\0');
  std::string code = text(texts, 0);
  uint32_t seed = size ? data[0] : 0;

  CompletionResult completion;
  for (size_t i = 1; i < texts.size() && i < 9; ++i)
    completion.items.push_back({text(texts, i), text(texts, i + 1),
                                seed + uint32_t(i) * 3, text(texts, i + 2)});
  completion.cursorStart = size ? data[size - 1] % (code.size() + 2) : 0;
  completion.cursorEnd =
      completion.cursorStart + (size > 1 ? data[size - 2] % 4 : 0);
  nlohmann::json complete = kernel::completeReply(code, completion);
  serialises(complete);
  int start = complete["cursor_start"], end = complete["cursor_end"];
  require(0 <= start && start <= end && size_t(end) <= codePoints(code),
          "completion range outside the code");

  serialises(kernel::inspectReply({true, text(texts, 1)}));
  serialises(kernel::isCompleteReply(
      {CompletenessStatus::Incomplete, text(texts, 2)}));

  DisplayEvent display;
  display.kind = int32_t(seed % 2);
  for (size_t i = 0; i + 1 < texts.size() && i < 8; i += 2)
    display.items.push_back({text(texts, i), text(texts, i + 1)});
  serialises(kernel::displayData(display));

  ExecutionResult result;
  result.success = seed % 3 == 0;
  for (size_t i = 0; i < texts.size() && i < 4; ++i)
    result.diagnostics.push_back({int32_t(i % 3), text(texts, i)});
  if (seed % 3 == 1)
    result.runtimeError = RuntimeError{text(texts, 1), text(texts, 2)};
  auto answers = [](const Q::ErrorOr<ExecutionResult> &outcome) {
    ExecuteAnswer answer = kernel::answerExecution(outcome);
    serialises(answer.reply);
    serialises(nlohmann::json(answer.stderrTexts));
    serialises(nlohmann::json(answer.traceback));
    serialises(nlohmann::json(answer.ename + answer.evalue));
  };
  answers(Q::ErrorOr<ExecutionResult>(std::move(result)));
  // An error of the session always has a text.
  answers(
      Q::ErrorOr<ExecutionResult>(Q::Error("session: " + llvm::Twine(code))));

  // Each text as one part of a request, the next as its type.
  for (size_t i = 0; i < texts.size() && i < 4; ++i) {
    std::optional<std::string> problem = kernel::jsonObjectProblem(texts[i]);
    nlohmann::json part = nlohmann::json::parse(
        texts[i].begin(), texts[i].end(), nullptr, /*allow_exceptions=*/false);
    require(problem.has_value() != part.is_object(),
            "a part judged against what the JSON library reads");
    std::string type = text(texts, i + 1);
    if (!problem)
      problem = kernel::requestFieldProblem(type, part);
    serialises(kernel::unreadableRequestReply(type, problem.value_or("")));
    serialises(kernel::unservedRequestReply(type));
  }
  return 0;
}
