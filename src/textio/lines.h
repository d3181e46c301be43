// Reads a text file line by line, with the 64 KiB line limit the program's files promise:
// a longer line stops reading with the error "token too long".
#pragma once

#include <string>

#include "base/error.h"
#include "platform/fs.h"

namespace textio {

class LineReader {
 public:
  static constexpr size_t kMaxLine = 64 * 1024;

  explicit LineReader(platform::File& file) : file_(file) {}

  // The next line without its line end ("\n", or "\r\n"); false at the end or on error.
  bool next(std::string& line);
  // The error that stopped reading, if any.
  const base::Error& error() const { return err_; }

 private:
  bool fill();

  platform::File& file_;
  std::string buf_;
  size_t pos_ = 0;
  bool eof_ = false;
  base::Error err_;
};

}  // namespace textio
