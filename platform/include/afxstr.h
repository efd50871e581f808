// The framework's string class. One template serves both character widths, so that a module
// compiled for ANSI and one compiled wide (UNICODE) each get their own CString from the same
// library; CStringA and CStringW are always both available and convert into each other.
#pragma once
#include <stdarg.h>
#include <windows.h>

// The Windows functions whose A/W name macros would rename framework members of the same names
// (and so differ between a wide and an ANSI module): plain inline functions instead.
#undef LoadString
#undef DefWindowProc
#undef WinHelp
#undef MessageBox
#undef GetProfileInt
#undef GetProfileString
#undef WriteProfileString
#ifdef UNICODE
// The paste happens before the argument could be expanded, so LoadString becomes LoadStringW in a
// wide module and LoadStringA otherwise, matching the width that LPTSTR and LPCTSTR have there.
#define ZEL_AFX_AW(name) name##W
#else
#define ZEL_AFX_AW(name) name##A
#endif
inline int LoadString(HINSTANCE h, UINT id, LPTSTR buffer, int max) { return ZEL_AFX_AW(LoadString)(h, id, buffer, max); }
inline LRESULT DefWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ZEL_AFX_AW(DefWindowProc)(h, m, w, l); }
inline BOOL WinHelp(HWND h, LPCTSTR file, UINT cmd, ULONG_PTR data) { return ZEL_AFX_AW(WinHelp)(h, file, cmd, data); }
inline int MessageBox(HWND h, LPCTSTR text, LPCTSTR caption, UINT type) {
    return ZEL_AFX_AW(MessageBox)(h, text, caption, type);
}
inline UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, INT value) {
    return ZEL_AFX_AW(GetProfileInt)(section, entry, value);
}
inline DWORD GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value, LPTSTR out, DWORD size) {
    return ZEL_AFX_AW(GetProfileString)(section, entry, value, out, size);
}
inline BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    return ZEL_AFX_AW(WriteProfileString)(section, entry, value);
}
#undef ZEL_AFX_AW

#include <algorithm>
#include <string>
#include <type_traits>
#include <string_view>

#ifndef AFX_API
// A module that defines AFX_API before this point keeps its own linkage for the helpers below.
#define AFX_API ZEL_API
#endif

// Helpers that the string class calls in the framework library, one per character width.
namespace zel::afx {
// Each helper is overloaded on the character type, so CStringT picks the right one by passing its
// own store. The wide set is written with char16_t, which WCHAR must therefore be for CStringW to
// compile.
AFX_API void FormatV(std::string& out, const char* format, va_list args);
AFX_API void FormatV(std::u16string& out, const char16_t* format, va_list args);
AFX_API std::string Narrow(const char16_t* text, size_t length);
AFX_API std::u16string Widen(const char* text, size_t length);
AFX_API void Upper(char* text, size_t length);
AFX_API void Upper(char16_t* text, size_t length);
AFX_API void Lower(char* text, size_t length);
AFX_API void Lower(char16_t* text, size_t length);
AFX_API int CompareNoCase(const char* a, const char* b);
AFX_API int CompareNoCase(const char16_t* a, const char16_t* b);
AFX_API int Collate(const char* a, const char* b);
AFX_API int Collate(const char16_t* a, const char16_t* b);
AFX_API bool IsSpace(char c);
AFX_API bool IsSpace(char16_t c);
// A string from the current resource module, then from the framework's own resources.
AFX_API bool LoadResourceString(UINT id, std::string& out);
AFX_API bool LoadResourceString(UINT id, std::u16string& out);
// %1..%9 inserts as FormatMessage takes them from a string.
AFX_API bool FormatMessageV(std::string& out, const char* format, va_list* args);
AFX_API bool FormatMessageV(std::u16string& out, const char16_t* format, va_list* args);

// Null counts as length 0, so a caller can measure a pointer before testing it, as the constructor
// from the other width does.
template <typename T>
inline size_t Length(const T* s) {
    return s ? std::char_traits<T>::length(s) : 0;
}
}  // namespace zel::afx

// Owns its text in one std::basic_string, so the length is a stored count and may cover embedded
// zero characters. Null pointers given to the constructors, assignments, comparisons and
// concatenations stand for empty text. YCHAR is the opposite width of T, which is what lets
// CStringA and CStringW convert into each other.
template <typename T>
class CStringT {
  public:
    using XCHAR = T;
    using PXSTR = T*;
    using PCXSTR = const T*;
    using YCHAR = std::conditional_t<std::is_same_v<T, char>, char16_t, char>;
    using Store = std::basic_string<T>;

