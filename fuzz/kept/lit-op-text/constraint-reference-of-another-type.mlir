lit.struct.decl @O<T: !brox.type, {<#brox.param.decl.ref<"T"> : !brox.scalar<bool>, loc("o.zn":1:1)>}> {}
