/*
 * Shows the layers of the main dialog's program in three linked controls, for key ranges, velocity
 * ranges, and volume, pan and name, and writes the user's changes back. Refresh carries data from
 * the program to the controls; OnCommand takes their notifications and has values written, or
 * layers selected, copied or deleted. The selection lives in m_selectedLayer, in the three
 * controls and in the hub's m_currentLayer, and these must be moved together. A new layer count,
 * typed or stepped, goes through ApplyLayerCount to the program and then comes back through
 * Refresh.
 */
#include "patchpage.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "helpers.h"
#include "keymap.h"
#include "keyrange.h"
#include "layerfader.h"
#include "patchpagerc.h"
#include "program.h"
#include "settings.h"
#include "velrange.h"
#include "zeleditrc.h"

namespace {

// The page reaches the program, the keymap, the MIDI output and the current layer through this
// dialog. Setup, activation, Refresh and ApplyLayerCount allow for null; the other methods expect
// it to exist.
CZelEditDlg* Hub() {
    return ZelEditApp()->m_mainDialog;
}

}  // namespace

// The Layers field: a typed count counts once it is complete, that is on Return or when the
// field loses the focus, so that typing "12" never passes through a 1-layer program.
class CLayersEdit : public CEdit {
  public:
    // The page is borrowed, not owned. It outlives this object, which its destructor deletes.
    explicit CLayersEdit(CZelPatchPage* page) : m_page(page) {}

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            // A dialog normally takes Return for its default button. Claiming that one key makes
            // it arrive here as WM_KEYDOWN, while Tab and the rest keep their dialog meaning. The
            // query may come without a message, hence the null test.
            case WM_GETDLGCODE: {
                LRESULT code = CEdit::WindowProc(message, wParam, lParam);
                const MSG* msg = reinterpret_cast<const MSG*>(lParam);
                if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
                    msg->wParam == VK_RETURN)
                    code |= DLGC_WANTALLKEYS;
                return code;
            }
            case WM_KEYDOWN:
                if (wParam == VK_RETURN) {
                    m_page->ApplyTypedLayerCount();
                    return 0;
                }
                break;
            case WM_CHAR:
                // Return also produces a character message, at which a single-line edit would
                // beep.
                if (wParam == '\r') return 0;
                break;
            // The count is applied before the edit handles the focus loss itself. After a Return
            // this does nothing more, because applying clears the modified mark.
            case WM_KILLFOCUS:
                m_page->ApplyTypedLayerCount();
                break;
            default:
                break;
        }
        return CEdit::WindowProc(message, wParam, lParam);
    }

  private:
    CZelPatchPage* m_page;
};

BEGIN_MESSAGE_MAP(CZelPatchPage, CZelPropertyPage)
ON_BN_CLICKED(IDC_SHOW_KEYBOARD, OnShowKeyboard)
ON_BN_CLICKED(IDC_SHOW_VELOCITY, OnShowVelocity)
ON_EN_CHANGE(IDC_LAYERS_EDIT, OnLayersChanged)
ON_WM_VSCROLL()
ON_MESSAGE(ZEM_REFRESH, OnRefresh)
END_MESSAGE_MAP()

CZelPatchPage::CZelPatchPage() : CZelPropertyPage(IDD_PATCH_PAGE) {}

CZelPatchPage::~CZelPatchPage() {
    // If the window still exists, its messages must be handed back to the original procedure
    // before the object that receives them is deleted.
    if (m_layersEdit && m_layersEdit->m_hWnd) m_layersEdit->UnsubclassWindow();
    delete m_layersEdit;
}

// The permanent lookup gives null when no C++ object is attached to the control, never a temporary
// CWnd, which the downcast would turn into a wrong type. The two lookups below work alike.
VKeyRange* CZelPatchPage::KeyRange() const {
    return static_cast<VKeyRange*>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, IDC_KEYRANGE)));
}

VVelRange* CZelPatchPage::VelRange() const {
    return static_cast<VVelRange*>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, IDC_VELRANGE)));
}

VLayerFader* CZelPatchPage::Fader() const {
    return static_cast<VLayerFader*>(
        CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, IDC_LAYERFADER)));
}

