//===- QAttrs.td - All attributes of the Q dialect ---------*- tablegen -*-===//
//
// The one attribute definition unit of the dialect: every attribute class,
// the dialect's attribute parser and printer come out of it together. The
// dialect registers its attributes in the order of these includes.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QATTRS_TD
#define SUPPORT_QDIALECT_QATTRS_TD

include "Dialect/Q/IR/QListAttrs.td"
include "Dialect/Q/IR/QArrayAttrs.td"
include "Dialect/Q/IR/QTextAttrs.td"
include "Dialect/Q/IR/QTargetAttrs.td"
include "Dialect/Q/IR/QDeviceAttrs.td"

#endif // SUPPORT_QDIALECT_QATTRS_TD
