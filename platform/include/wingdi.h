/* gdi32: device contexts, bitmaps, drawing objects, regions and drawing. */
#pragma once
#include <windef.h>

/* Object kinds (GetObjectType). */
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

/* Stock objects. */
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
/* Same object under a second name; shapes drawn with it keep their interior untouched. */
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
/* The value 9 has no stock object here, so a loop over the range up to STOCK_LAST must expect a
   gap. */
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
/* The colour of this brush and of DC_PEN is held by each device context, set with SetDCBrushColor
   and SetDCPenColor, so one stock handle can paint in different colours. */
#define DC_BRUSH 18
#define DC_PEN 19
#define STOCK_LAST 19

/* Failure value of the colour functions. It cannot be mistaken for an RGB result, whose top byte
   is zero. */
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)

/* Region results and combine modes. */
#define ERROR 0
/* An empty region is a successful result; failure is ERROR, which is 0. Testing the return value
   for nonzero therefore accepts empty regions too. */
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
/* Copies the first source, and the second is ignored. */
#define RGN_COPY 5
#define RGN_MIN RGN_AND
#define RGN_MAX RGN_COPY
#define CLIPRGN 1
#define METARGN 2
#define APIRGN 3
#define SYSRGN 4

/* Binary raster operations. */
#define R2_BLACK 1
/* Subtracting 1 from a code gives a four-bit truth table over pen and destination, the pen being
   the higher index bit. R2_COPYPEN is 13, so 12 or binary 1100: the result is 1 exactly where the
   pen is 1. R2_XORPEN is 7, so 0110. */
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
#define R2_LAST 16

/* Ternary raster operations. */
#define SRCCOPY (DWORD)0x00CC0020
/* Bits 16 to 23 are a truth table over pattern (0xF0), source (0xCC) and destination (0xAA).
   SRCPAINT holds 0xEE, which is 0xCC | 0xAA, and SRCAND holds 0x88, which is 0xCC & 0xAA. Codes
   whose table does not depend on the source, such as PATCOPY, need no source context. */
#define SRCPAINT (DWORD)0x00EE0086
#define SRCAND (DWORD)0x008800C6
#define SRCINVERT (DWORD)0x00660046
#define SRCERASE (DWORD)0x00440328
#define NOTSRCCOPY (DWORD)0x00330008
#define NOTSRCERASE (DWORD)0x001100A6
#define MERGECOPY (DWORD)0x00C000CA
#define MERGEPAINT (DWORD)0x00BB0226
#define PATCOPY (DWORD)0x00F00021
#define PATPAINT (DWORD)0x00FB0A09
#define PATINVERT (DWORD)0x005A0049
#define DSTINVERT (DWORD)0x00550009
#define BLACKNESS (DWORD)0x00000042
#define WHITENESS (DWORD)0x00FF0062
/* This bit and CAPTUREBLT lie above the truth table and modify a blit, so they are combined with
   one of the codes above. */
#define NOMIRRORBITMAP (DWORD)0x80000000
#define CAPTUREBLT (DWORD)0x40000000
/* Packs two codes for MaskBlt: the foreground code stays in place and the background's truth table
   moves up one byte. MAKEROP4(SRCCOPY, PATCOPY) is 0xF0CC0020, which copies the source where the
   mask is 1 and paints the brush where it is 0. */
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000) | (fore))

/* Modes. */
#define TRANSPARENT 1
#define OPAQUE 2
/* Fill rule for polygons that cross themselves: this one fills areas enclosed by an odd number of
   edges, WINDING those with a nonzero winding count. The two agree on simple outlines. */
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
/* Averages source pixels when shrinking. After choosing it, set the brush origin again with
   SetBrushOrgEx, or patterns can come out misaligned. */
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
#define MM_TEXT 1
/* From here to MM_TWIPS the units are physical and y grows upward, so visible y values are
   negative while the origin is at the top. MM_TEXT uses pixels with y growing downward. */
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
/* In this mode and MM_ANISOTROPIC the caller chooses the extents. Here they are adjusted so that
   both axes keep the same scale, so the window extent has to be set before the viewport extent. */
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define MM_MIN MM_TEXT
#define MM_MAX MM_ANISOTROPIC
#define FLOODFILLBORDER 0
#define FLOODFILLSURFACE 1
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

/* Text alignment (kept as state; glyphs are drawn by the text module). */
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
/* TA_LEFT, TA_TOP and TA_NOUPDATECP are all 0 and cannot be found with a bit test; they are what
   holds when the other bits are absent. */
#define TA_LEFT 0
#define TA_RIGHT 2
/* Contains the bit of TA_RIGHT (6 is 4 + 2), so mask with TA_CENTER and compare. TA_BASELINE, 24,
   contains TA_BOTTOM, 8, in the same way. */
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

