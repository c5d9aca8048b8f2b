// RUN: zarn-opt %s -split-input-file -verify-diagnostics

// expected-error @below {{struct is missing required parameter: arch}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu">}

// -----

// Only the first missing parameter is reported.
// expected-error @below {{struct is missing required parameter: triple}}
func.func private @f() attributes {t = #Q.target<features = "+avx2">}

// -----

// expected-error @below {{duplicate or unknown struct parameter name: arch}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "a", arch = "b">}

// -----

// expected-error @below {{duplicate or unknown struct parameter name: cpu}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", cpu = "skylake">}

// -----

// expected-error @below {{expected valid keyword}}
// expected-error @below {{expected a parameter name in struct}}
func.func private @f() attributes {t = #Q.target<"x86_64-unknown-linux-gnu">}

// -----

// expected-error @below {{expected string}}
// expected-error @below {{failed to parse Q_TargetInfoAttr parameter 'triple' which is to be a `llvm::Triple`}}
func.func private @f() attributes {t = #Q.target<triple = x86_64, arch = "">}

// -----

// expected-error @below {{expected string}}
// expected-error @below {{failed to parse Q_TargetInfoAttr parameter 'arch' which is to be a `::llvm::StringRef`}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = 5>}

// -----

// The name of a relocation model is case-sensitive.
// expected-error @below {{failed to parse Q_TargetInfoAttr parameter 'relocation_model' which is to be a `llvm::Reloc::Model`}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = "PIC">}

// -----

// expected-error @below {{expected string}}
// expected-error @below {{failed to parse Q_TargetInfoAttr parameter 'relocation_model' which is to be a `llvm::Reloc::Model`}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", relocation_model = 1>}

// -----

// expected-error @below {{missing alignment specification}}
// expected-error @below {{failed to parse Q_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "i32">}

// -----

// A pointer entry may not make the address space table huge.
// expected-error @below {{pointer address space must be between 0 and 65535}}
// expected-error @below {{failed to parse Q_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p2147483647:64:64">}

// -----

// expected-error @below {{unknown specifier in data layout string}}
// expected-error @below {{failed to parse Q_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-s64">}

// -----

// expected-error @below {{expected integer value}}
// expected-error @below {{failed to parse Q_TargetInfoAttr parameter 'simd_bit_width' which is to be a `int64_t`}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = "wide">}

// -----

// expected-error @below {{integer value too large}}
// expected-error @below {{failed to parse Q_TargetInfoAttr parameter 'simd_bit_width' which is to be a `int64_t`}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 9223372036854775808>}

// -----

// expected-error @below {{integer value too large}}
// expected-error @below {{failed to parse Q_TargetInfoAttr parameter 'index_bit_width' which is to be a `std::optional<int64_t>`}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", index_bit_width = 9223372036854775808>}

// -----

// Widths a target cannot have: an index of no bits or of more than the 64
// bits index values are held in, SIMD widths that are no whole bytes.
// expected-error @below {{'index_bit_width' must be between 1 and 64, got 0}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", index_bit_width = 0>}

// -----

// expected-error @below {{'index_bit_width' must be between 1 and 64, got 65}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", index_bit_width = 65>}

// -----

// expected-error @below {{'index_bit_width' must be between 1 and 64, got -1}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", index_bit_width = -1>}

// -----

// expected-error @below {{'index_bit_width' must be between 1 and 64, got 9223372036854775807}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", index_bit_width = 9223372036854775807>}

// -----

// expected-error @below {{'simd_bit_width' must be 0 or a multiple of 8 up to 65536, got 4}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 4>}

// -----

// expected-error @below {{'simd_bit_width' must be 0 or a multiple of 8 up to 65536, got 12}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 12>}

// -----

// expected-error @below {{'simd_bit_width' must be 0 or a multiple of 8 up to 65536, got -8}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = -8>}

// -----

// expected-error @below {{'simd_bit_width' must be 0 or a multiple of 8 up to 65536, got 65544}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 65544>}

// -----

// expected-error @below {{'simd_bit_width' must be 0 or a multiple of 8 up to 65536, got -9223372036854775808}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = -9223372036854775808>}

// -----

// The first impossible width is reported.
// expected-error @below {{'index_bit_width' must be between 1 and 64, got 0}}
func.func private @f() attributes {t = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", simd_bit_width = 3, index_bit_width = 0>}

// -----

// Mnemonics match exactly.
// expected-error @below {{unknown attribute `Target` in dialect `Q`}}
func.func private @f() attributes {t = #Q.Target<triple = "x86_64-unknown-linux-gnu", arch = "">}

// -----

// expected-error @below {{unknown attribute `nothing` in dialect `Q`}}
func.func private @f() attributes {t = #Q.nothing}

// -----

// expected-error @below {{unknown  type `nothing` in dialect `Q`}}
func.func private @f(!Q.nothing)
