# The eyes' sources, relative to this folder. eyes/CMakeLists.txt builds the
# library from them, and the fuzz build (tests/fuzz) compiles the same files
# with its own options.
set(EYES_SOURCES
  EyeGeometry.cpp
  EyeIcon.cpp
  Gaze.cpp
  TMy3d.cpp)
