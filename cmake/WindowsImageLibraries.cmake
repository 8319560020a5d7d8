# Debian's JUCE drops its own copies of zlib, libpng and libjpeg and reads
# through the system's libraries. Debian ships none of them for MinGW, so
# static builds of Debian's own sources stand in (made once, outside any one
# build folder, by scripts/lib/windows-image-libraries.sh).

set(ORVEL_WINDOWS_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/windows-deps"
    CACHE PATH "Prefix holding the MinGW builds of libpng and libjpeg")

if(NOT EXISTS "${ORVEL_WINDOWS_DEPS_DIR}/lib/libpng.a" OR NOT EXISTS "${ORVEL_WINDOWS_DEPS_DIR}/lib/libjpeg.a")
    execute_process(
        COMMAND "${CMAKE_SOURCE_DIR}/scripts/lib/windows-image-libraries.sh" "${ORVEL_WINDOWS_DEPS_DIR}"
        RESULT_VARIABLE orvelImageLibrariesResult)
    if(orvelImageLibrariesResult)
        message(FATAL_ERROR "Building libpng and libjpeg for MinGW failed")
    endif()
endif()

# libz.a, not the import library beside it: nothing but system DLLs may be needed.
find_library(ORVEL_MINGW_ZLIB NAMES libz.a REQUIRED)

add_library(OrvelWindowsImageLibraries INTERFACE)
target_include_directories(OrvelWindowsImageLibraries SYSTEM INTERFACE "${ORVEL_WINDOWS_DEPS_DIR}/include")
target_link_libraries(OrvelWindowsImageLibraries INTERFACE
    "${ORVEL_WINDOWS_DEPS_DIR}/lib/libpng.a"
    "${ORVEL_WINDOWS_DEPS_DIR}/lib/libjpeg.a"
    "${ORVEL_MINGW_ZLIB}")

# Everything that compiles JUCE's image or zip code gets the libraries with it.
target_link_libraries(juce_graphics INTERFACE OrvelWindowsImageLibraries)
target_link_libraries(juce_core INTERFACE "${ORVEL_MINGW_ZLIB}")
