// Skin images: device-dependent bitmaps loaded from the program's resources or from files, each
// with a transparency mask made from colour index 3; a process-wide cache of them by resource id;
// the one logical palette all skin images share; the "BMZ" container of compressed bitmap files;
// and the blinker that makes spots flash.
#pragma once
#include <afxwin.h>
#include <afxcoll.h>
#include <mmsystem.h>

#include <atomic>

// A device-dependent bitmap and the resource id it came from (0 for a file).
class CBmp {
  public:
    CBmp() = default;
    virtual ~CBmp();
    CBmp(const CBmp&) = delete;
    CBmp& operator=(const CBmp&) = delete;

    // The "BMZ" resource of that id, else the bitmap resource, of the program's own module;
    // throws the framework's resource exception when neither loads. Fills the mask when given.
    BOOL LoadFromResource(UINT id, CBmp* mask = nullptr);
    // A "BM" file is converted (a failure throws the resource exception); any other file is
    // taken as a BMZ container, whose failure returns 0. A file that cannot be opened throws
    // the file exception.
    BOOL LoadFromFile(LPCSTR path, CBmp* mask = nullptr);
    // Width and height; the outputs stay as they are when there is no bitmap.
    void GetSize(LONG& width, LONG& height) const;
    // Converts the DIB at dib (size bytes: header, colour table, rows) into this bitmap and the
    // mask; false when the DIB is refused or does not fit its size.
    BOOL LoadDib(const BYTE* dib, DWORD size, CBmp* mask);
    void Delete();

    HBITMAP m_hBitmap = nullptr;
    DWORD m_id = 0;
};

// An image with its mask and a reference count (see GetImage and ReleaseImage).
class CImage {
  public:
    explicit CImage(WORD id);
    explicit CImage(LPCSTR path);
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Copies the image's top-left area of the given size to the point; pixels of index 3 leave
    // the destination as it was.
    virtual void Draw(HDC dc, POINT at, SIZE size);
    // The image cut in three with the middle piece repeated across the target width (height).
    virtual void DrawThreePartH(HDC dc, POINT at, int width);
    virtual void DrawThreePartV(HDC dc, POINT at, int height);

    CSize GetSize() const;
    // True when the image is opaque at the point (image coordinates).
    BOOL IsOpaqueAt(POINT pt) const;

    CBmp m_image;
    CBmp m_mask;
    LONG m_refs = 0;
    WORD m_id = 0;
};

// The module whose "BMZ" and bitmap resources skin images load from: the program itself unless
// the editor names the module that carries its resources.
void SetSkinResourceModule(HINSTANCE module);
HINSTANCE GetSkinResourceModule();

// The cache: one image per resource id, shared and counted; files are never shared.
CImage* GetImage(WORD id);              // throws the resource exception when the id loads nothing
CImage* GetImageFromFile(LPCSTR path);  // none on failure
void ReleaseImage(CImage* image);

// The skin palette, for the frames' palette messages.
BOOL RealizeSkinPalette(HWND wnd);
void OnSkinPaletteChanged(HWND wnd, HWND changedBy);
void InvalidateTree(HWND wnd, BOOL erase);
HPALETTE GetSkinPalette();

// True for names ending in ".bmp" or ".bmz" (any case).
BOOL IsSkinImageFile(LPCSTR name);

// Result codes of DecompressBmz besides the kit's own 1 to 4.
enum : int {
    BMZ_NOT_CONTAINER = 10,  // not a "vcmp" block (or shorter than its header)
    BMZ_NO_MEMORY = 11,      // the block or the work buffer cannot be allocated
    BMZ_SIZE_MISMATCH = 12,  // the chunks decode to another size than the header's
    BMZ_BAD_CHUNK = 13,      // a chunk without "vcm0", or one that runs past the data
};
// Decodes a BMZ container of size bytes into a movable, unlocked global block holding the bitmap
// file (decodedSize bytes, when asked); none on failure, with the code in error.
HGLOBAL DecompressBmz(const void* data, DWORD size, int* error, DWORD* decodedSize = nullptr);

class CSpot;
class CSpotHolder;

// Flashes a set of spots between values 0 and 1 every period on a multimedia timer. The timer
// thread only flips the value and asks the owner's window to show it; the spots themselves are
// changed on the user-interface thread, where they are painted.
class CBlinker {
  public:
    explicit CBlinker(CSpotHolder* owner);
    ~CBlinker();
    CBlinker(const CBlinker&) = delete;
    CBlinker& operator=(const CBlinker&) = delete;

    void Add(CSpot** spots, int count);
    void Start();
    void Stop(LONG value);
    void Clear();
    // Sets every listed spot to the current value (run on the user-interface thread).
    void ShowValue();
    LONG GetValue() const { return m_value; }
    // The message the timer posts to the owner's window (wParam the blinker).
    static UINT Message();
    // Whether a blinker at that address is alive (a posted message may outlive its blinker).
    static BOOL IsLive(const CBlinker* blinker);

    UINT m_period = 500;
    std::atomic<LONG> m_value{0};
    CSpotHolder* m_owner;
    CPtrList m_spots;
    UINT m_timer = 0;

  private:
    static void CALLBACK TimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
};
