// The Layer page's two child sheets and the pages they hold.
#include "modsheets.h"

#include <iterator>

#include "ccdpages.h"
#include "envpage.h"
#include "funpage.h"
#include "layerhub.h"
#include "layerpagerc.h"
#include "lfopage.h"
#include "miscpage.h"
#include "modpage.h"
#include "zeleditrc.h"

IMPLEMENT_DYNAMIC(CZelCCDSheet, CPropertySheet)
IMPLEMENT_DYNAMIC(CZelModSheet, CPropertySheet)

CString ModPageCaption(UINT firstLocal, UINT slot, bool global) {
    // Eight captions per kind and set; a stored set with more segments than that (the counts
    // offer eight) numbers the further pages in the same words.
    UINT first = firstLocal + (global ? IDS_GLOBAL_CAPTION_OFFSET : 0);
    if (slot < 8) return ResText(first + slot);
    CString base = ResText(first);
    CString caption;
    caption.Format("%s%u", base.Left(base.GetLength() - 1).GetString(), slot + 1);
    return caption;
}

// ---- CZelCCDSheet ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelCCDSheet, CPropertySheet)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CZelCCDSheet::CZelCCDSheet(CWnd* parent) : CPropertySheet(IDS_SHEET_CAPTION, parent) {
    m_pitchPage = new CZelPitchPage;
    AddPage(m_pitchPage);
    m_filterPages[0] = new CZelFilterPage(0);
    AddPage(m_filterPages[0]);
    m_filterPages[1] = new CZelFilterPage(1);
    AddPage(m_filterPages[1]);
    m_ampPage = new CZelAmpPage;
    AddPage(m_ampPage);
    m_miscPage = new CZelMiscPage;
    AddPage(m_miscPage);
}

CZelCCDSheet::~CZelCCDSheet() {
    if (m_hWnd) DestroyWindow();
    DeletePages();
}

BOOL CZelCCDSheet::OnInitDialog() {
    // Dialog navigation of the Layer page enters the sheet's current page.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    return CPropertySheet::OnInitDialog();
}

void CZelCCDSheet::RefreshAll() {
    if (m_pitchPage) m_pitchPage->Refresh();
    for (CZelFilterPage* page : m_filterPages)
        if (page) page->Refresh();
    if (m_ampPage) m_ampPage->Refresh();
    if (m_miscPage) m_miscPage->Refresh();
}

namespace {
// Removes a page from its sheet, deletes it and clears its field; an empty field is left alone.
template <typename Page>
void TakePage(CPropertySheet* sheet, Page*& field) {
    if (!field) return;
    Page* page = field;
    field = nullptr;
    if (sheet->GetPageIndex(page) >= 0) sheet->RemovePage(page);
    delete page;
}
}  // namespace

void CZelCCDSheet::DeletePages() {
    TakePage(this, m_pitchPage);
    TakePage(this, m_filterPages[0]);
    TakePage(this, m_filterPages[1]);
    TakePage(this, m_ampPage);
    TakePage(this, m_miscPage);
}

void CZelCCDSheet::OnDestroy() {
    DeletePages();
    CPropertySheet::OnDestroy();
}

// ---- CZelModSheet ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelModSheet, CPropertySheet)
END_MESSAGE_MAP()

CZelModSheet::CZelModSheet(CWnd* parent) : CPropertySheet(IDS_SHEET_CAPTION, parent) {
    EnableStackedTabs(FALSE);
}

CZelModSheet::~CZelModSheet() {
    if (m_hWnd) DestroyWindow();
    RemoveAllPages();
}

BOOL CZelModSheet::OnInitDialog() {
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    return CPropertySheet::OnInitDialog();
}

// Removes a page from the sheet, deletes it and clears its slot; an empty slot, and the page
// `keep`, are left alone.
template <typename Page>
void CZelModSheet::Take(Page*& field, CPropertyPage* keep) {
    if (!field || field == keep) return;
    Page* page = field;
    field = nullptr;
    if (GetPageIndex(page) >= 0) RemovePage(page);
    delete page;
}

void CZelModSheet::RemoveAllPages() {
    // The page shown goes last: removing it while others remain would show another one, and
    // create its window, only for that page to go as well.
    CPropertyPage* shown = m_hWnd ? GetActivePage() : nullptr;
    for (CPropertyPage* keep : {shown, static_cast<CPropertyPage*>(nullptr)}) {
        for (int i = 0; i < 16; ++i) {
            Take(m_localLfo[i], keep);
            Take(m_localEnv[i], keep);
            Take(m_localFun[i], keep);
        }
        for (int i = 0; i < 8; ++i) {
            Take(m_globalLfo[i], keep);
            Take(m_globalEnv[i], keep);
            Take(m_globalFun[i], keep);
        }
        Take(m_nonePage, keep);
    }
}

void CZelModSheet::AddNonePage() {
    if (m_nonePage) return;
    m_nonePage = new CPropertyPage(IDD_NONE_PAGE);
    AddPage(m_nonePage);
}

namespace {
template <typename Page, size_t N>
void AddToSlot(CZelModSheet* sheet, Page* (&slots)[N], UINT slot, UINT segment, bool global) {
    if (slot >= N || slots[slot]) return;
    slots[slot] = new Page(segment, slot, global);
    sheet->AddPage(slots[slot]);
}
}  // namespace

void CZelModSheet::AddLocalEnvPage(UINT slot, UINT segment) {
    AddModPage(0, slot, segment);
}
void CZelModSheet::AddGlobalEnvPage(UINT slot, UINT segment) {
    AddModPage(3, slot, segment);
}
void CZelModSheet::AddLocalLfoPage(UINT slot, UINT segment) {
    AddModPage(1, slot, segment);
}
void CZelModSheet::AddGlobalLfoPage(UINT slot, UINT segment) {
    AddModPage(4, slot, segment);
}
void CZelModSheet::AddLocalFunPage(UINT slot, UINT segment) {
    AddModPage(2, slot, segment);
}
void CZelModSheet::AddGlobalFunPage(UINT slot, UINT segment) {
    AddModPage(5, slot, segment);
}

template <typename F>
auto CZelModSheet::WithSlots(int kind, F f) const {
    auto* self = const_cast<CZelModSheet*>(this);
    switch (kind) {
        case 0:
            return f(self->m_localEnv, false);
        case 1:
            return f(self->m_localLfo, false);
        case 2:
            return f(self->m_localFun, false);
        case 3:
            return f(self->m_globalEnv, true);
        case 4:
            return f(self->m_globalLfo, true);
        default:
            return f(self->m_globalFun, true);
    }
}

void CZelModSheet::AddModPage(int kind, UINT slot, UINT segment) {
    WithSlots(kind,
              [&](auto& slots, bool global) { AddToSlot(this, slots, slot, segment, global); });
}

CZelModPage* CZelModSheet::ModPage(int kind, UINT slot) const {
    return WithSlots(kind, [&](auto& slots, bool) -> CZelModPage* {
        return slot < std::size(slots) ? slots[slot] : nullptr;
    });
}

void CZelModSheet::RemoveModPage(int kind, UINT slot) {
    WithSlots(kind, [&](auto& slots, bool) {
        if (slot < std::size(slots)) Take(slots[slot]);
    });
}