/* Pens. */
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
/* A pen style packs four fields, each with its own mask. PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_DASH
   is 0x00010201: type 0x10000, cap 0x200, line style 1. Round caps, round joins and the cosmetic
   type are zero, so they apply by default. */
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

/* Brushes. */
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
/* For this style lbHatch holds a global memory handle to a packed bitmap, while BS_DIBPATTERNPT
   expects a direct pointer to one. */
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

/* Device capabilities. */
#define DRIVERVERSION 0
#define TECHNOLOGY 2
/* GetDeviceCaps answers this index with one of the DT_ values below. */
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
/* Colour depth is this value multiplied by PLANES, since a device may spread a pixel over several
   planes. */
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
/* This index and the four after it return bit masks, not counts: test them against CC_, LC_, PC_,
   CP_ and RC_ values, skipping TEXTCAPS, which has no constants in this list. */
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
/* Pixels per logical inch, used to turn point sizes into font heights: 12 points at 96 is 12 * 96
   / 72 = 16 pixels, passed as -16 in lfHeight. */
#define LOGPIXELSX 88
#define LOGPIXELSY 90
/* This and the next two indexes mean something only when RASTERCAPS reports RC_PALETTE. */
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
/* The physical page values concern printers, whose printable area starts at the offsets and is
   smaller than the sheet. */
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
/* The vertical size comes first in this pair, the opposite of HORZRES and VERTRES. */
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4
#define DT_METAFILE 5
#define DT_DISPFILE 6
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_GDI20_STATE 0x0020
#define RC_SAVEBITMAP 0x0040
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000
#define RC_OP_DX_OUTPUT 0x4000
#define RC_DEVBITS 0x8000
#define CC_NONE 0
#define CC_CIRCLES 1
#define CC_PIE 2
#define CC_CHORD 4
#define CC_ELLIPSES 8
#define CC_WIDE 16
#define CC_STYLED 32
#define CC_WIDESTYLED 64
#define CC_INTERIORS 128
#define CC_ROUNDRECT 256
#define LC_NONE 0
#define LC_POLYLINE 2
#define LC_MARKER 4
#define LC_POLYMARKER 8
#define LC_WIDE 16
#define LC_STYLED 32
#define LC_WIDESTYLED 64
#define LC_INTERIORS 128
#define PC_NONE 0
#define PC_POLYGON 1
#define PC_RECTANGLE 2
#define PC_WINDPOLYGON 4
#define PC_SCANLINE 8
#define PC_WIDE 16
#define PC_STYLED 32
#define PC_WIDESTYLED 64
#define PC_INTERIORS 128
#define CP_NONE 0
#define CP_RECTANGLE 1
#define CP_REGION 2

/* Colours and palettes. */
#define PALETTEINDEX(i) ((COLORREF)(0x01000000 | (DWORD)(WORD)(i)))
/* The top byte of a COLORREF says how to read the rest: 0 is plain RGB, 1 a palette index and 2 a
   colour matched to the nearest entry of the logical palette. PALETTERGB(255, 0, 0) is 0x020000FF. */
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
#define DIBINDEX(n) ((COLORREF)(0x10FF0000 | (DWORD)(WORD)(n)))
/* Flags for peFlags. With PC_RESERVED the entry can be animated and is not matched by other
   palettes; with PC_EXPLICIT its low word is a hardware palette index and not a colour. */
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04
#define SYSPAL_ERROR 0
#define SYSPAL_STATIC 1
#define SYSPAL_NOSTATIC 2
#define SYSPAL_NOSTATIC256 3

/* Red comes first here but blue comes first in RGBQUAD, so a colour table cannot be copied from
   one to the other byte for byte. */
typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

/* A header followed by palNumEntries entries, of which one is declared. Allocate
   sizeof(LOGPALETTE) plus (n - 1) entries: for 256 colours that is 8 + 255 * 4 = 1028 bytes. */
typedef struct tagLOGPALETTE {
    /* Has to be 0x300, or CreatePalette rejects the record. */
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

/* Bitmaps and device-independent bitmaps. */
#define BI_RGB 0L
/* Run-length data has no fixed row size, so biSizeImage must be given for it, and such images are
   stored bottom-up. */
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define BI_JPEG 4L
#define BI_PNG 5L
#define DIB_RGB_COLORS 0
/* The table after the header then holds 16-bit indexes into the palette selected in the device
   context, in place of RGBQUAD entries. Its size in bytes changes with it. */
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04L

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    /* Bytes per row including padding. Rows here are padded to 16 bits, but those of a DIB to 32,
       so take the stride from this field and do not work it out from the width. */
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    /* Null when GetObject describes a device-dependent bitmap; set to the pixels for one made by
       CreateDIBSection. */
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagRGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
} RGBTRIPLE, *LPRGBTRIPLE;