BOOL CZelPatchPage::OnInitDialog() {
    CZelPropertyPage::OnInitDialog();
    SendDlgItemMessage(IDC_LAYERS_SPIN, UDM_SETRANGE32, 0, 32);
    SendDlgItemMessage(IDC_LAYERS_SPIN, UDM_SETPOS32, 0, 0);
    m_layerCountShown = 0;
    m_selectedLayer = 0;
    m_layersEdit = new CLayersEdit(this);
    // On failure the pointer goes back to null, which the other methods test for. Typed counts are
    // then not applied, but the arrows still work.
    if (!m_layersEdit->SubclassDlgItem(IDC_LAYERS_EDIT, this)) {
        delete m_layersEdit;
        m_layersEdit = nullptr;
    }

    m_auditionChannel = GetAuditionChannel(0);
    m_auditionVelocity = GetAuditionVelocity(100);
    m_firstOctave = GetAuditionOctave(3);
    if (VKeyRange* keys = KeyRange()) {
        keys->SetFirstOctave(static_cast<UINT>(m_firstOctave), FALSE);
        keys->SetVelocity(m_auditionVelocity);
        keys->SetChannel(m_auditionChannel);
        keys->SetMidiOut(Hub() ? Hub()->m_midiOut : nullptr);
    }

    // Only one of the two range controls is visible at a time. Refresh and the selection calls
    // update the hidden one as well, so switching views needs no reload.
    if (CWnd* keys = GetDlgItem(IDC_KEYRANGE)) keys->ShowWindow(SW_SHOW);
    if (CWnd* velocities = GetDlgItem(IDC_VELRANGE)) velocities->ShowWindow(SW_HIDE);
    CheckRadioButton(IDC_SHOW_KEYBOARD, IDC_SHOW_VELOCITY, IDC_SHOW_KEYBOARD);
    m_view = 0;
    m_ready = TRUE;
    return TRUE;
}

BOOL CZelPatchPage::OnSetActive() {
    if (CZelEditDlg* hub = Hub()) hub->m_lastPageWindow = m_hWnd;
    Refresh();
    return CZelPropertyPage::OnSetActive();
}

// Only a wParam of 1 asks for a reload; other values are ignored.
LRESULT CZelPatchPage::OnRefresh(WPARAM wParam, LPARAM) {
    if (wParam == 1) Refresh();
    return 0;
}

// Without a synth all sizes stay 0, so the bars and the texts show empty memory.
void CZelPatchPage::UpdateGauges() {
    CZelEditDlg* hub = Hub();
    DWORD total = 0, second = 0, freePatch = 0, freeSample = 0;
    if (hub->m_synthCount != 0) {
        ZelcomReportConfiguration(hub->m_synthId, &total, &second);
        ZelcomReportFreeMemory(hub->m_synthId, &freePatch, &freeSample);
    }
    // Products in 64 bits: sample memories reach past what 32 bits hold times 100.
    if (total == 0) freePatch = 0;
    // With no known size there is no percentage to show, so the free amount is zeroed too and the
    // text agrees with the bar.
    if (hub->m_sampleMemory == 0) freeSample = 0;
    // For example, 64 MB free of 128 MB gives 50, but the product 67108864 * 100 is about 6.7
    // billion, beyond the 4.29 billion that 32 bits hold.
    int patch = total ? static_cast<int>(static_cast<ULONGLONG>(freePatch) * 100 / total) : 0;
    int sample =
        hub->m_sampleMemory
            ? static_cast<int>(static_cast<ULONGLONG>(freeSample) * 100 / hub->m_sampleMemory)
            : 0;
    SendDlgItemMessage(IDC_PATCH_RAM_BAR, PBM_SETPOS, static_cast<WPARAM>(patch), 0);
    SendDlgItemMessage(IDC_SAMPLE_RAM_BAR, PBM_SETPOS, static_cast<WPARAM>(sample), 0);
    char text[16];
    FormatMemorySize(text, freePatch);
    SetDlgItemText(IDC_PATCH_RAM_TEXT, text);
    FormatMemorySize(text, freeSample);
    SetDlgItemText(IDC_SAMPLE_RAM_TEXT, text);
}

// Shows a count without treating it as input: ApplyTypedLayerCount does nothing while
// m_settingCount is set, and the cleared modified mark keeps a later focus loss from applying it.
void CZelPatchPage::ShowLayerCount(int count) {
    m_settingCount = TRUE;
    SendDlgItemMessage(IDC_LAYERS_SPIN, UDM_SETPOS32, 0, count);
    char text[12];
    wsprintfA(text, "%d", count);
    SetDlgItemText(IDC_LAYERS_EDIT, text);
    if (m_layersEdit) m_layersEdit->SetModify(FALSE);
    m_settingCount = FALSE;
}

