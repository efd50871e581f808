// Initialisation (INI) files: ANSI text with CR LF line ends, "[section]" headers and
// "key=value" lines. Reads parse the whole file; writes edit its lines, keeping every other
// line and comment as it was, and replace the file atomically.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "zel/file_object.h"
#include "zel/paths.h"
#include "zel/text.h"

namespace zel::profile {
namespace {

using files::Resolved;

// Held over the whole load, edit and save in EditProfile. Without it, two threads could start from
// the same old text and the later save would drop the other's change; they would also share one
// temporary file, since Save names it by process id only. Readers don't take the lock.
std::mutex g_writeMutex;

// Strips spaces and tabs only; Load has already removed the CR. A line with nothing else comes
// back empty, which callers use as the test for a blank line.
std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Both names are widened before folding, so case is also ignored for letters outside ASCII.
bool SameName(std::string_view ansiA, std::string_view ansiB) {
    return text::FoldUpper(text::AnsiToWide(ansiA)) == text::FoldUpper(text::AnsiToWide(ansiB));
}

// The file a profile name means: bare names live in the Windows folder.
std::string ProfilePath(const std::string& utf8Name) {
    // One slash or backslash anywhere makes the name a path, used as given: "app.ini" goes to the
    // Windows folder, ".\app.ini" does not.
    if (utf8Name.find_first_of("\\/") == std::string::npos)
        return paths::WindowsDirectory() + "\\" + utf8Name;
    return utf8Name;
}

// Covers the half-open line range [header, end). Both are indexes into IniFile::lines, so
// inserting or erasing lines makes them stale.
struct Section {
    std::string name;
    size_t header;  // line of "[name]"
    size_t end;     // first line after the section
};

// The lines are the real content and the sections an index over them. Code that changes lines must
// call Index again before using sections; the edit callbacks don't, because the file is saved
// right after them.
struct IniFile {
    std::vector<std::string> lines;
    std::vector<Section> sections;

    // Each section first runs to the end of the file and is shortened when the next header turns
    // up. For "[a]", "x=1", "[b]", section a gets header 0 and end 2, and b gets header 2 and end
    // 3. Lines before the first header belong to no section.
    void Index() {
        sections.clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string t = Trim(lines[i]);
            if (t.empty() || t[0] != '[') continue;
            // Text after the ']' is ignored, and without a ']' the rest of the line is the name.
            // For "[ab]" close is 3, so two characters are taken from position 1.
            size_t close = t.find(']');
            if (!sections.empty()) sections.back().end = i;
            sections.push_back(
                {Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)), i,
                 lines.size()});
        }
    }

    // With duplicate headers the first one wins, so keys under a later one are not reached. The
    // pointer goes into sections and is valid until Index runs again.
    const Section* Find(const std::string& name) const {
        for (const auto& s : sections)
            if (SameName(s.name, name)) return &s;
        return nullptr;
    }

    // The "key=value" at a line; comments and lines without '=' are not keys.
    static bool KeyAt(const std::string& line, std::string* key, std::string* value) {
        // Trimming first lets an indented ';' or '[' be recognised.
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '[') return false;
        // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives key "a"
        // and value "b=c".
        size_t eq = t.find('=');
        if (eq == std::string::npos) return false;
        *key = Trim(t.substr(0, eq));
        if (value) *value = Trim(t.substr(eq + 1));
        return true;
    }

    // The line of a key in a section, or npos.
    size_t FindKey(const Section& s, const std::string& key) const {
        // Returns the first match, so of duplicate keys the upper one is read, replaced or
        // deleted.
        std::string k;
        for (size_t i = s.header + 1; i < s.end; ++i)
            if (KeyAt(lines[i], &k, nullptr) && SameName(k, key)) return i;
        return std::string::npos;
    }
};

// Returns false when the file can't be opened and leaves ini empty. Callers go on with that empty
// profile: reads then yield defaults, and a write to a file that does not exist yet creates it.
bool Load(const std::filesystem::path& host, IniFile* ini) {
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string data = ss.str();
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        // The last line may lack a newline. When the file does end in one, pos reaches the size
        // and no extra empty line is added.
        if (nl == std::string::npos) nl = data.size();
        std::string line = data.substr(pos, nl - pos);
        // Lines are kept without their ends, so files with plain LF are read too; Save ends every
        // line with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ini->lines.push_back(std::move(line));
        pos = nl + 1;
    }
    ini->Index();
    return true;
}

