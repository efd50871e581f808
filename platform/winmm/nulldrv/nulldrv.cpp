// The null test driver: see mmnull.h for what its devices do.
#include "mmnull.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "zel/sched.h"

// The number the first device of each class carries at the end of its name (a build of the
// driver can start later, so that its names do not repeat another driver's). A build with
// NULLDRV_PLAIN_NAMES leaves the class out of its names ("<label> <number>"), for labels that
// would not fit beside it.
#ifndef NULLDRV_FIRST_NUMBER
#define NULLDRV_FIRST_NUMBER 0
#endif
#ifdef NULLDRV_PLAIN_NAMES
// Simulates the devices in memory: each has a Dev record with its client, its queue of headers and
// the bytes that went out or came in. A driver message enters through an exported xxxMessage
// function and Serve, which takes g_mutex and checks the device number before the handler of the
// class runs. Wave output finishes buffers from a scheduler timer, while input moves when a test
// feeds bytes. The NullDrv functions reach the same records under the same lock. A device has to
// be opened before it takes buffers or data, and wave and MIDI-in devices close only once their
// queues are empty.
constexpr bool kPlainNames = true;
#else
constexpr bool kPlainNames = false;
#endif

namespace {

namespace sched = zel::sched;

// The NULLDRV_ class numbers index kCounts, kClassNames and g_devs alike, so the three must keep
// the same order.
constexpr int kClasses = 6;
constexpr UINT kCounts[kClasses] = {NULLDRV_COUNTS};
// Room for each class in g_devs. No entry of NULLDRV_COUNTS may be larger, since Find checks an id
// against the count alone.
constexpr UINT kMaxDevices = 4;
const char* const kClassNames[kClasses] = {"Wave Out", "Wave In", "MIDI Out",
                                           "MIDI In",  "Mixer",   "Aux"};

struct Client {  // what an open message hands the driver
    DWORD_PTR callback = 0;
    DWORD flags = 0;
    void* handle = nullptr;
    DWORD_PTR instance = 0;
    bool open = false;

