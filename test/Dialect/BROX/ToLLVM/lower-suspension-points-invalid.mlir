// Resume functions the suspension lowering cannot dispatch are refused and
// left as they were.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics --pass-pipeline="builtin.module(llvm.func(lower-suspension-points))" %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @unnumbered(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr)>} {
  co.suspend {
    co.suspend.end
  } {co.resume_index = 1 : i32}
  // expected-error @below {{suspension point without a unique resume index}}
  co.suspend {
    co.suspend.end
  }
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @twice(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr)>} {
  co.suspend {
    co.suspend.end
  } {co.resume_index = 2 : i32}
  // expected-error @below {{suspension point without a unique resume index}}
  co.suspend {
    co.suspend.end
  } {co.resume_index = 2 : i32}
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @nested(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr)>} {
  co.suspend {
    // expected-error @below {{cannot have a suspend nested inside a suspend}}
    co.suspend {
      co.suspend.end
    } {co.resume_index = 2 : i32}
    co.suspend.end
  } {co.resume_index = 1 : i32}
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @handle(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr)>} {
  // expected-error @below {{the coroutine handle is used other than as a pointer to the continuation record}}
  co.suspend (%h) {
    "test.use"(%h) : (!co.routine) -> ()
    co.suspend.end
  } {co.resume_index = 1 : i32}
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @inner(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr)>} {
  "test.region"() ({
    // expected-error @below {{suspension point must lie in the function's body}}
    co.suspend {
      co.suspend.end
    } {co.resume_index = 1 : i32}
    "test.end"() : () -> ()
  }) : () -> ()
  llvm.return
}
}

// -----

// expected-error @below {{could not find an enclosing target specification}}
llvm.func @no_target(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr)>} {
  llvm.return
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @below {{'coroutineType' must be a type attribute, got 3 : i32}}
llvm.func @not_a_type(%rec: !llvm.ptr) attributes {coroutineType = 3 : i32} {
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @below {{coroutine type must be a continuation record struct, got 'i64'}}
llvm.func @not_a_record(%rec: !llvm.ptr) attributes {coroutineType = i64} {
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @below {{coroutine type must be a continuation record of at least 4 fields, got '!llvm.struct<(i32, ptr)>'}}
llvm.func @short_record(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr)>} {
  llvm.return
}
}

// -----

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @below {{resume function must take a pointer to its continuation record}}
llvm.func @no_record() attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr)>} {
  llvm.return
}
}

// -----

// Four members of which one is the converter's padding are three fields.
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// expected-error @+1 {{coroutine type must be a continuation record of at least 4 fields, got '!llvm.struct<packed (i32, array<4 x i8>, ptr, ptr)>'}}
llvm.func @padded_short(%rec: !llvm.ptr) attributes {coroutineType = !llvm.struct<packed (i32, array<4 x i8>, ptr, ptr)>} {
  llvm.return
}
}
