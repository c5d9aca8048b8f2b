//===- MLIRLocationDecoderTest.cpp - Diagnostics at MLIR locations --------===//

#include "BROX/KorvoBridge/MLIRLocationDecoder.h"

#include "Korvo/DecodedLocationTestSupport.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::Korvo;

namespace {

// Supplies locations from one MLIR context. MLIR stores locations as uniqued attributes inside
// their context, so those built here are valid only as long as the fixture.
class MLIRLocationDecoderTest : public ::testing::Test {
protected:
  mlir::MLIRContext context;
  mlir::Location fileLoc(llvm::StringRef file, unsigned line, unsigned col) {
    return mlir::FileLineColLoc::get(&context, file, line, col);
  }
  mlir::Location nameLoc(llvm::StringRef name) {
    return mlir::NameLoc::get(mlir::StringAttr::get(&context, name));
  }
};

TEST_F(MLIRLocationDecoderTest, FileLocationsGiveFileLineAndColumn) {
  expectDecoded(
      MLIRLocationDecoder::getEncodedLocation(fileLoc("a.zarn", 3, 7)).decode(),
      "a.zarn", 3, 7);
  // A file name attribute without text (MLIR's own builder from a text
  // would write "-").
  mlir::Location unnamed =
      mlir::FileLineColLoc::get(mlir::StringAttr::get(&context, ""), 1, 2);
  // The empty name has to come back empty, with its line and column intact.
  expectDecoded(MLIRLocationDecoder::getEncodedLocation(unnamed).decode(), "",
                1, 2);
  // A range decodes to where it starts.
  mlir::Location range = mlir::FileLineColRange::get(
      mlir::StringAttr::get(&context, "b.zarn"), 4, 9, 6, 2);
  // The range runs from 4:9 to 6:2, and its end is dropped.
  expectDecoded(MLIRLocationDecoder::getEncodedLocation(range).decode(),
                "b.zarn", 4, 9);
}

TEST_F(MLIRLocationDecoderTest, OtherLocationsGiveTheirPrintedForm) {
  struct Case {
    mlir::Location location;
    const char *printed;
  };
  const Case cases[] = {
      {nameLoc("compile"), "loc(\"compile\")"},
      {mlir::UnknownLoc::get(&context), "loc(unknown)"},
      {mlir::CallSiteLoc::get(nameLoc("f"), fileLoc("a.zarn", 1, 2)),
       "loc(callsite(\"f\" at \"a.zarn\":1:2))"},
      {mlir::FusedLoc::get(&context, {fileLoc("a.zarn", 1, 2), nameLoc("g")}),
       "loc(fused[\"a.zarn\":1:2, \"g\"])"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.printed);
    // The printed text takes the place of the file name, and -1 stands for a missing line and
    // column. The call site and the fused location both contain a.zarn:1:2, yet neither is reduced
    // to that position.
    expectDecoded(MLIRLocationDecoder::getEncodedLocation(c.location).decode(),
                  c.printed, -1, -1);
  }
}

TEST_F(MLIRLocationDecoderTest, DiagnosticCarriesMessageAndLocation) {
  // The Twine and its pieces are temporaries that end with this statement, so the text read below
  // must have been copied by then.
  EncodedDiagnostic diagnostic =
      getMLIRDiagnostic(Error("cannot open '" + llvm::Twine("x.o") + "'"),
                        fileLoc("c.zarn", 8, 1));
  EXPECT_STREQ(diagnostic.getMessage().get(), "cannot open 'x.o'");
  expectDecoded(diagnostic.decodeLocation(), "c.zarn", 8, 1);
}

TEST(MLIRLocationDecoderDeathTest, NullLocationStops) {
  // The encoded value 0 stands for a null location. It is built by hand because an mlir::Location
  // is not meant to be null, so getEncodedLocation is no way to reach this check.
  EncodedLocation location(
      0, RCRef<LocationDecoder>::take(new MLIRLocationDecoder()));
  EXPECT_DEATH(location.decode(), "location should never be null.");
}

} // namespace
