#include "console/files/host_errors.h"

#include <array>
#include <cerrno>

#include "console/errors/run_error.h"

namespace kestrune {

namespace {

// One error number for each step, in the order of Step.
using ByStep = std::array<int, 4>;

struct ErrnoRow {
    int code;
    ByStep error;
};

constexpr int access = err_path_file_access_error;
constexpr int denied = err_permission_denied;
constexpr int not_ready = err_disk_not_ready;
constexpr int media = err_disk_media_error;
constexpr int unavailable = err_device_unavailable;
constexpr int not_found = err_file_not_found;
constexpr int too_many = err_too_many_files;
constexpr int disk_full = err_disk_full;
constexpr int fault = err_device_fault;
constexpr int io_error = err_device_io_error;

// clang-format off
constexpr ErrnoRow errno_rows[] = {
    //              opening      opening      writing      reading
    //              to read      to write     data         data
    {EACCES,      {access,      access,      access,      access}},
    {EPERM,       {access,      access,      access,      access}},
    {EISDIR,      {access,      access,      access,      access}},
    // A sharing or lock restriction held by another program (EWOULDBLOCK is
    // EAGAIN), or write protection.
    {ETXTBSY,     {denied,      denied,      denied,      denied}},
    {EBUSY,       {denied,      denied,      denied,      denied}},
    {EAGAIN,      {denied,      denied,      denied,      denied}},
    {EROFS,       {denied,      denied,      denied,      denied}},
    {ENOMEDIUM,   {not_ready,   not_ready,   not_ready,   not_ready}},
    {EMEDIUMTYPE, {media,       media,       media,       media}},
    {ENXIO,       {unavailable, unavailable, unavailable, unavailable}},
    {ENODEV,      {unavailable, unavailable, unavailable, unavailable}},
    // No descriptor left: a file too many when saving; a file that cannot
    // be opened for reading is one not found.
    {EMFILE,      {not_found,   too_many,    too_many,    too_many}},
    {ENFILE,      {not_found,   too_many,    too_many,    too_many}},
    // Data that does not fit is a full disk; a directory entry that cannot
    // be made is a file too many.
    {ENOSPC,      {io_error,    too_many,    disk_full,   io_error}},
    {EDQUOT,      {io_error,    too_many,    disk_full,   io_error}},
    {EFBIG,       {io_error,    too_many,    disk_full,   io_error}},
    // A fault while data goes out is the device's write fault.
    {EIO,         {io_error,    io_error,    fault,       io_error}},
    // A transfer refused without a device report; at an opening, as any
    // other report.
    {EBADF,       {not_found,   too_many,    access,      access}},
};
// clang-format on

// Any other report: opening to read finds no file, opening to write cannot
// make one, and a transfer meets a device error.
constexpr ByStep other_errors{not_found, too_many, io_error, io_error};

}  // namespace

int error_for(Step step, int code) {
    const auto index = static_cast<std::size_t>(step);
    for (const ErrnoRow& row : errno_rows) {
        if (row.code == code) return row.error[index];
    }
    return other_errors[index];
}

void raise_for(Step step, int code, std::source_location where) {
    raise_error(error_for(step, code), where);
}

}  // namespace kestrune
