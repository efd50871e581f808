// What the tests of the Layer page and its sheets share: the editor started over the simulated
// card with a program of the test's making, the stored program read back from the
// synthesizer, and typing into a page's fields as a user does.
#pragma once
#include <afxdlgs.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor.h"
#include "layerpage.h"
#include "modsheets.h"
#include "program.h"
#include "zel/hw/hardware.h"
#include "zel/hw/synth.h"

namespace layertest {

using namespace editor;

inline zel::hw::Synthesizer& Synth() {
    return zel::hw::MachineHardware().card(0).mpu()->synth();
}

class LayerTest : public EditorTest {
  protected:
    static constexpr WORD kProgram = 7;

    void SetUp() override {
        chain::Start();
        boxes = std::make_unique<Boxes>();
        ASSERT_TRUE(Start());
        hub = theApp.m_mainDialog;
        ASSERT_NE(hub, nullptr);
        ASSERT_EQ(hub->m_program->NewProgram(kProgram, "Test"), 0);
        Settle();
    }
    void TearDown() override {
        boxes.reset();
        EditorTest::TearDown();
    }
    CZelProgram& Program() { return *hub->m_program; }
    CZelLayerPage* Page() { return hub->m_sheet->m_layerPage; }
    // Lets the wire carry what was sent.
    void Settle() { ut::PumpFor(2000); }
    // Shows the Layer page with the current layer read afresh.
    void ShowLayerPage() {
        hub->m_layerReload = 1;
        hub->m_sheet->SetActivePage(hub->m_sheet->m_layerPage);
        ut::PumpUntilIdle();
    }
    // The program as the synthesizer stores it.
    std::unique_ptr<CZelProgram> Stored(WORD id = kProgram) {
        Settle();
        auto program = std::make_unique<CZelProgram>();
        auto block = Synth().ramObject(zel::hw::SynthObject::Program, id);
        if (block) program->Parse(block->data(), static_cast<UINT>(block->size()));
        return program;
    }
    static std::vector<std::string> Tabs(CPropertySheet* sheet) {
        std::vector<std::string> texts;
        CWnd* tabs = sheet->GetTabControl();
        int n = static_cast<int>(tabs->SendMessage(TCM_GETITEMCOUNT));
        for (int i = 0; i < n; ++i) {
            char text[40] = {};
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            tabs->SendMessage(TCM_GETITEMA, static_cast<WPARAM>(i),
                              reinterpret_cast<LPARAM>(&item));
            texts.push_back(text);
        }
        return texts;
    }
    static std::string Text(HWND window) {
        char text[512] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
    static std::string Text(CWnd* page, int id) { return Text(GetDlgItem(page->m_hWnd, id)); }
    // Types `text` over the field's content and presses Return, as a user does.
    static void Type(CWnd* page, int edit, const char* text) {
        HWND field = GetDlgItem(page->m_hWnd, edit);
        ::SetFocus(field);
        ut::PumpUntilIdle();
        SendMessageA(field, EM_SETSEL, 0, -1);
        for (const char* k = text; *k; ++k) {
            UINT vk = *k == '-'   ? VK_SUBTRACT
                      : *k == '.' ? VK_DECIMAL
                                  : static_cast<UINT>(toupper(*k));
            ut::Press(vk);
        }
        ut::PumpUntilIdle();
        ut::Press(VK_RETURN);
        ut::PumpUntilIdle();
    }
    // Chooses entry `index` of a combo box as the user's selection does.
    static void Choose(CWnd* page, int combo, int index) {
        HWND box = GetDlgItem(page->m_hWnd, combo);
        SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(box));
        ut::PumpUntilIdle();
    }
    static void ClickButton(CWnd* page, int id) {
        SendMessageA(GetDlgItem(page->m_hWnd, id), BM_CLICK, 0, 0);
        ut::PumpUntilIdle();
    }

    // Shows page `index` of one of the Layer page's sheets.
    static CPropertyPage* ShowSheetPage(CPropertySheet* sheet, int index) {
        sheet->SetActivePage(index);
        ut::PumpUntilIdle();
        return sheet->GetActivePage();
    }
    // Runs `action` with the first modal window it opens answered by `script`; boxes are
    // answered as before once it is done.
    void WithModal(std::function<void(HWND)> script, std::function<void()> action) {
        boxes.reset();
        bool done = false;
        ut::SetModalHandler([&](HWND modal) {
            char caption[80] = {};
            GetWindowTextA(modal, caption, sizeof caption);
            modals.push_back(caption);
            if (done) return PostMessageA(modal, WM_COMMAND, IDCANCEL, 0), void();
            done = true;
            script(modal);
        });
        action();
        ut::SetModalHandler(nullptr);
        boxes = std::make_unique<Boxes>();
        EXPECT_EQ(modals.size(), 1u) << modals.back();
    }
    static void DoubleClickRow(HWND list, int row) {
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        int x = r.left + (r.right - r.left) / 2, y = (r.top + r.bottom) / 2;
        SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
        ut::PumpUntilIdle();
    }
    static void SelectRows(HWND list, std::initializer_list<int> rows) {
        LVITEMA item{};
        item.stateMask = LVIS_SELECTED;
        item.state = 0;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&item));
        item.state = LVIS_SELECTED;
        for (int r : rows)
            SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(r),
                         reinterpret_cast<LPARAM>(&item));
    }
    static std::string Cell(HWND list, int row, int column) {
        char text[64] = {};
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        return text;
    }
    static bool Visible(CWnd* page, int id) {
        return IsWindowVisible(GetDlgItem(page->m_hWnd, id)) != 0;
    }

    CZelEditDlg* hub = nullptr;
    std::vector<std::string> modals;
    std::unique_ptr<Boxes> boxes;
};

}  // namespace layertest
