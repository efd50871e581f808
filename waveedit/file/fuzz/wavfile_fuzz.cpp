// The WAV file layer over arbitrary file contents: parse, the deep chunk walk, whole-chunk
// reads and the loop chunk. None may read outside the file or allocate beyond its length.
#include <cstddef>
#include <cstdint>

#include "vsettings.h"
#include "vwavefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = "C:\\fuzz.wav";
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(h);
    try {
        VWaveFile file(path, CFile::typeBinary | CFile::shareDenyWrite);
        delete file.ReadLoopChunk();
        if (file.Reopen(CFile::typeBinary | CFile::shareDenyWrite)) {
            for (DWORD id : {kSmpl, kList, kFact, MakeFourCC("ICMT")}) {
                BYTE* block = nullptr;
                DWORD length = 0;
                if (file.ReadChunkData(id, block, length) && length > size) __builtin_trap();
                delete[] block;
            }
            file.Close();
        }
    } catch (CException* e) {
        e->Delete();
    }
    // The walk alone, on files Parse refuses too.
    try {
        VFile raw(path, CFile::typeBinary | CFile::shareDenyWrite);
        raw.FindChunkDeep(kSmpl);
        raw.Rewind();
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}
