//===- KernelMessages.h - The kernel's message contents ---------*- C++ -*-===//
//
// The pieces of the notebook kernel that need no sockets: the contents of
// the messages and replies built from the session's answers, with the
// protocol's code-point cursors in place of the session's byte offsets.
// Every text put into a message is made valid UTF-8 first: the server
// serialises strictly and would throw on a bad byte.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_KERNEL_KERNELMESSAGES_H
#define BROX_KERNEL_KERNELMESSAGES_H

#include "BROX/Interactive/InteractiveSession.h"
#include "BROX/Session/SessionOptions.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include "nlohmann/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::kernel {

/// `text` with every byte that is not part of a valid UTF-8 sequence
/// replaced by U+FFFD.
std::string validUTF8(llvm::StringRef text);

/// How many bytes at the end of `bytes` begin a UTF-8 sequence that bytes
/// still to come may complete: text split there would otherwise become
/// replacement characters.
size_t unfinishedUTF8Tail(llvm::StringRef bytes);

/// The protocol's "type" of a completion item of the tooling layer's
/// `kind`; "unknown" for a kind it does not know.
llvm::StringRef completionType(uint32_t kind);

/// The "data" of a display event: MIME type to data as a JSON string, a
/// repeated type keeping its last data.
nlohmann::json displayData(const DisplayEvent &event);

/// What an execute request publishes and replies.
struct ExecuteAnswer {
  /// Texts published as "stderr" stream messages, in order, before the
  /// error message.
  std::vector<std::string> stderrTexts;
  /// Whether an error message is published; it carries the fields below,
  /// which the error reply carries too.
  bool publishesError = false;
  std::string ename;
  std::string evalue;
  std::vector<std::string> traceback;
  /// The reply content.
  nlohmann::json reply;
};

/// The answer to a cell's outcome: an error of the session (the session
/// itself failed), a runtime error the cell reported, a clean run, or a
/// cell that did not compile.
ExecuteAnswer answerExecution(const Q::ErrorOr<ExecutionResult> &outcome);

/// The complete reply to a completion of `code`, the result's byte range
/// converted to code points.
nlohmann::json completeReply(llvm::StringRef code,
                             const CompletionResult &result);

/// The inspect reply: the markdown as "text/markdown" when found.
nlohmann::json inspectReply(const InspectionResult &result);

/// The is-complete reply, the indent only for an incomplete cell.
nlohmann::json isCompleteReply(const CompletenessResult &result);

/// The kernel-info reply; the protocol version is left to the framework.
nlohmann::json kernelInfoReply();

/// Why `bytes`, one part of a message off the wire, is not the JSON object
/// the protocol sends there, as the end of a sentence about it ("is not
/// UTF-8: byte 3 is not part of a character"): not UTF-8, not JSON, or
/// JSON of another kind. Nothing when it is one.
std::optional<std::string> jsonObjectProblem(llvm::StringRef bytes);

/// Which field of the content of a request of `type` has a kind the
/// protocol does not give it there (a text for a number, say), or that
/// the content is no object. Nothing when every field it knows fits.
std::optional<std::string> requestFieldProblem(llvm::StringRef type,
                                               const nlohmann::json &content);

/// The error reply to a request of `type` that could not be read, `why`
/// saying what is wrong with it.
nlohmann::json unreadableRequestReply(llvm::StringRef type,
                                      llvm::StringRef why);

/// Whether the kernel answers requests of `type` (those of the protocol
/// but the debugger's, which it has none of).
bool servedRequest(llvm::StringRef type);

/// The error reply to a request of a `type` the kernel does not serve.
nlohmann::json unservedRequestReply(llvm::StringRef type);

} // namespace kelvo::kernel

#endif // BROX_KERNEL_KERNELMESSAGES_H
