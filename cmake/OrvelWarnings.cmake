# Our own code builds without a warning under JUCE's recommended flags. With
# ORVEL_WARNINGS_AS_ERRORS on (the test command sets it) a new warning in our
# code fails the build. Only our own sources get -Werror: JUCE's translation
# units are compiled into the same targets but are not ours to fix.
# Included last, when every target of the project exists.
option(ORVEL_WARNINGS_AS_ERRORS "Fail the build on a warning in our own code" OFF)

if(ORVEL_WARNINGS_AS_ERRORS AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    get_property(orvelTargets DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    set(orvelOwnSources "")

    foreach(target IN LISTS orvelTargets)
        get_target_property(targetType ${target} TYPE)
        if(targetType STREQUAL "INTERFACE_LIBRARY" OR targetType STREQUAL "UTILITY")
            continue()
        endif()

        get_target_property(targetSources ${target} SOURCES)
        foreach(source IN LISTS targetSources)
            get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
            string(FIND "${source}" "${CMAKE_SOURCE_DIR}/" inSourceTree)
            string(FIND "${source}" "${CMAKE_BINARY_DIR}/" inBuildTree)
            if(inSourceTree EQUAL 0 AND NOT inBuildTree EQUAL 0 AND source MATCHES "\\.(c|cpp)$")
                list(APPEND orvelOwnSources "${source}")
            endif()
        endforeach()
    endforeach()

    list(REMOVE_DUPLICATES orvelOwnSources)
    set_property(SOURCE ${orvelOwnSources} APPEND PROPERTY COMPILE_OPTIONS -Werror)
endif()
