# System libraries behind the platform layer (modules/shared/platform).
if(WIN32)
    target_link_libraries(OrvelRCv2 PUBLIC ws2_32 iphlpapi shell32 ole32)
endif()

include(OrvelLogSourceNames)
