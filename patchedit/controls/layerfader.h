/*
 * VLayerFader: the mixer strip of a program's layers, one column per layer with its label,
 * name, pan trackbar and volume trackbar, up to ten columns in view. It stores one volume, pan
 * and name per layer and tells its parent of every change; layers can be dragged onto another
 * column (copy) or out of the strip (delete), and a right click opens the layer menu.
 */
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#define VLAYERFADER_CLASS "VLayerFader"
#define VLAYERFADER_ID 1122
#define FADER_LAYERS 32
#define FADER_COLUMNS 10
#define FADER_NO_SOURCE 100

#define LFN_VOLUMECHANGED 1275
#define LFN_PANCHANGED 1276
#define LFN_SELCHANGED 1277
#define LFN_LAYERDROPPED 1278
#define LFN_CONTEXTMENU 1279
#define LFN_LAYERDRAGGEDOUT 1280

#define IDC_FADER_PAN_FIRST 2304
#define IDC_FADER_VOLUME_FIRST 6400
#define IDC_NODROP_CURSOR 106
#define IDC_DROP_CURSOR 107
#define IDR_FADER_MENU 143
#define IDS_FADER_NONE 153
#define IDS_FADER_LAYER 155
#define IDS_FADER_VOLUME_STATUS 332
#define IDS_FADER_PAN_STATUS 333

class VLayerFader : public CWnd {
  public:
    VLayerFader();
    ~VLayerFader() override;

    void ResetLayers();
    void SetLayerCount(int count, BOOL redraw);
    void SelectLayer(int layer, BOOL redraw);
    void SetLayerVolume(UINT layer, int value);
    signed char GetLayerVolume(UINT layer) const;
    void SetLayerPan(UINT layer, UINT pan);
    BYTE GetLayerPan(UINT layer) const;
    void SetLayerName(UINT layer, LPCSTR text);
    LPCSTR GetLayerName(UINT layer) const { return layer < FADER_LAYERS ? m_names[layer] : ""; }
    int GetSelectedLayer() const { return m_selected; }
    int GetLayerCount() const { return m_layerCount; }
    /* The rectangle of visible column c from top to the client bottom. */
    RECT ColumnRect(int column, int top) const;

    int m_selected = -1;
    CSliderCtrl* m_volumeBars[FADER_COLUMNS] = {};
    CSliderCtrl* m_panBars[FADER_COLUMNS] = {};
    BYTE m_pan[FADER_LAYERS] = {};
    BYTE m_panMode[FADER_LAYERS] = {};
    int m_volume[FADER_LAYERS] = {};
    char m_names[FADER_LAYERS][17] = {};
    int m_visibleColumns = 0;
    int m_firstVisible = 0;
    int m_dragSource = FADER_NO_SOURCE;
    int m_scrollMax = 0;
    int m_layerCount = 0;
    int m_cursorState = 0;
    CFont m_nameFont;
    CFont m_emptyFont;
    CFont m_layerFont;
    bool m_dragging = false;
    bool m_pressed = false;

  protected:
    void PostNcDestroy() override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnParentNotify(UINT message, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    int SelectionHit(CPoint point) const;
    int DropHit(CPoint point) const;
    void Notify(WORD low, WORD code);
    void ContextMenu(int layer, CPoint point);
    int ColumnOf(HWND trackbar, CSliderCtrl* const* bars) const;
    void TrackStatus(UINT string, int value);
};
