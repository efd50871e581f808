// Synchronisation objects and the locks that hold them. A constructor that cannot create its
// object throws CResourceException, as the framework does.
#include <afxmt.h>

IMPLEMENT_DYNAMIC(CSyncObject, CObject)
IMPLEMENT_DYNAMIC(CSemaphore, CSyncObject)
IMPLEMENT_DYNAMIC(CMutex, CSyncObject)
IMPLEMENT_DYNAMIC(CEvent, CSyncObject)
IMPLEMENT_DYNAMIC(CCriticalSection, CSyncObject)

CSyncObject::CSyncObject(LPCSTR) : m_hObject(nullptr) {}

// The handle is null for a critical section, and also when a derived constructor throws after a
// failed create, since this base is already built by then.
CSyncObject::~CSyncObject() {
    if (m_hObject) CloseHandle(m_hObject);
}

// Only a plain signalled result counts as success; a time-out or a failed wait gives FALSE.
BOOL CSyncObject::Lock(DWORD timeout) { return WaitForSingleObject(m_hObject, timeout) == WAIT_OBJECT_0; }

CSemaphore::CSemaphore(LONG initial, LONG max, LPCSTR name, LPSECURITY_ATTRIBUTES sa) : CSyncObject(name) {
    // When a semaphore of that name already exists, Windows opens it and ignores initial and max.
    m_hObject = CreateSemaphoreA(sa, initial, max, name);
    if (!m_hObject) AfxThrowResourceException();
}
BOOL CSemaphore::Unlock() { return Unlock(1, nullptr); }
BOOL CSemaphore::Unlock(LONG count, LPLONG previous) { return ReleaseSemaphore(m_hObject, count, previous); }

CMutex::CMutex(BOOL own, LPCSTR name, LPSECURITY_ATTRIBUTES sa) : CSyncObject(name) {
    // With own set, the creating thread holds a new mutex at once and has to release it. If the
    // named mutex already existed, the request for ownership is ignored.
    m_hObject = CreateMutexA(sa, own, name);
    if (!m_hObject) AfxThrowResourceException();
}
BOOL CMutex::Unlock() { return ReleaseMutex(m_hObject); }

CEvent::CEvent(BOOL initial, BOOL manual, LPCSTR name, LPSECURITY_ATTRIBUTES sa) : CSyncObject(name) {
    // The Windows call takes manual before initial, the reverse of this constructor's order.
    m_hObject = CreateEventA(sa, manual, initial, name);
    if (!m_hObject) AfxThrowResourceException();
}
BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::PulseEvent() { return ::PulseEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }
// An event has nothing to give back after a wait. Reporting success lets CSingleLock and
// CMultiLock clear their acquired marks.
BOOL CEvent::Unlock() { return TRUE; }

// No kernel object is created, so m_hObject stays null and the waiting is done by the overrides
// below, not by the base class.
CCriticalSection::CCriticalSection() : CSyncObject(nullptr) { InitializeCriticalSection(&m_sect); }
CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }
BOOL CCriticalSection::Lock() {
    EnterCriticalSection(&m_sect);
    return TRUE;
}
// A critical section has no time-out: any wait takes it.
BOOL CCriticalSection::Lock(DWORD) { return Lock(); }
BOOL CCriticalSection::Unlock() {
    LeaveCriticalSection(&m_sect);
    return TRUE;
}

// The handle is a borrowed copy. The lock doesn't own the object, which must outlive it because
// the destructor calls Unlock through the pointer.
CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock)
    : m_pObject(object), m_hObject(object ? object->m_hObject : nullptr), m_bAcquired(FALSE) {
    if (initialLock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD timeout) {
    // A second Lock on a lock already held returns TRUE without waiting again, so one Unlock is
    // enough to balance it. Without an object the result is FALSE.
    if (!m_pObject || m_bAcquired) return m_bAcquired;
    m_bAcquired = m_pObject->Lock(timeout);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
    // The mark is cleared only if the release succeeds; after a failure the lock still counts as
    // held and FALSE is returned. Unlocking a lock that isn't held returns TRUE.
    if (m_bAcquired) m_bAcquired = !m_pObject->Unlock();
    return !m_bAcquired;
}

BOOL CSingleLock::Unlock(LONG count, LPLONG previous) {
    if (m_bAcquired) m_bAcquired = !m_pObject->Unlock(count, previous);
    return !m_bAcquired;
}

// Keeps the object pointers, their handles and the held marks in three parallel arrays, where one
// index means the same object. The objects must outlive this lock.
CMultiLock::CMultiLock(CSyncObject* objects[], DWORD count, BOOL initialLock)
    : m_objects(objects, objects + count), m_locked(count, FALSE) {
    for (auto* o : m_objects) m_handles.push_back(o->m_hObject);
    if (initialLock) Lock();
}

CMultiLock::~CMultiLock() { Unlock(); }

// Turns the wait result into held marks for Unlock and returns it unchanged. With three objects
// and waitForAll off, a result of WAIT_OBJECT_0 + 1 marks only index 1.
DWORD CMultiLock::Lock(DWORD timeout, BOOL waitForAll, DWORD wakeMask) {
    DWORD n = static_cast<DWORD>(m_handles.size());
    DWORD result = wakeMask ? MsgWaitForMultipleObjects(n, m_handles.data(), waitForAll, timeout, wakeMask)
                            : WaitForMultipleObjects(n, m_handles.data(), waitForAll, timeout);
    // WAIT_OBJECT_0 is zero, so an upper bound suffices. With a wakeMask, the result WAIT_OBJECT_0
    // + n reports waiting input; it falls outside this range and marks nothing.
    if (result < WAIT_OBJECT_0 + n) {
        if (waitForAll)
            std::fill(m_locked.begin(), m_locked.end(), TRUE);
        else
            m_locked[result - WAIT_OBJECT_0] = TRUE;
    } else if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + n) {
        if (waitForAll)
            std::fill(m_locked.begin(), m_locked.end(), TRUE);
        else
            m_locked[result - WAIT_ABANDONED_0] = TRUE;
    }
    return result;
}

BOOL CMultiLock::Unlock() {
    // Releases only what is marked; an object whose release fails keeps its mark.
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_locked[i]) m_locked[i] = !m_objects[i]->Unlock();
    return TRUE;
}

BOOL CMultiLock::Unlock(LONG count, LPLONG previous) {
    BOOL ok = TRUE;
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_locked[i]) {
            m_locked[i] = !m_objects[i]->Unlock(count, previous);
            // One failed release makes the result FALSE, but the loop goes on to the remaining
            // objects.
            ok = ok && !m_locked[i];
        }
    return ok;
}

// An index out of range reads as not locked.
BOOL CMultiLock::IsLocked(DWORD index) { return index < m_locked.size() && m_locked[index]; }
