// OLE exceptions: the status code of a failed OLE operation, and the code a framework exception
// becomes when it must be handed back to an OLE caller.
#include <afxdisp.h>

IMPLEMENT_DYNAMIC(COleException, CException)

SCODE COleException::Process(const CException* e) {
    if (auto* ole = dynamic_cast<const COleException*>(e)) return ole->m_sc;
    if (dynamic_cast<const CMemoryException*>(e)) return E_OUTOFMEMORY;
    if (dynamic_cast<const CNotSupportedException*>(e)) return E_NOTIMPL;
    return E_UNEXPECTED;
}

// The system's text for the code when it has one, else the code itself.
BOOL COleException::MessageText(CStringW& text, UINT* helpContext) {
    if (helpContext) *helpContext = 0;
    LPWSTR buffer = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, static_cast<DWORD>(m_sc), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (n && buffer) {
        text = buffer;
        ::LocalFree(buffer);
        text.TrimRight();
    } else {
        text.Format(u"OLE error 0x%08X", static_cast<unsigned>(m_sc));
    }
    return TRUE;
}

void AfxThrowOleException(SCODE sc) { throw new COleException(sc); }