// Reloads the whole page from the hub's program. It runs on activation, on request and after
// changes to the set of layers, and does nothing before the window exists.
void CZelPatchPage::Refresh() {
    CZelEditDlg* hub = Hub();
    if (!hub || !m_hWnd) return;
    CZelProgram* program = hub->m_program;
    // An empty slot becomes a new program at once; the program object keeps the number of the
    // slot it was last given.
    if (program->m_header.ObjectType != OBJECT_PROGRAM) {
        WORD result = program->NewProgram(program->m_header.Id, nullptr);
        if (result) hub->ShowResultError(result);
    }

    // The hub's layer overrides the page's own selection, so a caller that moves the selection
    // must set m_currentLayer before calling Refresh.
    m_selectedLayer = hub->m_currentLayer;
    UpdateGauges();

    VKeyRange* keys = KeyRange();
    VVelRange* velocities = VelRange();
    VLayerFader* fader = Fader();
    if (!keys || !velocities || !fader) return;
    fader->ResetLayers();
    int n = program->m_layerCount;
    keys->SetBarCount(n, FALSE);
    velocities->SetBarCount(n, FALSE);
    fader->SetLayerCount(n, FALSE);
    if (n > 0) {
        keys->SelectBar(m_selectedLayer, FALSE);
        velocities->SelectBar(m_selectedLayer, FALSE);
        fader->SelectLayer(m_selectedLayer, FALSE);
        for (int i = 0; i < n; ++i) {
            CZelLayer* layer = program->Layer(static_cast<UINT>(i));
            keys->SetBar(i, layer->m_head.LowKey, layer->m_head.HighKey);
            velocities->SetBar(i, layer->m_head.LowVelocity, layer->m_head.HighVelocity);
            // The hub's single keymap object is loaded anew for each layer just to fetch its name;
            // after the loop it holds the last layer's keymap.
            hub->m_keymap->Load(program->m_inScratch, program->m_scratchBank, program->m_synth,
                                layer->m_head.KeymapNumber);
            fader->SetLayerPan(static_cast<UINT>(i), layer->m_head.Pan);
            // The coarse level is a signed byte: a stored 0xF4 must reach the fader as -12, not
            // 244.
            fader->SetLayerVolume(static_cast<UINT>(i),
                                  static_cast<signed char>(layer->m_amp[AMP_COARSE]));
            char name[17] = {};
            hub->m_keymap->GetName(name, sizeof name);
            fader->SetLayerName(static_cast<UINT>(i), name);
        }
    }
    // The values are read back from the fader, not the program, so that ApplyValues compares like
    // with like. A stored volume of 100, outside the fader's range, then counts as unmoved and
    // stays 100.
    for (int i = 0; i < 32; ++i) {
        m_shownVolume[i] = fader->GetLayerVolume(static_cast<UINT>(i));
        m_shownPan[i] = fader->GetLayerPan(static_cast<UINT>(i));
    }
    m_layerCountShown = static_cast<BYTE>(n);
    ShowLayerCount(n);
    ::InvalidateRect(keys->m_hWnd, &keys->m_barArea, TRUE);
    ::InvalidateRect(velocities->m_hWnd, &velocities->m_barArea, TRUE);
    fader->Invalidate(TRUE);
    hub->UpdateStatusLine();
}

// Writes one kind of value from the controls to the program. The caller passes only the kind, not
// the layer, so all layers are gone through. An error is shown for its layer and the loop
// continues.
void CZelPatchPage::ApplyValues(Values kind) {
    CZelEditDlg* hub = Hub();
    CZelProgram* program = hub->m_program;
    VLayerFader* fader = Fader();
    for (UINT i = 0; i < program->m_layerCount; ++i) {
        WORD result = 0;
        switch (kind) {
            case KEY_RANGES: {
                BYTE low, high;
                KeyRange()->GetBar(static_cast<int>(i), &low, &high);
                result = program->SetLayerField(i, LAYER_LOW_KEY, low);
                // The high end is written only if the low end was accepted.
                if (!result) result = program->SetLayerField(i, LAYER_HIGH_KEY, high);
                break;
            }
            case VELOCITY_RANGES: {
                BYTE low, high;
                VelRange()->GetBar(static_cast<int>(i), &low, &high);
                result = program->SetLayerField(i, LAYER_LOW_VELOCITY, low);
                if (!result) result = program->SetLayerField(i, LAYER_HIGH_VELOCITY, high);
                break;
            }
            case VOLUMES: {
                // Only a volume the user moved is written: the fader holds -64..64 of what
                // the layer may hold -128..127.
                if (i >= 32) break;
                int volume = fader->GetLayerVolume(i);
                if (volume == m_shownVolume[i]) break;
                // The remembered value moves on before the write, so a refused volume is reported
                // once and not again at each later fader message.
                m_shownVolume[i] = volume;
                result = program->SetAmpField(i, AMP_COARSE, volume);
                break;
            }
            case PANS: {
                // The remembered values cover 32 layers, so nothing beyond them is compared or
                // written.
                if (i >= 32) break;
                int pan = fader->GetLayerPan(i);
                if (pan == m_shownPan[i]) break;
                m_shownPan[i] = pan;
                result = program->SetLayerField(i, LAYER_PAN, pan);
                break;
            }
        }
        if (result) hub->ShowResultError(result);
    }
}

