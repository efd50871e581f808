// The framework's OLE error: an exception carrying a status code, and the translation of any
// framework exception into the status code an OLE caller receives.
#pragma once
#include <afxwin.h>

class AFX_API COleException : public CException {
    DECLARE_DYNAMIC(COleException)
  public:
    explicit COleException(SCODE sc = S_OK) : m_sc(sc) {}
    // The status code for an exception: its own for an OLE exception, out of memory, not
    // implemented, otherwise unexpected.
    static SCODE PASCAL Process(const CException* e);
    SCODE m_sc;

  protected:
    BOOL MessageText(CStringW& text, UINT* helpContext) override;
};

[[noreturn]] AFX_API void AFXAPI AfxThrowOleException(SCODE sc);
