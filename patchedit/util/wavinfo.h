/*
 * VWaveFileInfo: the headers of a WAV file, read before the file is handed to the synth-bank
 * API: whether it can be read, its format, channel count, unity note and first loop. The sample
 * data is never read.
 */
#pragma once
#include <afx.h>
#include <mmsystem.h>

#define WAVINFO_OK 0
#define WAVINFO_NO_FORMAT 101
#define WAVINFO_UNREADABLE 106
#define WAVINFO_NO_MEMORY 107
#define WAVINFO_UNSUPPORTED 108
#define WAVINFO_NOT_WAVE 114

class VWaveFileInfo {
  public:
    explicit VWaveFileInfo(LPCSTR path);
    ~VWaveFileInfo();

    WORD FormatTag() const;
    WORD Channels() const;
    WORD UnityNote() const { return static_cast<WORD>(m_unityNote); }
    bool HasLoop() const;
    static bool IsSupportedPcm(const WAVEFORMATEX* format);
    void Reset();

    CStringA m_path;
    LONG m_status;
    HGLOBAL m_format;
    DWORD m_unityNote;
    DWORD m_loopCount;
    DWORD m_firstLoopType;

  private:
    void Parse();
    const WAVEFORMATEX* Format() const;
    DWORD m_formatSize;
};
