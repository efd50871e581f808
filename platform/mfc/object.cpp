// The root object class, run-time classes and their registry, and the diagnostics.
#include <afx.h>

#include <mutex>
#include <string>

namespace {

// Keeps a linked list of run-time class records and answers questions about kind, schema and
// creation from them. An object hands out its record through GetRuntimeClass, and the kind and
// serialization checks work from that record, not from C++ type information. An AFX_CLASSINIT
// static pushes its record onto the front of the list when it is constructed, and lookup by name
// walks the same list under the same lock. The diagnostics format their text and send it to the
// debugger's output.
struct ClassRegistry {
    std::mutex lock;
    CRuntimeClass* first = nullptr;
};

ClassRegistry& Classes() {
    static ClassRegistry* registry = new ClassRegistry();  // outlives every module's statics
    return *registry;
}

}  // namespace

// Schema 0xFFFF marks a class that cannot be serialized. With no base function, this record is
// where every walk up from a derived class ends.
CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr};
static const AFX_CLASSINIT _init_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetThisClass() { return &classCObject; }
CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
CObject::CObject() = default;
CObject::~CObject() = default;

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext& dc) const {
    dc << "a " << GetRuntimeClass()->m_lpszClassName << " at " << static_cast<const void*>(this) << "\n";
}

void* CObject::operator new(size_t size) {
    // The nothrow form reports failure as null, so callers see the framework's memory exception
    // rather than std::bad_alloc.
    void* p = ::operator new(size, std::nothrow);
    if (!p) AfxThrowMemoryException();
    return p;
}
void CObject::operator delete(void* p) { ::operator delete(p); }

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* newClass) {
    auto& r = Classes();
    std::lock_guard<std::mutex> guard(r.lock);
    // A record already listed is left alone: linking the head in again would point it at itself
    // and make the walks endless.
    for (CRuntimeClass* c = r.first; c; c = c->m_pNextClass)
        if (c == newClass) return;
    newClass->m_pNextClass = r.first;
    r.first = newClass;
}

CObject* CRuntimeClass::CreateObject() {
    if (!m_pfnCreateObject) {
        TRACE("CreateObject: %s is not dynamically creatable\n", m_lpszClassName);
        return nullptr;
    }
    try {
        return m_pfnCreateObject();
    } catch (CException* e) {
        // A framework exception from the constructor is consumed here, so callers see null for it,
        // as for a class without a create function.
        e->Delete();
        return nullptr;
    }
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // The walk starts at the class itself, so a class counts as derived from itself. A null base
    // matches nothing.
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
        if (c == base) return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR name) {
    if (!name) return nullptr;
    auto& r = Classes();
    std::lock_guard<std::mutex> guard(r.lock);
    // The newest registration comes first, so it wins when two classes share a name.
    for (CRuntimeClass* c = r.first; c; c = c->m_pNextClass)
        if (std::string_view(c->m_lpszClassName) == name) return c;
    return nullptr;
}

// ---- Diagnostics ----

BOOL AfxAssertFailedLine(LPCSTR file, int line) {
    AfxTrace("Assertion failed: %s, line %d\n", file ? file : "?", line);
    return FALSE;
}

void AfxTrace(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    std::string out;
    zel::afx::FormatV(out, format, args);
    va_end(args);
    OutputDebugStringA(out.c_str());
}

void AfxTrace(LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string out;
    zel::afx::FormatV(out, format, args);
    va_end(args);
    OutputDebugStringW(out.c_str());
}

// The null page and ranges that wrap around the address space are never valid; anything else
// is taken as the caller's memory.
BOOL AfxIsValidAddress(const void* p, UINT_PTR bytes, BOOL) {
    auto at = reinterpret_cast<UINT_PTR>(p);
    if (at < 0x10000) return FALSE;
    // The unsigned sum wraps: on 32 bits, 0xFFFFFFF0 plus 0x20 gives 0x10, below the start, so the
    // range is refused.
    return at + bytes >= at;
}

BOOL AfxIsValidString(LPCSTR s, int length) {
    // A negative length means unknown, and then just the first character is covered.
    return AfxIsValidAddress(s, length < 0 ? 1 : static_cast<UINT_PTR>(length), FALSE);
}

BOOL AfxIsValidString(LPCWSTR s, int length) {
    return AfxIsValidAddress(s, length < 0 ? 2 : static_cast<UINT_PTR>(length) * sizeof(WCHAR), FALSE);
}

void AfxAssertValidObject(const CObject* p, LPCSTR file, int line) {
    // The virtual AssertValid call needs a usable object, so a bad pointer is reported and the
    // call skipped.
    if (!p || !AfxIsValidAddress(p, sizeof(CObject), FALSE)) {
        AfxAssertFailedLine(file, line);
        return;
    }
    p->AssertValid();
}

CDumpContext& CDumpContext::operator<<(LPCSTR s) {
    OutputDebugStringA(s ? s : "(null)");
    return *this;
}
CDumpContext& CDumpContext::operator<<(int n) {
    OutputDebugStringA(std::to_string(n).c_str());
    return *this;
}
CDumpContext& CDumpContext::operator<<(const void* p) {
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    OutputDebugStringA(text);
    return *this;
}
