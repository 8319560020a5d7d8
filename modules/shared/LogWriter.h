#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Appends one diagnostic entry to the day's log file of folder.

    The file lives in "Brannow Audio Tonkontor"/folder inside the local
    application-data folder and is named after the local date of the process's
    first call ("%d-%m-%Y.txt"); every later call of the process writes into
    that same file. An entry reads code, message, source and line, each
    followed by ":::", then a line break. The message is written on one line:
    control characters and backslashes in it become escapes such as \r, \n
    and \u001b, and it is cut after 4096 characters. The source is the part of sourceFile
    after its last backslash, which the build arranges to be the module's inner
    folder and file name, such as "yav_tcp_ip/TcpIp.cpp".

    Never throws and reports nothing: an entry that cannot be written is lost.
*/
void writeLog (int code, juce::String message, const char* sourceFile, int line, std::string folder);
