#include "SettingsFileGate.h"

#include "BoundedXmlParser.h"

namespace Service
{

namespace
{
// The framework reads these with its integer reader, which overflows on
// long digit runs.
const char* const integerKeys[] = { "windowX", "windowY", "shouldMuteInput" };

bool isShortInteger (const juce::String& text)
{
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    return digits.isNotEmpty() && digits.length() <= 9 && digits.containsOnly ("0123456789");
}

// The framework writes "size.characters" (its own alphabet, with '.' and
// '+') and reads back as many bytes as the size says, whatever follows.
bool isWholeBase64Block (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    const auto size = text.substring (0, dot);
    const auto characters = text.substring (dot + 1);

    if (dot <= 0 || size.length() > 9 || !size.containsOnly ("0123456789") ||
        !characters.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"))
        return false;

    return characters.length() == (size.getLargeIntValue() * 8 + 5) / 6;
}

// Each value as the framework's properties file takes it in: the first child
// element written back as text, or the "val" attribute.
juce::String valueAsTheFrameworkReadsIt (const juce::XmlElement& value)
{
    if (const auto* child = value.getFirstChildElement())
        return child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    return value.getStringAttribute ("val");
}

// The device manager reads these two with the framework's number readers.
bool isSafeAudioSetup (const juce::String& text)
{
    const auto setup = BoundedXmlParser::parse (text);

    if (setup == nullptr)
        return false;

    for (const auto* number : { "audioDeviceRate", "audioDeviceBufferSize" })
    {
        const auto value = setup->getStringAttribute (number);

        if (value.length() > 15 || !value.containsOnly ("0123456789."))
            return false;
    }

    return true;
}

// The framework writes an XML value out on one line before it reads it
// again; an element after a text element is written with a null line end.
bool holdsText (const juce::XmlElement& element)
{
    for (const auto* child : element.getChildIterator())
        if (child->isTextElement() || holdsText (*child))
            return true;

    return false;
}

bool isSafeValue (const juce::String& key, const juce::String& text)
{
    // Any value may be read back as XML (the audio set-up is).
    if (text.trimStart().startsWithChar ('<') && BoundedXmlParser::parse (text) == nullptr)
        return false;

    if (key == "audioSetup")
        return text.isEmpty() || isSafeAudioSetup (text);

    if (key == "filterState")
        return text.isEmpty() || isWholeBase64Block (text);

    for (const auto* integerKey : integerKeys)
        if (key == integerKey)
            return isShortInteger (text);

    return true;
}
} // namespace

bool SettingsFileGate::isSafe (const juce::XmlElement& document)
{
    if (document.getTagName() != "PROPERTIES")
        return false;

    for (const auto* value : document.getChildIterator())
        if (value->hasTagName ("VALUE") &&
            (holdsText (*value) ||
             !isSafeValue (value->getStringAttribute ("name"), valueAsTheFrameworkReadsIt (*value))))
            return false;

    return true;
}

bool SettingsFileGate::removeUnlessSafe (const juce::File& file)
{
    if (!file.exists())
        return true;

    const auto document = BoundedXmlParser::parseFile (file);

    if (document != nullptr && isSafe (*document))
        return true;

    return file.deleteFile();
}

} // namespace Service
