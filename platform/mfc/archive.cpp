// Archives: buffered binary serialisation through a CFile, in the framework's format. Strings
// carry a length prefix (one byte, or 0xFF then a word, or 0xFF, 0xFFFF then a double word; a
// wide string is announced by 0xFF, 0xFFFE). Objects are written with their class the first
// time (tag 0xFFFF, schema, name) and afterwards by index; index 0 is the null object.
#include <afx.h>
#include <string.h>

namespace {
constexpr WORD kNullTag = 0;
// This value equals kClassTag | 0x7FFF, so a class at index 0x7FFF cannot use the short form.
// WriteClass sends indices from 0x7FFF up through the long form, which keeps the two apart.
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000;
constexpr DWORD kMaxIndex = 0x3FFFFFFE;
}  // namespace

// A buffer size of 16 or less, including zero and negative values, becomes 4096. A request for 17
// is kept as it is.
CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void*)
    : m_pFile(file), m_nMode(mode), bufferSize_(bufferSize > 16 ? static_cast<size_t>(bufferSize) : 4096) {
    // The bool in each entry says whether the index belongs to a class (true) or an object
    // (false). ReadClass and ReadObject check it before casting the pointer.
    loaded_.emplace_back(false, nullptr);  // index 0: the null object
}

CArchive::~CArchive() {
    // After Close or Abort m_pFile is null and nothing is written here. A failed flush is
    // swallowed because a destructor must not throw, so a caller that has to learn of write errors
    // calls Close first.
    if (m_pFile && IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Flush();
        } catch (CException* e) {
            e->Delete();
        }
    }
}

// The schema can be taken once per object: reading it resets the member, and a second call returns
// (UINT)-1.
UINT CArchive::GetObjectSchema() {
    UINT schema = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return schema;
}

void CArchive::ThrowEnd() { Throw(CArchiveException::endOfFile); }

void CArchive::Throw(int cause) {
    AfxThrowArchiveException(cause, m_pFile ? CStringW(m_pFile->GetFilePath()).GetString() : static_cast<LPCWSTR>(nullptr));
}

// Moves the unread bytes to the front and appends up to bufferSize_ more from the file. A short
// read trims the buffer, so when nothing was left unread and the file has ended, buffer_ comes out
// empty, which Read takes as the end.
void CArchive::FillBuffer() {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(std::min(pos_, buffer_.size())));
    pos_ = 0;
    size_t have = buffer_.size();
    buffer_.resize(have + bufferSize_);
    UINT n = m_pFile->Read(buffer_.data() + have, static_cast<UINT>(bufferSize_));
    buffer_.resize(have + n);
}

// The string readers call this with the length the stream declares, before they allocate room for
// it. With 100 bytes buffered and 200 left in the file, a claim of 300 passes and one of 301
// throws endOfFile.
void CArchive::EnsureAvailable(ULONGLONG bytes) {
    ULONGLONG buffered = buffer_.size() > pos_ ? buffer_.size() - pos_ : 0;
    if (bytes <= buffered) return;
    ULONGLONG left = 0;
    try {
        // The file position is already past the bytes read ahead, which is why the buffered count
        // is added separately in the final test.
        DWORD length = m_pFile->GetLength(), at = m_pFile->GetPosition();
        left = length > at ? length - at : 0;
    } catch (CException* e) {
        e->Delete();
        return;  // a file that cannot tell: the reads themselves will find the end
    }
    if (bytes > buffered + left) ThrowEnd();
}

