// The hardware page of one card: drop-down lists of the card's resources in a fixed order,
// the board information, and the daughterboard's volume message.
#include "resource.h"
#include "sheet.h"
#include "volume.h"

namespace {

// A selection index from the drop-down list is used directly as an index into these arrays, so the
// order on screen must equal the order here.
struct Entry {
    const char16_t* text;
    DWORD value;
};

// One list: its entries in order of insertion and the index shown for a value it lacks.
struct List {
    int id;
    const Entry* entries;
    int count;
    int fallback;
};

// The positions carry meaning: OnInitDialog and OnOK take 0 for CardTypeZel and 1 for
// CardTypeKetral, without looking at the values.
constexpr Entry kCardTypes[] = {{u"Tessivox Zelvanor", 1}, {u"Tessivox Ketral", 2}};
constexpr Entry kControlPorts[] = {{u"250", 0x250}, {u"260 (Default)", 0x260}, {u"270", 0x270}};
constexpr Entry kDspPorts[] = {{u"140", 0x140},           {u"150", 0x150}, {u"160", 0x160},
                               {u"210", 0x210},           {u"230", 0x230}, {u"280", 0x280},
                               {u"290 (Default)", 0x290}, {u"3E0", 0x3E0}};
constexpr Entry kDspIrqs[] = {{u"5", 5},   {u"7", 7},  {u"9", 9}, {u"10 (Default)", 10},
                              {u"11", 11}, {u"12", 12}};
constexpr Entry kMemories[] = {{u"C800", 0xC8000},
                               {u"D000 (Default)", 0xD0000},
                               {u"D800 ", 0xD8000},
                               {u"E000", 0xE0000},
                               {u"E800", 0xE8000}};
// Here the position itself is the stored VolumeType, so entries must not be reordered. Position 6,
// "Other", is the one whose message can be edited and is kept in the registry.
constexpr Entry kDaughterboards[] = {{u"(No Daughterboard)", 0},
                                     {u"Universal Master Vol", 1},
                                     {u"Velmar DB50", 2},
                                     {u"Orvane SD-10/15", 3},
                                     {u"Dremmark Nesk", 4},
                                     {u"Brightwell WaveCrafter", 5},
                                     {u"Other", 6}};
constexpr Entry kSynthPorts[] = {
    {u"300", 0x300}, {u"310", 0x310}, {u"320", 0x320}, {u"330 (Default)", 0x330}};
constexpr Entry kSynthIrqs[] = {
    {u"5", 5}, {u"7 (Default)", 7}, {u"9", 9}, {u"10", 10}, {u"12", 12}};
constexpr Entry kNone[] = {{u"(None)", 0}};

// The count must match the array, and the fallback is the position of the entry marked
// "(Default)": 6 in the list of DSP ports is 290. A new entry means changing both, and the count
// passed to Fill as well.
constexpr List kControlPortList{IDC_CONTROL_PORT, kControlPorts, 3, 1};
constexpr List kDspPortList{IDC_DSP_PORT, kDspPorts, 8, 6};
constexpr List kDspIrqList{IDC_DSP_IRQ, kDspIrqs, 6, 3};
constexpr List kMemoryList{IDC_SHARED_MEMORY, kMemories, 5, 1};
constexpr List kSynthPortList{IDC_SYNTH_PORT, kSynthPorts, 4, 3};
constexpr List kSynthIrqList{IDC_SYNTH_IRQ, kSynthIrqs, 5, 1};

// Clears the list before filling it, as the synthesizer lists are filled again on a change of card
// type. That also drops the selection, so the caller must set it again through UpdateData.
void Fill(CWnd* page, int id, const Entry* entries, int count) {
    HWND combo = ::GetDlgItem(page->m_hWnd, id);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i) {
        LRESULT at =
            ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i].text));
        ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), entries[i].value);
    }
}

// The index of a record value; the shared memory also takes the segment form of an address.
int IndexOf(const List& list, DWORD value) {
    // A stored memory address of 0xD000 matches 0xD0000 after the shift and gives index 1. A value
    // missing from its list shows the fallback, and OnOK then stores that entry: a DSP port of
    // 0x220 becomes 0x290.
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].value == value ||
            (list.id == IDC_SHARED_MEMORY && list.entries[i].value == value << 4))
            return i;
    return list.fallback;
}

// The value of a selection; a selection outside the list keeps the old value.
void TakeValue(const List& list, int selection, DWORD& value) {
    if (selection >= 0 && selection < list.count) value = list.entries[selection].value;
}

void Enable(CWnd* page, int id, bool on) {
    ::EnableWindow(::GetDlgItem(page->m_hWnd, id), on);
}

}  // namespace

