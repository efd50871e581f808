// File names for the file dialogs.
#include "names.h"

namespace zel::comdlg {

namespace {

// Only a to z are folded; characters outside that range must be equal as they stand.
char16_t Fold(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool MatchAt(const std::u16string& p, size_t i, const std::u16string& n, size_t j) {
    // Iterative matching with one backtracking point for the last star.
    size_t starP = std::u16string::npos, starN = 0;
    while (j < n.size()) {
        if (i < p.size() && (p[i] == u'?' || Fold(p[i]) == Fold(n[j]))) {
            ++i, ++j;
        } else if (i < p.size() && p[i] == u'*') {
            // The star stands for nothing at first; starP and starN keep the place to come back to
            // if that proves too short.
            starP = i++;
            starN = j;
        } else if (starP != std::u16string::npos) {
            // The last star takes one more character and the pattern after it is tried again:
            // "*.wav" on "a.b.wav" fails at the b after the first dot, then succeeds from the
            // second dot.
            i = starP + 1;
            j = ++starN;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == u'*') ++i;
    // "*.*" also takes names without a dot, as it always has.
    if (i + 2 == p.size() && p[i] == u'.' && p[i + 1] == u'*') return true;
    // Once the name has run out, a closing dot may stand for nothing, so "one." takes "one".
    if (i + 1 == p.size() && p[i] == u'.') return true;
    return i == p.size();
}

}  // namespace

std::vector<FilterEntry> ParseFilter(const char16_t* filter, size_t limit) {
    std::vector<FilterEntry> out;
    if (!filter) return out;
    size_t at = 0;
    auto next = [&](std::u16string* s) {
        s->clear();
        while (at < limit && filter[at]) s->push_back(filter[at++]);
        // A string that reaches the limit before its zero counts as cut off, and the loop below
        // drops its whole pair.
        if (at >= limit) return false;
        ++at;
        return true;
    };
    for (;;) {
        std::u16string label, patterns;
        if (!next(&label) || label.empty()) break;
        if (!next(&patterns)) break;
        FilterEntry e{label, {}};
        size_t start = 0;
        // After a closing semicolon start equals the size, where substr still gives an empty
        // piece, dropped below. In "*.wav; *.txt" the pieces start at 0 and 6.
        while (start <= patterns.size()) {
            size_t semi = patterns.find(u';', start);
            std::u16string one =
                patterns.substr(start, semi == std::u16string::npos ? semi : semi - start);
            while (!one.empty() && one.front() == u' ') one.erase(one.begin());
            while (!one.empty() && one.back() == u' ') one.pop_back();
            if (!one.empty()) e.patterns.push_back(one);
            if (semi == std::u16string::npos) break;
            start = semi + 1;
        }
        // An entry is kept even when no pattern was found in it; MatchesAny then lets every name
        // through.
        out.push_back(e);
    }
    return out;
}

bool Matches(const std::u16string& pattern, const std::u16string& name) {
    return MatchAt(pattern, 0, name, 0);
}

bool MatchesAny(const std::vector<std::u16string>& patterns, const std::u16string& name) {
    if (patterns.empty()) return true;
    for (const auto& p : patterns)
        if (Matches(p, name)) return true;
    return false;
}

// Blank text gives true and no names. On false the list may still hold names read before the bad
// spot, so look at the result first.
bool SplitNames(const std::u16string& typed, std::vector<std::u16string>* names) {
    names->clear();
    size_t first = typed.find_first_not_of(u' ');
    if (first == std::u16string::npos) return true;
    // Without a leading quote the whole text is one name, and the spaces inside it stay.
    if (typed[first] != u'"') {
        std::u16string one = typed.substr(first);
        while (!one.empty() && one.back() == u' ') one.pop_back();
        names->push_back(one);
        return true;
    }
    size_t i = first;
    while (i < typed.size()) {
        if (typed[i] == u' ') {
            ++i;
            continue;
        }
        if (typed[i] != u'"') return false;
        size_t close = typed.find(u'"', i + 1);
        if (close == std::u16string::npos) return false;
        // For "a" "b" the first round has i at 0 and close at 2, takes one character and goes on
        // at 3. An empty pair of quotes adds nothing.
        if (close > i + 1) names->push_back(typed.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    return true;
}

bool HasInvalidCharacters(const std::u16string& path) {
    for (size_t i = 0; i < path.size(); ++i) {
        char16_t c = path[i];
        if (c < 32 || c == u'<' || c == u'>' || c == u'|' || c == u'"') return true;
        // A colon may stand only at index 1, as in "C:". The wildcards * and ? pass here;
        // HasWildcards finds those.
        if (c == u':' && i != 1) return true;
    }
    return false;
}

bool HasWildcards(const std::u16string& text) {
    return text.find_first_of(u"*?") != std::u16string::npos;
}

std::u16string FolderOf(const std::u16string& path) {
    size_t sep = path.find_last_of(u"\\/");
    if (sep == std::u16string::npos)
        return path.size() >= 2 && path[1] == u':' ? path.substr(0, 2) : u"";
    // The root keeps its separator, since "C:" alone would mean the drive's current folder:
    // "C:\one.wav" gives "C:\".
    if (sep == 2 && path[1] == u':') return path.substr(0, 3);
    if (sep == 0) return path.substr(0, 1);
    return path.substr(0, sep);
}

std::u16string NameOf(const std::u16string& path) {
    // The colon ends the folder too, so "C:one.wav" gives "one.wav"; a path ending in a separator
    // gives an empty name.
    size_t sep = path.find_last_of(u"\\/:");
    return sep == std::u16string::npos ? path : path.substr(sep + 1);
}

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    if (name.size() >= 2 && name[1] == u':') return name;  // a drive: absolute
    if (!name.empty() && IsSeparator(name[0])) {
        // From the root of the folder's drive.
        return folder.size() >= 2 && folder[1] == u':' ? folder.substr(0, 2) + name : name;
    }
    if (folder.empty()) return name;
    if (IsSeparator(folder.back())) return folder + name;
    return folder + u"\\" + name;
}

size_t ExtensionAt(const std::u16string& path) {
    size_t start = path.find_last_of(u"\\/:");
    start = start == std::u16string::npos ? 0 : start + 1;
    size_t dot = path.rfind(u'.');
    // A dot inside a folder's name does not count: in "C:\a.b\one" the last dot is at 4 and the
    // name starts at 7. For "one." the result is 4, the size of the path, not npos.
    if (dot == std::u16string::npos || dot < start) return std::u16string::npos;
    return dot + 1;
}

}  // namespace zel::comdlg
