/*
 * Brings WAV files into the bank on show as sample headers and keymap elements, sends files again
 * when they change on disk, makes aliases and runs the dialogs that pick samples and slots. The
 * page commands ask TheShownBank() whether the scratch bank or the synthesizer is meant, and
 * branch on that for their library calls. Adding a file makes a header per channel, then a keymap
 * element and list row for it, and only then sends the sound data, because SendWav needs the ids
 * of headers that already exist. The main dialog's m_sampleHdr is one shared working object that
 * the commands load or create into, so whatever is needed from it must be read before its next
 * use.
 */
#include "samplefiles.h"

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <shellapi.h>

#include <algorithm>

#include "helpers.h"
#include "keymap.h"
#include "keymappage.h"
#include "keymappagerc.h"
#include "keyrange.h"
#include "samplehdr.h"
#include "settings.h"
#include "wavinfo.h"
#include "zeleditrc.h"

namespace {

CZelEditDlg* Hub() {
    return ZelEditApp()->m_mainDialog;
}

// The bank's sample names in ascending id order; false when they could not be read into memory.
bool SampleNames(BOOL inScratch, DWORD scratchBank, DWORD synth, std::vector<NameAndId>& out) {
    // Cleared first, so a caller that goes on after false finds an empty vector and not the
    // entries of an earlier call.
    out.clear();
    DWORD count = inScratch ? ZelcomGetNumberOfSamplesInScratchBank(scratchBank)
                            : ZelcomGetNumberOfSamplesInSynth(synth);
    // An empty bank counts as success: callers get true with no names, and no zero-sized block is
    // asked for.
    if (count == 0) return true;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count * sizeof(NameAndId));
    if (!block) return false;
    auto* list = static_cast<NameAndId*>(GlobalLock(block));
    if (!list) {
        GlobalFree(block);
        return false;
    }
    if (inScratch)
        ZelcomGetSampleNamesAndIDsInScratchBank(scratchBank, list);
    else
        ZelcomGetSampleNamesAndIDsInSynth(synth, list);
    // The entries are copied out while the block is still locked; list must not be used after the
    // unlock below.
    out.assign(list, list + count);
    GlobalUnlock(block);
    GlobalFree(block);
    return true;
}

CStringA NameOf(const NameAndId& entry) {
    // One byte more than a 16-character name, all zero, so that a name filling its whole field
    // still ends in a terminator.
    char name[17] = {};
    memcpy(name, entry.Name, sizeof entry.Name);
    return name;
}

// "id - name" for every slot below the limit, "<EMPTY>" for free ones; *firstFree is the first
// free slot after slot 0, 0 when none is free.
std::vector<CStringA> SlotEntries(const std::vector<NameAndId>& names, UINT limit, int* firstFree) {
    std::vector<CStringA> entries;
    CStringA empty = EditorText(IDS_EMPTY);
    *firstFree = -1;
    // names is in ascending id order, so one index moving forward serves the whole loop and no
    // slot needs a search. With ids 0 and 3 and a limit of 5, slots 0 and 3 get names, slots 1, 2
    // and 4 read as empty, and *firstFree becomes 1.
    size_t next = 0;
    for (UINT id = 0; id < limit; ++id) {
        while (next < names.size() && names[next].Id < id) ++next;
        CStringA entry;
        if (next < names.size() && names[next].Id == id) {
            entry.Format("%u - %s", id, static_cast<LPCSTR>(NameOf(names[next])));
        } else {
            entry.Format("%u - %s", id, static_cast<LPCSTR>(empty));
            // Slot 0 is shown as empty when it is free but is not proposed; -1 marks that nothing
            // has been found yet.
            if (id > 0 && *firstFree < 0) *firstFree = static_cast<int>(id);
        }
        entries.push_back(entry);
    }
    // Callers use the result directly as a list selection, so the -1 marker must not leave this
    // function.
    if (*firstFree < 0) *firstFree = 0;
    return entries;
}

// The default icon value MB_OK is zero, which gives a plain box with an OK button and no icon.
void ErrorBox(CWnd* owner, const CStringA& text, UINT icon = MB_OK) {
    owner->MessageBox(text, EditorText(IDS_ERROR_CAPTION), icon);
}