    CStringT() = default;
    CStringT(const CStringT&) = default;
    CStringT(CStringT&&) noexcept = default;
    // Goes through Assign, so a value below 0x10000 is taken as a string id and not as an address.
    CStringT(const T* s) { Assign(s); }
    // Ids are not recognised for the other width: s is measured at once, so it must be null or
    // point to terminated text.
    CStringT(const YCHAR* s) { AssignOther(s, zel::afx::Length(s)); }
    // Copies exactly length characters without looking for a terminator, so s must have that many.
    // CStringT("abcdef", 3) holds "abc"; a negative length gives an empty string.
    CStringT(const T* s, int length) : s_(s ? Store(s, length > 0 ? length : 0) : Store()) {}
    CStringT(T ch, int repeat = 1) : s_(repeat > 0 ? repeat : 0, ch) {}
    // In an ANSI string this ends in the constructor for its own width; in a wide string it ends
    // in the converting one.
    CStringT(const unsigned char* s) : CStringT(reinterpret_cast<const char*>(s)) {}
    CStringT(const CStringT<YCHAR>& other) { AssignOther(other.GetString(), other.GetLength()); }
    ~CStringT() = default;

    CStringT& operator=(const CStringT&) = default;
    CStringT& operator=(CStringT&&) noexcept = default;
    CStringT& operator=(const T* s) {
        Assign(s);
        return *this;
    }
    CStringT& operator=(const YCHAR* s) {
        AssignOther(s, zel::afx::Length(s));
        return *this;
    }
    CStringT& operator=(const CStringT<YCHAR>& other) {
        AssignOther(other.GetString(), other.GetLength());
        return *this;
    }
    CStringT& operator=(T ch) {
        s_.assign(1, ch);
        return *this;
    }

    CStringT& operator+=(const CStringT& s) {
        s_ += s.s_;
        return *this;
    }
    // Null appends nothing. Unlike assignment, this does not read small pointer values as string
    // ids.
    CStringT& operator+=(const T* s) {
        if (s) s_ += s;
        return *this;
    }
    CStringT& operator+=(T ch) {
        s_ += ch;
        return *this;
    }

    // Counts characters of type T, not bytes, and leaves out the terminator.
    int GetLength() const { return static_cast<int>(s_.size()); }
    BOOL IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    // The pointer belongs to the string and lasts only until the string is changed or destroyed.
    operator const T*() const { return s_.c_str(); }
    const T* GetString() const { return s_.c_str(); }
    // The index is not checked. It must lie between 0 and GetLength(), where the last value reads
    // the terminator.
    T GetAt(int i) const { return s_[static_cast<size_t>(i)]; }
    T operator[](int i) const { return s_[static_cast<size_t>(i)]; }
    // Here i must be below GetLength(), because the terminator's place may not take another
    // character.
    void SetAt(int i, T ch) { s_[static_cast<size_t>(i)] = ch; }

    // A writable buffer of at least minLength characters (plus the terminator); the caller
    // ends its writing with ReleaseBuffer.
    T* GetBuffer(int minLength = 0) {
        // Growing changes the length itself, so GetLength() reports minLength until ReleaseBuffer.
        // The added characters are zeros: "abc" with GetBuffer(10) has length 10, and
        // ReleaseBuffer() finds the first zero and returns it to 3.
        if (minLength > 0 && static_cast<size_t>(minLength) > s_.size())
            s_.resize(static_cast<size_t>(minLength));
        return s_.data();
    }
    // Sets the exact length at once, cutting the text or filling it with zeros, so no later call
    // is needed to fix the length.
    T* GetBufferSetLength(int length) {
        s_.resize(length > 0 ? static_cast<size_t>(length) : 0);
        return s_.data();
    }
    // Takes the new length, or with -1 the length up to the first terminator.
    void ReleaseBuffer(int newLength = -1) {
        if (newLength < 0)
            newLength = static_cast<int>(std::char_traits<T>::length(s_.c_str()));
        // This can only shorten. A newLength beyond the size set by GetBuffer is ignored, so the
        // room must be asked for first.
        if (static_cast<size_t>(newLength) < s_.size()) s_.resize(static_cast<size_t>(newLength));
    }
    // The text is not shared between string objects, so there is nothing to lock and UnlockBuffer
    // has nothing to undo.
    T* LockBuffer() { return s_.data(); }
    void UnlockBuffer() {}
    void FreeExtra() { s_.shrink_to_fit(); }

