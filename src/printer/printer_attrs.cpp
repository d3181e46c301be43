// The printer's description for Get-Printer-Attributes: an IPP Everywhere colour printer
// for Letter, Legal and A4 with no finishing, one copy and one-sided output, plus what
// Windows' add-printer wizard asks for beyond that.
#include "printer/printer_attrs.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.h"
#include "base/version.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "printer/address.h"
#include "printer/records.h"

namespace printer {

namespace {

using ipp::Tag;
using ipp::Value;

// Converts a time point to IPP dateTime fields in local time with its UTC offset. Example:
// 750,000,000 ns gives deciSecond 7; an offset of 19800 s gives '+', 5 hours and 30 minutes;
// -18000 s gives '-', 5 hours and 0 minutes.
ipp::DateTime ippDateTime(TimePoint t) {
  const platform::LocalTime lt = platform::localTime(t);
  ipp::DateTime d;
  d.year = static_cast<uint16_t>(lt.year);
  d.month = static_cast<uint8_t>(lt.month);
  d.day = static_cast<uint8_t>(lt.day);
  d.hour = static_cast<uint8_t>(lt.hour);
  d.minute = static_cast<uint8_t>(lt.minute);
  d.second = static_cast<uint8_t>(lt.second);
  d.deciSecond = static_cast<uint8_t>(lt.nanosecond / 100000000);
  const int off = lt.offsetSeconds;
  d.direction = off < 0 ? '-' : '+';
  const int abs = off < 0 ? -off : off;
  d.hoursFromUTC = static_cast<uint8_t>(abs / 3600);
  d.minutesFromUTC = static_cast<uint8_t>(abs % 3600 / 60);
  return d;
}

// Turns a list of keywords into the values of a multi-valued attribute; enums below does the same
// for enumeration codes.
std::vector<Value> keywords(std::initializer_list<const char*> words) {
  std::vector<Value> v;
  for (const char* w : words) v.push_back(Value::keyword(w));
  return v;
}

std::vector<Value> enums(std::initializer_list<int32_t> codes) {
  std::vector<Value> v;
  for (int32_t c : codes) v.push_back(Value::enumeration(c));
  return v;
}

// Text without a language tag, used for the human-readable attributes.
Value text(const std::string& s) { return Value::string(Tag::kTextWithoutLanguage, s); }

// Sheet sizes in hundredths of a millimetre, the unit media-size uses: 21590 by 27940 is 215.9 by
// 279.4 mm, Letter's 8.5 by 11 inches.
struct MediaSize {
  int32_t width, length;
};
constexpr MediaSize kLetter{21590, 27940};
constexpr MediaSize kLegal{21590, 35560};
constexpr MediaSize kA4{21000, 29700};

// The media-col collection for a size with zero margins, the only margin the description offers.
Value col(MediaSize s) { return mediaCol(s.width, s.length, 0).values.front(); }

// Only the media-size part, in the form media-size-supported lists it.
Value sizeOnly(MediaSize s) {
  return Value::collection({{"x-dimension", Value::integer(s.width)}, {"y-dimension", Value::integer(s.length)}});
}

// The program's version as the octets of its numbered parts ("0.3.6" is 00 03 06), the form
// printer-firmware-version takes.
std::string versionOctets(std::string_view version) {
  std::string out;
  // Each dot-separated part gives one octet from its leading digits. "1.12rc" gives 01 0C, because
  // parsing stops at 'r'. A part "300" clamps to 255 (3, 30, then min(255, 300)), and a part with
  // no leading digit gives 0.
  for (const std::string& part : base::split(version, ".")) {
    unsigned n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') break;
      n = std::min(255u, n * 10 + static_cast<unsigned>(c - '0'));
    }
    out += static_cast<char>(n);
  }
  return out;
}

}  // namespace