typedef struct tagBITMAPINFOHEADER {
    /* Tells the header versions apart and marks where the colour table begins, so set it before
       passing the header anywhere. */
    DWORD biSize;
    LONG biWidth;
    /* Positive means the first row in memory is the bottom one, negative that it is the top one.
       Code that needs the number of rows must take the absolute value. */
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    /* May be 0 for BI_RGB, where it follows from the rows: each takes ((width * bits + 31) / 32) *
       4 bytes. Ten pixels of 24 bits give 271 / 32 = 8, so 32 bytes per row and not 30. */
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    /* Zero stands for the full table at 8 bits or fewer, such as 256 entries for 8 bits. Handle
       that case before sizing or skipping the table. */
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    /* First entry of a table whose length depends on the header; with BI_BITFIELDS the same place
       holds three colour masks. */
    RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

/* The older header, told from BITMAPINFOHEADER by its size field. Width and height are 16 bits and
   unsigned, so it has no top-down form, and its colour table uses RGBTRIPLE, three bytes an entry. */
typedef struct tagBITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER, *PBITMAPCOREHEADER, *LPBITMAPCOREHEADER;

#pragma pack(push, 2)
/* The packing to 2 bytes matters because this is read straight from files: it makes the structure
   14 bytes. With normal alignment two bytes would follow bfType and the size would be 16, shifting
   every later field. */
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    /* Distance from the start of the file to the pixels. Use it to find them, as there may be a
       gap after the colour table. */
    DWORD bfOffBits;
} BITMAPFILEHEADER, *PBITMAPFILEHEADER, *LPBITMAPFILEHEADER;
#pragma pack(pop)

/* GetObject fills this whole record for a DIB section if given its full size; with sizeof(BITMAP)
   it fills just the leading dsBm. */
typedef struct tagDIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION, *PDIBSECTION, *LPDIBSECTION;

/* Pens and brushes. */
typedef struct tagLOGPEN {
    UINT lopnStyle;
    /* The x member is the width; y is not used. */
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagEXTLOGPEN {
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    ULONG_PTR elpHatch;
    DWORD elpNumEntries;
    /* First of elpNumEntries dash and gap lengths, so the record is larger than its sizeof when a
       user style has more than one. */
    DWORD elpStyleEntry[1];
} EXTLOGPEN, *PEXTLOGPEN, *LPEXTLOGPEN;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    /* Read according to lbStyle: a hatch code, a bitmap handle or a pointer to a packed DIB. It is
       pointer-sized for the latter two. */
    ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

/* Fonts: the objects exist and can be selected; glyphs come from the text module. */
#define LF_FACESIZE 32
/* Zero leaves the weight to the font mapper. The names below that share a number are synonyms, so
   a weight cannot be turned back into one unique name. */
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_ULTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_ULTRABOLD 800
#define FW_HEAVY 900
#define FW_BLACK 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define MAC_CHARSET 77
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define CLIP_MASK 0xf
/* This flag and CLIP_TT_ALWAYS lie above CLIP_MASK, so they combine with one precision value from
   the low four bits. */
#define CLIP_LH_ANGLES (1 << 4)
#define CLIP_TT_ALWAYS (2 << 4)
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
/* The family fills the high four bits of lfPitchAndFamily and the pitch the low two: FIXED_PITCH |
   FF_MODERN is 0x31. */
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)

typedef struct tagLOGFONTA {
    /* The sign matters: a negative value asks for a character height, a positive one for a cell
       height that includes internal leading, and 0 for a default size. The same number with its
       sign changed thus gives a different font. */
    LONG lfHeight;
    LONG lfWidth;
    /* In tenths of a degree, counterclockwise from the horizontal, so 900 writes text upward. */
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    /* Includes the terminating zero, which leaves 31 characters for a name; longer ones must be
       cut before copying. */
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;

/* Matches LOGFONTA field for field until lfFaceName, so the leading part can be copied between
   them but the name needs converting. */
typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

/* Text metrics and output. */
#define TMPF_FIXED_PITCH 0x01 /* set for VARIABLE pitch fonts */
#define TMPF_VECTOR 0x02
#define TMPF_DEVICE 0x08
#define TMPF_TRUETYPE 0x04
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
/* The string is then an array of 16-bit glyph numbers from the selected font, not characters. */
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_IGNORELANGUAGE 0x1000
/* lpDx then holds two values per character, a horizontal and a vertical step, so the array must be
   twice as long. */
#define ETO_PDY 0x2000
/* The sum is 24 + 6 + 1 = 31, which covers the alignment bits defined here. */
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP)