// Reaching the end is not an error here: the count comes back short and the caller compares it
// with what it asked for. A request for 10 with 4 buffered copies 4, refills, then copies the
// other 6.
UINT CArchive::Read(void* out, UINT max) {
    if (!IsLoading()) Throw(CArchiveException::writeOnly);
    auto* dest = static_cast<BYTE*>(out);
    UINT done = 0;
    while (done < max) {
        if (pos_ >= buffer_.size()) {
            FillBuffer();
            if (buffer_.empty()) break;
        }
        size_t n = std::min<size_t>(max - done, buffer_.size() - pos_);
        memcpy(dest + done, buffer_.data() + pos_, n);
        pos_ += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CArchive::Write(const void* data, UINT count) {
    if (!IsStoring()) Throw(CArchiveException::readOnly);
    auto* src = static_cast<const BYTE*>(data);
    buffer_.insert(buffer_.end(), src, src + count);
    // The buffer grows to hold a write of whatever size, and goes out in one piece once it reaches
    // bufferSize_.
    if (buffer_.size() >= bufferSize_) Flush();
}

void CArchive::Flush() {
    if (IsStoring()) {
        if (!buffer_.empty()) {
            std::vector<BYTE> out;
            // The bytes leave buffer_ before the file is written. If that write throws, a later
            // Flush, such as the destructor's, does not send them a second time.
            out.swap(buffer_);
            m_pFile->Write(out.data(), static_cast<UINT>(out.size()));
        }
        m_pFile->Flush();
    } else if (pos_ < buffer_.size()) {
        // Give back what was read ahead, so the file stands where the archive does.
        m_pFile->Seek(-static_cast<LONG>(buffer_.size() - pos_), CFile::current);
        // The file now stands at the first unread byte, so keeping the buffer would deliver those
        // bytes twice.
        buffer_.clear();
        pos_ = 0;
    }
}

void CArchive::Close() {
    if (m_pFile) Flush();
    // A null file turns a second Close and the destructor's flush into no-ops. If Flush throws,
    // the pointer stays set.
    m_pFile = nullptr;
}

void CArchive::Abort() {
    buffer_.clear();
    m_pFile = nullptr;
}

// max includes the terminator, and the newline is kept. Reading "ab\ncd" with max 3 gives "ab",
// and the next call gives "\n". Null is returned when no character was read, which is also the
// case for max 1.
LPSTR CArchive::ReadString(LPSTR out, UINT max) {
    if (!out || max == 0) return nullptr;
    UINT n = 0;
    while (n + 1 < max) {
        char c;
        if (Read(&c, 1) != 1) break;
        out[n++] = c;
        if (c == '\n') break;
    }
    out[n] = 0;
    return n ? out : nullptr;
}

// Unlike the buffer form, this drops the newline and one carriage return before it. An empty line
// returns TRUE with empty text; FALSE means there was nothing left to read.
BOOL CArchive::ReadString(CStringA& line) {
    std::string text;
    char c;
    bool any = false;
    while (Read(&c, 1) == 1) {
        any = true;
        if (c == '\n') break;
        text += c;
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    line = CStringA(text.c_str(), static_cast<int>(text.size()));
    return any;
}

void CArchive::WriteString(LPCSTR text) {
    if (text) Write(text, static_cast<UINT>(strlen(text)));
}

// ---- Strings ----

void CArchive::WriteStringLength(DWORD length, bool wide) {
    if (wide) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
    }
    // 254 is written as FE, 255 as FF FF 00, and 65534 as FF FF FF FE FF 00 00. The word form
    // stops below 0xFFFE because that value is the wide marker.
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << length;
    }
}

DWORD CArchive::ReadStringLength(bool& wide) {
    wide = false;
    // The loop runs a second time when the wide marker comes first: FF FE FF 05 sets wide, goes
    // round and returns 5.
    for (;;) {
        BYTE b;
        *this >> b;
        if (b < 0xFF) return b;
        WORD w;
        *this >> w;
        if (w == 0xFFFE) {
            if (wide) Throw(CArchiveException::badIndex);  // two markers: not a string
            wide = true;
            continue;
        }
        if (w < 0xFFFF) return w;
        DWORD d;
        *this >> d;
        return d;
    }
}

CArchive& CArchive::operator<<(const CStringA& s) {
    WriteStringLength(static_cast<DWORD>(s.GetLength()), false);
    Write(s.GetString(), static_cast<UINT>(s.GetLength()));
    return *this;
}

CArchive& CArchive::operator<<(const CStringW& s) {
    // The stored length counts characters, while the data written after it is twice as many bytes.
    WriteStringLength(static_cast<DWORD>(s.GetLength()), true);
    Write(s.GetString(), static_cast<UINT>(s.GetLength()) * sizeof(WCHAR));
    return *this;
}

CArchive& CArchive::operator>>(CStringA& s) {
    bool wide;
    DWORD length = ReadStringLength(wide);
    // The product is formed in 64 bits so that doubling a large length cannot wrap. Either string
    // type reads both narrow and wide data, converting when the width differs.
    EnsureAvailable(static_cast<ULONGLONG>(length) * (wide ? sizeof(WCHAR) : 1));
    if (wide) {
        CStringW w;
        UINT bytes = length * sizeof(WCHAR);
        if (Read(w.GetBufferSetLength(static_cast<int>(length)), bytes) != bytes) ThrowEnd();
        s = w;
    } else {
        if (Read(s.GetBufferSetLength(static_cast<int>(length)), length) != length) ThrowEnd();
    }
    return *this;
}

CArchive& CArchive::operator>>(CStringW& s) {
    bool wide;
    DWORD length = ReadStringLength(wide);
    EnsureAvailable(static_cast<ULONGLONG>(length) * (wide ? sizeof(WCHAR) : 1));
    if (wide) {
        UINT bytes = length * sizeof(WCHAR);
        if (Read(s.GetBufferSetLength(static_cast<int>(length)), bytes) != bytes) ThrowEnd();
    } else {
        CStringA a;
        if (Read(a.GetBufferSetLength(static_cast<int>(length)), length) != length) ThrowEnd();
        s = a;
    }
    return *this;
}

// ---- Classes and objects ----

void CRuntimeClass::Store(CArchive& ar) const {
    WORD length = static_cast<WORD>(strlen(m_lpszClassName));
    ar << static_cast<WORD>(m_wSchema) << length;
    ar.Write(m_lpszClassName, length);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* schema) {
    WORD stored, length;
    ar >> stored >> length;
    if (schema) *schema = stored;
    char name[64];
    // The longest name accepted is 63 characters plus the terminator. A null result makes
    // ReadClass throw badClass.
    if (length >= sizeof name) return nullptr;
    if (ar.Read(name, length) != length) AfxThrowArchiveException(CArchiveException::endOfFile,
                                                                   ar.GetFile() ? CStringW(ar.GetFile()->GetFilePath()).GetString() : nullptr);
    name[length] = 0;
    return FromName(name);
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
    if (cls->m_wSchema == 0xFFFF) Throw(CArchiveException::badClass);  // not serialisable
    // Classes and objects share one table and one index sequence. A class stored at index 1 is
    // written as 0x8001 the next time, or in the long form once the index reaches 0x7FFF.
    for (auto& [p, index] : stored_) {
        if (p == cls) {
            if (index < kBigObjectTag)
                *this << static_cast<WORD>(kClassTag | index);
            else
                *this << kBigObjectTag << (kBigClassTag | index);
            return;
        }
    }
    *this << kNewClassTag;
    cls->Store(*this);
    // The class takes its index before the object that follows it. ReadClass and ReadObject append
    // to loaded_ in the same order, and the indices match only while both sides keep to it.
    stored_.emplace_back(cls, nextIndex_++);
}

void CArchive::WriteObject(const CObject* object) {
    if (!object) {
        *this << kNullTag;
        return;
    }
    for (auto& [p, index] : stored_) {
        if (p == object) {
            if (index < kBigObjectTag)
                *this << static_cast<WORD>(index);
            else
                *this << kBigObjectTag << index;
            return;
        }
    }
    WriteClass(object->GetRuntimeClass());
    if (nextIndex_ > kMaxIndex) Throw(CArchiveException::badIndex);
    // The object is entered before it serialises itself, so a reference back to it from its own
    // members is written as an index instead of recursing without end.
    stored_.emplace_back(object, nextIndex_++);
    const_cast<CObject*>(object)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, UINT* schema, DWORD* objectTag) {
    WORD tag;
    *this >> tag;
    DWORD obTag;
    // Both forms end up as a 32-bit tag with the class flag in the top bit: the word 0x8003
    // becomes 0x80000003, and 0x0003 stays 3.
    if (tag == kBigObjectTag)
        *this >> obTag;
    else
        obTag = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);
    if (objectTag) *objectTag = obTag;

    CRuntimeClass* cls = nullptr;
    UINT storedSchema = 0;
    // This has to be tested before the class bit, because 0xFFFF also has that bit set and would
    // pass for a class index.
    if (tag == kNewClassTag) {
        cls = CRuntimeClass::Load(*this, &storedSchema);
        if (!cls) Throw(CArchiveException::badClass);
        UINT own = cls->m_wSchema & ~VERSIONABLE_SCHEMA;
        // A class marked VERSIONABLE_SCHEMA accepts whatever schema was stored and can ask for it
        // through GetObjectSchema. Other classes need an exact match.
        if (cls->m_wSchema == 0xFFFF || (!(cls->m_wSchema & VERSIONABLE_SCHEMA) && own != storedSchema))
            Throw(CArchiveException::badSchema);
        loaded_.emplace_back(true, cls);
        classSchemas_.emplace_back(cls, storedSchema);
    } else if (obTag & kBigClassTag) {
        DWORD index = obTag & ~kBigClassTag;
        if (index == 0 || index >= loaded_.size() || !loaded_[index].first) Throw(CArchiveException::badIndex);
        cls = static_cast<CRuntimeClass*>(loaded_[index].second);
        // A class reference carries no schema, so the one read with the class's first appearance
        // is looked up again.
        for (auto& [c, s] : classSchemas_)
            if (c == cls) storedSchema = s;
    } else {
        return nullptr;  // a reference to an object read before (or the null object)
    }
    if (expected && !cls->IsDerivedFrom(expected)) Throw(CArchiveException::badClass);
    if (schema) *schema = storedSchema;
    return cls;
}

void CArchive::SerializeClass(const CRuntimeClass* cls) {
    if (IsStoring())
        WriteClass(cls);
    else
        ReadClass(cls);
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected) {
    UINT schema = 0;
    DWORD obTag = 0;
    CRuntimeClass* cls = ReadClass(expected, &schema, &obTag);
    if (!cls) {
        if (obTag == 0) return nullptr;
        // The index must be in range and must belong to an object, since a class entry holds a
        // pointer of another type.
        if (obTag >= loaded_.size() || loaded_[obTag].first) Throw(CArchiveException::badIndex);
        auto* object = static_cast<CObject*>(loaded_[obTag].second);
        if (expected && !object->IsKindOf(expected)) Throw(CArchiveException::badClass);
        return object;
    }
    CObject* object = cls->CreateObject();
    if (!object) AfxThrowMemoryException();
    loaded_.emplace_back(false, object);
    // Serialize may read nested objects that set their own schema, so the outer value is kept and
    // put back on both the normal and the exception path.
    UINT saved = m_nObjectSchema;
    m_nObjectSchema = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        m_nObjectSchema = saved;
        loaded_.back().second = nullptr;
        delete object;
        throw;
    }
    m_nObjectSchema = saved;
    return object;
}
