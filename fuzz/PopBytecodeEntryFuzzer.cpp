//===- PopBytecodeEntryFuzzer.cpp - pop attribute and type entries --------===//
//
// One entry of the pop dialect's bytecode encoding, read through the
// dialect's interface by a reader over fixed tables that hold a value of
// every kind the entries refer to. The first byte chooses an attribute or a
// type; the rest is the entry. The seeds, one per code, refer to the tables
// by the indices below, which scripts/fuzz-seeds.py mirrors.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "TestUtils/TableBytecodeReader.h"

#include "Dialect/InitAllDialects.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "mlir/AsmParser/AsmParser.h"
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
  attr("#pop.int_literal<5> : !pop.int_literal");                     // 0
  attr("1 : index");                                                  // 1
  attr("#pop<float_literal.special_values normal>");                  // 2
  attr("#pop<float_literal.special_values nan>");                     // 3
  attr("#pop<int_literal.bin_kind add>");                             // 4
  attr("#pop<int_literal.cmp_pred lt>");                              // 5
  attr("#pop<float_literal.bin_kind add>");                           // 6
  attr("#pop<float_literal.cmp_pred eq>");                            // 7
  attr("#brox.param.decl.ref<\"N\"> : !pop.int_literal");             // 8
  attr("#brox.param.decl.ref<\"F\"> : !pop.float_literal");           // 9
  attr("#pop.float_literal<1|2> : !pop.float_literal");               // 10
  attr("#brox.param.decl.ref<\"V\"> : !brox.param_list<index>");      // 11
  attr("#brox.param.decl.ref<\"T\"> : !brox.param_list<!brox.type>"); // 12
  attr("4 : i32");                                                    // 13
  attr("#brox.param.decl.ref<\"X\"> : !brox.scalar<f32>");            // 14
  attr("#brox<simd 1> : !brox.scalar<si32>");                         // 15
  attr("#brox<simd 32> : !brox.scalar<ui32>");                        // 16
  attr("\"a\" : !brox.string");                                       // 17
  attr("#brox.dtype.constant<si32> : !brox.dtype");                   // 18
  attr("3 : ui8");                                                    // 19

  type("index");                  // 0
  type("i32");                    // 1
  type("!pop.union<i32, index>"); // 2
  type("!pop.array<2, index>");   // 3
  type("!brox.scalar<ui8>");      // 4
  type("!pop.int_literal");       // 5
  type("!brox.scalar<f32>");      // 6
  type("!brox.scalar<si32>");     // 7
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
  Testing::readEntryFromInput(context.getLoadedDialect<BROX::POP::POPDialect>(),
                              llvm::ArrayRef<uint8_t>(data, size),
                              tables.attributes, tables.types);
  return 0;
}
