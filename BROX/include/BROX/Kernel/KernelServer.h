//===- KernelServer.h - The kernel's sockets and message dates --*- C++ -*-===//
//
// xeus's server whose shell runs on the kernel's main thread and whose
// control channel has a thread of its own, so that interrupts and other
// control requests are answered while a cell runs. Every message leaves
// with the time it is sent as its date, in UTC with microseconds. Any thread
// may publish outside the requests.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_KERNEL_KERNELSERVER_H
#define BROX_KERNEL_KERNELSERVER_H

#include "xeus/xeus_context.hpp"
#include "xeus/xkernel_configuration.hpp"
#include "xeus/xserver.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace kelvo::kernel {

/// The server `xeus::xkernel` builds from its builder function.
std::unique_ptr<xeus::xserver>
makeKernelServer(xeus::xcontext &context,
                 const xeus::xconfiguration &configuration,
                 nl::json::error_handler_t errorHandler);

/// Publishes a message of `type` with `content` on IOPub from any thread, as
/// the answer to the request whose header is `parent`, unless the server is
/// stopping. False when the process has no server.
bool publishOutsideRequests(const std::string &type, nl::json content,
                            nl::json parent);

/// `time` as a message date: "YYYY-MM-DDTHH:MM:SS.ffffffZ", in UTC.
std::string messageDate(std::chrono::system_clock::time_point time);

} // namespace kelvo::kernel

#endif // BROX_KERNEL_KERNELSERVER_H
