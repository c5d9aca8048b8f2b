//===- KernelMessages.cpp - The kernel's message contents -----------------===//

#include "BROX/Kernel/KernelMessages.h"

#include "BROX/CellParser/CellCursor.h"
#include "Config/Version.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/JSON.h"

#include "xeus/xhelper.hpp"

#include <array>
#include <utility>

using namespace kelvo;
using namespace kelvo::kernel;

namespace {

// Starting from an explicit array makes an empty list come out as [] and not as null.
nl::json textList(const std::vector<std::string> &texts) {
  nl::json list = nl::json::array();
  for (const std::string &text : texts)
    list.push_back(text);
  return list;
}

} // namespace

// The JSON library throws when it serializes a string that is not UTF-8, so text of unknown origin
// passes through here before it enters a message. Valid text is unchanged; in other text the bad
// sequences become replacement characters.
std::string kernel::validUTF8(llvm::StringRef text) {
  if (llvm::json::isUTF8(text))
    return text.str();
  return llvm::json::fixUTF8(text);
}

// Tells how many bytes at the end start a character whose rest has not arrived, from 0 to 3. For
// bytes 61 E2 82 the loop skips 82, finds E2 at back = 2 with length 3, and returns 2; once AC
// follows, back is 3 and the result is 0.
size_t kernel::unfinishedUTF8Tail(llvm::StringRef bytes) {
  size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = bytes[n - back];
    if ((c & 0xC0) == 0x80)
      continue; // a continuation byte: look further back
    // The high bits of the lead byte give the character's length. ASCII and bytes that can lead
    // nothing count as 1, so they are never reported as unfinished.
    size_t length = (c & 0xE0) == 0xC0   ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 1;
    return length > back ? back : 0;
  }
  // Reached for empty input or when only continuation bytes were seen. Three of them at the end
  // either complete a four-byte character or are malformed, so there is nothing to wait for.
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

// When two items share a MIME type, the later one replaces the earlier.
nl::json kernel::displayData(const DisplayEvent &event) {
  nl::json data = nl::json::object();
  for (const MimeData &item : event.items)
    data[validUTF8(item.mimeType)] = validUTF8(item.data);
  return data;
}