typedef struct tagTEXTMETRICA {
    /* Equals tmAscent + tmDescent. Internal leading is already inside it; external leading is not,
       so lines are spaced by tmHeight + tmExternalLeading: 16 and 1 give 17. */
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICA, *PTEXTMETRICA, *LPTEXTMETRICA;

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    /* The four character fields are wide here and bytes in TEXTMETRICA, so the two layouts part at
       this point and a pointer to one must not be cast to the other. */
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

/* Region data. */
#define RDH_RECTANGLES 1
typedef struct _RGNDATAHEADER {
    /* Size of the header alone, without the rectangles that follow it. */
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    /* Size of the rectangle data in bytes. Three rectangles of 16 bytes make 48, to be allocated
       on top of the header. */
    DWORD nRgnSize;
    RECT rcBound;
} RGNDATAHEADER, *PRGNDATAHEADER;

typedef struct _RGNDATA {
    RGNDATAHEADER rdh;
    /* Start of nCount RECT records; cast the address to a RECT pointer to walk them. */
    char Buffer[1];
} RGNDATA, *PRGNDATA, *LPRGNDATA;

/* Maps x to x * eM11 + y * eM21 + eDx and y to x * eM12 + y * eM22 + eDy. The identity has eM11
   and eM22 at 1 and the rest at 0. */
typedef struct tagXFORM {
    FLOAT eM11;
    FLOAT eM12;
    FLOAT eM21;
    FLOAT eM22;
    FLOAT eDx;
    FLOAT eDy;
} XFORM, *PXFORM, *LPXFORM;

DECLARE_HANDLE(HMETAFILE);

/* Device-mode record (only its size is looked at by CreateDC here). */
typedef struct _devicemodeA DEVMODEA;
/* Left incomplete like DEVMODEA, which is enough for the pointer parameters of CreateDC and
   CreateIC but not for sizeof or for reading a field. */
typedef struct _devicemodeW DEVMODEW;

/* Edge drawing (exported here until the window system takes these over). */
#ifndef BDR_RAISEDOUTER
#define BDR_RAISEDOUTER 0x0001
/* The check on BDR_RAISEDOUTER guards this whole block, so a header that defines that name earlier
   has to supply all the other edge names as well. */
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define BDR_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define BDR_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
/* Mixes the directions of the two lines: sunken outside and raised inside, 0x2 | 0x4 = 0x6, looks
   like a groove. EDGE_BUMP is the reverse, 0x1 | 0x8 = 0x9, and looks like a ridge. */
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
/* Makes DrawEdge shrink the caller's rectangle to the area inside the edge, which is why its
   rectangle parameter is not const. */
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000
#endif

ZEL_BEGIN_DECLS

/* Objects. */
ZEL_API HGDIOBJ WINAPI GetStockObject(int i);
/* Select the object out of every device context first. Stock objects need no deleting. */
ZEL_API BOOL WINAPI DeleteObject(HGDIOBJ ho);
ZEL_API DWORD WINAPI GetObjectType(HGDIOBJ h);
/* With a null buffer it returns the size needed, which matters for palettes and extended pens,
   whose records vary in length. */
ZEL_API int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv);
ZEL_API int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
/* Returns the object that was selected before, which the caller keeps and selects back before
   deleting its own. For a region the result is instead a region kind such as SIMPLEREGION. A
   bitmap can be selected in just one memory context at a time. */
ZEL_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
ZEL_API HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
/* Finishes drawing that may still be queued. Call it before touching the pixels of a DIB section
   directly. */
ZEL_API BOOL WINAPI GdiFlush(void);

/* Device contexts. */
ZEL_API HDC WINAPI CreateCompatibleDC(HDC hdc);
ZEL_API HDC WINAPI CreateDCA(LPCSTR pwszDriver, LPCSTR pwszDevice, LPCSTR pszPort,
                             const DEVMODEA* pdm);
ZEL_API HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort,
                             const DEVMODEW* pdm);
/* Gives a context for questions such as GetDeviceCaps, not for drawing. */
ZEL_API HDC WINAPI CreateICA(LPCSTR pszDriver, LPCSTR pszDevice, LPCSTR pszPort,
                             const DEVMODEA* pdm);
ZEL_API HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort,
                             const DEVMODEW* pdm);
ZEL_API BOOL WINAPI DeleteDC(HDC hdc);
ZEL_API int WINAPI GetDeviceCaps(HDC hdc, int index);
ZEL_API int WINAPI SaveDC(HDC hdc);
/* A positive number is a level returned by SaveDC, a negative one counts back from the latest, so
   -1 undoes the last save. Levels saved after the restored one are dropped as well. */
