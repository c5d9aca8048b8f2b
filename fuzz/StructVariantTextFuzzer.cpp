//===- StructVariantTextFuzzer.cpp - Struct and variant text --------------===//
//
// The first byte chooses one of the struct and variant forms (the types,
// the values, extractions and the struct queries); the rest is the text
// after its opening, trailing type included. What parses is printed, and
// the printed text must read back and print the same again.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"

#include <string>

using namespace Q;

namespace {
struct Form {
  const char *opening;
  bool isType;
};
constexpr Form kForms[] = {
    {"!brox.struct<", true},
    {"!brox.variant<", true},
    {"!brox.struct_inst<", true},
    {"#brox.struct<", false},
    {"#brox.variant<", false},
    {"#brox.struct.extract<", false},
    {"#brox.struct_field_types<", false},
    {"#brox.struct_field_names<", false},
    {"#brox.struct_field_index_by_name<", false},
    {"#brox.struct_field_type_by_name<", false},
    {"#brox.struct_field_offset_by_index<", false},
    {"#brox.struct_field_offset_by_name<", false},
    {"#brox.is_struct_type<", false},
    {"#brox.fn_type_is_cabi<", false},
    {"#brox.get_base_type_name<", false},
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  mlir::MLIRContext &context =
      Fuzz::contextWithRegistry<registerAllBROXDialects>();
  const Form &form = kForms[data[0] % std::size(kForms)];
  std::string text = form.opening + Fuzz::asText(data + 1, size - 1).str();
  if (form.isType)
    Fuzz::requireTypeReadsBack(text, context,
                               "struct type does not read back as printed");
  else
    Fuzz::requireAttributeReadsBack(
        text, context, "struct value does not read back as printed");
  return 0;
}
