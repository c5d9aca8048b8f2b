//===- ParamOpsTest.cpp - Parameter values --------------------------------===//

#include "BROXOpsTestSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Testing::BROXOpsTest;
