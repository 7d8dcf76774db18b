#include "console/files/safe_save.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors/end_request.h"
#include "console/errors/run_error.h"
#include "console/files/detail/file_channel.h"
#include "console/files/file_calls.h"
#include "console/host/descriptor.h"
#include "console/signals/save_in_progress.h"
#include "console/text/characters.h"

namespace kestrune {

namespace {

// A temporary file in the directory, removed unless it has been renamed
// into place. It is noted as the save in progress, so that a fatal signal's
// handler removes it as well. `lock` is a second descriptor of the file that
// holds its lock until the file has been renamed or removed: the lock, not
// the process id in the name, is what tells a sweep on any host or in any
// process namespace that shares the directory that the save is under way.
struct TemporaryFile {
    const FileCalls& calls;
    int directory;
    std::string name;
    Descriptor lock;
    TemporaryFile(const FileCalls& calls, int directory, std::string name, Descriptor lock)
        : calls(calls), directory(directory), name(std::move(name)), lock(std::move(lock)) {
        note_save_in_progress(directory, this->name);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        // Removed while the lock is still held, so that no sweep can take it
        // for a left-over in between.
        if (!name.empty()) calls.unlinkat(directory, name);
        forget_save_in_progress();
    }
    void renamed() {
        forget_save_in_progress();
        name.clear();
        lock.close();
    }
};

// A temporary file's name: the prefix, the saving process's id, "-" and
// twelve random hexadecimal digits. The id keeps the names of processes
// apart; whether its owner is still there is asked of its lock.
constexpr std::size_t random_digits = 12;
// The longest id read from a name: a process id has at most 7 digits here
// (the kernel's largest is 4194304), and every id this long fits an int.
constexpr std::size_t longest_id = 9;

std::string temporary_name(const std::string& prefix, int pid) {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string name = prefix + std::to_string(pid) + "-";
    std::uint64_t value = generator();
    for (std::size_t i = 0; i < random_digits; ++i, value >>= 4) name += digits[value & 0xf];
    return name;
}

// The id of the process that made a temporary file of this prefix, read
// from its name; nothing for a name of any other form. No name, however
// long its digits, makes the reading fail in any other way.
std::optional<int> temporary_owner(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > longest_id) return std::nullopt;
    const std::string_view id = name.substr(0, dash);
    const std::string_view tail = name.substr(dash + 1);
    if (tail.size() != random_digits) return std::nullopt;
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    auto is_hex = [&](char c) { return is_digit(c) || (c >= 'A' && c <= 'F'); };
    if (!std::all_of(id.begin(), id.end(), is_digit)) return std::nullopt;
    if (!std::all_of(tail.begin(), tail.end(), is_hex)) return std::nullopt;
    int owner = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), owner);
    if (error != std::errc{} || end != id.data() + id.size()) return std::nullopt;
    return owner;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes a lock through the seam, an interrupted attempt repeated.
int take_lock(const FileCalls& calls, int fd, bool exclusive) {
    int locked = 0;
    do {
        locked = calls.lock(fd, exclusive);
    } while (locked == -EINTR);
    return locked;
}

// Removes one name that looks like a temporary file, if it is a left-over:
// a regular file of the program's own user (a link, a directory, a device
// or a FIFO is never even opened), on which no one holds a lock. The lock
// is taken through a descriptor of the file itself, and the name is removed
// only while it is held and still names that file: the owner of a save
// under way holds its lock from just after making the file until the file
// is renamed into place, and a lock of its own that it cannot take tells it
// that a sweep has the file (claim, below).
void sweep_if_left_over(const FileCalls& calls, int directory, const std::string& name) {
    struct stat seen {};
    if (calls.lstatat(directory, name, seen) != 0) return;
    if (!S_ISREG(seen.st_mode) || seen.st_uid != calls.geteuid()) return;
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = calls.openat(directory, name, flags, 0);
    if (fd < 0) return;
    const Descriptor file(calls.close, fd);
    struct stat opened {};
    if (calls.fstat(fd, opened) != 0 || !same_file(opened, seen)) return;
    // Held elsewhere, or a file system that keeps no locks: it may be in use.
    if (take_lock(calls, fd, false) != 0) return;
    struct stat now {};
    if (calls.lstatat(directory, name, now) != 0 || !same_file(now, seen)) return;
    calls.unlinkat(directory, name);
}

