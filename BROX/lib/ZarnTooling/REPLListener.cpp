//===- REPLListener.cpp - What a REPL parse reports to its caller ---------===//

#include "BROX/ZarnTooling/REPLListener.h"

// The interface's key function: its virtual table lives here.
Q::ZarnParserREPLListener::~ZarnParserREPLListener() = default;
