// The SysEx dump writer on a bank read from any bytes as a bank file. The dump is then fed to
// the synthesizer model: every frame must parse intact, and every object written must arrive
// as the bank holds it (the last one written under a type and id, as the model keeps it).
#include <zel/hw/synth.h>
#include <zelsysex32.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "frame.h"
#include "synthdev.h"
#include "zel/testing.h"

// The transport is never reached: the writer only writes a file.
extern "C" {
DWORD WINAPI SendRecvSysex(HMIDIOUT, LPMIDIHDR, SysexTransaction*, DWORD) {
    return 1;
}
void WINAPI EnableAudition(DWORD) {}
void WINAPI SetAuditionOutput(HMIDIOUT) {}
void WINAPI SetRechannelizeChannel(LONG) {}
void WINAPI midiInputHandler(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
void WINAPI midiOutputHandler(HMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
void WINAPI midiAuditionHandler(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
}

namespace {

std::vector<uint8_t> ReadAll(const char* path) {
    std::vector<uint8_t> bytes;
    HANDLE h = CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(GetFileSize(h, NULL));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(h, bytes.data(), DWORD(bytes.size()), &read, NULL);
    bytes.resize(read);
    CloseHandle(h);
    return bytes;
}

// Log lines of the model that tell of a frame that did not parse intact.
bool FrameFault(const std::string& line) {
    for (const char* fault :
         {"inside SysEx", "short of its record", "shorter than its length", "stream corrupted",
          "frame ended", "unknown command", "closing bytes"})
        if (line.find(fault) != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SynthDevice* device = [] {
        // A sample file named in the bank is never found: the question is declined.
        zel::user::testing::SetModalHandler(
            [](HWND modal) { PostMessageA(modal, WM_COMMAND, IDCANCEL, 0); });
        g_sampleSlotLimit = 1024;
        return new SynthDevice(0, "QVS Velt Main Synth Out 1", 0);
    }();
    const char* path = "C:\\fuzz.zbf";
    HANDLE h =
        CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    WriteFile(h, data, DWORD(size), &written, NULL);
    CloseHandle(h);

    WORD result = device->bank.OpenFile(path);
    if (result != ZELCOM_OK && result != ZELCOM_ERR_READ) return 0;
    if (device->WriteSyxFile("C:\\fuzz.syx") != ZELCOM_OK) __builtin_trap();

    // What the writer walks, in its order: sample headers, keymaps, programs.
    std::map<std::pair<uint8_t, uint16_t>, std::vector<uint8_t>> expected;
    auto note = [&](const BYTE* block, DWORD blockSize) {
        if (block == NULL || blockSize == 0) return;
        if (blockSize < 22) __builtin_trap();  // the reader keeps no block shorter than its head
        uint8_t type = block[0];
        if (type < 1 || type > 3) return;  // no synthesizer object: the model drops it
        expected[{type, uint16_t(block[2] | block[3] << 8)}].assign(block, block + blockSize);
    };
    CZelBank& bank = device->bank;
    for (LONG id = 0; id < g_sampleSlotLimit && id < 1024; ++id)
        note(bank.sampleHdrs[id], bank.sampleHdrSize[id]);
    for (int id = 0; id < 512; ++id) note(bank.keymaps[id], bank.keymapSize[id]);
    for (int id = 0; id < 512; ++id) note(bank.programs[id], bank.programSize[id]);

    std::recursive_mutex mutex;
    zel::hw::Synthesizer synth(mutex, [](uint8_t) {});
    zel::hw::SynthSettings settings;
    settings.patchMemory = 0xFFFFFFFF;
    synth.Configure(settings);
    for (uint8_t byte : ReadAll("C:\\fuzz.syx")) synth.Receive(byte);
    for (const std::string& line : synth.log())
        if (FrameFault(line)) __builtin_trap();
    for (const auto& [key, block] : expected)
        if (synth.ramObject(zel::hw::SynthObject(key.first), key.second) != block) __builtin_trap();
    return 0;
}
