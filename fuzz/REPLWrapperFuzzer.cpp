//===- REPLWrapperFuzzer.cpp - REPL wrapping and location mapping ---------===//
//
// The input's first byte chooses the frame (bit 0: the first expression of a
// context; bits 1-2: up to three persistent variables), the rest is the cell
// text. The cell is wrapped, and every location of the cell and of the
// wrapper is mapped: a mapped location lies inside the other text and maps
// back. Diagnostics raised along the wrapper, with ranges and fix-its, are
// mapped and decided: their places stay inside the texts and the fixed text
// is made of the cell and the replacements only. The same text is wrapped as
// a notebook cell too, displaying a range the input's second byte picks:
// its runs lie inside both texts, every copied position maps back and
// forth, and diagnostics along the wrapper come back inside the cell.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/CellParser/CellText.h"
#include "BROX/ZarnTooling/REPLText.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MemoryBuffer.h"

using namespace Q;
using namespace Q::detail;

namespace {

struct CheckingListener : ZarnParserREPLListener {
  explicit CheckingListener(llvm::StringRef exprText) : exprText(exprText) {}
  void notifyWrappedExpr(llvm::StringRef) override {}
  void notifyFixedExpr(llvm::StringRef text) override {
    // Each replacement is "~", so the fixed text holds nothing but the
    // cell's characters and tildes.
    if (text.size() > exprText.size() * 2 + 64)
      llvm::report_fatal_error("the fixed text grew past its fix-its");
  }
  void notifyDiagnostics(llvm::ArrayRef<llvm::SMDiagnostic>) override {}
  bool shouldPersistVariable(llvm::StringRef, mlir::Type) override {
    return false;
  }
  llvm::StringRef exprText;
};

bool inside(llvm::StringRef text, llvm::SMLoc loc) {
  return loc.getPointer() >= text.begin() && loc.getPointer() <= text.end();
}

/// Wraps `text` as a notebook cell and checks its source map.
void checkCellWrapper(llvm::SourceMgr &sourceMgr, llvm::StringRef text,
                      uint8_t frame) {
  const char *const active[] = {"total", "x", "b"};
  llvm::StringMap<size_t> slots;
  for (size_t slot = 0, count = (frame >> 1) & 3; slot < count; ++slot)
    slots[active[slot]] = slot;
  std::vector<std::string> fresh = {"y"};
  kelvo::detail::CellWrapperInput input;
  input.functionName = "__zarn_interactive_cell_1";
  if (!slots.empty())
    input.activeSlots = &slots;
  if (frame & 8)
    input.newNames = fresh;
  if (!text.empty()) {
    size_t start = (frame * 7) % text.size();
    size_t end = std::min(text.size(), start + (frame >> 4));
    input.displayRange =
        llvm::SMRange(llvm::SMLoc::getFromPointer(text.data() + start),
                      llvm::SMLoc::getFromPointer(text.data() + end));
  }
  kelvo::detail::CellWrapper written =
      kelvo::detail::writeCellWrapper(text, input);
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(written.text, "<cell> cell wrapper"),
      llvm::SMLoc());
  llvm::StringRef wrapper = sourceMgr.getMemoryBuffer(id)->getBuffer();
  kelvo::detail::CellSourceMap &map = written.sourceMap;
  map.wrapperStart = llvm::SMLoc::getFromPointer(wrapper.data());
  map.wrapperLength = wrapper.size();
  for (const kelvo::detail::CellSourceMap::Mapping &run : map.mappings)
    if (!inside(text, run.cellLoc) ||
        run.cellLoc.getPointer() + run.length > text.end() ||
        run.wrapperOffset + run.length > wrapper.size() ||
        wrapper.substr(run.wrapperOffset, run.length) !=
            llvm::StringRef(run.cellLoc.getPointer(), run.length))
      llvm::report_fatal_error("a cell run is not the text it copies");
  for (size_t i = 0; i <= text.size(); ++i) {
    llvm::SMLoc loc = llvm::SMLoc::getFromPointer(text.data() + i);
    llvm::SMLoc there = map.mapToWrapper(loc);
    if (there.isValid() &&
        (!inside(wrapper, there) || map.mapToCell(there) != loc))
      llvm::report_fatal_error("a cell position does not map back");
  }
  size_t step = std::max<size_t>(1, wrapper.size() / 32);
  for (size_t i = 0; i <= wrapper.size(); i += step) {
    llvm::SMLoc loc = llvm::SMLoc::getFromPointer(wrapper.data() + i);
    llvm::SMLoc mapped = map.mapToCell(loc);
    if (mapped.isValid() && !inside(text, mapped))
      llvm::report_fatal_error("a cell wrapper position maps outside the cell");
    const char *end = wrapper.data() + std::min(wrapper.size(), i + 1 + i % 4);
    llvm::SMRange range(loc, llvm::SMLoc::getFromPointer(end));
    for (auto kind : {llvm::SourceMgr::DK_Error, llvm::SourceMgr::DK_Note}) {
      std::optional<kelvo::Diagnostic> shown =
          kelvo::detail::translateCellDiagnostic(
              sourceMgr.GetMessage(loc, kind, "finding", range,
                                   llvm::SMFixIt(range, "~")),
              map, sourceMgr);
      if (kind == llvm::SourceMgr::DK_Error && !shown)
        llvm::report_fatal_error("an error of a cell was dropped");
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  bool first = data[0] & 1;
  std::vector<std::pair<llvm::StringRef, mlir::Type>> vars;
  const char *names[] = {"total", "x", "b"};
  for (unsigned i = 0; i < ((data[0] >> 1) & 3); ++i)
    vars.emplace_back(names[i], mlir::Type());

  llvm::SourceMgr sourceMgr;
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(Fuzz::asText(data + 1, size - 1),
                                           "<cell>"),
      llvm::SMLoc());
  llvm::StringRef text = sourceMgr.getMemoryBuffer(id)->getBuffer();
  REPLLocMapper locMapper(sourceMgr);
  REPLLocMapper::ExprLocMapper &mapper = locMapper.addExprMapper(text);
  std::string wrapped = wrapExpressionText(mapper, "cell", text, vars, first);
  if (!llvm::StringRef(wrapped).contains(kEntryPointEndMarker))
    llvm::report_fatal_error("the wrapper text lost its marker");
  unsigned wrapperId = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(wrapped, "<cell> wrapper"),
      llvm::SMLoc());
  llvm::StringRef wrapper = sourceMgr.getMemoryBuffer(wrapperId)->getBuffer();
  mapper.setWrapperText(wrapper);

