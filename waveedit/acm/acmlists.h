// The Audio Compression Manager as the editor uses it: bound at run time by name so the editor
// runs without it, lists of its format tags and of the formats of one tag, and its format
// chooser. Without the ACM every call fails with MMSYSERR_ERROR and the lists are empty.
#pragma once
#include <afxwin.h>
#include <mmsystem.h>
#include <msacm.h>

#include <memory>
#include <string>
#include <vector>

#include "kmapi.h"
#include "vwaveformat.h"

// Loads the library and fills the entry-point table; 1 when the ACM can be used. A failed
// attempt is not retried until UnbindAcm.
KM_API BOOL BindAcm(LPCSTR library = "MSACM32.DLL");
KM_API BOOL UnbindAcm();
// The largest format the ACM reports; 0 when it cannot say.
KM_API DWORD GetMaxFormatSize();
KM_API MMRESULT ChooseFormat(HWND owner, LPWAVEFORMATEX format, DWORD size);

struct KM_API VAcmFormatTag {
    std::string name;
    DWORD tag = 0;
};

struct KM_API VAcmFormat {
    VWaveFormat format;
    std::string name;
};

class KM_API VAcmDriverEnum {
  public:
    virtual ~VAcmDriverEnum() = default;
    virtual BOOL OnDriver(HACMDRIVERID driver, DWORD support) = 0;
};

// Every format tag of every driver, once, with the first driver's description.
class KM_API VAcmFormatTagList : public VAcmDriverEnum {
  public:
    VAcmFormatTagList();
    BOOL OnDriver(HACMDRIVERID driver, DWORD support) override;
    const std::vector<std::unique_ptr<VAcmFormatTag>>& Items() const { return items_; }

  private:
    std::vector<std::unique_ptr<VAcmFormatTag>> items_;
};

class KM_API VAcmFormatEnum {
  public:
    virtual ~VAcmFormatEnum() = default;
    virtual BOOL OnFormat(HACMDRIVERID driver, LPACMFORMATDETAILSA details, DWORD support) = 0;
};

// The formats of one tag, one per description.
class KM_API VAcmFormatList : public VAcmFormatEnum {
  public:
    explicit VAcmFormatList(DWORD tag);
    BOOL OnFormat(HACMDRIVERID driver, LPACMFORMATDETAILSA details, DWORD support) override;
    const std::vector<std::unique_ptr<VAcmFormat>>& Items() const { return items_; }
    DWORD GetTag() const { return tag_; }

  private:
    std::vector<std::unique_ptr<VAcmFormat>> items_;
    DWORD tag_;
};

// The ACM's chooser started at the holder's format: 0 chosen (the holder takes it),
// 1 cancelled, 2 not possible, 3 any other error.
class KM_API VAcmFormatChooser {
  public:
    VAcmFormatChooser(VWaveFormat& holder, CWnd* owner) : holder_(holder), owner_(owner) {}
    int Choose();

  private:
    VWaveFormat& holder_;
    CWnd* owner_;
};

// The index of the preferred format of a list for a holder: the exact format scores 10, each
// of rate, channels and width 1 more; the first of the best wins. -1 for an empty list.
KM_API int PreferredFormat(const VAcmFormatList& list, const VWaveFormat& holder);
