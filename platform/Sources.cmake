# The platform library's sources, relative to this folder, one list per
# kit from the bottom up, and PLATFORM_SOURCES for all of them.
# platform/CMakeLists.txt builds each kit from its list, and the fuzz build
# (tests/fuzz) compiles the same files with its own options.
set(PLATFORM_SUPPORT_SOURCES
  support/Errors.cpp
  support/IntRect.cpp
  support/SearchPath.cpp)
set(PLATFORM_KERNEL_SOURCES
  kernel/Futex.cpp
  kernel/ImageRecord.cpp
  kernel/Images.cpp
  kernel/KernelThread.cpp
  kernel/NodeLock.cpp
  kernel/Semaphore.cpp
  kernel/Semaphores.cpp
  kernel/Threads.cpp
  kernel/Time.cpp
  kernel/WaitChannel.cpp)
set(PLATFORM_STORAGE_SOURCES
  storage/Directory.cpp
  storage/Entry.cpp
  storage/FindDirectory.cpp
  storage/ImageRegistry.cpp
  storage/Path.cpp)
set(PLATFORM_APP_SOURCES
  app/Archivable.cpp
  app/Instantiation.cpp
  app/Handler.cpp
  app/ImageLoader.cpp
  app/Looper.cpp
  app/LooperLock.cpp
  app/Message.cpp
  app/MessageField.cpp
  app/MessageFieldTable.cpp
  app/MessageFormat.cpp
  app/MessageQueue.cpp)
set(PLATFORM_DISPLAY_SOURCES
  display/DisplayBackEnd.cpp
  display/DisplayScale.cpp
  display/DragAndDrop.cpp)
set(PLATFORM_HEADLESS_SOURCES
  display/headless/HeadlessDisplay.cpp
  display/headless/HeadlessDrag.cpp)
set(PLATFORM_X11_SOURCES
  display/x11/EventThreadWaker.cpp
  display/x11/PointerTracker.cpp
  display/x11/RawPointerEvents.cpp
  display/x11/ShmImageRing.cpp
  display/x11/X11Connection.cpp
  display/x11/X11Display.cpp
  display/x11/X11ErrorHandler.cpp
  display/x11/X11FallbackFont.cpp
  display/x11/X11Monitors.cpp
  display/x11/X11Surface.cpp
  display/x11/X11Visual.cpp
  display/x11/X11WindowHints.cpp
  display/x11/XdndAtoms.cpp
  display/x11/XdndFeedback.cpp
  display/x11/XdndSource.cpp
  display/x11/XdndTarget.cpp)
set(PLATFORM_INTERFACE_SOURCES
  interface/Alert.cpp
  interface/Application.cpp
  interface/BackBuffer.cpp
  interface/Bitmap.cpp
  interface/ClipRegion.cpp
  interface/Dragger.cpp
  interface/Painter.cpp
  interface/ReplicantDrag.cpp
  interface/Screen.cpp
  interface/TextRasterizer.cpp
  interface/View.cpp
  interface/Window.cpp)
set(PLATFORM_SOURCES ${PLATFORM_SUPPORT_SOURCES} ${PLATFORM_KERNEL_SOURCES}
  ${PLATFORM_STORAGE_SOURCES} ${PLATFORM_APP_SOURCES} ${PLATFORM_DISPLAY_SOURCES}
  ${PLATFORM_HEADLESS_SOURCES} ${PLATFORM_X11_SOURCES} ${PLATFORM_INTERFACE_SOURCES})
