// The test program is linked with --wrap for each of these calls, so that
// every call from its own code and from the framework compiled into it passes
// through here first.

#include "LockCounter.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

// With the linker's --wrap option, each __real_ name resolves to the original function, so every
// wrapper can forward to it.
extern "C"
{
    int __real_pthread_mutex_lock (pthread_mutex_t*);
    int __real_pthread_mutex_trylock (pthread_mutex_t*);
    int __real_pthread_mutex_timedlock (pthread_mutex_t*, const struct timespec*);
    int __real_pthread_cond_wait (pthread_cond_t*, pthread_mutex_t*);
    int __real_pthread_cond_timedwait (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
    int __real_pthread_rwlock_rdlock (pthread_rwlock_t*);
    int __real_pthread_rwlock_wrlock (pthread_rwlock_t*);
    int __real_sched_yield();
    int __real_nanosleep (const struct timespec*, struct timespec*);
    int __real_usleep (useconds_t);

    // Each wrapper counts first and then forwards its arguments and return value unchanged, so
    // behaviour is the same whether a counter is armed or not.
    int __wrap_pthread_mutex_lock (pthread_mutex_t* m)
    {
        // noteEvent must neither lock nor allocate; otherwise it would re-enter these wrappers. It
        // counts only on a thread where a LockCounter is armed.
        LockCounter::noteEvent();
        return __real_pthread_mutex_lock (m);
    }

    int __wrap_pthread_mutex_trylock (pthread_mutex_t* m)
    {
        // A try-lock is counted even though it never blocks, so a realtime path that only tries a
        // lock is still caught.
        LockCounter::noteEvent();
        return __real_pthread_mutex_trylock (m);
    }

    int __wrap_pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
    {
        LockCounter::noteEvent();
        return __real_pthread_mutex_timedlock (m, t);
    }

    int __wrap_pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        LockCounter::noteEvent();
        // Counted once per call, however many wake-ups happen inside it. Unlocks are not wrapped,
        // so a lock followed by an unlock adds one.
        return __real_pthread_cond_wait (c, m);
    }

    int __wrap_pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        LockCounter::noteEvent();
        return __real_pthread_cond_timedwait (c, m, t);
    }

    int __wrap_pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        LockCounter::noteEvent();
        return __real_pthread_rwlock_rdlock (l);
    }

    int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        LockCounter::noteEvent();
        return __real_pthread_rwlock_wrlock (l);
    }

    int __wrap_sched_yield()
    {
        // Yields and sleeps count too, since they give up the thread just as waits do.
        LockCounter::noteEvent();
        return __real_sched_yield();
    }

    int __wrap_nanosleep (const struct timespec* t, struct timespec* rest)
    {
        LockCounter::noteEvent();
        return __real_nanosleep (t, rest);
    }

    int __wrap_usleep (useconds_t t)
    {
        LockCounter::noteEvent();
        return __real_usleep (t);
    }
}

bool LockCounter::isAvailable()
{
    // The wrappers are in place, so callers may rely on the lock count.
    return true;
}
