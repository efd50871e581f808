// How a full bank file (512 programs, 512 keymaps, 1,024 sample headers, 1,024 records and
// aliases) opens and saves against one ReadFile or WriteFile of the same bytes through the
// platform: the median of 50 runs each; both should stay within 3 times the plain transfer.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bankfile.h"

namespace {

char g_root[4096];  // plain storage: set before this file's constructors may have run

// The whole block is first filled with the low byte of the id, so the header bytes not set below
// and the body vary from object to object. The length field counts only what follows the 22-byte
// header: length 260 gives 282 bytes, with 4 in byte 4 and 1 in byte 5.
std::vector<BYTE> Block(BYTE type, WORD id, WORD length) {
    std::vector<BYTE> b(22 + length, BYTE(id));
    b[0] = type;
    b[1] = 0;
    b[2] = BYTE(id);
    b[3] = BYTE(id >> 8);
    b[4] = BYTE(length);
    b[5] = BYTE(length >> 8);
    return b;
}

// The image is allocated on the heap and belongs to the caller, which deletes it at the end of
// main.
BankImage* FullBank() {
    auto* image = new BankImage;
    for (WORD id = 0; id < 512; ++id) {
        image->programs[id] = Block(3, id, 1000);
        image->keymaps[id] = Block(1, id, 4 + 4 * 64);
    }
    for (WORD id = 0; id < 1024; ++id) {
        image->sampleHdrs[id] = Block(2, id, 24 + 4 * 8);
        // The two ids add up to 1023, an odd number, so no alias can name itself: 0 pairs with
        // 1023 and 511 with 512.
        image->aliases.push_back(AliasRecord{5, 0, id, WORD(1023 - id)});
        std::string path =
            "C:\\SAMPLES\\A RATHER LONG FOLDER NAME\\SAMPLE " + std::to_string(id) + ".WAV";
        // 16 bytes come before the name and one holds its closing zero, so the memcpy below, which
        // takes the zero along, ends exactly at the end of the record.
        std::vector<BYTE> record(17 + path.size(), 0);
        SampleRecord* r = reinterpret_cast<SampleRecord*>(record.data());
        r->Size = DWORD(record.size());
        r->Id = id;
        r->Resolution = 16;
        r->Rate = 44100;
        r->OriginalSize = 16000;
        memcpy(r->FileName, path.c_str(), path.size() + 1);
        image->records.push_back(record);
    }
    return image;
}

// Only the body lies between the two clock readings. The first failing run ends the series with
// -1; otherwise the sorted times give element 25 of 50, the upper of the two middle values.
template <class F>
double Median(F body) {
    std::vector<double> times;
    for (int i = 0; i < 50; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (!body()) return -1;
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ZelMachineEnvironment() {
    // A filled g_root marks the environment as set, so the call from main keeps the root that an
    // earlier call made.
    if (*g_root) return;
    std::string root = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why it gets the string's own buffer.
    if (!mkdtemp(root.data())) abort();
    snprintf(g_root, sizeof g_root, "%s", root.c_str());
    setenv("ZEL_ROOT", g_root, 1);
    setenv("ZEL_CLOCK", "virtual", 1);
    setenv("ZEL_PRESENTER", "off", 1);
}

int main() {
    ZelMachineEnvironment();
    BankImage* image = FullBank();
    CZelBankFile file;
    const char* path = "C:\\full.zbf";
    if (!file.Write(path, *image, TRUE, 1024)) return 2;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    DWORD size = GetFileSize(h, NULL);
    std::vector<BYTE> bytes(size);
    DWORD done = 0;
    ReadFile(h, bytes.data(), size, &done, NULL);
    CloseHandle(h);

    double plainWrite = Median([&] {
        // Creating and closing the file are timed too, because file.Write is given only a path and
        // has the same work to do.
        HANDLE w = CreateFileA("C:\\plain.bin", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        DWORD n = 0;
        BOOL ok = WriteFile(w, bytes.data(), size, &n, NULL) && n == size;
        CloseHandle(w);
        return ok;
    });
    double plainRead = Median([&] {
        HANDLE r = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        DWORD n = 0;
        BOOL ok = ReadFile(r, bytes.data(), size, &n, NULL) && n == size;
        CloseHandle(r);
        return ok;
    });
    double save = Median([&] { return file.Write(path, *image, TRUE, 1024) != FALSE; });
    BankImage* back = new BankImage;
    double open = Median([&] { return file.Read(path, *back, 1024) == ZELCOM_OK; });
    printf(
        "bank file of %lu bytes: save %.3f ms (WriteFile %.3f ms, ratio %.2f <= 3)  open %.3f ms "
        "(ReadFile %.3f ms, "
        "ratio %.2f <= 3)\n",
        (unsigned long)size, save * 1e3, plainWrite * 1e3, save / plainWrite, open * 1e3,
        plainRead * 1e3, open / plainRead);
    delete back;
    delete image;
    std::error_code ec;
    // The error_code form does not throw, so a failed cleanup leaves the exit code at 0.
    std::filesystem::remove_all(g_root, ec);
    return 0;
}
