// File names of a stamp job's results: stems, display names, sanitised receipt ids,
// claiming names without replacing so concurrent jobs never overwrite each other, and
// replacing the one file a user picked in a Save As dialog.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "platform/fs.h"

namespace job {

// The receipt record's file name ends so: STEM.quira.json beside the copy.
inline constexpr const char* kRecordExt = ".quira.json";

// The stem shared by the certificate and the receipt record.
std::string stemFromPath(const std::string& source, const std::string& nameOverride);
// The stem of a name chosen in a Save As dialog.
std::string userStem(const std::string& name);
// The most bytes of a receipt id that a certificate's name holds.
inline constexpr size_t kMaxReceiptIdBytes = 180;
// A receipt id made safe for a file name, at most kMaxReceiptIdBytes.
std::string sanitizeReceiptId(const std::string& receiptID);

// The name changed so that Windows takes it as a file's: a name whose part before the first
// "." is a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case) gets "_" after that part,
// and dots and blanks at its end go. Other names come back unchanged.
std::string usableOnWindows(const std::string& name);

// The extension: from the last "." on, when no "/" or "\" follows it; else empty.
std::string nameExtension(std::string_view name);
// Every run of characters outside A-Z a-z 0-9 . _ - becomes one "-".
std::string fileNameChars(std::string_view s);

// What stands between the stem and the receipt id in a certificate's name.
inline constexpr const char* kCertificateMarker = "-quira-timestamp-";

// The certificate's name without suffix and extension: STEM-quira-timestamp-RECEIPT, the
// stem shortened (never the receipt id) so that with any suffix and ".pdf" it fits.
std::string certificateBase(const std::string& stem, const std::string& sanitizedReceiptID);
// The longest names a stamp's results can take, known before the service answers: the copy
// (`displayName` under any numbered suffix, or as it is when a Save As dialog chose it and
// `numberedCopy` is false), the receipt record and the certificate of `stem` under any
// suffix, the certificate with the longest receipt id a name holds.
std::vector<std::string> widestResultNames(const std::string& displayName, bool numberedCopy, const std::string& stem);
// Whether the path exists (its own status, not a link's target).
bool exists(const std::string& path);
// Replaces `path` with everything left in `source`: the bytes go to a temporary file beside
// it, which is then renamed over it, so a failed copy leaves the old file whole (even when
// the old file is the source itself). Returns the number of bytes copied.
base::Result<long long> replaceWithCopy(const std::string& path, platform::File& source);
// Writes the bytes to FOLDER/BASE[-i]EXT for the first free i up to 9999 (BASE cut to fit
// when needed), never replacing a file and never showing a part of one under that name;
// returns the path written. With `flush` the bytes are then flushed to the disk itself.
base::Result<std::string> writeExclusive(const std::string& folder, const std::string& base, const std::string& ext,
                                         std::string_view bytes, bool flush);

struct Reserved {
  std::string copyPath;
  std::string stem;
  long long byteLength = 0;
  int number = 0;  // the suffix's number (1: none)
};
// Copies the rest of `source` into the folder under the display name with the first suffix
// whose receipt record name is free too (one suffix for both), trying `preferred` first when
// it is not 0, never replacing a file and never showing a part of a copy under that name.
base::Result<Reserved> reserveOriginal(const std::string& folder, const std::string& displayName,
                                       const std::string& stem, platform::File& source, int preferred = 0);
// Copies the rest of `source` into the folder under `name` or the first free numbered name.
base::Result<std::string> placeCopy(const std::string& folder, const std::string& name, platform::File& source);

}  // namespace job