// Every slot of the bank is taken: asks whether to overwrite a header and which one.
int ChooseSlotToOverwrite(UINT limit) {
    CStringA format = EditorText(IDS_ONLY_N_SAMPLES);
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the system reads pointer-sized values from an array and
    // not a real va_list, hence the DWORD_PTR element and the cast below.
    DWORD_PTR args[] = {limit};
    char question[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format.GetString(),
                   0, 0, question, sizeof question, reinterpret_cast<va_list*>(args));
    CWnd* owner = AfxGetMainWnd();
    HWND window = owner ? owner->m_hWnd : nullptr;
    // Declining here and cancelling the slot dialog both give -1; any other result is the chosen
    // list position, which is the slot id because the list has a line for every slot from 0.
    if (::MessageBoxA(window, question, AfxGetAppName(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return -1;
    CZelSampleSlotDlg dialog(owner, 1);
    if (dialog.DoModal() != IDOK) return -1;
    return dialog.m_first;
}

// The comma expression exists for its side effect: initialising this constant stores the function
// in CZelSampleHdr's static pointer, so no start-up code has to call anything here. Removing the
// seemingly idle constant would leave the pointer unset by this code.
const bool g_slotChooserSet =
    (CZelSampleHdr::s_chooseSlotToOverwrite = ChooseSlotToOverwrite, true);

// The modification time of a file, read without opening it: a file that does not open is
// still passed over, as its WAV header cannot be read.
bool FileTime(LPCSTR path, time_t* time) {
    CFileStatus status;
    // A null or empty path is turned away before GetStatus; on false, *time keeps the value the
    // caller gave it.
    if (!path || !*path || !CFile::GetStatus(path, status)) return false;
    *time = status.m_mtime.GetTime();
    return true;
}

}  // namespace

// "C:\Snd\Kick.wav" gives "Kick.wav" for a mono file, and "Kick.wavL" and "Kick.wavR" for the two
// channels of a stereo one. The length test comes before the channel letter is added, so a
// 14-character name is kept whole and grows to 15. RefreshWaves later looks at that last letter to
// decide which side a header belongs to.
CStringA SampleHeaderName(LPCSTR path, int channels, int channel) {
    const char* slash = strrchr(path, '\\');
    CStringA name = slash ? slash + 1 : path;
    if (name.GetLength() >= 15) {
        char shortName[MAX_PATH] = {};
        ShortFileName(path, shortName, sizeof shortName);
        name = shortName;
    }
    if (channels >= 2) name += channel == 0 ? "L" : "R";
    return name;
}

bool LaunchProgram(HWND owner, LPCSTR program, LPCSTR parameters, LPCSTR folder, int show,
                   DWORD* code) {
    HINSTANCE result = ShellExecuteA(owner, "open", program, parameters, folder, show);
    // ShellExecute returns a number dressed as an HINSTANCE: above 32 means the program was
    // started, anything else is an error code. It is stored in *code in both cases.
    DWORD value = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(result));
    if (code) *code = value;
    return value > 32;
}

CStringA SystemErrorText(DWORD code) {
    LPSTR buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text itself and writes its
    // address through the pointer argument, which is why the address of buffer is passed under a
    // cast. The text is copied into the CStringA before LocalFree releases it.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM,
                                  nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    CStringA text;
    if (length && buffer) text = buffer;
    if (buffer) LocalFree(buffer);
    return text;
}

// ---- Page commands -----------------------------------------------------------------------------

DWORD CZelKeymapPage::SendWav(LPCSTR path, DWORD rootKey, DWORD loop, DWORD left, DWORD right) {
    // left and right are the header ids that receive the two channels; callers pass 0xFFFFFFFF for
    // a side that has no header. The status line is updated whether or not the transfer worked,
    // and the result goes back to the caller, who has to report it.
    ShownBank bank = TheShownBank();
    DWORD result = bank.inScratch
                       ? ZelcomSendWAVToSampleSlotInScratchBank(bank.scratchBank, path, rootKey,
                                                                loop, left, right)
                       : ZelcomSendWAVToSampleSlot(bank.synth, path, rootKey, loop, left, right);
    Hub()->UpdateStatusLine();
    return result;
}

// Adds the chosen files from row `position` on, or at the end of the list when it is negative. A
// file that is not a readable PCM WAV is reported and passed over, while a header or download that
// fails ends the whole batch. Files finished before that stay in the keymap.
void CZelKeymapPage::AddFromDisk(int position) {
    CFileDialog dialog(
        TRUE, "wav", nullptr,
        OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_SHOWHELP,
        "Wave File (*.wav)|*.wav||", this);
    CStringA folder;
    // lpstrInitialDir only points into folder's buffer, so folder has to stay alive and unchanged
    // until DoModal returns.
    if (GetWaveDir(folder)) dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != IDOK) return;
    std::vector<CStringA> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos;)
        paths.push_back(CStringA(dialog.GetNextPathName(pos)));

    // Must come before hub->m_keymap is read below, since the elements are inserted through that
    // pointer.
    EnsureKeymap();
    CZelEditDlg* hub = Hub();
    ShownBank bank = TheShownBank();
    CZelKeymap* keymap = hub->m_keymap;
    int idx = position < 0 ? m_list.GetItemCount() : std::min(position, m_list.GetItemCount());
    int first = idx;
    bool loadedOne = false;
    int firstRoot = -1;
    {
        // m_responsive is held at 0 while rows are added and its former value is put back after
        // the loop. The failure paths use break and not return, so that the restoring line is
        // still reached.
        int saved = m_responsive;
        m_responsive = 0;
        for (const CStringA& path : paths) {
            VWaveFileInfo info(path);
            if (info.m_status != WAVINFO_OK) {
                ErrorBox(this, path + "\n\n" + EditorText(IDS_WAV_NOT_WAV));
                continue;
            }
            if (info.FormatTag() != WAVE_FORMAT_PCM) {
                ErrorBox(this, path + "\n\n" + EditorText(IDS_WAV_NOT_PCM));
                continue;
            }
            int channels = info.Channels();
            DWORD slots[2] = {0xFFFFFFFF, 0xFFFFFFFF};
            // Remembers where this file's elements begin; idx - start is the number to take back
            // if the file fails halfway.
            int start = idx;
            bool made = true;
            // At most two headers are made: a file with more channels still gets only a left and a
            // right one.
            for (int c = 0; c < std::min(channels, 2); ++c) {
                WORD written = 0;
                if (!hub->m_sampleHdr->CreateSampleHdr(bank.inScratch, bank.scratchBank, bank.synth,
                                                       SampleHeaderName(path, channels, c),
                                                       0xFFFFFFFF, &written)) {
                    // A failure that leaves written at zero carries no error code, so it ends the
                    // batch without a box.
                    if (written != 0) hub->ShowResultError(written);
                    made = false;
                    break;
                }
                // The header was asked for with 0xFFFFFFFF instead of a particular id, so the id
                // it really received is read back from the shared header object, before the next
                // channel reuses that object.
                WORD id = hub->m_sampleHdr->m_header.Id;
                slots[c] = id;
                WORD result = keymap->InsertElement(static_cast<UINT>(idx), GetRAMAmpAdjust(), id);
                if (result != 0) hub->ShowResultError(result);
                AddRow(idx, id, path);
                ++idx;
            }
            // Removal is repeated at the same index, start, because the following elements move up
            // after each one. The loop also ends when RemoveElement reports false, so a refusal
            // cannot make it spin.
            if (!made) {
                // What was made for this file goes again, as after a failed download.
                while (idx > start && RemoveElement(start)) --idx;
                break;
            }
            int root = info.UnityNote();
            // A root key outside 1 to 126 is replaced by the middle of the key range of the
            // element inserted last. A range of 36 to 47 gives (36 + 47) / 2 = 41, rounded down.
            if (root < 1 || root > 126) {
                int last = idx - 1;
                root = (keymap->GetElementLowKey(static_cast<UINT>(last)) +
                        keymap->m_elements[last].HighKey) /
                       2;
            }
            if (firstRoot < 0) firstRoot = root;
            DWORD result =
                SendWav(path, static_cast<DWORD>(root), info.HasLoop() ? 1 : 0, slots[0], slots[1]);
            if (result != 0) {
                hub->ShowResultError(result);
                while (idx > start && RemoveElement(start)) --idx;
                break;
            }
            UpdateGauges();
            // The folder is remembered once per batch, and only after a file really arrived, so a
            // batch that fails completely leaves the stored folder alone.
            if (!loadedOne) {
                loadedOne = true;
                int slash = path.ReverseFind('\\');
                SetWaveDir(slash >= 0 ? path.Left(slash) : path);
            }
        }
        m_responsive = saved;
    }
    // The keyboard is scrolled so that the first file's root key lies in the middle of the view.
    VKeyRange* keys = KeyRange();
    if (firstRoot >= 0 && keys) {
        int firstKey = 0, lastKey = 0;
        keys->GetVisibleKeys(&firstKey, &lastKey);
        // Half the visible span is taken off the root and the result is cut to whole octaves. With
        // keys 36 to 84 in view and root 60 this is (60 - 24) / 12 = 3. A low root such as 10
        // gives a negative number, which is raised to 0 before the cast to UINT.
        int octave = std::max(0, (firstRoot - (lastKey - firstKey) / 2) / 12);
        keys->SetFirstOctave(static_cast<UINT>(octave), TRUE);
    }
    // If nothing was added at the end of the list, first equals the row count, so the last row is
    // selected instead; with an empty list the argument is -1.
    SelectRow(std::min(first, m_list.GetItemCount() - 1));
    SelectionUpdate();
}