// Builds the media-col attribute for one size, with the same margin on all four sides, auto source
// and stationery type; col and describePrinter reuse its single collection value.
ipp::Attribute mediaCol(int32_t width, int32_t length, int32_t margin) {
  ipp::Collection c;
  c.emplace_back("media-size",
                 Value::collection({{"x-dimension", Value::integer(width)}, {"y-dimension", Value::integer(length)}}));
  c.emplace_back("media-bottom-margin", Value::integer(margin));
  c.emplace_back("media-left-margin", Value::integer(margin));
  c.emplace_back("media-right-margin", Value::integer(margin));
  c.emplace_back("media-top-margin", Value::integer(margin));
  c.emplace_back("media-source", Value::keyword("auto"));
  c.emplace_back("media-type", Value::keyword("stationery"));
  return ipp::Attribute("media-col", Value::collection(std::move(c)));
}

// Derives printer-uuid from a SHA-1 hash of a fixed prefix joined to addr, so the same address
// yields the same UUID on every start. The first 16 hash bytes become 32 lowercase hex digits,
// split 8-4-4-4-12.
std::string IPPServer::uuid() const {
  const std::string input = "quira-timestamp-pdf|" + addr;
  const std::string hex = platform::hexLower(platform::sha1(input).substr(0, 16));
  return fmt::format("urn:uuid:{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4),
                     hex.substr(16, 4), hex.substr(20, 12));
}

