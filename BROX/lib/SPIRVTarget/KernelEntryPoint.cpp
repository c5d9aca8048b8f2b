//===- KernelEntryPoint.cpp - A compute entry point around each kernel ----===//
//
// Once a kernel is LLVM IR, its recorded layout says where each argument
// comes from: buffers through resource handles bound in descriptor set 0,
// scalars from one push-constant block. The kernel keeps its body under a
// new name and a parameterless entry of the old name calls it with them,
// in the form LLVM's SPIR-V code generator reads as a Vulkan compute shader.
//
//===----------------------------------------------------------------------===//

#include "BROX/SPIRVTarget/SPIRVTarget.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/IntrinsicsSPIRV.h"
#include "llvm/IR/Module.h"

using namespace Q;
using namespace Q::BROX;

static constexpr llvm::StringLiteral kABIAttr = "kelvo.abi";
static constexpr llvm::StringLiteral kABIErrorAttr = "kelvo.abi.error";
static constexpr llvm::StringLiteral kPushConstants = "kelvo.push_constants";
static constexpr const char kMismatch[] =
    "kelvo kernel ABI does not match the lowered function signature";

// Storage classes as LLVM's SPIR-V code generator numbers its address
// spaces, and the StorageBuffer storage class of a buffer's type.
static constexpr unsigned kStorageBufferAddressSpace = 11;
static constexpr unsigned kPushConstantAddressSpace = 13;
static constexpr unsigned kStorageBufferClass = 12;

static llvm::Type *getElementType(llvm::LLVMContext &context,
                                  llvm::StringRef name) {
  if (name == "f32")
    return llvm::Type::getFloatTy(context);
  return llvm::Type::getInt32Ty(context);
}

/// The layout of `kernel`, checked against its lowered parameters.
static ErrorOr<KernelABI> readKernelABI(llvm::Function &kernel) {
  ErrorOr<KernelABI> abi =
      KernelABI::parse(kernel.getFnAttribute(kABIAttr).getValueAsString());
  if (!abi)
    return abi.takeError();
  if (abi->arguments.size() != kernel.arg_size())
    return Error(kMismatch);
  llvm::LLVMContext &context = kernel.getContext();
  for (auto [argument, parameter] : llvm::zip(abi->arguments, kernel.args())) {
    // A parameter of another kind than its entry could not be passed: the
    // entry point would not be valid IR.
    llvm::Type *type = parameter.getType();
    bool fits = argument.kind == ABIArgument::Kind::Buffer
                    ? type->isPointerTy()
                    : type == getElementType(context, argument.elementType);
    if (!fits)
      return Error(kMismatch);
  }
  return abi;
}

/// Builds the entry point of `kernel`, which takes the body.
static void buildEntryPoint(llvm::Function &kernel, const KernelABI &abi) {
  llvm::Module &module = *kernel.getParent();
  llvm::LLVMContext &context = module.getContext();
  const llvm::DataLayout &layout = module.getDataLayout();

  std::string name = kernel.getName().str();
  kernel.setName(name + ".kelvo_body");
  kernel.setLinkage(llvm::GlobalValue::InternalLinkage);
  kernel.removeFnAttr(kABIAttr);

  llvm::Function *entry = llvm::Function::Create(
      llvm::FunctionType::get(llvm::Type::getVoidTy(context), false),
      llvm::GlobalValue::ExternalLinkage, name, module);
  entry->addFnAttr("hlsl.shader", "compute");
  entry->addFnAttr("hlsl.numthreads", "1,1,1");
  llvm::IRBuilder<> builder(llvm::BasicBlock::Create(context, "entry", entry));

  llvm::SmallVector<llvm::Type *> members;
  for (const ABIArgument &argument : abi.arguments)
    if (argument.kind == ABIArgument::Kind::Scalar)
      members.push_back(getElementType(context, argument.elementType));
  llvm::StructType *pushConstantType = nullptr;
  llvm::GlobalVariable *pushConstants = nullptr;
  if (!members.empty()) {
    pushConstantType =
        llvm::StructType::create(context, members, kPushConstants,
                                 /*isPacked=*/false);
    pushConstants = new llvm::GlobalVariable(
        module, pushConstantType, /*isConstant=*/false,
        llvm::GlobalValue::ExternalLinkage, /*Initializer=*/nullptr,
        kPushConstants, /*InsertBefore=*/nullptr,
        llvm::GlobalValue::NotThreadLocal, kPushConstantAddressSpace,
        /*isExternallyInitialized=*/true);
    pushConstants->setVisibility(llvm::GlobalValue::HiddenVisibility);
  }

  // One name string per kind of buffer, shared by the kernel's bindings.
  llvm::StringMap<llvm::Constant *> bufferNames;
  llvm::Type *i32 = builder.getInt32Ty();
  llvm::SmallVector<llvm::Value *> values;
  unsigned binding = 0, member = 0;
  for (auto [argument, parameter] : llvm::zip(abi.arguments, kernel.args())) {
    llvm::Type *element = getElementType(context, argument.elementType);
    if (argument.kind == ABIArgument::Kind::Scalar) {
      llvm::Value *address =
          builder.CreateStructGEP(pushConstantType, pushConstants, member++);
      values.push_back(builder.CreateAlignedLoad(
          element, address, layout.getABITypeAlign(element)));
      continue;
    }
    llvm::Type *handleType = llvm::TargetExtType::get(
        context, "spirv.VulkanBuffer", {llvm::ArrayType::get(element, 0)},
        {kStorageBufferClass, argument.readOnly ? 0u : 1u});
    llvm::StringRef bufferName = argument.readOnly ? "buffer" : "rw_buffer";
    llvm::Constant *&nameString = bufferNames[bufferName];
    if (!nameString)
      nameString = builder.CreateGlobalString(bufferName);
    llvm::Value *handle = builder.CreateIntrinsic(
        handleType, llvm::Intrinsic::spv_resource_handlefrombinding,
        {llvm::ConstantInt::get(i32, 0), llvm::ConstantInt::get(i32, binding++),
         llvm::ConstantInt::get(i32, 1), llvm::ConstantInt::get(i32, 0),
         nameString});
    llvm::Value *pointer = builder.CreateIntrinsic(
        llvm::Intrinsic::spv_resource_getpointer,
        {llvm::PointerType::get(context, kStorageBufferAddressSpace),
         handleType},
        {handle, llvm::ConstantInt::get(i32, 0)});
    values.push_back(builder.CreateAddrSpaceCast(pointer, parameter.getType()));
  }
  builder.CreateCall(&kernel, values);
  builder.CreateRetVoid();
}

void Q::BROX::buildKernelEntryPoints(llvm::Module &module) {
  llvm::SmallVector<llvm::Function *> kernels;
  for (llvm::Function &function : module)
    if (!function.isDeclaration() && function.hasFnAttribute(kABIAttr))
      kernels.push_back(&function);
  for (llvm::Function *kernel : kernels) {
    ErrorOr<KernelABI> abi = readKernelABI(*kernel);
    if (!abi) {
      kernel->addFnAttr(kABIErrorAttr, abi.getError());
      continue;
    }
    buildEntryPoint(*kernel, *abi);
  }
}