// Goes through the rows and sends again each external sample whose file has a newer modification
// time than the one in its row. A row without a recorded time counts as changed. With force the
// times are neither compared nor stored, and every readable file is sent.
void CZelKeymapPage::RefreshWaves(bool force) {
    CZelEditDlg* hub = Hub();
    ShownBank bank = TheShownBank();
    CZelSampleHdr* hdr = hub->m_sampleHdr;
    bool sent = false;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        ElementRow* record = Row(row);
        if (!record) continue;
        // Overwrites the main dialog's shared header on every row, so after this call it describes
        // the last row loaded and not the selected one.
        hdr->Load(bank.inScratch, bank.scratchBank, bank.synth, record->sampleId);
        if (!hdr->IsExternal()) continue;
        char file[MAX_PATH + 1] = {};
        hdr->GetSampleFileName(file, MAX_PATH);
        time_t changed = 0;
        if (!force &&
            (!FileTime(file, &changed) || (record->hasTime && changed <= record->fileTime)))
            continue;
        // The new time is kept only once the file went through, so a failure is tried again.
        DWORD result = 0;
        VWaveFileInfo info(file);
        if (info.m_status != WAVINFO_OK) continue;
        char name[17] = {};
        hdr->GetName(name, 16);
        size_t length = strlen(name);
        char last =
            length ? static_cast<char>(toupper(static_cast<unsigned char>(name[length - 1]))) : 0;
        DWORD id = record->sampleId;
        // One row stands for one header, so only one side is sent per pass and the other gets
        // 0xFFFFFFFF. A mono file always uses the left side; for a stereo file the last letter of
        // the header's name decides, compared in upper case. The other channel follows when its
        // own row is reached.
        bool left = info.Channels() < 2 || last == 'V' || last == 'L';
        result = SendWav(file, info.UnityNote(), info.HasLoop() ? 1 : 0, left ? id : 0xFFFFFFFF,
                         left ? 0xFFFFFFFF : id);
        // Set before the result is looked at, so a failed transfer also leads to the update after
        // the loop.
        sent = true;
        if (result != 0) {
            hub->ShowResultError(result);
            continue;
        }
        if (!force) {
            record->hasTime = true;
            record->fileTime = changed;
        }
    }
    // Controls and gauges show what a download changed; with every file as it was there is
    // nothing to show again, and nothing to ask the synthesizer.
    if (sent || force) SelectionUpdate();
    m_refreshTime = time(nullptr);
}