BEGIN_MESSAGE_MAP(CHardwarePage, CPropertyPage)
ON_CBN_SELCHANGE(IDC_CARD_TYPE, OnCardTypeChange)
ON_CBN_SELCHANGE(IDC_CONTROL_PORT, OnControlPortChange)
ON_CBN_SELCHANGE(IDC_DSP_PORT, OnDspPortChange)
ON_CBN_SELCHANGE(IDC_DSP_IRQ, OnDspIrqChange)
ON_CBN_SELCHANGE(IDC_SHARED_MEMORY, OnMemoryChange)
ON_CBN_SELCHANGE(IDC_DAUGHTERBOARD, OnDaughterboardChange)
ON_CBN_SELCHANGE(IDC_SYNTH_PORT, OnSynthPortChange)
ON_CBN_SELCHANGE(IDC_SYNTH_IRQ, OnSynthIrqChange)
ON_BN_CLICKED(IDC_EDIT_VOLUME, OnEditVolume)
END_MESSAGE_MAP()

CHardwarePage::CHardwarePage(CardRecord& record, DWORD cardIndex)
    : CPropertyPage("Hardware Settings", IDS_CARD_CAPTION + cardIndex),
      Record(record),
      CardIndex(cardIndex) {}

// Moves list positions between controls and members; the record itself is not touched until OnOK.
// The lists must be filled before positions are sent to them.
void CHardwarePage::DoDataExchange(CDataExchange* pDX) {
    DDX_CBIndex(pDX, IDC_CARD_TYPE, cardType_);
    DDX_CBIndex(pDX, IDC_CONTROL_PORT, controlPort_);
    DDX_CBIndex(pDX, IDC_DSP_PORT, dspPort_);
    DDX_CBIndex(pDX, IDC_DSP_IRQ, dspIrq_);
    DDX_CBIndex(pDX, IDC_SHARED_MEMORY, memory_);
    DDX_CBIndex(pDX, IDC_DAUGHTERBOARD, daughterboard_);
    DDX_CBIndex(pDX, IDC_SYNTH_PORT, synthPort_);
    DDX_CBIndex(pDX, IDC_SYNTH_IRQ, synthIrq_);
    DDX_Text(pDX, IDC_CARD_INFO, cardInfo_);
}

// The lists and members are prepared before the base class is called, because its OnInitDialog
// sends the members to the controls. Called first, it would set selections in empty lists.
BOOL CHardwarePage::OnInitDialog() {
    Fill(this, IDC_CARD_TYPE, kCardTypes, 2);
    cardType_ = (Record.Type & CardTypeZel) ? 0 : 1;
    digitalIn_ = Record.Type & CardTypeDigitalIn;

    static const char16_t* const kRevisions[] = {u"I ", u"F ", u"G ", u"H ", u"E ", u"C ", u"D "};
    CStringW info = digitalIn_ ? u"Digital i/o installed\nBoard Rev " : u"Board Rev. ";
    // The low three bits give the revision and the next nibble but one bit up, bits 4 to 7, the
    // ROM version: 0x21 shows "F" and "1.30". Revision 7 has no entry in the array and shows a
    // range that depends on the model.
    DWORD revision = Record.BoardInfo & 7;
    if (revision < 7)
        info += kRevisions[revision];
    else
        info += (Record.Type & CardTypeZel) ? u"A-E " : u"A-B ";
    info += u"\nROM ver. ";
    switch ((Record.BoardInfo >> 4) & 0xF) {
        case 0:
            info += u"Undefined";
            break;
        case 1:
            info += u"1.18";
            break;
        case 2:
            info += u"1.30";
            break;
        case 3:
            info += u"1.40";
            break;
        case 15:
            info += u"1.15";
            break;
        default:
            info += u"4.00";
            break;
    }
    cardInfo_ = info;

    Fill(this, IDC_CONTROL_PORT, kControlPorts, 3);
    Fill(this, IDC_DSP_PORT, kDspPorts, 8);
    Fill(this, IDC_DSP_IRQ, kDspIrqs, 6);
    Fill(this, IDC_SHARED_MEMORY, kMemories, 5);
    controlPort_ = IndexOf(kControlPortList, Record.PnpPort);
    dspPort_ = IndexOf(kDspPortList, Record.Port);
    dspIrq_ = IndexOf(kDspIrqList, Record.Interrupt);
    memory_ = IndexOf(kMemoryList, Record.BusAddress);
    daughterboard_ = static_cast<int>(Record.VolumeType);
    Fill(this, IDC_DAUGHTERBOARD, kDaughterboards, 7);
    Enable(this, IDC_DAUGHTERBOARD, true);
    Enable(this, IDC_DAUGHTERBOARD_LABEL, true);
    Enable(this, IDC_EDIT_VOLUME, daughterboard_ == 6);

    // The stored port and interrupt are shown here, not the defaults.
    FillSynthLists(cardType_, false);
    return CPropertyPage::OnInitDialog();  // shows the selections
}

