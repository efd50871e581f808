// The About box, filled from the editor's version block, and the version reader it uses.
#pragma once
#include <afxwin.h>

#include <vector>

#include "kmapi.h"

// Replaces the first occurrence of the token by one character; nothing when it is absent.
KM_API void ReplaceToken(CString& text, LPCSTR token, char character);
// "(tm)", "(TM)", "(c)", "(C)", "(r)", "(R)", the first of each, by the ANSI signs, when the
// window's text uses the ANSI or default character set.
KM_API void ConvertTrademarkSigns(CWnd* window, CString& text);

class KM_API VersionBlock {
  public:
    enum Key {
        CompanyName,
        FileDescription,
        FileVersion,
        InternalName,
        LegalCopyright,
        OriginalFilename,
        PrivateBuild,
        SpecialBuild,
        Comments,
        BuildDate,
        ProductName,
        ProductVersion,
        LegalTrademarks
    };
    explicit VersionBlock(HINSTANCE module);
    // The value in the first listed language and code page; empty when there is none.
    CString GetVersionString(Key key) const;
    DWORD GetSize() const { return static_cast<DWORD>(block_.size()); }

  private:
    std::vector<BYTE> block_;
};

class KM_API VAboutBox : public CDialog {
  public:
    // The version block is read from `module` (the running editor when none is given).
    explicit VAboutBox(CWnd* parent = nullptr, HINSTANCE module = nullptr);
    INT_PTR DoModal() override;

  protected:
    BOOL OnInitDialog() override;
    HINSTANCE m_module;
};
