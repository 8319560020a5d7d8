cmake_minimum_required(VERSION 3.22)

# cmake -DOBJDUMP=... -DFILES="a.exe;b.dll" -P CheckWindowsImports.cmake
#
# Fails when any file imports a DLL outside the list below. The list holds
# only DLLs that every Windows 10 and 11 installation carries in System32;
# a new import that is not one of them must be linked statically instead.

set(systemDlls
    advapi32.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll dwrite.dll dxgi.dll gdi32.dll
    imm32.dll iphlpapi.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll opengl32.dll rpcrt4.dll
    setupapi.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll winhttp.dll wininet.dll
    winmm.dll ws2_32.dll wsock32.dll dwmapi.dll)

set(failed FALSE)
foreach(file IN LISTS FILES)
    if(NOT EXISTS "${file}")
        message(SEND_ERROR "missing artefact: ${file}")
        set(failed TRUE)
        continue()
    endif()

    execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE headers RESULT_VARIABLE result)
    if(result)
        message(SEND_ERROR "${OBJDUMP} could not read ${file}")
        set(failed TRUE)
        continue()
    endif()

    string(REGEX MATCHALL "DLL Name: [^\r\n]+" importLines "${headers}")
    set(imports "")
    foreach(line IN LISTS importLines)
        string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
        string(STRIP "${dll}" dll)
        string(TOLOWER "${dll}" dll)
        list(APPEND imports "${dll}")
        if(NOT dll IN_LIST systemDlls AND NOT dll MATCHES "^api-ms-win-")
            message(SEND_ERROR "${file} imports ${dll}, which is not a Windows system DLL")
            set(failed TRUE)
        endif()
    endforeach()

    if(NOT imports)
        message(SEND_ERROR "no imports found in ${file}: not a PE file?")
        set(failed TRUE)
    endif()

    list(JOIN imports " " importText)
    message(STATUS "${file}: ${importText}")
endforeach()

if(failed)
    message(FATAL_ERROR "Windows artefacts import non-system DLLs")
endif()
