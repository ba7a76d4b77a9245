# vistrel_exported_names_test(NAME TARGET LIST): a test that the shared
# library TARGET exports the names of LIST and no others
# (cmake/exported_names.py says which names count). After a change to the
# library's API that is meant, the list is written afresh with
#   cmake/exported_names.py --write LIBRARY LIST
# and the change to it goes into the same commit.
function(vistrel_exported_names_test name target list)
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/exported_names.py
      $<TARGET_FILE:${target}> ${list})
  set_tests_properties(${name} PROPERTIES TIMEOUT 60)
endfunction()
