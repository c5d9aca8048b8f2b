//===- ObjectStructure.cpp - Objects checked before the JIT links them ----===//
//
// Only what the linker would otherwise take on trust is checked: that every
// section's bytes, symbol and relocation lie inside the file and point at
// what exists, and that each unwind record is whole and uses only pointer
// encodings the linker knows. Everything else is left to LLVM's own errors.
//
//===----------------------------------------------------------------------===//

#include "BROX/ExecutionEngine/ObjectStructure.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/BinaryFormat/Dwarf.h"
#include "llvm/BinaryFormat/ELF.h"
#include "llvm/Object/ELF.h"
#include "llvm/Support/LEB128.h"

#include <cstring>
#include <optional>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

using ELFT = llvm::object::ELF64LE;
using ELFFile = llvm::object::ELFFile<ELFT>;
using Section = ELFT::Shdr;

Error damaged(const llvm::Twine &reason) {
  return Error(("the object is damaged: " + reason +
                "; compile it again from its source")
                   .str());
}

std::string hex(uint64_t value) {
  return llvm::utohexstr(value, /*LowerCase=*/true);
}

/// Reads the fields of one unwind record and says when one runs past it.
class RecordReader {
public:
  explicit RecordReader(llvm::ArrayRef<uint8_t> bytes)
      : at(bytes.begin()), end(bytes.end()) {}

  bool u8(uint8_t &value) {
    if (at == end)
      return false;
    value = *at++;
    return true;
  }
  bool u32(uint32_t &value) {
    if (end - at < 4)
      return false;
    std::memcpy(&value, at, 4);
    at += 4;
    return true;
  }
  bool skip(uint64_t count) {
    if (static_cast<uint64_t>(end - at) < count)
      return false;
    at += count;
    return true;
  }
  bool uleb(uint64_t &value) {
    const char *error = nullptr;
    value = llvm::decodeULEB128AndInc(at, end, &error);
    return !error;
  }
  bool sleb() {
    const char *error = nullptr;
    (void)llvm::decodeSLEB128AndInc(at, end, &error);
    return !error;
  }
  /// A NUL-terminated string.
  bool string(llvm::StringRef &value) {
    const uint8_t *nul = std::find(at, end, 0);
    if (nul == end)
      return false;
    value = llvm::StringRef(reinterpret_cast<const char *>(at), nul - at);
    at = nul + 1;
    return true;
  }
  RecordReader take(uint64_t count) {
    RecordReader part(llvm::ArrayRef<uint8_t>(at, count));
    at += count;
    return part;
  }
  size_t left() const { return end - at; }

private:
  const uint8_t *at;
  const uint8_t *end;
};

/// The size of a pointer written with `encoding`, when the JIT linker can
/// read and fix up such pointers: sized formats (or the absolute 64-bit
/// pointer), absolute or relative to the pointer's own place, perhaps
/// indirect.
std::optional<uint64_t> supportedPointerSize(uint8_t encoding) {
  if ((encoding & 0x70) != llvm::dwarf::DW_EH_PE_absptr &&
      (encoding & 0x70) != llvm::dwarf::DW_EH_PE_pcrel)
    return std::nullopt;
  switch (encoding & 0x0f) {
  case llvm::dwarf::DW_EH_PE_absptr:
  case llvm::dwarf::DW_EH_PE_udata8:
  case llvm::dwarf::DW_EH_PE_sdata8:
    return 8;
  case llvm::dwarf::DW_EH_PE_udata4:
  case llvm::dwarf::DW_EH_PE_sdata4:
    return 4;
  default:
    return std::nullopt;
  }
}

/// What an FDE needs from its CIE: how wide its address fields are and
/// whether it carries augmentation data.
struct CIEInfo {
  uint64_t addressSize = 8;
  bool hasAugmentationData = false;
};

std::optional<std::string> checkCIE(RecordReader record, CIEInfo &info) {
  uint8_t version;
  llvm::StringRef augmentation;
  uint64_t codeAlignment;
  if (!record.u8(version) || !record.string(augmentation) ||
      !record.uleb(codeAlignment) || !record.sleb())
    return std::string("a CIE ends inside its header");
  if (version != 1 && version != 3)
    return "a CIE has version " + std::to_string(version);
  uint64_t returnRegister;
  uint8_t narrowRegister;
  if (version == 1 ? !record.u8(narrowRegister) : !record.uleb(returnRegister))
    return std::string("a CIE ends inside its header");
  if (augmentation.empty())
    return std::nullopt;
  if (augmentation.front() != 'z')
    return "a CIE has the augmentation '" + augmentation.str() +
           "' without augmentation data";
  info.hasAugmentationData = true;
  uint64_t length;
  if (!record.uleb(length) || length > record.left())
    return std::string("a CIE's augmentation data runs past the CIE");
  RecordReader data = record.take(length);
  for (char kind : augmentation.drop_front()) {
    // Signal frames and pointer authentication carry no data.
    if (kind == 'S' || kind == 'B')
      continue;
    // The linker reports the augmentations it does not know.
    if (kind != 'L' && kind != 'P' && kind != 'R')
      return std::nullopt;
    uint8_t encoding;
    if (!data.u8(encoding))
      return std::string("a CIE's augmentation data is cut short");
    // Bit 0x80 marks a pointer read through memory, which only the
    // personality may use.
    uint8_t direct = kind == 'P' ? encoding & 0x7f : encoding;
    std::optional<uint64_t> size = supportedPointerSize(direct);
    if (!size)
      return "a CIE has the pointer encoding 0x" + hex(encoding) +
             " that the JIT cannot link";
    if (kind == 'R')
      info.addressSize = *size;
    if (kind == 'P' && !data.skip(*size))
      return std::string("a CIE's personality pointer is cut short");
  }
  return std::nullopt;
}