// Writes a temporary file beside the profile and renames it over, so that a reader sees the
// old file or the new one and never a part.
DWORD Save(const std::filesystem::path& host, const IniFile& ini) {
    std::string data;
    for (const auto& line : ini.lines) data += line + "\r\n";
    // The temporary file must be in the same directory, because rename replaces a file atomically
    // only within one file system.
    std::filesystem::path temp = host;
    temp += ".~" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return files::ErrorFromErrno(errno);
    size_t done = 0;
    // write may take only part of the data, so the loop goes on from what is done, and a call
    // interrupted by a signal is repeated.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is turned into an error code before close and unlink, as either may overwrite
            // it.
            DWORD error = files::ErrorFromErrno(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return error;
        }
        done += size_t(n);
    }
    ::close(fd);
    if (::rename(temp.c_str(), host.c_str()) != 0) {
        DWORD error = files::ErrorFromErrno(errno);
        ::unlink(temp.c_str());
        return error;
    }
    return ERROR_SUCCESS;
}

// The list flag tells CopyResult which rule for cutting and ending applies. The zero that closes a
// whole list is not in data; CopyResult adds it.
struct Result {
    std::string data;  // ANSI; a list holds its items each ended by '\0'
    bool list = false;
};

// The null arguments choose the query: no section lists the section names, no key lists the
// section's keys, and otherwise one value is looked up. A path that fails to resolve or open acts
// as an empty profile, so the result is an empty list or the default.
Result ReadString(const char* section, const char* key, const char* fallback,
                  const std::string& file) {
    Result out;
    IniFile ini;
    Resolved r = files::ResolvePath(ProfilePath(file));
    if (!r.error) Load(r.host, &ini);
    if (!section) {
        out.list = true;
        std::vector<std::string> seen;
        for (const auto& s : ini.sections) {
            bool dup = false;
            // Names that differ only in case count as one section, listed once in its first
            // spelling.
            for (const auto& n : seen) dup = dup || SameName(n, s.name);
            if (dup) continue;
            seen.push_back(s.name);
            // Adding a char appends a real zero byte; adding the literal "\0" would append
            // nothing.
            out.data += s.name + '\0';
        }
        return out;
    }
    const Section* s = ini.Find(section);
    if (!key) {
        out.list = true;
        std::string k;
        if (s)
            for (size_t i = s->header + 1; i < s->end; ++i)
                if (IniFile::KeyAt(ini.lines[i], &k, nullptr)) out.data += k + '\0';
        return out;
    }
    size_t line = s ? ini.FindKey(*s, key) : std::string::npos;
    // A missing file, section and key all end here, and a null default becomes an empty string.
    if (line == std::string::npos) {
        // A default loses its trailing blanks.
        std::string d = fallback ? fallback : "";
        while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
        out.data = d;
        return out;
    }
    std::string k, v;
    IniFile::KeyAt(ini.lines[line], &k, &v);
    // One pair of matching quotes is removed, which lets a value keep outer blanks. For "a b" in
    // quotes, 5 characters, the middle 3 stay. The size test keeps a lone quote from matching
    // itself.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
    out.data = v;
    return out;
}

// Items are rebuilt from the trimmed key and value, so "a = 1" is returned as "a=1". Comments are
// left out, and values keep their quotes, unlike in ReadString. A null or unknown section gives an
// empty list.
Result ReadSection(const char* section, const std::string& file) {
    Result out;
    out.list = true;
    IniFile ini;
    Resolved r = files::ResolvePath(ProfilePath(file));
    if (!r.error) Load(r.host, &ini);
    const Section* s = section ? ini.Find(section) : nullptr;
    if (!s) return out;
    std::string k, v;
    for (size_t i = s->header + 1; i < s->end; ++i)
        if (IniFile::KeyAt(ini.lines[i], &k, &v)) out.data += k + "=" + v + '\0';
    return out;
}

