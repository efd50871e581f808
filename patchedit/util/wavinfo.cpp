// Reading a WAV file's headers through the multimedia file functions.
#include "wavinfo.h"

#include <string.h>

namespace {

// The bytes are little-endian, so 3C 00 00 00 reads as 60. The top byte is widened to DWORD before
// its shift because, as an int, a value of 0x80 or more would reach the sign bit.
DWORD ReadLe32(const BYTE* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
}

}  // namespace

VWaveFileInfo::VWaveFileInfo(LPCSTR path)
    : m_path(path),
      m_status(WAVINFO_NO_FORMAT),
      m_format(nullptr),
      m_unityNote(60),
      m_loopCount(0),
      m_firstLoopType(0),
      m_formatSize(0) {
    Parse();
}

VWaveFileInfo::~VWaveFileInfo() {
    Reset();
}

// A failed parse also comes through here: with m_format null and m_path empty, FormatTag and
// Channels answer 0. The unity note and loop fields keep their values.
void VWaveFileInfo::Reset() {
    if (m_format) GlobalFree(m_format);
    m_format = nullptr;
    m_formatSize = 0;
    m_path.Empty();
}

// A non-null result holds a lock on the block, so the caller pairs it with GlobalUnlock(m_format)
// when done with the pointer.
const WAVEFORMATEX* VWaveFileInfo::Format() const {
    // The block is movable; the editor's memory never moves it once allocated, so its address
    // stays valid while it exists.
    return m_format ? static_cast<const WAVEFORMATEX*>(GlobalLock(m_format)) : nullptr;
}

WORD VWaveFileInfo::FormatTag() const {
    if (m_path.IsEmpty() || !m_format) return 0;
    WORD tag = Format()->wFormatTag;
    GlobalUnlock(m_format);
    return tag;
}

WORD VWaveFileInfo::Channels() const {
    if (m_path.IsEmpty() || !m_format) return 0;
    WORD channels = Format()->nChannels;
    GlobalUnlock(m_format);
    return channels;
}

// A first loop type of 255 counts as no loop, even when the loop count is not 0.
bool VWaveFileInfo::HasLoop() const {
    if (m_firstLoopType == 255) return false;
    return m_loopCount != 0;
}

bool VWaveFileInfo::IsSupportedPcm(const WAVEFORMATEX* format) {
    return format && format->wFormatTag == WAVE_FORMAT_PCM &&
           (format->wBitsPerSample == 8 || format->wBitsPerSample == 16) &&
           (format->nChannels == 1 || format->nChannels == 2);
}

void VWaveFileInfo::Parse() {
    HMMIO file =
        mmioOpenA(const_cast<LPSTR>(m_path.GetString()), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!file) {
        m_status = WAVINFO_UNREADABLE;
        return;
    }
    // Once the file is open, every failing path ends here, so the handle is closed and a format
    // already read is freed.
    auto fail = [&](LONG status) {
        mmioClose(file, 0);
        Reset();
        m_status = status;
    };
    // A chunk that claims more bytes than the file holds cannot be read in full; knowing the
    // file's length spares allocating for it.
    LONG fileLength = mmioSeek(file, 0, SEEK_END);
    mmioSeek(file, 0, SEEK_SET);
    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        fail(WAVINFO_NOT_WAVE);
        return;
    }
    bool factAfterFormat = false;
    MMCKINFO chunk = {};
    while (mmioDescend(file, &chunk, &riff, 0) == MMSYSERR_NOERROR) {
        if (chunk.ckid == mmioFOURCC('f', 'm', 't', ' ') && !m_format) {
            // In a file of 1000 bytes, a chunk whose data starts at offset 20 may claim at most
            // 980.
            if (fileLength < 0 ||
                chunk.cksize > static_cast<DWORD>(fileLength) - chunk.dwDataOffset) {
                fail(WAVINFO_UNREADABLE);
                return;
            }
            // Room for a whole WAVEFORMATEX even when the chunk is shorter.
            DWORD size = chunk.cksize > sizeof(WAVEFORMATEX) ? chunk.cksize : sizeof(WAVEFORMATEX);
            // Zero-filled so that fields missing from a short chunk read as 0: a 16-byte PCM chunk
            // gets an 18-byte block whose cbSize is 0.
            m_format = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
            if (!m_format) {
                fail(WAVINFO_NO_MEMORY);
                return;
            }
            m_formatSize = size;
            void* data = GlobalLock(m_format);
            LONG read = mmioRead(file, static_cast<HPSTR>(data), static_cast<LONG>(chunk.cksize));
            GlobalUnlock(m_format);
            if (read != static_cast<LONG>(chunk.cksize)) {
                fail(WAVINFO_UNREADABLE);
                return;
            }
        } else if (chunk.ckid == mmioFOURCC('s', 'm', 'p', 'l')) {
            BYTE sampler[60] = {};
            // At most the 36-byte sampler header and one 24-byte loop record are read. A shorter
            // chunk leaves the rest of the buffer zero, so the fields it lacks come out as 0.
            LONG want = chunk.cksize < sizeof sampler ? static_cast<LONG>(chunk.cksize)
                                                      : static_cast<LONG>(sizeof sampler);
            if (mmioRead(file, reinterpret_cast<HPSTR>(sampler), want) != want) {
                fail(WAVINFO_UNREADABLE);
                return;
            }
            m_unityNote = ReadLe32(sampler + 12);
            m_loopCount = ReadLe32(sampler + 28);
            // The first loop record starts at offset 36 and its type is the second field, hence
            // 40.
            if (m_loopCount != 0) m_firstLoopType = ReadLe32(sampler + 40);
        } else if (chunk.ckid == mmioFOURCC('f', 'a', 'c', 't')) {
            if (m_format) factAfterFormat = true;
        }
        // Ascending goes to the end of the chunk however little of it was read, which is how the
        // sample data is passed over.
        if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR) break;
    }
    if (!m_format) {
        fail(WAVINFO_NO_FORMAT);
        return;
    }
    const WAVEFORMATEX* format = Format();
    bool supported = IsSupportedPcm(format);
    GlobalUnlock(m_format);
    // A format that is not 8 or 16 bit PCM in mono or stereo is accepted only if a fact chunk
    // followed the format chunk.
    if (!supported && !factAfterFormat) {
        fail(WAVINFO_UNSUPPORTED);
        return;
    }
    mmioClose(file, 0);
    m_status = WAVINFO_OK;
}
