// Shared set-up of the WinMM tests: the null drivers in Drivers32 and a recorder for device
// callbacks.
#pragma once
#include <gtest/gtest.h>
#include <mmddk.h>

#include <mutex>
#include <vector>

#include "mmnull.h"
#include "zel/sched.h"

namespace winmmtest {

// mmnull.dll under every alias, mmnull2.dll as the second wave and the first MIDI driver.
inline void RegisterNullDrivers() {
    ASSERT_TRUE(NullDrvRegister(u"wave", u"mmnull.dll"));
    ASSERT_TRUE(NullDrvRegister(u"wave1", u"mmnull2.dll"));
    ASSERT_TRUE(NullDrvRegister(u"midi", u"mmnull2.dll"));
    ASSERT_TRUE(NullDrvRegister(u"midi1", u"mmnull.dll"));
    ASSERT_TRUE(NullDrvRegister(u"mixer", u"mmnull.dll"));
    ASSERT_TRUE(NullDrvRegister(u"aux", u"mmnull.dll"));
}

struct Call {
    void* handle;
    UINT msg;
    DWORD_PTR instance;
    DWORD_PTR p1;
    DWORD_PTR p2;
    DWORD thread;
    bool operator==(const Call&) const = default;
};

// Collects the calls of a CALLBACK_FUNCTION callback (dwInstance points at the recorder).
class Recorder {
  public:
    static void CALLBACK Proc(HDRVR h, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
        auto* self = reinterpret_cast<Recorder*>(instance);
        std::lock_guard lock(self->mutex_);
        self->calls_.push_back(Call{h, msg, instance, p1, p2, GetCurrentThreadId()});
    }
    DWORD_PTR Callback() const { return reinterpret_cast<DWORD_PTR>(&Proc); }
    DWORD_PTR Instance() { return reinterpret_cast<DWORD_PTR>(this); }
    std::vector<Call> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The first parameters of the calls with message `msg`.
    std::vector<DWORD_PTR> Params(UINT msg) {
        std::vector<DWORD_PTR> out;
        for (auto& c : Calls())
            if (c.msg == msg) out.push_back(c.p1);
        return out;
    }
    std::vector<UINT> Messages() {
        std::vector<UINT> out;
        for (auto& c : Calls()) out.push_back(c.msg);
        return out;
    }

  private:
    std::mutex mutex_;
    std::vector<Call> calls_;
};

inline void AdvanceMs(int ms) {
    zel::sched::TheClock().Advance(static_cast<zel::Ticks>(ms) * zel::kTicksPerMs);
}

template <class Fn>
Fn Control(const char* name, const char* module = "mmnull.dll") {
    waveOutGetNumDevs();  // the drivers are loaded at the first device call
    Fn fn = NullDrvFunction<Fn>(module, name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
}

inline std::vector<BYTE> TakeOutput(UINT cls, UINT device, const char* module = "mmnull.dll") {
    std::vector<BYTE> out(1 << 20);
    DWORD n = Control<NULLDRV_TAKEOUTPUT>("NullDrvTakeOutput", module)(
        cls, device, out.data(), static_cast<DWORD>(out.size()));
    out.resize(n);
    return out;
}

inline void SetFaults(UINT cls, UINT device, DWORD faults, const char* module = "mmnull.dll") {
    Control<NULLDRV_SETFAULTS>("NullDrvSetFaults", module)(cls, device, faults);
}

inline void Feed(UINT cls, UINT device, std::vector<BYTE> bytes) {
    Control<NULLDRV_FEEDINPUT>("NullDrvFeedInput")(cls, device, bytes.data(),
                                                   static_cast<DWORD>(bytes.size()));
}

}  // namespace winmmtest
