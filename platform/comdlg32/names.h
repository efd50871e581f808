// File names as the file dialogs read them: filter lists, wildcard patterns, the names a user
// types (one, or several in quotes), and what may not be in a name.
#pragma once
#include <string>
#include <vector>

namespace zel::comdlg {

struct FilterEntry {
    std::u16string label;
    std::vector<std::u16string> patterns;  // "*.wav", "*.*"
};

// A filter list: label and pattern pairs, each zero-terminated, the list ending with an empty
// string; `limit` characters at most are read.
std::vector<FilterEntry> ParseFilter(const char16_t* filter, size_t limit = 65536);

// A pattern with * and ?, compared without case.
bool Matches(const std::u16string& pattern, const std::u16string& name);
bool MatchesAny(const std::vector<std::u16string>& patterns, const std::u16string& name);

// What the user typed into the name field: one name, or several each in double quotes.
// Nothing when the quotes do not close.
bool SplitNames(const std::u16string& typed, std::vector<std::u16string>* names);

// True when the text holds a character no file name may hold (a path's separators and a
// drive's colon are allowed where they belong).
bool HasInvalidCharacters(const std::u16string& path);
bool HasWildcards(const std::u16string& text);

// The parts of a path: the folder (without the trailing separator, except a drive's root)
// and the name after the last separator.
std::u16string FolderOf(const std::u16string& path);
std::u16string NameOf(const std::u16string& path);
// The joined path of a folder and a relative or absolute name.
std::u16string Join(const std::u16string& folder, const std::u16string& name);
// The offset of the extension after its dot, or npos when the name has none.
size_t ExtensionAt(const std::u16string& path);

}  // namespace zel::comdlg
