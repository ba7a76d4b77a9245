# How a kit keeps its headers: its own folder is a PRIVATE include
# directory of its target, so that its sources find every header there,
# and the kits above it see only the headers it offers them.
#
# A folder holds a kit's offered headers and its private ones side by side,
# and an include directory gives a user every header of a folder, so the
# offered ones are linked (symbolically) into a folder of the build tree of
# their own, and that folder is the one include directory the target gives
# its users. A header reached through such a link finds the headers it
# includes in that same folder first: an offered header may include only
# offered ones, which is what a user of it needs anyway.
#
# cmake/include_check.py checks the same rules on the sources (the layer
# order, no cycle, no kit's private header from another kit), from the list
# of offered headers that vistrel_write_offered_headers() writes.

# vistrel_offer_headers(TARGET HEADER...): the headers of TARGET that the
# kits above it may include, relative to the current source folder.
function(vistrel_offer_headers target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/offered/${target})
  # Made afresh at every configure, so that a header taken off the list is
  # no longer found.
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  foreach(header ${ARGN})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${target} offers ${header}, which does not exist")
    endif()
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${source} ${folder}/${name} SYMBOLIC)
    file(RELATIVE_PATH from_top ${PROJECT_SOURCE_DIR} ${source})
    set_property(GLOBAL APPEND PROPERTY VISTREL_OFFERED_HEADERS ${from_top})
  endforeach()
  target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${folder}>)
endfunction()

# vistrel_reach_internals(TARGET [PRIVATE|PUBLIC|INTERFACE] FOLDER...): tests
# and benchmarks look inside the kits they check. The kits' own folders
# (relative to the top of the tree) go on TARGET's include path, so that the
# headers those kits keep to themselves are found; include_check.py lets
# tests and benchmarks, and nothing else, include them.
function(vistrel_reach_internals target)
  set(scope PRIVATE)
  set(folders ${ARGN})
  if(ARGV1 MATCHES "^(PRIVATE|PUBLIC|INTERFACE)$")
    set(scope ${ARGV1})
    list(POP_FRONT folders)
  endif()
  list(TRANSFORM folders PREPEND ${PROJECT_SOURCE_DIR}/)
  target_include_directories(${target} ${scope} ${folders})
endfunction()

# Writes the offered headers, one a line relative to the top of the tree,
# for include_check.py.
function(vistrel_write_offered_headers file)
  get_property(headers GLOBAL PROPERTY VISTREL_OFFERED_HEADERS)
  list(REMOVE_DUPLICATES headers)
  list(SORT headers)
  list(JOIN headers "\n" text)
  file(WRITE ${file}.new "${text}\n")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()
