//===- BroxBytecodeEntryFuzzer.cpp - Core attribute and type entries ------===//
//
// One entry of the core dialect's bytecode encoding, read through the
// dialect's interface by a reader over fixed tables that hold a value of
// every kind the entries refer to. The first byte chooses an attribute or
// a type; the rest is the entry. The seeds, one per code, refer to the
// tables by the indices below, which scripts/fuzz-seeds.py mirrors.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "TestUtils/TableBytecodeReader.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/InitAllDialects.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectRegistry.h"
#include "llvm/Support/ErrorHandling.h"

#include <vector>

using namespace mlir;
using namespace Q;

namespace {

struct Tables {
  MLIRContext *context = nullptr;
  std::vector<Attribute> attributes;
  std::vector<Type> types;
};

void fill(Tables &tables, MLIRContext &context) {
  tables = Tables{&context, {}, {}};
  auto attr = [&](const char *text) {
    Attribute parsed = parseAttribute(text, &context);
    if (!parsed)
      llvm::report_fatal_error(llvm::Twine("fuzz table entry: ") + text);
    tables.attributes.push_back(parsed);
  };
  auto type = [&](const char *text) {
    Type parsed = parseType(text, &context);
    if (!parsed)
      llvm::report_fatal_error(llvm::Twine("fuzz table entry: ") + text);
    tables.types.push_back(parsed);
  };
  attr("#brox.unknown : index");                                         // 0
  attr("1 : index");                                                     // 1
  attr("\"s\"");                                                         // 2
  attr("@f");                                                            // 3
  tables.attributes.push_back(FileLineColLoc::get(&context, "x", 1, 2)); // 4
  attr("{}");                                                            // 5
  attr("true");                                                          // 6
  attr("unit");                                                          // 7
  attr("array<i1: true>");                                               // 8
  attr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
       "\"x86-64\", features = \"\", data_layout = \"e\", "
       "index_bit_width = 64>");                            // 9
  attr("#brox<param.decl N : index>");                      // 10
  attr("#brox.pog_metadata<\"x\", pos_or_kw, not_vararg>"); // 11
  attr("#brox.constraint<#brox.unknown : !brox.scalar<bool>, "
       "loc(\"x.zarn\":1:2)>");                                       // 12
  attr("#brox.trait_symbol<@Copyable>");                              // 13
  attr("#brox.llvm.bitcode.lib<used = true, library = \"lib.bc\">");  // 14
  attr("#brox.struct_def.field<\"x\" : #brox.unknown : !brox.type>"); // 15
  attr("#brox.closure_method<call>");                                 // 16
  attr("#brox.symbol.constant<@f> : !brox.generator<() -> ()>");      // 17
  attr("#brox.fn_metadata<[read], \"throws\">");                      // 18
  attr("#brox.pog_list<[<\"xs\", pos_or_kw, pos_vararg>], read>");    // 19
  attr("#brox<fn_gen_builder.param.decl T : !brox.type>");            // 20
  attr("#brox.unknown : !brox.type");                                 // 21
  attr("#brox.unknown : !brox.param_list<index>");                    // 22
  attr("#brox.dtype.constant<si32> : !brox.dtype");                   // 23

  type("index");                         // 0
  type("i32");                           // 1
  type("i1");                            // 2
  type("!brox.param_list<index>");       // 3
  type("!brox.generator<() -> ()>");     // 4
  type("!brox.generator<<index>index>"); // 5
  type("!brox.func<() -> ()>");          // 6
  type("!brox.struct<(index)>");         // 7
  type("!brox.simd<1, si32>");           // 8
  type("!brox.variant<index>");          // 9
  type("() -> ()");                      // 10
  type("!brox.type");                    // 11
  type("i8");                            // 12
  type("!brox.param_list<!brox.type>");  // 13
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](MLIRContext &context) {
    DialectRegistry registry;
    registerAllDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
  });
  static Tables tables;
  if (size == 0)
    return 0;
  MLIRContext &context = contexts.get();
  if (tables.context != &context)
    fill(tables, context);
  Testing::readEntryFromInput(context.getLoadedDialect<BROX::BROXDialect>(),
                              llvm::ArrayRef<uint8_t>(data, size),
                              tables.attributes, tables.types);
  return 0;
}
