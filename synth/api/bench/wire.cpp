// How close the SysEx path comes to the MIDI wire: 1,000 header reads and 1,000 data reads of
// a 3,582-byte program through the synthesizer device, a 1 MiB sample stream through its
// transaction and a whole-bank read of the factory state, over the transport, WinMM, the
// user-mode and kernel drivers and the card, on the virtual clock. The floor is every byte on
// the wire (both directions) at 320 us; the path should add at most 10 % of virtual time, and
// the machine should need at most a quarter of the virtual time in wall time.
#include <mmddk.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#include <zel/sched.h>
#include <zel/hw/hardware.h>
#include <zel/ntos.h>
#include "benchmachine.h"
#include <zelsysex32.h>

#include "frame.h"
#include "synthdev.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

using benchmachine::StartMachine;

template <typename Caps, typename Get>
UINT Find(UINT count, Get get, const char* name) {
    for (UINT id = 0; id < count; ++id) {
        Caps caps{};
        if (get(id, &caps, sizeof caps) == MMSYSERR_NOERROR && std::strcmp(caps.szPname, name) == 0)
            return id;
    }
    return UINT(-1);
}

// A well-formed program of exactly 3,582 bytes: 32 layers with envelopes filling the rest.
Bytes BigProgram(WORD id) {
    const DWORD layers = 32, total = 3582;
    DWORD rest = total - 26 - 2 * layers - layers * 44;
    std::vector<Bytes> bodies(layers);
    for (DWORD l = 0; l < layers; ++l) {
        Bytes head(16, 0);
        head[2] = 127;
        head[4] = 127;
        head[7] = 0x2F;
        DWORD slot = 0;
        DWORD share = rest / (layers - l);
        share -= share % 2;
        if (l == layers - 1) share = rest;
        DWORD left = share;
        while (left > 0 && slot < 16) {
            DWORD s = left < 40 ? left : 40;
            if (left - s > 0 && left - s < 14) s = left - 14;
            DWORD n = (s - 14) / 2, a = n < 7 ? n : 7, d = n - a < 3 ? n - a : 3, r = n - a - d;
            Bytes env = {
                BYTE(0x20 + slot), BYTE(s), BYTE(a | d << 3 | r << 5), 127, 127, 127, 127, 0};
            env.resize(s, 25);
            head.insert(head.end(), env.begin(), env.end());
            left -= s;
            ++slot;
        }
        rest -= share - left;
        Bytes tail = {0xD0, 10, 0,    0, 0,    0,  0,    0, 64, 0, 0xC0, 4,  0x00, 0,
                      0xC0, 4,  0x10, 0, 0xE0, 10, 0x10, 0, 0,  0, 0,    64, 0,    0};
        head.insert(head.end(), tail.begin(), tail.end());
        bodies[l] = head;
    }
    Bytes b(26, 0);
    b[0] = OBJECT_PROGRAM;
    b[2] = BYTE(id);
    b[3] = BYTE(id >> 8);
    b[24] = layers;
    DWORD at = 4 + 2 * layers;
    for (auto& body : bodies) {
        b.push_back(BYTE(at));
        b.push_back(BYTE(at >> 8));
        at += DWORD(body.size());
    }
    for (auto& body : bodies) b.insert(b.end(), body.begin(), body.end());
    b[4] = BYTE((b.size() - 22));
    b[5] = BYTE((b.size() - 22) >> 8);
    return b;
}

}  // namespace

namespace {
char g_root[4096];  // plain storage: set before this file's constructors may have run
}

// The bench's own machine: a fresh root and the virtual clock. The machine calls this before
// it starts, also when a linked library reaches it before main.
extern "C" __attribute__((visibility("default"))) void ZelMachineEnvironment() {
    if (*g_root) return;
    std::string root = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
    if (!mkdtemp(root.data())) abort();
    snprintf(g_root, sizeof g_root, "%s", root.c_str());
    setenv("ZEL_ROOT", g_root, 1);
    setenv("ZEL_CLOCK", "virtual", 1);
    setenv("ZEL_PRESENTER", "off", 1);
}

