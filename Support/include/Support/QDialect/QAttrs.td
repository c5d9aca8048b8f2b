//===- QAttrs.td - All attributes of the Q dialect ---------*- tablegen -*-===//
//
// The one attribute definition unit of the dialect: every attribute class,
// the dialect's attribute parser and printer come out of it together. The
// dialect registers its attributes in the order of these includes.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QATTRS_TD
#define SUPPORT_QDIALECT_QATTRS_TD

include "Support/QDialect/QListAttrs.td"
include "Support/QDialect/QArrayAttrs.td"
include "Support/QDialect/QTextAttrs.td"
include "Support/QDialect/QTargetAttrs.td"
include "Support/QDialect/QDeviceAttrs.td"

#endif // SUPPORT_QDIALECT_QATTRS_TD
