/* OLE's object interfaces: persistence, streams and lock bytes, data objects and their
   formats and media, and drag and drop. */
#pragma once
#include <objbase.h>
#include <windows.h>

/* Declares the contracts by which OLE objects save themselves, expose bytes as streams or
   storages, name and find one another, transfer data and report changes. Storage builds on streams
   and lock bytes, and the persistence interfaces receive one of these or a file name. A data
   transfer describes the wanted form in a FORMATETC and returns it in a STGMEDIUM, whose receiver
   must release it; the clipboard and drag and drop carry the same data object. Callers depend on
   the order of methods in an interface, since calls go by position in the virtual table. */
DEFINE_OLEGUID(IID_IPersist, 0x0000010C, 0, 0);
DEFINE_OLEGUID(IID_IPersistStream, 0x00000109, 0, 0);
/* Spelled out in full because it lacks the common C000-000000000046 ending that DEFINE_OLEGUID
   supplies to its neighbours. */
DEFINE_GUID(IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44,
            0x77, 0x3D);
DEFINE_OLEGUID(IID_IStream, 0x0000000C, 0, 0);
DEFINE_OLEGUID(IID_ILockBytes, 0x0000000A, 0, 0);
DEFINE_OLEGUID(IID_IDataObject, 0x0000010E, 0, 0);
DEFINE_OLEGUID(IID_IEnumFORMATETC, 0x00000103, 0, 0);
DEFINE_OLEGUID(IID_IDropSource, 0x00000121, 0, 0);
DEFINE_OLEGUID(IID_IDropTarget, 0x00000122, 0, 0);
DEFINE_OLEGUID(IID_IAdviseSink, 0x0000010F, 0, 0);

interface IPersist : public IUnknown {
    STDMETHOD(GetClassID)(CLSID* pClassID) = 0;
};

/* Streams. */
typedef enum tagSTREAM_SEEK {
    /* The origin decides how Seek reads its signed offset: with STREAM_SEEK_END, an offset of -4
       on a 100-byte stream leads to position 96. */
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2
} STREAM_SEEK;
typedef enum tagSTATFLAG {
    STATFLAG_DEFAULT = 0,
    /* Asks Stat to leave pwcsName out, which spares an allocation and leaves the caller no string
       to free. */
    STATFLAG_NONAME = 1,
    STATFLAG_NOOPEN = 2
} STATFLAG;
typedef enum tagSTGTY {
    STGTY_STORAGE = 1,
    STGTY_STREAM = 2,
    STGTY_LOCKBYTES = 3,
    STGTY_PROPERTY = 4
} STGTY;

typedef struct tagSTATSTG {
    /* Allocated by Stat with the task allocator unless STATFLAG_NONAME was passed; the caller
       frees it with CoTaskMemFree. */
    LPOLESTR pwcsName;
    /* Holds an STGTY value, which tells whether an enumerated element is to be opened as a storage
       or as a stream. */
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
} STATSTG;

/* The access modes are values, not independent bits. Read is 0 and read-write is 2, so code must
   compare the low bits as a whole; READ combined with WRITE gives 1, which is still write access. */
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_CREATE 0x00001000L

/* These codes carry the storage facility, 3, in the high word and a system error number in the low
   word: 0x80030002 is error 2, file not found. */
#define STG_E_INVALIDFUNCTION _HRESULT_TYPEDEF_(0x80030001L)
#define STG_E_FILENOTFOUND _HRESULT_TYPEDEF_(0x80030002L)
#define STG_E_INSUFFICIENTMEMORY _HRESULT_TYPEDEF_(0x80030008L)
#define STG_E_INVALIDPOINTER _HRESULT_TYPEDEF_(0x80030009L)
#define STG_E_INVALIDPARAMETER _HRESULT_TYPEDEF_(0x80030057L)
#define STG_E_MEDIUMFULL _HRESULT_TYPEDEF_(0x80030070L)
#define STG_E_INVALIDHEADER _HRESULT_TYPEDEF_(0x800300FBL)
#define STG_E_READFAULT _HRESULT_TYPEDEF_(0x8003001EL)

