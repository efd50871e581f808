/*
 * WaveFileReader: the library's reader of RIFF WAVE files. It describes a file (format, data
 * size, frames, the first sampler loop) and streams one channel of its audio in pieces of at
 * most 4,096 bytes for the sample download and the dump file.
 */
#pragma once
#include <afx.h>
#include <mmsystem.h>

/* Reader statuses. */
#define WAV_READY 0
#define WAV_NO_FORMAT 101
#define WAV_READ_FAILED 106
#define WAV_NO_MEMORY 107
#define WAV_NO_FRAME_COUNT 108
#define WAV_NOT_WAVE 114
/* Stream statuses beside WAV_READY (more follows) and the failures above. */
#define WAV_STREAM_END 100

/* One channel's stream: the caller sets remaining, buffer, capacity and channel select; every
   ReadChunk fills the buffer with the next bytes and sets produced and status. */
typedef struct SampleStreamState {
    LONG status;
    DWORD remaining;
    DWORD produced;
    BYTE* buffer;
    LONG capacity;
    LONG channelSelect; /* 0 mono; stereo 1 (or 0) the first channel, 2 the second */
} SampleStreamState;

#pragma pack(push, 1)
/* The reader's description of the file, in zero-filled global memory; the format runs to the
   end of the block (at least an 18-byte WAVEFORMATEX). */
typedef struct WaveInformation {
    DWORD blockSize;
    HMMIO stream;
    DWORD dataOffset;
    DWORD dataSize;
    DWORD sampleFrames;
    WAVEFORMATEX format;
} WaveInformation;
#pragma pack(pop)

class WaveFileReader : public CObject {
  public:
    explicit WaveFileReader(const char* path);
    ~WaveFileReader() override;
    WaveFileReader(const WaveFileReader&) = delete;
    WaveFileReader& operator=(const WaveFileReader&) = delete;

    WORD FormatTag() const;
    WORD Channels() const;
    DWORD SampleRate() const;
    WORD BitsPerSample() const;
    DWORD DataSize() const;
    DWORD SampleFrames() const;
    DWORD LoopStart() const { return loopStart; }
    DWORD LoopEnd() const { return loopEnd; }

    static BOOL IsPlainPcm(const WAVEFORMATEX* format);
    static void FormatName(const WAVEFORMATEX* format, CString& name);

    void ReadChunk(SampleStreamState* state);
    BOOL Close();

    CString fileName;
    CString formatName;
    LONG status = WAV_NO_FORMAT;
    BYTE* stereoScratch = NULL;
    WaveInformation* info = NULL;
    WORD streaming = 0;
    DWORD infoAllocated = 0;
    DWORD streamOpen = 0;
    DWORD hasSamplerChunk = 0;
    DWORD unityNote = 60;
    DWORD loopCount = 0;
    DWORD loopStart = 0, loopEnd = 0;
    DWORD loopFraction = 0, playCount = 0, loopType = 0;

  private:
    void Open();
    void FreeScratch();
    void CloseStream();
    HGLOBAL infoMemory_ = NULL;
    DWORD dataSize_ = 0, dataOffset_ = 0;
};
