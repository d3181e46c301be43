// Folder queries and scratch space: folder listings, the working
// folder, fresh temporary files and folders, and removing them again.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "platform/fs.h"

namespace platform {

struct DirEntry {
  std::string name;
  bool isDir = false;
};

// The entries of a folder, sorted by name.
base::Result<std::vector<DirEntry>> readDir(const std::string& path);

// The working folder of this process.
base::Result<std::string> workingDir();
// `path` made absolute against the working folder and cleaned.
base::Result<std::string> absPath(const std::string& path);

// A new folder (owner-only) in `dir` named by `pattern`, whose last "*" is replaced by a
// random part (appended when there is none).
base::Result<std::string> makeTempDir(const std::string& dir, const std::string& pattern);
// A new file created exclusively (owner-only) in `dir`, named like makeTempDir's folders.
base::Result<File> createTemp(const std::string& dir, const std::string& pattern);

// Replaces (or creates) the file at `path` with what `fill` writes, with permission bits
// `perm`: the bytes go into a new temporary file beside it (hidden, ending in ".tmp", so
// folder watchers pass it by), which is flushed to the disk and then renamed over it. A
// reader sees the old file or the new one, never a part of either; on any failure the
// temporary file goes and `path` stays as it was (a full disk never destroys the old file).
// `flush` false skips the flush to the disk, for copies whose source stays where it is: the
// rename still shows a whole file, and a large copy is not held up by the disk.
base::Error replaceFileWith(const std::string& path, unsigned perm, const std::function<base::Error(File&)>& fill,
                            bool flush = true);
// replaceFileWith these bytes.
base::Error replaceFile(const std::string& path, std::string_view data, unsigned perm);

struct NumberedFile {
  std::string path;
  int number = 0;  // the i whose name it took
};
// A new file in `folder` with what `fill` writes (owner-only), under the first free name
// nameFor(i) for i = 1 … kMaxNumberedNames (an empty name skips i); never replaces a file.
// The bytes go into a hidden temporary file first, so a crash at any moment leaves at most
// that, never a part of a file under a result's name. `wanted` names the file in errors:
// "no free file name for WANTED in FOLDER".
base::Result<NumberedFile> createNumberedWith(const std::string& folder, const std::string& wanted,
                                              const std::function<base::Error(File&)>& fill,
                                              const std::function<std::string(int)>& nameFor);
// Whether files of these names can be made in `folder` within the system's limit on the
// length of a path (POSIX: PATH_MAX bytes; Windows: 32,767 UTF-16 units of the extended
// form; the terminating zero included), the temporary file each is written through first
// (replaceFileWith, createNumberedWith) included.
bool namesFit(const std::string& folder, const std::vector<std::string>& names);

// Sets a path's permission bits (on Windows only the read-only attribute follows them).
base::Error setPermissions(const std::string& path, unsigned perm);

// Sets a file's modification time to now.
base::Error touchFile(const std::string& path);

// The path with every symbolic link resolved, absolute and cleaned.
base::Result<std::string> resolveLinks(const std::string& path);

// Removes a file or an empty folder.
base::Error removePath(const std::string& path);

// The bytes this user may still write on the disk that holds `path`.
base::Result<long long> freeSpace(const std::string& path);
// Removes a path and everything under it; a missing path is no error.
base::Error removeAll(const std::string& path);

}  // namespace platform
