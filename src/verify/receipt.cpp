/*
 * Recognises receipt files by name in any letter case, and reads one within its size bound before
 * handing the text to the shared parser.
 */
#include "verify/receipt.h"

#include "base/text.h"
#include "job/names.h"
#include "verify/regular_file.h"

namespace verify {

bool isReceiptName(std::string_view name) { return base::hasSuffix(base::asciiLower(name), job::kRecordExt); }

base::Result<ReceiptRecord> readReceipt(const std::string& path) {
  auto text = readRegular(path, kMaxReceiptBytes);
  if (!text) return text.error();
  return parseReceipt(*text);
}

}  // namespace verify
