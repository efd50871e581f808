// The framework's synchronisation classes over kernel32's objects.
#pragma once
#include <afx.h>

// Wraps kernel32 synchronisation objects in classes that share one HANDLE member and a common
// Lock/Unlock interface. Each concrete class supplies its own Unlock(), since releasing differs by
// kind. CSingleLock and CMultiLock work through CSyncObject pointers and so take any of them.
class AFX_API CSyncObject : public CObject {
    DECLARE_DYNAMIC(CSyncObject)
  public:
    explicit CSyncObject(LPCSTR name);
    ~CSyncObject() override;
    operator HANDLE() const { return m_hObject; }
    virtual BOOL Lock(DWORD timeout = INFINITE);
    virtual BOOL Unlock() = 0;
    // Succeeds without releasing anything or writing the previous count; of the classes here, only
    // CSemaphore overrides it.
    virtual BOOL Unlock(LONG, LPLONG = nullptr) { return TRUE; }

    HANDLE m_hObject;
};

class AFX_API CSemaphore : public CSyncObject {
    DECLARE_DYNAMIC(CSemaphore)
  public:
    // With the defaults the count starts at 1 of at most 1, so one holder gets in at a time.
    CSemaphore(LONG initialCount = 1, LONG maxCount = 1, LPCSTR name = nullptr,
               LPSECURITY_ATTRIBUTES attributes = nullptr);
    BOOL Unlock() override;
    BOOL Unlock(LONG count, LPLONG previous = nullptr) override;
};

class AFX_API CMutex : public CSyncObject {
    DECLARE_DYNAMIC(CMutex)
  public:
    explicit CMutex(BOOL initiallyOwn = FALSE, LPCSTR name = nullptr, LPSECURITY_ATTRIBUTES attributes = nullptr);
    BOOL Unlock() override;
};

class AFX_API CEvent : public CSyncObject {
    DECLARE_DYNAMIC(CEvent)
  public:
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, LPCSTR name = nullptr,
                    LPSECURITY_ATTRIBUTES attributes = nullptr);
    BOOL SetEvent();
    BOOL PulseEvent();
    BOOL ResetEvent();
    BOOL Unlock() override;
};

class AFX_API CCriticalSection : public CSyncObject {
    DECLARE_DYNAMIC(CCriticalSection)
  public:
    CCriticalSection();
    ~CCriticalSection() override;
    operator CRITICAL_SECTION*() { return &m_sect; }
    // Needed because the override below has no default timeout and hides the base's Lock.
    BOOL Lock();
    BOOL Lock(DWORD timeout) override;
    BOOL Unlock() override;

    CRITICAL_SECTION m_sect;
};

// Holds one synchronisation object for the length of a block; the lock is released with it.
class AFX_API CSingleLock {
  public:
    explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
    ~CSingleLock();
    // A copy would release the same acquisition a second time.
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    BOOL Lock(DWORD timeout = INFINITE);
    BOOL Unlock();
    BOOL Unlock(LONG count, LPLONG previous = nullptr);
    // Tells whether this lock object holds it, not whether another thread does.
    BOOL IsLocked() { return m_bAcquired; }

  protected:
    CSyncObject* m_pObject;
    HANDLE m_hObject;
    BOOL m_bAcquired;
};

// Waits for one or all of several objects; Lock answers as WaitForMultipleObjects does.
class AFX_API CMultiLock {
  public:
    CMultiLock(CSyncObject* objects[], DWORD count, BOOL initialLock = FALSE);
    ~CMultiLock();
    CMultiLock(const CMultiLock&) = delete;
    CMultiLock& operator=(const CMultiLock&) = delete;
    // When waitForAll is FALSE and the third object is signalled, the answer is WAIT_OBJECT_0 + 2.
    // Success on the first is zero, so don't test the result as a BOOL.
    DWORD Lock(DWORD timeout = INFINITE, BOOL waitForAll = TRUE, DWORD wakeMask = 0);
    BOOL Unlock();
    BOOL Unlock(LONG count, LPLONG previous = nullptr);
    BOOL IsLocked(DWORD index);

  protected:
    std::vector<CSyncObject*> m_objects;
    std::vector<HANDLE> m_handles;
    // Kept per object, because a wait for any one can acquire just some of them.
    std::vector<BOOL> m_locked;
};
