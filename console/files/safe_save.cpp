#include "console/files/safe_save.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

#include "console/errors/run_error.h"
#include "console/files/file_calls.h"
#include "console/files/file_channel.h"
#include "console/text/characters.h"

namespace kestrune {

namespace {

// A temporary file, removed unless it has been renamed into place.
struct TemporaryFile {
    const FileCalls& calls;
    std::string path;
    TemporaryFile(const FileCalls& calls, std::string path) : calls(calls), path(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path.empty()) calls.unlink(path);
    }
};

std::string temporary_name() {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string name = ".KS";
    std::uint64_t value = generator();
    for (int i = 0; i < 12; ++i, value >>= 4) name += digits[value & 0xf];
    return name;
}

// A new temporary file in the directory, created as open would create a
// file (0666 narrowed by the umask). A name that is taken is tried again
// with another, up to a limit.
int create_temporary(const FileCalls& calls, const std::string& directory, std::string& path) {
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        path = join_path(directory, temporary_name());
        const int fd = calls.create_exclusive(path, 0666);
        if (fd >= 0) return fd;
        if (fd != -EEXIST) raise_open_failure(calls, Step::open_for_writing, -fd, directory);
    }
    raise_error(err_too_many_files);
}

// Makes a rename in the directory durable. A directory that cannot be
// opened leaves nothing more to do: the new file is in place already. A
// failed sync is reported even so, since the new file may not outlive a
// crash of the host.
void sync_directory(const FileCalls& calls, const std::string& directory) {
    const int fd = calls.open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    FileChannel channel(calls, fd);
    const int synced = calls.fsync(fd);
    if (synced != 0 && synced != -EINVAL) raise_for(Step::write_data, -synced);
}

// The old file's permissions, and its owner where the host allows.
void keep_old_status(const FileCalls& calls, int fd, const struct stat& old_status) {
    if (calls.fchown(fd, old_status.st_uid, old_status.st_gid) != 0) {
        // Not the owner: the file becomes ours, as it would be had it been
        // removed and written anew.
    }
    const int changed = calls.fchmod(fd, old_status.st_mode & 07777);
    if (changed != 0) raise_for(Step::write_data, -changed);
}

}  // namespace

void replace_file(const FileCalls& calls, const HostFile& host, std::string_view text,
                  const struct stat* old_status) {
    std::string temporary_path;
    const int fd = create_temporary(calls, host.directory, temporary_path);
    TemporaryFile temporary(calls, temporary_path);
    FileChannel channel(calls, fd);

    BlockWriter writer(calls, fd);
    writer.put(text);
    writer.put(line_end);
    writer.flush();
    if (old_status != nullptr) keep_old_status(calls, fd, *old_status);
    const int synced = calls.fsync(fd);
    if (synced != 0) raise_for(Step::write_data, -synced);
    channel.close_reporting(Step::write_data);

    const int renamed = calls.rename(temporary.path, host.path);
    if (renamed != 0) raise_open_failure(calls, Step::open_for_writing, -renamed, host.directory);
    temporary.path.clear();
    sync_directory(calls, host.directory);
}

}  // namespace kestrune
