//===- BROXTypeInterfaces.cpp - Type interfaces of brox -------------------===//

#include "Dialect/BROX/IR/BROXTypeInterfaces.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

using namespace Q::BROX;

#include "Dialect/BROX/IR/BROXTypeInterfaces.cpp.inc"
