/*
 * A scratch-bank program's parts sent into the synthesizer: its keymaps, their sample headers
 * and aliases, and the samples from their WAV files, each moved to a free id where the
 * synthesizer's slot already holds something else.
 */
#include <string.h>

#include <map>
#include <vector>

#include "blocks.h"
#include "frame.h"
#include "sampledl.h"
#include "samplefiles.h"
#include "synthdev.h"
#include "wavreader.h"

namespace {

// Sends what a scratch program needs, layer by layer and from the bottom up: samples and their
// headers, then aliases, then the keymap that refers to them. An object moved to another slot has
// its new id written into its own copy and into whatever refers to it, up to the caller's program
// block, which is patched but not sent here. The member bank is updated along the way, so later
// elements and layers find what earlier ones placed. The two byte counts walk the same layers
// without sending.
void PutWord(BYTE* p, WORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

bool HasAlias(const CZelBank& bank, WORD alias, WORD target) {
    for (WORD i = 0; i < bank.aliasCount; ++i)
        if (bank.aliases[i].AliasId == alias && bank.aliases[i].TargetId == target) return true;
    return false;
}

}  // namespace

DWORD SynthDevice::SampleHdrBytesToSend(const CZelBank& scratch, const BYTE* program, DWORD size) {
    DWORD sum = 0;
    for (DWORD l = 0; l < ProgramLayerCount(program, size); ++l) {
        WORD k = ProgramLayerKeymap(program, size, l);
        if (k >= 512 || !scratch.keymaps[k]) continue;
        const BYTE* keymap = scratch.keymaps[k];
        DWORD keymapSize = scratch.keymapSize[k];
        for (DWORD e = 0; e < KeymapElementCount(keymap, keymapSize); ++e) {
            WORD s = KeymapElementSample(keymap, keymapSize, e);
            if (LONG(s) >= g_sampleSlotLimit || s >= 1024 || !scratch.sampleHdrs[s]) continue;
            // No list of ids is kept, so a 46-byte header used by two elements adds 92.
            if (!SynthHolds(scratch.sampleHdrs[s], scratch.sampleHdrSize[s], s))
                sum += scratch.sampleHdrSize[s];
        }
    }
    return sum;
}

DWORD SynthDevice::KeymapBytesToSend(const CZelBank& scratch, const BYTE* program, DWORD size) {
    DWORD sum = 0;
    for (DWORD l = 0; l < ProgramLayerCount(program, size); ++l) {
        WORD k = ProgramLayerKeymap(program, size, l);
        if (k >= 512 || !scratch.keymaps[k]) continue;
        if (!SynthHolds(scratch.keymaps[k], scratch.keymapSize[k], k)) sum += scratch.keymapSize[k];
    }
    return sum;
}

// Running out of slots ends the transfer at once, while a failed send or download is only noted
// and the remaining parts still go out.
WORD SynthDevice::TransferProgramParts(const CZelBank& scratch, BYTE* program, DWORD size) {
    WORD result = ZELCOM_OK;
    BOOL notAllFitted = FALSE;
    for (DWORD l = 0; l < ProgramLayerCount(program, size); ++l) {
        WORD k = ProgramLayerKeymap(program, size, l);
        if (k >= 512 || !scratch.keymaps[k]) continue;
        SampleSearchList list;
        // A copy, because the element ids are rewritten below while the scratch bank must keep its
        // own numbering.
        std::vector<BYTE> keymap(scratch.keymaps[k], scratch.keymaps[k] + scratch.keymapSize[k]);
        DWORD keymapSize = DWORD(keymap.size());

        for (DWORD e = 0; e < KeymapElementCount(keymap.data(), keymapSize); ++e) {
            WORD s = KeymapElementSample(keymap.data(), keymapSize, e);
            if (LONG(s) >= g_sampleSlotLimit || s >= 1024 || !scratch.sampleHdrs[s]) continue;
            WORD t = 0;
            BOOL aliased = scratch.ResolveAlias(s, &t) && t < 1024;
            std::vector<WORD> ids;
            // The target goes first, so its header is placed before that of the alias; both final
            // ids are needed for the alias record.
            if (aliased) ids.push_back(t);
            ids.push_back(s);
            std::map<WORD, WORD> used;
            for (WORD x : ids) {
                if (!scratch.sampleHdrs[x]) {
                    // Only an alias target can lack a header here, as s was checked above; it
                    // keeps its id.
                    used[x] = x;
                    continue;
                }
                WORD y;
                // An equal header already in the bank is reused under its id y, and nothing is
                // sent.
                if (bank.FindSameSampleHdr(scratch, x, &y)) {
                    used[x] = y;
                } else {
                    std::vector<BYTE> copy(scratch.sampleHdrs[x],
                                           scratch.sampleHdrs[x] + scratch.sampleHdrSize[x]);
                    y = x;
                    // An occupied slot moves the header: with 200 as the free id, bytes 2 and 3 of
                    // the copy become 200 and 0.
                    if (bank.sampleHdrs[x]) {
                        y = ProbeFreeSampleHdrSlot();
                        if (y == 0xFFFF || LONG(y) >= g_sampleSlotLimit)
                            return ZELCOM_ERR_NO_SAMPLE_SLOT;
                        PutWord(copy.data() + 2, y);
                    }
                    CString wavPath, found;
                    LONG channel = 0;
                    BOOL named = FALSE;
                    // Version 0x0100 takes the WAV name from the header itself; other versions
                    // take file and channel from the sample record, and there an alias sends only
                    // its header.
                    if (scratch.version == 0x0100) {
                        CString name;
                        if (WavNameFromSampleHdr(copy.data(), name, &channel)) {
                            CString folder = scratch.filePath.IsEmpty()
                                                 ? CString((ZelcomLibraryFolder() + "\\").c_str())
                                                 : scratch.filePath;
                            FolderOfPath(folder);
                            named = LocateSampleFile(found, list, folder + name);
                        }
                    } else if (!(aliased && x == s)) {
                        int index = scratch.RecordIndex(x);
                        if (index >= 0) {
                            wavPath = scratch.records[index]->FileName;
                            channel = scratch.records[index]->Channel;
                            int mine = bank.FindRecord(wavPath, BYTE(channel));
                            // If the bank already records this file and channel under y, named
                            // stays FALSE and the header goes out without a download.
                            if (mine < 0 || bank.records[mine]->Id != y)
                                named = LocateSampleFile(found, list, wavPath);
                        }
                    }
                    if (named) {
                        // Checked before each download, so a halt ends the transfer between
                        // samples; what was already sent stays, and this keymap is not written.
                        if (g_halted) return ZELCOM_OK;
                        WaveFileReader file(found);
                        if (DownloadSample(file, y, channel, 0, 100))
                            bank.AddSampleRecord(found, y, BYTE(channel));
                        else
                            notAllFitted = TRUE;
                        // The update is given no length, so a shorter block has to be kept from it
                        // here.
                        if (copy.size() >= SAMPLE_HDR_BLOCK_SIZE)
                            UpdateSampleHdrFromWav(file, copy.data(), channel);
                        ZelcomUpdateRam();
                        Pause(patchDelay_);
                    }
                    if (!WriteObject(copy.data(), DWORD(copy.size()))) result = ZELCOM_ERR_SEND;
                    bank.ReplaceSampleHdr(y, copy.data());
                    used[x] = y;
                }
                // Elements are 4 bytes each from offset 24, with the sample id in the last two:
                // element 3 has it at 38. The target's id is skipped because the keymap must go on
                // naming the alias.
                if (!(aliased && x == t)) PutWord(keymap.data() + 24 + 4 * e + 2, used[x]);
            }
            if (aliased) {
                // Uses the ids after any move: if s stays 10 and t went from 20 to 300, the record
                // carries 10 and 300.
                AliasRecord alias = {5, 0, used[s], used[t]};
                if (!HasAlias(bank, alias.AliasId, alias.TargetId)) {
                    WriteAlias(&alias);
                    bank.AddAlias(&alias);
                }
            }
        }

        // Compared only now, since the rewritten element ids decide whether the synthesizer's
        // keymap is still the same.
        if (!SynthHolds(keymap.data(), keymapSize, k)) {
            WORD id = k;
            if (bank.keymaps[k]) {
                id = ProbeFreeKeymapSlot();
                /* No keymap slot is left: the transfer ends without writing the keymap. */
                if (id == 0xFFFF || id >= 512) return ZELCOM_ERR_NO_KEYMAP_SLOT;
                PutWord(keymap.data() + 2, id);
                // The layer holds its keymap id at offset 10; a start of 0 means there is no layer
                // to patch.
                DWORD start = ProgramLayerStart(program, size, l);
                if (start) PutWord(program + start + 10, id);
            }
            if (!WriteObject(keymap.data(), keymapSize)) result = ZELCOM_ERR_SEND;
            bank.ReplaceKeymap(id, keymap.data());
        }
    }
    // A sample that failed to download outranks a send error in the result.
    return notAllFitted ? ZELCOM_ERR_SAMPLE_RAM_ALL : result;
}