ZEL_API BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
/* Returns the previous colour, or CLR_INVALID on failure, so a caller can put it back afterwards.
   The other attribute setters follow the same pattern with their own failure values. */
ZEL_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
ZEL_API COLORREF WINAPI GetTextColor(HDC hdc);
ZEL_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
ZEL_API COLORREF WINAPI GetBkColor(HDC hdc);
ZEL_API int WINAPI SetBkMode(HDC hdc, int mode);
ZEL_API int WINAPI GetBkMode(HDC hdc);
ZEL_API int WINAPI SetROP2(HDC hdc, int rop2);
ZEL_API int WINAPI GetROP2(HDC hdc);
ZEL_API int WINAPI SetPolyFillMode(HDC hdc, int mode);
ZEL_API int WINAPI GetPolyFillMode(HDC hdc);
ZEL_API int WINAPI SetStretchBltMode(HDC hdc, int mode);
ZEL_API int WINAPI GetStretchBltMode(HDC hdc);
ZEL_API UINT WINAPI SetTextAlign(HDC hdc, UINT align);
ZEL_API UINT WINAPI GetTextAlign(HDC hdc);
ZEL_API BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
ZEL_API BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt);
ZEL_API BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
ZEL_API BOOL WINAPI GetDCOrgEx(HDC hdc, LPPOINT lppt);
ZEL_API COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
ZEL_API COLORREF WINAPI GetDCBrushColor(HDC hdc);
ZEL_API COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);
ZEL_API COLORREF WINAPI GetDCPenColor(HDC hdc);
ZEL_API COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color);

/* Mapping modes. */
ZEL_API int WINAPI SetMapMode(HDC hdc, int mode);
ZEL_API int WINAPI GetMapMode(HDC hdc);
/* Fills lppt with the old origin if it is not null, as do the related setters for origins and
   extents. */
ZEL_API BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
ZEL_API BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppt);
ZEL_API BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
ZEL_API BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppt);
/* Has an effect only in MM_ISOTROPIC and MM_ANISOTROPIC; the other modes fix their extents. */
ZEL_API BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
ZEL_API BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsz);
ZEL_API BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
ZEL_API BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsz);
ZEL_API BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
ZEL_API BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
/* Multiplies first and then divides: an extent of 300 with xn 2 and xd 3 becomes 600 / 3 = 200.
   Neither divisor may be zero. */
ZEL_API BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz);
ZEL_API BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz);
/* Converts the points in place: subtract the window origin, scale by viewport extent over window
   extent, add the viewport origin. With extents of 200 and 100 and origins at 0, x = 30 becomes
   60. */
ZEL_API BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);
ZEL_API BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c);

/* Bitmaps. */
ZEL_API HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                                    const void* lpBits);
ZEL_API HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm);
/* Pass the context of the real device. A memory context just made by CreateCompatibleDC holds a
   one-pixel monochrome bitmap, so a bitmap compatible with it would be monochrome too. */
ZEL_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
ZEL_API HBITMAP WINAPI CreateDiscardableBitmap(HDC hdc, int cx, int cy);
ZEL_API HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                                      const void* pjBits, const BITMAPINFO* pbmi, UINT iUsage);
/* Returns the bitmap and, through ppvBits, the address of its pixels. If hSection is null the
   memory belongs to the bitmap and goes with DeleteObject; a section passed in stays the caller's
   to close. */
ZEL_API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                        HANDLE hSection, DWORD offset);
ZEL_API LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
ZEL_API LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits);
/* With a null lpvBits and a biBitCount of 0 it just fills in the header, so it can be called once
   to learn the size and again for the rows. The bitmap must not be selected in a context at that
   time. */
ZEL_API int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                             LPBITMAPINFO lpbmi, UINT usage);
ZEL_API int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                             const BITMAPINFO* lpbmi, UINT ColorUse);
ZEL_API int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc,
                                     int ySrc, UINT StartScan, UINT cLines, const void* lpvBits,
                                     const BITMAPINFO* lpbmi, UINT ColorUse);
ZEL_API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight,
                                 int xSrc, int ySrc, int SrcWidth, int SrcHeight,
                                 const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                                 DWORD rop);
/* Works on the DIB section currently selected in hdc, not on a bitmap handle, and has use at 8
   bits per pixel or fewer. */
ZEL_API UINT WINAPI GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq);
ZEL_API UINT WINAPI SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq);
/* Reads the size a program stored with SetBitmapDimensionEx, not the size in pixels; that comes
   from GetObject. */