// An optional argument scales the run for a quick look: that many header and data reads and a
// sample stream of that many KiB, whole 4 KiB blocks (default 1,000 reads and 1 MiB).
int main(int argc, char** argv) {
    const int reads = argc > 1 ? atoi(argv[1]) : 1000;
    if (reads <= 0) return 2;
    const DWORD streamBytes = argc > 1 ? (DWORD(reads) * 1024 + 4095) / 4096 * 4096 : 1u << 20;
    ZelMachineEnvironment();
    const std::string root = g_root;
    if (!StartMachine()) return 2;
    AfxSetResourceHandle(LoadLibraryA("zelcom32.dll"));  // the device's strings are the library's

    const char* name = "QVS Velt Main Synth Out 1";
    UINT outId = Find<MIDIOUTCAPSA>(midiOutGetNumDevs(), midiOutGetDevCapsA, name);
    SynthDevice device(static_cast<WORD>(outId), name, 0);
    if (!device.outputHandle || !device.inputHandle) return 2;
    static BYTE send[SYSEX_BUFFER_SIZE];
    auto transact = [&](DWORD length, WORD expected) {
        return device.Transact(send, length, 0, expected) ? 0 : 1;
    };

    Bytes program = BigProgram(300);
    if (program.size() != 3582) return 3;
    if (!device.WriteObject(program.data(), DWORD(program.size()))) return 3;

    auto& mpu = *zel::hw::MachineHardware().card(0).mpu();
    auto& clock = zel::sched::TheClock();
    auto bytesNow = [&] { return mpu.tap().size() + mpu.synth().replyTap().size(); };
    auto run = [&](const char* what, auto body) {
        size_t bytes0 = bytesNow();
        auto virtual0 = clock.Poll();
        auto wall0 = std::chrono::steady_clock::now();
        if (!body()) {
            printf("%s: failed\n", what);
            return false;
        }
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        double virt = double(clock.Poll() - virtual0) / 1e7;
        size_t bytes = bytesNow() - bytes0;
        double floor = double(bytes) * 320e-6;
        printf(
            "%-22s bytes %9zu  floor %8.3f s  virtual %8.3f s  wall %7.3f s  virtual/floor %.3f "
            "(<= 1.10)  "
            "wall/virtual %.3f (<= 0.25)\n",
            what, bytes, floor, virt, wall, virt / floor, wall / virt);
        return true;
    };

    bool ok = run("header reads", [&] {
        for (int i = 0; i < reads; ++i)
            if (device.ReadProgramHeader(300) != 3582) return false;
        return true;
    });
    ok = ok && run("data reads", [&] {
             static BYTE block[3582];
             for (int i = 0; i < reads; ++i)
                 if (device.ReadProgram(300, block, sizeof block) != 0) return false;
             return true;
         });
    ok = ok && run("sample stream", [&] {
             const DWORD count = streamBytes + 16;
             BYTE record[6] = {
                 0x90, 0x01, BYTE(count), BYTE(count >> 8), BYTE(count >> 16), BYTE(count >> 24)};
             DWORD n =
                 BuildSysexFrame(SX_SAMPLE_DATA, record, 6, send) - 1;  // no F7 after the start
             if (transact(n, 0)) return false;
             for (DWORD sent = 0; sent < streamBytes; sent += 4096) {
                 for (DWORD i = 0; i < 4096; ++i) send[i] = BYTE(sent + i);
                 if (transact(4096, 0)) return false;
             }
             std::memset(send, 0, 16);
             send[16] = 0xF7;
             if (transact(17, 0)) return false;
             return mpu.synth().ramSample(400).has_value();
         });
    // The whole-bank read of the synth bank: every header and every object of the factory
    // state, bound by the wire like the reads above.
    g_synths[0] = &device;
    g_synthCount = 1;
    ok = ok && run("whole-bank read", [&] {
             device.bank.Clear();
             device.bank.ReadFromSynth(0);
             return device.bank.programCount > 0 && device.bank.sampleHdrCount > 0;
         });
    g_synthCount = 0;
    g_synths[0] = NULL;
    device.ClosePorts();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return ok ? 0 : 1;
}
