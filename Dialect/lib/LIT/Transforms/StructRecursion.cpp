//===- StructRecursion.cpp - Structs that hold themselves -----------------===//
//
// A walk over the declared field types, with a stack of the structs and
// function types it is inside. A struct met again on the stack is an error
// unless a function type lies between; what lies behind a pointer is never
// looked at.
//
// Each struct is examined once (its visited flag). A struct first met below a
// function type is accepted there although a by-value path may lead back to
// it, as in `A { f: fn(B); b: B }` with `B { a: A }`; a first walk that does
// not enter function types therefore looks for by-value cycles alone, and
// the second only sets the flags.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/LowerLITTypes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"

using namespace mlir;

namespace Q::BROX::LIT {
namespace {

/// One level of the walk: exactly one of the two is set.
struct RecursionFrame {
  FuncTypeGeneratorType generator;
  StringAttr structName;
};

class RecursionChecker {
public:
  /// With `throughFunctions` false, function types are not entered and the
  /// structs' flags are left alone.
  RecursionChecker(StructDecls &decls, bool throughFunctions)
      : decls(decls), throughFunctions(throughFunctions) {}

  /// Examines the struct `name`, met from the struct at `from`.
  LogicalResult checkStruct(StringAttr name, Location from);

private:
  LogicalResult visit(Type type);
  LogicalResult visit(Attribute attr);
  LogicalResult visitGenerator(FuncTypeGeneratorType generator);
  LogicalResult visitStructType(StructType type);
  template <typename T> LogicalResult visitSubElements(T element);

  StructDecls &decls;
  bool throughFunctions;
  SmallVector<RecursionFrame, 3> stack;
  /// Elements already walked without failure: what they hold needs no
  /// second look.
  llvm::DenseSet<const void *> seen;
  llvm::DenseSet<StringAttr> byValueVisited;
};

template <typename T>
LogicalResult RecursionChecker::visitSubElements(T element) {
  bool failed = false;
  element.walkImmediateSubElements(
      [&](Attribute attr) { failed = failed || mlir::failed(visit(attr)); },
      [&](Type type) { failed = failed || mlir::failed(visit(type)); });
  return failure(failed);
}

LogicalResult RecursionChecker::visit(Type type) {
  if (!type || seen.contains(type.getAsOpaquePointer()))
    return success();
  LogicalResult result = success();
  if (auto generator = dyn_cast<FuncTypeGeneratorType>(type))
    result = visitGenerator(generator);
  else if (auto structType = dyn_cast<StructType>(type))
    result = visitStructType(structType);
  else if (!isa<PointerType>(type))
    result = visitSubElements(type);
  if (succeeded(result))
    seen.insert(type.getAsOpaquePointer());
  return result;
}

LogicalResult RecursionChecker::visit(Attribute attr) {
  if (!attr || seen.contains(attr.getAsOpaquePointer()))
    return success();
  LogicalResult result = success();
  if (auto sugar = dyn_cast<SugarAttr>(attr))
    result = visit(Attribute(sugar.getCanonical()));
  else
    result = visitSubElements(attr);
  if (succeeded(result))
    seen.insert(attr.getAsOpaquePointer());
  return result;
}

LogicalResult
RecursionChecker::visitGenerator(FuncTypeGeneratorType generator) {
  if (!throughFunctions ||
      llvm::any_of(stack, [&](const RecursionFrame &frame) {
        return frame.generator == generator;
      }))
    return success();
  stack.push_back({generator, {}});
  LogicalResult result = success();
  for (Type input : generator.getInputParamTypes())
    if (failed(result = visit(input)))
      break;
  if (succeeded(result))
    result = visit(generator.getBody());
  if (succeeded(result) && generator.getParamListAttrs())
    result = visit(Attribute(generator.getParamListAttrs()));
  stack.pop_back();
  return result;
}

LogicalResult RecursionChecker::visitStructType(StructType type) {
  StringAttr name = type.getName();
  bool functionAbove = false;
  for (const RecursionFrame &frame : llvm::reverse(stack)) {
    if (frame.generator) {
      functionAbove = true;
      continue;
    }
    if (frame.structName != name)
      continue;
    StructDecl &decl = decls.get(name);
    if (!functionAbove)
      return emitError(decl.loc) << "struct has recursive reference to itself";
    decl.recursiveReference = true;
    return success();
  }
  // Only field types are walked, so the struct holding this one is on the
  // stack.
  auto holder =
      llvm::find_if(llvm::reverse(stack), [](const RecursionFrame &frame) {
        return static_cast<bool>(frame.structName);
      });
  return checkStruct(name, decls.get(holder->structName).loc);
}

LogicalResult RecursionChecker::checkStruct(StringAttr name, Location from) {
  StructDecl *decl = decls.lookup(name);
  if (!decl)
    return emitError(from) << "struct decl not found";
  // A visited struct passed both walks earlier.
  if (decl->visited || (!throughFunctions && byValueVisited.contains(name)))
    return success();
  stack.push_back({{}, name});
  for (const StructDecl::Field &field : decl->fields) {
    if (failed(visit(field.second))) {
      stack.pop_back();
      return failure();
    }
  }
  stack.pop_back();
  if (throughFunctions)
    decl->visited = true;
  else
    byValueVisited.insert(name);
  return success();
}

} // namespace

LogicalResult detectIllegalStructDeclsRecursion(StructDecls &decls) {
  for (bool throughFunctions : {false, true}) {
    RecursionChecker checker(decls, throughFunctions);
    for (auto &[name, decl] : decls)
      if (failed(checker.checkStruct(name, decl.loc)))
        return failure();
  }
  return success();
}

} // namespace Q::BROX::LIT
