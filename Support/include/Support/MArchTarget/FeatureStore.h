//===- FeatureStore.h - Answers about CPU features kept on disk -*- C++ -*-===//
//
// Which features a CPU has on a triple is clang's answer, and asking means
// loading clang's library, which costs a program's start more than the
// answer itself. The answer depends only on the triple, the CPU and the
// files whose code answers (clang's library and the code that asks it), so
// it is kept in one small file per question below the cache folder. The
// file names those files with their identities; an answer whose files have
// changed since, which is damaged or which was stored for another question
// is never trusted: it is computed again and stored anew.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_MARCHTARGET_FEATURESTORE_H
#define SUPPORT_MARCHTARGET_FEATURESTORE_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <optional>
#include <string>
#include <vector>

namespace Q {

/// A question about features: the triple and the CPU, and whatever else
/// the answer depends on that no file shows (how the loader finds the
/// answering library, say).
struct FeatureQuestion {
  std::string triple;
  std::string cpu;
  std::string context;

  friend bool operator==(const FeatureQuestion &,
                         const FeatureQuestion &) = default;
};

/// A file whose code gave an answer, as it was when it did.
struct FeatureSource {
  std::string path;
  /// What `getFileIdentity` said of the file.
  std::string identity;

  friend bool operator==(const FeatureSource &,
                         const FeatureSource &) = default;
};

/// One stored answer. The features are sorted and distinct, as clang's
/// answers are.
struct StoredFeatures {
  FeatureQuestion question;
  std::vector<FeatureSource> sources;
  std::vector<std::string> features;

  friend bool operator==(const StoredFeatures &,
                         const StoredFeatures &) = default;
};

/// An answer just computed, with the paths of the files whose code gave it.
struct ComputedFeatures {
  std::vector<std::string> features;
  std::vector<std::string> sourcePaths;
};

/// The file's device, inode, size and modification time, which change when
/// the file is replaced or written; nothing when it cannot be examined.
std::optional<std::string> getFileIdentity(llvm::StringRef path);

/// The bytes of the file that stores `entry`.
std::string encodeStoredFeatures(const StoredFeatures &entry);

/// The entry that `bytes` hold; nothing when they are not exactly the bytes
/// `encodeStoredFeatures` writes for some entry.
std::optional<StoredFeatures> decodeStoredFeatures(llvm::StringRef bytes);

/// The path of the file in `folder` that stores the answer to `question`.
std::string getStoredFeaturesPath(llvm::StringRef folder,
                                  const FeatureQuestion &question);

/// The features stored in `folder` for `question`, when the entry is intact,
/// answers this very question and every file that gave it is unchanged. An
/// entry that is no regular file, or larger than any answer, is none: it is
/// never waited on nor read without end.
std::optional<std::vector<std::string>>
readStoredFeatures(llvm::StringRef folder, const FeatureQuestion &question);

/// Stores the answer to `question` in `folder`, which is created when
/// missing. The file is written beside its final name and renamed into
/// place, so readers see the old entry or the new one, never a part; a
/// folder in its place is first moved aside, with one warning.
ErrorOrSuccess writeStoredFeatures(llvm::StringRef folder,
                                   const FeatureQuestion &question,
                                   const ComputedFeatures &answer);

/// The stored answer to `question` when `readStoredFeatures` trusts it, else
/// `compute`'s, which is stored for the next time. An answer that cannot be
/// stored (a source that cannot be examined, a folder that cannot be
/// written) is returned all the same; a failure of `compute` is returned and
/// nothing is stored.
ErrorOr<std::vector<std::string>> getStoredOrComputedFeatures(
    llvm::StringRef folder, const FeatureQuestion &question,
    llvm::function_ref<ErrorOr<ComputedFeatures>()> compute);

} // namespace Q

#endif // SUPPORT_MARCHTARGET_FEATURESTORE_H