/* Reads and writes move a shared position forward. A read near the end can succeed with fewer
   bytes than cb, so the caller must go by the count stored through pcbRead. */
interface ISequentialStream : public IUnknown {
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

/* Adds a movable position to the sequential calls. Clone gives a second stream over the same bytes
   with a position of its own, so moving one leaves the other where it was, while a write through
   one is visible through the other. */
interface IStream : public ISequentialStream {
    STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) = 0;
    STDMETHOD(CopyTo)
    (IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
    STDMETHOD(Commit)(DWORD grfCommitFlags) = 0;
    STDMETHOD(Revert)() = 0;
    STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    STDMETHOD(Clone)(IStream** ppstm) = 0;
};
typedef IStream* LPSTREAM;

/* A byte array without a current position: reads and writes carry their own offset, so callers
   need not agree on a seek pointer. A compound file can be built on it in place of a disk file. */
interface ILockBytes : public IUnknown {
    STDMETHOD(ReadAt)(ULARGE_INTEGER ulOffset, void* pv, ULONG cb, ULONG* pcbRead) = 0;
    STDMETHOD(WriteAt)(ULARGE_INTEGER ulOffset, const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
    STDMETHOD(Flush)() = 0;
    STDMETHOD(SetSize)(ULARGE_INTEGER cb) = 0;
    STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
};
typedef ILockBytes* LPLOCKBYTES;

/* Structured storage. */
typedef LPOLESTR* SNB;
/* Direct mode is 0 and is therefore what a caller gets by leaving out STGM_TRANSACTED. In
   transacted mode, changes stay private until Commit, and releasing the storage without it
   discards them. */
#define STGM_DIRECT 0x00000000L
#define STGM_TRANSACTED 0x00010000L
/* The share modes form one field and must be compared under the mask 0x70. STGM_SHARE_DENY_READ is
   0x30, which contains the bits of both STGM_SHARE_EXCLUSIVE (0x10) and STGM_SHARE_DENY_WRITE
   (0x20), so a single-bit test confuses them. */
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
/* Also 0, so failing on an existing element is the default; STGM_CREATE asks for replacement
   instead. */
#define STGM_FAILIFTHERE 0x00000000L
#define STGM_DELETEONRELEASE 0x04000000L
#define STGC_DEFAULT 0
#define STG_E_ACCESSDENIED _HRESULT_TYPEDEF_(0x80030005L)
#define STG_E_FILEALREADYEXISTS _HRESULT_TYPEDEF_(0x80030050L)
#define STG_E_INVALIDNAME _HRESULT_TYPEDEF_(0x800300FCL)
#define STG_E_INVALIDFLAG _HRESULT_TYPEDEF_(0x800300FFL)
#define STG_E_DOCFILECORRUPT _HRESULT_TYPEDEF_(0x80030109L)

/* Next returns S_FALSE when it delivers fewer elements than asked, and the fetched count tells how
   many entries are valid. The names in those entries belong to the caller, who frees them. */
interface IEnumSTATSTG : public IUnknown {
    STDMETHOD(Next)(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumSTATSTG** ppenum) = 0;
};

/* A directory of named streams and nested storages. In transacted mode a commit of a nested
   storage reaches only its parent, so the parent must be committed as well before the change gets
   to the file. SetStateBits changes the bits selected by grfMask: with old bits 0x5, new bits 0x2
   and mask 0x3, the result is 0x6. */
interface IStorage : public IUnknown {
    STDMETHOD(CreateStream)
    (const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStream** ppstm) = 0;
    STDMETHOD(OpenStream)
    (const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2, IStream** ppstm) = 0;
    STDMETHOD(CreateStorage)
    (const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
     IStorage** ppstg) = 0;
    STDMETHOD(OpenStorage)
    (const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD reserved,
     IStorage** ppstg) = 0;
    STDMETHOD(CopyTo)
    (DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) = 0;
    STDMETHOD(MoveElementTo)
    (const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName, DWORD grfFlags) = 0;
    STDMETHOD(Commit)(DWORD grfCommitFlags) = 0;
    STDMETHOD(Revert)() = 0;
    STDMETHOD(EnumElements)
    (DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) = 0;
    STDMETHOD(DestroyElement)(const OLECHAR* pwcsName) = 0;
    STDMETHOD(RenameElement)(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) = 0;
    STDMETHOD(SetElementTimes)
    (const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
     const FILETIME* pmtime) = 0;
    STDMETHOD(SetClass)(REFCLSID clsid) = 0;
    STDMETHOD(SetStateBits)(DWORD grfStateBits, DWORD grfMask) = 0;
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
};
typedef IStorage* LPSTORAGE;
DEFINE_OLEGUID(IID_IStorage, 0x0000000B, 0, 0);
DEFINE_OLEGUID(IID_IEnumSTATSTG, 0x0000000D, 0, 0);

/* Objects kept in a file of their own. */
interface IPersistFile : public IPersist {
    STDMETHOD(IsDirty)() = 0;
    STDMETHOD(Load)(LPCOLESTR pszFileName, DWORD dwMode) = 0;
    STDMETHOD(Save)(LPCOLESTR pszFileName, BOOL fRemember) = 0;
    STDMETHOD(SaveCompleted)(LPCOLESTR pszFileName) = 0;
    STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName) = 0;
};
typedef IPersistFile* LPPERSISTFILE;
DEFINE_OLEGUID(IID_IPersistFile, 0x0000010B, 0, 0);

/* Objects kept in a storage of their container. */
interface IPersistStorage : public IPersist {
    STDMETHOD(IsDirty)() = 0;
    STDMETHOD(InitNew)(IStorage* pStg) = 0;
    STDMETHOD(Load)(IStorage* pStg) = 0;
    STDMETHOD(Save)(IStorage* pStgSave, BOOL fSameAsLoad) = 0;
    STDMETHOD(SaveCompleted)(IStorage* pStgNew) = 0;
    STDMETHOD(HandsOffStorage)() = 0;
};
typedef IPersistStorage* LPPERSISTSTORAGE;
DEFINE_OLEGUID(IID_IPersistStorage, 0x0000010A, 0, 0);

/* A null name creates a temporary file with a generated name. The resulting root storage is
   released by the caller. */
STDAPI StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved,
                        IStorage** ppstgOpen);