// Builds the whole description in a fixed order that cacheDescription depends on. The attributes
// named in kChangingPrinterAttrs must appear in that list's sequence; their values here are
// discarded, and everything between them is encoded once and reused.
ipp::Attributes IPPServer::describePrinter() const {
  std::vector<Value> formatValues;
  for (const std::string& f : formats) formatValues.push_back(Value::string(Tag::kMimeMediaType, f));
  // With no configured formats, the default falls back to PDF while document-format-supported goes
  // out with no values.
  const std::string defaultFormat = formats.empty() ? "application/pdf" : formats.front();

  ipp::Attributes a;
  // Only a capacity hint for the attributes pushed below.
  a.reserve(100);
  a.emplace_back("printer-uri-supported", Value::string(Tag::kUri, ""));
  a.emplace_back("uri-security-supported", Value::keyword("none"));
  a.emplace_back("uri-authentication-supported", Value::keyword("none"));
  a.emplace_back("printer-name", Value::string(Tag::kNameWithoutLanguage, name));
  a.emplace_back("printer-info", text(name));
  a.emplace_back("printer-make-and-model", text("Quira TimeStamp PDF"));
  a.emplace_back("printer-location", text("This PC (loopback)"));
  a.emplace_back("printer-more-info", Value::string(Tag::kUri, queueUrl(addr)));
  a.emplace_back("printer-uuid", Value::string(Tag::kUri, uuid()));
  a.emplace_back("printer-device-id",
                 text("MFG:Quira;MDL:TimeStamp PDF;CMD:PDF,PWGRaster;CLS:PRINTER;DES:Quira TimeStamp PDF;"));
  a.emplace_back("printer-state", Value::enumeration(3));
  a.emplace_back("printer-state-reasons", Value::keyword("none"));
  a.emplace_back("printer-state-message", text("ready"));
  a.emplace_back("printer-is-accepting-jobs", Value::boolean(true));
  a.emplace_back("queued-job-count", Value::integer(0));
  a.emplace_back("printer-up-time", Value::integer(1));
  a.emplace_back("printer-state-change-time", Value::integer(1));
  a.emplace_back("printer-config-change-time", Value::integer(1));
  a.emplace_back("printer-current-time", Value::dateTime({}));
  // Both change dates give the time the server started.
  a.emplace_back("printer-config-change-date-time", Value::dateTime(ippDateTime(started)));
  a.emplace_back("printer-state-change-date-time", Value::dateTime(ippDateTime(started)));
  a.emplace_back("ipp-versions-supported", keywords({"1.1", "2.0"}));
  a.emplace_back("ipp-features-supported", Value::keyword("ipp-everywhere"));
  a.emplace_back("operations-supported",
                 enums({0x0002, 0x0004, 0x0005, 0x0006, 0x0008, 0x0009, 0x000A, 0x000B, 0x003B, 0x0039, 0x003C}));
  a.emplace_back("charset-configured", Value::string(Tag::kCharset, "utf-8"));
  a.emplace_back("charset-supported", Value::string(Tag::kCharset, "utf-8"));
  a.emplace_back("natural-language-configured", Value::string(Tag::kNaturalLanguage, "en"));
  a.emplace_back("generated-natural-language-supported", Value::string(Tag::kNaturalLanguage, "en"));
  a.emplace_back("document-format-supported", formatValues);
  a.emplace_back("document-format-default", Value::string(Tag::kMimeMediaType, defaultFormat));
  a.emplace_back("document-format-preferred", Value::string(Tag::kMimeMediaType, "application/pdf"));
  a.emplace_back("pdf-versions-supported",
                 keywords({"adobe-1.3", "adobe-1.4", "adobe-1.5", "adobe-1.6", "adobe-1.7", "iso-32000-1_2008"}));
  a.emplace_back("compression-supported", Value::keyword("none"));
  a.emplace_back("pdl-override-supported", Value::keyword("attempted"));
  a.emplace_back("multiple-document-jobs-supported", Value::boolean(false));
  a.emplace_back("multiple-document-handling-supported",
                 keywords({"separate-documents-uncollated-copies", "separate-documents-collated-copies"}));
  // Advertises documentWait in whole seconds, the same span after which expireJobsLocked aborts a
  // job still waiting for its document.
  a.emplace_back("multiple-operation-time-out",
                 Value::integer(static_cast<int32_t>(
                     std::chrono::duration_cast<std::chrono::seconds>(jobLimits.documentWait).count())));
  a.emplace_back("multiple-operation-time-out-action", Value::keyword("process-job"));
  a.emplace_back("which-jobs-supported", keywords({"completed", "not-completed"}));
  a.emplace_back("job-ids-supported", Value::boolean(true));
  a.emplace_back("page-ranges-supported", Value::boolean(false));
  a.emplace_back("preferred-attributes-supported", Value::boolean(false));
  a.emplace_back("pages-per-minute", Value::integer(60));
  a.emplace_back("pages-per-minute-color", Value::integer(60));
  a.emplace_back("identify-actions-default", Value::keyword("display"));
  a.emplace_back("identify-actions-supported", Value::keyword("display"));
  a.emplace_back("overrides-supported", keywords({"document-number", "pages"}));
  a.emplace_back("print-content-optimize-default", Value::keyword("auto"));
  a.emplace_back("print-content-optimize-supported", Value::keyword("auto"));
  a.emplace_back("print-rendering-intent-default", Value::keyword("auto"));
  a.emplace_back("print-rendering-intent-supported", Value::keyword("auto"));
  a.emplace_back("printer-get-attributes-supported", Value::keyword("document-format"));
  a.emplace_back("printer-geo-location", Value::outOfBand(Tag::kUnknown));
  a.emplace_back("printer-organization", text(""));
  a.emplace_back("printer-organizational-unit", text(""));
  a.emplace_back("printer-kind", Value::keyword("document"));
  a.emplace_back("color-supported", Value::boolean(true));
  a.emplace_back("copies-default", Value::integer(1));
  // A single copy: the range runs from 1 to 1.
  a.emplace_back("copies-supported", Value::range(1, 1));
  a.emplace_back("finishings-default", Value::enumeration(3));
  a.emplace_back("finishings-supported", Value::enumeration(3));
  a.emplace_back("orientation-requested-default", Value::enumeration(3));
  a.emplace_back("orientation-requested-supported", enums({3, 4, 5, 6}));
  a.emplace_back("sides-default", Value::keyword("one-sided"));
  a.emplace_back("sides-supported", Value::keyword("one-sided"));
  a.emplace_back("print-color-mode-default", Value::keyword("color"));
  a.emplace_back("print-color-mode-supported", keywords({"auto", "color", "monochrome"}));
  a.emplace_back("print-quality-default", Value::enumeration(4));
  a.emplace_back("print-quality-supported", enums({3, 4, 5}));
  a.emplace_back("output-bin-default", Value::keyword("face-up"));
  a.emplace_back("output-bin-supported", Value::keyword("face-up"));
  a.emplace_back("print-scaling-default", Value::keyword("auto"));
  a.emplace_back("print-scaling-supported", keywords({"auto", "auto-fit", "fill", "fit", "none"}));
  a.emplace_back("printer-resolution-default", Value::resolution(600, 600));
  a.emplace_back("printer-resolution-supported",
                 std::vector<Value>{Value::resolution(300, 300), Value::resolution(600, 600)});
  a.emplace_back("pwg-raster-document-resolution-supported",
                 std::vector<Value>{Value::resolution(300, 300), Value::resolution(600, 600)});
  a.emplace_back("pwg-raster-document-type-supported", keywords({"sgray_8", "srgb_8"}));
  a.emplace_back("pwg-raster-document-sheet-back", Value::keyword("normal"));
  a.emplace_back("media-default", Value::keyword("na_letter_8.5x11in"));
  a.emplace_back("media-supported", keywords({"na_letter_8.5x11in", "na_legal_8.5x14in", "iso_a4_210x297mm"}));
  a.emplace_back("media-ready", keywords({"na_letter_8.5x11in", "iso_a4_210x297mm"}));
  a.emplace_back("media-type-supported", Value::keyword("stationery"));
  a.emplace_back("media-source-supported", Value::keyword("auto"));
  a.emplace_back("media-bottom-margin-supported", Value::integer(0));
  a.emplace_back("media-left-margin-supported", Value::integer(0));
  a.emplace_back("media-right-margin-supported", Value::integer(0));
  a.emplace_back("media-top-margin-supported", Value::integer(0));
  // Letter is the default, all three sizes are in the database, and Letter and A4 are ready, as
  // media-default, media-supported and media-ready above also state.
  a.emplace_back("media-col-default", col(kLetter));
  a.emplace_back("media-col-database", std::vector<Value>{col(kLetter), col(kLegal), col(kA4)});
  a.emplace_back("media-col-ready", std::vector<Value>{col(kLetter), col(kA4)});
  a.emplace_back("media-size-supported", std::vector<Value>{sizeOnly(kLetter), sizeOnly(kLegal), sizeOnly(kA4)});
  a.emplace_back("media-col-supported", keywords({"media-size", "media-type", "media-source", "media-bottom-margin",
                                                  "media-left-margin", "media-right-margin", "media-top-margin"}));
  a.emplace_back("job-creation-attributes-supported",
                 keywords({"copies", "media", "media-col", "orientation-requested", "print-color-mode", "print-quality",
                           "sides", "output-bin", "print-scaling", "printer-resolution"}));
  // The bound on document size in kilo-octets, taken from kMaxDocumentKOctets.
  a.emplace_back("job-k-octets-supported", Value::range(0, kMaxDocumentKOctets));
  // Windows' add-printer wizard asks for these as well and reports that it "couldn't connect
  // to the printer" when an answer lacks any of them; it names the Mopria one in both spellings.
  a.emplace_back("mopria-certified", text("1.3"));
  a.emplace_back("mopria_certified", text("1.3"));
  a.emplace_back("printer-dns-sd-name", Value::string(Tag::kNameWithoutLanguage, name));
  a.emplace_back("printer-firmware-name", Value::string(Tag::kNameWithoutLanguage, "dezoz-idava"));
  a.emplace_back("printer-firmware-string-version", text(base::kVersion));
  // The same version as the text attribute above, turned into octets by versionOctets.
  a.emplace_back("printer-firmware-version", Value::string(Tag::kOctetString, versionOctets(base::kVersion)));
  return a;
}

