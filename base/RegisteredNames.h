// The names a signal handler removes: a fixed number of slots, each holding a
// path's c_str() (kept alive by its owner while registered), filled and emptied
// without a lock, so that the handler may read them at any moment.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>

namespace quenfrel::base {

template <std::size_t N>
class RegisteredNames {
public:
    using Char = std::filesystem::path::value_type;

    // A name takes the first free slot; with none free it goes unregistered.
    void Add(const std::filesystem::path& path) {
        for (auto& slot : slots_) {
            const Char* none = nullptr;
            if (slot.compare_exchange_strong(none, path.c_str())) return;
        }
    }
    void Remove(const std::filesystem::path& path) {
        for (auto& slot : slots_) {
            const Char* ours = path.c_str();
            if (slot.compare_exchange_strong(ours, nullptr)) return;
        }
    }
    // Calls `use` with every name registered now.
    template <typename Use>
    void ForEach(Use use) {
        for (auto& slot : slots_) {
            if (const Char* name = slot.load()) use(name);
        }
    }

private:
    std::array<std::atomic<const Char*>, N> slots_{};
};

namespace interrupts {

// The temporary files and folders registered now, as each system's handler
// reads them when the program is ended.
RegisteredNames<64>& TemporaryFiles();
RegisteredNames<4>& TemporaryFolders();

}  // namespace interrupts

}  // namespace quenfrel::base
