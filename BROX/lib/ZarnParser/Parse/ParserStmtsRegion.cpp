//===- ParserStmtsRegion.cpp - The inline MLIR region statement -----------===//
//
// `__mlir_region name(arg: Type, ...):` builds a region for an inline MLIR
// operation to take over by name. Until one does, the region waits in a
// `lit.unbound_region`, whose verifier rejects any that is left behind.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Parse/StmtParser.h"

#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/ScopeExit.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;

namespace {

/// One parameter of the region as written.
struct RegionArgument {
  mlir::StringAttr name;
  SMLoc loc;
};

} // namespace

bool StmtParser::parseMLIRRegionStmt(const LexerCursor &start,
                                     uint64_t indentation) {
  SMLoc keywordLoc = consumeToken(Token::kw___mlir_region).getLoc();
  mlir::OpBuilder saved = builder;
  llvm::scope_exit restore([&] { builder = saved; });

  mlir::StringAttr regionName;
  SMLoc nameLoc;
  if (failed(parseIdentifier(regionName, "expected a region name", &nameLoc)) ||
      failed(parseToken(Token::l_paren, "expected '(' for parameter list")))
    return false;
  auto region =
      UnboundRegionOp::create(builder, state.translateLocation(keywordLoc));
  DeclResolver &resolver = state.getDeclResolver();
  ASTDecl *regionDecl =
      resolver.addDecl(region.getOperation(), nameLoc, regionName, scope, start,
                       start, int64_t(indentation));
  // Its body is read here and now, never lazily.
  regionDecl->setResolvedness(DeclResolvedness::body);

  llvm::SmallVector<RegionArgument, 4> arguments;
  llvm::SmallVector<mlir::Type, 4> types;
  llvm::SmallVector<mlir::Location, 4> locations;
  auto parseArgument = [&]() -> mlir::ParseResult {
    RegionArgument argument;
    argument.loc = getToken().getLoc();
    ExprNode *typeExpr;
    if (failed(parseIdentifier(argument.name, "expected an identifier")) ||
        failed(
            parseToken(Token::colon, "expected ':' after region argument")) ||
        failed(parseExpression(typeExpr, std::nullopt, kFullExpr)))
      return mlir::failure();
    IREmitter emitter(*scope, builder, functionBuilder);
    ASTType type = emitter.emitExprType(typeExpr);
    if (!type)
      return mlir::failure();
    arguments.push_back(argument);
    types.push_back(type.getMlirType());
    locations.push_back(state.translateLocation(argument.loc));
    return mlir::success();
  };
  if (getToken().isNot(Token::r_paren) &&
      failed(parseCommaSeparatedList(parseArgument, {Token::r_paren},
                                     std::nullopt)))
    return false;
  if (failed(parseToken(Token::r_paren,
                        "expected ')' after region argument list")))
    return false;

  mlir::OpBuilder blockBuilder(state.getContext());
  mlir::Block *block =
      blockBuilder.createBlock(&region.getRegion(), {}, types, locations);
  // The arguments are seen in the body, and nowhere else, as the borrowed
  // values of the block's arguments.
  for (auto [argument, value] :
       llvm::zip_equal(arguments, block->getArguments()))
    resolver.addFullyResolvedDecl(CValue(SBValue(value)), argument.name,
                                  argument.loc, regionDecl);

  if (failed(
          parseToken(Token::colon, "expected ':' after region argument list")))
    return false;
  StmtParser bodyParser(*this, regionDecl);
  return bodyParser.parseLocalScopeSuite(int64_t(indentation));
}
