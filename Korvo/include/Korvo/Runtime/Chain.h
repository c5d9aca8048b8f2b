//===- Chain.h - The payload of values that only signal ---------*- C++ -*-===//
//
// A value of `Chain` carries no result: it only says that the work before it
// has finished, or why it failed.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_CHAIN_H
#define KORVO_RUNTIME_CHAIN_H

namespace Q::Korvo {

struct Chain {};

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_CHAIN_H