// Encodes the description into runs around the attributes in kChangingPrinterAttrs, so that
// printerAttrs encodes only those per request. With N changing names it fills descriptionRuns_[0]
// through [N]: run k holds what comes before changing name k, and the last run holds what follows
// the final one. It must succeed before printerAttrs reads descriptionRuns_.
base::Error IPPServer::cacheDescription() {
  // The runs between the changing attributes, in wire form.
  size_t k = 0;
  ipp::Attributes run;
  const auto closeRun = [&]() -> base::Error {
    auto wire = ipp::encodeAttributes(run);
    if (!wire) return wire.error();
    descriptionRuns_[k++] = std::move(*wire);
    run.clear();
    return {};
  };
  for (ipp::Attribute& attr : describePrinter()) {
    // Only the next expected name matches. A matched attribute is left out of every run, and a
    // changing name met out of order stays inside a run, so later names never match.
    if (k < kChangingPrinterAttrs.size() && attr.name == kChangingPrinterAttrs[k]) {
      if (auto e = closeRun()) return e;
    } else {
      run.push_back(std::move(attr));
    }
  }
  // Some changing name was not found in order, so the runs would not line up with the values
  // printerAttrs places between them.
  if (k < kChangingPrinterAttrs.size()) {
    return base::errorf("printer description lacks {} in its place", kChangingPrinterAttrs[k]);
  }
  // The tail after the last changing attribute becomes descriptionRuns_[N].
  return closeRun();
}