// Works in steps that each depend on the one before: the dialog gives target and slot, a header is
// created in that slot, the target's header data is copied into it, the alias is registered, and
// only then does it become a keymap element. A failure before the keymap step leaves the keymap
// and the list untouched.
void CZelKeymapPage::AddAlias() {
    CZelEditDlg* hub = Hub();
    ShownBank bank = TheShownBank();
    int row = SelectedRow();
    WORD current = row >= 0 ? Row(row)->sampleId : 0;
    CZelAliasDlg dialog(this, bank.inScratch, current);
    if (dialog.DoModal() != IDOK) return;
    // A header object of its own is needed here, because CreateSampleHdr works on the shared
    // m_sampleHdr and the target's data must still be at hand for the copy afterwards. Both ways
    // out below delete it.
    CZelSampleHdr* target = new CZelSampleHdr(SampleSlotLimit());
    target->Load(bank.inScratch, bank.scratchBank, bank.synth, dialog.m_targetId);
    WORD written = 0;
    if (!hub->m_sampleHdr->CreateSampleHdr(bank.inScratch, bank.scratchBank, bank.synth,
                                           dialog.m_name, dialog.m_aliasId, &written)) {
        if (written != 0) hub->ShowResultError(written);
        delete target;
        return;
    }
    hub->m_sampleHdr->CopySampleHdrFrom(*target);
    AliasRecord alias{5, 0, dialog.m_aliasId, dialog.m_targetId};
    DWORD result = bank.inScratch ? ZelcomInsertAliasInScratchBank(bank.scratchBank, &alias)
                                  : ZelcomInsertAliasInSynthBank(bank.synth, &alias);
    delete target;
    // The header already exists in the bank at this point. Without the deletion it would stay
    // behind as a sample header with no alias registered for it.
    if (result != 0) {
        if (bank.inScratch)
            ZelcomDeleteSampleHdrInScratchBank(bank.scratchBank, dialog.m_aliasId);
        else
            ZelcomDeleteSampleHdrInSynthBank(bank.synth, dialog.m_aliasId);
        ErrorBox(this, EditorText(IDS_ALIAS_SEND_ERROR));
        return;
    }
    EnsureKeymap();
    // The alias goes in at the selected row and pushes that row down, or goes to the end when
    // nothing is selected.
    int position = row >= 0 ? row : m_list.GetItemCount();
    WORD inserted = hub->m_keymap->InsertElement(static_cast<UINT>(position), 0, dialog.m_aliasId);
    if (inserted != 0) hub->ShowResultError(inserted);
    {
        int saved = m_responsive;
        m_responsive = 0;
        AddRow(position, dialog.m_aliasId);
        m_responsive = saved;
    }
    SelectRow(position);
    SelectionUpdate();
}

