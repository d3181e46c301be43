/*
 * Builds the HTML queue page: one table row per held job, a line of folder and link details, then
 * the page template with its eight numbered slots filled. Text from the jobs or the snapshot
 * passes through htmlEsc first. The rows and the details line are built from escaped parts and go
 * into the template as they are.
 */
#include "held/queue_page.h"

#include <fmt/format.h>

#include "held/page_template.h"
#include "statustext/statustext.h"

namespace held {

namespace {

// Copies the template, replacing each "{{n}}" for n from 1 to 8 with values[n-1], so "{{3}}"
// becomes values[2]. Other braces, such as "{{9}}", "{{10}}" or an unclosed "{{", are copied
// literally. values needs an entry for every slot the template uses.
std::string fill(const std::string& tmpl, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(tmpl.size() + 1024);
  size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl.compare(i, 2, "{{") == 0) {
      const size_t end = tmpl.find("}}", i + 2);
      if (end != std::string::npos) {
        const std::string slot = tmpl.substr(i + 2, end - i - 2);
        if (slot.size() == 1 && slot[0] >= '1' && slot[0] <= '8') {
          out += values[slot[0] - '1'];
          i = end + 2;
          continue;
        }
      }
    }
    out += tmpl[i++];
  }
  return out;
}

}  // namespace

std::string htmlEsc(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string renderHeldHTML(const std::vector<HeldJob>& jobs, const TraySnap& s) {
  std::string rows;
  for (const auto& m : jobs) {
    rows += fmt::format(
        "<tr><td class=\"mono\">{}</td><td>{}</td><td><span class=\"badge\">{}</span></td><td "
        "class=\"muted\">{}</td></tr>",
        htmlEsc(m.id), htmlEsc(m.title.empty() ? "(untitled)" : m.title), htmlEsc(statustext::kPendingReceipt),
        htmlEsc(m.created));
  }
  // With no jobs, one row spanning all four columns takes the place of the table body.
  if (jobs.empty()) {
    rows =
        "<tr><td colspan=\"4\" class=\"empty\">No held jobs \u2014 print with Destination \u2192 Quira "
        "Timestamping</td></tr>";
  }
  std::string meta = fmt::format("Folder: {} \u00b7 {} held", htmlEsc(heldJobsDir()), jobs.size());
  if (!s.queueUrl.empty()) {
    meta += fmt::format(" \u00b7 live: <a class=\"mono\" href=\"{0}\">{0}</a>", htmlEsc(s.queueUrl));
  } else {
    meta += " \u00b7 refresh: <span class=\"mono\">dezoz-idava pending --html</span>";
  }
  meta += " \u00b7 <span class=\"mono\">dezoz-idava tray-status</span>";
  // Order matters: slot 2 adds the " warn" class suffix when a job is held or the key fails. Slots
  // 5 and 8 are markup already, so they are not escaped again.
  return fill(kQueuePageTemplate, {
                                      htmlEsc(kEvidenceNote),
                                      (s.held > 0 || !s.keyOk) ? " warn" : "",
                                      htmlEsc(s.headline),
                                      htmlEsc(s.detail),
                                      rows,
                                      htmlEsc(kEvidenceNote),
                                      htmlEsc(statustext::kFinalReceiptReady),
                                      meta,
                                  });
}

}  // namespace held
