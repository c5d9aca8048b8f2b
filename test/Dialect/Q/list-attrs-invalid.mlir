// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error@+2 {{expected attribute value}}
// expected-error@+1 {{failed to parse StringArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<StringAttr>`}}
"test.op"() {a = #Q<strings["a",]>} : () -> ()

// -----

// expected-error@+2 {{expected attribute value}}
// expected-error@+1 {{failed to parse Q_MultiLineStringAttr parameter 'value' which is to be a `::llvm::ArrayRef<StringAttr>`}}
"test.op"() {a = #Q<multiline[,]>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse StringArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<StringAttr>`}}
"test.op"() {a = #Q<strings["a", 1]>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse Q_SymbolRefArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<SymbolRefAttr>`}}
"test.op"() {a = #Q<symbols[@f, "g"]>} : () -> ()

// -----

// expected-error@+2 {{expected non-function type}}
// expected-error@+1 {{failed to parse Q_TypeArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<Type>`}}
"test.op"() {a = #Q<type.array[i32, 3]>} : () -> ()

// -----

// A missing bracket is the parser's own error only.
// expected-error@+1 {{expected ']'}}
"test.op"() {a = #Q<strings["a" "b"]>} : () -> ()

// -----

// expected-error@+1 {{expected '['}}
"test.op"() {a = #Q<symbols @f>} : () -> ()
