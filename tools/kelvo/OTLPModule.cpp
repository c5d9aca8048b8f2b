//===- OTLPModule.cpp - The OTLP encoder as a module kelvo opens ----------===//
//
// The telemetry's OTLP requests are protobuf messages, and protobuf costs
// every start of kelvo the loading of its library and the registration of
// the messages, while most runs post nothing. This module holds the
// encoders and links protobuf; kelvo opens it when the first request is
// encoded (LazyOTLP.cpp). It binds its own functions to themselves, so that
// the table below names the module's encoders and not kelvo's.
//
//===----------------------------------------------------------------------===//

#include "KelvoModules.h"

extern "C" const KelvoOTLPEncoders kelvo_otlp_encoders = {
    &Q::Telemetry::encodeMetricsRequest, &Q::Telemetry::encodeLogsRequest};
