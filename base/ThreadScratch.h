// Memory that a thread reuses from one call to the next (staging buffers, a
// colour table, a decoded picture's block). ThreadScratch<T>::Get() gives the
// calling thread its own T, made on first use; ReleaseThreadScratch() gives back
// every T the calling thread holds, and a thread that ends must call it first.
// The thread's objects are reached through plain pointers, not thread-local
// objects with destructors: in the Windows build such destructors can run after
// the thread's storage has gone when the thread ends, and corrupt the heap.
#pragma once

namespace quenfrel {

namespace scratch {

struct Held {
    virtual ~Held() = default;
    Held* next = nullptr;
};

// Everything the calling thread holds, newest first.
inline thread_local Held* heldByThread = nullptr;

}  // namespace scratch

template <typename T>
class ThreadScratch {
public:
    static T& Get() {
        if (!held_) {
            held_ = new Holder;
            held_->next = scratch::heldByThread;
            scratch::heldByThread = held_;
        }
        return held_->value;
    }

private:
    struct Holder : scratch::Held {
        ~Holder() override { held_ = nullptr; }
        T value{};
    };
    static inline thread_local Holder* held_ = nullptr;
};

inline void ReleaseThreadScratch() {
    while (scratch::Held* held = scratch::heldByThread) {
        scratch::heldByThread = held->next;
        delete held;
    }
}

}  // namespace quenfrel
