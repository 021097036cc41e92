// One value of T per thread that asks for it, destroyed as that thread ends: what a thread_local
// with a destructor gives, made to hold on every build.
//
// The Windows build's runtime (mingw-w64's emulated TLS with winpthread) frees a thread's
// thread_local storage before it runs the destructors of the objects in it, so each such
// destructor writes into freed heap memory when a pool thread ends. Here the values live on the
// heap under a thread-specific key, whose destructor deletes them while the thread ends.
#pragma once

#include <pthread.h>

#include <memory>
#include <system_error>

namespace veyra {

template <typename T>
class ThreadSlot {
public:
    ThreadSlot() {
        const int error = pthread_key_create(&key_, [](void* value) { delete static_cast<T*>(value); });
        if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_key_create");
    }
    // Threads may still be running when a static slot would be destroyed: a slot is made with new
    // and kept for the life of the process.
    ~ThreadSlot() = delete;
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    // This thread's value, value-initialised on its first use; throws when none can be stored.
    T& get() {
        if (auto* value = static_cast<T*>(pthread_getspecific(key_))) return *value;
        auto fresh = std::make_unique<T>();
        const int error = pthread_setspecific(key_, fresh.get());
        if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_setspecific");
        return *fresh.release();
    }

private:
    pthread_key_t key_{};
};

}  // namespace veyra