// Copies a result as Windows does: a string is cut to size - 1 characters; a list that does not
// fit is cut and ended by two zeros, and the call returns size - 2.
template <class Char>
DWORD CopyResult(const Result& result, Char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    std::basic_string<Char> s;
    // Conversion comes before any measuring, so size and the returned count are in the caller's
    // own character type.
    if constexpr (sizeof(Char) == 1)
        s = result.data;
    else
        s = text::AnsiToWide(result.data);
    // With size 4, "hello" is stored as "hel" and a zero, and 3 is returned.
    if (!result.list) {
        size_t n = std::min<size_t>(s.size(), size - 1);
        std::copy(s.begin(), s.begin() + n, buffer);
        buffer[n] = 0;
        return DWORD(n);
    }
    // Every item already carries its zero, so a list needs just one more. Items "a" and "b" make 4
    // characters, need size 5 and return 4.
    if (s.size() + 1 <= size) {
        std::copy(s.begin(), s.end(), buffer);
        buffer[s.size()] = 0;
        // An empty list has no item zero, so a second one is written to give the double zero that
        // callers look for.
        if (s.empty() && size >= 2) buffer[1] = 0;
        return DWORD(s.size());
    }
    // Only size 1 gets here, and size - 2 below would wrap around.
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    // With size 4, the list "ab", "cd" (6 characters) becomes "ab" and two zeros, and 2 is
    // returned.
    std::copy(s.begin(), s.begin() + (size - 2), buffer);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// Parses decimal digits up to the first other character: "12abc" gives 12 and "0x10" gives 0. The
// fallback is used only when no digit follows the optional sign. Null names are turned away first,
// because ReadString would answer them with a list.
UINT ReadInt(const char* section, const char* key, INT fallback, const std::string& file) {
    if (!section || !key) return UINT(fallback);
    Result r = ReadString(section, key, nullptr, file);
    // Missing keys read as "", which is not a number either.
    const std::string& s = r.data;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return UINT(fallback);
    // Unsigned arithmetic makes a number that is too long wrap around, where a signed overflow
    // would be undefined.
    uint32_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10 + UINT(s[i] - '0');
    // "-5" returns 0xFFFFFFFB, which is -5 again once the caller casts it to INT.
    return negative ? UINT(0u - value) : value;
}

// Also used with ERROR_SUCCESS, which gives FALSE with a last error of 0.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Edits the profile under the process's lock: the callback changes the lines and says whether
// anything changed.
template <class Edit>
BOOL EditProfile(const std::string& file, Edit edit) {
    Resolved r = files::ResolvePath(ProfilePath(file));
    if (r.error) return Fail(r.error);
    if (r.entry.directory) return Fail(ERROR_ACCESS_DENIED);
    // Save can create the file but not its folder.
    if (!r.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
    std::lock_guard<std::mutex> lock(g_writeMutex);
    // The profile is read afresh for every edit, under the lock, so the edit starts from what
    // earlier ones saved.
    IniFile ini;
    Load(r.host, &ini);
    // Deleting something that isn't there counts as success and leaves the file untouched.
    if (!edit(ini)) return TRUE;
    DWORD error = Save(r.host, ini);
    return error ? Fail(error) : TRUE;
}

// A null key deletes the section, a null value deletes the key, and otherwise the key is set. An
// empty value is not a deletion: it writes "key=".
BOOL WriteString(const char* section, const char* key, const char* value, const std::string& file) {
    if (!section) {
        // All three null only flushes a cache that this implementation does not keep.
        return Fail(key || value ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS);
    }
    return EditProfile(file, [&](IniFile& ini) {
        const Section* s = ini.Find(section);
        if (!key) {
            if (!s) return false;
            // The range includes the header and runs up to the next one, so comments and blank
            // lines inside the section go too.
            ini.lines.erase(ini.lines.begin() + long(s->header), ini.lines.begin() + long(s->end));
            return true;
        }
        size_t line = s ? ini.FindKey(*s, key) : std::string::npos;
        if (!value) {
            if (line == std::string::npos) return false;
            ini.lines.erase(ini.lines.begin() + long(line));
            return true;
        }
        std::string text = std::string(key) + "=" + value;
        if (line != std::string::npos) {
            // The whole line is replaced, so the caller's spelling of the key is stored and
            // spacing around the old '=' is lost.
            ini.lines[line] = text;
        } else if (s) {
            // After the last line of the section that is not blank.
            size_t at = s->header + 1;
            // Keeps the blank lines between two sections below the new key. With the header at 0,
            // "a=1" at 1 and a blank at 2, the key goes in at 2 and the blank moves to 3. Comments
            // count as content, and an empty section puts the key right under its header.
            for (size_t i = s->header + 1; i < s->end; ++i)
                if (!Trim(ini.lines[i]).empty()) at = i + 1;
            ini.lines.insert(ini.lines.begin() + long(at), text);
        } else {
            ini.lines.push_back("[" + std::string(section) + "]");
            ini.lines.push_back(text);
        }
        return true;
    });
}

// data: "key=value\0...\0\0", or null to delete the section.
BOOL WriteSection(const char* section, const char* data, const std::string& file) {
    if (!section) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<std::string> body;
    // Each step skips an item and its zero; an empty item is the second zero and stops the walk.
    // Null data leaves body empty, and the callback tells it apart from an empty list by testing
    // data itself.
    for (const char* p = data; p && *p; p += std::strlen(p) + 1) body.emplace_back(p);
    return EditProfile(file, [&](IniFile& ini) {
        const Section* s = ini.Find(section);
        if (!data) {
            if (!s) return false;
            ini.lines.erase(ini.lines.begin() + long(s->header), ini.lines.begin() + long(s->end));
            return true;
        }
        if (!s) {
            ini.lines.push_back("[" + std::string(section) + "]");
            ini.lines.insert(ini.lines.end(), body.begin(), body.end());
            return true;
        }
        // The header line stays as written, while everything below it up to the next header,
        // comments included, gives way to the new lines. An empty list therefore empties the
        // section but keeps it.
        size_t header = s->header;
        ini.lines.erase(ini.lines.begin() + long(header + 1), ini.lines.begin() + long(s->end));
        ini.lines.insert(ini.lines.begin() + long(header + 1), body.begin(), body.end());
        return true;
    });
}

// The W functions go through the A ones' logic with ANSI text: INI files are ANSI.
struct Ansi {
    // Keeps null apart from an empty string, since null selects another operation in ReadString
    // and WriteString. The pointer from get() lives only as long as this object, so callers hold
    // it in a local.
    std::string value;
    bool present;
    explicit Ansi(const char16_t* s) : value(s ? text::WideToAnsi(s) : ""), present(s) {}
    const char* get() const { return present ? value.c_str() : nullptr; }
};

// A double-zero-terminated wide list as ANSI bytes with the same shape.
std::string AnsiList(const char16_t* s) {
    std::string out;
    for (const char16_t* p = s; p && *p; p += text::WideLength(p) + 1)
        out += text::WideToAnsi(p) + '\0';
    return out + '\0';
}

// Has no slash, so ProfilePath looks for it in the Windows folder.
const std::string kWinIni = "win.ini";

std::string FileA(const char* name) {
    return name ? files::FromAnsi(name) : kWinIni;
}
std::string FileW(const char16_t* name) {
    return name ? files::FromWide(name) : kWinIni;
}

}  // namespace
}  // namespace zel::profile

