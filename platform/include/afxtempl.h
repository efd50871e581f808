// The framework's collection templates: arrays, doubly linked lists and hash maps, walked by
// index or by POSITION as the framework's collections are.
#pragma once
#include <afx.h>

#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Turns a pointer or integer key into a number and drops the low 4 bits, which vary little in
// aligned addresses. Integer keys 32 to 47 therefore all hash to 2; CMap still tells them apart by
// comparing keys. A key type that cannot be cast to ULONG_PTR needs its own specialisation.
template <typename ARG_KEY>
inline UINT AFXAPI HashKey(ARG_KEY key) {
    return static_cast<UINT>(reinterpret_cast<ULONG_PTR>((void*)(ULONG_PTR)key) >> 4);
}
// Each step multiplies by 33 and adds the next byte, wrapping on overflow: "ab" gives 97 * 33 + 98
// = 3299. The cast keeps bytes above 127 from being added as negative numbers. Null hashes to 0,
// as empty text does.
template <>
inline UINT AFXAPI HashKey<LPCSTR>(LPCSTR key) {
    UINT h = 0;
    while (key && *key) h = (h << 5) + h + static_cast<unsigned char>(*key++);
    return h;
}
template <>
inline UINT AFXAPI HashKey<LPCWSTR>(LPCWSTR key) {
    UINT h = 0;
    while (key && *key) h = (h << 5) + h + *key++;
    return h;
}
// The specialisation is chosen by the map's exact ARG_KEY, here const CStringA&. It gives the same
// hash as an LPCSTR to the same text.
template <>
inline UINT AFXAPI HashKey<const CStringA&>(const CStringA& key) { return HashKey<LPCSTR>(key.GetString()); }
template <>
inline UINT AFXAPI HashKey<const CStringW&>(const CStringW& key) { return HashKey<LPCWSTR>(key.GetString()); }

// Stores elements as raw bytes, which suits only types without pointers or owned memory; other
// types need a specialisation like those below. A short read throws, so a truncated archive does
// not pass as a complete array.
template <typename TYPE>
inline void AFXAPI SerializeElements(CArchive& ar, TYPE* elements, INT_PTR count) {
    if (ar.IsStoring())
        ar.Write(elements, static_cast<UINT>(count * sizeof(TYPE)));
    else if (ar.Read(elements, static_cast<UINT>(count * sizeof(TYPE))) != count * sizeof(TYPE))
        AfxThrowArchiveException(CArchiveException::endOfFile);
}
// A string object holds its text through a pointer, so its bytes mean nothing in a file. Each
// element goes through the archive's own string operators instead.
template <>
inline void AFXAPI SerializeElements<CStringA>(CArchive& ar, CStringA* elements, INT_PTR count) {
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring())
            ar << elements[i];
        else
            ar >> elements[i];
    }
}
template <>
inline void AFXAPI SerializeElements<CStringW>(CArchive& ar, CStringW* elements, INT_PTR count) {
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring())
            ar << elements[i];
        else
            ar >> elements[i];
    }
}

