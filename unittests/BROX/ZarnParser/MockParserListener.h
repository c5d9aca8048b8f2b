//===- MockParserListener.h - A listener tests script -----------*- C++ -*-===//

#ifndef UNITTESTS_BROX_ZARNPARSER_MOCKPARSERLISTENER_H
#define UNITTESTS_BROX_ZARNPARSER_MOCKPARSERLISTENER_H

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Parse/ParserListener.h"

#include "gmock/gmock.h"

namespace Q::BROX::LIT::Testing {

/// Every operation, in the interface's order, so that a strict mock
/// catches any call not expected.
class MockListener : public ParserListener {
public:
  // Lets a test script a parser listener and check which notifications it gets, in what order and
  // with which arguments. The class holds no logic: each method records its call and answers as
  // the test's expectations say. Without an action set, isInterestedInLoc returns false, which is
  // GoogleMock's default for bool. The override marks turn a changed signature in the interface
  // into a compile error here.
  MOCK_METHOD(bool, isInterestedInLoc, (llvm::SMLoc), (override));
  MOCK_METHOD(void, onAliasDecl, (ASTDecl *, llvm::SMLoc), (override));
  MOCK_METHOD(void, onArgumentDecl, (ASTDecl *, llvm::StringRef, llvm::SMLoc),
              (override));
  MOCK_METHOD(void, onFunctionDecl, (ASTDecl *, llvm::SMLoc), (override));
  MOCK_METHOD(void, onImport, (llvm::SMLoc), (override));
  // Shares its name with the method above, so the number of arguments in an expectation picks the
  // overload.
  MOCK_METHOD(void, onImport, (DeclGetter, llvm::SMLoc), (override));
  MOCK_METHOD(void, onMemberLookup, (DeclGetter, llvm::SMLoc, bool),
              (override));
  MOCK_METHOD(void, onModuleDecl, (ASTDecl *, llvm::SMLoc), (override));
  MOCK_METHOD(void, onParameterDecl, (ASTDecl *, llvm::SMLoc), (override));
  MOCK_METHOD(void, onModuleImport, (ASTDecl *, llvm::StringRef, llvm::SMLoc),
              (override));
  MOCK_METHOD(void, onStructDecl, (ASTDecl *, llvm::SMLoc), (override));
  MOCK_METHOD(void, onStructFieldDecl, (ASTDecl *, llvm::SMLoc), (override));
  MOCK_METHOD(void, onTraitDecl, (ASTDecl *, llvm::SMLoc), (override));
  MOCK_METHOD(void, onVariableDecl, (ASTDecl *, llvm::SMLoc), (override));
  // The array and the string are views that own nothing. A test that wants to look at them after
  // the call has to copy their contents in an action.
  MOCK_METHOD(void, onRef,
              (llvm::ArrayRef<ASTDecl *>, llvm::StringRef, llvm::SMRange),
              (override));
  MOCK_METHOD(void, onParameterBinding,
              (llvm::ArrayRef<ASTDecl *>, llvm::SMLoc,
               llvm::ArrayRef<ExprNode *>),
              (override));
};

} // namespace Q::BROX::LIT::Testing

#endif // UNITTESTS_BROX_ZARNPARSER_MOCKPARSERLISTENER_H