/// Every record of an `.eh_frame` section is whole, every FDE names a CIE
/// before it, and every CIE uses encodings the linker knows.
std::optional<std::string> checkEHFrame(llvm::ArrayRef<uint8_t> bytes) {
  llvm::DenseMap<uint64_t, CIEInfo> cies;
  RecordReader section(bytes);
  while (section.left() != 0) {
    uint64_t start = bytes.size() - section.left();
    uint32_t length;
    if (!section.u32(length))
      return std::string("a record's length is cut short");
    if (length == 0)
      continue;
    if (length == 0xffffffff)
      return std::string("a record has a 64-bit length");
    if (length > section.left())
      return "the record at offset " + std::to_string(start) +
             " runs past the section";
    RecordReader record = section.take(length);
    uint32_t id;
    if (!record.u32(id))
      return std::string("a record is too short for its kind");
    if (id == 0) {
      CIEInfo info;
      if (std::optional<std::string> fault = checkCIE(record, info))
        return fault;
      cies[start] = info;
      continue;
    }
    // The CIE pointer counts back from the field itself.
    uint64_t field = start + 4;
    auto cie = id <= field ? cies.find(field - id) : cies.end();
    if (cie == cies.end())
      return "the FDE at offset " + std::to_string(start) +
             " names no CIE before it";
    if (!record.skip(2 * cie->second.addressSize))
      return "the FDE at offset " + std::to_string(start) +
             " is too short for its address range";
    uint64_t augmentation;
    if (cie->second.hasAugmentationData &&
        (!record.uleb(augmentation) || augmentation > record.left()))
      return "the FDE at offset " + std::to_string(start) +
             " has augmentation data past its end";
  }
  return std::nullopt;
}

/// The width of the field a relocation of `type` writes; 1 for machines
/// this check does not know, so that at least the offset is checked.
uint64_t relocationWidth(uint16_t machine, uint32_t type) {
  if (machine != llvm::ELF::EM_X86_64)
    return 1;
  switch (type) {
  case llvm::ELF::R_X86_64_NONE:
    return 0;
  case llvm::ELF::R_X86_64_8:
  case llvm::ELF::R_X86_64_PC8:
    return 1;
  case llvm::ELF::R_X86_64_16:
  case llvm::ELF::R_X86_64_PC16:
    return 2;
  case llvm::ELF::R_X86_64_64:
  case llvm::ELF::R_X86_64_PC64:
  case llvm::ELF::R_X86_64_GOTOFF64:
  case llvm::ELF::R_X86_64_GOTPC64:
  case llvm::ELF::R_X86_64_GOT64:
  case llvm::ELF::R_X86_64_GOTPCREL64:
  case llvm::ELF::R_X86_64_PLTOFF64:
  case llvm::ELF::R_X86_64_SIZE64:
  case llvm::ELF::R_X86_64_DTPMOD64:
  case llvm::ELF::R_X86_64_DTPOFF64:
  case llvm::ELF::R_X86_64_TPOFF64:
    return 8;
  default:
    return 4;
  }
}

/// Whether [offset, offset + size) lies in [0, limit).
bool fits(uint64_t offset, uint64_t size, uint64_t limit) {
  return offset <= limit && size <= limit - offset;
}

class ObjectChecker {
public:
  explicit ObjectChecker(const ELFFile &file) : file(file) {}