    // The count may come out too large or negative, and the two-argument form corrects it: for
    // "abcde", Mid(-2) passes 7 and gets the whole text, while Mid(9) passes -4 and gets an empty
    // string.
    CStringT Mid(int first) const { return Mid(first, GetLength() - first); }
    CStringT Mid(int first, int count) const {
        if (first < 0) first = 0;
        if (count < 0) count = 0;
        if (first >= GetLength()) return CStringT();
        // Comparing with the remaining length avoids adding first and count, which could overflow.
        // "abcde".Mid(3, 10) has 2 characters left and returns "de".
        if (count > GetLength() - first) count = GetLength() - first;
        return CStringT(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
    }
    CStringT Left(int count) const { return Mid(0, count); }
    // "abcde".Right(2) becomes Mid(3, 2), which is "de". A count at or above the length returns
    // the whole string.
    CStringT Right(int count) const {
        if (count < 0) count = 0;
        if (count >= GetLength()) return *this;
        return Mid(GetLength() - count, count);
    }
    // When no character falls outside the set, the search gives npos, the largest size_t, and
    // std::min turns that into the full length. With the digits as set, "12ab" stops at 2 and
    // gives "12". The set must not be null.
    CStringT SpanIncluding(const T* set) const {
        return Left(static_cast<int>(std::min(s_.find_first_not_of(set), s_.size())));
    }
    // The mirror case: npos means that no character of the set occurs, so the whole string is
    // returned.
    CStringT SpanExcluding(const T* set) const {
        return Left(static_cast<int>(std::min(s_.find_first_of(set), s_.size())));
    }

    // A negative start searches from 0, and a start beyond the end finds nothing. Both forms
    // report failure as -1 through Pos.
    int Find(T ch, int start = 0) const { return Pos(s_.find(ch, Start(start))); }
    int Find(const T* sub, int start = 0) const { return Pos(s_.find(sub, Start(start))); }
    int ReverseFind(T ch) const { return Pos(s_.rfind(ch)); }
    int FindOneOf(const T* set) const { return Pos(s_.find_first_of(set)); }

    // Works in place on the characters already there, so the length stays the same.
    void MakeUpper() { zel::afx::Upper(s_.data(), s_.size()); }
    void MakeLower() { zel::afx::Lower(s_.data(), s_.size()); }
    void MakeReverse() { std::reverse(s_.begin(), s_.end()); }

    // Counts the leading spaces first and erases them in one step, so the remaining text is moved
    // once. A string of spaces alone becomes empty.
    void TrimLeft() {
        size_t i = 0;
        while (i < s_.size() && zel::afx::IsSpace(s_[i])) ++i;
        s_.erase(0, i);
    }
    void TrimRight() {
        size_t n = s_.size();
        while (n > 0 && zel::afx::IsSpace(s_[n - 1])) --n;
        s_.resize(n);
    }
    void TrimLeft(T ch) { s_.erase(0, std::min(s_.find_first_not_of(ch), s_.size())); }
    void TrimRight(T ch) {
        size_t n = s_.find_last_not_of(ch);
        // npos means that the string holds nothing but ch, or is empty, so nothing is kept.
        // Otherwise n is the index of the last character to keep.
        s_.resize(n == Store::npos ? 0 : n + 1);
    }
    void TrimLeft(const T* set) { s_.erase(0, std::min(s_.find_first_not_of(set), s_.size())); }
    void TrimRight(const T* set) {
        size_t n = s_.find_last_not_of(set);
        s_.resize(n == Store::npos ? 0 : n + 1);
    }
    // Trimming the right end first leaves fewer characters to move when the front is erased.
    void Trim() {
        TrimRight();
        TrimLeft();
    }

    int Replace(T oldCh, T newCh) {
        int n = 0;
        for (auto& c : s_)
            if (c == oldCh) c = newCh, ++n;
        return n;
    }
    int Replace(const T* oldText, const T* newText) {
        size_t oldLen = zel::afx::Length(oldText);
        // An empty search text matches at every position, and with an empty replacement the loop
        // below would not advance. Null is treated the same way.
        if (!oldLen) return 0;
        // Copied before the loop, because newText may point into this string, which the loop
        // rewrites.
        Store with = newText ? Store(newText) : Store();
        int n = 0;
        // The search resumes behind the inserted text, so replacements are not replaced again.
        // Replacing "a" by "aa" in "aa" matches at 0, then at 2, and ends with "aaaa" and a count
        // of 2.
        for (size_t at = s_.find(oldText); at != Store::npos; at = s_.find(oldText, at + with.size())) {
            s_.replace(at, oldLen, with);
            ++n;
        }
        return n;
    }
    int Remove(T ch) {
        size_t before = s_.size();
        std::erase(s_, ch);
        return static_cast<int>(before - s_.size());
    }
    // An index outside the text is moved to the nearer end, so Insert(99, ch) on a short string
    // appends. The result is the new length.
    int Insert(int index, T ch) {
        s_.insert(static_cast<size_t>(std::clamp(index, 0, GetLength())), 1, ch);
        return GetLength();
    }
    int Insert(int index, const T* text) {
        if (text) s_.insert(static_cast<size_t>(std::clamp(index, 0, GetLength())), text);
        return GetLength();
    }
    // An index outside the text deletes nothing, while a count past the end is cut by erase: "abc"
    // with Delete(1, 10) becomes "a" and returns 1.
    int Delete(int index, int count = 1) {
        if (index >= 0 && index < GetLength() && count > 0) s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
        return GetLength();
    }

    // std::basic_string may not be compared with a null pointer, so null is replaced by an empty
    // text.
    int Compare(const T* other) const { return s_.compare(other ? other : Empty0()); }
    int CompareNoCase(const T* other) const {
        return zel::afx::CompareNoCase(s_.c_str(), other ? other : Empty0());
    }
    int Collate(const T* other) const { return zel::afx::Collate(s_.c_str(), other ? other : Empty0()); }
    int CollateNoCase(const T* other) const { return CompareNoCase(other); }

    void Format(const T* format, ...) {
        va_list args;
        va_start(args, format);
        FormatV(format, args);
        va_end(args);
    }
    void Format(UINT formatId, ...) {
        CStringT format;
        // If the id has no string, this string keeps its old text.
        if (!format.LoadString(formatId)) return;
        va_list args;
        va_start(args, formatId);
        FormatV(format, args);
        va_end(args);
    }
    void FormatV(const T* format, va_list args) {
        // The result is built apart and moved in last, so an argument may point to this string's
        // own text, as in s.Format("%s!", s.GetString()).
        Store out;
        zel::afx::FormatV(out, format, args);
        s_ = std::move(out);
    }
    // %1..%9 inserts, with printf conversions as "%1!d!", as the system's FormatMessage reads.
    void FormatMessage(const T* format, ...) {
        va_list args;
        va_start(args, format);
        Store out;
        // The old text is replaced only when formatting succeeds.
        if (zel::afx::FormatMessageV(out, format, &args)) s_ = std::move(out);
        va_end(args);
    }
    void FormatMessage(UINT formatId, ...) {
        CStringT format;
        if (!format.LoadString(formatId)) return;
        va_list args;
        va_start(args, formatId);
        Store out;
        if (zel::afx::FormatMessageV(out, format, &args)) s_ = std::move(out);
        va_end(args);
    }

    // From the string table of the current resource module (then the framework's own).
    BOOL LoadString(UINT id) {
        // Loading into a local store keeps the present text when the id is not found. Callers that
        // want an empty string then must clear it themselves, as Assign does.
        Store text;
        if (!zel::afx::LoadResourceString(id, text)) return FALSE;
        s_ = std::move(text);
        return TRUE;
    }

    friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.s_ + b.s_); }
    // The pointer forms accept null as empty text. They use the pointer as text and do not treat a
    // small value as a string id.
    friend CStringT operator+(const CStringT& a, const T* b) { return CStringT(a.s_ + (b ? b : Empty0())); }
    friend CStringT operator+(const T* a, const CStringT& b) { return CStringT((a ? a : Empty0()) + b.s_); }
    friend CStringT operator+(const CStringT& a, T ch) { return CStringT(a.s_ + ch); }
    friend CStringT operator+(T ch, const CStringT& b) { return CStringT(ch + b.s_); }

    friend bool operator==(const CStringT& a, const CStringT& b) { return a.s_ == b.s_; }
    // These overloads take the pointer as it is. Without them a literal would need a temporary
    // string, and the conversion to const T* would let the built-in address comparison compete.
    friend bool operator==(const CStringT& a, const T* b) { return a.Compare(b) == 0; }
    friend bool operator==(const T* a, const CStringT& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return a.s_ != b.s_; }
    friend bool operator!=(const CStringT& a, const T* b) { return a.Compare(b) != 0; }
    friend bool operator!=(const T* a, const CStringT& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.s_ < b.s_; }
    friend bool operator<(const CStringT& a, const T* b) { return a.Compare(b) < 0; }
    friend bool operator>(const CStringT& a, const CStringT& b) { return a.s_ > b.s_; }
    friend bool operator>(const CStringT& a, const T* b) { return a.Compare(b) > 0; }
    friend bool operator<=(const CStringT& a, const CStringT& b) { return a.s_ <= b.s_; }
    friend bool operator>=(const CStringT& a, const CStringT& b) { return a.s_ >= b.s_; }

  private:
    // Takes results of substr and operator+ by move. Being private and explicit, it does not take
    // part in conversions by outside callers.
    explicit CStringT(Store s) : s_(std::move(s)) {}
    static const T* Empty0() {
        static const T zero = 0;
        return &zero;
    }
    static size_t Start(int start) { return start < 0 ? 0 : static_cast<size_t>(start); }
    // Turns the library's npos into the -1 that callers of the Find functions test for.
    static int Pos(size_t p) { return p == Store::npos ? -1 : static_cast<int>(p); }
    // A pointer argument may also be a string id made by MAKEINTRESOURCE, which loads it.
    void Assign(const T* s) {
        // Windows keeps the lowest 64 KB of addresses unmapped, so a value there cannot be real
        // text. MAKEINTRESOURCE(100) arrives as the number 100 and loads string 100.
        if (s && reinterpret_cast<ULONG_PTR>(s) < 0x10000) {
            // LoadString leaves the text alone on failure, so without this an unknown id would
            // keep the previous contents.
            s_.clear();
            LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(s)));
        } else {
            s_ = s ? s : Empty0();
        }
    }
    // The branch is chosen at compile time because Narrow and Widen return different string types,
    // and only one of them fits Store.
    void AssignOther(const YCHAR* s, size_t n) {
        if constexpr (std::is_same_v<T, char>)
            s_ = s ? zel::afx::Narrow(s, n) : Store();
        else
            s_ = s ? zel::afx::Widen(s, n) : Store();
    }

    Store s_;
};

