# JUCE is compiled into our own targets from its module sources, so both its
# headers and its own translation units would meet our warning flags. Its
# headers are read as system headers and its translation units are compiled
# with warnings off: the build output then shows only what our own code says.
# Run after find_package(JUCE), before the first target links a JUCE module.
#
# Targets that borrow the shared-code library's include folders instead of
# linking the modules (tests, tools) link OrvelJuceHeaders to see the same
# folders as system headers.
add_library(OrvelJuceHeaders INTERFACE)
set(orvelJuceSources "")

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    get_property(orvelJuceTargets DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    list(FILTER orvelJuceTargets INCLUDE REGEX "^juce_")

    foreach(juceTarget IN LISTS orvelJuceTargets)
        get_target_property(includeDirs ${juceTarget} INTERFACE_INCLUDE_DIRECTORIES)
        if(includeDirs)
            set_property(TARGET ${juceTarget} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${includeDirs})
            target_include_directories(OrvelJuceHeaders SYSTEM INTERFACE ${includeDirs})
        endif()

        get_target_property(juceSources ${juceTarget} INTERFACE_SOURCES)
        if(juceSources)
            list(FILTER juceSources EXCLUDE REGEX "^\\$<")
            list(APPEND orvelJuceSources ${juceSources})
        endif()
    endforeach()

    list(REMOVE_DUPLICATES orvelJuceSources)
    set_property(SOURCE ${orvelJuceSources} APPEND PROPERTY COMPILE_OPTIONS -w)
endif()
