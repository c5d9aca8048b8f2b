
// -----

  "test.other"() : () -> ()
