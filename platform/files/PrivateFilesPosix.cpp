#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files/BoundedRead.h"
#include "platform/files/PrivateFiles.h"
#include "platform/files/RenameHook.h"

namespace qelvo::platform::files {

namespace {

std::string Home() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

// $NAME when it is an absolute path, else the home folder's `fallback`.
std::string XdgHome(const char* name, const char* fallback) {
    if (const char* value = std::getenv(name); value && value[0] == '/')
        return value;
    const std::string home = Home();
    return home.empty() ? std::string() : home + "/" + fallback;
}

std::string XdgFolder(const char* name, const char* fallback) {
    const std::string base = XdgHome(name, fallback);
    return base.empty() ? base : base + "/qelvo";
}

Done Fail(const std::string& path, const std::string& what) {
    return {.ok = false, .missing = false, .problem = path + ": " + what};
}

Done FailErrno(const std::string& path, int error) {
    Done done = Fail(path, std::strerror(error));
    done.missing = error == ENOENT || error == ENOTDIR;
    return done;
}

std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What is wrong with what lstat saw at `path` for a file of ours; empty when nothing is. `why`,
// when given, gets the kind of the refusal.
std::string ForeignOrOdd(const struct stat& info, bool folder, ReadStatus* why = nullptr) {
    ReadStatus kind = ReadStatus::kOk;
    std::string words;
    if (S_ISLNK(info.st_mode)) {
        kind = ReadStatus::kLink;
        words = "is a symbolic link; refusing to follow it";
    } else if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        kind = S_ISDIR(info.st_mode) ? ReadStatus::kDirectory : ReadStatus::kNotAFile;
        words = folder ? "is not a folder" : "is not a regular file";
    } else if (info.st_uid != ::geteuid()) {
        kind = ReadStatus::kNotYours;
        words = "belongs to another user";
    }
    if (why)
        *why = kind;
    return words;
}

// The folder that holds `path` is ours and no link.
Done CheckFolderOf(const std::string& path) {
    const std::string folder = Parent(path);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return FailErrno(folder, errno);
    if (const std::string odd = ForeignOrOdd(info, true); !odd.empty())
        return Fail(folder, odd);
    return {};
}

// `path` is absent or a regular file of ours (not a link).
Done CheckTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? Done{} : FailErrno(path, errno);
    if (const std::string odd = ForeignOrOdd(info, false); !odd.empty())
        return Fail(path, odd);
    return {};
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a rename in `folder` durable.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::string ConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string StateFolder() {
    return XdgFolder("XDG_STATE_HOME", ".local/state");
}

std::string ConfigHome() {
    return XdgHome("XDG_CONFIG_HOME", ".config");
}

std::string ProgramsHome() {
    return Home();
}

Done MakePrivateFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/')
        return Fail(folder, "is not an absolute path");
    // The parents are made as the user's own folders would be; only the last is private.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
            return FailErrno(parent, errno);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return FailErrno(folder, errno);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return FailErrno(folder, errno);
    if (const std::string odd = ForeignOrOdd(info, true); !odd.empty())
        return Fail(folder, odd);
    // A folder made earlier by hand (mkdir -p) is open to others: close it.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return FailErrno(folder, errno);
    return {};
}

Content ReadOwnFile(const std::string& path, std::size_t maxBytes, OwnFileRules rules) {
    Content content;
    ReadStatus why = ReadStatus::kOk;
    const auto refuse = [&](ReadStatus status, Done done) {
        content.status = status;
        content.done = std::move(done);
    };
    // O_NONBLOCK: a FIFO put there must not hang the read before it is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                                            (rules.followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int error = errno;
        content.detail = std::strerror(error);
        if (error == ELOOP && !rules.followLink)
            refuse(ReadStatus::kLink, Fail(path, "is a symbolic link; refusing to follow it"));
        else
            refuse(error == ENOENT || error == ENOTDIR ? ReadStatus::kMissing
                   : error == ENXIO                    ? ReadStatus::kNotAFile
                                                       : ReadStatus::kUnreadable,
                   FailErrno(path, error));
        return content;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        content.detail = std::strerror(errno);
        refuse(ReadStatus::kUnreadable, FailErrno(path, errno));
    } else if (const std::string odd = ForeignOrOdd(info, false, &why); !odd.empty()) {
        refuse(why, Fail(path, odd));
    } else if (rules.privateOnly && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        refuse(ReadStatus::kOpenToOthers, Fail(path, "can be read by other users"));
    } else {
        BoundedRead read = ReadBounded(fd, maxBytes);
        content.bytes = std::move(read.bytes);
        if (read.end == BoundedRead::End::kFailed) {
            content.detail = std::strerror(read.error);
            refuse(ReadStatus::kUnreadable, FailErrno(path, read.error));
        } else if (read.end == BoundedRead::End::kTooLarge) {
            refuse(ReadStatus::kTooLarge,
                   Fail(path, "is larger than " + std::to_string(maxBytes) + " bytes"));
        }
    }
    ::close(fd);
    if (!content.done.ok)
        content.bytes.clear();
    return content;
}

Done ReplaceContent(const std::string& path, const std::string& bytes) {
    if (Done folder = CheckFolderOf(path); !folder.ok)
        return folder;
    if (Done target = CheckTarget(path); !target.ok)
        return target;
    std::string temporary = path + ".new-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        return FailErrno(Parent(path), errno);
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        return FailErrno(path, error);
    }
    detail::BeforeRename();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return FailErrno(path, renameError);
    }
    SyncFolder(Parent(path));
    return {};
}

Done AppendToFile(const std::string& path, const std::string& bytes) {
    if (Done folder = CheckFolderOf(path); !folder.ok)
        return folder;
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        return error == ELOOP ? Fail(path, "is a symbolic link; refusing to follow it")
                              : FailErrno(path, error);
    }
    Done done;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        done = FailErrno(path, errno);
    else if (const std::string odd = ForeignOrOdd(info, false); !odd.empty())
        done = Fail(path, odd);
    else if (!WriteAll(fd, bytes) || ::fdatasync(fd) != 0)
        done = FailErrno(path, errno);
    ::close(fd);
    return done;
}

Done RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return FailErrno(path, errno);
    return {};
}

Done SetAside(const std::string& path, const std::string& aside) {
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return FailErrno(path, errno);
    return {};
}

}  // namespace qelvo::platform::files
