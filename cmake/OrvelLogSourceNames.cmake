# The log writer names an event's source by the text after the last backslash
# of the compiler's file name. Each network module's sources are compiled with
# their folder mapped to "<module>\<module>", so that name reads like
# "yav_tcp_ip/TcpIp.cpp" whatever the build machine and its path separator.
# The compiler sees the absolute path, or the path relative to the build
# folder when ccache rewrites it (CompilerCache.cmake): both are mapped.
# (No map ends in the backslash: it would escape the option list's next ";".)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    foreach(module IN ITEMS yav_tcp_ip yav_broadcast yav_device_finder)
        set(sourceDir "${CMAKE_SOURCE_DIR}/modules/${module}/${module}")
        file(RELATIVE_PATH sourceDirFromBuild "${CMAKE_BINARY_DIR}" "${sourceDir}")
        file(GLOB moduleSources CONFIGURE_DEPENDS "${sourceDir}/*.cpp")
        set_property(SOURCE ${moduleSources} APPEND PROPERTY COMPILE_OPTIONS
            "-fmacro-prefix-map=${sourceDir}=${module}\\${module}"
            "-fmacro-prefix-map=${sourceDirFromBuild}=${module}\\${module}")
    endforeach()
endif()