// Opens the selected sample's file in the wave editor from the settings, or in the default one
// when none is set. It does not wait for the editor to close; edits reach the synthesizer through
// RefreshWaves, which notices the newer file time.
void CZelKeymapPage::EditWav() {
    int row = SelectedRow();
    if (row < 0) return;
    ShownBank bank = TheShownBank();
    CZelSampleHdr* hdr = Hub()->m_sampleHdr;
    hdr->Load(bank.inScratch, bank.scratchBank, bank.synth, Row(row)->sampleId);
    char file[MAX_PATH + 1] = {};
    hdr->GetSampleFileName(file, MAX_PATH);
    // The path goes between quotation marks on the wave editor's command line: one that holds a
    // quotation mark itself could not be read back as one argument.
    if (strchr(file, '"') || !FileExists(file)) {
        CStringA text;
        AfxFormatString1(text, IDS_FILE_NOT_FOUND, file);
        ErrorBox(this, text);
        return;
    }
    CStringA editor;
    if (!GetWaveEditor(editor)) editor = "QKlangmark.exe";
    CStringA parameters;
    parameters.Format("\"%s\"", file);
    DWORD code = 0;
    if (!LaunchProgram(m_hWnd, editor, parameters, nullptr, SW_SHOWDEFAULT, &code))
        ErrorBox(this, editor + "\n\n" + SystemErrorText(code));
}

// ---- Select ROM Sample -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelRomSampleDlg, CDialog)
ON_NOTIFY(NM_DBLCLK, IDC_ROM_LIST, OnDoubleClick)
END_MESSAGE_MAP()

CZelRomSampleDlg::CZelRomSampleDlg(CWnd* parent) : CDialog(IDD_ROM_SAMPLE, parent) {}

void CZelRomSampleDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ROM_LIST, m_list);
}

BOOL CZelRomSampleDlg::OnInitDialog() {
    // The base class runs DoDataExchange, which attaches m_list to its window; the list calls
    // below need that to have happened.
    CDialog::OnInitDialog();
    // Filled here as well as in OnOK, so that a caller who reads m_chosen after a cancel finds 128
    // entries that all mean "not chosen".
    m_chosen.assign(MAX_CHOSEN_SAMPLES, 0xFFFF);
    CRect client;
    m_list.GetClientRect(&client);
    m_list.InsertColumn(0, EditorText(IDS_COL_SAMPLE), LVCFMT_LEFT, 82);
    m_list.InsertColumn(1, EditorText(IDS_COL_LENGTH), LVCFMT_CENTER, client.Width() - 82);
    ShownBank bank = TheShownBank();
    std::vector<NameAndId> names;
    if (!SampleNames(bank.inScratch, bank.scratchBank, bank.synth, names)) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    CZelSampleHdr hdr(SampleSlotLimit());
    for (size_t i = 0; i < names.size(); ++i) {
        CStringA name = NameOf(names[i]);
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(name));
        // The id travels with the row because row numbers and ids differ as soon as the bank has
        // gaps; OnOK reads it back from here.
        item.lParam = names[i].Id;
        int row = static_cast<int>(
            m_list.SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        hdr.Load(bank.inScratch, bank.scratchBank, bank.synth, names[i].Id);
        UINT resolution = hdr.GetResolution();
        // Turns a byte distance into a count of sample points: 1000 bytes at 16 bits give 1000 / 2
        // = 500. The test for 8 keeps resolution / 8 from being zero, and reversed bounds show as
        // 0 instead of a wrapped huge number.
        DWORD length = resolution >= 8 && hdr.m_sampleEnd >= hdr.m_sampleStart
                           ? (hdr.m_sampleEnd - hdr.m_sampleStart) / (resolution / 8)
                           : 0;
        CStringA text;
        text.Format("%lu", static_cast<unsigned long>(length));
        m_list.SetItemText(row, 1, text);
    }
    if (!names.empty())
        m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return TRUE;
}

void CZelRomSampleDlg::OnOK() {
    std::vector<WORD> chosen;
    // Stops at 128 ids, so the copy into m_chosen below cannot run past its end; further selected
    // rows are left out.
    for (int row = 0; row < m_list.GetItemCount() && chosen.size() < MAX_CHOSEN_SAMPLES; ++row) {
        if (!(m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)) continue;
        LVITEMA item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        m_list.SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        chosen.push_back(static_cast<WORD>(item.lParam));
    }
    // With nothing selected the dialog simply stays open, which also covers a double click on an
    // empty part of the list.
    if (chosen.empty()) return;
    m_chosen.assign(MAX_CHOSEN_SAMPLES, 0xFFFF);
    std::copy(chosen.begin(), chosen.end(), m_chosen.begin());
    CDialog::OnOK();
}

void CZelRomSampleDlg::OnDoubleClick(NMHDR*, LRESULT* result) {
    *result = 0;
    OnOK();
}

// ---- Select A Sample Slot ----------------------------------------------------------------------

CZelSampleSlotDlg::CZelSampleSlotDlg(CWnd* parent, int channels)
    : CDialog(IDD_SAMPLE_SLOT, parent), m_channels(channels) {}

void CZelSampleSlotDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SLOT_SINGLE, m_single);
    DDX_Control(pDX, IDC_SLOT_MULTI, m_multi);
}

BOOL CZelSampleSlotDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The template has two list boxes, one for a single choice and one for several. The channel
    // count decides which is shown and filled, and OnOK has to test it the same way to read the
    // right one.
    bool stereo = m_channels >= 2;
    CListBox& list = stereo ? m_multi : m_single;
    (stereo ? m_single : m_multi).ShowWindow(SW_HIDE);
    list.ShowWindow(SW_SHOW);
    std::vector<NameAndId> names;
    // Always lists the synthesizer's bank, whichever bank the page is showing.
    SampleNames(FALSE, 0, Hub()->m_synthId, names);
    int firstFree = 0;
    for (const CStringA& entry : SlotEntries(names, SampleSlotLimit(), &firstFree))
        list.AddString(entry);
    // A multiple-selection list box does not take SetCurSel, so the proposal is made with SetSel
    // there. For a stereo file only one slot is proposed, and the user has to add the second
    // before OK is accepted.
    if (stereo)
        list.SetSel(firstFree, TRUE);
    else
        list.SetCurSel(firstFree);
    return TRUE;
}

