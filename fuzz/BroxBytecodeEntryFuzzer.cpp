//===- BroxBytecodeEntryFuzzer.cpp - Core attribute and type entries ------===//
//
// One entry of the core dialect's bytecode encoding, read through the
// dialect's interface by a reader over fixed tables that hold a value of
// every kind the entries refer to. The first byte chooses an attribute or
// a type; the rest is the entry. The seeds, one per code, refer to the
// tables by the indices below, which scripts/fuzz-seeds.py mirrors.
//
//===----------------------------------------------------------------------===//

#include "EntryTables.h"

#include "Dialect/BROX/IR/BROXDialect.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

using namespace mlir;
using namespace Q;

namespace {

void fill(Fuzz::EntryTables &tables) {
  tables.attr("#brox.unknown : index");                        // 0
  tables.attr("1 : index");                                    // 1
  tables.attr("\"s\"");                                        // 2
  tables.attr("@f");                                           // 3
  tables.attr(FileLineColLoc::get(tables.context, "x", 1, 2)); // 4
  tables.attr("{}");                                           // 5
  tables.attr("true");                                         // 6
  tables.attr("unit");                                         // 7
  tables.attr("array<i1: true>");                              // 8
  tables.attr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
              "\"x86-64\", features = \"\", data_layout = \"e\", "
              "index_bit_width = 64>");                            // 9
  tables.attr("#brox<param.decl N : index>");                      // 10
  tables.attr("#brox.pog_metadata<\"x\", pos_or_kw, not_vararg>"); // 11
  tables.attr("#brox.constraint<#brox.unknown : !brox.scalar<bool>, "
              "loc(\"x.zarn\":1:2)>");          // 12
  tables.attr("#brox.trait_symbol<@Copyable>"); // 13
  tables.attr(
      "#brox.llvm.bitcode.lib<used = true, library = \"lib.bc\">"); // 14
  tables.attr(
      "#brox.struct_def.field<\"x\" : #brox.unknown : !brox.type>");      // 15
  tables.attr("#brox.closure_method<call>");                              // 16
  tables.attr("#brox.symbol.constant<@f> : !brox.generator<() -> ()>");   // 17
  tables.attr("#brox.fn_metadata<[read], \"throws\">");                   // 18
  tables.attr("#brox.pog_list<[<\"xs\", pos_or_kw, pos_vararg>], read>"); // 19
  tables.attr("#brox<fn_gen_builder.param.decl T : !brox.type>");         // 20
  tables.attr("#brox.unknown : !brox.type");                              // 21
  tables.attr("#brox.unknown : !brox.param_list<index>");                 // 22
  tables.attr("#brox.dtype.constant<si32> : !brox.dtype");                // 23

  tables.type("index");                         // 0
  tables.type("i32");                           // 1
  tables.type("i1");                            // 2
  tables.type("!brox.param_list<index>");       // 3
  tables.type("!brox.generator<() -> ()>");     // 4
  tables.type("!brox.generator<<index>index>"); // 5
  tables.type("!brox.func<() -> ()>");          // 6
  tables.type("!brox.struct<(index)>");         // 7
  tables.type("!brox.simd<1, si32>");           // 8
  tables.type("!brox.variant<index>");          // 9
  tables.type("() -> ()");                      // 10
  tables.type("!brox.type");                    // 11
  tables.type("i8");                            // 12
  tables.type("!brox.param_list<!brox.type>");  // 13
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return Fuzz::readDialectEntry<BROX::BROXDialect>(data, size, fill);
}
