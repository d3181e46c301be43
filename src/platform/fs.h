// Files with the creation modes the program needs: exclusive creation, append, and
// permission bits (owner-only for keys, held jobs, results and locks).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace platform {

class File {
 public:
  enum class Mode {
    kRead,             // existing file, read only
    kAppend,           // write at the end, created when missing
    kTruncate,         // write from the start, created when missing, earlier content dropped
    kCreateExclusive,  // a new file; fails when the name exists
  };

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens `path`; `perm` applies when the file is created.
  static base::Result<File> open(const std::string& path, Mode mode, unsigned perm = 0666);
  // Opens FOLDER/NAME to append to, for a file in a folder other users may share (the log):
  // the folder must be a real folder (no link) of this user's or the administrator's that
  // others cannot write to (unless only owners may remove names in it); the file is created
  // owner-only, and an existing one must be a plain file of this user's with no other name,
  // never reached through a link. Errors say which rule failed.
  static base::Result<File> openSharedAppend(const std::string& folder, const std::string& name);
  // Opens a file another program left in a folder, to read it: only a plain file with a
  // single name, never reached through a link, and without waiting on a pipe or device
  // (errors wrap kErrNotPlainFile); and not while another program still has it open for
  // writing, where the system can tell (errors wrap kErrStillWritten).
  static base::Result<File> openFinished(const std::string& path);

  bool isOpen() const;
  const std::string& path() const { return path_; }
  // Reads up to n bytes; 0 at end of file.
  base::Result<size_t> read(char* buf, size_t n);
  // Writes all bytes.
  base::Error write(std::string_view data);
  // Copies everything from `source`'s position to its end into this file, inside the
  // kernel where it can; returns the number of bytes copied. Errors name the side that
  // failed: "read SOURCE: reason" or "write TARGET: reason".
  base::Result<long long> copyFrom(File& source);
  // Flushes what was written to the disk itself, so it survives a crash of the machine.
  base::Error sync();
  base::Error close();

 private:
  // The portable copy: through a buffer in user memory.
  base::Result<long long> copyThroughBuffer(File& source, long long copiedSoFar);

  long long handle_ = -1;
  std::string path_;  // for error texts: "read PATH: reason"
};

inline const base::Error kErrNotPlainFile{"not a plain file with a single name"};
inline const base::Error kErrStillWritten{"still open for writing"};

// The longest file name the file systems take: 255 bytes (NTFS counts UTF-16 units, never
// more than the UTF-8 bytes).
inline constexpr size_t kMaxNameBytes = 255;
// The most names createNumbered tries.
inline constexpr int kMaxNumberedNames = 9999;
// NAME for i = 1, else NAME-i; NAME cut at a character boundary so that, followed by
// tailBytes more bytes, the name fits in kMaxNameBytes.
std::string numberedName(const std::string& name, int i, size_t tailBytes);

// Creates FOLDER/NAME+EXT, or NAME-2+EXT, NAME-3+EXT … when that name is taken (at most
// kMaxNumberedNames names), so a new file never replaces one that is already there; NAME is
// shortened where the numbered name would not fit (numberedName).
base::Result<File> createNumbered(const std::string& folder, const std::string& name, const std::string& ext,
                                  unsigned perm);

// True when an error says the name already exists (from kCreateExclusive).
bool isExistError(const base::Error& err);
// True when an error says the file or folder does not exist.
bool isNotExistError(const base::Error& err);

// Creates a folder and any missing parents with `perm`; an existing folder is fine.
base::Error mkdirAll(const std::string& path, unsigned perm);

struct FileInfo {
  bool isDir = false;
  bool isRegular = false;  // a plain file: not a folder, device, pipe or socket
  long long size = 0;
  std::chrono::system_clock::time_point modTime;  // last written
};

// The status of a path, following links ("stat PATH: reason" on failure).
base::Result<FileInfo> fileStatus(const std::string& path);
// The status of the path itself, not following a final link.
base::Result<FileInfo> linkStatus(const std::string& path);

// Renames a file, replacing an existing target ("rename OLD NEW: reason" on failure).
base::Error renameFile(const std::string& from, const std::string& to);
// Renames a file unless the target exists, in one step; an existing target gives an error
// that isExistError recognises and stays as it was.
base::Error renameNoReplace(const std::string& from, const std::string& to);

// Reads a whole file.
base::Result<std::string> readFile(const std::string& path);

}  // namespace platform