ZEL_API BOOL WINAPI GetBitmapDimensionEx(HBITMAP hbit, LPSIZE lpsize);
ZEL_API BOOL WINAPI SetBitmapDimensionEx(HBITMAP hbm, int w, int h, LPSIZE lpsz);

/* Blits. */
ZEL_API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                           DWORD rop);
/* Width or height with opposite signs in source and destination mirrors the image along that axis.
   How rows are dropped or merged follows the mode from SetStretchBltMode. */
ZEL_API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                               int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
/* Takes no source context, so rop must be a code that does not involve one, such as PATCOPY or
   DSTINVERT. */
ZEL_API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
/* The mask has to be a monochrome bitmap, and rop is a pair built with MAKEROP4. */
ZEL_API BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc,
                            int xSrc, int ySrc, HBITMAP hbmMask, int xMask, int yMask, DWORD rop);
ZEL_API BOOL WINAPI ScrollDC(HDC hDC, int dx, int dy, const RECT* lprcScroll, const RECT* lprcClip,
                             HRGN hrgnUpdate, LPRECT lprcUpdate);

/* Pens, brushes, fonts. */
ZEL_API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
ZEL_API HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen);
ZEL_API HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush,
                                 DWORD cStyle, const DWORD* pstyle);
ZEL_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
ZEL_API HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
ZEL_API HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
ZEL_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);
/* Expects header, colour table and pixels in one unbroken block. */
ZEL_API HBRUSH WINAPI CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage);
ZEL_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf);
ZEL_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
ZEL_API HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                 int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                                 DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                                 DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName);
ZEL_API HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                 int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                                 DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                                 DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);

/* Lines and shapes. */
ZEL_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
/* Leaves out the end point itself but moves the current position there, so a chain of calls draws
   each joint once. */
ZEL_API BOOL WINAPI LineTo(HDC hdc, int x, int y);
/* Neither uses nor moves the current position, while PolylineTo starts from it and moves it to the
   last point. */
ZEL_API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
ZEL_API BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt);
/* All points lie in one array, and asz says how many belong to each line: counts of 3 and 2 use
   points 0 to 2 and then 3 to 4. Their sum must not exceed the array. */
ZEL_API BOOL WINAPI PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz);
/* The count is one start point plus three for each curve, so two curves need 7. PolyBezierTo
   starts at the current position and needs 6. */
ZEL_API BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
ZEL_API BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt);
/* Closes the outline by itself, so the first point need not be repeated at the end. */
ZEL_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
ZEL_API BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
/* The right and bottom edges are outside the shape. The outline uses the selected pen and the
   inside the selected brush. */
ZEL_API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
ZEL_API BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width,
                              int height);
ZEL_API BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
ZEL_API BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
ZEL_API BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1,
                        int xr2, int yr2);
ZEL_API BOOL WINAPI Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
ZEL_API int WINAPI SetArcDirection(HDC hdc, int dir);
ZEL_API int WINAPI GetArcDirection(HDC hdc);
ZEL_API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
/* Reports just success, whereas SetPixel returns the colour really set, which may differ from the
   one asked for. */
ZEL_API BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color);
ZEL_API COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
ZEL_API BOOL WINAPI FloodFill(HDC hdc, int x, int y, COLORREF color);
/* The type decides what color means: FLOODFILLBORDER fills until it meets that colour,
   FLOODFILLSURFACE fills as long as it finds it. */
ZEL_API BOOL WINAPI ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type);

/* Rectangles filled with a brush. These belong to the window system's interface; the pixel
   work lives here and user32 re-exports them. */
ZEL_API int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
ZEL_API int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
ZEL_API BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc);
/* Drawn by exclusive-or, so calling it again with the same rectangle removes it. Calls must
   therefore come in pairs. */
ZEL_API BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc);
ZEL_API BOOL WINAPI DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);

/* Regions. */
ZEL_API HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
ZEL_API HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect);
ZEL_API HRGN WINAPI CreateEllipticRgn(int x1, int y1, int x2, int y2);
ZEL_API HRGN WINAPI CreateEllipticRgnIndirect(const RECT* lprect);
ZEL_API HRGN WINAPI CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h);
ZEL_API HRGN WINAPI CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
/* pc gives the number of points in each polygon, taken one after another from the same array. */
ZEL_API HRGN WINAPI CreatePolyPolygonRgn(const POINT* pptl, const INT* pc, int cPoly, int iMode);
ZEL_API HRGN WINAPI ExtCreateRegion(const XFORM* lpx, DWORD nCount, const RGNDATA* lpData);
/* A null buffer makes it return the number of bytes required, so the usual use is two calls with
   an allocation between them. */