// Keeps its elements in a std::vector, so a change of size may move them and end the life of
// pointers from GetData and references from ElementAt. ARG_TYPE is how an element is passed in. A
// class used as TYPE needs a default constructor, because growing creates elements.
template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray : public CObject {
  public:
    CArray() = default;
    INT_PTR GetSize() const { return static_cast<INT_PTR>(data_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return data_.empty(); }
    // Gives -1 for an empty array, so a loop running up to and including it does not start.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // Growth steps only matter for the memory; the contents are the same either way.
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
        if (growBy >= 0) growBy_ = growBy;
        if (newSize < 0) AfxThrowMemoryException();
        // Existing elements keep their values as far as they fit, and new ones are
        // value-initialised, which is zero for numbers and pointers.
        data_.resize(static_cast<size_t>(newSize));
    }
    void FreeExtra() { data_.shrink_to_fit(); }
    void RemoveAll() { data_.clear(); }
    // at() checks the index. A negative one becomes a huge size_t and fails in the same way, with
    // std::out_of_range.
    const TYPE& GetAt(INT_PTR i) const { return data_.at(static_cast<size_t>(i)); }
    TYPE& GetAt(INT_PTR i) { return data_.at(static_cast<size_t>(i)); }
    void SetAt(INT_PTR i, ARG_TYPE e) { data_.at(static_cast<size_t>(i)) = e; }
    TYPE& ElementAt(INT_PTR i) { return data_.at(static_cast<size_t>(i)); }
    const TYPE* GetData() const { return data_.data(); }
    TYPE* GetData() { return data_.data(); }
    void SetAtGrow(INT_PTR i, ARG_TYPE e) {
        if (i < 0) AfxThrowMemoryException();
        // Setting index 5 in an array of 2 makes the size 6, with value-initialised elements at 2
        // to 4.
        if (static_cast<size_t>(i) >= data_.size()) data_.resize(static_cast<size_t>(i) + 1);
        data_[static_cast<size_t>(i)] = e;
    }
    INT_PTR Add(ARG_TYPE e) {
        data_.push_back(e);
        return GetSize() - 1;
    }
    // Returns the index of the first appended element: adding 2 elements to an array of 3 returns
    // 3.
    INT_PTR Append(const CArray& src) {
        INT_PTR at = GetSize();
        data_.insert(data_.end(), src.data_.begin(), src.data_.end());
        return at;
    }
    void Copy(const CArray& src) {
        if (this != &src) data_ = src.data_;
    }
    const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
    TYPE& operator[](INT_PTR i) { return ElementAt(i); }
    void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR count = 1) {
        if (i < 0 || count < 0) AfxThrowMemoryException();
        // A gap before the new elements is filled first: inserting one element at 4 in an array of
        // 2 grows it to 4, then to 5.
        if (static_cast<size_t>(i) > data_.size()) data_.resize(static_cast<size_t>(i));
        TYPE copy = e;
        data_.insert(data_.begin() + i, static_cast<size_t>(count), copy);
    }
    void InsertAt(INT_PTR start, const CArray* other) {
        if (start < 0 || !other) return;
        if (static_cast<size_t>(start) > data_.size()) data_.resize(static_cast<size_t>(start));
        // vector::insert does not allow its source range to lie in the same vector, so a copy is
        // inserted, which also covers other being this array.
        std::vector<TYPE> copy = other->data_;
        data_.insert(data_.begin() + start, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR i, INT_PTR count = 1) {
        // A range that does not fit is ignored as a whole and not cut: with 5 elements,
        // RemoveAt(3, 4) removes nothing.
        if (i < 0 || count < 0 || static_cast<size_t>(i + count) > data_.size()) return;
        data_.erase(data_.begin() + i, data_.begin() + i + count);
    }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            WriteCount(ar, static_cast<DWORD>(data_.size()));
        } else {
            data_.clear();
            DWORD n = ReadCount(ar);
            // Done before resize, so the count read from the archive is put to the archive before
            // memory is allocated for it. Trivially copyable elements count with their full size,
            // others with one byte each. The multiplication is done in 64 bits so that a large
            // count does not wrap.
            ar.EnsureAvailable(static_cast<ULONGLONG>(n) * (std::is_trivially_copyable_v<TYPE> ? sizeof(TYPE) : 1));
            data_.resize(n);
        }
        // One call serves both directions, since after loading the vector already has its final
        // size.
        if (!data_.empty()) SerializeElements<TYPE>(ar, data_.data(), GetSize());
    }

  protected:
    static void WriteCount(CArchive& ar, DWORD n) {
        // 0xFFFF is the mark for the long form, so that count itself must use it too: 65534 is
        // written as one WORD, 65535 as the mark followed by a DWORD. ReadCount depends on the
        // same limit.
        if (n < 0xFFFF)
            ar << static_cast<WORD>(n);
        else
            ar << static_cast<WORD>(0xFFFF) << n;
    }
    static DWORD ReadCount(CArchive& ar) {
        WORD w;
        ar >> w;
        if (w != 0xFFFF) return w;
        DWORD d;
        ar >> d;
        return d;
    }
    std::vector<TYPE> data_;
    INT_PTR growBy_ = 0;
};