using namespace zel::profile;

extern "C" {

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer,
                                      DWORD size, LPCSTR file) {
    return CopyResult(ReadString(section, key, fallback, FileA(file)), buffer, size);
}
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR buffer,
                                      DWORD size, LPCWSTR file) {
    Ansi s(section), k(key), d(fallback);
    return CopyResult(ReadString(s.get(), k.get(), d.get(), FileW(file)), buffer, size);
}
UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT fallback, LPCSTR file) {
    return ReadInt(section, key, fallback, FileA(file));
}
UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT fallback, LPCWSTR file) {
    Ansi s(section), k(key);
    return ReadInt(s.get(), k.get(), fallback, FileW(file));
}
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file) {
    return CopyResult(ReadSection(section, FileA(file)), buffer, size);
}
DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file) {
    Ansi s(section);
    return CopyResult(ReadSection(s.get(), FileW(file)), buffer, size);
}
DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR file) {
    // A null section makes ReadString list the section names.
    return CopyResult(ReadString(nullptr, nullptr, nullptr, FileA(file)), buffer, size);
}
DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file) {
    return CopyResult(ReadString(nullptr, nullptr, nullptr, FileW(file)), buffer, size);
}
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    return WriteString(section, key, value, FileA(file));
}
BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
    Ansi s(section), k(key), v(value);
    return WriteString(s.get(), k.get(), v.get(), FileW(file));
}
BOOL WINAPI WritePrivateProfileSectionA(LPCSTR section, LPCSTR data, LPCSTR file) {
    return WriteSection(section, data, FileA(file));
}
BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR data, LPCWSTR file) {
    Ansi s(section);
    std::string list = AnsiList(data);
    // The test must be on data: AnsiList turns null into an empty list, which would empty the
    // section instead of deleting it.
    return WriteSection(s.get(), data ? list.c_str() : nullptr, FileW(file));
}

DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer,
                               DWORD size) {
    // A null file name stands for win.ini, here and in the functions below.
    return GetPrivateProfileStringA(section, key, fallback, buffer, size, nullptr);
}
DWORD WINAPI GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR buffer,
                               DWORD size) {
    return GetPrivateProfileStringW(section, key, fallback, buffer, size, nullptr);
}
UINT WINAPI GetProfileIntA(LPCSTR section, LPCSTR key, INT fallback) {
    return GetPrivateProfileIntA(section, key, fallback, nullptr);
}
UINT WINAPI GetProfileIntW(LPCWSTR section, LPCWSTR key, INT fallback) {
    return GetPrivateProfileIntW(section, key, fallback, nullptr);
}
BOOL WINAPI WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileStringA(section, key, value, nullptr);
}
BOOL WINAPI WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    return WritePrivateProfileStringW(section, key, value, nullptr);
}

}  // extern "C"
