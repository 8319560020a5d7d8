# JUCE 7.0.5's VST3 wrapper reads the end of the state chunk a host hands
# back before the plug-in sees it: a private trailer ("JUCEPrivateData" after
# its 64-bit size) that holds the wrapper's own bypass flag. It trusts that
# trailer: a size larger than the chunk wraps its size arithmetic (it reads
# memory before the chunk and hands the plug-in a wrong size), the magic is
# compared through a string made of raw bytes, and the trailer goes to the
# binary tree reader, which recurses once per nesting level and allocates
# what its counts say.
#
# The build compiles the wrapper from a copy of Debian's module in the build
# folder, with three changes, each checked to apply:
#   - the magic is compared byte for byte;
#   - a trailer whose size does not fit inside the chunk is no trailer: the
#     whole chunk goes to the plug-in, as a chunk without one does;
#   - the trailer is taken only when it is exactly one of the two the wrapper
#     writes (bypass on or off); anything else leaves the bypass as it is.
#
# Every other file of the module stays as Debian ships it.

set(orvelPluginClientCopy "${CMAKE_BINARY_DIR}/juce-modules/juce_audio_plugin_client")
set(orvelVst3Wrapper "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set(orvelVst3ClientSource "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")

# The patched file is left out of the copy, so that a new configure does not
# touch it and the wrapper is compiled again only when Debian's changes.
file(COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${CMAKE_BINARY_DIR}/juce-modules"
     PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${orvelVst3Wrapper}")

file(READ "${orvelVst3Wrapper}" orvelWrapperText)

function(orvel_patch_vst3_wrapper what old new)
    string(FIND "${orvelWrapperText}" "${old}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "JUCE's VST3 wrapper no longer has the code that the ${what} patch replaces")
    endif()
    string(REPLACE "${old}" "${new}" patched "${orvelWrapperText}")
    set(orvelWrapperText "${patched}" PARENT_SCOPE)
endfunction()

orvel_patch_vst3_wrapper("trailer magic" [=[
            String magic (CharPointer_UTF8 (buffer + size - jucePrivDataIdentifierSize),
                          CharPointer_UTF8 (buffer + size));

            if (magic == kJucePrivateDataIdentifier)
            {]=] [=[
            if (std::memcmp (buffer + size - jucePrivDataIdentifierSize, kJucePrivateDataIdentifier,
                             jucePrivDataIdentifierSize) == 0)
            {]=])

orvel_patch_vst3_wrapper("trailer size" [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
            }]=] [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // The trailer, its size, the magic and the zero before the trailer all lie inside the chunk.
                if (privateDataSize <= size
                    && privateDataSize + jucePrivDataIdentifierSize + 2 * sizeof (uint64) <= size)
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
            }]=])

orvel_patch_vst3_wrapper("trailer reader" [=[
                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
                setBypassed (static_cast<bool> (privateData.getProperty ("Bypass", var (false))));]=] [=[
                // Only a trailer as writeJucePrivateStateInformation writes it: the binary tree
                // reader recurses once per level and allocates what the data's counts say.
                for (const auto bypassed : { false, true })
                {
                    MemoryOutputStream expected;
                    ValueTree privateData (kJucePrivateDataIdentifier);
                    privateData.setProperty ("Bypass", var (bypassed), nullptr);
                    privateData.writeToStream (expected);

                    if (expected.getDataSize() == static_cast<size_t> (sizeInBytes)
                        && std::memcmp (expected.getData(), data, expected.getDataSize()) == 0)
                        setBypassed (bypassed);
                }]=])

file(WRITE "${CMAKE_BINARY_DIR}/juce-modules/juce_VST3_Wrapper.cpp.in" "${orvelWrapperText}")
configure_file("${CMAKE_BINARY_DIR}/juce-modules/juce_VST3_Wrapper.cpp.in"
               "${orvelPluginClientCopy}/VST3/juce_VST3_Wrapper.cpp" COPYONLY)

get_target_property(orvelVst3Sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM orvelVst3Sources REPLACE "^${orvelVst3ClientSource}$"
     "${orvelPluginClientCopy}/juce_audio_plugin_client_VST3.cpp")
if(NOT "${orvelPluginClientCopy}/juce_audio_plugin_client_VST3.cpp" IN_LIST orvelVst3Sources)
    message(FATAL_ERROR "JUCE's VST3 wrapper target no longer compiles ${orvelVst3ClientSource}")
endif()
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${orvelVst3Sources})
