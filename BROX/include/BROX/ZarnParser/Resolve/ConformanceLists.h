//===- ConformanceLists.h - Conformance lists and trait constraints -*- C++
//-*-===//
//
// The parenthesised list of traits after a struct, trait or extension name:
// its parsing, its resolution into trait symbols with the lineage of every
// trait reached, and, for structs, the one constraint each trait conforms
// under.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_RESOLVE_CONFORMANCELISTS_H
#define BROX_ZARNPARSER_RESOLVE_CONFORMANCELISTS_H

#include "BROX/ZarnParser/Parse/Signatures.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/Support/LLVM.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace Q::BROX::LIT {

class ASTDecl;
class ExprNode;
class ParserBase;
class SharedState;

/// One element of a conformance list.
struct ParsedConformanceEntry {
  ExprNode *expr = nullptr;
  llvm::SMLoc loc;
  std::optional<ParsedConstraint> condition;
};

/// A trait a struct conforms to and the condition of that conformance;
/// `isExplicit` when the list names it rather than one of its descendants.
struct ParsedTraitConstraint {
  TraitSymbolAttr trait;
  ConstraintAttr constraint;
  bool isExplicit = false;
};

/// Reads "(T1, T2 where cond, ...)" when the current token is '('.
mlir::ParseResult parseOptionalConformanceListSyntax(
    ParserBase &parser, llvm::SmallVectorImpl<ParsedConformanceEntry> &entries,
    std::optional<uint64_t> bound, bool allowWhere);

/// Emits each entry as a trait in `scope` and records in `conformer`'s
/// lineage the list entry through which every trait is first reached.
/// `directTraits` ends with the listed traits that no other listed trait
/// refines. `constraints` and `explicitTraits` are given for structs only.
mlir::LogicalResult resolveConformanceList(
    llvm::ArrayRef<ParsedConformanceEntry> entries, ASTDecl &scope,
    ASTDecl &conformer, SharedState &state,
    llvm::DenseSet<TraitSymbolAttr> &directTraits,
    llvm::SmallVectorImpl<ParsedTraitConstraint> *constraints,
    llvm::DenseSet<TraitSymbolAttr> *explicitTraits);

/// Reads and resolves a list without `where` clauses, as extensions and
/// traits write one, in `scope`: `directTraits` as above.
mlir::LogicalResult
parseAndResolveUnconstrainedList(ParserBase &parser, ASTDecl &scope,
                                 ASTDecl &conformer, SharedState &state,
                                 llvm::DenseSet<TraitSymbolAttr> &directTraits);

/// One constraint per trait from the records of `resolveConformanceList`;
/// failure after reporting every inconsistency found.
mlir::LogicalResult buildTraitConstraintsMap(
    llvm::ArrayRef<ParsedTraitConstraint> constraints,
    const llvm::DenseSet<TraitSymbolAttr> &explicitTraits,
    const llvm::DenseSet<TraitSymbolAttr> &unconstrainedTraits,
    llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> &result,
    SharedState &state);

/// Under which condition the resolved struct `structDecl` conforms to the
/// trait whose leaf name is `traitName`; nothing when it never does.
std::optional<ConstraintAttr>
getConformanceCondition(ASTDecl &structDecl, llvm::StringRef traitName);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_RESOLVE_CONFORMANCELISTS_H
