// An editor process killed at a chosen step (the program's test hold switch): in an edit run,
// while recording, in the middle of a save and after it. The next start removes the killed
// instance's files and value; the user's file is whole (old or new); another running editor
// keeps its files.
#include "../../../platform/winmm/nulldrv/mmnull.h"
#include "children.h"
#include "support.h"
#include "tempfile.h"
#include "zel/testing.h"

namespace kmtest {
namespace {

constexpr UINT kSelectAll = 57642, kFileSave = 57603, kReverse = 32795, kRecord = 32776;

struct Child {
    PROCESS_INFORMATION pi = {};
    HWND frame = nullptr;
};

class Killed : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        ASSERT_TRUE(NullDrvRegister(u"wave", u"mmnull.dll"));
        for (const char* server :
             {"qlevelwatch.ax", "qblockrender.ax", "reverse.ax", "qwavecapture.ax"})
            ASSERT_EQ(S_OK, zeltest::RegisterServer(server)) << server;
        std::filesystem::path c = zel::machine().DriveC();
        std::error_code ec;
        std::filesystem::create_directories(c / "Prog", ec);
        std::filesystem::create_symlink(QKLANGMARK, c / "Prog/QKlangmark.exe", ec);
        ASSERT_FALSE(ec) << ec.message();
        held = CreateEventA(nullptr, TRUE, FALSE, "KlangmarkHeld");
        ASSERT_NE(held, nullptr);
    }
    void TearDown() override {
        for (Child& child : children) {
            TerminateProcess(child.pi.hProcess, 1);
            WaitForSingleObject(child.pi.hProcess, INFINITE);
            CloseHandle(child.pi.hThread);
            CloseHandle(child.pi.hProcess);
        }
        CloseHandle(held);
        StreamTest::TearDown();
    }
    // Starts the program on a file, held at `hold` when one is given; its main window.
    Child& Start(const char* file, const char* hold) {
        SetEnvironmentVariableA("KLANGMARK_HOLD", hold);
        std::string command = std::string("C:\\Prog\\QKlangmark.exe \"") + file + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        Child& child = children.emplace_back();
        BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &si, &child.pi);
        SetEnvironmentVariableA("KLANGMARK_HOLD", nullptr);
        EXPECT_TRUE(started);
        if (!started) return child;
        EXPECT_EQ(WaitForInputIdle(child.pi.hProcess, INFINITE), 0u);
        child.frame = VisibleWindowOf(child.pi.dwProcessId);
        EXPECT_NE(child.frame, nullptr);
        return child;
    }
    // The instance number a process recorded.
    static int InstanceOf(DWORD process) {
        VSectionRecovery recovery;
        VSectionRecovery::RECOVERY_DATA entry;
        for (DWORD i = 0; recovery.ReadRecoveryEntry(i, entry); ++i)
            if (entry.processId == process) return entry.instance;
        return -1;
    }
    static bool HasValue(int instance) {
        VSectionRecovery recovery;
        VSectionRecovery::RECOVERY_DATA entry;
        for (DWORD i = 0; recovery.ReadRecoveryEntry(i, entry); ++i)
            if (entry.instance == instance) return true;
        return false;
    }
    std::set<std::string> FilesOf(int instance) const {
        std::set<std::string> names;
        std::string prefix = "PCM" + std::to_string(instance) + "@";
        for (const std::string& name : TempFiles(TempFolder()))
            if (name.rfind(prefix, 0) == 0) names.insert(name);
        return names;
    }
    static std::set<std::string> Sounds() {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Host("C:\\Sounds")))
            names.insert(e.path().filename().string());
        return names;
    }

    HANDLE held = nullptr;
    std::vector<Child> children;
};

// Frames 0..n-1 of a 16-bit stereo ramp, and the same reversed.
Bytes Ramp(DWORD n, bool reversed) {
    Bytes data;
    for (DWORD i = 0; i < n; ++i) {
        DWORD k = reversed ? n - 1 - i : i;
        Put(data, k * 7, 2), Put(data, 0x8000 - k, 2);
    }
    return data;
}

TEST_F(Killed, TheNextStartRemovesTheKilledInstancesFilesAndKeepsEveryoneElses) {
    constexpr DWORD kFrames = 3000;
    const Bytes original = PcmFile(44100, 16, 2, Ramp(kFrames, false));

    // A second editor that runs throughout, with an edit of its own.
    UserFile("other.wav", original);
    Child& live = Start("C:\\Sounds\\other.wav", nullptr);
    ASSERT_NE(live.frame, nullptr);
    SendMessageA(live.frame, WM_COMMAND, kSelectAll, 0);
    SendMessageA(live.frame, WM_COMMAND, kReverse, 0);
    int liveInstance = InstanceOf(live.pi.dwProcessId);
    ASSERT_GE(liveInstance, 0);
    const std::set<std::string> liveFiles = FilesOf(liveInstance);
    ASSERT_FALSE(liveFiles.empty());

    const struct {
        const char* hold;
        std::vector<UINT> commands;
        bool savedNew;  // the user's file holds the edited sound afterwards
    } cases[] = {
        {"edit", {kSelectAll, kReverse}, false},
        {"record", {kRecord, kRecord}, false},
        {"save", {kSelectAll, kReverse, kFileSave}, false},
        {"saved", {kSelectAll, kReverse, kFileSave}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        CString user = UserFile("take.wav", original);
        ResetEvent(held);
        Child& child = Start(user, c.hold);
        ASSERT_NE(child.frame, nullptr);
        // Every command but the last completes; the last one runs into the hold.
        for (size_t i = 0; i + 1 < c.commands.size(); ++i)
            SendMessageA(child.frame, WM_COMMAND, c.commands[i], 0);
        PostMessageA(child.frame, WM_COMMAND, c.commands.back(), 0);
        ASSERT_EQ(WaitForSingleObject(held, 60000), WAIT_OBJECT_0);
        int instance = InstanceOf(child.pi.dwProcessId);
        ASSERT_GE(instance, 0);
        EXPECT_FALSE(FilesOf(instance).empty());
        if (std::string(c.hold) == "save") {
            // The new file is written beside the user's, not yet renamed over it.
            EXPECT_EQ(Sounds(), (std::set<std::string>{"other.wav", "take.wav",
                                                       "kms" + std::to_string(instance) + ".tmp"}));
        }
        ASSERT_TRUE(TerminateProcess(child.pi.hProcess, 9));
        WaitForSingleObject(child.pi.hProcess, INFINITE);

        CheckRecovery();
        EXPECT_TRUE(FilesOf(instance).empty());
        EXPECT_FALSE(HasValue(instance));
        EXPECT_EQ(Sounds(), (std::set<std::string>{"other.wav", "take.wav"}));
        if (c.savedNew)
            EXPECT_EQ(SamplesOf(user), Ramp(kFrames, true));
        else
            EXPECT_EQ(ReadAll(Host(user)), original);
        EXPECT_EQ(FilesOf(liveInstance), liveFiles);
        EXPECT_TRUE(HasValue(liveInstance));
    }
    EXPECT_EQ(ReadAll(Host("C:\\Sounds\\other.wav")), original);
}

}  // namespace
}  // namespace kmtest