// Temporary files left in the directory by saves that are over (killed in
// the middle, where nothing could remove them) are removed before a new
// save there. A name of a process that runs here is not even looked at;
// nothing here can make the save fail.
void sweep_stale_temporaries(const FileCalls& calls, const SaveTarget& target) {
    std::vector<std::string> names;
    if (calls.list_directory(target.directory, names) != 0) return;
    for (const std::string& name : names) {
        const std::optional<int> owner = temporary_owner(name, target.temporary_prefix);
        if (!owner || *owner == calls.getpid() || calls.process_exists(*owner)) continue;
        sweep_if_left_over(calls, target.directory, name);
    }
}

// Locks a file just made: 0, -EAGAIN when the name is lost, or another
// -errno. Between making the file and locking it, a sweep elsewhere may have
// locked it (the lock cannot be taken: the sweep is about to remove it) or
// removed it already (the name is gone, or names another file): either way
// the name is lost and another is tried. A file system that keeps no locks
// lets no sweep take the file either, so the save goes on without one.
int claim(const FileCalls& calls, int directory, const std::string& name, int fd) {
    if (take_lock(calls, fd, true) == -EAGAIN) {
        calls.unlinkat(directory, name);
        return -EAGAIN;
    }
    struct stat made {};
    const int looked = calls.fstat(fd, made);
    if (looked != 0) return looked;
    struct stat named {};
    if (calls.lstatat(directory, name, named) != 0 || !same_file(made, named)) return -EAGAIN;
    return 0;
}

// A new temporary file in the directory, locked: its descriptor, or -errno,
// with its name and the second descriptor that holds its lock. A name that
// is taken, or lost to a sweep, is tried again with another, up to a limit.
int create_temporary(const FileCalls& calls, const SaveTarget& target, std::string& name,
                     Descriptor& lock) {
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        name = temporary_name(target.temporary_prefix, calls.getpid());
        const int fd = calls.create_exclusive_at(target.directory, name, target.create_mode);
        if (fd == -EEXIST) continue;
        if (fd < 0) return fd;
        Descriptor made(calls.close, fd);
        const int claimed = claim(calls, target.directory, name, fd);
        if (claimed == -EAGAIN) continue;
        const int second = claimed == 0 ? calls.duplicate(fd) : claimed;
        if (second < 0) {
            calls.unlinkat(target.directory, name);
            return second;
        }
        lock = Descriptor(calls.close, second);
        return made.release();
    }
    return -EEXIST;
}

std::optional<SaveFailure> failed(SaveStep step, int negative_errno) {
    return SaveFailure{step, -negative_errno};
}

std::optional<SaveFailure> keep_old_status(const FileCalls& calls, int fd,
                                           const SaveTarget& target) {
    const struct stat& old = *target.old_status;
    const int owned = calls.fchown(fd, old.st_uid, old.st_gid);
    if (owned != 0 && target.owner_required) return failed(SaveStep::keep_owner, owned);
    const int changed = calls.fchmod(fd, old.st_mode & 07777);
    if (changed != 0) return failed(SaveStep::keep_mode, changed);
    return std::nullopt;
}

// One block handed over whole, through interrupted and partial writes. A
// write that takes nothing is a full medium.
std::optional<SaveFailure> write_block(const FileCalls& calls, int fd, std::string_view block) {
    while (!block.empty()) {
        switch (calls.wait(fd, POLLOUT)) {
            case Readiness::ending:
                throw EndRequest{};
            case Readiness::failed:
                return SaveFailure{SaveStep::wait, EIO};
            default:
                break;
        }
        const ssize_t put = calls.write(fd, block.data(), block.size());
        if (put == -EINTR) continue;
        if (put < 0) return failed(SaveStep::write, static_cast<int>(put));
        if (put == 0) return SaveFailure{SaveStep::write, ENOSPC};
        block.remove_prefix(static_cast<std::size_t>(put));
    }
    return std::nullopt;
}

