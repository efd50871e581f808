// The audio stream: its file, its ownership rules and its serialization.
#include "audiostream.h"

#include <cctype>

#include "resource.h"
#include "tempfile.h"
#include "undo.h"
#include "vutil.h"
#include "wavdoc.h"

// Manages the one wave file behind a document, from opening through replacement to storage. The
// stream owns the object in m_file; SetFile installs another and hands back the previous one,
// which the caller must then delete or keep, as an undo record does. Serialize bypasses the
// archive's buffer and works on its underlying file: a type word comes first, then the raw bytes
// of the wave file, moved by CopyFileData in both directions. Loading goes through a new temporary
// file that replaces the current one.
IMPLEMENT_DYNAMIC(VAudioStream, CObject)

BOOL IsEditorTempFile(const CString& path) {
    CString title = GetFileNameOfPath(path);
    return title.Left(3).CompareNoCase("PCM") == 0;
}

int OpenAudioFile(LPCSTR path, VWaveFile** file) {
    *file = nullptr;
    CString extension = GetExtensionOfPath(path);
    if (extension.CompareNoCase("wav") != 0 && extension.CompareNoCase("tmp") != 0) return 4;
    *file = new VWaveFile(path, CFile::shareDenyWrite);
    return 0;
}

HRESULT CopyFileData(CFile* destination, CFile* source, DWORD limit) {
    // GetLength counts from the start of the file, not from the current position, so n can exceed
    // what is left; the first read that returns nothing then ends the loop.
    DWORD n = std::min(source->GetLength(), limit);
    if (n == 0) return S_OK;
    std::unique_ptr<BYTE[]> buffer;
    DWORD size = 0x80000;
    // Tries 512 KB first and halves on failure down to 16 KB, the last size tried.
    for (;;) {
        buffer.reset(new (std::nothrow) BYTE[size]);
        if (buffer || size <= 0x4000) break;
        size /= 2;
    }
    if (!buffer) AfxThrowMemoryException();
    try {
        while (n) {
            UINT got = source->Read(buffer.get(), std::min(n, size));
            if (!got) break;
            destination->Write(buffer.get(), got);
            n -= got;
        }
    } catch (CException* e) {
        e->Delete();
        return E_FAIL;
    }
    return S_OK;
}

VAudioStream::VAudioStream(CWavorin32Doc* document)
    : m_document(document),
      m_progress(new VProgressDlg(document ? document->GetDocFrame() : nullptr)) {}

VAudioStream::VAudioStream(CWavorin32Doc* document, const VWaveFormat& format)
    : VAudioStream(document) {
    SetFile(new VWaveFile(format));
}

VAudioStream::VAudioStream(CWavorin32Doc* document, LPCSTR path) : VAudioStream(document) {
    VWaveFile* file = nullptr;
    // The delegated constructor has finished by now, so a throw from here runs the destructor,
    // which finds m_file null.
    if (OpenAudioFile(path, &file) != 0 || !file) {
        m_progress.reset();
        CString text;
        text.Format(KmLoadString(IDS_UNSUPPORTED_FORMAT), path);
        AfxMessageBox(text, MB_OK);
        AfxThrowUserException();
    }
    SetFile(file);
}

VAudioStream::~VAudioStream() {
    if (m_file) {
        CString path = m_file->GetPath();
        delete m_file;
        m_file = nullptr;
        if (m_document) m_document->OnStreamSwapped();
        // Only the editor's own temporary files go; a user's file and the document's own
        // path stay on disk.
        CString documentPath = m_document ? m_document->GetPathName() : CString();
        if (path.CompareNoCase(documentPath) != 0 && IsEditorTempFile(path)) DeleteFileA(path);
    }
}

VWaveFile* VAudioStream::SetFile(VWaveFile* file) {
    VWaveFile* previous = m_file;
    m_file = file;
    if (previous && m_document) m_document->OnStreamSwapped();
    return previous;
}

DWORD VAudioStream::GetLength() {
    return m_file ? static_cast<DWORD>(m_file->GetFrameCount(FALSE)) : 0;
}

CUndoStreamEdit* VAudioStream::MakeUndoRecord() {
    auto* record = new CUndoStreamEdit;
    // Record and stream share this file until an edit swaps in a new one.
    record->SetFile(m_file);
    CUndoStreamEdit::Capture(m_document, record);
    return record;
}

void VAudioStream::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WORD type = 0;
        ar << type;
        // The type word must reach the file before CopyFileData writes there directly, or it would
        // land behind the wave bytes.
        ar.Flush();
        if (!m_file) return;
        bool openedHere = false;
        if (m_file->IsOpen())
            m_file->Rewind();
        else {
            if (!m_file->Reopen(CFile::modeRead))
                AfxThrowFileException(CFileException::fileNotFound, -1, m_file->GetPath());
            openedHere = true;
        }
        try {
            CopyFileData(ar.GetFile(), m_file->GetCFile());
        } catch (CMemoryException*) {
            if (openedHere) m_file->Close();
            throw;
        }
        if (openedHere) m_file->Close();
        return;
    }
    WORD type = 0;
    ar >> type;
    // When loading, Flush moves the file back over what the archive read ahead, so GetPosition
    // below gives the byte after the type word.
    ar.Flush();
    CString name = MakeTempFileName();
    if (type == 0) name = name.Left(name.GetLength() - 3) + "wav";
    CFile* in = ar.GetFile();
    // Exactly the WAV bytes: the RIFF header gives their count; what follows in the
    // archive belongs to someone else.
    DWORD start = in->GetPosition(), limit = 0xFFFFFFFF;
    BYTE header[8] = {};
    // Size bytes 24 08 00 00 give 0x824 = 2084, so 2092 bytes are copied. Without a RIFF header
    // the limit stays at its maximum.
    if (in->Read(header, 8) == 8 && memcmp(header, "RIFF", 4) == 0)
        limit = 8 + (header[4] | header[5] << 8 | header[6] << 16 |
                     static_cast<DWORD>(header[7]) << 24);
    in->Seek(static_cast<LONG>(start), CFile::begin);
    {
        CFile out(name, CFile::typeBinary | CFile::modeCreate | CFile::modeWrite);
        CopyFileData(&out, in, limit);
        out.Close();
    }
    VWaveFile* file = nullptr;
    OpenAudioFile(name, &file);
    if (file) delete SetFile(file);
}
