# A test that fails when a Windows artefact imports a DLL that is not part of
# Windows itself (a MinGW run-time, zlib, libpng...): users get the plug-in
# as one file and have nothing else installed.

find_program(ORVEL_MINGW_OBJDUMP ${ORVEL_MINGW_TRIPLE}-objdump x86_64-w64-mingw32-objdump REQUIRED)

set(orvelImportCheckTargets OrvelRCv2_Standalone OrvelRCv2_VST3 OrvelRCv2_VST OrvelRCv2_CLAP OrvelTests)
if(TARGET OrvelHostTests)
    list(APPEND orvelImportCheckTargets OrvelHostTests)
endif()

set(orvelImportCheckFiles "")
foreach(target IN LISTS orvelImportCheckTargets)
    list(APPEND orvelImportCheckFiles "$<TARGET_FILE:${target}>")
endforeach()

add_test(NAME WindowsArtefacts.ImportOnlySystemDlls
    COMMAND "${CMAKE_COMMAND}"
        "-DOBJDUMP=${ORVEL_MINGW_OBJDUMP}"
        "-DFILES=${orvelImportCheckFiles}"
        -P "${CMAKE_CURRENT_LIST_DIR}/CheckWindowsImports.cmake")
