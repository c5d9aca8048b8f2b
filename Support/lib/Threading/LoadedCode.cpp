//===- LoadedCode.cpp - The machine code of the loaded objects ------------===//

#include "Support/Threading/LoadedCode.h"

#include <algorithm>
#include <link.h>

using namespace Q;

LoadedCode LoadedCode::read() {
  LoadedCode code;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto &segments = *static_cast<decltype(LoadedCode::segments) *>(data);
        for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
          const ElfW(Phdr) &header = info->dlpi_phdr[index];
          if (header.p_type != PT_LOAD || !(header.p_flags & PF_X))
            continue;
          uintptr_t start = info->dlpi_addr + header.p_vaddr;
          segments.emplace_back(start, start + header.p_memsz);
        }
        return 0;
      },
      &code.segments);
  std::sort(code.segments.begin(), code.segments.end());
  return code;
}

bool LoadedCode::contains(uintptr_t address) const {
  // The first segment that starts after the address; the one before it is
  // the only one that can hold it.
  auto after = std::upper_bound(
      segments.begin(), segments.end(), address,
      [](uintptr_t value, const std::pair<uintptr_t, uintptr_t> &segment) {
        return value < segment.first;
      });
  return after != segments.begin() && address < std::prev(after)->second;
}
