//===- Mangling.h - Names of generator instances ----------------*- C++ -*-===//
//
// An instance of a generator is named after the generator and the values of
// its input parameters. The name becomes the instance's symbol in the IR, in
// the generated code and for the linker, so its form is fixed character for
// character.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMUTILS_MANGLING_H
#define BROX_TRANSFORMUTILS_MANGLING_H

#include "Dialect/BROX/IR/BROXOpInterfaces.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>

namespace Q::BROX {

/// How each parameter value is written in instance names, remembered once
/// spelled: the instances of one generic nest or one long tuple all name
/// the same long value, and spelling it again for each would cost its whole
/// length per instance. Safe from any thread. A value is known by its
/// uniqued attribute, so a memo must not outlive the context of the values
/// it has seen.
class SpellingMemo {
public:
  struct Entry;

  SpellingMemo();
  SpellingMemo(const SpellingMemo &) = delete;
  SpellingMemo &operator=(const SpellingMemo &) = delete;
  ~SpellingMemo();

  /// How `value` is written, spelled on its first use.
  const Entry &lookup(mlir::TypedAttr value);

  /// The number of values spelled, and the bytes of their spellings in
  /// full: the work the memo saves shows as counts that grow with the
  /// distinct values alone.
  size_t getNumSpelled() const { return numSpelled.load(); }
  size_t getBytesSpelled() const { return bytesSpelled.load(); }

private:
  std::shared_mutex lock;
  llvm::DenseMap<mlir::Attribute, std::unique_ptr<Entry>> entries;
  std::atomic<size_t> numSpelled{0};
  std::atomic<size_t> bytesSpelled{0};
};

/// The symbol name of `generator` instantiated with `values`, one per input
/// parameter in declaration order: `gen,p1=<v1>,p2=<v2>`. Double quotes and
/// at signs are escaped as `~Q` and `~A`, a tilde in a parameter name or a
/// value as `~~`; a tilde in a symbol or type name stays as it is when a
/// digit follows it (`foo~1`) and is doubled otherwise, so different
/// instances never share a name. Values beyond the declared parameters are
/// named by their position (`,~3=<v>`). A value spelled longer than 1,024
/// characters is written as `~H` and the 32 hexadecimal digits of the
/// 128-bit XXH3 digest of its spelling, so that a name stays short however
/// deeply the types it names nest. With a `memo`, each value is spelled
/// once for all the names that write it; the names are the same.
std::string mangleParameterValues(GeneratorOpInterface generator,
                                  llvm::ArrayRef<mlir::TypedAttr> values,
                                  SpellingMemo *memo = nullptr);

/// The length the name of `generator` instantiated with `values` would have
/// with no value shortened and each instance a value names spelled in full:
/// `spelledSizeOf` gives that length of an instance symbol, or 0 for its own
/// length. Saturates instead of overflowing. With a `memo`, each value is
/// spelled once for all the sizes that count it.
size_t
getSpelledNameSize(GeneratorOpInterface generator,
                   llvm::ArrayRef<mlir::TypedAttr> values,
                   llvm::function_ref<size_t(llvm::StringRef)> spelledSizeOf,
                   SpellingMemo *memo = nullptr);

/// Writes `value` in a short readable form: struct instances and type
/// references by their name with their parameter values in brackets
/// (`List[Int]`), anything else in its parameter-value text.
void prettyPrintParameter(mlir::TypedAttr value, llvm::raw_ostream &stream);

} // namespace Q::BROX

#endif // BROX_TRANSFORMUTILS_MANGLING_H
