//===- PublicDecl.h - The public view of a declaration ----------*- C++ -*-===//
//
// The documentation view of a front-end declaration, made from a handle by
// `ZarnASTDeclRef::getDecl`. Only the base exists so far: no declaration
// kind has a public form yet, so every declaration answers none.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_PUBLICDECL_H
#define BROX_ZARNTOOLING_PUBLICDECL_H

namespace Q {

class PublicDecl {
public:
  PublicDecl(const PublicDecl &) = delete;
  PublicDecl &operator=(const PublicDecl &) = delete;
  virtual ~PublicDecl();

protected:
  PublicDecl() = default;
};

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICDECL_H
