// The framework's ready-made collections of pointers, numbers, strings and objects.
#pragma once
#include <afxtempl.h>

// Binds the array, list and map templates to fixed element types, so callers can name a plain
// class; storage and lookup stay in CArray, CList and CMap. The classes with bodies adapt
// arguments or serialization: string-keyed maps turn a plain string into the CString key their
// base expects, and CObArray writes a count followed by its objects. Collections of pointers hold
// bare addresses, and nothing here deletes what they point to.
class CByteArray : public CArray<BYTE, BYTE> {};
class CWordArray : public CArray<WORD, WORD> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CPtrArray : public CArray<void*, void*> {
  public:
    // A raw address means nothing once read back, so both storing and loading throw.
    void Serialize(CArchive&) override { AfxThrowNotSupportedException(); }
};
class CObArray : public CArray<CObject*, CObject*> {
  public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            WriteCount(ar, static_cast<DWORD>(data_.size()));
            for (CObject* o : data_) ar << o;
        } else {
            // Must mirror the storing branch: count first, then the objects in order.
            DWORD n = ReadCount(ar);
            // Checked before the array is sized from a count read out of the archive. A count of
            // 1000 asks for 2000 bytes, and the widening cast keeps large products from wrapping.
            ar.EnsureAvailable(static_cast<ULONGLONG>(n) * sizeof(WORD));  // a tag at least per object
            // Replaces the old pointers without deleting their objects. Slots start null, so those
            // not yet read stay null if loading stops early.
            data_.assign(n, nullptr);
            for (CObject*& o : data_) ar >> o;
        }
    }
};
class CStringArray : public CArray<CString, LPCTSTR> {
  public:
    INT_PTR Add(LPCTSTR s) { return CArray::Add(s); }
};

class CPtrList : public CList<void*, void*> {
  public:
    explicit CPtrList(INT_PTR blockSize = 10) : CList(blockSize) {}
};
class CObList : public CList<CObject*, CObject*> {
  public:
    explicit CObList(INT_PTR blockSize = 10) : CList(blockSize) {}
};
class CStringList : public CList<CString, LPCTSTR> {
  public:
    explicit CStringList(INT_PTR blockSize = 10) : CList(blockSize) {}
};

class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {};
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {};
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {};
class CMapStringToPtr : public CMap<CString, const CString&, void*, void*> {
  public:
    // The temporary CString lives until the call returns, long enough for the base's reference
    // parameter.
    BOOL Lookup(LPCTSTR key, void*& value) const { return CMap::Lookup(CString(key), value); }
    void*& operator[](LPCTSTR key) { return CMap::operator[](CString(key)); }
    void SetAt(LPCTSTR key, void* value) { CMap::SetAt(CString(key), value); }
    BOOL RemoveKey(LPCTSTR key) { return CMap::RemoveKey(CString(key)); }
};
class CMapStringToOb : public CMap<CString, const CString&, CObject*, CObject*> {
  public:
    BOOL Lookup(LPCTSTR key, CObject*& value) const { return CMap::Lookup(CString(key), value); }
    CObject*& operator[](LPCTSTR key) { return CMap::operator[](CString(key)); }
    void SetAt(LPCTSTR key, CObject* value) { CMap::SetAt(CString(key), value); }
    BOOL RemoveKey(LPCTSTR key) { return CMap::RemoveKey(CString(key)); }
};
class CMapStringToString : public CMap<CString, const CString&, CString, LPCTSTR> {
  public:
    BOOL Lookup(LPCTSTR key, CString& value) const { return CMap::Lookup(CString(key), value); }
    CString& operator[](LPCTSTR key) { return CMap::operator[](CString(key)); }
    void SetAt(LPCTSTR key, LPCTSTR value) { CMap::SetAt(CString(key), value); }
    BOOL RemoveKey(LPCTSTR key) { return CMap::RemoveKey(CString(key)); }
};
