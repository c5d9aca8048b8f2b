//===- PassOptions.cpp - Tuning values of the module passes ---------------===//

#include "BROX/Transforms/PassOptions.h"

using namespace Q::BROX;

const BROXPassCLOptions::PassOptions &BROXPassCLOptions::passOptions() {
  static const PassOptions options;
  return options;
}
