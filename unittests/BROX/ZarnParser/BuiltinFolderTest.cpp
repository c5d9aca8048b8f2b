//===- BuiltinFolderTest.cpp - Folding builtin functions at parse time ----===//

#include "FrontEndFixture.h"
