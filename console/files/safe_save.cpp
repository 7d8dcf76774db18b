#include "console/files/safe_save.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors/end_request.h"
#include "console/errors/run_error.h"
#include "console/files/file_calls.h"
#include "console/files/file_channel.h"
#include "console/signals/save_in_progress.h"
#include "console/text/characters.h"

namespace kestrune {

namespace {

// A temporary file in the directory, removed unless it has been renamed
// into place. It is noted as the save in progress, so that a fatal signal's
// handler removes it as well.
struct TemporaryFile {
    const FileCalls& calls;
    int directory;
    std::string name;
    TemporaryFile(const FileCalls& calls, int directory, std::string name)
        : calls(calls), directory(directory), name(std::move(name)) {
        note_save_in_progress(directory, this->name);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!name.empty()) calls.unlinkat(directory, name);
        forget_save_in_progress();
    }
    void renamed() {
        forget_save_in_progress();
        name.clear();
    }
};

// A temporary file's name: the prefix, the saving process's id, "-" and
// twelve random hexadecimal digits. The id tells a later save whether the
// file's owner is still there.
constexpr std::size_t random_digits = 12;

std::string temporary_name(const std::string& prefix, int pid) {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string name = prefix + std::to_string(pid) + "-";
    std::uint64_t value = generator();
    for (std::size_t i = 0; i < random_digits; ++i, value >>= 4) name += digits[value & 0xf];
    return name;
}

// The id of the process that made a temporary file of this prefix, read
// from its name; nothing for a name of any other form.
std::optional<int> temporary_owner(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9) return std::nullopt;
    const std::string_view id = name.substr(0, dash);
    const std::string_view tail = name.substr(dash + 1);
    if (tail.size() != random_digits) return std::nullopt;
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    auto is_hex = [&](char c) { return is_digit(c) || (c >= 'A' && c <= 'F'); };
    if (!std::all_of(id.begin(), id.end(), is_digit)) return std::nullopt;
    if (!std::all_of(tail.begin(), tail.end(), is_hex)) return std::nullopt;
    return std::stoi(std::string(id));
}

// Temporary files left in the directory by saves whose process is gone
// (killed in the middle, where nothing could remove them) are removed
// before a new save there. Only regular files of the program's own user
// go; a name that cannot be looked at is left alone, and nothing here can
// make the save fail.
void sweep_stale_temporaries(const FileCalls& calls, const SaveTarget& target) {
    std::vector<std::string> names;
    if (calls.list_directory(target.directory, names) != 0) return;
    for (const std::string& name : names) {
        const std::optional<int> owner = temporary_owner(name, target.temporary_prefix);
        if (!owner || *owner == calls.getpid() || calls.process_exists(*owner)) continue;
        struct stat status {};
        if (calls.lstatat(target.directory, name, status) != 0) continue;
        if (!S_ISREG(status.st_mode) || status.st_uid != calls.geteuid()) continue;
        calls.unlinkat(target.directory, name);
    }
}

// A new temporary file in the directory: its descriptor, or -errno. A name
// that is taken is tried again with another, up to a limit.
int create_temporary(const FileCalls& calls, const SaveTarget& target, std::string& name) {
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        name = temporary_name(target.temporary_prefix, calls.getpid());
        const int fd = calls.create_exclusive_at(target.directory, name, target.create_mode);
        if (fd != -EEXIST) return fd;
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
    const int fd = create_temporary(calls, target, created);
    if (fd < 0) return failed(SaveStep::create, fd);
    TemporaryFile temporary(calls, target.directory, created);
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