// Each element lives in its own heap node, and a POSITION is that node's address. Positions
// therefore stay valid while other elements come and go, and end when their own node is removed.
template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CList : public CObject {
    // The insert functions fill a node by field order, next before previous, so the order must
    // stay as it is.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

  public:
    // Nodes are allocated one at a time, so the block size has no effect.
    explicit CList(INT_PTR blockSize = 10) { (void)blockSize; }
    ~CList() override { RemoveAll(); }
    INT_PTR GetCount() const { return count_; }
    INT_PTR GetSize() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }
    // The list must not be empty; neither the head nor the tail accessors check for it.
    TYPE& GetHead() { return head_->data; }
    const TYPE& GetHead() const { return head_->data; }
    TYPE& GetTail() { return tail_->data; }
    const TYPE& GetTail() const { return tail_->data; }
    TYPE RemoveHead() {
        CNode* n = head_;
        // The value is copied out first because Unlink deletes the node. The list must not be
        // empty.
        TYPE value = n->data;
        Unlink(n);
        return value;
    }
    TYPE RemoveTail() {
        CNode* n = tail_;
        TYPE value = n->data;
        Unlink(n);
        return value;
    }
    // In an empty list the head position is null, which InsertBefore takes as the front. AddTail
    // relies on InsertAfter in the same way.
    POSITION AddHead(ARG_TYPE e) { return InsertBefore(GetHeadPosition(), e); }
    POSITION AddTail(ARG_TYPE e) { return InsertAfter(GetTailPosition(), e); }
    // Walks other from its tail so that its order is kept: adding 1, 2 before 3 gives 1, 2, 3.
    // Elements are copied and other keeps its own; it must be a different list.
    void AddHead(CList* other) {
        for (POSITION p = other->GetTailPosition(); p;) AddHead(other->GetPrev(p));
    }
    void AddTail(CList* other) {
        for (POSITION p = other->GetHeadPosition(); p;) AddTail(other->GetNext(p));
    }
    void RemoveAll() {
        while (head_) Unlink(head_);
    }
    POSITION GetHeadPosition() const { return Pos(head_); }
    POSITION GetTailPosition() const { return Pos(tail_); }
    // Returns the element at pos and moves pos on, to null after the last one, so pos must not be
    // null on entry. Since pos has already moved, a caller that saved the old position may remove
    // that element and go on.
    TYPE& GetNext(POSITION& pos) {
        CNode* n = Node(pos);
        pos = Pos(n->pNext);
        return n->data;
    }
    const TYPE& GetNext(POSITION& pos) const {
        CNode* n = Node(pos);
        pos = Pos(n->pNext);
        return n->data;
    }
    TYPE& GetPrev(POSITION& pos) {
        CNode* n = Node(pos);
        pos = Pos(n->pPrev);
        return n->data;
    }
    const TYPE& GetPrev(POSITION& pos) const {
        CNode* n = Node(pos);
        pos = Pos(n->pPrev);
        return n->data;
    }
    TYPE& GetAt(POSITION pos) { return Node(pos)->data; }
    const TYPE& GetAt(POSITION pos) const { return Node(pos)->data; }
    void SetAt(POSITION pos, ARG_TYPE e) { Node(pos)->data = e; }
    void RemoveAt(POSITION pos) { Unlink(Node(pos)); }
    POSITION InsertBefore(POSITION pos, ARG_TYPE e) {
        CNode* at = Node(pos);
        CNode* n = new CNode{at, at ? at->pPrev : tail_, e};
        // A null position means the front. This overrides the links set for that case in the line
        // above.
        if (!at) n->pPrev = nullptr, n->pNext = head_;
        // A missing neighbour means that the node is at that end, so head_ or tail_ takes it
        // instead. In an empty list both do.
        if (n->pPrev)
            n->pPrev->pNext = n;
        else
            head_ = n;
        if (n->pNext)
            n->pNext->pPrev = n;
        else
            tail_ = n;
        ++count_;
        return Pos(n);
    }
    POSITION InsertAfter(POSITION pos, ARG_TYPE e) {
        CNode* at = Node(pos);
        CNode* n = new CNode{at ? at->pNext : nullptr, at, e};
        // A null position means the end of the list, so the node follows the present tail.
        if (!at) n->pNext = nullptr, n->pPrev = tail_;
        if (n->pPrev)
            n->pPrev->pNext = n;
        else
            head_ = n;
        if (n->pNext)
            n->pNext->pPrev = n;
        else
            tail_ = n;
        ++count_;
        return Pos(n);
    }
    // The search starts behind after, so passing each result back in finds duplicates one by one.
    // TYPE needs operator==.
    POSITION Find(ARG_TYPE search, POSITION after = nullptr) const {
        CNode* n = after ? Node(after)->pNext : head_;
        for (; n; n = n->pNext)
            if (n->data == search) return Pos(n);
        return nullptr;
    }
    // Walks from the head, so the cost grows with the index. An index out of range gives null.
    POSITION FindIndex(INT_PTR index) const {
        if (index < 0 || index >= count_) return nullptr;
        CNode* n = head_;
        while (index--) n = n->pNext;
        return Pos(n);
    }

  private:
    static POSITION Pos(CNode* n) { return reinterpret_cast<POSITION>(n); }
    static CNode* Node(POSITION p) { return reinterpret_cast<CNode*>(p); }
    // Joins the two neighbours, or moves head_ or tail_ when there is none, before the node is
    // deleted. The node must belong to this list, since this list's ends and count are adjusted.
    void Unlink(CNode* n) {
        if (n->pPrev)
            n->pPrev->pNext = n->pNext;
        else
            head_ = n->pNext;
        if (n->pNext)
            n->pNext->pPrev = n->pPrev;
        else
            tail_ = n->pPrev;
        delete n;
        --count_;
    }
    CNode* head_ = nullptr;
    CNode* tail_ = nullptr;
    INT_PTR count_ = 0;
};

