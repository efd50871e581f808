// Reading help files: a header of keyword lines, then the topics with their text.
#include "helpfile.h"

namespace {

// Reads decimal digits up to a space or the end of `s`, so "7 Seven" gives id 7 and rest "Seven".
// The outputs are written only on success.
bool ParseId(std::string_view s, DWORD* id, std::string_view* rest) {
    size_t i = 0;
    uint64_t value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + static_cast<uint64_t>(s[i] - '0');
        // Checking after each digit keeps the 64-bit value from wrapping on long input; 4294967296
        // is the first id refused.
        if (value > 0xFFFFFFFFu) return false;
        ++i;
    }
    if (i == 0 || (i < s.size() && s[i] != ' ')) return false;
    *id = static_cast<DWORD>(value);
    *rest = i < s.size() ? s.substr(i + 1) : std::string_view();
    return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The pointer points into `topics`, so adding a topic or destroying the file can invalidate it.
const HelpTopic* HelpFile::Find(DWORD id) const {
    for (const HelpTopic& t : topics)
        if (t.id == id) return &t;
    return nullptr;
}

bool ParseHelpFile(std::string_view text, HelpFile* out, std::string* error) {
    *out = HelpFile{};
    size_t lineNo = 0;
    bool header = true;
    // Captures `lineNo` by reference, so the message names the line being read at the time of the
    // call.
    auto fail = [&](const char* why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        ++lineNo;
        if (lineNo == 1) {
            if (line != "ZELHELP 1") return fail("not a help file");
            continue;
        }
        DWORD id = 0;
        std::string_view rest;
        if (StartsWith(line, "TOPIC ")) {
            if (!ParseId(line.substr(6), &id, &rest)) return fail("bad topic id");
            if (out->Find(id)) return fail("topic given twice");
            out->topics.push_back({id, std::string(rest), {}});
            header = false;
        } else if (header) {
            // Blank lines and `;` lines are skipped only here; after the first TOPIC they are
            // topic text.
            if (line.empty() || line[0] == ';') continue;
            if (StartsWith(line, "TITLE ")) {
                out->title = line.substr(6);
            } else if (StartsWith(line, "CONTENTS ")) {
                if (!ParseId(line.substr(9), &id, &rest) || !rest.empty())
                    return fail("bad contents entry");
                out->contents.push_back(id);
            } else {
                return fail("unknown header line");
            }
        } else {
            // Blank lines before a topic's first text vanish, because the separator is added only
            // once the body is non-empty.
            std::string& body = out->topics.back().text;
            if (!body.empty()) body += "\r\n";
            body += line;
        }
        if (end == text.size()) break;
    }
    if (lineNo == 0 || out->topics.empty()) return fail("no topics");
    // Waits until the end because CONTENTS lines come before the topics they name.
    for (DWORD id : out->contents)
        if (!out->Find(id)) return fail("contents name a missing topic");
    // Drops blank lines at the end of a topic, including the empty last line that a final newline
    // produces.
    for (HelpTopic& t : out->topics)
        while (t.text.size() >= 2 && t.text.compare(t.text.size() - 2, 2, "\r\n") == 0)
            t.text.resize(t.text.size() - 2);
    return true;
}
