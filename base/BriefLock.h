// Takes a mutex that many threads take for a few hundred nanoseconds at a
// time: a thread that finds it held tries again for a moment before it
// sleeps, since being put to sleep and woken costs far more than the wait.
#pragma once

#include <mutex>
#include <thread>

namespace quenfrel {

inline void LockBriefly(std::unique_lock<std::mutex>& lock) {
    constexpr int kTries = 64;
    for (int tries = 1; tries <= kTries; ++tries) {
        if (lock.try_lock()) return;
        if (tries % 16 == 0) std::this_thread::yield();
    }
    lock.lock();
}

inline std::unique_lock<std::mutex> LockBriefly(std::mutex& mutex) {
    std::unique_lock lock(mutex, std::defer_lock);
    LockBriefly(lock);
    return lock;
}

}  // namespace quenfrel
