/* user32: rectangle and point helpers. */
#pragma once
#include <windef.h>

/* Does plain arithmetic on RECT and POINT values, with no window involved. Right and bottom edges
   are exclusive: a rectangle from 0 to 10 contains x = 9 but not x = 10. */
ZEL_BEGIN_DECLS
ZEL_API BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
ZEL_API BOOL WINAPI SetRectEmpty(LPRECT lprc);
ZEL_API BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
ZEL_API BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy);
ZEL_API BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy);
ZEL_API BOOL WINAPI IsRectEmpty(const RECT* lprc);
ZEL_API BOOL WINAPI EqualRect(const RECT* lprc1, const RECT* lprc2);
ZEL_API BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
ZEL_API BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
/* The result is one rectangle, so a piece comes off only where the second spans the first fully in
   x or y. */
ZEL_API BOOL WINAPI SubtractRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
ZEL_API BOOL WINAPI PtInRect(const RECT* lprc, POINT pt);
ZEL_END_DECLS
