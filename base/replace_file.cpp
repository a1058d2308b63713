/*
 * Writes the bytes to a temporary file beside the target, syncs and closes it, and then renames it
 * over the target. Each failure removes the temporary file and reports the errno of the first step
 * that failed.
 */
#include "base/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace base {

std::string replaceFile(const std::string& path, std::string_view bytes)
{
    const auto failure = [&path](int error) { return "Cannot write " + path + ": " + std::strerror(error); };
    std::string temp = path + ".tmp";
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // EEXIST after the unlink means that the name holds something unlink could not remove;
    // mkostemp fills in the six X's to make a unique name.
    if (fd < 0 && errno == EEXIST) {
        temp += ".XXXXXX";
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
    }
    if (fd < 0)
        return failure(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write that a signal interrupts is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is saved before close and unlink can change it.
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return failure(error);
        }
        done += static_cast<std::size_t>(n);
    }
    // Closed whether or not the sync succeeds.
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return failure(error);
    }
    return {};
}

} // namespace base