void CZelSampleSlotDlg::OnOK() {
    if (m_channels < 2) {
        m_first = m_single.GetCurSel();
        m_second = -1;
        CDialog::OnOK();
        return;
    }
    int chosen[2] = {-1, -1};
    // At most two positions are fetched, so a larger selection is accepted but only two of its
    // slots are used.
    if (m_multi.GetSelCount() < 2 || m_multi.GetSelItems(2, chosen) < 2) {
        ErrorBox(this, EditorText(IDS_STEREO_SLOTS), MB_ICONEXCLAMATION);
        return;
    }
    m_first = chosen[0];
    m_second = chosen[1];
    CDialog::OnOK();
}

// ---- Add Sample Alias --------------------------------------------------------------------------

CZelAliasDlg::CZelAliasDlg(CWnd* parent, BOOL inScratch, WORD current)
    : CDialog(IDD_ADD_ALIAS, parent), m_inScratch(inScratch), m_current(current) {}

void CZelAliasDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ALIAS_TARGET, m_targetCombo);
    DDX_Control(pDX, IDC_ALIAS_SLOT, m_slotCombo);
}

BOOL CZelAliasDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ALIAS_NAME, EditorText(IDS_NEW_ALIAS));
    // Matches the 20-byte buffer in OnOK: 19 characters and the terminator.
    SendDlgItemMessage(IDC_ALIAS_NAME, EM_LIMITTEXT, 19, 0);
    CZelEditDlg* hub = Hub();
    std::vector<NameAndId> names;
    SampleNames(m_inScratch, hub->m_scratchId, hub->m_synthId, names);
    int firstFree = 0;
    for (const CStringA& entry : SlotEntries(names, SampleSlotLimit(), &firstFree))
        m_slotCombo.AddString(entry);
    m_slotCombo.SetCurSel(firstFree);
    int selected = 0;
    // Existing aliases are left out, so an alias can only link to a real sample. m_targets grows
    // in step with the combo box, which keeps a combo position usable as an index into it. With
    // samples 0, 1 and 4 where 1 is an alias, current sample 4 is at position 1.
    for (const NameAndId& entry : names) {
        WORD target = 0;
        BOOL alias = m_inScratch
                         ? ZelcomIsSampleAnAliasInScratchBank(hub->m_scratchId, entry.Id, &target)
                         : ZelcomIsSampleAnAliasInSynth(hub->m_synthId, entry.Id, &target);
        if (alias) continue;
        CStringA text;
        text.Format("%u - %s", entry.Id, static_cast<LPCSTR>(NameOf(entry)));
        if (entry.Id == m_current) selected = static_cast<int>(m_targets.size());
        m_targets.push_back(entry.Id);
        m_targetCombo.AddString(text);
    }
    m_targetCombo.SetCurSel(m_targets.empty() ? -1 : selected);
    // Without a sample to link to there is nothing sound to make.
    GetDlgItem(IDOK)->EnableWindow(!m_targets.empty());
    return TRUE;
}

void CZelAliasDlg::OnOK() {
    int target = m_targetCombo.GetCurSel();
    // OK can also arrive through the Return key, so the choice is checked again here before it is
    // used as an index.
    if (target < 0 || target >= static_cast<int>(m_targets.size())) return;
    char name[20] = {};
    GetDlgItemText(IDC_ALIAS_NAME, name, sizeof name);
    m_name = name;
    m_targetId = m_targets[static_cast<size_t>(target)];
    // The combo box has one line per slot from 0, so the position is the slot id. No selection
    // reads as -1 and is raised to 0, because a cast to WORD would turn it into 65535.
    m_aliasId = static_cast<WORD>(std::max(m_slotCombo.GetCurSel(), 0));
    CDialog::OnOK();
}
