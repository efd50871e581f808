// The effect's property frame joined to the editor: the frame is subclassed as it is created,
// its Apply button gives way to "Preview", which plays the range through the effect on the
// blocking renderer, and OK writes the result file that the effect operation adopts.
#pragma once
#include <afxwin.h>

#include <memory>

#include "filtergraph.h"

class KM_API VEffectPreview {
  public:
    VEffectPreview(CFilterGraph* graph, CFilter** chain, int chainSize, DWORD first, DWORD last,
                   DWORD length, double startTime, double endTime);
    ~VEffectPreview();
    VEffectPreview(const VEffectPreview&) = delete;
    VEffectPreview& operator=(const VEffectPreview&) = delete;

    // The hook that subclasses the next window the main window parents as it is created.
    void InstallHook();
    void RemoveHook();
    void GetResultFile(CString& name) const { name = m_result; }
    HWND GetFrame() const { return m_frame; }

    static VEffectPreview* Current();

  private:
    static LRESULT CALLBACK PreviewHookProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Subclass(HWND window);
    void OnFrameMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void AddPreviewButton();
    void OnPreview(LPARAM lParam);
    void WriteResult();
    void ScheduleBypass(IQueueCommand* queue, int calls);

    WNDPROC m_previous = nullptr;
    HWND m_frame = nullptr;
    HWND m_button = nullptr;
    CFilterGraph* m_graph;
    CFilter** m_chain;
    int m_chainSize;
    BOOL m_built = FALSE;
    std::unique_ptr<CFilter> m_added;
    DWORD m_first, m_last, m_length;
    CString m_result;
    double m_start, m_end;
    HHOOK m_hook = nullptr;
};