STDAPI StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                      SNB snbExclude, DWORD reserved, IStorage** ppstgOpen);
/* Answers no with S_FALSE, which is a success code; the result must be compared with S_OK. */
STDAPI StgIsStorageFile(const OLECHAR* pwcsName);
/* Puts the compound file on a byte array. Together with CreateILockBytesOnHGlobal this gives a
   storage held wholly in memory. */
STDAPI StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD reserved,
                                    IStorage** ppstgOpen);
STDAPI StgOpenStorageOnILockBytes(ILockBytes* plkbyt, IStorage* pstgPriority, DWORD grfMode,
                                  SNB snbExclude, DWORD reserved, IStorage** ppstgOpen);
STDAPI StgIsStorageILockBytes(ILockBytes* plkbyt);
/* Gives the class identifier that WriteClassStg recorded, from which a container learns which
   object to create before calling Load. */
STDAPI ReadClassStg(IStorage* pStg, CLSID* pclsid);
STDAPI WriteClassStg(IStorage* pStg, REFCLSID rclsid);

/* Load and Save work from the stream's current position and leave it after the object's data, so
   several objects can follow one another in one stream. The class identifier is not part of what
   Save writes; the caller stores it separately. GetSizeMax must not underestimate, because callers
   reserve space by it. */
interface IPersistStream : public IPersist {
    STDMETHOD(IsDirty)() = 0;
    STDMETHOD(Load)(IStream* pStm) = 0;
    STDMETHOD(Save)(IStream* pStm, BOOL fClearDirty) = 0;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pcbSize) = 0;
};

