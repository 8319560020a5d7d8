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

    out << std::to_string (code) << ":::" << message.toStdString() << ":::" << afterLastBackslash (sourceFile)
        << ":::" << std::to_string (line) << ":::" << '\n';
}
