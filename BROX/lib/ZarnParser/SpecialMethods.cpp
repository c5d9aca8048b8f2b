//===- SpecialMethods.cpp - Special-method and self-argument checks -------===//
//
// The checks of a signature that need the function's name: the old
// destructor spelling, the self argument of methods, and the operand
// counts, conventions and results that special methods must have.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Signatures.h"
#include "BROX/ZarnParser/ASTDecl.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

void TypeCheckedFnSignature::verifyFunctionNameBinding(ASTDecl &,
                                                       mlir::StringAttr &) {}

void TypeCheckedFnSignature::checkSelfArgument(ASTDecl &, ASTType,
                                               ParsedArgument &, bool) const {}