/* Monikers and the running object table. */
interface IBindCtx;
interface IEnumMoniker;
typedef IBindCtx* LPBC;

/* A name that can locate its object. It derives from IPersistStream so that a link can be saved
   and loaded with its document. In a composite, pmkToLeft carries the part before this one, which
   gives a relative name its context. Equal monikers must give equal hashes, since Hash narrows the
   candidates that IsEqual then decides on. */
interface IMoniker : public IPersistStream {
    STDMETHOD(BindToObject)
    (IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult, void** ppvResult) = 0;
    STDMETHOD(BindToStorage)(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) = 0;
    STDMETHOD(Reduce)
    (IBindCtx* pbc, DWORD dwReduceHowFar, IMoniker** ppmkToLeft, IMoniker** ppmkReduced) = 0;
    STDMETHOD(ComposeWith)
    (IMoniker* pmkRight, BOOL fOnlyIfNotGeneric, IMoniker** ppmkComposite) = 0;
    STDMETHOD(Enum)(BOOL fForward, IEnumMoniker** ppenumMoniker) = 0;
    STDMETHOD(IsEqual)(IMoniker* pmkOtherMoniker) = 0;
    STDMETHOD(Hash)(DWORD* pdwHash) = 0;
    STDMETHOD(IsRunning)(IBindCtx* pbc, IMoniker* pmkToLeft, IMoniker* pmkNewlyRunning) = 0;
    STDMETHOD(GetTimeOfLastChange)(IBindCtx* pbc, IMoniker* pmkToLeft, FILETIME* pFileTime) = 0;
    STDMETHOD(Inverse)(IMoniker** ppmk) = 0;
    STDMETHOD(CommonPrefixWith)(IMoniker* pmkOther, IMoniker** ppmkPrefix) = 0;
    STDMETHOD(RelativePathTo)(IMoniker* pmkOther, IMoniker** ppmkRelPath) = 0;
    STDMETHOD(GetDisplayName)(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR* ppszDisplayName) = 0;
    STDMETHOD(ParseDisplayName)
    (IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR pszDisplayName, ULONG* pchEaten,
     IMoniker** ppmkOut) = 0;
    STDMETHOD(IsSystemMoniker)(DWORD* pdwMksys) = 0;
};
typedef IMoniker* LPMONIKER;
DEFINE_OLEGUID(IID_IMoniker, 0x0000000F, 0, 0);
DEFINE_OLEGUID(CLSID_FileMoniker, 0x00000303, 0, 0);

/* The pointers delivered by Next are counted references, which the caller releases one by one. */
interface IEnumMoniker : public IUnknown {
    STDMETHOD(Next)(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumMoniker** ppenum) = 0;
};
DEFINE_OLEGUID(IID_IEnumMoniker, 0x00000102, 0, 0);

/* Lets a client reach an object that is already running instead of starting another. Register
   returns a value through pdwRegister that Revoke and NoteChangeTime need, so the owner keeps it
   and revokes the entry before the object goes away. */
interface IRunningObjectTable : public IUnknown {
    STDMETHOD(Register)
    (DWORD grfFlags, IUnknown* punkObject, IMoniker* pmkObjectName, DWORD* pdwRegister) = 0;
    STDMETHOD(Revoke)(DWORD dwRegister) = 0;
    STDMETHOD(IsRunning)(IMoniker* pmkObjectName) = 0;
    STDMETHOD(GetObject)(IMoniker* pmkObjectName, IUnknown** ppunkObject) = 0;
    STDMETHOD(NoteChangeTime)(DWORD dwRegister, FILETIME* pfiletime) = 0;
    STDMETHOD(GetTimeOfLastChange)(IMoniker* pmkObjectName, FILETIME* pfiletime) = 0;
    STDMETHOD(EnumRunning)(IEnumMoniker** ppenumMoniker) = 0;
};
typedef IRunningObjectTable* LPRUNNINGOBJECTTABLE;
DEFINE_OLEGUID(IID_IRunningObjectTable, 0x00000010, 0, 0);

