#include "BROX/Interpreter/InterpreterState.h"
