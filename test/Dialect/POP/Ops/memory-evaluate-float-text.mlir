// snprintf's float conversions and strtod run at compile time through the
// host's C library: the text is the one the built program writes, cut to
// the buffer's size with its length still the whole text's, and reads back
// as the number, its end stored where the caller asked.
// RUN: not zarn-opt %s -split-input-file -brox-test-evaluate 2>&1 | FileCheck %s
// RUN: not zarn-opt %s -split-input-file -brox-test-evaluate=concrete=true 2>&1 | FileCheck %s

// CHECK-LABEL: remark: results:
// CHECK-SAME: #brox<simd 10> : !brox.scalar<si32>, #brox<simd "1.0E+100"> : !brox.scalar<f64>, 10 : index, #brox<simd 10> : !brox.scalar<si32>, #brox<simd "1"> : !brox.scalar<f64>
brox.func @round_trip() -> (!brox.scalar<si32>, !brox.scalar<f64>, index, !brox.scalar<si32>, !brox.scalar<f64>) attributes {test.evaluate} {
  %buffer = pop.stack_allocation 40 x i8
  %end = pop.stack_allocation 1 x !brox.pointer<i8>
  %c40 = index.constant 40
  %c4 = index.constant 4
  %digits = brox.param.constant : !brox.scalar<si32> = <#brox.simd<3> : !brox.scalar<si32>>
  %value = brox.param.constant : !brox.scalar<f64> = <#brox<simd "1e100">>
  %pattern = brox.param.constant : !brox.string = <"%.*e\00">
  %format = pop.string.address %pattern
  %n = pop.external_call @snprintf(%buffer, %c40, %format, %digits, %value) attributes {numFixedArgs = 3 : index} : (!brox.pointer<i8>, index, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si32>, !brox.scalar<f64>) -> !brox.scalar<si32>
  %back = pop.external_call @strtod(%buffer, %end) : (!brox.pointer<i8>, !brox.pointer<!brox.pointer<i8>>) -> !brox.scalar<f64>
  %stop = pop.load %end : !brox.pointer<!brox.pointer<i8>>
  %a = pop.pointer_to_index %buffer : !brox.pointer<i8>
  %b = pop.pointer_to_index %stop : !brox.pointer<i8>
  %read = index.sub %b, %a
  %short = pop.external_call @snprintf(%buffer, %c4, %format, %digits, %value) attributes {numFixedArgs = 3 : index} : (!brox.pointer<i8>, index, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si32>, !brox.scalar<f64>) -> !brox.scalar<si32>
  %cut = pop.external_call @strtod(%buffer, %end) : (!brox.pointer<i8>, !brox.pointer<!brox.pointer<i8>>) -> !brox.scalar<f64>
  brox.return %n, %back, %read, %short, %cut : !brox.scalar<si32>, !brox.scalar<f64>, index, !brox.scalar<si32>, !brox.scalar<f64>
}

// -----

// CHECK-LABEL: error: failed to interpret function @integer_conversion
// CHECK: note: unable to interpret call to 'snprintf', only float conversions of the format are supported
brox.func @integer_conversion() attributes {test.evaluate} {
  %buffer = pop.stack_allocation 8 x i8
  %c8 = index.constant 8
  %seven = brox.param.constant : !brox.scalar<si32> = <#brox.simd<7> : !brox.scalar<si32>>
  %pattern = brox.param.constant : !brox.string = <"%d\00">
  %format = pop.string.address %pattern
  %n = pop.external_call @snprintf(%buffer, %c8, %format, %seven) attributes {numFixedArgs = 3 : index} : (!brox.pointer<i8>, index, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si32>) -> !brox.scalar<si32>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @unterminated
// CHECK: note: unable to interpret call to 'strtod', the text has no terminating zero byte
brox.func @unterminated() attributes {test.evaluate} {
  %bytes = pop.stack_allocation 1 x i8
  %one = brox.param.constant: i8 = <49>
  pop.store %one, %bytes : !brox.pointer<i8>
  %end = pop.stack_allocation 1 x !brox.pointer<i8>
  %v = pop.external_call @strtod(%bytes, %end) : (!brox.pointer<i8>, !brox.pointer<!brox.pointer<i8>>) -> !brox.scalar<f64>
  brox.return
}

// -----

// A width from compile-time code makes no text beyond the bound.
// CHECK-LABEL: error: failed to interpret function @huge_width
// CHECK: note: unable to interpret call to 'snprintf', a conversion's text is longer than 65536 bytes
brox.func @huge_width() attributes {test.evaluate} {
  %buffer = pop.stack_allocation 8 x i8
  %c8 = index.constant 8
  %width = brox.param.constant : !brox.scalar<si32> = <#brox.simd<1000000000> : !brox.scalar<si32>>
  %value = brox.param.constant : !brox.scalar<f64> = <#brox<simd "1.5">>
  %pattern = brox.param.constant : !brox.string = <"%*f\00">
  %format = pop.string.address %pattern
  %n = pop.external_call @snprintf(%buffer, %c8, %format, %width, %value) attributes {numFixedArgs = 3 : index} : (!brox.pointer<i8>, index, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<si32>, !brox.scalar<f64>) -> !brox.scalar<si32>
  brox.return
}
