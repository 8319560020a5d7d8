#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/** The standalone program's own settings file, written and read by the
    framework's standalone holder: the audio device set-up (XML), the window's
    place, whether the input is muted, and the plug-in's state as a base64
    block whose size the text states.

    The framework reads that file with parsers that trust it, so it only ever
    sees one that our own reader admits and whose values the holder can read
    safely. Anything else holds no setting that could be read, as a file that
    does not parse: it is removed, and the program starts with its defaults
    and writes a new one. Message thread, before the framework opens the file. */
struct StandaloneSettingsFile
{
    /** Removes the file unless it is absent or safe to read. Returns false
        only when an unsafe file could not be removed: the framework must not
        read it then. */
    static bool removeUnlessSafe (const juce::File& file);

    /** Whether the holder reads this document safely: the framework's own
        layout, its XML values admitted by our reader, its numbers plain and
        short, its state block of the size it states. */
    static bool isSafe (const juce::XmlElement& document);
};

} // namespace Service
