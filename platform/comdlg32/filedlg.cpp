// GetOpenFileName and GetSaveFileName: the caller's record checked and read (ANSI records made
// wide), the dialog run, and the answer written back into the caller's buffers: one path, or
// the folder followed by the names for a multiple selection, with the offsets of the name and
// its extension; a buffer too small gets the size it needs.
#include <cstring>

#include <cderr.h>

#include "filedlg.h"

namespace zel::comdlg {

namespace {

// One error per thread, so dialogs running on different threads do not overwrite each other's
// result. The colour dialog reports here too, through SetDialogError.
thread_local DWORD t_error = 0;

std::u16string Widen(const char* s) {
    if (!s) return {};
    // With a length of -1 the count includes the terminator: "abc" gives 4, and the last character
    // is cut off again below. The max calls cover a failed conversion, which returns 0 and ends as
    // an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 1)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    out.resize(static_cast<size_t>(std::max(n - 1, 0)));
    return out;
}

std::string Narrow(const std::u16string& s) {
    // The length is passed explicitly, so zeros inside the text are converted like other
    // characters. A multiple selection depends on this, as its names are separated by zeros.
    int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

// A double-zero-terminated list of ANSI strings, made wide.
std::u16string WidenList(const char* s) {
    std::u16string out;
    if (!s) return out;
    // Widen stops at the first zero, so the list is converted string by string and the separators
    // are put back. An empty string marks the end, and the zero after the loop closes the wide
    // list in the same way.
    while (*s) {
        out += Widen(s);
        out.push_back(0);
        s += strlen(s) + 1;
    }
    out.push_back(0);
    return out;
}

template <class Rec>
bool SizeOk(const Rec* r) {
    // Besides the full record, the older and shorter one that ends just before pvReserved is
    // accepted.
    return r->lStructSize == sizeof(Rec) || r->lStructSize == offsetof(Rec, pvReserved);
}

// The dialog template of a child, or null with the error set.
const void* ChildTemplate(const OPENFILENAMEW& o, const std::u16string& name, bool* failed) {
    *failed = false;
    // With this flag hInstance is not a module but the template itself, already in memory, so it
    // is returned without a resource lookup.
    if (o.Flags & OFN_ENABLETEMPLATEHANDLE) {
        if (!o.hInstance) {
            *failed = true;
            t_error = CDERR_NOHINSTANCE;
        }
        return o.hInstance;
    }
    if (!(o.Flags & OFN_ENABLETEMPLATE)) return nullptr;
    // A numeric resource id is packed into the pointer and must be passed on as it is. A real name
    // comes from the widened copy, because in an ANSI call the record's pointer still leads to
    // narrow text.
    LPCWSTR id = IS_INTRESOURCE(o.lpTemplateName) ? o.lpTemplateName : name.c_str();
    // Type 5 is RT_DIALOG.
    HRSRC res = FindResourceW(o.hInstance, id, MAKEINTRESOURCEW(5));
    if (!res) {
        *failed = true;
        t_error = CDERR_FINDRESFAILURE;
        return nullptr;
    }
    HGLOBAL data = LoadResource(o.hInstance, res);
    const void* p = data ? LockResource(data) : nullptr;
    if (!p) {
        *failed = true;
        t_error = CDERR_LOADRESFAILURE;
    }
    return p;
}

// The answer as the text the caller's buffer gets: a path, or folder and names each ending
// with a zero; offsets of the name and the extension within it.
struct Answer {
    std::u16string text;
    WORD nameAt = 0, extAt = 0;
    std::u16string title;
};

// A single result holds a whole path in resultNames[0], while several results are bare names under
// resultFolder. The terminators are part of text, so its size is the room the buffer needs.
Answer Compose(const FileDialog& d) {
    Answer a;
    if (d.resultNames.size() == 1) {
        const std::u16string& path = d.resultNames[0];
        a.text = path;
        a.text.push_back(0);
        size_t sep = path.find_last_of(u"\\/");
        // For "C:\dir\a.txt" the last separator is at 6, so the name starts at 7. A path without
        // an extension gets the offset of its terminator.
        a.nameAt = static_cast<WORD>(sep == std::u16string::npos ? 0 : sep + 1);
        size_t ext = ExtensionAt(path);
        a.extAt = static_cast<WORD>(ext == std::u16string::npos ? path.size() : ext);
        a.title = NameOf(path);
    } else {
        a.text = d.resultFolder;
        a.text.push_back(0);
        // The first name follows the folder's zero: "C:\dir" takes 6 characters, so nameAt is 7.
        // With a.txt and b.txt the whole text takes 20 characters, including the closing zero
        // added below.
        a.nameAt = static_cast<WORD>(a.text.size());
        for (const auto& n : d.resultNames) {
            a.text += n;
            a.text.push_back(0);
        }
        a.title = d.resultNames.empty() ? u"" : d.resultNames[0];
    }
    if (d.ofn.Flags & OFN_ALLOWMULTISELECT) a.text.push_back(0);
    return a;
}

template <class Rec, class Char>
BOOL Deliver(FileDialog& d, Rec* r, const std::basic_string<Char>& text, WORD nameAt, WORD extAt,
             const std::basic_string<Char>& title, bool ext) {
    // On this path nothing but the needed size is written; the offsets, title, filter index and
    // flags of the caller's record stay as they were.
    if (text.size() > r->nMaxFile) {
        // The first two bytes tell the size the answer needs, in characters.
        if (r->nMaxFile >= 1) {
            WORD need = static_cast<WORD>(std::min<size_t>(text.size(), 0xFFFF));
            // The copy is limited to the buffer's own size, since an ANSI buffer of one character
            // has room for only one of the two bytes.
            memcpy(r->lpstrFile, &need, std::min<size_t>(2, r->nMaxFile * sizeof(Char)));
        }
        t_error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    memcpy(r->lpstrFile, text.data(), text.size() * sizeof(Char));
    r->nFileOffset = nameAt;
    r->nFileExtension = d.resultNames.size() == 1 ? extAt : 0;
    if (r->lpstrFileTitle && r->nMaxFileTitle > 0) {
        // A title that is too long is cut rather than refused, with one place kept for the
        // terminator.
        size_t n = std::min<size_t>(title.size(), r->nMaxFileTitle - 1);
        memcpy(r->lpstrFileTitle, title.data(), n * sizeof(Char));
        r->lpstrFileTitle[n] = 0;
    }
    // The record counts filters from 1, the dialog from 0; Run makes the opposite conversion on
    // the way in.
    r->nFilterIndex = static_cast<DWORD>(d.type + 1);
    r->Flags = (r->Flags & ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT)) |
               (d.readOnly ? OFN_READONLY : 0) | (ext ? OFN_EXTENSIONDIFFERENT : 0);
    return TRUE;
}

template <class Rec>
BOOL Run(Rec* r, bool save, bool ansi) {
    t_error = 0;
    if (!r) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    if (!SizeOk(r)) {
        t_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!r->lpstrFile || r->nMaxFile == 0) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    FileDialog d;
    d.save = save;
    d.ansi = ansi;
    d.caller = r;
    // Reads no more than the size the caller declared, so a short record is not overrun. In an
    // ANSI call the string pointers copied here still lead to narrow text, which is why the
    // strings are converted separately below.
    memcpy(&d.ofn, r, std::min<size_t>(r->lStructSize, sizeof(OPENFILENAMEW)));
    d.ofn.lStructSize = sizeof(OPENFILENAMEW);
    std::u16string filter, initialDir, title, defExt, file, templateName;
    if (ansi) {
        auto* a = reinterpret_cast<OPENFILENAMEA*>(r);
        filter = WidenList(a->lpstrFilter);
        initialDir = Widen(a->lpstrInitialDir);
        title = Widen(a->lpstrTitle);
        defExt = Widen(a->lpstrDefExt);
        // The search for the terminator stops at nMaxFile, and the copy supplies the zero that
        // Widen relies on if the buffer has none.
        std::string f(a->lpstrFile, strnlen(a->lpstrFile, a->nMaxFile));
        file = Widen(f.c_str());
        if (!IS_INTRESOURCE(a->lpTemplateName)) templateName = Widen(a->lpTemplateName);
    } else {
        auto* w = reinterpret_cast<OPENFILENAMEW*>(r);
        if (w->lpstrFilter) {
            const char16_t* p = w->lpstrFilter;
            while (*p) p += std::char_traits<char16_t>::length(p) + 1;
            // p stops on the zero that closes the list, and p + 1 takes that zero into the copy as
            // well.
            filter.assign(w->lpstrFilter, p + 1);
        }
        if (w->lpstrInitialDir) initialDir = w->lpstrInitialDir;
        if (w->lpstrTitle) title = w->lpstrTitle;
        if (w->lpstrDefExt) defExt = w->lpstrDefExt;
        size_t n = 0;
        while (n < w->nMaxFile && w->lpstrFile[n]) ++n;
        file.assign(w->lpstrFile, n);
        if (!IS_INTRESOURCE(w->lpTemplateName)) templateName = w->lpTemplateName;
    }
    d.filters = ParseFilter(filter.empty() ? nullptr : filter.c_str(), filter.size());
    // An index of 0 or one beyond the list selects the first filter; with 3 filters, index 3
    // becomes 2 and index 4 becomes 0.
    if (!d.filters.empty())
        d.type = r->nFilterIndex >= 1 && r->nFilterIndex <= d.filters.size()
                     ? static_cast<int>(r->nFilterIndex) - 1
                     : 0;
    d.defExt = defExt;
    d.title = !title.empty() ? title : (save ? u"Save As" : u"Open");
    // The name the caller put in the buffer: a bad one ends the call at once.
    std::u16string name = NameOf(file);
    std::u16string fileFolder =
        file.find_first_of(u"\\/:") == std::u16string::npos ? u"" : FolderOf(file);
    // A pattern such as "*.txt" is a legitimate entry here, so with wildcards only the folder part
    // is checked.
    if (HasInvalidCharacters(HasWildcards(file) ? fileFolder : file)) {
        t_error = FNERR_INVALIDFILENAME;
        return FALSE;
    }
    // A pattern in the name's place restricts what is listed instead of being offered as the file
    // name.
    if (HasWildcards(name)) {
        d.typedPatterns = {name};
    } else {
        d.initialName = name;
    }
    WCHAR cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    auto isFolder = [](const std::u16string& p) {
        DWORD a = GetFileAttributesW(p.c_str());
        return !p.empty() && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    };
    // The first existing folder wins: the caller's initial directory, then the folder of the name
    // in the buffer, then the current directory.
    if (isFolder(initialDir))
        d.folder = initialDir;
    else if (isFolder(fileFolder))
        d.folder = fileFolder;
    else
        d.folder = cwd;
    bool failed;
    d.childTemplate = ChildTemplate(d.ofn, templateName, &failed);
    if (failed) return FALSE;

    INT_PTR result = RunFileDialog(d);
    if (result == -1) {
        t_error = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    // Leaving without OK sets no error here, unlike the failed start above.
    if (result != IDOK) return FALSE;
    // The current directory belongs to the whole process, so other threads see this change too;
    // OFN_NOCHANGEDIR prevents it.
    if (!(r->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryW(d.resultFolder.c_str());
    Answer a = Compose(d);
    std::u16string ext = DefaultExtensionOf(d.defExt);
    bool different = false;
    // The flag is worked out only for a single file and a given default extension. The comparison
    // ignores case, and a name with no extension counts as different.
    if (d.resultNames.size() == 1 && !ext.empty()) {
        size_t at = ExtensionAt(d.resultNames[0]);
        different = at == std::u16string::npos ||
                    lstrcmpiW(d.resultNames[0].substr(at).c_str(), ext.c_str()) != 0;
    }
    if (!ansi)
        return Deliver(d, reinterpret_cast<OPENFILENAMEW*>(r), a.text, a.nameAt, a.extAt, a.title,
                       different);
    // The ANSI answer's offsets count bytes of the ANSI text.
    std::string text = Narrow(a.text);
    // Converts the text before the offset and counts its bytes. After "C:\", one double-byte
    // character and "\", the wide offset is 5 but the ANSI offset is 6.
    auto bytesBefore = [&](size_t wideAt) {
        return static_cast<WORD>(Narrow(a.text.substr(0, wideAt)).size());
    };
    return Deliver(d, reinterpret_cast<OPENFILENAMEA*>(r), text, bytesBefore(a.nameAt),
                   bytesBefore(a.extAt), Narrow(a.title), different);
}

}  // namespace

void SetDialogError(DWORD code) {
    t_error = code;
}

}  // namespace zel::comdlg

using namespace zel::comdlg;

extern "C" {

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW ofn) {
    return Run(ofn, false, false);
}
BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    return Run(ofn, false, true);
}
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW ofn) {
    return Run(ofn, true, false);
}
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    return Run(ofn, true, true);
}

DWORD WINAPI CommDlgExtendedError(void) {
    return t_error;
}

short WINAPI GetFileTitleW(LPCWSTR path, LPWSTR buffer, WORD size) {
    if (!path) return -1;
    std::u16string p(path);
    if (p.empty() || HasInvalidCharacters(p) || HasWildcards(p)) return -1;
    std::u16string title = NameOf(p);
    if (title.empty()) return -1;
    // The terminator needs a place too: for "b.txt", a size of 5 is too small and the answer is 6.
    // A positive result is thus the size to allocate, 0 is success and -1 an unusable path.
    if (!buffer || size <= title.size()) return static_cast<short>(title.size() + 1);
    memcpy(buffer, title.c_str(), (title.size() + 1) * sizeof(WCHAR));
    return 0;
}

short WINAPI GetFileTitleA(LPCSTR path, LPSTR buffer, WORD size) {
    if (!path) return -1;
    std::u16string wide = zel::comdlg::Widen(path);
    WCHAR title[MAX_PATH];
    short r = GetFileTitleW(wide.c_str(), title, MAX_PATH);
    if (r != 0) return r;
    std::string a = zel::comdlg::Narrow(title);
    // Measured again in bytes, since the ANSI title may be longer than the wide one.
    if (!buffer || size <= a.size()) return static_cast<short>(a.size() + 1);
    memcpy(buffer, a.c_str(), a.size() + 1);
    return 0;
}
}
