/*
 * Keeps a read time-out per descriptor in one process-wide table of 32 slots, under a single mutex
 * that StoreReadTimeout, ReadTimeoutOf and ForgetReadTimeout each hold for their whole scan. A
 * slot with a negative fd is free: storing claims the first such slot, and forgetting resets the
 * entry to that state.
 */
#include "linux/serial/ReadTimeouts.h"

#include <array>
#include <mutex>

namespace varnok::posix {

namespace {

struct Entry {
    int fd = -1;
    std::uint32_t ms = 0;
};

constexpr std::size_t Capacity = 32;

struct Table {
    std::mutex lock;
    std::array<Entry, Capacity> entries{};
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

bool StoreReadTimeout(int fd, std::uint32_t ms) {
    if (fd < 0) {
        return false;
    }
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // The scan goes on past a free slot, as fd may have its entry further along; stopping early
    // could leave two entries for one descriptor.
    Entry* free = nullptr;
    for (Entry& entry : table.entries) {
        if (entry.fd == fd) {
            entry.ms = ms;
            return true;
        }
        if (entry.fd < 0 && free == nullptr) {
            free = &entry;
        }
    }
    if (free == nullptr) {
        return false;
    }
    *free = Entry{fd, ms};
    return true;
}

std::uint32_t ReadTimeoutOf(int fd) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const Entry& entry : table.entries) {
        // Free slots hold fd -1, so a negative fd would match one and get its 0 ms instead of the
        // default.
        if (fd >= 0 && entry.fd == fd) {
            return entry.ms;
        }
    }
    return DefaultReadTimeoutMs;
}

void ForgetReadTimeout(int fd) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    for (Entry& entry : table.entries) {
        if (fd >= 0 && entry.fd == fd) {
            entry = Entry{};
        }
    }
}

}  // namespace varnok::posix
