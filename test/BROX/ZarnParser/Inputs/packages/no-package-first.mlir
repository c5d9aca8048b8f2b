// A package whose top-level module does not start with its package.
module {
  lit.file_module @m {
  }
  lit.package @pkg {
  }
}
