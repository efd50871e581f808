// The copy-layer dialog: a bank (the synthesizer's or the scratch bank), a program of it and
// one of its layers, for the main dialog's Copy Layer To and Copy Layer From commands.
#pragma once
#include "zeledit.h"

class ZELEDIT_API CZelCopyLayerDlg : public CDialog {
  public:
    /* toMode non-zero: "Copy Layer To", which offers a new layer after the last. */
    CZelCopyLayerDlg(CWnd* parent, int toMode);

    int m_program = 0;
    int m_layer = -1;
    int m_bank = 0;
    int m_toMode;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnProgramChanged();
    afx_msg void OnSynthBank();
    afx_msg void OnScratchBank();
    DECLARE_MESSAGE_MAP()

  private:
    void FillPrograms(bool scratch);
    void FillLayers();
};

/* Runs the dialog for Copy Layer To (toMode 1) or From (0); on OK answers TRUE with the bank
   (0 synthesizer, 1 scratch), the program number and the layer position (-1 when no layer was
   chosen; in "to" mode the position after the last layer means a new layer). */
ZELEDIT_API BOOL RunCopyLayerDialog(CWnd* parent, int toMode, int* bank, int* program, int* layer);