    void Notify(UINT msg, DWORD_PTR p1 = 0, DWORD_PTR p2 = 0) const {
        // The open flags carry the callback type in their high word, and DriverCallback wants it
        // in the low one: CALLBACK_FUNCTION, 0x30000, becomes 3.
        DriverCallback(callback, HIWORD(flags), static_cast<HDRVR>(handle), msg, instance, p1, p2);
    }
};

struct Dev {
    // Stays as set when the device is closed and opened again.
    DWORD faults = 0;
    Client client;
    // A mixer can be open several times at once, so it has a list where the other classes use
    // `client`.
    std::vector<Client> mixerClients;
    std::deque<void*> queue;  // WAVEHDR* or MIDIHDR*, in arrival order
    // Grows until NullDrvTakeOutput removes bytes; closing the device does not empty it.
    std::vector<BYTE> output;
    std::deque<BYTE> input;
    DWORD volume = 0xFFFFFFFF;
    // Wave.
    WAVEFORMATEX format{};
    bool paused = false;
    bool started = false;
    uint64_t position = 0;     // bytes played or recorded
    zel::Ticks headStart = 0;  // when the head buffer started (or resumed) playing
    DWORD headDone = 0;        // bytes of the head buffer played before a pause
    // Zero means that no buffer is playing; SchedulePlay relies on this to start just one at a
    // time.
    uint64_t timer = 0;
    // Changed by StopTimer; a callback that carries an older value does nothing.
    uint64_t generation = 0;
    // MIDI.
    BYTE runningStatus = 0;
    BYTE message[3] = {};
    // Bytes collected of the current short message and its full length; `have` is 0 between
    // messages.
    int have = 0, need = 0;
    bool sysex = false;
    // Mixer.
    DWORD mixerValues[2] = {0x8000, 0};
};

// Guards the devices, the message list and the prepare count. The helpers below expect it to be
// held, except OnPlayed and Serve, which take it themselves.
std::mutex g_mutex;
Dev g_devs[kClasses][kMaxDevices];
std::vector<UINT> g_driverMessages;
DWORD g_prepares = 0;

Dev* Find(int cls, UINT id) {
    return id < kCounts[cls] ? &g_devs[cls][id] : nullptr;
}

// Builds the full record in a zeroed buffer and copies at most `size` bytes of it, so a caller
// with a shorter structure gets just the beginning.
void Caps(int cls, UINT id, void* out, DWORD_PTR size, size_t full) {
    // Every wide capability record starts with wMid, wPid, vDriverVersion and the name.
    std::vector<BYTE> caps(full, 0);
    auto* head = reinterpret_cast<WAVEOUTCAPSW*>(caps.data());
    head->wMid = 0xFF;
    head->wPid = static_cast<WORD>(1 + cls);
    head->vDriverVersion = 0x0100;
    std::string name = std::string(NULLDRV_LABEL) + " " +
                       (kPlainNames ? std::string() : std::string(kClassNames[cls]) + " ") +
                       std::to_string(id + NULLDRV_FIRST_NUMBER);
    // Stops one short of MAXPNAMELEN, and the zeroed record supplies the terminator.
    for (size_t i = 0; i < name.size() && i < MAXPNAMELEN - 1; ++i) head->szPname[i] = name[i];
    switch (cls) {
        case NULLDRV_WAVEOUT: {
            auto* c = reinterpret_cast<WAVEOUTCAPSW*>(caps.data());
            c->dwFormats = WAVE_FORMAT_4S16 | WAVE_FORMAT_4M16 | WAVE_FORMAT_1S08;
            c->wChannels = 2;
            c->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
            break;
        }
        case NULLDRV_WAVEIN: {
            auto* c = reinterpret_cast<WAVEINCAPSW*>(caps.data());
            c->dwFormats = WAVE_FORMAT_4S16 | WAVE_FORMAT_4M16;
            c->wChannels = 2;
            break;
        }
        case NULLDRV_MIDIOUT: {
            auto* c = reinterpret_cast<MIDIOUTCAPSW*>(caps.data());
            c->wTechnology = MOD_MIDIPORT;
            c->wChannelMask = 0xFFFF;
            c->dwSupport = MIDICAPS_VOLUME;
            break;
        }
        case NULLDRV_MIXER:
            reinterpret_cast<MIXERCAPSW*>(caps.data())->cDestinations = 1;
            break;
        case NULLDRV_AUX: {
            auto* c = reinterpret_cast<AUXCAPSW*>(caps.data());
            c->wTechnology = AUXCAPS_AUXIN;
            c->dwSupport = AUXCAPS_VOLUME;
            break;
        }
        default:
            break;
    }
    std::memcpy(out, caps.data(), std::min<size_t>(size, full));
}

// Serves MIDIHDR as well: both header types have dwFlags at the same offset, and their prepared
// and done bits have the same values. Their in-queue bits differ, which is why MIDI code sets and
// clears its own.
DWORD& Flags(void* header) {
    return static_cast<WAVEHDR*>(header)->dwFlags;
}

// Handles prepare and unprepare for wave and MIDI headers. Only a successful prepare is counted;
// with NULLDRV_NOPREPARE the header stays untouched.
DWORD Prepare(Dev& d, void* header, bool prepare) {
    if (d.faults & NULLDRV_NOPREPARE) return MMSYSERR_NOTSUPPORTED;
    if (prepare) {
        if (d.faults & NULLDRV_FAIL_PREPARE) return MMSYSERR_NOMEM;
        Flags(header) |= WHDR_PREPARED;
        ++g_prepares;
    } else {
        Flags(header) &= ~static_cast<DWORD>(WHDR_PREPARED);
    }
    return MMSYSERR_NOERROR;
}

// ---- wave out -------------------------------------------------------------------------------

DWORD ByteRate(const Dev& d) {
    // The rate comes from the client's format, and 0 would make the time calculations divide by
    // zero.
    return d.format.nAvgBytesPerSec ? d.format.nAvgBytesPerSec : 1;
}

zel::Ticks TicksFor(const Dev& d, uint64_t bytes) {
    return static_cast<zel::Ticks>(bytes * zel::kTicksPerSecond / ByteRate(d));
}

// Turns elapsed time into bytes, rounded down to whole sample blocks: with 4-byte blocks, 1766
// bytes become 1764.
uint64_t BytesIn(const Dev& d, zel::Ticks ticks) {
    uint64_t bytes = static_cast<uint64_t>(ticks) * ByteRate(d) / zel::kTicksPerSecond;
    DWORD align = std::max<DWORD>(d.format.nBlockAlign, 1);
    return bytes - bytes % align;
}

// Declared early because OnPlayed and SchedulePlay call each other.
void SchedulePlay(UINT id);

// Timer callback at the end of the head buffer. It comes from the scheduler and not through Serve,
// so it takes the lock itself. Then it returns the buffer and starts the next one.
void OnPlayed(UINT id, uint64_t generation) {
    std::lock_guard lock(g_mutex);
    Dev& d = g_devs[NULLDRV_WAVEOUT][id];
    // A pause or reset may have happened while this callback waited for the lock; the generation
    // shows that the timer no longer counts.
    if (generation != d.generation || d.queue.empty() || d.paused) return;
    auto* h = static_cast<WAVEHDR*>(d.queue.front());
    d.queue.pop_front();
    // The bytes are kept when the buffer ends, all at once. A paused buffer has added nothing yet,
    // and one returned by a reset never does.
    d.output.insert(d.output.end(), h->lpData, h->lpData + h->dwBufferLength);
    d.position += h->dwBufferLength - d.headDone;
    d.headDone = 0;
    // SchedulePlay returns early while a timer is set, so without this the next buffer would not
    // start.
    d.timer = 0;
    h->dwFlags = (h->dwFlags & ~static_cast<DWORD>(WHDR_INQUEUE)) | WHDR_DONE;
    d.client.Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(h));
    SchedulePlay(id);
}

// Lock held: plays the head buffer when nothing is playing.
void SchedulePlay(UINT id) {
    Dev& d = g_devs[NULLDRV_WAVEOUT][id];
    if (d.paused || d.queue.empty() || d.timer) return;
    auto* h = static_cast<WAVEHDR*>(d.queue.front());
    d.headStart = sched::TheClock().Now();
    uint64_t generation = d.generation;
    // After a pause only the rest is timed: a 1000-byte buffer stopped at 400 gets a timer for 600
    // bytes. The lambda holds the generation of this moment for OnPlayed to compare.
    d.timer = sched::At(d.headStart + TicksFor(d, h->dwBufferLength - d.headDone),
                        [id, generation] { OnPlayed(id, generation); });
}

