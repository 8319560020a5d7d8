# The log writer names an event's source by the text after the last backslash
# of the compiler's file name. Each network module's sources are compiled with
# their module folder mapped to "<module>\", so that name reads like
# "yav_tcp_ip/TcpIp.cpp" whatever the build machine and its path separator.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    foreach(module IN ITEMS yav_tcp_ip yav_broadcast yav_device_finder)
        file(GLOB moduleSources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/modules/${module}/${module}/*.cpp")
        set_source_files_properties(${moduleSources} PROPERTIES
            COMPILE_OPTIONS "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/modules/${module}/=${module}\\")
    endforeach()
endif()
