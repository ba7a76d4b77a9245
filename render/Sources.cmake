# The renderer's sources, relative to this folder. render/CMakeLists.txt
# builds the library from them, and the fuzz build (tests/fuzz) compiles the
# same files with its own options.
set(RENDER_SOURCES
  shape.cpp
  span_lanes.cpp
  span_walk.cpp
  t3d.cpp)
