# ziq_built_bank(<out-var> TABLE)
#
# Adds the build step that turns the readable preset table TABLE (a relative
# path is taken from the calling directory) into a bank file with the built
# ziqdata ("ziqdata bank-build": an "abnk" bank, or an "alst" list when the
# table starts with "list"), and sets <out-var> to the built file, for
# embedding along with other files.
function(ziq_built_bank out_var table)
  _ziq_tool_output(out "${table}" banks bank-build "Building the bank")
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()
