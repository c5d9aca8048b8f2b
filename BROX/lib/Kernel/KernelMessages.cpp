//===- KernelMessages.cpp - The kernel's message contents -----------------===//

#include "BROX/Kernel/KernelMessages.h"

#include "BROX/CellParser/CellCursor.h"
#include "Config/Version.h"

#include "llvm/Support/JSON.h"

#include "xeus/xhelper.hpp"

using namespace kelvo;
using namespace kelvo::kernel;

namespace {

nl::json textList(const std::vector<std::string> &texts) {
  nl::json list = nl::json::array();
  for (const std::string &text : texts)
    list.push_back(text);
  return list;
}

} // namespace

std::string kernel::validUTF8(llvm::StringRef text) {
  if (llvm::json::isUTF8(text))
    return text.str();
  return llvm::json::fixUTF8(text);
}

size_t kernel::unfinishedUTF8Tail(llvm::StringRef bytes) {
  size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = bytes[n - back];
    if ((c & 0xC0) == 0x80)
      continue; // a continuation byte: look further back
    size_t length = (c & 0xE0) == 0xC0   ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 1;
    return length > back ? back : 0;
  }
  return 0;
}

llvm::StringRef kernel::completionType(uint32_t kind) {
  switch (kind) {
  case 1:
    return "package";
  case 2:
    return "module";
  case 3:
  case 7:
    return "class";
  case 4:
    return "function";
  case 5:
    return "property";
  case 6:
    return "instance";
  default:
    return "unknown";
  }
}

nl::json kernel::displayData(const DisplayEvent &event) {
  nl::json data = nl::json::object();
  for (const MimeData &item : event.items)
    data[validUTF8(item.mimeType)] = validUTF8(item.data);
  return data;
}

ExecuteAnswer
kernel::answerExecution(const Q::ErrorOr<ExecutionResult> &outcome) {
  ExecuteAnswer answer;
  // Built here rather than by xeus::create_error_reply, which puts the
  // name where the value belongs and the other way round.
  auto finishWithError = [&answer] {
    answer.publishesError = true;
    answer.reply = {{"status", "error"},
                    {"ename", answer.ename},
                    {"evalue", answer.evalue},
                    {"traceback", textList(answer.traceback)}};
  };

  if (!outcome) {
    answer.ename = "ZarnInfrastructureError";
    answer.evalue = validUTF8(outcome.getError());
    answer.traceback = {answer.evalue};
    finishWithError();
    return answer;
  }

  const ExecutionResult &result = *outcome;
  if (result.runtimeError) {
    for (const Diagnostic &diagnostic : result.diagnostics)
      answer.stderrTexts.push_back(validUTF8(diagnostic.message));
    answer.ename = "ZarnError";
    answer.evalue = validUTF8(result.runtimeError->message);
    answer.traceback = {"ZarnError: " + answer.evalue};
    if (!result.runtimeError->detail.empty())
      answer.traceback.push_back(validUTF8(result.runtimeError->detail));
    finishWithError();
    return answer;
  }

  if (result.success) {
    for (const Diagnostic &diagnostic : result.diagnostics)
      answer.stderrTexts.push_back(validUTF8(diagnostic.message));
    answer.reply =
        xeus::create_successful_reply(nl::json::array(), nl::json::object());
    return answer;
  }

  answer.ename = "ZarnError";
  for (const Diagnostic &diagnostic : result.diagnostics) {
    answer.traceback.push_back(validUTF8(diagnostic.message));
    answer.evalue += answer.traceback.back();
  }
  finishWithError();
  return answer;
}

nl::json kernel::completeReply(llvm::StringRef code,
                               const CompletionResult &result) {
  int64_t start = byteOffsetToCodePoint(code, result.cursorStart);
  int64_t end = byteOffsetToCodePoint(code, result.cursorEnd);
  nl::json matches = nl::json::array();
  nl::json types = nl::json::array();
  for (const CompletionItem &item : result.items) {
    std::string text = validUTF8(item.text);
    matches.push_back(text);
    types.push_back({{"start", start},
                     {"end", end},
                     {"text", text},
                     {"type", completionType(item.kind).str()},
                     {"signature", validUTF8(item.signature)}});
  }
  nl::json metadata = {{"_jupyter_types_experimental", std::move(types)}};
  return xeus::create_complete_reply(matches, static_cast<int>(start),
                                     static_cast<int>(end), metadata);
}

nl::json kernel::inspectReply(const InspectionResult &result) {
  if (!result.found)
    return xeus::create_inspect_reply(false, nl::json::object(),
                                      nl::json::object());
  nl::json data = {{"text/markdown", validUTF8(result.markdown)}};
  return xeus::create_inspect_reply(true, data, nl::json::object());
}

nl::json kernel::isCompleteReply(const CompletenessResult &result) {
  switch (result.status) {
  case CompletenessStatus::Complete:
    return xeus::create_is_complete_reply("complete", "");
  case CompletenessStatus::Incomplete:
    return xeus::create_is_complete_reply("incomplete",
                                          validUTF8(result.indent));
  case CompletenessStatus::Invalid:
    return xeus::create_is_complete_reply("invalid", "");
  }
  return xeus::create_is_complete_reply("unknown", "");
}

nl::json kernel::kernelInfoReply() {
  return xeus::create_info_reply(
      /*protocol_version=*/"", /*implementation=*/"kelvo",
      /*implementation_version=*/Q::getProgramVersionString(),
      /*language_name=*/"zarn", /*language_version=*/"nightly",
      /*language_mimetype=*/"text/x-zarn",
      /*language_file_extension=*/".zarn", /*pygments_lexer=*/"zarn",
      /*language_codemirror_mode=*/"text/x-zarn",
      /*language_nbconvert_exporter=*/"",
      /*banner=*/"kelvo ORC Zarn kernel", /*debugger=*/false,
      /*help_links=*/nl::json::array());
}