void StopTimer(Dev& d) {
    if (d.timer) sched::Cancel(d.timer);
    d.timer = 0;
    ++d.generation;  // a timer already running finds itself stale
}

DWORD PlayedOfHead(const Dev& d) {
    if (d.queue.empty()) return 0;
    auto* h = static_cast<WAVEHDR*>(d.queue.front());
    // While the device is paused the clock does not count, and headDone holds the whole progress.
    if (d.paused || !d.timer) return d.headDone;
    uint64_t played = d.headDone + BytesIn(d, sched::TheClock().Now() - d.headStart);
    // The timer may fire late, so elapsed time can stand for more bytes than the buffer has.
    return static_cast<DWORD>(std::min<uint64_t>(played, h->dwBufferLength));
}

// Converts a byte count to the unit asked for. With 4-byte blocks and 176400 bytes a second,
// 176400 bytes are 44100 samples or 1000 ms. For other units wType is changed to TIME_BYTES, so
// callers have to look at it after the call.
DWORD Position(const Dev& d, uint64_t bytes, MMTIME* t) {
    switch (t->wType) {
        case TIME_SAMPLES:
            t->u.sample = static_cast<DWORD>(bytes / std::max<DWORD>(d.format.nBlockAlign, 1));
            break;
        case TIME_MS:
            t->u.ms = static_cast<DWORD>(bytes * 1000 / ByteRate(d));
            break;
        default:
            t->wType = TIME_BYTES;
            t->u.cb = static_cast<DWORD>(bytes);
            break;
    }
    return MMSYSERR_NOERROR;
}

