//===- KernelModule.cpp - The notebook kernel as a module kelvo opens -----===//
//
// The notebook kernel needs xeus, ZeroMQ and what they load (TLS, Kerberos,
// libsodium, PGM, NORM), which only `kelvo kernel` uses. They are linked
// into this module rather than into kelvo, so that the loader binds them
// only when kelvo opens the module in kernel mode. Everything else the
// kernel calls is kelvo's own, found in the program when the module opens.
//
//===----------------------------------------------------------------------===//

#include "KelvoModules.h"

#include "BROX/Kernel/NotebookKernel.h"

#include <zmq.h>

#include <dlfcn.h>

extern "C" int kelvo_kernel_main(int argc, char **argv,
                                 kelvo::SessionOptions *options) {
  return kelvo::runKernel(argc, argv, std::move(*options));
}

// A publishing socket of ZeroMQ drops messages silently once a thousand
// wait for a slow subscriber, and so does each hop xeus puts between a
// cell and the client (the in-process link to its publisher thread, the
// IOPub socket): a cell that printed fast lost lines and even the idle
// status after them. xeus makes these sockets where nothing can reach
// them, but it makes them through `zmq_socket`, which this module defines
// ahead of ZeroMQ for everything the module loads: the publish-subscribe
// sockets it returns queue without a bound, as a client's own are
// expected to, so every message is kept until it is sent.
extern "C" void *zmq_socket(void *context, int type) {
  using SocketMaker = void *(*)(void *, int);
  static const SocketMaker make =
      reinterpret_cast<SocketMaker>(::dlsym(RTLD_NEXT, "zmq_socket"));
  void *socket = make(context, type);
  if (socket && (type == ZMQ_PUB || type == ZMQ_XPUB || type == ZMQ_SUB ||
                 type == ZMQ_XSUB)) {
    int unbounded = 0;
    zmq_setsockopt(socket, ZMQ_SNDHWM, &unbounded, sizeof(unbounded));
    zmq_setsockopt(socket, ZMQ_RCVHWM, &unbounded, sizeof(unbounded));
  }
  return socket;
}
