//===- LitBytecodeEntryFuzzer.cpp - lit attribute and type entries --------===//
//
// One entry of the lit dialect's bytecode encoding, read through the
// dialect's interface by a reader over fixed tables that hold a value of
// every kind the entries refer to. The first byte chooses an attribute or a
// type; the rest is the entry. The seeds, one per code, refer to the tables
// by the indices below, which scripts/fuzz-seeds.py mirrors.
//
//===----------------------------------------------------------------------===//

#include "EntryTables.h"

#include "Dialect/LIT/IR/LITDialect.h"

#include "mlir/IR/Location.h"

using namespace mlir;
using namespace Q;

namespace {

void fill(Fuzz::EntryTables &tables) {
  MLIRContext *context = tables.context;
  tables.attr("\"x\"");                                            // 0
  tables.attr("@f");                                               // 1
  tables.attr("#lit.origin.set<{}> : !lit.origin.set");            // 2
  tables.attr("#brox.param.decl.ref<\"a\"> : !lit.origin<true>");  // 3
  tables.attr("#brox.param.decl.ref<\"b\"> : !lit.origin<true>");  // 4
  tables.attr("\"buf\" : !brox.string");                           // 5
  tables.attr("1 : index");                                        // 6
  tables.attr("{value = 1 : i32}");                                // 7
  tables.attr(FileLineColLoc::get(context, "f.zarn", 1, 2));       // 8
  tables.attr("#brox.param.decl.ref<\"S\"> : !lit.origin.set");    // 9
  tables.attr("true");                                             // 10
  tables.attr("#brox.pog_list<[<\"n\", pos_or_kw, not_vararg>]>"); // 11
  tables.attr("#brox<simd true> : !brox.scalar<bool>");            // 12
  tables.attr("0 : index");                                        // 13
  tables.attr("#brox.param.decl.ref<\"Ts\"> : "
              "!brox.param_list<!brox.type>");                  // 14
  tables.attr("#brox.param.decl.ref<\"s\"> : !lit.struct<@P>"); // 15

  tables.type("!lit.origin<true>");                               // 0
  tables.type("!lit.origin.set");                                 // 1
  tables.type("!lit.module<@math>");                              // 2
  tables.type("i32");                                             // 3
  tables.type("!lit.struct<@P>");                                 // 4
  tables.type("!lit.type_signature<>");                           // 5
  tables.type("index");                                           // 6
  tables.type("!lit.ref.pack<:param_list<type> [], imm *\"a\">"); // 7
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return Fuzz::readDialectEntry<BROX::LIT::LITDialect>(data, size, fill);
}
