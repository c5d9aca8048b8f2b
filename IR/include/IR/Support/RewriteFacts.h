//===- RewriteFacts.h - Patterns' facts while nothing changes ---*- C++ -*-===//

#ifndef SUPPORT_MLIR_REWRITEFACTS_H
#define SUPPORT_MLIR_REWRITEFACTS_H

#include "llvm/ADT/DenseMap.h"

#include <cstdint>
#include <utility>

namespace Q {

/// Facts a pattern found about the control structure of the IR on one try,
/// kept for its later tries while the driver that applies the patterns
/// reports no change of it: a search that every try of a pattern repeats
/// over the same part of a nest costs its length once, not once per try. A
/// fact may rest on blocks, their places and arguments, and on the operations
/// that are terminators or hold regions, their places and operands; never on
/// the operands or attributes of other operations. A fact is a tag, naming
/// what a pattern learnt, and the entity it is about. The driver counts
/// every insertion, move and erasure of an operation or a block and every
/// change of a terminator or an operation with regions; a fact holds only at
/// the count it was recorded at, so an entity freed and made again at the
/// same address is never mistaken for the one the fact was about.
class RewriteFacts {
public:
  /// The facts of the driver applying patterns on this thread; none outside
  /// a driver that keeps them, where every try searches afresh.
  static RewriteFacts *current();

  bool holds(const void *tag, const void *entity) const {
    ++questions;
    auto found = facts.find({tag, entity});
    return found != facts.end() && found->second == changes;
  }

  void record(const void *tag, const void *entity) {
    facts[{tag, entity}] = changes;
  }

  /// How often a fact was asked for: what a search that keeps its facts
  /// here still costs.
  uint64_t questionsAsked() const { return questions; }

  /// Called by the driver on every change of the control structure.
  void changed() { ++changes; }

  /// Makes `facts` the current ones of this thread while it lives.
  class Scope {
  public:
    explicit Scope(RewriteFacts &facts);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

  private:
    RewriteFacts *previous;
  };

private:
  uint64_t changes = 0;
  mutable uint64_t questions = 0;
  llvm::DenseMap<std::pair<const void *, const void *>, uint64_t> facts;
};

} // namespace Q

#endif // SUPPORT_MLIR_REWRITEFACTS_H
