# Cross-builds Velune.exe with Debian's mingw-w64 (posix thread model: the win32 one has no
# std::mutex). Everything is linked statically so the exe runs without any DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELUNE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELUNE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELUNE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELUNE_MINGW}-windres)

# Libraries and headers come from the mingw sysroot only; programs (node) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELUNE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Boost and nlohmann/json are header-only and installed for the build machine under /usr/include,
# which must never reach the cross compiler (its glibc headers would shadow mingw's). A folder of
# links to those two alone stands in for it.
get_property(_velune_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _velune_in_try_compile)
  set(VELUNE_CROSS_INCLUDE_DIR "${CMAKE_BINARY_DIR}/cross-include" CACHE PATH
      "Headers of the build machine the cross build may see (links to boost and nlohmann only)")
  file(MAKE_DIRECTORY "${VELUNE_CROSS_INCLUDE_DIR}")
  foreach(_lib boost nlohmann)
    if(NOT EXISTS "/usr/include/${_lib}")
      message(FATAL_ERROR "/usr/include/${_lib} is missing: install libboost-dev and nlohmann-json3-dev")
    endif()
    if(NOT EXISTS "${VELUNE_CROSS_INCLUDE_DIR}/${_lib}")
      file(CREATE_LINK "/usr/include/${_lib}" "${VELUNE_CROSS_INCLUDE_DIR}/${_lib}" SYMBOLIC)
    endif()
  endforeach()
endif()
