/*
 * The WAV reader. Opening walks the RIFF form once and keeps only the description (the file
 * is closed again); streaming opens the file anew and reads the "data" chunk in pieces, taking
 * one channel of an interleaved file and turning 8-bit data into two's complement, which is
 * what the synthesizer stores.
 */
#include "wavreader.h"

#include <string.h>

#include <algorithm>

namespace {

/* A "fmt " chunk larger than this is not a wave format: the file is refused. */
const DWORD kLargestFormat = 0xFFFF;
/* The sampler chunk's bytes that are looked at: its head and the first loop. */
const DWORD kSamplerBytes = 60;

// Reads a little-endian value byte by byte, so the pointer needs no alignment. Each byte is
// widened to DWORD before its shift, which keeps a top byte of 0x80 or more out of the sign bit of
// an int.
DWORD Dword(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

}  // namespace

// A null path becomes an empty name. The constructor reports failure only through status, so
// callers must check it before they rely on the description.
WaveFileReader::WaveFileReader(const char* path) {
    fileName = path ? path : "";
    formatName = "Unknown";
    Open();
}

WaveFileReader::~WaveFileReader() {
    Close();
}

// Chunks may come in any order, so the loop only collects what it finds and the checks that need
// several chunks wait until after it. Every failure leaves info null and the file closed.
void WaveFileReader::Open() {
    unityNote = 60;
    loopCount = loopStart = loopEnd = loopFraction = playCount = loopType = 0;
    status = WAV_NO_FORMAT;

    CString path = fileName;
    // mmioOpenA wants a writable string, so it gets the buffer of a local copy and fileName stays
    // untouched.
    HMMIO h = mmioOpenA(path.GetBuffer(), NULL, MMIO_READ | MMIO_ALLOCBUF);
    path.ReleaseBuffer();
    if (h == NULL) {
        Close();
        status = WAV_READ_FAILED;
        return;
    }
    // The one way out once the file is open: it closes the handle, drops a description already
    // allocated and records the reason.
    auto fail = [&](LONG why) {
        mmioClose(h, 0);
        Close();
        status = why;
    };

    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(h, &riff, NULL, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return fail(WAV_NOT_WAVE);

    bool haveFormat = false, haveData = false, haveCount = false;
    DWORD sampleCount = 0;
    MMCKINFO ck{};
    // Naming the RIFF chunk as parent keeps the search inside it; the walk ends when no further
    // chunk is found there.
    while (mmioDescend(h, &ck, &riff, 0) == MMSYSERR_NOERROR) {
        if (ck.ckid == mmioFOURCC('f', 'm', 't', ' ') && !haveFormat) {
            // This check also keeps the size sum below from overflowing and the later cast to LONG
            // positive.
            if (ck.cksize > kLargestFormat) return fail(WAV_NOT_WAVE);
            // A 16-byte chunk still gets room for the whole 18-byte structure. The 104 bytes on
            // top cover the fields that stand before format in the block.
            DWORD size = std::max<DWORD>(ck.cksize, sizeof(WAVEFORMATEX)) + 104;
            // Zero filling matters for a short chunk: the fields it does not reach, such as cbSize
            // after a 16-byte format, read as 0.
            infoMemory_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
            info = infoMemory_ ? static_cast<WaveInformation*>(GlobalLock(infoMemory_)) : NULL;
            if (info == NULL) return fail(WAV_NO_MEMORY);
            infoAllocated = 1;
            info->blockSize = size;
            if (mmioRead(h, reinterpret_cast<HPSTR>(&info->format), LONG(ck.cksize)) !=
                LONG(ck.cksize))
                return fail(WAV_READ_FAILED);
            haveFormat = true;
        } else if (ck.ckid == mmioFOURCC('d', 'a', 't', 'a') && !haveData) {
            haveData = true;
            // The data chunk may come before the format, when there is no description to write to,
            // so size and offset wait in members until the walk is over.
            dataSize_ = ck.cksize;
            dataOffset_ = ck.dwDataOffset;
        } else if (ck.ckid == mmioFOURCC('s', 'm', 'p', 'l')) {
            BYTE smpl[kSamplerBytes] = {};
            // A chunk shorter than 60 bytes is accepted and its absent fields read as 0; a file
            // that ends inside the wanted bytes is refused.
            LONG want = LONG(std::min(ck.cksize, kSamplerBytes));
            if (mmioRead(h, reinterpret_cast<HPSTR>(smpl), want) != want)
                return fail(WAV_READ_FAILED);
            hasSamplerChunk = 1;
            unityNote = Dword(smpl + 12);
            // The head is 36 bytes with the loop count at 28. The first loop follows at 36 with
            // its identifier, which is skipped, and its type is at 40.
            loopCount = Dword(smpl + 28);
            if (loopCount != 0) {
                loopType = Dword(smpl + 40);
                loopStart = Dword(smpl + 44);
                loopEnd = Dword(smpl + 48);
                loopFraction = Dword(smpl + 52);
                playCount = Dword(smpl + 56);
            } else {
                loopStart = loopEnd = 0;
            }
        } else if (ck.ckid == mmioFOURCC('f', 'a', 'c', 't')) {
            // Plain PCM gets its frames from the data size, so its fact chunk is ignored. This
            // works only if the format came first: a fact chunk ahead of it is read and its count
            // is used.
            bool plain = haveFormat && IsPlainPcm(&info->format);
            BYTE count[4] = {};
            if (!plain && !haveCount && ck.cksize >= 4 &&
                mmioRead(h, reinterpret_cast<HPSTR>(count), 4) == 4) {
                sampleCount = Dword(count);
                haveCount = true;
            }
        }
        // Ascending skips what was not read of the chunk, and its padding byte, whichever branch
        // ran. If it fails, the walk stops and what was found so far is judged.
        if (mmioAscend(h, &ck, 0) != MMSYSERR_NOERROR) break;
    }

    if (!haveFormat) return fail(WAV_NO_FORMAT);
    /* Channel count and byte rate divide the data size: a file with either at 0 is not a
       usable wave file. */
    if (info->format.nChannels == 0 || info->format.nAvgBytesPerSec == 0) return fail(WAV_NOT_WAVE);
    info->dataSize = dataSize_;
    info->dataOffset = dataOffset_;
    if (haveCount) {
        info->sampleFrames = sampleCount;
    } else if (IsPlainPcm(&info->format)) {
        // The product is taken in 64 bits because it soon outgrows 32: 400 bytes at 48,000 Hz is
        // already 19,200,000. Divided by 192,000 bytes a second, that gives 100 frames.
        info->sampleFrames = DWORD(uint64_t(info->dataSize) * info->format.nSamplesPerSec /
                                   info->format.nAvgBytesPerSec);
    } else {
        return fail(WAV_NO_FRAME_COUNT);
    }
    mmioClose(h, 0);
    FormatName(&info->format, formatName);
    status = WAV_READY;
}

// This and the accessors below give 0 while there is no description, after a failed opening or
// after Close.
WORD WaveFileReader::FormatTag() const {
    return info ? info->format.wFormatTag : 0;
}
WORD WaveFileReader::Channels() const {
    return info ? info->format.nChannels : 0;
}
DWORD WaveFileReader::SampleRate() const {
    return info ? info->format.nSamplesPerSec : 0;
}
WORD WaveFileReader::BitsPerSample() const {
    return info ? info->format.wBitsPerSample : 0;
}
DWORD WaveFileReader::DataSize() const {
    return info ? info->dataSize : 0;
}
DWORD WaveFileReader::SampleFrames() const {
    return info ? info->sampleFrames : 0;
}

// Null is answered with false. Opening uses this to decide whether frames can be worked out from
// the data size or must come from a fact chunk.
BOOL WaveFileReader::IsPlainPcm(const WAVEFORMATEX* format) {
    return format && format->wFormatTag == WAVE_FORMAT_PCM &&
           (format->wBitsPerSample == 8 || format->wBitsPerSample == 16) &&
           (format->nChannels == 1 || format->nChannels == 2);
}

void WaveFileReader::FormatName(const WAVEFORMATEX* format, CString& name) {
    static const struct {
        WORD tag;
        const char* text;
    } names[] = {
        {0x0000, "Reserved for Unknown"},
        {0x0001, "PCM"},
        {0x0002, "Microsoft ADPCM"},
        {0x0005, "IBM CVSD"},
        {0x0006, "CCITT A-Law"},
        {0x0007, "CCITT mu-Law"},
        {0x0010, "OKI ADPCM"},
        {0x0015, "Digisound DIGISTD"},
        {0x0016, "Digisound DIGIFIX"},
    };
    // Set first, so that a null format and a tag outside the table both end with this text.
    name = "<<Unknown Format>>";
    if (format == NULL) return;
    for (const auto& n : names)
        if (n.tag == format->wFormatTag) name = n.text;
}

void WaveFileReader::FreeScratch() {
    delete[] stereoScratch;
    stereoScratch = NULL;
}

// Runs at the end of a stream, after a failed read and from Close, and may be repeated. The next
// ReadChunk then opens the file again and starts from the first data byte.
void WaveFileReader::CloseStream() {
    if (streamOpen && info && info->stream) mmioClose(info->stream, 0);
    if (info) info->stream = NULL;
    streamOpen = 0;
    streaming = 0;
    FreeScratch();
}

void WaveFileReader::ReadChunk(SampleStreamState* state) {
    if (state == NULL) return;
    // Cleared before any check, so each early return reports no bytes.
    state->produced = 0;
    if (info == NULL || state->buffer == NULL || state->capacity < 0) {
        state->status = WAV_READ_FAILED;
        return;
    }
    DWORD channels = info->format.nChannels;
    // Only the first call of a stream opens the file; later calls go on from where the handle
    // stands.
    if (!streaming) {
        CString path = fileName;
        HMMIO h = mmioOpenA(path.GetBuffer(), NULL, MMIO_READ | MMIO_ALLOCBUF);
        path.ReleaseBuffer();
        if (h == NULL) {
            state->status = WAV_READ_FAILED;
            return;
        }
        MMCKINFO riff{}, data{};
        riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        data.ckid = mmioFOURCC('d', 'a', 't', 'a');
        // Finding the data chunk leaves the file at its first byte, where the reads below begin.
        if (mmioDescend(h, &riff, NULL, MMIO_FINDRIFF) != MMSYSERR_NOERROR ||
            mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
            mmioClose(h, 0);
            state->status = WAV_NOT_WAVE;
            return;
        }
        if (channels > 1) {
            // Sized from the capacity of the first call and kept for the whole stream, so the
            // caller must not raise capacity between pieces.
            stereoScratch = new (std::nothrow) BYTE[size_t(channels) * size_t(state->capacity)];
            if (stereoScratch == NULL) {
                mmioClose(h, 0);
                state->status = WAV_NO_MEMORY;
                return;
            }
        }
        // The handle is stored only once nothing more can fail; until then each error path closes
        // it itself.
        info->stream = h;
        streamOpen = 1;
        streaming = 1;
    }

    // Both values count bytes of one channel, so the last piece is whatever remains: 4,098 bytes
    // go out as 4,096 and 2.
    DWORD n = std::min<DWORD>(DWORD(state->capacity), state->remaining);
    bool eightBit = info->format.wBitsPerSample == 8;
    LONG want, got;
    if (channels <= 1) {
        want = LONG(n);
        got = mmioRead(info->stream, reinterpret_cast<HPSTR>(state->buffer), want);
        // mmioRead returns -1 on an error, so got is tested before it serves as a length.
        if (eightBit && got > 0)
            for (LONG i = 0; i < got; ++i) state->buffer[i] = BYTE(state->buffer[i] + 0x80);
    } else {
        // To deliver n bytes of one channel, the bytes of all channels must be read: 4,096 in
        // stereo takes 8,192.
        want = LONG(channels * n);
        got = mmioRead(info->stream, reinterpret_cast<HPSTR>(stereoScratch), want);
        /* Interleaved samples: every other one belongs to the selected channel. A sample of
           fewer than 8 bits still moves the walk by a byte. */
        DWORD bytesPerSample = std::max<DWORD>(info->format.wBitsPerSample / 8, 1);
        // Starting with true takes the first sample and every second one after it; starting with
        // false takes the others.
        bool copy = state->channelSelect != 2;
        DWORD out = 0;
        for (DWORD at = 0; got > 0 && at + bytesPerSample <= DWORD(got); at += bytesPerSample) {
            if (copy) {
                // Keeps a sample that would not fit whole out of the caller's buffer: with 3 bytes
                // wanted and 16-bit samples, only one is copied.
                if (out + bytesPerSample > n) break;
                for (DWORD b = 0; b < bytesPerSample; ++b) {
                    BYTE v = stereoScratch[at + b];
                    state->buffer[out++] = eightBit ? BYTE(v + 0x80) : v;
                }
            }
            copy = !copy;
        }
    }

    // A piece counts only if the whole of it was read. With no data at all, 0 bytes are wanted and
    // read, and the stream ends at once with nothing produced.
    if (got == want) {
        DWORD per = DWORD(got) / std::max<DWORD>(channels, 1);
        state->remaining -= per;
        state->produced = per;
        if (state->remaining == 0) {
            state->status = WAV_STREAM_END;
            CloseStream();
        } else {
            state->status = WAV_READY;
        }
    } else {
        state->status = WAV_READ_FAILED;
        CloseStream();
    }
}

BOOL WaveFileReader::Close() {
    // Comes first because the stream's handle is stored in the block freed below.
    CloseStream();
    if (infoAllocated && infoMemory_) {
        GlobalUnlock(infoMemory_);
        GlobalFree(infoMemory_);
    }
    infoMemory_ = NULL;
    info = NULL;
    // Status and the loop values keep what opening gave them. With the name and the description
    // gone, this reader cannot stream again.
    formatName = "Unknown";
    fileName = "";
    infoAllocated = 0;
    hasSamplerChunk = 0;
    return 1;
}
