/*
 * Checks binary, text and memory files and the exception classes that report their failures, down
 * to the message texts and status codes. Failures are provoked on files in the root of C: or by
 * direct throws. MFC throws exceptions as pointers, so whoever catches one has to call Delete,
 * unless the CATCH macros do it. Where an error is shown to the user, BoxWatcher answers the
 * message box and keeps its text for comparison.
 */
#include <afx.h>
#include <afxdisp.h>
#include <afxres.h>
#include <gtest/gtest.h>

#include "zel/testing_gtest.h"

namespace {

using zel::user::testing::SetModalHandler;

// Answers the next message box with OK and keeps its text.
struct BoxWatcher {
    // The handler captures this, so the object must stay where it was built for as long as the
    // handler is set, and the destructor has to remove it. It serves several boxes in a row, such
    // as the four of the ReportError test.
    BoxWatcher() {
        zel::user::testing::FailOnUnexpectedModals();
        SetModalHandler([this](HWND box) {
            WCHAR text[512] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 512);
            texts.push_back(CStringA(text).GetString());
            SendMessageW(box, WM_COMMAND, IDOK, 0);
        });
    }
    ~BoxWatcher() { SetModalHandler(nullptr); }
    std::vector<std::string> texts;
};

// Creates the file or empties an existing one. The destructor closes it, so the caller can open it
// again at once; a failure throws a CFileException.
void WriteFileBytes(const char* path, const std::string& bytes) {
    CFile f(path, CFile::modeCreate | CFile::modeWrite);
    f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

TEST(MfcFiles, OpenFailuresCarryTheCauseOfTheSystemError) {
    WriteFileBytes("C:\\locked.bin", "x");
    // Stays open without sharing until the test ends. This makes the later open of the same file
    // fail, even though that one asks for shareDenyNone.
    CFile holder("C:\\locked.bin", CFile::modeRead | CFile::shareExclusive);
    WriteFileBytes("C:\\ro.bin", "x");
    // Set after the bytes are written, since the attribute refuses opening the file for writing.
    SetFileAttributesA("C:\\ro.bin", FILE_ATTRIBUTE_READONLY);
    struct Case {
        const char* path;
        UINT flags;
        int cause;
        const char* message;
    } cases[] = {
        {"C:\\missing.zbf", CFile::modeRead, CFileException::fileNotFound, "C:\\missing.zbf was not found."},
        {"C:\\no\\such\\folder\\x.zbf", CFile::modeRead, CFileException::badPath,
         "C:\\no\\such\\folder\\x.zbf contains an invalid path."},
        {"C:\\locked.bin", CFile::modeRead | CFile::shareDenyNone, CFileException::sharingViolation,
         "A sharing violation occurred while accessing C:\\locked.bin."},
        {"C:\\ro.bin", CFile::modeWrite, CFileException::accessDenied, "Access to C:\\ro.bin was denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CFile f;
        CFileException e;
        // With a third argument Open does not throw; it returns FALSE and fills in the exception
        // object.
        EXPECT_FALSE(f.Open(c.path, c.flags, &e));
        EXPECT_EQ(e.m_cause, c.cause);
        // The system error kept in the object has to map back to the same cause.
        EXPECT_EQ(CFileException::OsErrorToException(e.m_lOsError), c.cause);
        char text[256];
        UINT help = 0;
        ASSERT_TRUE(e.GetErrorMessage(text, 256, &help));
        EXPECT_STREQ(text, c.message);
        // The help ids run parallel to the causes, so the cause is simply added to the first id.
        EXPECT_EQ(help, static_cast<UINT>(AFX_IDP_FILE_NONE + c.cause));
        // The throwing constructor reports the same.
        try {
            CFile thrown(c.path, c.flags);
            ADD_FAILURE() << "no exception";
        } catch (CFileException* t) {
            EXPECT_EQ(t->m_cause, c.cause);
            t->Delete();
        }
    }
}

TEST(MfcFiles, ReadWriteSeekLengthAndStatus) {
    CFile f("C:\\data.bin", CFile::modeCreate | CFile::modeReadWrite);
    f.Write("0123456789", 10);
    EXPECT_EQ(f.GetLength(), 10u);
    // Four bytes before the end of ten is position 6.
    EXPECT_EQ(f.Seek(-4, CFile::end), 6);
    char buf[8] = {};
    // Only four bytes are left, so a request for 8 returns 4; a short read is not an error. The
    // zeros already in buf end the string.
    EXPECT_EQ(f.Read(buf, 8), 4u);
    EXPECT_STREQ(buf, "6789");
    f.SetLength(3);
    EXPECT_EQ(f.GetLength(), 3u);
    CFileStatus st;
    ASSERT_TRUE(f.GetStatus(st));
    EXPECT_EQ(st.m_size, 3);
    EXPECT_STREQ(f.GetFileName(), "data.bin");
    EXPECT_STREQ(f.GetFileTitle(), "data");
    try {
        f.Seek(-20, CFile::begin);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::badSeek);
        e->Delete();
    }
    f.Close();
    ASSERT_TRUE(CFile::GetStatus("C:\\data.bin", st));
    EXPECT_STREQ(st.m_szFullName, "C:\\data.bin");
    EXPECT_GT(st.m_mtime.GetTime(), 0);
    CFile::Rename("C:\\data.bin", "C:\\moved.bin");
    EXPECT_FALSE(CFile::GetStatus("C:\\data.bin", st));
    CFile::Remove("C:\\moved.bin");
    try {
        CFile::Remove("C:\\moved.bin");
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        e->Delete();
    }
}

TEST(MfcFiles, TextFilesTranslateLineEnds) {
    {
        // The surrounding block closes the file, so the whole text is on the disk before it is
        // read back.
        CStdioFile f("C:\\zeledit.txt", CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        f.WriteString("first\nsecond\n");
        f.WriteString(u"third");
    }
    CFile raw("C:\\zeledit.txt", CFile::modeRead);
    char bytes[64] = {};
    // Reads at most 63 bytes, so a zero remains at the end of the buffer.
    raw.Read(bytes, 63);
    EXPECT_STREQ(bytes, "first\r\nsecond\r\nthird");
    raw.Close();
    CStdioFile f("C:\\zeledit.txt", CFile::modeRead | CFile::typeText);
    CString line;
    std::vector<std::string> lines;
    while (f.ReadString(line)) lines.push_back(line.GetString());
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third"}));
    f.SeekToBegin();
    char part[32];
    // This overload keeps the line end in the buffer, unlike the CString one above, which drops
    // it.
    ASSERT_NE(f.ReadString(part, 32), nullptr);
    EXPECT_STREQ(part, "first\n");
    // The position counts bytes in the file, where the line end takes two: 5 letters and \r\n make
    // 7, although part holds 6 characters.
    EXPECT_EQ(f.GetPosition(), 7u);
}

TEST(MfcFiles, MemoryFilesGrowAndAttachedBuffersStayFixed) {
    // The argument is the step by which the memory grows, so ten bytes do not fit into the first
    // step of 4.
    CMemFile grow(4);
    grow.Write("abcdefghij", 10);
    EXPECT_EQ(grow.GetLength(), 10u);
    // Seeking past the end is allowed. Once a byte is written at 12, the length is 13 and the gap
    // at 10 and 11 reads as zeros.
    grow.Seek(12, CFile::begin);
    grow.Write("z", 1);
    char buf[16] = {};
    grow.SeekToBegin();
    EXPECT_EQ(grow.Read(buf, 16), 13u);
    EXPECT_EQ(std::string(buf, 13), std::string("abcdefghij\0\0z", 13));

    BYTE fixed[4] = {1, 2, 3, 4};
    // Attached without a step to grow by, so the file cannot become larger than these 4 bytes.
    CMemFile attached(fixed, 4);
    BYTE out[4];
    EXPECT_EQ(attached.Read(out, 4), 4u);
    try {
        // The read above left the position at 4, the end of the buffer, so even one byte has no
        // room.
        attached.Write("x", 1);
        ADD_FAILURE() << "an attached buffer grew";
    } catch (CMemoryException* e) {
        e->Delete();
    }
    // The same pointer comes back: the file worked on the caller's array and not on a copy.
    EXPECT_EQ(attached.Detach(), fixed);
}

TEST(MfcFiles, ReportErrorShowsTheCauseTextAndFallsBackToTheGivenString) {
    BoxWatcher boxes;
    CFileException found(CFileException::diskFull, ERROR_DISK_FULL, "C:\\bank.zbf");
    EXPECT_EQ(found.ReportError(), IDOK);
    CUserException user;
    // A user exception has no text of its own, so the given string is shown. The next call gives
    // none and gets the general message.
    user.ReportError(MB_OK, AFX_IDP_FAILED_TO_LAUNCH_HELP);
    user.ReportError();
    CMemoryException memory;
    memory.ReportError();
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Disk full while accessing C:\\bank.zbf.",
                                                     "Failed to launch help.", "No error message is available.",
                                                     "Out of memory."}));
}

