#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/** The gate in front of the framework's properties files: the editor's
    settings file and the standalone program's own, which the framework's
    standalone holder writes and reads (the audio device set-up as XML, the
    window's place, whether the input is muted, and the plug-in's state as a
    base64 block whose size the text states).

    The framework reads such a file with parsers that trust it, and writes an
    XML value back as text before it reads it again, so it only ever sees one
    that our own reader admits and whose values it can read safely. Anything
    else holds no setting that could be read, as a file that does not parse:
    it is removed, and the program starts with its defaults and writes a new
    one. Message thread, before the framework opens the file. */
struct SettingsFileGate
{
    /** Removes the file unless it is absent or safe to read. Returns false
        only when an unsafe file could not be removed: the framework must not
        read it then. */
    static bool removeUnlessSafe (const juce::File& file);

    /** Whether the framework reads this document safely: its own layout,
        XML values without text inside (the framework's writer, which turns
        them back into text, dereferences a null line end after a text
        element), admitted by our reader, numbers plain and short, the state
        block of the size it states. */
    static bool isSafe (const juce::XmlElement& document);
};

} // namespace Service
