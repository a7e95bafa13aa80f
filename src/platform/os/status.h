// For the sources of this folder alone: it brings in the system's header.
#pragma once

#include <sys/stat.h>

#include "platform/os/file.h"

namespace ZARN::Platform {

inline FileStatus StatusFrom(const struct stat& status) {
    const auto kind = [mode = status.st_mode] {
        if (S_ISREG(mode)) return FileStatus::Kind::Regular;
        if (S_ISLNK(mode)) return FileStatus::Kind::Link;
        if (S_ISDIR(mode)) return FileStatus::Kind::Folder;
        return FileStatus::Kind::Other;
    };
    return {
        .kind = kind(),
        .device = status.st_dev,
        .inode = status.st_ino,
        .size = static_cast<uint64_t>(status.st_size),
        .modified = status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec,
    };
}

}  // namespace ZARN::Platform