using CStringA = CStringT<char>;
using CStringW = CStringT<WCHAR>;
#ifdef UNICODE
using CString = CStringW;
#else
using CString = CStringA;
#endif

// %1 and %2 of a string of the resource module replaced by the given texts.
template <typename T>
inline void AfxFormatStrings(CStringT<T>& out, std::type_identity_t<const T*> format,
                             std::type_identity_t<const T* const*> inserts, int count) {
    // Built separately because format or an insert may point into out, which must stay intact
    // until the loop ends.
    CStringT<T> result;
    for (const T* p = format; p && *p; ++p) {
        // A number beyond count stays as written: with one insert, "%1 of %2" fills %1 and keeps
        // "%2". Reading p[1] is valid because at worst it is the terminator. Inserted text is not
        // scanned again, so a "%2" inside it survives.
        if (*p == '%' && p[1] >= '1' && p[1] <= '9' && p[1] - '1' < count) {
            result += inserts[p[1] - '1'] ? inserts[p[1] - '1'] : CStringT<T>().GetString();
            // Skips the percent sign; the loop's own step then skips the digit.
            ++p;
        } else {
            result += *p;
        }
    }
    out = result;
}
// T is deduced from out alone. std::type_identity_t keeps the other arguments out of deduction, so
// a null or a CString can be passed for a text. An id without a string empties out.
template <typename T>
inline void AfxFormatStrings(CStringT<T>& out, UINT id, std::type_identity_t<const T* const*> inserts,
                             int count) {
    CStringT<T> format;
    if (!format.LoadString(id)) {
        out.Empty();
        return;
    }
    AfxFormatStrings(out, format.GetString(), inserts, count);
}
template <typename T>
inline void AfxFormatString1(CStringT<T>& out, UINT id, std::type_identity_t<const T*> text1) {
    // The address of the single parameter serves as an array of one insert.
    AfxFormatStrings(out, id, &text1, 1);
}
template <typename T>
inline void AfxFormatString2(CStringT<T>& out, UINT id, std::type_identity_t<const T*> text1,
                             std::type_identity_t<const T*> text2) {
    const T* inserts[2] = {text1, text2};
    AfxFormatStrings(out, id, inserts, 2);
}