// Opens a wave device of either direction. The format is checked first, so a query gets its answer
// even while the device is in use, and it changes nothing.
DWORD WaveOpen(int cls, Dev& d, DWORD_PTR p1, DWORD_PTR p2) {
    auto* desc = reinterpret_cast<WAVEOPENDESC*>(p1);
    const WAVEFORMATEX* f = desc->lpFormat;
    if (f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 2 ||
        (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || (d.faults & NULLDRV_FAIL_FORMAT))
        return WAVERR_BADFORMAT;
    if (p2 & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (d.client.open) return MMSYSERR_ALLOCATED;
    if (d.faults & NULLDRV_FAIL_OPEN) return MMSYSERR_ALLOCATED;
    d.client =
        Client{desc->dwCallback, static_cast<DWORD>(p2), desc->hWave, desc->dwInstance, true};
    // A PCM client may pass a structure that ends before cbSize, so only the PCM part is read and
    // cbSize is set here.
    std::memcpy(&d.format, f, sizeof(PCMWAVEFORMAT));
    d.format.cbSize = 0;
    d.paused = d.started = false;
    d.position = 0;
    d.headDone = 0;
    d.client.Notify(cls == NULLDRV_WAVEOUT ? WOM_OPEN : WIM_OPEN);
    return MMSYSERR_NOERROR;
}

// Checks a wave header and appends it to the queue. A refused header keeps its flags and can be
// sent again. The caller then starts playing or recording.
DWORD Queue(Dev& d, void* header, DWORD inQueue, DWORD done, DWORD stillPlaying) {
    if (!(Flags(header) & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (Flags(header) & inQueue) return stillPlaying;
    if (d.faults & NULLDRV_FAIL_WRITE) return MMSYSERR_ERROR;
    Flags(header) = (Flags(header) & ~done) | inQueue;
    d.queue.push_back(header);
    return MMSYSERR_NOERROR;
}

DWORD WaveOut(UINT id, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    Dev& d = g_devs[NULLDRV_WAVEOUT][id];
    // These messages work without an open client; those in the second switch need one.
    switch (msg) {
        case WODM_GETDEVCAPS:
            Caps(NULLDRV_WAVEOUT, id, reinterpret_cast<void*>(p1), p2, sizeof(WAVEOUTCAPSW));
            return 0;
        case WODM_OPEN:
            return WaveOpen(NULLDRV_WAVEOUT, d, p1, p2);
        case WODM_GETVOLUME:
            *reinterpret_cast<DWORD*>(p1) = d.volume;
            return 0;
        case WODM_SETVOLUME:
            d.volume = static_cast<DWORD>(p1);
            return 0;
        default:
            break;
    }
    if (!d.client.open) return MMSYSERR_INVALHANDLE;
    switch (msg) {
        case WODM_CLOSE:
            // A client has to wait for its buffers or send a reset before it can close.
            if (!d.queue.empty()) return WAVERR_STILLPLAYING;
            // Only `open` is cleared; the callback data stays, so the close notification still
            // reaches the client.
            d.client.open = false;
            d.client.Notify(WOM_CLOSE);
            return 0;
        case WODM_PREPARE:
            return Prepare(d, reinterpret_cast<void*>(p1), true);
        case WODM_UNPREPARE:
            return Prepare(d, reinterpret_cast<void*>(p1), false);
        case WODM_WRITE: {
            DWORD rc =
                Queue(d, reinterpret_cast<void*>(p1), WHDR_INQUEUE, WHDR_DONE, WAVERR_STILLPLAYING);
            // Starts playing if the device was idle. While another buffer plays or the device is
            // paused, the new one just waits in the queue.
            if (rc == 0) SchedulePlay(id);
            return rc;
        }
        case WODM_PAUSE:
            if (!d.paused) {
                // Progress is measured before StopTimer clears `timer`, because PlayedOfHead looks
                // at the clock only while a timer is set. A second pause must not measure again,
                // hence the test.
                d.headDone = PlayedOfHead(d);
                StopTimer(d);
                d.paused = true;
            }
            return 0;
        case WODM_RESTART:
            d.paused = false;
            // Has no effect when the head buffer is already playing, since its timer is set.
            SchedulePlay(id);
            return 0;
        case WODM_RESET:
            // The timer goes first so that OnPlayed cannot act on a buffer returned here. The
            // buffers then go back in queue order, marked done although their bytes were not
            // played.
            StopTimer(d);
            while (!d.queue.empty()) {
                auto* h = static_cast<WAVEHDR*>(d.queue.front());
                d.queue.pop_front();
                h->dwFlags = (h->dwFlags & ~static_cast<DWORD>(WHDR_INQUEUE)) | WHDR_DONE;
                d.client.Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(h));
            }
            d.paused = false;
            d.position = 0;
            d.headDone = 0;
            return 0;
        case WODM_BREAKLOOP:
            return 0;
        case WODM_GETPOS:
            return Position(d, d.position + PlayedOfHead(d), reinterpret_cast<MMTIME*>(p1));
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

// ---- wave in --------------------------------------------------------------------------------

void Record(Dev& d) {
    while (d.started && !d.queue.empty() && !d.input.empty()) {
        auto* h = static_cast<WAVEHDR*>(d.queue.front());
        while (h->dwBytesRecorded < h->dwBufferLength && !d.input.empty()) {
            h->lpData[h->dwBytesRecorded++] = static_cast<char>(d.input.front());
            d.input.pop_front();
            ++d.position;
        }
        if (h->dwBytesRecorded == h->dwBufferLength) {
            d.queue.pop_front();
            h->dwFlags = (h->dwFlags & ~static_cast<DWORD>(WHDR_INQUEUE)) | WHDR_DONE;
            d.client.Notify(WIM_DATA, reinterpret_cast<DWORD_PTR>(h));
        }
    }
}

// Returns the head buffer with what it has. Record fills buffers in order, so the head is the only
// one that can be partly filled.
void ReturnFirst(Dev& d, UINT msg, bool onlyWithData) {
    if (d.queue.empty()) return;
    auto* h = static_cast<WAVEHDR*>(d.queue.front());
    if (onlyWithData && h->dwBytesRecorded == 0) return;
    d.queue.pop_front();
    h->dwFlags = (h->dwFlags & ~static_cast<DWORD>(WHDR_INQUEUE)) | WHDR_DONE;
    d.client.Notify(msg, reinterpret_cast<DWORD_PTR>(h));
}

DWORD WaveIn(UINT id, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    Dev& d = g_devs[NULLDRV_WAVEIN][id];
    switch (msg) {
        case WIDM_GETDEVCAPS:
            Caps(NULLDRV_WAVEIN, id, reinterpret_cast<void*>(p1), p2, sizeof(WAVEINCAPSW));
            return 0;
        case WIDM_OPEN:
            return WaveOpen(NULLDRV_WAVEIN, d, p1, p2);
        default:
            break;
    }
    if (!d.client.open) return MMSYSERR_INVALHANDLE;
    switch (msg) {
        case WIDM_CLOSE:
            if (!d.queue.empty()) return WAVERR_STILLPLAYING;
            d.client.open = false;
            d.client.Notify(WIM_CLOSE);
            return 0;
        case WIDM_PREPARE:
            return Prepare(d, reinterpret_cast<void*>(p1), true);
        case WIDM_UNPREPARE:
            return Prepare(d, reinterpret_cast<void*>(p1), false);
        case WIDM_ADDBUFFER: {
            auto* h = reinterpret_cast<WAVEHDR*>(p1);
            DWORD rc = Queue(d, h, WHDR_INQUEUE, WHDR_DONE, WAVERR_STILLPLAYING);
            // Record stores at dwBytesRecorded, so a reused buffer has to start from 0 before it
            // runs.
            if (rc == 0) h->dwBytesRecorded = 0;
            Record(d);
            return rc;
        }
        case WIDM_START:
            d.started = true;
            Record(d);
            return 0;
        case WIDM_STOP:
            // Buffers without data stay queued for the next start. Bytes not yet recorded stay in
            // `input` as well.
            if (d.started) ReturnFirst(d, WIM_DATA, true);
            d.started = false;
            return 0;
        case WIDM_RESET:
            d.started = false;
            while (!d.queue.empty()) ReturnFirst(d, WIM_DATA, false);
            d.position = 0;
            return 0;
        case WIDM_GETPOS:
            return Position(d, d.position, reinterpret_cast<MMTIME*>(p1));
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

// ---- MIDI -----------------------------------------------------------------------------------

int ShortLength(BYTE status) {
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0)) return 3;
    if (status < 0xE0) return 2;
    if (status == 0xF2) return 3;
    if (status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

DWORD MidiOut(UINT id, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    Dev& d = g_devs[NULLDRV_MIDIOUT][id];
    switch (msg) {
        case MODM_GETDEVCAPS:
            Caps(NULLDRV_MIDIOUT, id, reinterpret_cast<void*>(p1), p2, sizeof(MIDIOUTCAPSW));
            return 0;
        case MODM_OPEN: {
            if (d.client.open || (d.faults & NULLDRV_FAIL_OPEN)) return MMSYSERR_ALLOCATED;
            auto* desc = reinterpret_cast<MIDIOPENDESC*>(p1);
            d.client = Client{desc->dwCallback, static_cast<DWORD>(p2), desc->hMidi,
                              desc->dwInstance, true};
            d.runningStatus = 0;
            d.client.Notify(MOM_OPEN);
            return 0;
        }
        case MODM_GETVOLUME:
            *reinterpret_cast<DWORD*>(p1) = d.volume;
            return 0;
        case MODM_SETVOLUME:
            d.volume = static_cast<DWORD>(p1);
            return 0;
        default:
            break;
    }
    if (!d.client.open) return MMSYSERR_INVALHANDLE;
    switch (msg) {
        case MODM_CLOSE:
            d.client.open = false;
            d.client.Notify(MOM_CLOSE);
            return 0;
        case MODM_PREPARE:
            return Prepare(d, reinterpret_cast<void*>(p1), true);
        case MODM_UNPREPARE:
            return Prepare(d, reinterpret_cast<void*>(p1), false);
        case MODM_DATA: {
            if (d.faults & NULLDRV_FAIL_WRITE) return MMSYSERR_ERROR;
            // A short message is packed with its first byte lowest: 0x403C90 is 90 3C 40.
            BYTE bytes[3] = {BYTE(p1), BYTE(p1 >> 8), BYTE(p1 >> 16)};
            int n;
            if (bytes[0] >= 0x80) {
                n = ShortLength(bytes[0]);
                if (bytes[0] < 0xF0) d.runningStatus = bytes[0];
            } else {
                // Without a status byte the message continues the last channel status, so one byte
                // fewer is sent: after 0x90, the value 0x403C adds just 3C 40 to the output. With
                // no status to continue, a single byte is kept.
                n = d.runningStatus ? ShortLength(d.runningStatus) - 1 : 1;
            }
            d.output.insert(d.output.end(), bytes, bytes + n);
            return 0;
        }
        case MODM_LONGDATA: {
            auto* h = reinterpret_cast<MIDIHDR*>(p1);
            if (!(h->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
            if (d.faults & NULLDRV_FAIL_WRITE) return MMSYSERR_ERROR;
            d.output.insert(d.output.end(), h->lpData, h->lpData + h->dwBufferLength);
            // The data is taken before the call returns, so the header never enters the queue and
            // MODM_CLOSE has nothing to wait for.
            h->dwFlags = (h->dwFlags & ~static_cast<DWORD>(MHDR_INQUEUE)) | MHDR_DONE;
            d.client.Notify(MOM_DONE, reinterpret_cast<DWORD_PTR>(h));
            return 0;
        }
        case MODM_RESET:
            d.runningStatus = 0;
            return 0;
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

// Returns the head buffer, full or not. The queue must not be empty; the callers check that.
void ReturnMidi(Dev& d, UINT msg) {
    auto* h = static_cast<MIDIHDR*>(d.queue.front());
    d.queue.pop_front();
    h->dwFlags = (h->dwFlags & ~static_cast<DWORD>(MHDR_INQUEUE)) | MHDR_DONE;
    d.client.Notify(msg, reinterpret_cast<DWORD_PTR>(h), 0);
}

// Parses one fed byte. Its state is kept in Dev, so a message may be split over several feeds. For
// example 90 3C 40 is reported as 0x403C90, and a following 3E 40 as 0x403E90 through the running
// status.
void MidiByte(Dev& d, BYTE b) {
    // Real-time bytes may come inside another message. They are reported at once and leave the
    // parser's state alone, so the interrupted message goes on.
    if (b >= 0xF8) {
        d.client.Notify(MIM_DATA, b, 0);
        return;
    }
    if (b == 0xF0 || (d.sysex && b == 0xF7)) {
        // Set even when no buffer is queued: the SysEx bytes are then dropped and not taken for
        // data of a short message.
        d.sysex = b == 0xF0;
        if (!d.queue.empty()) {
            auto* h = static_cast<MIDIHDR*>(d.queue.front());
            h->lpData[h->dwBytesRecorded++] = static_cast<char>(b);
            if (b == 0xF7 || h->dwBytesRecorded == h->dwBufferLength) ReturnMidi(d, MIM_LONGDATA);
        }
        return;
    }
    if (d.sysex && b < 0x80) {
        if (!d.queue.empty()) {
            auto* h = static_cast<MIDIHDR*>(d.queue.front());
            h->lpData[h->dwBytesRecorded++] = static_cast<char>(b);
            // The check follows each stored byte, so a buffer goes back as soon as it is full and
            // a longer SysEx continues in the next one.
            if (h->dwBytesRecorded == h->dwBufferLength) ReturnMidi(d, MIM_LONGDATA);
        }
        return;
    }
    if (b >= 0x80) {
        d.sysex = false;
        d.message[0] = b;
        d.have = 1;
        d.need = ShortLength(b);
        if (b < 0xF0) d.runningStatus = b;
    } else {
        if (d.have == 0) {
            // A data byte outside a message needs an earlier channel status; without one it is
            // reported as an error and dropped.
            if (!d.runningStatus) {
                d.client.Notify(MIM_ERROR, b, 0);
                return;
            }
            d.message[0] = d.runningStatus;
            d.have = 1;
            d.need = ShortLength(d.runningStatus);
        }
        d.message[d.have++] = b;
    }
    if (d.have == d.need) {
        DWORD packed = d.message[0] | (d.need > 1 ? d.message[1] << 8 : 0) |
                       (d.need > 2 ? d.message[2] << 16 : 0);
        // The next data byte then starts a new message from the running status.
        d.have = 0;
        d.client.Notify(MIM_DATA, packed, 0);
    }
}

DWORD MidiIn(UINT id, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    Dev& d = g_devs[NULLDRV_MIDIIN][id];
    switch (msg) {
        case MIDM_GETDEVCAPS:
            Caps(NULLDRV_MIDIIN, id, reinterpret_cast<void*>(p1), p2, sizeof(MIDIINCAPSW));
            return 0;
        case MIDM_OPEN: {
            if (d.client.open || (d.faults & NULLDRV_FAIL_OPEN)) return MMSYSERR_ALLOCATED;
            auto* desc = reinterpret_cast<MIDIOPENDESC*>(p1);
            d.client = Client{desc->dwCallback, static_cast<DWORD>(p2), desc->hMidi,
                              desc->dwInstance, true};
            // Clears the parser's state, so half a message from the previous client cannot mix
            // with this one's bytes.
            d.started = d.sysex = false;
            d.runningStatus = 0;
            d.have = 0;
            d.client.Notify(MIM_OPEN);
            return 0;
        }
        default:
            break;
    }
    if (!d.client.open) return MMSYSERR_INVALHANDLE;
    switch (msg) {
        case MIDM_CLOSE:
            if (!d.queue.empty()) return MIDIERR_STILLPLAYING;
            d.client.open = false;
            d.client.Notify(MIM_CLOSE);
            return 0;
        case MIDM_PREPARE:
            return Prepare(d, reinterpret_cast<void*>(p1), true);
        case MIDM_UNPREPARE:
            return Prepare(d, reinterpret_cast<void*>(p1), false);
        case MIDM_ADDBUFFER: {
            auto* h = reinterpret_cast<MIDIHDR*>(p1);
            if (!(h->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
            // Queue is not used here because MIDI headers have another in-queue bit and other
            // error codes.
            if (h->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
            if (d.faults & NULLDRV_FAIL_WRITE) return MMSYSERR_ERROR;
            h->dwFlags = (h->dwFlags & ~static_cast<DWORD>(MHDR_DONE)) | MHDR_INQUEUE;
            h->dwBytesRecorded = 0;
            d.queue.push_back(h);
            return 0;
        }
        case MIDM_START:
            d.started = true;
            return 0;  // a repeated start changes nothing
        case MIDM_STOP:
        case MIDM_RESET:
            d.started = false;
            d.sysex = false;
            // Stop returns the head buffer only if it holds data, while reset returns them all, as
            // a close requires.
            if (msg == MIDM_STOP) {
                if (!d.queue.empty() && static_cast<MIDIHDR*>(d.queue.front())->dwBytesRecorded)
                    ReturnMidi(d, MIM_LONGDATA);
            } else {
                while (!d.queue.empty()) ReturnMidi(d, MIM_LONGDATA);
            }
            return 0;
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

// ---- mixer and aux --------------------------------------------------------------------------

void FillLine(MIXERLINEW* line) {
    line->dwDestination = 0;
    line->dwSource = 0;
    line->dwLineID = 0;
    line->fdwLine = MIXERLINE_LINEF_ACTIVE;
    line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    line->cChannels = 1;
    line->cConnections = 0;
    line->cControls = 2;
    // Eight letters and the terminator in 2-byte units make 18 bytes.
    std::memcpy(line->szShortName, u"Speakers", 18);
    std::memcpy(line->szName, u"Speakers", 18);
    line->Target.dwType = MIXERLINE_TARGETTYPE_UNDEFINED;
}

void FillControl(DWORD id, MIXERCONTROLW* c) {
    // The fields not set below, such as the lower bound, thus read as 0.
    std::memset(c, 0, sizeof *c);
    c->cbStruct = sizeof *c;
    c->dwControlID = id;
    if (id == 0) {
        c->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        c->Bounds.dwMaximum = 0xFFFF;
        c->Metrics.cSteps = 0xFFFF;
        std::memcpy(c->szShortName, u"Volume", 14);
        std::memcpy(c->szName, u"Volume", 14);
    } else {
        c->dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
        c->Bounds.dwMaximum = 1;
        std::memcpy(c->szShortName, u"Mute", 10);
        std::memcpy(c->szName, u"Mute", 10);
    }
}

DWORD Mixer(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
    Dev& d = g_devs[NULLDRV_MIXER][id];
    switch (msg) {
        case MXDM_GETDEVCAPS:
            Caps(NULLDRV_MIXER, id, reinterpret_cast<void*>(p1), p2, sizeof(MIXERCAPSW));
            return 0;
        case MXDM_OPEN: {
            if (d.faults & NULLDRV_FAIL_OPEN) return MMSYSERR_ALLOCATED;
            auto* desc = reinterpret_cast<MIXEROPENDESC*>(p1);
            d.mixerClients.push_back(Client{desc->dwCallback, static_cast<DWORD>(p2), desc->hmx,
                                            desc->dwInstance, true});
            *reinterpret_cast<DWORD_PTR*>(user) = reinterpret_cast<DWORD_PTR>(desc->hmx);
            return 0;
        }
        case MXDM_CLOSE:
            std::erase_if(d.mixerClients, [&](const Client& c) {
                return reinterpret_cast<DWORD_PTR>(c.handle) == user;
            });
            return 0;
        case MXDM_GETLINEINFO: {
            auto* line = reinterpret_cast<MIXERLINEW*>(p1);
            // Has to be decided before FillLine, which overwrites the fields that hold the
            // question. Source and target queries are known but match no line, so they end in
            // MIXERR_INVALLINE.
            bool found = (p2 == MIXER_GETLINEINFOF_DESTINATION && line->dwDestination == 0) ||
                         (p2 == MIXER_GETLINEINFOF_LINEID && line->dwLineID == 0) ||
                         (p2 == MIXER_GETLINEINFOF_COMPONENTTYPE &&
                          line->dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
            if (p2 > MIXER_GETLINEINFOF_TARGETTYPE) return MMSYSERR_NOTSUPPORTED;
            if (!found) return MIXERR_INVALLINE;
            FillLine(line);
            return 0;
        }
        case MXDM_GETLINECONTROLS: {
            auto* lc = reinterpret_cast<MIXERLINECONTROLSW*>(p1);
            auto* out = reinterpret_cast<char*>(lc->pamxctrl);
            switch (p2) {
                case MIXER_GETLINECONTROLSF_ALL:
                    if (lc->dwLineID != 0) return MIXERR_INVALLINE;
                    // The caller must ask for exactly the two controls that FillLine reports.
                    if (lc->cControls != 2) return MMSYSERR_INVALPARAM;
                    for (DWORD i = 0; i < 2; ++i)
                        FillControl(i, reinterpret_cast<MIXERCONTROLW*>(out + i * lc->cbmxctrl));
                    break;
                case MIXER_GETLINECONTROLSF_ONEBYID:
                    if (lc->dwControlID > 1) return MIXERR_INVALCONTROL;
                    FillControl(lc->dwControlID, lc->pamxctrl);
                    lc->dwLineID = 0;
                    break;
                case MIXER_GETLINECONTROLSF_ONEBYTYPE:
                    if (lc->dwLineID != 0) return MIXERR_INVALLINE;
                    if (lc->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME)
                        FillControl(0, lc->pamxctrl);
                    else if (lc->dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE)
                        FillControl(1, lc->pamxctrl);
                    else
                        return MIXERR_INVALCONTROL;
                    break;
                default:
                    return MMSYSERR_NOTSUPPORTED;
            }
            // Set only after the loop above, which uses the caller's cbmxctrl as the distance
            // between records.
            lc->cbmxctrl = sizeof(MIXERCONTROLW);
            return 0;
        }
        case MXDM_GETCONTROLDETAILS:
        case MXDM_SETCONTROLDETAILS: {
            auto* cd = reinterpret_cast<MIXERCONTROLDETAILS*>(p1);
            if (cd->dwControlID > 1) return MIXERR_INVALCONTROL;
            // The line has one channel and neither control has multiple items, so the details are
            // a single DWORD.
            if (cd->cChannels != 1 || cd->cMultipleItems != 0) return MIXERR_INVALVALUE;
            if (p2 != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_NOTSUPPORTED;
            if (cd->cbDetails < sizeof(DWORD)) return MMSYSERR_INVALPARAM;
            auto* value = static_cast<DWORD*>(cd->paDetails);
            if (msg == MXDM_GETCONTROLDETAILS) {
                *value = d.mixerValues[cd->dwControlID];
                return 0;
            }
            d.mixerValues[cd->dwControlID] = *value;
            // The client that set the value is told too, and also when the value did not change.
            for (auto& c : d.mixerClients)
                if (c.flags & CALLBACK_TYPEMASK) c.Notify(MM_MIXM_CONTROL_CHANGE, cd->dwControlID);
            return 0;
        }
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

template <class Fn>
DWORD Serve(int cls, UINT id, UINT msg, UINT getNumDevs, Fn fn) {
    if (msg == DRVM_INIT) return 0;
    if (msg == getNumDevs) return kCounts[cls];
    std::lock_guard lock(g_mutex);
    if (!Find(cls, id)) return MMSYSERR_BADDEVICEID;
    return fn();
}

}  // namespace

extern "C" {

ZEL_API LRESULT WINAPI DriverProc(DWORD_PTR id, HDRVR hdrvr, UINT msg, LPARAM p1, LPARAM p2) {
    {
        // The lock covers only the recording and is released before DefDriverProc is called.
        std::lock_guard lock(g_mutex);
        g_driverMessages.push_back(msg);
    }
    switch (msg) {
        case DRV_LOAD:
        case DRV_FREE:
        case DRV_ENABLE:
        case DRV_DISABLE:
        case DRV_OPEN:
        case DRV_CLOSE:
        case DRV_QUERYCONFIGURE:
            return 1;
        case DRV_CONFIGURE:
            return DRVCNF_OK;
        default:
            return DefDriverProc(id, hdrvr, msg, p1, p2);
    }
}

ZEL_API DWORD APIENTRY wodMessage(UINT id, UINT msg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2) {
    return Serve(NULLDRV_WAVEOUT, id, msg, WODM_GETNUMDEVS,
                 [&] { return WaveOut(id, msg, p1, p2); });
}

ZEL_API DWORD APIENTRY widMessage(UINT id, UINT msg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2) {
    return Serve(NULLDRV_WAVEIN, id, msg, WIDM_GETNUMDEVS, [&] { return WaveIn(id, msg, p1, p2); });
}

ZEL_API DWORD APIENTRY modMessage(UINT id, UINT msg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2) {
    return Serve(NULLDRV_MIDIOUT, id, msg, MODM_GETNUMDEVS,
                 [&] { return MidiOut(id, msg, p1, p2); });
}

ZEL_API DWORD APIENTRY midMessage(UINT id, UINT msg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2) {
    return Serve(NULLDRV_MIDIIN, id, msg, MIDM_GETNUMDEVS, [&] { return MidiIn(id, msg, p1, p2); });
}

ZEL_API DWORD APIENTRY mxdMessage(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
    return Serve(NULLDRV_MIXER, id, msg, MXDM_GETNUMDEVS,
                 [&] { return Mixer(id, msg, user, p1, p2); });
}

ZEL_API DWORD APIENTRY auxMessage(UINT id, UINT msg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2) {
    return Serve(NULLDRV_AUX, id, msg, AUXDM_GETNUMDEVS, [&]() -> DWORD {
        Dev& d = g_devs[NULLDRV_AUX][id];
        switch (msg) {
            case AUXDM_GETDEVCAPS:
                Caps(NULLDRV_AUX, id, reinterpret_cast<void*>(p1), p2, sizeof(AUXCAPSW));
                return 0;
            case AUXDM_GETVOLUME:
                *reinterpret_cast<DWORD*>(p1) = d.volume;
                return 0;
            case AUXDM_SETVOLUME:
                d.volume = static_cast<DWORD>(p1);
                return 0;
            default:
                return MMSYSERR_NOTSUPPORTED;
        }
    });
}

ZEL_API void WINAPI NullDrvSetFaults(UINT cls, UINT device, DWORD faults) {
    std::lock_guard lock(g_mutex);
    // Replaces the whole set, so 0 turns all faults off.
    if (cls < kClasses && device < kMaxDevices) g_devs[cls][device].faults = faults;
}

// Removes what it copies, oldest bytes first: with 10 bytes waiting, calls with size 4 return 4,
// 4, 2 and then 0.
ZEL_API DWORD WINAPI NullDrvTakeOutput(UINT cls, UINT device, BYTE* buffer, DWORD size) {
    std::lock_guard lock(g_mutex);
    if (cls >= kClasses || device >= kMaxDevices) return 0;
    auto& out = g_devs[cls][device].output;
    DWORD n = std::min<DWORD>(size, static_cast<DWORD>(out.size()));
    if (n) std::memcpy(buffer, out.data(), n);
    out.erase(out.begin(), out.begin() + n);
    return n;
}

ZEL_API void WINAPI NullDrvFeedInput(UINT cls, UINT device, const BYTE* data, DWORD size) {
    std::lock_guard lock(g_mutex);
    Dev* d = cls < kClasses ? Find(static_cast<int>(cls), device) : nullptr;
    // Bytes for a closed device are dropped.
    if (!d || !d->client.open) return;
    if (cls == NULLDRV_WAVEIN) {
        // Wave input is kept even before WIDM_START and recorded later; MIDI bytes fed before
        // MIDM_START are lost.
        d->input.insert(d->input.end(), data, data + size);
        Record(*d);
    } else if (cls == NULLDRV_MIDIIN && d->started) {
        for (DWORD i = 0; i < size; ++i) MidiByte(*d, data[i]);
    }
}

ZEL_API DWORD WINAPI NullDrvPrepareCount(void) {
    std::lock_guard lock(g_mutex);
    return g_prepares;
}

ZEL_API DWORD WINAPI NullDrvDriverMessages(UINT* messages, DWORD max) {
    std::lock_guard lock(g_mutex);
    // The result is the number copied, at most `max`. The list is not cleared, so each call starts
    // again from the first message.
    DWORD n = std::min<DWORD>(max, static_cast<DWORD>(g_driverMessages.size()));
    std::copy_n(g_driverMessages.begin(), n, messages);
    return n;
}

}  // extern "C"