/* Makes the table hold a strong reference, so the object stays alive until Revoke; without it the
   registration does not keep the object running. */
#define ROTFLAGS_REGISTRATIONKEEPSALIVE 0x1
#define ROTFLAGS_ALLOWANYCLIENT 0x2
#define MKSYS_FILEMONIKER 2
/* A success code: the registration was made although an equal moniker is present, and it still has
   to be revoked. Detecting the duplicate takes a comparison with this value, not a FAILED test. */
#define MK_S_MONIKERALREADYREGISTERED _HRESULT_TYPEDEF_(0x000401E7L)
#define MK_S_REDUCED_TO_SELF _HRESULT_TYPEDEF_(0x000401E2L)
#define MK_E_UNAVAILABLE _HRESULT_TYPEDEF_(0x800401E3L)
#define MK_E_NOTBINDABLE _HRESULT_TYPEDEF_(0x800401E8L)
#define MK_E_NOINVERSE _HRESULT_TYPEDEF_(0x800401ECL)
#define MK_E_NOPREFIX _HRESULT_TYPEDEF_(0x800401EEL)
#define MK_E_SYNTAX _HRESULT_TYPEDEF_(0x800401E4L)

STDAPI GetRunningObjectTable(DWORD reserved, LPRUNNINGOBJECTTABLE* pprot);
STDAPI CreateFileMoniker(LPCOLESTR lpszPathName, LPMONIKER* ppmk);

/* Data transfer. */
typedef WORD CLIPFORMAT;
typedef enum tagTYMED {
    /* Bits, so that a request can accept several media: TYMED_HGLOBAL | TYMED_ISTREAM is 5. A
       returned STGMEDIUM names a single one. */
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64,
    TYMED_NULL = 0,
} TYMED;
typedef enum tagDVASPECT {
    DVASPECT_CONTENT = 1,
    DVASPECT_THUMBNAIL = 2,
    DVASPECT_ICON = 4,
    DVASPECT_DOCPRINT = 8
} DVASPECT;
/* The direction passed to EnumFormatEtc: formats the object can give, or formats it accepts
   through SetData. */
typedef enum tagDATADIR { DATADIR_GET = 1, DATADIR_SET = 2 } DATADIR;
typedef struct tagDVTARGETDEVICE DVTARGETDEVICE;

typedef struct tagFORMATETC {
    /* A standard clipboard format or a number obtained by registering a name; registered numbers
       fit the 16 bits. */
    CLIPFORMAT cfFormat;
    /* Null when the data does not depend on a particular output device. */
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    /* -1 stands for the whole of the data; other values pick a piece, where the aspect allows it. */
    LONG lindex;
    /* In a request, a mask of the media the caller can take. */
    DWORD tymed;
} FORMATETC, *LPFORMATETC;