TEST(MfcFiles, CatchMacrosDeleteTheExceptionUnlessPassedOn) {
    int caught = 0;
    TRY {
        AfxThrowFileException(CFileException::endOfFile, -1, "a.wav");
    }
    // The handlers are tried in order by runtime class. A file exception is not a
    // CMemoryException, so it goes on to AND_CATCH.
    CATCH(CMemoryException, e) {
        ADD_FAILURE() << "wrong handler";
    }
    AND_CATCH(CFileException, e) {
        EXPECT_EQ(e->m_cause, CFileException::endOfFile);
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CException)));
        ++caught;
    }
    // The macros delete the exception when the handler is left, so it needs no Delete and e must
    // not be kept.
    END_CATCH
    EXPECT_EQ(caught, 1);

    CException* passed = nullptr;
    try {
        TRY {
            AfxThrowResourceException();
        }
        CATCH_ALL(e) {
            // Passes the same object on without deleting it, which leaves the outer catch
            // responsible for it.
            THROW_LAST();
        }
        END_CATCH_ALL
    } catch (CException* e) {
        passed = e;
    }
    ASSERT_NE(passed, nullptr);
    EXPECT_TRUE(passed->IsKindOf(RUNTIME_CLASS(CResourceException)));
    passed->Delete();
}

}  // namespace

TEST(MfcFiles, OleCallersGetAStatusCodeForEachException) {
    CMemoryException memory;
    CNotSupportedException notSupported;
    CFileException file(CFileException::fileNotFound);
    // The one object here that carries a code of its own; Process returns that code unchanged.
    COleException ole(static_cast<SCODE>(0x80030002L));
    EXPECT_EQ(COleException::Process(&memory), E_OUTOFMEMORY);
    EXPECT_EQ(COleException::Process(&notSupported), E_NOTIMPL);
    // A file exception gets the general code whatever its cause, even for a missing file.
    EXPECT_EQ(COleException::Process(&file), E_UNEXPECTED);
    EXPECT_EQ(COleException::Process(&ole), static_cast<SCODE>(0x80030002L));
    try {
        AfxThrowOleException(E_ACCESSDENIED);
    } catch (COleException* e) {
        EXPECT_EQ(e->m_sc, E_ACCESSDENIED);
        char text[128];
        EXPECT_TRUE(e->GetErrorMessage(text, 128));
        EXPECT_GT(strlen(text), 0u);
        e->Delete();
    }
}
