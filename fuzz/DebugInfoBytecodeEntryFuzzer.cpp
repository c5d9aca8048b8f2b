//===- DebugInfoBytecodeEntryFuzzer.cpp - debuginfo entries ---------------===//
//
// One entry of the debuginfo dialect's bytecode encoding, read through the
// dialect's interface by a reader over fixed tables of attributes and types
// that hold a value of every class an entry refers to, and some of other
// classes. The first byte chooses an attribute or a type; the rest is the
// entry.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "TestUtils/TableBytecodeReader.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/BinaryFormat/Dwarf.h"

#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::DebugInfo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  MLIRContext &context = Fuzz::contextWith<DebugInfoDialect>();
  Builder b(&context);
  StringAttr name = b.getStringAttr("x");
  DIFileAttr file = DIFileAttr::get(&context, "a.zn", "/src");
  DIBasicType int64 = DIBasicSIntType::get(&context, "Int64", 64, 64);
  auto subroutine = DISubroutineType::get(&context, {int64}, {});
  SourceNameAttr sourceName =
      SourceNameAttr::get(name, SourceNameKind::fn, SourceNameAttr());
  auto unit = DICompileUnitAttr::get(llvm::dwarf::DW_LANG_C99, file, "kelvo",
                                     false, EmissionKind::Full);
  auto subprogram =
      DISubprogramAttr::get(unit, file, sourceName, name, file, 1, 1,
                            SubprogramFlags::Definition, subroutine);
  std::vector<Attribute> attributes = {
      name,
      file,
      sourceName,
      unit,
      subprogram,
      DILexicalBlockAttr::get(subprogram, file, 2, 3),
      b.getI64IntegerAttr(3),
      DICallLocAttr::get(&context, UnknownLoc::get(&context))};
  std::vector<Type> types = {int64,
                             subroutine,
                             DIMemberType::get("m", int64),
                             b.getI32Type(),
                             DIUnresolvedMLIRType::get(b.getI32Type()),
                             DIPointerType::get(int64, 64, 64)};

  Testing::readEntryFromInput(context.getLoadedDialect<DebugInfoDialect>(),
                              llvm::ArrayRef<uint8_t>(data, size),
                              std::move(attributes), std::move(types));
  return 0;
}
