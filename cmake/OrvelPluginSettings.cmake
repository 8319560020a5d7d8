# Programs and libraries beside the plug-in (tests, tools, benchmarks, fuzz
# programs) compile its sources and headers the way the format wrappers do:
# with the plug-in's include folders, JUCE configuration and options.
#
#   orvel_borrow_plugin_settings(TARGET [PUBLIC|PRIVATE])
#       PRIVATE unless told; PUBLIC hands the settings on to what links TARGET.

function(orvel_borrow_plugin_settings target)
    set(scope PRIVATE)
    if(ARGC GREATER 1)
        set(scope ${ARGV1})
    endif()
    target_include_directories(${target} ${scope} "$<TARGET_PROPERTY:OrvelRCv2,INCLUDE_DIRECTORIES>")
    target_compile_definitions(${target} ${scope} "$<TARGET_PROPERTY:OrvelRCv2,COMPILE_DEFINITIONS>")
    target_compile_options(${target} ${scope} "$<TARGET_PROPERTY:OrvelRCv2,COMPILE_OPTIONS>")
endfunction()
