//===- ComptimeFlowOpsTest.cpp - Compile-time control flow ----------------===//

#include "BROXOpsTestSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Testing::BROXOpsTest;