// The cases are tested in order: no result at all, a runtime error, success, and then any other
// failure. A runtime error comes before `success`, so it wins if both are set. Diagnostics go to
// stderr beside a runtime error or a success, but form the traceback of the remaining failure.
ExecuteAnswer
kernel::answerExecution(const Q::ErrorOr<ExecutionResult> &outcome) {
  ExecuteAnswer answer;
  // Built here rather than by xeus::create_error_reply, which puts the
  // name where the value belongs and the other way round.
  auto finishWithError = [&answer] {
    // The reply copies the name, value and traceback as they are now, so each caller fills them in
    // first.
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

  // The messages are joined with no separator. With no diagnostics the value is empty and the
  // traceback is an empty list, yet the reply is still an error.
  answer.ename = "ZarnError";
  for (const Diagnostic &diagnostic : result.diagnostics) {
    answer.traceback.push_back(validUTF8(diagnostic.message));
    answer.evalue += answer.traceback.back();
  }
  finishWithError();
  return answer;
}

// The result has byte offsets, while the protocol counts code points. In "é.a" the "a" starts at
// byte 3 but at code point 2, because "é" takes two bytes.
nl::json kernel::completeReply(llvm::StringRef code,
                               const CompletionResult &result) {
  int64_t start = byteOffsetToCodePoint(code, result.cursorStart);
  int64_t end = byteOffsetToCodePoint(code, result.cursorEnd);
  nl::json matches = nl::json::array();
  nl::json types = nl::json::array();
  for (const CompletionItem &item : result.items) {
    std::string text = validUTF8(item.text);
    matches.push_back(text);
    // All items replace the same range, and `types` is filled in step with `matches`, so the same
    // index means the same item in both.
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

// Only an incomplete cell carries an indent. The switch has no default, which lets a compiler warn
// about a status without a case; the last return covers a value outside the enumeration.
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

namespace {

/// The kind of a JSON value as a message names it.
std::string kindOf(const nl::json &value) {
  switch (value.type()) {
  case nl::json::value_t::object:
    return "an object";
  case nl::json::value_t::array:
    return "a list";
  case nl::json::value_t::string:
    return "a text";
  case nl::json::value_t::boolean:
    return "true or false";
  case nl::json::value_t::null:
    return "null";
  // Signed, unsigned and floating values are separate types in the library but one kind to the
  // reader.
  default:
    return "a number";
  }
}

enum class FieldKind { Text, Number, Boolean, Object };

struct Field {
  const char *name;
  FieldKind kind;
};

// Only the kind is checked, not the range: -1 and 1.5 both pass as a Number.
bool fits(const nl::json &value, FieldKind kind) {
  switch (kind) {
  case FieldKind::Text:
    return value.is_string();
  case FieldKind::Number:
    return value.is_number();
  case FieldKind::Boolean:
    return value.is_boolean();
  case FieldKind::Object:
    return value.is_object();
  }
  return false;
}

llvm::StringRef kindName(FieldKind kind) {
  switch (kind) {
  case FieldKind::Text:
    return "a text";
  case FieldKind::Number:
    return "a number";
  case FieldKind::Boolean:
    return "true or false";
  case FieldKind::Object:
    return "an object";
  }
  return "";
}

using F = FieldKind;
// The request table below refers to these arrays through ArrayRef, which owns nothing, so they
// need static storage.
constexpr Field executeFields[] = {{"code", F::Text},
                                   {"silent", F::Boolean},
                                   {"store_history", F::Boolean},
                                   {"user_expressions", F::Object},
                                   {"allow_stdin", F::Boolean},
                                   {"stop_on_error", F::Boolean}};
constexpr Field completeFields[] = {{"code", F::Text},
                                    {"cursor_pos", F::Number}};
constexpr Field inspectFields[] = {
    {"code", F::Text}, {"cursor_pos", F::Number}, {"detail_level", F::Number}};
constexpr Field isCompleteFields[] = {{"code", F::Text}};
constexpr Field historyFields[] = {
    {"output", F::Boolean}, {"raw", F::Boolean},  {"hist_access_type", F::Text},
    {"session", F::Number}, {"start", F::Number}, {"stop", F::Number},
    {"n", F::Number},       {"pattern", F::Text}, {"unique", F::Boolean}};
constexpr Field commInfoFields[] = {{"target_name", F::Text}};
constexpr Field shutdownFields[] = {{"restart", F::Boolean}};

/// The fields of each request's content that the protocol gives a kind.
constexpr std::pair<const char *, llvm::ArrayRef<Field>> requestFields[] = {
    {"execute_request", executeFields},
    {"complete_request", completeFields},
    {"inspect_request", inspectFields},
    {"is_complete_request", isCompleteFields},
    {"history_request", historyFields},
    {"comm_info_request", commInfoFields},
    {"shutdown_request", shutdownFields}};

} // namespace

// Returns nothing when the bytes are a JSON object, and otherwise a phrase that needs a subject in
// front. UTF-8 is checked first, so a bad byte is reported by its offset from 0 and not as a
// syntax error.
std::optional<std::string> kernel::jsonObjectProblem(llvm::StringRef bytes) {
  size_t offset = 0;
  if (!llvm::json::isUTF8(bytes, &offset))
    return "is not UTF-8: byte " + std::to_string(offset) +
           " is not part of a character";
  nl::json value;
  try {
    value = nl::json::parse(bytes.begin(), bytes.end());
  } catch (const nl::json::parse_error &error) {
    // The library counts the bytes read up to the fault, from one.
    size_t at = error.byte > 0 ? error.byte - 1 : 0;
    // For the text {] the library reports byte 2 and the message says byte 1, counted from 0 like
    // the UTF-8 offset.
    return "is not JSON: it goes wrong at byte " + std::to_string(at);
  } catch (const nl::json::exception &) {
    // The only other fault of reading: a number past a double's range.
    return std::string("is not JSON that can be read: a number in it is too "
                       "large");
  }
  if (!value.is_object())
    return "is " + kindOf(value) + ", not an object";
  return std::nullopt;
}

// Reports the first field, in table order, that has the wrong kind. A type with no table, such as
// "kernel_info_request", only needs its content to be an object.
std::optional<std::string>
kernel::requestFieldProblem(llvm::StringRef type, const nl::json &content) {
  if (!content.is_object())
    return "its content is " + kindOf(content) + ", not an object";
  for (const auto &[name, fields] : requestFields) {
    if (type != name)
      continue;
    for (const Field &field : fields) {
      auto found = content.find(field.name);
      // An absent field is accepted, but null is not absence: "silent": null is reported as null
      // where the protocol has true or false.
      if (found == content.end() || fits(*found, field.kind))
        continue;
      // A Twine only refers to its pieces, among them the temporary string from kindOf, so it has
      // to become a string within this same expression.
      return ("its field '" + llvm::Twine(field.name) + "' is " +
              kindOf(*found) + ", where the protocol has " +
              kindName(field.kind))
          .str();
    }
  }
  return std::nullopt;
}

// The whole text is repaired here, so callers can put a type name or a reason in it as received.
static nl::json invalidRequestReply(const llvm::Twine &text) {
  std::string evalue = validUTF8(text.str());
  return {{"status", "error"},
          {"ename", "InvalidRequest"},
          {"evalue", evalue},
          {"traceback", nl::json::array({evalue})}};
}

nl::json kernel::unreadableRequestReply(llvm::StringRef type,
                                        llvm::StringRef why) {
  return invalidRequestReply("cannot read the '" + type + "' message: " + why);
}

// The match is exact. A new request type needs its name here, and also an entry in `requestFields`
// if its fields are to be checked; "kernel_info_request" and "interrupt_request" have none.
bool kernel::servedRequest(llvm::StringRef type) {
  return llvm::is_contained(
      {"execute_request", "complete_request", "inspect_request",
       "is_complete_request", "history_request", "comm_info_request",
       "kernel_info_request", "shutdown_request", "interrupt_request"},
      type);
}

nl::json kernel::unservedRequestReply(llvm::StringRef type) {
  return invalidRequestReply("the kernel does not serve '" + type +
                             "' messages");
}