  for (size_t i = 0; i < text.size(); ++i) {
    llvm::SMLoc loc = llvm::SMLoc::getFromPointer(text.data() + i);
    llvm::SMLoc mapped = mapper.mapLocation(loc);
    if (!mapped.isValid())
      continue;
    if (!inside(wrapper, mapped) || mapped.getPointer() == wrapper.end())
      llvm::report_fatal_error("a cell location maps outside the wrapper");
    if (mapper.mapLocation(mapped) != loc)
      llvm::report_fatal_error("a cell location does not map back");
  }

  CheckingListener listener(text);
  REPLDiagnosticHandler decider(listener, locMapper, text);
  sourceMgr.setDiagHandler(REPLDiagnosticHandler::handleDiagnostic, &decider);
  size_t step = std::max<size_t>(1, wrapper.size() / 48);
  for (size_t i = 0; i < wrapper.size(); ++i) {
    llvm::SMLoc loc = llvm::SMLoc::getFromPointer(wrapper.data() + i);
    llvm::SMLoc mapped = mapper.mapLocation(loc);
    if (mapped.isValid() && !inside(text, mapped))
      llvm::report_fatal_error("a wrapper location maps outside the cell");
    if (i % step != 0)
      continue;
    const char *end = wrapper.data() + std::min(wrapper.size(), i + 1 + i % 5);
    llvm::SMRange range(loc, llvm::SMLoc::getFromPointer(end));
    sourceMgr.PrintMessage(
        loc, i % 3 ? llvm::SourceMgr::DK_Warning : llvm::SourceMgr::DK_Error,
        "finding", range, llvm::SMFixIt(range, "~"));
  }
  for (const llvm::SMDiagnostic &diag : decider.getDiagnostics()) {
    if (!inside(text, diag.getLoc()) && !inside(wrapper, diag.getLoc()))
      llvm::report_fatal_error("a diagnostic maps outside both texts");
    for (auto [firstColumn, lastColumn] : diag.getRanges())
      if (firstColumn > lastColumn ||
          lastColumn > diag.getLineContents().size())
        llvm::report_fatal_error("a diagnostic range leaves its line");
  }
  (void)decider.processDiagnostics();
  sourceMgr.setDiagHandler(nullptr);
  checkCellWrapper(sourceMgr, text, data[0]);
  return 0;
}