// Moves the selection in the three controls only; callers update m_selectedLayer and the hub
// themselves.
void CZelPatchPage::SelectEverywhere(int layer, BOOL repaint) {
    KeyRange()->SelectBar(layer, repaint);
    VelRange()->SelectBar(layer, repaint);
    Fader()->SelectLayer(layer, repaint);
}

// Takes over a selection the user made in one control. That control, `from`, already shows it and
// is skipped; the other two and the hub follow.
void CZelPatchPage::SyncSelection(int layer, CWnd* from) {
    m_selectedLayer = layer;
    if (from != KeyRange()) KeyRange()->SelectBar(layer, TRUE);
    if (from != VelRange()) VelRange()->SelectBar(layer, TRUE);
    if (from != Fader()) Fader()->SelectLayer(layer, TRUE);
    CZelEditDlg* hub = Hub();
    hub->m_currentLayer = layer;
    hub->m_layerReload = 1;
    hub->UpdateStatusLine();
}

void CZelPatchPage::CopyLayer(int source, int target) {
    CZelEditDlg* hub = Hub();
    CZelProgram* program = hub->m_program;
    int count = program->m_layerCount;
    if (source == target || source < 0 || source >= count) return;
    // A target past the last layer appends one. With 3 layers, a drop on position 7 raises the
    // count to 4 and copies to index 3, so no gap arises.
    if (target >= count) {
        WORD result = program->SetLayerCount(static_cast<UINT>(count + 1));
        // The count is checked as well as the result. If the layer was not added, the selection
        // returns to the source and nothing is copied.
        if (result || program->m_layerCount != count + 1) {
            if (result) hub->ShowResultError(result);
            SelectEverywhere(source, TRUE);
            return;
        }
        target = count;
    }
    // Both layers are looked up after the count change, so no pointer from the shorter program is
    // used.
    program->Layer(static_cast<UINT>(target))->CopyFrom(*program->Layer(static_cast<UINT>(source)));
    WORD result = program->Rewrite();
    if (result) hub->ShowResultError(result);
    SelectEverywhere(target, TRUE);
    m_selectedLayer = target;
    hub->m_currentLayer = target;
    hub->m_layerReload = 1;
    Refresh();
    hub->UpdateStatusLine();
}

void CZelPatchPage::DeleteLayer(int layer) {
    CZelEditDlg* hub = Hub();
    CZelProgram* program = hub->m_program;
    // The only layer left cannot be deleted this way, though the count field accepts 0.
    if (program->m_layerCount <= 1) return;
    // This is worked out before the deletion changes the count.
    bool wasLast = layer == program->m_layerCount - 1;
    WORD result = program->DeleteLayer(static_cast<UINT>(layer));
    if (result) hub->ShowResultError(result);
    if (wasLast) {
        m_selectedLayer = layer - 1;
        SelectEverywhere(m_selectedLayer, TRUE);
    }
    hub->m_currentLayer = m_selectedLayer;
    hub->m_layerReload = 1;
    Refresh();
    hub->UpdateStatusLine();
}

// Sets the program's layer count if it differs from the one shown. Refresh runs in either case, so
// the field ends up with the count the program really has.
void CZelPatchPage::ApplyLayerCount(int count) {
    CZelEditDlg* hub = Hub();
    if (!m_ready || !hub) return;
    if (count != m_layerCountShown) {
        WORD result = hub->m_program->SetLayerCount(static_cast<UINT>(count));
        if (result) hub->ShowResultError(result);
        if (m_selectedLayer >= count) {
            // A selection beyond the new end moves to the last layer: with layer 5 selected and a
            // count of 4 it becomes 3. With no layers it becomes 0.
            m_selectedLayer = count > 0 ? count - 1 : 0;
            SelectEverywhere(m_selectedLayer, TRUE);
            hub->m_currentLayer = m_selectedLayer;
            hub->m_layerReload = 1;
        }
    }
    Refresh();
}

void CZelPatchPage::OnLayersChanged() {
    // Typing only edits the field; the count is applied when it is complete.
}

