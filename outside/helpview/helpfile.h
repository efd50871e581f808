// The help files of the help viewer (their format is described in FORMAT.md beside this file).
#pragma once
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

struct HelpTopic {
    DWORD id = 0;
    std::string title;
    std::string text;  // lines joined by "\r\n"
};

struct HelpFile {
    std::string title;
    std::vector<DWORD> contents;  // topic ids in the order of the contents list
    std::vector<HelpTopic> topics;
    const HelpTopic* Find(DWORD id) const;
};

// Reads a help file's text; false with the line and reason in error on a mistake.
bool ParseHelpFile(std::string_view text, HelpFile* out, std::string* error);
