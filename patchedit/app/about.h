// The About box and the version texts it shows.
#pragma once
#include <afxwin.h>

#include "zeledit.h"

// Which module GetVersionText describes.
#define VERSION_OF_API 1     // the synth-bank API library
#define VERSION_OF_EDITOR 0  // the editor itself

// "major.minor.build.revision" of the module's fixed file version, at most `length`
// characters; false when the library cannot be loaded or has no version block.
ZELEDIT_API bool GetVersionText(int which, LPSTR text, UINT length);

class ZELEDIT_API CZelAboutDlg : public CDialog {
  public:
    explicit CZelAboutDlg(CWnd* parent);
    BOOL OnInitDialog() override;

  protected:
    void OnOK() override;
    void OnCancel() override;
};
