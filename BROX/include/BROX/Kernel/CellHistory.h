//===- CellHistory.h - The kernel's in-memory input history -----*- C++ -*-===//
//
// The cells a client asked to keep, answered as the protocol's history
// requests ask: entries of (session, line, input), or (session, line,
// [input, output]) with outputs, numbers as numbers, lines counted from 1
// in the order the inputs were stored. xeus 2.4's own in-memory manager
// sends numbers as texts, flattens the output into the entry, counts ranges
// from after their start and ignores "unique".
//
//===----------------------------------------------------------------------===//

#ifndef BROX_KERNEL_CELLHISTORY_H
#define BROX_KERNEL_CELLHISTORY_H

#include "xeus/xhistory_manager.hpp"

#include <string>
#include <vector>

namespace kelvo {

class CellHistory : public xeus::xhistory_manager {
public:
  struct Entry {
    int session;
    int line;
    std::string input;
    std::string output;
  };

private:
  void configure_impl() override;
  void store_inputs_impl(int session, int line, const std::string &input,
                         const std::string &output) override;
  nl::json get_tail_impl(int n, bool raw, bool output) const override;
  nl::json get_range_impl(int session, int start, int stop, bool raw,
                          bool output) const override;
  nl::json search_impl(const std::string &pattern, bool raw, bool output, int n,
                       bool unique) const override;

  std::vector<Entry> entries;
};

} // namespace kelvo

#endif // BROX_KERNEL_CELLHISTORY_H