// A table of buckets, each a singly linked chain of entries. The table is created by the first
// insertion or by InitHashTable and does not grow with the entries, so a large map should get its
// size while it is still empty. Entries are separate heap objects, so a reference to a value lasts
// until its key is removed.
template <typename KEY, typename ARG_KEY, typename VALUE, typename ARG_VALUE>
class CMap : public CObject {
  public:
    struct CAssoc {
        CAssoc* pNext;
        // The full hash is kept so that GetNextAssoc can find the entry's bucket without hashing
        // the key again.
        UINT nHashValue;
        KEY key;
        VALUE value;
    };

    explicit CMap(INT_PTR blockSize = 10) { (void)blockSize; }
    ~CMap() override { RemoveAll(); }
    INT_PTR GetCount() const { return count_; }
    INT_PTR GetSize() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }
    // Copies the value out and leaves the caller's variable alone when the key is missing. It does
    // not insert, unlike operator[].
    BOOL Lookup(ARG_KEY key, VALUE& value) const {
        CAssoc* a = Find(key);
        if (!a) return FALSE;
        value = a->value;
        return TRUE;
    }
    // A missing key is inserted with a value-initialised value, so even a read through this adds
    // an entry.
    VALUE& operator[](ARG_KEY key) {
        if (CAssoc* a = Find(key)) return a->value;
        // Must come before the modulo below, which would otherwise divide by zero.
        if (table_.empty()) InitHashTable(hashSize_);
        UINT h = HashKey<ARG_KEY>(key);
        auto* a = new CAssoc{nullptr, h, key, VALUE()};
        // A reference to the bucket itself, so the new entry becomes the head of the chain. Hash
        // 40 in a table of 17 goes to bucket 6.
        CAssoc*& bucket = table_[h % table_.size()];
        a->pNext = bucket;
        bucket = a;
        ++count_;
        return a->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
    BOOL RemoveKey(ARG_KEY key) {
        if (table_.empty()) return FALSE;
        // link points to the pointer that leads to the current entry, so the first entry of a
        // chain and a later one are unhooked by the same assignment.
        CAssoc** link = &table_[HashKey<ARG_KEY>(key) % table_.size()];
        for (; *link; link = &(*link)->pNext) {
            if ((*link)->key == key) {
                CAssoc* gone = *link;
                *link = gone->pNext;
                delete gone;
                --count_;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll() {
        for (CAssoc*& bucket : table_) {
            while (bucket) {
                CAssoc* next = bucket->pNext;
                delete bucket;
                bucket = next;
            }
        }
        // The table itself goes as well; the next insertion creates it again with hashSize_
        // buckets.
        table_.clear();
        count_ = 0;
    }
    // Returns a marker and not an entry; the first entry is looked up when GetNextAssoc sees the
    // marker.
    POSITION GetStartPosition() const { return count_ == 0 ? nullptr : BEFORE_START_POSITION; }
    void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
        CAssoc* a = reinterpret_cast<CAssoc*>(pos);
        if (pos == BEFORE_START_POSITION) {
            // The marker is not an address, so it is dropped before the search for the first
            // bucket in use.
            a = nullptr;
            for (CAssoc* b : table_)
                if (b) {
                    a = b;
                    break;
                }
        }
        // A null position ends here with key and value unchanged.
        if (!a) {
            pos = nullptr;
            return;
        }
        key = a->key;
        value = a->value;
        CAssoc* next = a->pNext;
        // When the chain ends, the walk goes on with the next bucket in use: from hash 40 in a
        // table of 17 it starts at bucket 7. The successor is found before returning, so the
        // caller may remove the entry it just received.
        for (size_t i = a->nHashValue % table_.size() + 1; !next && i < table_.size(); ++i) next = table_[i];
        pos = reinterpret_cast<POSITION>(next);
    }
    UINT GetHashTableSize() const { return table_.empty() ? hashSize_ : static_cast<UINT>(table_.size()); }
    void InitHashTable(UINT size, BOOL = TRUE) {
        if (count_ != 0) return;  // only an empty map takes a new table size
        // The size is remembered, so it also applies after RemoveAll. Zero selects 17, because a
        // table without buckets cannot hold entries.
        hashSize_ = size ? size : 17;
        table_.assign(hashSize_, nullptr);
    }

  protected:
    CAssoc* Find(ARG_KEY key) const {
        if (table_.empty()) return nullptr;
        // Only one chain is searched, and KEY's operator== decides the match. For lookup by text
        // KEY should be a string class, since two LPCSTR keys would be compared by address.
        for (CAssoc* a = table_[HashKey<ARG_KEY>(key) % table_.size()]; a; a = a->pNext)
            if (a->key == key) return a;
        return nullptr;
    }
    std::vector<CAssoc*> table_;
    UINT hashSize_ = 17;
    INT_PTR count_ = 0;
};

// Adds typed access to a pointer array without data of its own. These methods hide those of the
// base, so calls through a BASE_CLASS reference still see the untyped pointers. The caller must
// store only pointers that really are of TYPE.
template <typename BASE_CLASS, typename TYPE>
class CTypedPtrArray : public BASE_CLASS {
  public:
    TYPE GetAt(INT_PTR i) const { return static_cast<TYPE>(BASE_CLASS::GetAt(i)); }
    // Reinterprets the stored slot so that it can be assigned to. This needs a TYPE pointer to
    // have the same address value as the base's pointer, since no adjustment is made here.
    TYPE& ElementAt(INT_PTR i) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(i)); }
    void SetAt(INT_PTR i, TYPE p) { BASE_CLASS::SetAt(i, p); }
    INT_PTR Add(TYPE p) { return BASE_CLASS::Add(p); }
    TYPE operator[](INT_PTR i) const { return GetAt(i); }
    TYPE& operator[](INT_PTR i) { return ElementAt(i); }
};

// Casts what comes out of the list; additions go through the base's own methods, which accept
// whatever pointer the base accepts. The static_cast does not check, so the elements must really
// be of TYPE.
template <typename BASE_CLASS, typename TYPE>
class CTypedPtrList : public BASE_CLASS {
  public:
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    TYPE GetNext(POSITION& pos) const { return static_cast<TYPE>(BASE_CLASS::GetNext(pos)); }
    TYPE GetPrev(POSITION& pos) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(pos)); }
    TYPE GetAt(POSITION pos) const { return static_cast<TYPE>(BASE_CLASS::GetAt(pos)); }
};
