// The file search (FindFirstFile, FindNextFile, FindClose), its wildcard matching and the 8.3
// short names that search results and GetShortPathName carry.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "zel/file_object.h"
#include "zel/text.h"

namespace zel::files {
namespace {

// The file search turns a pattern into these before matching, as Windows does:
// '?' -> kDosQm, '.' before '?', '*' or the end -> kDosDot, '*' before '.' -> kDosStar.
constexpr char16_t kDosStar = 0xF001;  // any run of characters up to the name's last dot
// The markers are private-use code points, which keeps them apart from the ordinary characters of
// a pattern.
constexpr char16_t kDosQm = 0xF002;    // one character, or none at a dot or the end
constexpr char16_t kDosDot = 0xF003;   // a dot, or nothing at the end of the name

// Matches pattern [p, pe) against name [n, ne) by backtracking, calling itself once for each
// length a star might take, shortest first. For "*.txt" and "a.b.txt" the star may reach the last
// dot, takes "a.b", and the rest matches literally. A null lastDot means the name has no dot, and
// such a star may then run to the end.
bool Match(const char16_t* p, const char16_t* pe, const char16_t* n, const char16_t* ne,
           const char16_t* lastDot) {
    while (p < pe) {
        char16_t c = *p;
        if (c == u'*' || c == kDosStar) {
            const char16_t* limit = ne;
            if (c == kDosStar && lastDot) limit = lastDot;
            // The limit is included, so a star can take everything and leave nothing for the rest.
            // When n is already past the last dot the loop does not run and the match fails.
            for (const char16_t* k = n; k <= limit; ++k)
                if (Match(p + 1, pe, k, ne, lastDot)) return true;
            return false;
        }
        if (c == kDosQm) {
            if (n == ne || *n == u'.') {
                ++p;
                continue;
            }
            ++p;
            ++n;
            continue;
        }
        if (c == kDosDot) {
            // This is how "*.*" finds "README": the first star takes the whole name, the dot
            // matches nothing at the end, and the last star is empty.
            if (n == ne) {
                ++p;
                continue;
            }
            if (*n != u'.') return false;
            ++p;
            ++n;
            continue;
        }
        if (n == ne || text::FoldUpper(*n) != text::FoldUpper(c)) return false;
        ++p;
        ++n;
    }
    // The pattern has run out, so characters left in the name mean no match.
    return n == ne;
}

// strchr also finds the string's terminator, so the test on c keeps a zero byte from passing as
// legal.
bool IsShortChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c && std::strchr("!#$%&'()-@^_`{}~", c));
}

// Upper-case characters for a short name: blanks and dots dropped, others made legal.
std::string ShortPart(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == ' ' || c == '.') continue;
        // The lead byte gives the underscore and continuation bytes (10xxxxxx) are skipped, so the
        // two bytes of "é" give one "_".
        if (c >= 0x80) {
            // One replacement per UTF-8 character.
            if ((c & 0xC0) == 0x80) continue;
            out += '_';
        } else if (IsShortChar(c)) {
            out += (c >= 'a' && c <= 'z') ? char(c - 32) : char(c);
        } else {
            out += '_';
        }
    }
    return out;
}

}  // namespace

// Rewrites the pattern from left to right. The next character is read before its own turn, so each
// test still sees the original text. "*." becomes kDosStar and kDosDot, which matches only names
// without an extension: "README" but not "a.txt".
bool MatchWildcard(std::string_view pattern, std::string_view name) {
    std::u16string p = text::Utf8ToWide(pattern);
    std::u16string n = text::Utf8ToWide(name);
    for (size_t i = 0; i < p.size(); ++i) {
        char16_t next = i + 1 < p.size() ? p[i + 1] : 0;
        if (p[i] == u'?')
            p[i] = kDosQm;
        else if (p[i] == u'.' && (next == u'?' || next == u'*' || next == 0))
            p[i] = kDosDot;
        else if (p[i] == u'*' && next == u'.')
            p[i] = kDosStar;
    }
    size_t dot = n.rfind(u'.');
    // Points into n, which must not change before Match is done.
    const char16_t* lastDot = dot == std::u16string::npos ? nullptr : n.data() + dot;
    return Match(p.data(), p.data() + p.size(), n.data(), n.data() + n.size(), lastDot);
}

// Splits at the first dot, so a second one lands in the extension and is rejected there as an
// illegal character, as in "a.b.c". Lower case is accepted. ".git" fails for its empty stem.
bool Is8Dot3(std::string_view name) {
    if (name == "." || name == "..") return true;
    size_t dot = name.find('.');
    std::string_view stem = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
    // A name that ends in its only dot is not a valid short form.
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (unsigned char c : stem)
        if (!IsShortChar(c)) return false;
    for (unsigned char c : ext)
        if (!IsShortChar(c)) return false;
    return true;
}

