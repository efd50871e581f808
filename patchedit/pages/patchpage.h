// The Patch page of the editor's main sheet: the layers of the current program side by side,
// their key or velocity ranges, a fader strip per layer, the layer count and the memory gauges.
#pragma once
#include "zeledit.h"

class VKeyRange;
class VVelRange;
class VLayerFader;

/* From the main dialog: wParam 1 asks the page to refresh. */
#ifndef ZEM_REFRESH
#define ZEM_REFRESH 0x484
#endif

class ZELEDIT_API CZelPatchPage : public CZelPropertyPage {
  public:
    CZelPatchPage();
    ~CZelPatchPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Refresh();
    /* Applies a count typed into the Layers field (Return or the field losing the focus). */
    void ApplyTypedLayerCount();

    VKeyRange* KeyRange() const;
    VVelRange* VelRange() const;
    VLayerFader* Fader() const;

    BYTE m_layerCountShown = 0;
    BYTE m_view = 0;
    int m_selectedLayer = 0;
    int m_contextLayer = 0;
    int m_auditionChannel = 0;
    int m_auditionVelocity = 100;
    int m_firstOctave = 3;
    BOOL m_ready = FALSE;

  protected:
    afx_msg void OnShowKeyboard();
    afx_msg void OnShowVelocity();
    afx_msg void OnLayersChanged();
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg LRESULT OnRefresh(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    enum Values { KEY_RANGES, VELOCITY_RANGES, VOLUMES, PANS };
    void ApplyValues(Values kind);
    void SyncSelection(int layer, CWnd* from);
    void SelectEverywhere(int layer, BOOL repaint);
    void CopyLayer(int source, int target);
    void DeleteLayer(int layer);
    void ApplyLayerCount(int count);
    void ShowLayerCount(int count);
    void UpdateGauges();

    class CLayersEdit* m_layersEdit = nullptr;
    /* What each layer's fader showed after the last refresh or write, so that only the layers
       the user moved are written: the fader limits values the program may hold. */
    int m_shownVolume[32] = {};
    int m_shownPan[32] = {};
    BOOL m_settingCount = FALSE;
};
