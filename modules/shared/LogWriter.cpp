#include "LogWriter.h"

#include "platform/PlatformFolders.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// One name per process: a process that logs past midnight keeps the file of
// its first entry.
const std::string& getLogFileName()
{
    static std::once_flag once;
    static std::string fileName;

    std::call_once (
        once, [] { fileName = juce::Time::getCurrentTime().formatted ("%d-%m-%Y").toStdString() + ".txt"; });

    return fileName;
}

juce::File getExistingChildFolder (const juce::File& parent, const juce::String& name)
{
    auto folder = parent.getChildFile (name);

    if (!folder.isDirectory())
        folder.createDirectory();

    return folder;
}

// Messages carry text from the network, a unit's whole reply among them: a
// line break or another control character there would forge entries or
// hide them. Each such character, and the backslash that marks them, is
// written as an escape, so that an entry always stays one line.
constexpr int maxMessageCharacters = 4096;

bool needsEscape (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029 || c == '\\';
}

juce::String escapeCharacter (juce::juce_wchar c)
{
    switch (c)
    {
        case '\\':
            return "\\\\";
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        default:
            return "\\u" + juce::String::toHexString ((int)c).paddedLeft ('0', 4);
    }
}

std::string asOneLine (const juce::String& message)
{
    juce::String line;
    line.preallocateBytes (message.getNumBytesAsUTF8());
    int characters = 0;

    for (auto p = message.getCharPointer(); !p.isEmpty(); ++p, ++characters)
    {
        if (characters == maxMessageCharacters)
            return (line + "...").toStdString();

        if (needsEscape (*p))
            line << escapeCharacter (*p);
        else
            line += *p;
    }

    return line.toStdString();
}

const char* afterLastBackslash (const char* path)
{
    if (path == nullptr)
        return "";

    const auto* backslash = std::strrchr (path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}
} // namespace

void writeLog (int code, juce::String message, const char* sourceFile, int line, std::string folder)
{
    const auto appData = YAV::PlatformFolders::getLocalAppDataPath();

    if (!juce::File::isAbsolutePath (appData))
        return;

    const auto company = getExistingChildFolder (juce::File (appData), "Brannow Audio Tonkontor");
    const auto device = getExistingChildFolder (company, juce::String::fromUTF8 (folder.c_str()));
    const auto path = device.getChildFile (getLogFileName()).getFullPathName();

    // Text mode: the platform's own line break.
    std::ofstream out (std::filesystem::u8path (path.toStdString()), std::ios::app);

    if (!out.is_open())
        return;

    out << std::to_string (code) << ":::" << asOneLine (message) << ":::" << afterLastBackslash (sourceFile)
        << ":::" << std::to_string (line) << ":::" << '\n';
}
