// The editor's stream on a fresh machine: the filters registered, OLE started, the settings
// table loaded and a temporary folder of its own; WAV files written and read back byte by byte
// and through libsndfile and sox.
#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <afxole.h>
#include <ole2.h>

#include "audiostream.h"
#include "regserver.h"
#include "undo.h"
#include "vsettings.h"
#include "vutil.h"
#include "wavdoc.h"
#include "zel/machine.h"
#include "zel/testing_gtest.h"

namespace kmtest {

using Bytes = std::vector<BYTE>;

inline std::filesystem::path Host(const CString& windowsPath) {
    std::string p(windowsPath);
    // Dropping three characters removes the backslash too: a path left with a leading slash would
    // replace the drive's folder in the join below. "C:\Sounds\a.wav" becomes "Sounds/a.wav" under
    // that folder.
    if (p.size() >= 3 && (p[0] == 'C' || p[0] == 'c') && p[1] == ':') p = p.substr(3);
    for (char& c : p)
        if (c == '\\') c = '/';
    return zel::machine().DriveC() / p;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline Bytes ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Appends the n low bytes of v, lowest first, as RIFF wants them: 22050 in four bytes is 22 56 00
// 00 in hex. n must not exceed 4, the width of v.
inline void Put(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(BYTE(v >> (8 * i)));
}

// A plain 44-byte-header PCM file holding `data`.
inline Bytes PcmFile(DWORD rate, WORD bits, WORD channels, const Bytes& data) {
    WORD align = WORD(bits / 8 * channels);
    Bytes f = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes but counts the pad byte of odd data; the data
    // chunk's size below does not. For 4000 bytes of data it is 4036.
    Put(f, uint32_t(36 + data.size() + (data.size() & 1)), 4);
    for (char c : std::string("WAVEfmt ")) f.push_back(BYTE(c));
    Put(f, 16, 4);
    Put(f, 1, 2), Put(f, channels, 2), Put(f, rate, 4), Put(f, rate * align, 4), Put(f, align, 2),
        Put(f, bits, 2);
    for (char c : std::string("data")) f.push_back(BYTE(c));
    Put(f, uint32_t(data.size()), 4);
    f.insert(f.end(), data.begin(), data.end());
    if (data.size() & 1) f.push_back(0);
    return f;
}

// The sample bytes of a WAV file as libsndfile reads them; sox must read the same.
inline Bytes SamplesOf(const CString& path) {
    std::filesystem::path host = Host(path);
    SF_INFO info{};
    SNDFILE* sf = sf_open(host.c_str(), SFM_READ, &info);
    EXPECT_NE(sf, nullptr) << host;
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // above and the caller gets no samples.
    if (!sf) return {};
    // Room for 8 bytes a frame, twice what 16-bit stereo needs; the buffer is then cut to the
    // bytes really read.
    Bytes raw(size_t(info.frames) * 8 + 16);
    raw.resize(size_t(sf_read_raw(sf, raw.data(), sf_count_t(raw.size()))));
    sf_close(sf);
    std::filesystem::path out = host;
    out += ".raw";
    std::string command = "sox " + host.string() + " -t raw " + out.string() + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadAll(out), raw) << "sox and libsndfile differ on " << host;
    std::filesystem::remove(out);
    return raw;
}

// The editor's temporary files in a folder.
inline std::set<std::string> TempFiles(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string n = e.path().filename().string();
        // True only when the name starts with the prefix, not when it merely contains it.
        if (n.rfind("PCM", 0) == 0) names.insert(n);
    }
    return names;
}

class StreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first, so that a message box during the rest of the set-up fails the test too.
        zel::user::testing::FailOnUnexpectedModals();
        // S_FALSE would mean OLE is still initialized on this thread, so each test has to balance
        // this with the call in TearDown.
        ASSERT_EQ(S_OK, OleInitialize(nullptr));
        for (const char* server :
             {"qfilesource.ax", "wavewrt.ax", "silence.ax", "peakread.ax", "impconv.ax"})
            ASSERT_EQ(S_OK, zeltest::RegisterServer(server)) << server;
        SetDriver(u"msacm.pcmconv", u"pcmconv.acm");
        SetDriver(u"msacm.imaadpcm", u"imaadp32.acm");
        // The table is set before the temporary path is stored through VSectionDefault.
        VInfoTable::SetAppTable(&table);
        ASSERT_TRUE(CreateFolderPath("C:\\Work\\Temp"));
        VSectionDefault().SetTempPath("C:\\Work\\Temp");
        ASSERT_TRUE(CreateFolderPath("C:\\Sounds"));
    }
    // The filters a document plays through: the level meter and the blocking renderer.
    static void RegisterPlaybackFilters() {
        for (const char* server : {"qlevelwatch.ax", "qblockrender.ax"})
            ASSERT_EQ(S_OK, zeltest::RegisterServer(server)) << server;
    }
    void TearDown() override {
        // The handler made by Answer holds a pointer to this fixture, so it must not outlive it.
        // Derived fixtures delete their streams before they call this method.
        zel::user::testing::SetModalHandler(nullptr);
        OleUninitialize();
        VInfoTable::SetAppTable(nullptr);
    }
    static void SetDriver(const char16_t* alias, const char16_t* file) {
        HKEY key = nullptr;
        // Opens the key if it exists, so a second driver is added beside the first.
        RegCreateKeyW(HKEY_LOCAL_MACHINE,
                      u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", &key);
        std::u16string v = file;
        // The size is in bytes and includes the closing zero: "pcmconv.acm" has 11 characters, so
        // 24 bytes.
        RegSetValueExW(key, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       DWORD((v.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
    // Writes a user's file under C:\Sounds.
    static CString UserFile(const char* name, const Bytes& bytes) {
        CString path = CString("C:\\Sounds\\") + name;
        // The unnamed stream is destroyed at the end of this statement, so the file is written and
        // closed before its path is returned.
        std::ofstream(Host(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Answers message boxes in turn and keeps their texts.
    void Answer(std::vector<int> answers) {
        // The handler keeps its own copy of the answers and a counter that lasts from box to box.
        // With {IDYES, IDNO} the first box gets yes, the second no, and later ones IDOK.
        zel::user::testing::SetModalHandler([this, answers, i = size_t(0)](HWND box) mutable {
            char text[512] = {};
            HWND label = GetDlgItem(box, 0xFFFF);
            GetWindowTextA(label ? label : box, text, sizeof text);
            messages.push_back(text);
            SendMessageA(box, WM_COMMAND, i < answers.size() ? answers[i++] : IDOK, 0);
        });
    }

    std::filesystem::path TempFolder() const { return zel::machine().DriveC() / "Work" / "Temp"; }

    VInfoTable table{KmResourceModule()};
    std::vector<std::string> messages;
};

}  // namespace kmtest
