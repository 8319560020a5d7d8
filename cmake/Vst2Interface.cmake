# JUCE's VST2 wrapper includes pluginterfaces/vst2.x/aeffect.h and aeffectx.h.
# Those come from Debian's fst-dev (a clean-room VST2 interface): a folder made
# at configure time forwards both names to a copy of fst.h in the build tree.
#
# FST declares the speaker array of VstSpeakerArrangement unsized, while JUCE's
# host side takes its sizeof and expects room for eight speakers; without the
# fix a hosted VST2 plug-in writes past the structure.
#
# FST also ends VstPinProperties at shortLabel[8], where the real interface has
# 48 reserved bytes after it; JUCE's wrapper writes up to nine bytes into
# shortLabel, so without the padding every output-pin query of a host writes one
# byte past the host's structure.
#
# FST2VST makes FST name its effect structure AEffect, which JUCE's host side
# forward-declares as a struct.

find_file(ORVEL_FST_HEADER fst.h PATHS /usr/include/pluginterfaces/fst NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(ORVEL_VST2_SDK_DIR "${CMAKE_BINARY_DIR}/vst2-interface")
set(orvelVst2Dir "${ORVEL_VST2_SDK_DIR}/pluginterfaces/vst2.x")

file(READ "${ORVEL_FST_HEADER}" orvelFstText)
string(REPLACE "speakers[];" "speakers[8];" orvelFstText "${orvelFstText}")
if(NOT orvelFstText MATCHES "speakers\\[8\\];")
    message(FATAL_ERROR "fst.h no longer declares 'speakers[];' - check the VST2 interface fix")
endif()
string(REGEX REPLACE "(char shortLabel\\[8\\];[ \t\r\n]*)(} FST_UNKNOWN\\(t_fstPinProperties\\);)"
       "\\1  char future[48];\n\\2" orvelFstText "${orvelFstText}")
if(NOT orvelFstText MATCHES "char future\\[48\\];")
    message(FATAL_ERROR "fst.h no longer ends VstPinProperties at 'shortLabel[8];' - check the VST2 interface fix")
endif()

file(WRITE "${orvelVst2Dir}/fst.h.in" "${orvelFstText}")
configure_file("${orvelVst2Dir}/fst.h.in" "${orvelVst2Dir}/fst.h" COPYONLY)
foreach(header aeffect.h aeffectx.h)
    file(WRITE "${orvelVst2Dir}/${header}.in" "#pragma once\n#ifndef FST2VST\n #define FST2VST 1\n#endif\n#include \"fst.h\"\n")
    configure_file("${orvelVst2Dir}/${header}.in" "${orvelVst2Dir}/${header}" COPYONLY)
endforeach()

juce_set_vst2_sdk_path("${ORVEL_VST2_SDK_DIR}")
set_property(GLOBAL PROPERTY ORVEL_FST_HEADER "${ORVEL_FST_HEADER}")
