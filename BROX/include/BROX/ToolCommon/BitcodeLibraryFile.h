//===- BitcodeLibraryFile.h - What a bitcode library may be -----*- C++ -*-===//
//
// A bitcode library named by path is read or mapped whole, by `precompile`
// to embed it and by the object compiler to link it. Only a regular file of
// bounded size can be one: a pipe would wait for a writer, and a device or a
// huge (sparse) file would be read until time or memory ran out.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TOOLCOMMON_BITCODELIBRARYFILE_H
#define BROX_TOOLCOMMON_BITCODELIBRARYFILE_H

#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Q::BROX {

/// The most bytes a bitcode library named by path may hold.
inline constexpr uint64_t kMaxBitcodeLibrarySize = uint64_t(1) << 30;

/// Why a bitcode library of `size` bytes is refused: "it holds N bytes, more
/// than the 1 GiB a bitcode library may hold".
std::string describeOversizedBitcodeLibrary(uint64_t size);

/// Why the entry at `path` cannot be a bitcode library, as "it is a named
/// pipe, not a regular file; ..." or the text above; nothing for a regular
/// file within the limit or no entry at all (whose opening says why). The
/// entry is only looked at, never opened.
std::optional<std::string> describeUnfitBitcodeLibrary(llvm::StringRef path);

} // namespace Q::BROX

#endif // BROX_TOOLCOMMON_BITCODELIBRARYFILE_H