  ErrorOrSuccess check() {
    if (file.getHeader().e_type != llvm::ELF::ET_REL)
      return damaged("it is no relocatable object");
    llvm::Expected<ELFFile::Elf_Shdr_Range> all = file.sections();
    if (!all)
      return damaged(llvm::toString(all.takeError()));
    sections = *all;
    for (const Section &section : sections)
      if (std::optional<std::string> fault = checkSection(section))
        return damaged(*fault);
    return SuccessType();
  }

private:
  std::optional<std::string> checkSection(const Section &section) {
    llvm::Expected<llvm::StringRef> name = file.getSectionName(section);
    if (!name)
      return llvm::toString(name.takeError());
    if (section.sh_type == llvm::ELF::SHT_NULL ||
        section.sh_type == llvm::ELF::SHT_NOBITS)
      return std::nullopt;
    llvm::Expected<llvm::ArrayRef<uint8_t>> contents =
        file.getSectionContents(section);
    if (!contents)
      return llvm::toString(contents.takeError());
    std::optional<std::string> fault;
    switch (section.sh_type) {
    case llvm::ELF::SHT_SYMTAB:
      fault = checkSymbols(section);
      break;
    case llvm::ELF::SHT_RELA:
      fault = checkRelocations(section, file.relas(section));
      break;
    case llvm::ELF::SHT_REL:
      fault = checkRelocations(section, file.rels(section));
      break;
    default:
      if (*name == ".eh_frame" ||
          section.sh_type == llvm::ELF::SHT_X86_64_UNWIND)
        fault = checkEHFrame(*contents);
      break;
    }
    if (fault)
      return "section '" + name->str() + "': " + *fault;
    return std::nullopt;
  }

  /// The section a symbol is defined in, when it names one by index.
  static bool namesSection(uint16_t index) {
    return index != llvm::ELF::SHN_UNDEF && index < llvm::ELF::SHN_LORESERVE;
  }

  std::optional<std::string> checkSymbols(const Section &table) {
    llvm::Expected<ELFFile::Elf_Sym_Range> symbols = file.symbols(&table);
    if (!symbols)
      return llvm::toString(symbols.takeError());
    llvm::Expected<llvm::StringRef> names = file.getStringTableForSymtab(table);
    if (!names)
      return llvm::toString(names.takeError());
    for (auto [i, symbol] : llvm::enumerate(*symbols)) {
      if (llvm::Expected<llvm::StringRef> name = symbol.getName(*names); !name)
        return llvm::toString(name.takeError());
      uint16_t index = symbol.st_shndx;
      if (index == llvm::ELF::SHN_XINDEX)
        return "symbol " + std::to_string(i) +
               " uses an extended section index";
      if (!namesSection(index))
        continue;
      if (index >= sections.size())
        return "symbol " + std::to_string(i) + " names section " +
               std::to_string(index) + " of " + std::to_string(sections.size());
      const Section &home = sections[index];
      if (symbol.getType() != llvm::ELF::STT_SECTION &&
          !fits(symbol.st_value, symbol.st_size, home.sh_size))
        return "symbol " + std::to_string(i) + " lies past its section";
    }
    return std::nullopt;
  }

  template <typename Range>
  std::optional<std::string> checkRelocations(const Section &section,
                                              llvm::Expected<Range> entries) {
    if (!entries)
      return llvm::toString(entries.takeError());
    if (section.sh_link >= sections.size() ||
        sections[section.sh_link].sh_type != llvm::ELF::SHT_SYMTAB)
      return std::string("the relocations name no symbol table");
    if (section.sh_info == 0 || section.sh_info >= sections.size())
      return std::string("the relocations apply to no section");
    const Section &symbols = sections[section.sh_link];
    uint64_t symbolCount = symbols.sh_size / sizeof(ELFT::Sym);
    const Section &target = sections[section.sh_info];
    uint16_t machine = file.getHeader().e_machine;
    for (auto [i, entry] : llvm::enumerate(*entries)) {
      if (entry.getSymbol(false) >= symbolCount)
        return "relocation " + std::to_string(i) + " names symbol " +
               std::to_string(entry.getSymbol(false)) + " of " +
               std::to_string(symbolCount);
      if (!fits(entry.r_offset, relocationWidth(machine, entry.getType(false)),
                target.sh_size))
        return "relocation " + std::to_string(i) +
               " writes past the section it applies to";
    }
    return std::nullopt;
  }

  const ELFFile &file;
  ELFFile::Elf_Shdr_Range sections;
};

} // namespace

ErrorOrSuccess Q::BROX::checkObjectStructure(llvm::MemoryBufferRef object) {
  // Other formats, and ELF of other classes, are LLVM's reader's to judge.
  llvm::StringRef bytes = object.getBuffer();
  if (!bytes.starts_with(llvm::ELF::ElfMagic) ||
      bytes.size() < llvm::ELF::EI_NIDENT ||
      bytes[llvm::ELF::EI_CLASS] != llvm::ELF::ELFCLASS64 ||
      bytes[llvm::ELF::EI_DATA] != llvm::ELF::ELFDATA2LSB)
    return SuccessType();
  llvm::Expected<ELFFile> file = ELFFile::create(bytes);
  if (!file)
    return damaged(llvm::toString(file.takeError()));
  return ObjectChecker(*file).check();
}
