/*
 * The whole-bank read of a synth bank: the full read of every object, the quick verification
 * of a bank taken from a file, and the synthesizer's dirty key that other programs watch.
 */
#include <cstring>
#include <new>

#include "bank.h"
#include "frame.h"
#include "synthdev.h"

namespace {

constexpr UINT IDS_DIRTY = 113, IDS_SECTION_THEIRS = 114, IDS_SECTION_OURS = 115,
               IDS_ROM_BANK = 117, IDS_PERCENT_OPEN = 120, IDS_PERCENT_CLOSE = 121,
               IDS_GETTING_PROGRAMS = 824, IDS_GETTING_KEYMAPS = 870, IDS_GETTING_SAMPLES = 827;

WORD GetWord(const BYTE* p) {
    return (WORD)(p[0] | p[1] << 8);
}

/* The synthesizer's name followed by " (", the percentage and "%) ". */
std::string WithPercent(const SynthDevice* synth, DWORD done, DWORD total) {
    char number[16];
    wsprintfA(number, "%d", MulDiv((int)done, 100, (int)total));
    return std::string(synth->synthName, strnlen(synth->synthName, sizeof synth->synthName)) +
           ZelcomString(IDS_PERCENT_OPEN) + number + ZelcomString(IDS_PERCENT_CLOSE);
}

WORD ReadHeaderOf(SynthDevice* synth, BYTE type, WORD id) {
    switch (type) {
        case OBJECT_PROGRAM:
            return synth->ReadProgramHeader(id);
        case OBJECT_KEYMAP:
            return synth->ReadKeymapHeader(id);
        default:
            return synth->ReadSampleHdrHeader(id);
    }
}

WORD ReadDataOf(SynthDevice* synth, BYTE type, WORD id, BYTE* dest, DWORD size) {
    switch (type) {
        case OBJECT_PROGRAM:
            return synth->ReadProgram(id, dest, size);
        case OBJECT_KEYMAP:
            return synth->ReadKeymap(id, dest, size);
        default:
            return synth->ReadSampleHdr(id, dest, size);
    }
}

std::string DirtyKey(const SynthDevice* synth) {
    return std::string(synth->synthName, strnlen(synth->synthName, sizeof synth->synthName)) + " " +
           ZelcomString(IDS_DIRTY);
}

}  // namespace

/* One kind's ids. A full read asks for each header and then the data; the verification asks
   only for the header (with its name) and reads in full where the bank's copy differs. A block
   whose length field does not agree with its size is dropped like a failed read. */
void CZelBank::ReadObjects(SynthDevice* synth, BYTE type, DWORD limit, UINT status, DWORD* done,
                           DWORD total, BOOL verify, BOOL* stopped) {
    for (DWORD id = 0; id < limit; ++id) {
        WORD size;
        BOOL read = TRUE;
        if (verify) {
            BYTE header[BLOCK_HEADER_SIZE] = {type, 0, (BYTE)id, (BYTE)(id >> 8)};
            size = synth->ReadHeader(header);
            if (size == SYNTH_NO_OBJECT || size == SYNTH_FAILED) {
                Delete(type, (WORD)id);
                read = FALSE;
            } else {
                const BYTE* mine = Object(type, id);
                read = !mine || ObjectSize(type, id) != size ||
                       std::memcmp(mine + 6, header + 6, 16) != 0;
                if (read) Delete(type, (WORD)id);
            }
        } else {
            size = ReadHeaderOf(synth, type, (WORD)id);
            read = size != SYNTH_NO_OBJECT && size != SYNTH_FAILED;
        }
        if (read && size >= BLOCK_HEADER_SIZE) {
            BYTE* block = new (std::nothrow) BYTE[size];
            if (block && ReadDataOf(synth, type, (WORD)id, block, size) == 0 &&
                GetWord(block + 4) + BLOCK_HEADER_SIZE == size)
                Replace(type, (WORD)id, block);
            delete[] block;
        }
        if (g_halted) {
            *stopped = TRUE;
            return;
        }
        ++*done;
        if (id % 30 == 0) {
            ZelcomStatus(status, WithPercent(synth, *done, total).c_str());
            ZelcomProgress((LONG)*done, (LONG)total);
        }
        ZelcomPumpMessages();
    }
}

void CZelBank::ReadWhole(int synthIndex, BOOL verify) {
    SynthDevice* synth = ZelcomSynth((DWORD)synthIndex);
    if (!synth) return;
    DWORD total = 1024 + (DWORD)g_sampleSlotLimit, done = 0;
    BOOL stopped = FALSE;
    AfxDoWaitCursor(1);
    ZelcomStatus(IDS_GETTING_PROGRAMS, WithPercent(synth, done, total).c_str());
    if (g_halted) return;
    ReadObjects(synth, OBJECT_PROGRAM, BANK_PROGRAM_SLOTS, IDS_GETTING_PROGRAMS, &done, total,
                verify, &stopped);
    if (stopped) return;
    ZelcomStatus(IDS_GETTING_KEYMAPS, WithPercent(synth, done, total).c_str());
    ReadObjects(synth, OBJECT_KEYMAP, BANK_KEYMAP_SLOTS, IDS_GETTING_KEYMAPS, &done, total, verify,
                &stopped);
    if (stopped) return;
    ZelcomStatus(IDS_GETTING_SAMPLES, WithPercent(synth, done, total).c_str());
    ReadObjects(synth, OBJECT_SAMPLE_HDR, (DWORD)g_sampleSlotLimit, IDS_GETTING_SAMPLES, &done,
                total, verify, &stopped);
    if (stopped) return;
    ZelcomProgress(100, 100);
    AfxDoWaitCursor(-1);
}

void CZelBank::ReadFromSynth(int synthIndex) {
    ReadWhole(synthIndex, FALSE);
}

void CZelBank::VerifyWithSynth(int synthIndex) {
    ReadWhole(synthIndex, TRUE);
}

/* ---- the synthesizer's side ---- */

void SynthDevice::ReadWholeBank() {
    ZelcomIniWrite(ZelcomString(IDS_SECTION_THEIRS).c_str(), DirtyKey(this).c_str(), "0");
    UINT quick = ZelcomProfileInt(synthName, "Quick Load", 1);
    if (quick) {
        std::string rom = ZelcomLibraryFolder() + "\\" + ZelcomString(IDS_ROM_BANK);
        std::string path = ZelcomProfileString(synthName, "Quick Load Bank", rom.c_str());
        if (bank.OpenFile(path.c_str()) == ZELCOM_OK)
            bank.VerifyWithSynth(synthIndex);
        else
            quick = 0;
    }
    if (!quick) {
        bank.Clear();
        bank.ReadFromSynth(synthIndex);
    }
}

/* The dirty key under our own section: set while the bank holds changes, and after a load or
   reset (the replaced flag) until the owner syncs; cleared only by an edit that brings the
   count back to clean on a bank that was not replaced. A count at or below 0 is clean. */
void SynthDevice::SetDirty(LONG count, int reason) {
    std::string section = ZelcomString(IDS_SECTION_OURS), key = DirtyKey(this);
    if (count > 0) {
        ZelcomIniWrite(section.c_str(), key.c_str(), "1");
    } else if (reason == DIRTY_RESET || reason == DIRTY_BANK_LOADED) {
        ZelcomIniWrite(section.c_str(), key.c_str(), "1");
        dirtyFlagWritten = TRUE;
    } else if (reason == DIRTY_EDIT && !dirtyFlagWritten) {
        ZelcomIniWrite(section.c_str(), key.c_str(), "0");
    }
    dirtyCount = count;
    bank.dirtyCount = count;
}