ZEL_API DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData);
/* hrgnDst must already be a valid region, whose content is replaced; it may be one of the sources. */
ZEL_API int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
ZEL_API int WINAPI OffsetRgn(HRGN hrgn, int x, int y);
ZEL_API BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y);
ZEL_API BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* lprect);
ZEL_API int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
ZEL_API BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2);
/* Changes an existing region, which saves deleting and creating one. */
ZEL_API BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
ZEL_API BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
ZEL_API BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h);
ZEL_API BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn);
ZEL_API BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn);

/* Clipping. */
ZEL_API int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
/* The region is copied, so the caller still owns and deletes it. A null region is accepted with
   RGN_COPY alone and removes the clipping. */
ZEL_API int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
/* Can only make the clip area smaller; to widen it again restore a saved context or select a new
   region. */
ZEL_API int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
ZEL_API int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
ZEL_API int WINAPI OffsetClipRgn(HDC hdc, int x, int y);
ZEL_API int WINAPI GetClipBox(HDC hdc, LPRECT lprect);
/* Returns 1 if a region was copied into hrgn, 0 if the context has no clip region and -1 on error,
   so 0 is not a failure. */
ZEL_API int WINAPI GetClipRgn(HDC hdc, HRGN hrgn);
ZEL_API BOOL WINAPI PtVisible(HDC hdc, int x, int y);
ZEL_API BOOL WINAPI RectVisible(HDC hdc, const RECT* lprect);
ZEL_API int WINAPI GetRandomRgn(HDC hdc, HRGN hrgn, INT i);

/* Palettes. */
ZEL_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
ZEL_API HPALETTE WINAPI CreateHalftonePalette(HDC hdc);
ZEL_API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
/* Follows SelectPalette, which alone leaves the device's colours as they were. Returns the number
   of entries that changed. */
ZEL_API UINT WINAPI RealizePalette(HDC hdc);
ZEL_API UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                                      LPPALETTEENTRY pPalEntries);
ZEL_API UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                                      const PALETTEENTRY* pPalEntries);
/* Changes just the entries created with PC_RESERVED. */
ZEL_API BOOL WINAPI AnimatePalette(HPALETTE hPal, UINT iStartIndex, UINT cEntries,
                                   const PALETTEENTRY* ppe);
ZEL_API BOOL WINAPI ResizePalette(HPALETTE hpal, UINT n);
ZEL_API UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color);
ZEL_API UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries,
                                            LPPALETTEENTRY pPalEntries);
ZEL_API UINT WINAPI GetSystemPaletteUse(HDC hdc);
ZEL_API UINT WINAPI SetSystemPaletteUse(HDC hdc, UINT use);

/* Metafiles. */
ZEL_API HDC WINAPI CreateMetaFileA(LPCSTR pszFile);
ZEL_API HDC WINAPI CreateMetaFileW(LPCWSTR pszFile);
/* Ends the recording and consumes the context; the metafile returned is freed with DeleteMetaFile,
   not DeleteObject. */
ZEL_API HMETAFILE WINAPI CloseMetaFile(HDC hdc);
ZEL_API BOOL WINAPI DeleteMetaFile(HMETAFILE hmf);
ZEL_API BOOL WINAPI PlayMetaFile(HDC hdc, HMETAFILE hmf);
ZEL_API UINT WINAPI GetMetaFileBitsEx(HMETAFILE hMF, UINT cbBuffer, LPVOID lpData);
ZEL_API HMETAFILE WINAPI SetMetaFileBitsEx(UINT cbBuffer, const BYTE* lpData);
/* A metafile with the mapping it is drawn in, as the clipboard and OLE hand it over. */
typedef struct tagMETAFILEPICT {
    /* A mapping mode, one of the MM_ values, which also sets the units of xExt and yExt. */
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
} METAFILEPICT, *LPMETAFILEPICT;

/* Text: metrics, extents, output and the font table. */
ZEL_API BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm);
ZEL_API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
/* The length is a count of characters, so the string needs no terminating zero. The size is in
   logical units for the font selected in hdc. */
ZEL_API BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
ZEL_API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
ZEL_API BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR lpString, int c, LPSIZE lpsz);
ZEL_API BOOL WINAPI GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpsz);
/* lpnDx receives running totals, not single widths: characters 7, 5 and 6 wide give 7, 12 and 18.
   With nMaxExtent 15, lpnFit becomes 2. */
ZEL_API BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR lpszString, int cchString, int nMaxExtent,
                                          LPINT lpnFit, LPINT lpnDx, LPSIZE lpSize);
