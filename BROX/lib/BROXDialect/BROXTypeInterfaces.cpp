//===- BROXTypeInterfaces.cpp - Type interfaces of brox -------------------===//

#include "BROX/BROXDialect/BROXTypeInterfaces.h"

#include "BROX/BROXDialect/BROXAttrs.h"

using namespace Q::BROX;

#include "BROX/BROXDialect/BROXTypeInterfaces.cpp.inc"
