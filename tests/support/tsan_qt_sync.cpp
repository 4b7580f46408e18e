// For runs under ThreadSanitizer only: Qt's mutexes and semaphores wait in Qt's own library, which is not
// built for the sanitizer, so it cannot see that a QMutexLocker orders two threads and reports every queue
// they share as a race. Preloaded (LD_PRELOAD) into a program built with -fsanitize=thread, this library
// takes the program's calls of QMutex and QSemaphore, passes them on to Qt and tells the sanitizer what
// they ordered. Calls inside Qt's library are not seen; what the sanitizer reports there is Qt's own
// locking it cannot see, not a race of ours.
#include <QMutex>
#include <QSemaphore>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace {

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT {
    static const auto real = next<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT {
    static const auto real = next<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked) {
        __tsan_acquire(this);
    }
    return locked;
}

void QMutex::unlock() noexcept {
    static const auto real = next<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}

void QSemaphore::acquire(int n) {
    static const auto real = next<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n) {
    static const auto real = next<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = real(this, n);
    if (taken) {
        __tsan_acquire(this);
    }
    return taken;
}

bool QSemaphore::tryAcquire(int n, int timeout) {
    static const auto real = next<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = real(this, n, timeout);
    if (taken) {
        __tsan_acquire(this);
    }
    return taken;
}

void QSemaphore::release(int n) {
    static const auto real = next<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    real(this, n);
}