ZEL_API BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString,
                                          int nMaxExtent, LPINT lpnFit, LPINT lpnDx,
                                          LPSIZE lpSize);
/* Both ends of the range are included, so the buffer needs iLast - iFirst + 1 entries: 95 for
   codes 32 to 126. */
ZEL_API BOOL WINAPI GetCharWidth32A(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
ZEL_API BOOL WINAPI GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
ZEL_API BOOL WINAPI GetCharWidthA(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
ZEL_API BOOL WINAPI GetCharWidthW(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
ZEL_API int WINAPI GetTextFaceA(HDC hdc, int c, LPSTR lpName);
ZEL_API int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
ZEL_API int WINAPI GetTextCharset(HDC hdc);
ZEL_API BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
ZEL_API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
/* lpDx sets the distance from each character cell to the next and replaces the font's own spacing;
   null keeps that spacing. lprect is used for clipping or an opaque background, according to
   options. */
ZEL_API BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect,
                                LPCSTR lpString, UINT c, const INT* lpDx);
ZEL_API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect,
                                LPCWSTR lpString, UINT c, const INT* lpDx);
/* Spreads extra units over count break characters in later text calls. Reset it with zeros after
   the line, since rounding error is carried from call to call. */
ZEL_API BOOL WINAPI SetTextJustification(HDC hdc, int extra, int count);
ZEL_API int WINAPI SetTextCharacterExtra(HDC hdc, int extra);
ZEL_API int WINAPI GetTextCharacterExtra(HDC hdc);
ZEL_API int WINAPI AddFontResourceA(LPCSTR lpFileName);
ZEL_API int WINAPI AddFontResourceW(LPCWSTR lpFileName);
/* Undoes AddFontResource and has to be given the same name. */
ZEL_API BOOL WINAPI RemoveFontResourceA(LPCSTR lpFileName);
ZEL_API BOOL WINAPI RemoveFontResourceW(LPCWSTR lpFileName);
ZEL_API BOOL WINAPI CreateScalableFontResourceA(DWORD fdwHidden, LPCSTR lpszFont, LPCSTR lpszFile,
                                                LPCSTR lpszPath);
ZEL_API BOOL WINAPI CreateScalableFontResourceW(DWORD fdwHidden, LPCWSTR lpszFont,
                                                LPCWSTR lpszFile, LPCWSTR lpszPath);

ZEL_END_DECLS

#ifdef UNICODE
#define GetObject GetObjectW
#define CreateDC CreateDCW
#define CreateIC CreateICW
#define CreateFontIndirect CreateFontIndirectW
#define CreateFont CreateFontW
#define CreateMetaFile CreateMetaFileW
#define GetTextMetrics GetTextMetricsW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextExtentPoint GetTextExtentPointW
#define GetTextExtentExPoint GetTextExtentExPointW
#define GetCharWidth32 GetCharWidth32W
#define GetCharWidth GetCharWidthW
#define GetTextFace GetTextFaceW
#define TextOut TextOutW
#define ExtTextOut ExtTextOutW
#define AddFontResource AddFontResourceW
#define RemoveFontResource RemoveFontResourceW
#define CreateScalableFontResource CreateScalableFontResourceW
typedef TEXTMETRICW TEXTMETRIC, *PTEXTMETRIC, *LPTEXTMETRIC;
/* Follows UNICODE together with the function macros above, so a LOGFONT always fits
   CreateFontIndirect. All sources that share one of these records must be built with the same
   setting. */
typedef LOGFONTW LOGFONT, *PLOGFONT, *LPLOGFONT;
#else
/* These are plain text replacements: a class method called GetObject is renamed as well wherever
   this header is included, and sources that include it and sources that do not would disagree
   about its name. */
#define GetObject GetObjectA
#define CreateDC CreateDCA
#define CreateIC CreateICA
#define CreateFontIndirect CreateFontIndirectA
#define CreateFont CreateFontA
#define CreateMetaFile CreateMetaFileA
#define GetTextMetrics GetTextMetricsA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetTextExtentPoint GetTextExtentPointA
#define GetTextExtentExPoint GetTextExtentExPointA
#define GetCharWidth32 GetCharWidth32A
#define GetCharWidth GetCharWidthA
#define GetTextFace GetTextFaceA
#define TextOut TextOutA
#define ExtTextOut ExtTextOutA
#define AddFontResource AddFontResourceA
#define RemoveFontResource RemoveFontResourceA
#define CreateScalableFontResource CreateScalableFontResourceA
typedef TEXTMETRICA TEXTMETRIC, *PTEXTMETRIC, *LPTEXTMETRIC;
typedef LOGFONTA LOGFONT, *PLOGFONT, *LPLOGFONT;
#endif
