// The Patch page driven through its windows over the simulated card: the new program of an
// empty slot, the Layers field, fader and range edits that write only the layer moved, copy by
// drop and delete by drag-out, the range dialogs, the layer menu and the copy-layer dialog.
#include <afxcmn.h>
#include <math.h>

#include <string>
#include <vector>

#include "copylayer.h"
#include "editor.h"
#include "keyrange.h"
#include "layerfader.h"
#include "patchpage.h"
#include "patchpagerc.h"
#include "program.h"
#include "velrange.h"
#include "zel/hw/synth.h"

namespace {

using namespace editor;
using zel::hw::SynthObject;

zel::hw::Synthesizer& Synth() {
    return zel::hw::MachineHardware().card(0).mpu()->synth();
}

// Dialog units of the controls in pixels, halves upwards.
int UnitX(double x) {
    return static_cast<int>(floor(x * LOWORD(GetDialogBaseUnits()) / 8.0 + 0.5));
}
int UnitY(double y) {
    return static_cast<int>(floor(y * HIWORD(GetDialogBaseUnits()) / 16.0 + 0.5));
}

// Program 0 as the synthesizer stores it, read back into a program object.
struct Stored {
    Stored() {
        auto block = Synth().ramObject(SynthObject::Program, 0);
        present = block.has_value();
        if (present) program.Parse(block->data(), static_cast<UINT>(block->size()));
    }
    CZelLayer& Layer(UINT k) { return *program.m_layers[k]; }
    int Count() const { return program.m_layerCount; }
    bool present;
    CZelProgram program;
};

class PatchPage : public EditorTest {
  protected:
    // Starts the editor over the card and shows the Patch page.
    void Open() {
        chain::Start();
        ASSERT_TRUE(Start());
        dialog = theApp.m_mainDialog;
        // The Bank page chose factory program 0 at start; these tests work on an empty slot 0,
        // which the page turns into a new program.
        dialog->m_program->Clear();
        dialog->m_sheet->SetActivePage(dialog->m_sheet->m_patchPage);
        page = dialog->m_sheet->m_patchPage;
        ASSERT_TRUE(page->m_hWnd);
        fader = ::GetDlgItem(page->m_hWnd, IDC_LAYERFADER);
        keys = ::GetDlgItem(page->m_hWnd, IDC_KEYRANGE);
        velocities = ::GetDlgItem(page->m_hWnd, IDC_VELRANGE);
        Settle();
    }
    void Settle() {
        ut::PumpUntilIdle();
        ::UpdateWindow(page->m_hWnd);
        ::RedrawWindow(page->m_hWnd, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ut::PumpUntilIdle();
    }
    std::string Field() {
        char text[16] = {};
        ::GetDlgItemTextA(page->m_hWnd, IDC_LAYERS_EDIT, text, sizeof text);
        return text;
    }
    // Replaces the Layers field's text by typing.
    void Type(const std::string& text) {
        HWND edit = ::GetDlgItem(page->m_hWnd, IDC_LAYERS_EDIT);
        ::SetFocus(edit);
        ::SendMessageA(edit, EM_SETSEL, 0, -1);
        ut::Press(VK_DELETE);
        for (char ch : text) ut::Press(static_cast<UINT>(ch));
        ut::PumpUntilIdle();
    }
    // A point in the label row of the fader's visible column c.
    POINT Column(int c) { return {UnitX(68 * c + 30), UnitY(8)}; }
    void Drag(HWND w, POINT from, POINT to) {
        ut::Mouse(w, WM_LBUTTONDOWN, from.x, from.y);
        ut::PumpUntilIdle();
        ut::Mouse(w, WM_MOUSEMOVE, (from.x + to.x) / 2, (from.y + to.y) / 2);
        ut::Mouse(w, WM_MOUSEMOVE, to.x, to.y);
        ut::Mouse(w, WM_LBUTTONUP, to.x, to.y);
        Settle();
    }
    VKeyRange* KeyRangeObject() { return static_cast<VKeyRange*>(CWnd::FromHandlePermanent(keys)); }
    VVelRange* VelRangeObject() {
        return static_cast<VVelRange*>(CWnd::FromHandlePermanent(velocities));
    }

    CZelEditDlg* dialog = nullptr;
    CZelPatchPage* page = nullptr;
    HWND fader = nullptr, keys = nullptr, velocities = nullptr;
};

TEST_F(PatchPage, LayersFieldAndFadersWriteOnlyWhatTheUserChanged) {
    Boxes boxes;
    Open();
    // The empty slot became "Untitled" with one layer, in the synthesizer at once.
    {
        Stored s;
        ASSERT_TRUE(s.present);
        char name[17] = {};
        s.program.GetName(name, sizeof name);
        EXPECT_STREQ(name, "Untitled");
        EXPECT_EQ(s.Count(), 1);
    }
    EXPECT_EQ(Field(), "1");
    int patchBar =
        static_cast<int>(::SendDlgItemMessageA(page->m_hWnd, IDC_PATCH_RAM_BAR, PBM_GETPOS, 0, 0));
    EXPECT_GT(patchBar, 0);
    EXPECT_LE(patchBar, 100);
    char text[32] = {};
    ::GetDlgItemTextA(page->m_hWnd, IDC_PATCH_RAM_TEXT, text, sizeof text);
    EXPECT_NE(std::string(text), "");

    // "40" counts only on Return: the "4" on its way writes nothing; then 32 layers.
    Type("4");
    EXPECT_EQ(Stored().Count(), 1);
    Type("40");
    EXPECT_EQ(Stored().Count(), 1);
    ut::Press(VK_RETURN);
    Settle();
    EXPECT_EQ(Stored().Count(), 32);
    EXPECT_EQ(Field(), "32");
    // "3" counts when the field loses the focus; an empty field counts nothing.
    Type("3");
    ::SetFocus(::GetDlgItem(page->m_hWnd, IDC_SHOW_KEYBOARD));
    Settle();
    EXPECT_EQ(Stored().Count(), 3);
    Type("");
    ut::Press(VK_RETURN);
    Settle();
    EXPECT_EQ(Stored().Count(), 3);
    EXPECT_EQ(Field(), "3");
    // The arrows step at once.
    ::SetFocus(::GetDlgItem(page->m_hWnd, IDC_LAYERS_EDIT));
    ut::Press(VK_UP);
    Settle();
    EXPECT_EQ(Stored().Count(), 4);
    ut::Press(VK_DOWN);
    Settle();
    EXPECT_EQ(Stored().Count(), 3);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();

    // Layer 2 holds values the faders cannot show: coarse adjust -100 and a pan byte of 0x70.
    ASSERT_EQ(dialog->m_program->SetAmpField(1, AMP_COARSE, -100), 0);
    ASSERT_EQ(dialog->m_program->SetLayerField(1, LAYER_PAN, 0x70), 0);
    ::SendMessageA(page->m_hWnd, ZEM_REFRESH, 1, 0);
    Settle();
    Stored start;
    int volume = static_cast<signed char>(start.Layer(0).m_amp[AMP_COARSE]);
    int pan = start.Layer(0).m_head.Pan;
    ASSERT_LT(pan & 31, 31);
    ASSERT_LT(volume, 63);
    Bytes before = Tap();
    // Moving the first layer's volume (a page up: 2 louder) and pan (one step right) writes
    // that layer only.
    HWND volume0 = ::GetDlgItem(fader, IDC_FADER_VOLUME_FIRST);
    HWND pan0 = ::GetDlgItem(fader, IDC_FADER_PAN_FIRST);
    ::SetFocus(volume0);
    ut::Press(VK_PRIOR);
    Settle();
    ::SetFocus(pan0);
    ut::Press(VK_RIGHT);
    Settle();
    {
        Stored s;
        ASSERT_EQ(s.Count(), 3);
        EXPECT_EQ(static_cast<signed char>(s.Layer(0).m_amp[AMP_COARSE]), volume + 2);
        EXPECT_EQ(s.Layer(0).m_head.Pan, pan + 1);
        EXPECT_EQ(static_cast<signed char>(s.Layer(1).m_amp[AMP_COARSE]), -100);
        EXPECT_EQ(s.Layer(1).m_head.Pan, 0x70);
    }
    EXPECT_GT(Tap().size(), before.size());
    // The trackbars' top and bottom only show the value in the main status line.
    Stored moved;
    ::SetFocus(volume0);
    ut::Press(VK_HOME);
    Settle();
    EXPECT_EQ(Status(), " Layer 1: Volume=128");
    ::SetFocus(pan0);
    ut::Press(VK_END);
    Settle();
    EXPECT_EQ(Status(), " Layer 1: Pan = 16");
    EXPECT_EQ(Stored().Layer(0).m_head.Pan, moved.Layer(0).m_head.Pan);
    EXPECT_EQ(Stored().Layer(0).m_amp[AMP_COARSE], moved.Layer(0).m_amp[AMP_COARSE]);
    // A step that the range stops changes nothing and sends nothing.
    before = Tap();
    ::SendMessageA(fader, WM_HSCROLL, TB_THUMBPOSITION,
                   reinterpret_cast<LPARAM>(::GetDlgItem(fader, IDC_FADER_PAN_FIRST + 2)));
    Settle();
    EXPECT_EQ(Tap().size(), before.size());
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

TEST_F(PatchPage, DropsCopyDragsOutDeleteAndRangeDragsWriteTheDraggedLayer) {
    Boxes boxes;
    Open();
    Type("3");
    ut::Press(VK_RETURN);
    Settle();
    ASSERT_EQ(Stored().Count(), 3);
    // Give the second layer its own ranges so that the copy shows.
    ASSERT_EQ(dialog->m_program->SetLayerField(1, LAYER_LOW_KEY, 30), 0);
    ASSERT_EQ(dialog->m_program->SetLayerField(1, LAYER_HIGH_KEY, 70), 0);
    ASSERT_EQ(dialog->m_program->SetLayerField(1, LAYER_LOW_VELOCITY, 20), 0);
    ::SendMessageA(page->m_hWnd, ZEM_REFRESH, 1, 0);
    Settle();

    // Layer 2 dropped on the empty column: appended, equal, selected.
    Drag(fader, Column(1), Column(3));
    {
        Stored s;
        ASSERT_EQ(s.Count(), 4);
        BYTE a[4096], b[4096];
        s.Layer(1).Build(a);
        s.Layer(3).Build(b);
        EXPECT_EQ(memcmp(a, b, s.Layer(1).Size()), 0);
        EXPECT_EQ(s.Layer(3).m_head.LowKey, 30);
    }
    EXPECT_EQ(dialog->m_currentLayer, 3);
    EXPECT_EQ(page->m_selectedLayer, 3);
    EXPECT_EQ(Field(), "4");
    // The selected column's red frame.
    EXPECT_EQ(ut::PixelAt(fader, UnitX(68 * 3 + 1), UnitY(100)), RGB(255, 0, 0));
    EXPECT_NE(ut::PixelAt(fader, UnitX(68 * 1 + 1), UnitY(100)), RGB(255, 0, 0));

    // The first layer dragged out of the strip is deleted.
    RECT window;
    ::GetClientRect(fader, &window);
    Drag(fader, Column(0), POINT{Column(0).x, window.bottom + 30});
    {
        Stored s;
        ASSERT_EQ(s.Count(), 3);
        EXPECT_EQ(s.Layer(0).m_head.LowKey, 30);
    }

    // The press on the dragged layer selected it; the layer after it now stands first and
    // stays selected. Its key range's high end dragged left changes that layer alone.
    Stored before;
    VKeyRange* kr = KeyRangeObject();
    ASSERT_EQ(kr->m_selected, 0);
    EXPECT_EQ(dialog->m_currentLayer, 0);
    RECT bar = kr->m_bars[0].rect;
    int row = (bar.top + bar.bottom) / 2;
    // While dragging, the status line names the bar and its keys; the release restores it.
    ut::Mouse(keys, WM_LBUTTONDOWN, bar.right, row);
    ut::PumpUntilIdle();
    ut::Mouse(keys, WM_MOUSEMOVE, bar.right - 40, row);
    ut::PumpUntilIdle();
    EXPECT_EQ(Status().rfind(" Dragging Bar 1 : Gb2 - ", 0), 0u) << Status();
    ut::Mouse(keys, WM_LBUTTONUP, bar.right - 40, row);
    Settle();
    EXPECT_EQ(Status().rfind(" Bank: ", 0), 0u) << Status();
    {
        Stored s;
        EXPECT_LT(s.Layer(0).m_head.HighKey, before.Layer(0).m_head.HighKey);
        EXPECT_EQ(s.Layer(0).m_head.LowKey, 30);
        for (UINT k = 1; k < 3; ++k) {
            EXPECT_EQ(s.Layer(k).m_head.HighKey, before.Layer(k).m_head.HighKey) << k;
            EXPECT_EQ(s.Layer(k).m_head.LowKey, before.Layer(k).m_head.LowKey) << k;
        }
    }

    // The velocity view: the third layer's bar selected by a click, its low end dragged.
    ::SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SHOW_VELOCITY, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(page->m_hWnd, IDC_SHOW_VELOCITY)));
    Settle();
    EXPECT_TRUE(::IsWindowVisible(velocities));
    EXPECT_FALSE(::IsWindowVisible(keys));
    VVelRange* vr = VelRangeObject();
    RECT third = vr->m_bars[2].rect;
    ut::Click(velocities, (third.left + third.right) / 2, (third.top + third.bottom) / 2);
    Settle();
    EXPECT_EQ(dialog->m_currentLayer, 2);
    EXPECT_EQ(KeyRangeObject()->m_selected, 2);
    third = vr->m_bars[2].rect;
    int middle = (third.top + third.bottom) / 2;
    Stored beforeVelocity;
    Drag(velocities, POINT{third.left, middle}, POINT{third.left + 60, middle});
    {
        Stored s;
        EXPECT_GT(s.Layer(2).m_head.LowVelocity, beforeVelocity.Layer(2).m_head.LowVelocity);
        for (UINT k = 0; k < 2; ++k)
            EXPECT_EQ(s.Layer(k).m_head.LowVelocity, beforeVelocity.Layer(k).m_head.LowVelocity)
                << k;
    }
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

TEST_F(PatchPage, BarRangeDialogLayerMenuAndCopyLayerDialog) {
    Boxes boxes;
    Open();
    Type("2");
    ut::Press(VK_RETURN);
    Settle();
    ASSERT_EQ(Stored().Count(), 2);

    // "Set Bar Range" on the selected key bar: From typed as a note name.
    VKeyRange* kr = KeyRangeObject();
    RECT bar = kr->m_bars[kr->m_selected].rect;
    std::string caption;
    ut::SetModalHandler([&](HWND box) {
        char title[64] = {};
        ::GetWindowTextA(box, title, sizeof title);
        caption = title;
        HWND from = ::GetDlgItem(box, IDC_BAR_FROM_EDIT);
        ::SetWindowTextA(from, "C#4");
        ::SendMessageA(from, EM_SETMODIFY, TRUE, 0);
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    int selected = kr->m_selected;
    ut::Mouse(keys, WM_RBUTTONDOWN, (bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2);
    ut::Mouse(keys, WM_RBUTTONUP, (bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2);
    Settle();
    EXPECT_EQ(caption, "Set Bar Range");
    EXPECT_EQ(Stored().Layer(static_cast<UINT>(selected)).m_head.LowKey, 49);

    // The fader's menu on the empty third column: To greyed; the page keeps the column's layer.
    std::vector<std::u16string> items;
    UINT toState = 0;
    ut::SetModalHandler([&](HWND popup) {
        items = ut::MenuItemTexts(popup);
        HMENU menu = reinterpret_cast<HMENU>(::SendMessageA(popup, MN_GETHMENU, 0, 0));
        toState = ::GetMenuState(menu, ID_COPY_LAYER_TO, MF_BYCOMMAND);
        ::PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    ut::Mouse(fader, WM_RBUTTONDOWN, Column(2).x, Column(2).y);
    Settle();
    EXPECT_EQ(items, (std::vector<std::u16string>{u"Copy Layer &To...", u"Copy Layer &From..."}));
    EXPECT_TRUE(toState & MF_GRAYED);
    EXPECT_EQ(page->m_contextLayer, 2);
    ut::Mouse(fader, WM_RBUTTONDOWN, Column(1).x, Column(1).y);
    Settle();
    EXPECT_FALSE(toState & MF_GRAYED);
    EXPECT_EQ(page->m_contextLayer, 1);

    // The copy-layer dialog in "to" mode over the synthesizer's bank.
    std::vector<std::string> programs, layers;
    std::string title;
    int pickProgram = 0, pickLayer = 1;
    ut::SetModalHandler([&](HWND box) {
        char t[64] = {};
        ::GetWindowTextA(box, t, sizeof t);
        title = t;
        programs.clear();
        layers.clear();
        HWND list = ::GetDlgItem(box, 1352);
        int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char line[64] = {};
            ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
            programs.push_back(line);
        }
        HWND layerList = ::GetDlgItem(box, 1005);
        n = static_cast<int>(::SendMessageA(layerList, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char line[64] = {};
            ::SendMessageA(layerList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
            layers.push_back(line);
        }
        ::SendMessageA(list, LB_SETCURSEL, pickProgram, 0);
        ::SendMessageA(layerList, LB_SETCURSEL, pickLayer, 0);
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    int bank = -1, program = -1, layer = -1;
    ASSERT_TRUE(RunCopyLayerDialog(dialog, 1, &bank, &program, &layer));
    EXPECT_EQ(title, "Copy Layer To");
    ASSERT_EQ(programs.size(), 512u);
    EXPECT_EQ(programs[0], "0 - Untitled");
    EXPECT_EQ(programs[511].substr(0, 6), "511 - ");
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[2], "<Create New Layer>");
    EXPECT_EQ(bank, 0);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(layer, 1);

    // With all 32 layers there is no new layer to offer; "from" mode has its own caption.
    Type("32");
    ut::Press(VK_RETURN);
    Settle();
    ASSERT_EQ(Stored().Count(), 32);
    ASSERT_TRUE(RunCopyLayerDialog(dialog, 1, &bank, &program, &layer));
    EXPECT_EQ(layers.size(), 32u);
    EXPECT_EQ(layers.back().find("<Create"), std::string::npos);
    ASSERT_TRUE(RunCopyLayerDialog(dialog, 0, &bank, &program, &layer));
    EXPECT_EQ(title, "Copy Layer From");
    EXPECT_EQ(layers.size(), 32u);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

}  // namespace