interface IStorage;
typedef struct tagSTGMEDIUM {
    /* Selects the valid member of the union; reading another member misinterprets the handle or
       pointer. */
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HANDLE hMetaFilePict;
        HANDLE hEnhMetaFile;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    /* Settles ownership. When null, the receiver frees the medium according to tymed; otherwise
       the provider keeps control of the cleanup and learns through Release on this pointer that
       the receiver is done. ReleaseStgMedium handles both cases, so callers should not free the
       handle directly. */
    IUnknown* pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

interface IEnumFORMATETC : public IUnknown {
    STDMETHOD(Next)(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumFORMATETC** ppenum) = 0;
};

interface IMoniker;

/* Notification of changes: advise sinks and the holders that keep them. */
typedef enum tagADVF {
    /* Flags that combine: ADVF_PRIMEFIRST | ADVF_ONLYONCE, 6, asks for one immediate notification,
       after which the connection ends. ADVF_NODATA asks for the notice without the data. */
    ADVF_NODATA = 1,
    ADVF_PRIMEFIRST = 2,
    ADVF_ONLYONCE = 4,
    ADVF_DATAONSTOP = 64,
    ADVFCACHE_NOHANDLER = 8,
    ADVFCACHE_FORCEBUILTIN = 16,
    ADVFCACHE_ONSAVE = 32,
} ADVF;

/* The methods return nothing, so a sink cannot report failure to the source. The medium given to
   OnDataChange stays the source's property; a sink that wants the data later must copy it during
   the call. */
interface IAdviseSink : public IUnknown {
    STDMETHOD_(void, OnDataChange)(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
    STDMETHOD_(void, OnViewChange)(DWORD dwAspect, LONG lindex) = 0;
    STDMETHOD_(void, OnRename)(IMoniker* pmk) = 0;
    STDMETHOD_(void, OnSave)() = 0;
    STDMETHOD_(void, OnClose)() = 0;
};
typedef IAdviseSink* LPADVISESINK;

/* One live connection as an enumerator reports it. The receiver releases pAdvSink and frees the
   target device inside formatetc if there is one. */
typedef struct tagSTATDATA {
    FORMATETC formatetc;
    DWORD advf;
    IAdviseSink* pAdvSink;
    DWORD dwConnection;
} STATDATA;

interface IEnumSTATDATA : public IUnknown {
    STDMETHOD(Next)(ULONG celt, STATDATA* rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumSTATDATA** ppenum) = 0;
};
DEFINE_OLEGUID(IID_IEnumSTATDATA, 0x00000105, 0, 0);

/* GetData lets the object allocate the medium, while GetDataHere fills one the caller supplies.
   QueryGetData tests a format without producing data. With fRelease true, a successful SetData
   passes the medium to the object; otherwise the caller still has to release it. */
interface IDataObject : public IUnknown {
    STDMETHOD(GetData)(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
    STDMETHOD(GetDataHere)(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
    STDMETHOD(QueryGetData)(FORMATETC* pformatetc) = 0;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
    STDMETHOD(SetData)(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
    STDMETHOD(EnumFormatEtc)(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
    STDMETHOD(DAdvise)
    (FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    STDMETHOD(DUnadvise)(DWORD dwConnection) = 0;
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA** ppenumAdvise) = 0;
};
typedef IDataObject* LPDATAOBJECT;

/* Keeps an object's sinks so that it can forward Advise, Unadvise and EnumAdvise here and announce
   an event to the registered sinks with one Send call. */
interface IOleAdviseHolder : public IUnknown {
    STDMETHOD(Advise)(IAdviseSink* pAdvise, DWORD* pdwConnection) = 0;
    STDMETHOD(Unadvise)(DWORD dwConnection) = 0;
    STDMETHOD(EnumAdvise)(IEnumSTATDATA** ppenumAdvise) = 0;
    STDMETHOD(SendOnRename)(IMoniker* pmk) = 0;
    STDMETHOD(SendOnSave)() = 0;
    STDMETHOD(SendOnClose)() = 0;
};
typedef IOleAdviseHolder* LPOLEADVISEHOLDER;
DEFINE_OLEGUID(IID_IOleAdviseHolder, 0x00000111, 0, 0);

/* Does the same for data connections but remembers a format and flags per sink. SendOnDataChange
   calls back into the data object to render the format, unless ADVF_NODATA applies, so the new
   data must be in place before the call. */
interface IDataAdviseHolder : public IUnknown {
    STDMETHOD(Advise)
    (IDataObject* pDataObject, FORMATETC* pFetc, DWORD advf, IAdviseSink* pAdvise,
     DWORD* pdwConnection) = 0;
    STDMETHOD(Unadvise)(DWORD dwConnection) = 0;
    STDMETHOD(EnumAdvise)(IEnumSTATDATA** ppenumAdvise) = 0;
    STDMETHOD(SendOnDataChange)(IDataObject* pDataObject, DWORD dwReserved, DWORD advf) = 0;
};
typedef IDataAdviseHolder* LPDATAADVISEHOLDER;
DEFINE_OLEGUID(IID_IDataAdviseHolder, 0x00000110, 0, 0);

/* Two distinct codes for an unknown connection; a test for one does not catch the other. */
#define OLE_E_NOCONNECTION _HRESULT_TYPEDEF_(0x80040004L)
#define CONNECT_E_NOCONNECTION _HRESULT_TYPEDEF_(0x80040200L)

STDAPI CreateOleAdviseHolder(LPOLEADVISEHOLDER* ppOAHolder);
STDAPI CreateDataAdviseHolder(LPDATAADVISEHOLDER* ppDAHolder);

/* A success code meaning that the format passed in is already the canonical one. */
#define DATA_S_SAMEFORMATETC _HRESULT_TYPEDEF_(0x00040130L)
#define OLE_E_ADVISENOTSUPPORTED _HRESULT_TYPEDEF_(0x80040003L)
#define OLE_E_NOTRUNNING _HRESULT_TYPEDEF_(0x80040005L)
#define CLIPBRD_E_CANT_OPEN _HRESULT_TYPEDEF_(0x800401D0L)
#define CLIPBRD_E_CANT_EMPTY _HRESULT_TYPEDEF_(0x800401D1L)
#define CLIPBRD_E_CANT_SET _HRESULT_TYPEDEF_(0x800401D2L)
#define CLIPBRD_E_BAD_DATA _HRESULT_TYPEDEF_(0x800401D3L)
#define CLIPBRD_E_CANT_CLOSE _HRESULT_TYPEDEF_(0x800401D4L)

/* Drag and drop. */
typedef DWORD DROPEFFECT;
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
/* The high bit, combined with an effect while the target scrolls: a scrolling copy is 0x80000001.
   Mask it off before comparing effects. */
#define DROPEFFECT_SCROLL 0x80000000

/* Steers the drag loop by its return values: S_OK continues, DRAGDROP_S_DROP drops and
   DRAGDROP_S_CANCEL ends without a drop. GiveFeedback can return DRAGDROP_S_USEDEFAULTCURSORS to
   leave the cursor to OLE. */
interface IDropSource : public IUnknown {
    STDMETHOD(QueryContinueDrag)(BOOL fEscapePressed, DWORD grfKeyState) = 0;
    STDMETHOD(GiveFeedback)(DWORD dwEffect) = 0;
};

interface IDropTarget;
typedef IDropSource* LPDROPSOURCE;

/* A visit begins with DragEnter and ends with either DragLeave or Drop, so both must clean up.
   DragOver gets no data object; the target has to remember what it learned in DragEnter. On entry
   *pdwEffect holds the effects the source allows, and the target replaces it with its choice. The
   point is in screen coordinates. */
interface IDropTarget : public IUnknown {
    STDMETHOD(DragEnter)(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
    STDMETHOD(DragOver)(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
    STDMETHOD(DragLeave)() = 0;
    STDMETHOD(Drop)(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
};

#define DRAGDROP_S_DROP _HRESULT_TYPEDEF_(0x00040100L)
#define DRAGDROP_S_CANCEL _HRESULT_TYPEDEF_(0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS _HRESULT_TYPEDEF_(0x00040102L)
#define DRAGDROP_E_NOTREGISTERED _HRESULT_TYPEDEF_(0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED _HRESULT_TYPEDEF_(0x80040101L)
#define DRAGDROP_E_INVALIDHWND _HRESULT_TYPEDEF_(0x80040102L)

typedef IDropTarget* LPDROPTARGET;

/* A null handle makes the stream allocate its own memory. With fDeleteOnRelease true the last
   release frees the block, so the caller must not free it too. */
STDAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
/* Ask for the handle after writing, since growth can reallocate the block. The block can be larger
   than the stream; the exact length comes from Stat. */
STDAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
STDAPI CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPLOCKBYTES* pplkbyt);
STDAPI GetHGlobalFromILockBytes(LPLOCKBYTES plkbyt, HGLOBAL* phglobal);
STDAPI_(void) ReleaseStgMedium(LPSTGMEDIUM pmedium);