// Maps each name in the folder that is not already 8.3 to a made-up short one; other names are
// absent from the map. The numbers depend on all the long names present, so the whole folder is
// read each time and nothing is stored. A folder that cannot be opened gives an empty map.
std::map<std::string, std::string> ShortNames(const std::filesystem::path& folder) {
    struct Long {
        std::string name, stem, ext;
    };
    std::vector<Long> longs;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (Is8Dot3(name)) continue;
            // Leading dots are dropped so that ".gitignore" yields the stem "GITIGN" rather than
            // an empty one. A name made of dots alone is kept whole and ends up with the stem "_".
            size_t first = name.find_first_not_of('.');
            std::string bare = first == std::string::npos ? name : name.substr(first);
            size_t dot = bare.rfind('.');
            Long l{name, ShortPart(bare.substr(0, dot)),
                   dot == std::string::npos ? "" : ShortPart(bare.substr(dot + 1))};
            l.stem = l.stem.substr(0, 6);
            l.ext = l.ext.substr(0, 3);
            if (l.stem.empty()) l.stem = "_";
            longs.push_back(std::move(l));
        }
        ::closedir(dir);
    }
    // Numbered by the order of the long names among those that share a stem.
    std::sort(longs.begin(), longs.end(), [](const Long& a, const Long& b) {
        // readdir gives no fixed order, so the numbering needs a sort. The byte comparison breaks
        // ties between names that differ only in case, which the host allows.
        int c = text::CompareNoCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    // Keyed by stem alone, without the extension: "Long file one.txt" and "Long file two.doc"
    // become LONGFI~1.TXT and LONGFI~2.DOC.
    std::map<std::string, int> counts;
    std::map<std::string, std::string> out;
    for (const auto& l : longs) {
        std::string tail = "~" + std::to_string(++counts[l.stem]);
        // Stem and tail share eight characters: "~1" leaves room for six of the stem, "~10" for
        // five. The cap of 7 keeps at least one and stops the subtraction from wrapping.
        std::string shortName = l.stem.substr(0, 8 - std::min<size_t>(tail.size(), 7)) + tail;
        if (!l.ext.empty()) shortName += "." + l.ext;
        out[l.name] = shortName;
    }
    return out;
}

namespace {

struct Found {
    std::string name;
    std::string shortName;  // empty when the name is already 8.3
    // Zeroed so that the fields are defined even when both stat calls in Search fail.
    struct stat st {};
};

// One search behind a handle. The matches are collected before the handle exists and the list is
// not altered afterwards; only the position moves.
class FindObject final : public KObject {
  public:
    const char* TypeName() const override { return "FileSearch"; }
    std::mutex mutex;
    std::vector<Found> found;
    // Index of the entry to hand out next, guarded by the mutex in FindNext; equal to found.size()
    // once all have been given.
    size_t next = 0;
};

// Data and Char must belong together: char with the A structure, char16_t with the W one.
template <class Data, class Char>
void Fill(const Found& f, Data* data) {
    std::memset(data, 0, sizeof(Data));
    data->dwFileAttributes = AttributesOf(f.st);
    data->ftCreationTime = ToFileTime(f.st.st_mtim);
    data->ftLastAccessTime = ToFileTime(f.st.st_atim);
    data->ftLastWriteTime = ToFileTime(f.st.st_mtim);
    ULONGLONG size = S_ISDIR(f.st.st_mode) ? 0 : ULONGLONG(f.st.st_size);
    data->nFileSizeHigh = DWORD(size >> 32);
    data->nFileSizeLow = DWORD(size);
    auto put = [](const std::string& utf8, Char* out, size_t capacity) {
        std::basic_string<Char> s;
        if constexpr (sizeof(Char) == 1)
            s = text::Utf8ToAnsi(utf8);
        else
            s = text::Utf8ToWide(utf8);
        // The capacity counts characters including the terminator, so longer names are cut.
        size_t n = std::min(s.size(), capacity - 1);
        std::copy(s.begin(), s.begin() + n, out);
        out[n] = 0;
    };
    put(f.name, data->cFileName, MAX_PATH);
    // A short name needs at most 8 + 1 + 3 characters and a terminator, so it fits in 14. It stays
    // empty for names that are already 8.3.
    put(f.shortName, data->cAlternateFileName, 14);
}

// Splits the path into a folder and a pattern, then lists the folder. "C:\dir\*.txt" gives
// "C:\dir\" and "*.txt"; "C:*.txt" gives "C:" and "*.txt"; a bare pattern searches ".". The output
// is written only on success.
DWORD Search(const std::string& searchPath, std::vector<Found>* out) {
    size_t cut = searchPath.find_last_of("\\/");
    std::string folder, pattern;
    if (cut != std::string::npos) {
        // The separator stays with the folder: "C:\*" must search "C:\", since "C:" alone means
        // the drive's current folder.
        folder = searchPath.substr(0, cut + 1);
        pattern = searchPath.substr(cut + 1);
    } else if (searchPath.size() >= 2 && searchPath[1] == ':') {
        folder = searchPath.substr(0, 2);
        pattern = searchPath.substr(2);
    } else {
        folder = ".";
        pattern = searchPath;
    }
    // A path that ends in a separator names no entry to look for.
    if (pattern.empty()) return ERROR_FILE_NOT_FOUND;
    Resolved r = ResolvePath(folder);
    if (r.error) return r.error == ERROR_INVALID_NAME ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
    if (!r.entry.exists || !r.entry.directory) return ERROR_PATH_NOT_FOUND;

    std::vector<Found> found;
    // A resolved root such as "C:\" has three characters, and any other folder has more.
    bool root = r.windows.size() <= 3;
    DIR* dir = ::opendir(r.host.c_str());
    if (!dir) return ErrorFromErrno(errno);
    // Built from the whole folder, not just the matches, so a file's short name does not depend on
    // the pattern. It reads through its own DIR and leaves this one's position alone.
    auto shortNames = ShortNames(r.host);
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // A drive's root folder has no "." and ".." entries.
        if (root && (name == "." || name == "..")) continue;
        if (!MatchWildcard(pattern, name)) continue;
        Found f;
        f.name = name;
        auto it = shortNames.find(name);
        if (it != shortNames.end()) f.shortName = it->second;
        auto path = r.host / name;
        // A link is described by its target; when the target is missing, lstat describes the link
        // itself.
        if (::stat(path.c_str(), &f.st) != 0) ::lstat(path.c_str(), &f.st);
        found.push_back(std::move(f));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // Puts "." and ".." ahead of names such as "!a" that would otherwise sort before them.
        auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
        if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
        return text::CompareNoCase(a.name, b.name) < 0;
    });
    if (found.empty()) return ERROR_FILE_NOT_FOUND;
    *out = std::move(found);
    return ERROR_SUCCESS;
}