void CZelPatchPage::ApplyTypedLayerCount() {
    // The modified mark tells typing from a mere visit to the field, since this runs at each focus
    // loss.
    if (!m_ready || m_settingCount || !m_layersEdit || !m_layersEdit->GetModify()) return;
    // The mark is cleared first, so a focus loss while the count is being applied does not apply
    // it twice.
    m_layersEdit->SetModify(FALSE);
    char text[11] = {};
    GetDlgItemText(IDC_LAYERS_EDIT, text, sizeof text);
    if (text[0] == '\0') {
        // An empty field is no count: the field shows the program's count again.
        ShowLayerCount(m_layerCountShown);
        return;
    }
    // The buffer takes ten characters, and 9999999999 does not fit an int, so the text is read as
    // 64 bits and limited before narrowing. A typed 40 becomes 32 and is shown as such.
    long long value = atoll(text);
    int count = static_cast<int>(std::clamp<long long>(value, 0, 32));
    if (count != value) ShowLayerCount(count);
    SendDlgItemMessage(IDC_LAYERS_SPIN, UDM_SETPOS32, 0, count);
    ApplyLayerCount(count);
}

// The arrows of the Layers field step the count at once.
void CZelPatchPage::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    // The up-down control reports each new position with SB_THUMBPOSITION; the end-of-scroll
    // message that follows goes to the base class, so a step is not applied again.
    if (bar && bar->m_hWnd == ::GetDlgItem(m_hWnd, IDC_LAYERS_SPIN) && code == SB_THUMBPOSITION) {
        // The arrows win over unfinished typing, which the next focus loss would otherwise apply.
        if (m_layersEdit) m_layersEdit->SetModify(FALSE);
        int count = static_cast<int>(SendDlgItemMessage(IDC_LAYERS_SPIN, UDM_GETPOS32, 0, 0));
        ApplyLayerCount(std::clamp(count, 0, 32));
        return;
    }
    CZelPropertyPage::OnVScroll(code, pos, bar);
}

void CZelPatchPage::OnShowKeyboard() {
    // Clicking the button of the view already shown changes nothing.
    if (m_view == 1) {
        GetDlgItem(IDC_VELRANGE)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_KEYRANGE)->ShowWindow(SW_SHOW);
    }
    m_view = 0;
}

void CZelPatchPage::OnShowVelocity() {
    if (m_view == 0) {
        GetDlgItem(IDC_KEYRANGE)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_VELRANGE)->ShowWindow(SW_SHOW);
    }
    m_view = 1;
}

// Handles the notifications of the three custom controls. Menu and accelerator commands have no
// sender window and skip this part. Everything is passed on to the base class at the end, which
// the message map's button and edit entries depend on.
BOOL CZelPatchPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    WORD code = HIWORD(wParam), low = LOWORD(wParam);
    HWND from = reinterpret_cast<HWND>(lParam);
    VKeyRange* keys = KeyRange();
    VVelRange* velocities = VelRange();
    VLayerFader* fader = Fader();
    if (keys && velocities && fader && from) {
        // The fader's drop, menu and drag-out codes carry data where the id would be: they
        // are known by code and sender.
        if (from == fader->m_hWnd) {
            switch (code) {
                case LFN_VOLUMECHANGED:
                    ApplyValues(VOLUMES);
                    break;
                case LFN_PANCHANGED:
                    ApplyValues(PANS);
                    break;
                case LFN_SELCHANGED:
                    SyncSelection(fader->GetSelectedLayer(), fader);
                    break;
                case LFN_LAYERDROPPED:
                    // The low word packs the source layer in its high byte and the target in its
                    // low byte: 0x0205 copies layer 2 to 5.
                    CopyLayer(low >> 8, low & 0xFF);
                    break;
                case LFN_CONTEXTMENU:
                    // Only the layer is remembered here; no command is carried out yet.
                    m_contextLayer = low;
                    break;
                case LFN_LAYERDRAGGEDOUT:
                    DeleteLayer(low);
                    break;
                default:
                    break;
            }
        } else if (from == keys->m_hWnd && low == IDC_KEYRANGE) {
            if (code == VKRN_RANGECHANGED) ApplyValues(KEY_RANGES);
            if (code == VKRN_SELCHANGED) SyncSelection(keys->GetSelectedBar(), keys);
        } else if (from == velocities->m_hWnd && low == IDC_VELRANGE) {
            if (code == VVRN_RANGECHANGED) ApplyValues(VELOCITY_RANGES);
            if (code == VVRN_SELCHANGED) SyncSelection(velocities->GetSelectedBar(), velocities);
        }
    }
    return CZelPropertyPage::OnCommand(wParam, lParam);
}
