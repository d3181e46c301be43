/*
 * Splits a file's contents into lines through a buffer. fill() drops the bytes already consumed
 * and appends up to 16 KiB more. next() hands out the text up to each line feed, reading more when
 * no line feed is buffered. A stream that ends without a line feed still yields its last line.
 * Once the end or an error is reached, fill() refuses to read any further.
 */
#include "textio/lines.h"

namespace textio {

bool LineReader::fill() {
  if (eof_ || err_) return false;
  // Dropping the consumed prefix keeps the buffer bounded by the line limit plus one chunk, rather
  // than letting it grow with the file.
  buf_.erase(0, pos_);
  pos_ = 0;
  char chunk[16384];
  auto n = file_.read(chunk, sizeof chunk);
  if (!n) {
    err_ = n.error();
    return false;
  }
  if (*n == 0) {
    eof_ = true;
    return false;
  }
  buf_.append(chunk, *n);
  return true;
}

bool LineReader::next(std::string& line) {
  for (;;) {
    const size_t nl = buf_.find('\n', pos_);
    if (nl != std::string::npos) {
      if (nl - pos_ >= kMaxLine) break;  // the line and its line feed must fit in 64 KiB
      line.assign(buf_, pos_, nl - pos_);
      pos_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    // No line feed yet, and the unread text has already reached the limit, so this line cannot fit
    // whatever follows.
    if (buf_.size() - pos_ >= kMaxLine) break;
    if (!fill()) {
      // At the true end with nothing unread, or after a read error, no line is returned. The
      // caller tells the two apart through error().
      if (err_ || pos_ >= buf_.size()) return false;
      line.assign(buf_, pos_, std::string::npos);  // a last line without a line end
      pos_ = buf_.size();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
  err_ = base::Error("token too long");
  return false;
}

}  // namespace textio