template <class Data, class Char>
HANDLE FindFirst(const std::string& searchPath, Data* data) {
    if (!data) return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    auto search = std::make_shared<FindObject>();
    if (DWORD error = Search(searchPath, &search->found))
        return SetLastError(error), INVALID_HANDLE_VALUE;
    // Entry 0 exists because Search reports an empty result as an error. The position is set to 1
    // before the handle is made, so the first FindNext gives the second match.
    Fill<Data, Char>(search->found[0], data);
    search->next = 1;
    return HandleTable::Get().Insert(search, 0);
}

template <class Data, class Char>
BOOL FindNext(HANDLE handle, Data* data) {
    auto search = HandleTable::Get().LookupAs<FindObject>(handle);
    if (!search) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    // Two threads using one handle must not receive the same entry or skip one.
    std::lock_guard<std::mutex> lock(search->mutex);
    if (search->next >= search->found.size()) return SetLastError(ERROR_NO_MORE_FILES), FALSE;
    // Checked before the position moves, so a call with null data loses no entry.
    if (!data) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    Fill<Data, Char>(search->found[search->next++], data);
    return TRUE;
}

}  // namespace
}  // namespace zel::files

using namespace zel::files;

extern "C" {

HANDLE WINAPI FindFirstFileA(LPCSTR name, LPWIN32_FIND_DATAA data) {
    return FindFirst<WIN32_FIND_DATAA, char>(FromAnsi(name), data);
}
HANDLE WINAPI FindFirstFileW(LPCWSTR name, LPWIN32_FIND_DATAW data) {
    return FindFirst<WIN32_FIND_DATAW, char16_t>(FromWide(name), data);
}
BOOL WINAPI FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
    return FindNext<WIN32_FIND_DATAA, char>(handle, data);
}
BOOL WINAPI FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
    return FindNext<WIN32_FIND_DATAW, char16_t>(handle, data);
}

BOOL WINAPI FindClose(HANDLE handle) {
    // The lookup by type comes first, so a handle of another kind, such as an open file, is
    // refused instead of being closed.
    if (!zel::HandleTable::Get().LookupAs<FindObject>(handle) ||
        !zel::HandleTable::Get().Close(handle))
        return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    return TRUE;
}

}  // extern "C"