std::optional<SaveFailure> write_content(const FileCalls& calls, int fd, std::string_view content) {
    while (!content.empty()) {
        const std::string_view block = content.substr(0, block_size);
        if (auto failure = write_block(calls, fd, block)) return failure;
        content.remove_prefix(block.size());
    }
    return std::nullopt;
}

// Makes a rename in the directory durable. A directory that cannot be
// opened leaves nothing more to do: the new file is in place already. A
// directory that takes no sync (EINVAL) neither.
// The directory's own descriptor, opened with O_PATH, cannot be synced, so
// the directory is opened for reading through it, as ".".
std::optional<SaveFailure> sync_directory(const FileCalls& calls, int directory) {
    const int fd = calls.openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    Descriptor channel(calls.close, fd);
    const int synced = calls.fsync(fd);
    if (synced != 0 && synced != -EINVAL) return failed(SaveStep::sync_directory, synced);
    return std::nullopt;
}

// The new file filled, its status kept, synced and closed.
std::optional<SaveFailure> fill_new_file(const FileCalls& calls, int fd, const SaveTarget& target,
                                         std::string_view content) {
    Descriptor channel(calls.close, fd);
    if (target.old_status != nullptr) {
        if (auto failure = keep_old_status(calls, fd, target)) return failure;
    }
    if (auto failure = write_content(calls, fd, content)) return failure;
    // A write by a user without the privilege to keep them clears the
    // set-user-id and set-group-id bits, so they are given once more when the
    // content is in. The mode was given before the first write as well, so
    // that the content never stands in a file more open than the old one.
    if (target.old_status != nullptr && (target.old_status->st_mode & (S_ISUID | S_ISGID)) != 0) {
        const int changed = calls.fchmod(fd, target.old_status->st_mode & 07777);
        if (changed != 0) return failed(SaveStep::keep_mode, changed);
    }
    const int synced = calls.fsync(fd);
    if (synced != 0) return failed(SaveStep::sync, synced);
    const int closed = channel.close();
    // An interrupted close has closed the descriptor all the same.
    if (closed < 0 && closed != -EINTR) return failed(SaveStep::close, closed);
    return std::nullopt;
}

// A message file's failures as the errors of writing one.
[[noreturn]] void raise_save_failure(const SaveFailure& failure) {
    switch (failure.step) {
        case SaveStep::create:
            if (failure.error == EEXIST) raise_error(err_too_many_files);
            raise_open_failure(Step::open_for_writing, failure.error);
        case SaveStep::rename:
            raise_open_failure(Step::open_for_writing, failure.error);
        case SaveStep::wait:
            raise_error(err_device_io_error);
        default:
            raise_for(Step::write_data, failure.error);
    }
}

}  // namespace

std::optional<SaveFailure> save_by_rename(const FileCalls& calls, const SaveTarget& target,
                                          std::string_view content) {
    sweep_stale_temporaries(calls, target);
    std::string created;
    Descriptor lock;
    const int fd = create_temporary(calls, target, created, lock);
    if (fd < 0) return failed(SaveStep::create, fd);
    TemporaryFile temporary(calls, target.directory, created, std::move(lock));
    if (auto failure = fill_new_file(calls, fd, target, content)) return failure;
    const int renamed = calls.renameat(target.directory, temporary.name, target.name);
    if (renamed != 0) return failed(SaveStep::rename, renamed);
    temporary.renamed();
    return sync_directory(calls, target.directory);
}

void replace_file(const FileCalls& calls, const HostFile& host, std::string_view text,
                  const struct stat* old_status) {
    SaveTarget target;
    target.directory = host.directory.fd();
    target.name = host.name;
    // No resolved name begins with ".", so the temporary file's name cannot
    // be a message file's.
    target.temporary_prefix = ".KS";
    target.old_status = old_status;
    const std::string content = std::string(text) + std::string(line_end);
    if (auto failure = save_by_rename(calls, target, content)) raise_save_failure(*failure);
}

}  // namespace kestrune
