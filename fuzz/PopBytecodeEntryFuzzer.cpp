//===- PopBytecodeEntryFuzzer.cpp - pop attribute and type entries --------===//
//
// One entry of the pop dialect's bytecode encoding, read through the
// dialect's interface by a reader over fixed tables that hold a value of
// every kind the entries refer to. The first byte chooses an attribute or a
// type; the rest is the entry. The seeds, one per code, refer to the tables
// by the indices below, which scripts/fuzz-seeds.py mirrors.
//
//===----------------------------------------------------------------------===//

#include "EntryTables.h"

#include "Dialect/POP/IR/POPDialect.h"

using namespace mlir;
using namespace Q;

namespace {

void fill(Fuzz::EntryTables &tables) {
  tables.attr("#pop.int_literal<5> : !pop.int_literal");                // 0
  tables.attr("1 : index");                                             // 1
  tables.attr("#pop<float_literal.special_values normal>");             // 2
  tables.attr("#pop<float_literal.special_values nan>");                // 3
  tables.attr("#pop<int_literal.bin_kind add>");                        // 4
  tables.attr("#pop<int_literal.cmp_pred lt>");                         // 5
  tables.attr("#pop<float_literal.bin_kind add>");                      // 6
  tables.attr("#pop<float_literal.cmp_pred eq>");                       // 7
  tables.attr("#brox.param.decl.ref<\"N\"> : !pop.int_literal");        // 8
  tables.attr("#brox.param.decl.ref<\"F\"> : !pop.float_literal");      // 9
  tables.attr("#pop.float_literal<1|2> : !pop.float_literal");          // 10
  tables.attr("#brox.param.decl.ref<\"V\"> : !brox.param_list<index>"); // 11
  tables.attr(
      "#brox.param.decl.ref<\"T\"> : !brox.param_list<!brox.type>"); // 12
  tables.attr("4 : i32");                                            // 13
  tables.attr("#brox.param.decl.ref<\"X\"> : !brox.scalar<f32>");    // 14
  tables.attr("#brox<simd 1> : !brox.scalar<si32>");                 // 15
  tables.attr("#brox<simd 32> : !brox.scalar<ui32>");                // 16
  tables.attr("\"a\" : !brox.string");                               // 17
  tables.attr("#brox.dtype.constant<si32> : !brox.dtype");           // 18
  tables.attr("3 : ui8");                                            // 19

  tables.type("index");                  // 0
  tables.type("i32");                    // 1
  tables.type("!pop.union<i32, index>"); // 2
  tables.type("!pop.array<2, index>");   // 3
  tables.type("!brox.scalar<ui8>");      // 4
  tables.type("!pop.int_literal");       // 5
  tables.type("!brox.scalar<f32>");      // 6
  tables.type("!brox.scalar<si32>");     // 7
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return Fuzz::readDialectEntry<BROX::POP::POPDialect>(data, size, fill);
}
