# What the Windows cross build adds: the image libraries, Windows names for
# the artefacts and a check that they import nothing but system DLLs.

include(WindowsImageLibraries)

# Hosts look for the VST2 DLL by its product name.
set_target_properties(OrvelRCv2_VST PROPERTIES PREFIX "")

if(ORVEL_BUILD_TESTS)
    # The suites are written against POSIX; MinGW lacks a few of its names.
    foreach(target OrvelTests OrvelHostTests)
        if(TARGET ${target})
            target_compile_options(${target} PRIVATE
                "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/windows/PosixCompatibility.h")
        endif()
    endforeach()

    include(WindowsImportCheck)
endif()