// The synthesizer lists of a card type: the first model's ports and interrupts, the second
// model's single "(None)".
void CHardwarePage::FillSynthLists(int cardType, bool selectDefaults) {
    bool zel = cardType == 0;
    if (zel) {
        Fill(this, IDC_SYNTH_PORT, kSynthPorts, 4);
        Fill(this, IDC_SYNTH_IRQ, kSynthIrqs, 5);
        // After a change of card type the old positions belong to another list, so the defaults
        // 330 and 7 are selected instead of the record's values.
        synthPort_ = selectDefaults ? 3 : IndexOf(kSynthPortList, Record.MpuPort);
        synthIrq_ = selectDefaults ? 1 : IndexOf(kSynthIrqList, Record.MpuIrq);
    } else {
        Fill(this, IDC_SYNTH_PORT, kNone, 1);
        Fill(this, IDC_SYNTH_IRQ, kNone, 1);
        synthPort_ = synthIrq_ = 0;
    }
    for (int id : {IDC_SYNTH_PORT, IDC_SYNTH_IRQ, IDC_SYNTH_PORT_LABEL, IDC_SYNTH_IRQ_LABEL})
        Enable(this, id, zel);
}

// Takes the selections from the lists; a changed selection marks a configured card changed.
void CHardwarePage::TakeSelection(int CHardwarePage::*selection) {
    // Remembered first, because UpdateData overwrites all the selection members. The flag is not
    // taken back when the user returns to the former entry, and a new card does not get it.
    int before = this->*selection;
    UpdateData(TRUE);
    if (this->*selection != before && (Record.Flags & CARD_CONFIGURED))
        Record.Flags |= CARD_CHANGED;
}

void CHardwarePage::OnCardTypeChange() {
    TakeSelection(&CHardwarePage::cardType_);
    // The type must be taken before this call, which chooses the lists by it. The refill empties
    // both controls, so UpdateData(FALSE) has to follow to show the new selections.
    FillSynthLists(cardType_, true);
    UpdateData(FALSE);
}

void CHardwarePage::OnControlPortChange() {
    TakeSelection(&CHardwarePage::controlPort_);
}
void CHardwarePage::OnDspPortChange() {
    TakeSelection(&CHardwarePage::dspPort_);
}
void CHardwarePage::OnDspIrqChange() {
    TakeSelection(&CHardwarePage::dspIrq_);
}
void CHardwarePage::OnMemoryChange() {
    TakeSelection(&CHardwarePage::memory_);
}
void CHardwarePage::OnSynthPortChange() {
    TakeSelection(&CHardwarePage::synthPort_);
}
void CHardwarePage::OnSynthIrqChange() {
    TakeSelection(&CHardwarePage::synthIrq_);
}

void CHardwarePage::OnDaughterboardChange() {
    TakeSelection(&CHardwarePage::daughterboard_);
    Enable(this, IDC_EDIT_VOLUME, daughterboard_ == 6);
}

void CHardwarePage::OnOK() {
    UpdateData(TRUE);
    // Type is built anew, so the digital input bit kept since OnInitDialog must be added back. The
    // daughterboard bit is dropped here and returns below only when a daughterboard is selected.
    Record.Type = (cardType_ == 1 ? CardTypeKetral : CardTypeZel) | digitalIn_;
    TakeValue(kControlPortList, controlPort_, Record.PnpPort);
    TakeValue(kDspPortList, dspPort_, Record.Port);
    TakeValue(kDspIrqList, dspIrq_, Record.Interrupt);
    TakeValue(kMemoryList, memory_, Record.BusAddress);
    if (daughterboard_ != 0) Record.Type |= CardTypeDaughterboard;
    if (daughterboard_ >= 0 && daughterboard_ <= 6)
        Record.VolumeType = static_cast<DWORD>(daughterboard_);
    // The second model has only "(None)" in these lists, so the record keeps its former
    // synthesizer port and interrupt.
    if (cardType_ == 0) {
        TakeValue(kSynthPortList, synthPort_, Record.MpuPort);
        TakeValue(kSynthIrqList, synthIrq_, Record.MpuIrq);
    }
}

void CHardwarePage::OnHelpRequest() {
    TheConfigApp().ShowHelp(::GetParent(m_hWnd), HELP_CONTEXT, HELP_CONTEXT_HARDWARE);
}

// Asks for the message until the user cancels or types a valid one; an invalid one is
// explained and the dialog opens again with the stored message.
void CHardwarePage::OnEditVolume() {
    for (;;) {
        VolumeMessageDialog dialog(this);
        dialog.Text = FormatVolumeMessage(Record.Volume).c_str();
        if (dialog.DoModal() != IDOK) return;
        // Parsing goes into a cleared buffer, so a rejected text leaves the record alone. The
        // whole array is copied without its length, and a shorter message is therefore followed by
        // zeros in place of old bytes.
        BYTE bytes[SOUND_MIDI_VOLUME_MAX] = {};
        size_t length = 0;
        VolumeParse parsed = ParseVolumeMessage(dialog.Text.GetString(), bytes, &length);
        if (parsed == VolumeParse::Invalid) {
            ShowConfigError(CONFIG_ERROR_VOLUME, this);
            continue;
        }
        // Empty text is no way out: the dialog opens again without an explanation, and only Cancel
        // leaves without a message.
        if (parsed == VolumeParse::Empty) continue;
        memcpy(Record.Volume, bytes, sizeof Record.Volume);
        // Any accepted message marks a configured card changed, even one equal to the stored
        // bytes.
        if (Record.Flags & CARD_CONFIGURED) Record.Flags |= CARD_CHANGED;
        return;
    }
}
