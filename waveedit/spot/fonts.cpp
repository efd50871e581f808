// Skin fonts: made once per name, size, style and family, with the overrides of the control
// library's profile, and kept until the process ends.
#include <afxcoll.h>

#include <cstdio>

#include "spots.h"

namespace {

constexpr char kProfile[] = "qctl.ini";
constexpr char kSection[] = "qctl";

// The process-wide fonts by key; the fonts go with the map at exit.
class FontHolder {
  public:
    // The map holds untyped pointers, so each must be cast back for CVFont's destructor to run.
    ~FontHolder() {
        for (POSITION pos = m_map.GetStartPosition(); pos;) {
            CString key;
            void* font = nullptr;
            m_map.GetNextAssoc(pos, key, font);
            delete static_cast<CVFont*>(font);
        }
        m_map.RemoveAll();
    }
    CMapStringToPtr m_map;
};

FontHolder& Fonts() {
    static FontHolder holder;
    return holder;
}

}  // namespace

CVFont::~CVFont() = default;  // CFont's destructor deletes the handle

// The caller's values are defaults that the profile may override by size and by font name. The
// caller owns the returned handle.
HFONT CreateSkinFont(int size, LPCSTR name, int style, BYTE pitchAndFamily, BOOL pixelHeight) {
    LOGFONTA lf{};
    LOGFONTA system{};
    GetObjectA(GetStockObject(SYSTEM_FONT), sizeof system, &system);
    if (!name) name = "";

    int points = size == 8 ? 9 : size;
    // Size 8 is made as 9 points, giving -12 at 96 dots per inch; size 10 gives -13. A negative
    // height measures the characters, a positive one the whole cell. The profile key still uses
    // the size as passed.
    int height = pixelHeight ? points : -MulDiv(points, 96, 72);
    char key[16];
    std::snprintf(key, sizeof key, "%d", size);
    lf.lfHeight = LONG(int(GetPrivateProfileIntA(kSection, key, UINT(height), kProfile)));

    char face[144] = "";
    GetPrivateProfileStringA(kSection, name, "", face, sizeof face, kProfile);
    lstrcpynA(lf.lfFaceName, face[0] ? face : name, LF_FACESIZE);

    // A nonzero value from the caller wins over the profile's family.
    lf.lfPitchAndFamily = pitchAndFamily
                              ? pitchAndFamily
                              : BYTE(GetPrivateProfileIntA(kSection, "family", 0, kProfile));
    lf.lfCharSet = BYTE(
        GetPrivateProfileIntA(kSection, "charset", system.lfCharSet == 128 ? 128 : 0, kProfile));
    // Style 1 is bold, 2 italic and 3 both; other values are plain.
    lf.lfWeight = style == 1 || style == 3 ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style == 2 || style == 3;
    return CreateFontIndirectA(&lf);
}

// The map owns the font, so callers must not delete it.
CVFont* GetSkinFont(int size, LPCSTR name, int style, BYTE pitchAndFamily, BOOL pixelHeight) {
    CString upper(name ? name : "");
    upper.MakeUpper();
    CString key;
    // Upper case makes names differing only in case share a font: "Arial", 10, 1, 0, FALSE gives
    // "ARIAL:10:1:0:0".
    key.Format("%s:%d:%d:%d:%d", static_cast<LPCSTR>(upper), size, style, int(pitchAndFamily),
               pixelHeight ? 1 : 0);
    void* found = nullptr;
    if (Fonts().m_map.Lookup(key, found)) return static_cast<CVFont*>(found);
    auto* font = new CVFont;
    font->Attach(CreateSkinFont(size, name, style, pitchAndFamily, pixelHeight));
    Fonts().m_map.SetAt(key, font);
    return font;
}
