// Every parse and verifier message of lit.bind_params.
// RUN: zarn-opt %s -split-input-file -verify-diagnostics

lit.fn @f(%g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) {
  // expected-error @+1 {{'lit.bind_params' op result type '!brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>' does not match inferred type '!brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>]>>'}}
  %u = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, ?, 5 to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
  lit.end_fn
}

// -----

lit.fn @f(%g: !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>) {
  // expected-error @+1 {{'lit.bind_params' op bind_params has more parameters than the generator expects}}
  %u = "lit.bind_params"(%g) <{paramValues = #brox<exprs[4 : index]>}> : (!brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>) -> !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  lit.end_fn
}

// -----

lit.fn @f(%g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) {
  // expected-error @+1 {{expected discharged mask to contain only '0' and '1'}}
  %u = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, 4 | "2" to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
  lit.end_fn
}

// -----

lit.fn @f(%g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) {
  // expected-error @+1 {{'lit.bind_params' op bind_params discharged mask has size 1 but the generator has 0 body constraints}}
  %u = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, 4 | "1" to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
  lit.end_fn
}

// -----

lit.fn @f(%g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) {
  // expected-error @+1 {{expected string}}
  %u = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, 4 | 1 to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
  lit.end_fn
}

// -----

lit.fn @f(%g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) {
  // expected-error @+1 {{expected 'to'}}
  %u = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, 4 !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
  lit.end_fn
}

// -----

lit.fn @f(%g: !brox.generator<<index>index>) {
  // expected-error @+1 {{expected a FnTypeGeneratorType}}
  %u = lit.bind_params %g : !brox.generator<<index>index>, 4 to index
  lit.end_fn
}

// -----

lit.fn @f(%g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) {
  // expected-error @+1 {{'lit.bind_params' op requires attribute 'paramValues'}}
  %u = "lit.bind_params"(%g) : (!brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) -> !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>
  lit.end_fn
}

// -----

lit.fn @f(%g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) {
  // expected-error @+1 {{'lit.bind_params' op attribute 'discharged' failed to satisfy constraint: i1 dense array attribute}}
  %u = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, 4 {discharged = array<i32: 1>} to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
  lit.end_fn
}

// -----

lit.fn @f(%a: index) {
  // expected-error @+1 {{'lit.bind_params' op operand #0 must be LIT function type generator type, but got 'index'}}
  %u = "lit.bind_params"(%a) <{paramValues = #brox<exprs[]>}> : (index) -> !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>
  lit.end_fn
}

// -----

// A value of the wrong type in the generic form is reported by the
// verifier, which checks that the result type can be inferred.
lit.fn @f(%g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"O", pos_or_kw, not_vararg>]>>) {
  // expected-error @+1 {{'lit.bind_params' op caller input parameter #0 has type 'i1' but callee expected type 'index'}}
  %u = "lit.bind_params"(%g) <{paramValues = #brox<exprs[true]>}> : (!brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"O", pos_or_kw, not_vararg>]>>) -> !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"O", pos_or_kw, not_vararg>]>>
  lit.end_fn
}