// Answers Get-Printer-Attributes from the cached runs. It encodes only the changing values for
// this request and splices them in as run 0, value 0, run 1, value 1 and so on, ending with the
// last run.
base::Result<ipp::Group> IPPServer::printerAttrs(const ipp::Message& req, const HTTPRequest& r) {
  const std::string uri = printerURI(req, r);
  // The security keyword follows the scheme the client used: "tls" for ipps: or https:, otherwise
  // "none".
  const bool secure = base::hasPrefix(uri, "ipps:") || base::hasPrefix(uri, "https:");
  int32_t queued = 0;
  bool processing = false;
  {
    std::lock_guard lock(mu);
    // Jobs not yet finished count as queued, and any one of them in the processing state makes the
    // printer report processing.
    for (const auto& [id, j] : jobs) {
      if (j.state >= kJobCanceled) continue;
      ++queued;
      if (j.state == kJobProcessing) processing = true;
    }
  }
  const TimePoint now = std::chrono::system_clock::now();
  // In the order of kChangingPrinterAttrs.
  const Value changing[] = {
      Value::string(Tag::kUri, uri),
      Value::keyword(secure ? "tls" : "none"),
      Value::enumeration(processing ? 4 : 3),
      Value::integer(queued),
      Value::integer(secondsSincePlusOne(startedMono, std::chrono::steady_clock::now())),
      Value::dateTime(ippDateTime(now)),
  };
  // Ties the array's length to the name list at compile time; their order is matched by hand.
  static_assert(std::size(changing) == kChangingPrinterAttrs.size());
  ipp::Group g{Tag::kPrinter, {}, {}};
  // A capacity hint only: the last run plus some room for the rest.
  g.wire.reserve(descriptionRuns_.back().size() + 2048);
  for (size_t k = 0; k < kChangingPrinterAttrs.size(); ++k) {
    auto value = ipp::encodeAttributes({{std::string(kChangingPrinterAttrs[k]), changing[k]}});
    if (!value) return value.error();  // a printer-uri too long for the wire
    g.wire += descriptionRuns_[k];
    g.wire += *value;
  }
  g.wire += descriptionRuns_.back();
  return g;
}

}  // namespace printer
