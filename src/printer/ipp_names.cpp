// Registered names of tags, operations and status codes, value texts and the debug dump.
#include <fmt/format.h>

#include <map>

#include "base/quote.h"
#include "printer/ipp.h"

namespace printer::ipp {

namespace {

// Built once on first call; C++11 makes initialising a function-local static thread-safe. Codes
// not listed print as hex through nameOr.
const std::map<uint16_t, const char*>& operationNames() {
  static const std::map<uint16_t, const char*> kNames = {
      {0x0002, "Print-Job"},
      {0x0003, "Print-URI"},
      {0x0004, "Validate-Job"},
      {0x0005, "Create-Job"},
      {0x0006, "Send-Document"},
      {0x0007, "Send-URI"},
      {0x0008, "Cancel-Job"},
      {0x0009, "Get-Job-Attributes"},
      {0x000A, "Get-Jobs"},
      {0x000B, "Get-Printer-Attributes"},
      {0x000C, "Hold-Job"},
      {0x000D, "Release-Job"},
      {0x000E, "Restart-Job"},
      {0x0010, "Pause-Printer"},
      {0x0011, "Resume-Printer"},
      {0x0012, "Purge-Jobs"},
      {0x0013, "Set-Printer-Attributes"},
      {0x0014, "Set-Job-Attributes"},
      {0x0015, "Get-Printer-Supported-Values"},
      {0x0016, "Create-Printer-Subscriptions"},
      {0x0017, "Create-Job-Subscriptions"},
      {0x0018, "Get-Subscription-Attributes"},
      {0x0019, "Get-Subscriptions"},
      {0x001A, "Renew-Subscription"},
      {0x001B, "Cancel-Subscription"},
      {0x001C, "Get-Notifications"},
      {0x001D, "ipp-indp-method"},
      {0x001E, "Get-Resource-Attributes"},
      {0x0020, "Get-Resources"},
      {0x0022, "Enable-Printer"},
      {0x0023, "Disable-Printer"},
      {0x0024, "Pause-Printer-After-Current-Job"},
      {0x0025, "Hold-New-Jobs"},
      {0x0026, "Release-Held-New-Jobs"},
      {0x0027, "Deactivate-Printer"},
      {0x0028, "Activate-Printer"},
      {0x0029, "Restart-Printer"},
      {0x002A, "Shutdown-Printer"},
      {0x002B, "Startup-Printer"},
      {0x002C, "Reprocess-Job"},
      {0x002D, "Cancel-Current-Job"},
      {0x002E, "Suspend-Current-Job"},
      {0x002F, "Resume-Job"},
      {0x0030, "Promote-Job"},
      {0x0031, "Schedule-Job-After"},
      {0x0033, "Cancel-Document"},
      {0x0034, "Get-Document-Attributes"},
      {0x0035, "Get-Documents"},
      {0x0036, "Delete-Document"},
      {0x0037, "Set-Document-Attributes"},
      {0x0038, "Cancel-Jobs"},
      {0x0039, "Cancel-My-Jobs"},
      {0x003A, "Resubmit-Job"},
      {0x003B, "Close-Job"},
      {0x003C, "Identify-Printer"},
      {0x003D, "Validate-Document"},
      {0x003E, "Add-Document-Images"},
      {0x003F, "Acknowledge-Document"},
      {0x0040, "Acknowledge-Identify-Printer"},
      {0x0041, "Acknowledge-Job"},
      {0x0042, "Fetch-Document"},
      {0x0043, "Fetch-Job"},
      {0x0044, "Get-Output-Device-Attributes"},
      {0x0045, "Update-Active-Jobs"},
      {0x0046, "Deregister-Output-Device"},
      {0x0047, "Update-Document-Status"},
      {0x0048, "Update-Job-Status"},
      {0x0049, "Update-Output-Device-Attributes"},
      {0x004A, "Get-Next-Document-Data"},
      {0x004B, "Allocate-Printer-Resources"},
      {0x004C, "Create-Printer"},
      {0x004D, "Deallocate-Printer-Resources"},
      {0x004E, "Delete-Printer"},
      {0x004F, "Get-Printers"},
      {0x0050, "Shutdown-One-Printer"},
      {0x0051, "Startup-One-Printer"},
      {0x0052, "Cancel-Resource"},
      {0x0053, "Create-Resource"},
      {0x0054, "Install-Resource"},
      {0x0055, "Send-Resource-Data"},
      {0x0056, "Set-Resource-Attributes"},
      {0x0057, "Create-Resource-Subscriptions"},
      {0x0058, "Create-System-Subscriptions"},
      {0x0059, "Disable-All-Printers"},
      {0x005A, "Enable-All-Printers"},
      {0x005B, "Get-System-Attributes"},
      {0x005C, "Get-System-Supported-Values"},
      {0x005D, "Pause-All-Printers"},
      {0x005E, "Pause-All-Printers-After-Current-Job"},
      {0x005F, "Register-Output-Device"},
      {0x0060, "Restart-System"},
      {0x0061, "Resume-All-Printers"},
      {0x0062, "Set-System-Attributes"},
      {0x0063, "Shutdown-All-Printers"},
      {0x0064, "Startup-All-Printers"},
      {0x0065, "Get-Printer-Resources"},
      {0x0066, "Get-User-Printer-Attributes"},
      {0x0067, "Restart-One-Printer"},
      {0x4001, "CUPS-Get-Default"},
      {0x4002, "CUPS-Get-Printers"},
      {0x4003, "CUPS-Add-Modify-Printer"},
      {0x4004, "CUPS-Delete-Printer"},
      {0x4005, "CUPS-Get-Classes"},
      {0x4006, "CUPS-Add-Modify-Class"},
      {0x4007, "CUPS-Delete-Class"},
      {0x4008, "CUPS-Accept-Jobs"},
      {0x4009, "CUPS-Reject-Jobs"},
      {0x400A, "CUPS-Set-Default"},
      {0x400B, "CUPS-Get-Devices"},
      {0x400C, "CUPS-Get-PPDs"},
      {0x400D, "CUPS-Move-Job"},
      {0x400E, "CUPS-Authenticate-Job"},
      {0x400F, "CUPS-Get-PPD"},
      {0x4027, "CUPS-Get-Document"},
      {0x4028, "CUPS-Create-Local-Printer"},
  };
  return kNames;
}

// Same scheme for status codes; the table lists more codes than the StatusCode enum.
const std::map<uint16_t, const char*>& statusNames() {
  static const std::map<uint16_t, const char*> kNames = {
      {0x0000, "successful-ok"},
      {0x0001, "successful-ok-ignored-or-substituted-attributes"},
      {0x0002, "successful-ok-conflicting-attributes"},
      {0x0003, "successful-ok-ignored-subscriptions"},
      {0x0005, "successful-ok-too-many-events"},
      {0x0007, "successful-ok-events-complete"},
      {0x0400, "client-error-bad-request"},
      {0x0401, "client-error-forbidden"},
      {0x0402, "client-error-not-authenticated"},
      {0x0403, "client-error-not-authorized"},
      {0x0404, "client-error-not-possible"},
      {0x0405, "client-error-timeout"},
      {0x0406, "client-error-not-found"},
      {0x0407, "client-error-gone"},
      {0x0408, "client-error-request-entity-too-large"},
      {0x0409, "client-error-request-value-too-long"},
      {0x040A, "client-error-document-format-not-supported"},
      {0x040B, "client-error-attributes-or-values-not-supported"},
      {0x040C, "client-error-uri-scheme-not-supported"},
      {0x040D, "client-error-charset-not-supported"},
      {0x040E, "client-error-conflicting-attributes"},
      {0x040F, "client-error-compression-not-supported"},
      {0x0410, "client-error-compression-error"},
      {0x0411, "client-error-document-format-error"},
      {0x0412, "client-error-document-access-error"},
      {0x0413, "client-error-attributes-not-settable"},
      {0x0414, "client-error-ignored-all-subscriptions"},
      {0x0415, "client-error-too-many-subscriptions"},
      {0x0418, "client-error-document-password-error"},
      {0x0419, "client-error-document-permission-error"},
      {0x041A, "client-error-document-security-error"},
      {0x041B, "client-error-document-unprintable-error"},
      {0x041C, "client-error-account-info-needed"},
      {0x041D, "client-error-account-closed"},
      {0x041E, "client-error-account-limit-reached"},
      {0x041F, "client-error-account-authorization-failed"},
      {0x0420, "client-error-not-fetchable"},
      {0x0500, "server-error-internal-error"},
      {0x0501, "server-error-operation-not-supported"},
      {0x0502, "server-error-service-unavailable"},
      {0x0503, "server-error-version-not-supported"},
      {0x0504, "server-error-device-error"},
      {0x0505, "server-error-temporary-error"},
      {0x0506, "server-error-not-accepting-jobs"},
      {0x0507, "server-error-busy"},
      {0x0508, "server-error-job-canceled"},
      {0x0509, "server-error-multiple-document-jobs-not-supported"},
      {0x050A, "server-error-printer-is-deactivated"},
      {0x050B, "server-error-too-many-jobs"},
      {0x050C, "server-error-too-many-documents"},
  };
  return kNames;
}

// Returns the registered name, or else the code as four lower-case hex digits: an unlisted 0x0fff
// gives "0x0fff".
std::string nameOr(const std::map<uint16_t, const char*>& names, uint16_t code) {
  if (auto it = names.find(code); it != names.end()) return it->second;
  return fmt::format("0x{:04x}", code);
}

// Appends "name (syntax): v1 v2 ..." with no trailing newline, which the caller adds. The syntax
// comes only from the first value's tag, so an attribute with mixed syntaxes is labelled by its
// first value, and one with no values is labelled no-value.
void dumpAttr(std::string& out, const Attribute& a, int indent) {
  const std::string pad(static_cast<size_t>(indent), ' ');
  const std::string syntax = a.values.empty() ? "no-value" : tagName(a.values.front().tag);
  out += fmt::format("{}{} ({}):", pad, a.name, syntax);
  for (const Value& v : a.values) {
    // A collection opens a brace block on a new line. Members are printed 4 columns deeper by
    // recursion, each followed by a newline, and the closing brace sits 2 columns past the
    // attribute's own indent.
    if (const auto* c = std::get_if<Collection>(&v.data)) {
      out += fmt::format("\n{}  {{\n", pad);
      for (const Attribute& m : *c) {
        dumpAttr(out, m, indent + 4);
        out += "\n";
      }
      out += pad + "  }";
    } else if (const auto* raw = std::get_if<std::string>(&v.data); raw && v.tag == Tag::kOctetString) {
      out += " <";
      for (unsigned char b : *raw) out += fmt::format("{:02x}", b);
      out += ">";
    } else {
      out += " " + v.text();
    }
  }
}

}  // namespace

// Returns the registered keyword for group and value tags. Anything else, including kZero and
// kExtension, falls to default as "tag-" plus two hex digits, so 0x7f gives "tag-0x7f".
std::string tagName(Tag t) {
  switch (t) {
    case Tag::kOperation: return "operation-attributes-tag";
    case Tag::kJob: return "job-attributes-tag";
    case Tag::kEnd: return "end-of-attributes-tag";
    case Tag::kPrinter: return "printer-attributes-tag";
    case Tag::kUnsupported: return "unsupported-attributes-tag";
    case Tag::kSubscription: return "subscription-attributes-tag";
    case Tag::kEventNotification: return "event-notification-attributes-tag";
    case Tag::kResource: return "resource-attributes-tag";
    case Tag::kDocument: return "document-attributes-tag";
    case Tag::kSystem: return "system-attributes-tag";
    case Tag::kUnsupportedValue: return "unsupported";
    case Tag::kDefault: return "default";
    case Tag::kUnknown: return "unknown";
    case Tag::kNoValue: return "no-value";
    case Tag::kNotSettable: return "not-settable";
    case Tag::kDeleteAttr: return "delete-attribute";
    case Tag::kAdminDefine: return "admin-define";
    case Tag::kInteger: return "integer";
    case Tag::kBoolean: return "boolean";
    case Tag::kEnum: return "enum";
    case Tag::kOctetString: return "octetString";
    case Tag::kDateTime: return "dateTime";
    case Tag::kResolution: return "resolution";
    case Tag::kRangeOfInteger: return "rangeOfInteger";
    case Tag::kBeginCollection: return "collection";
    case Tag::kTextWithLanguage: return "textWithLanguage";
    case Tag::kNameWithLanguage: return "nameWithLanguage";
    case Tag::kEndCollection: return "endCollection";
    case Tag::kTextWithoutLanguage: return "textWithoutLanguage";
    case Tag::kNameWithoutLanguage: return "nameWithoutLanguage";
    case Tag::kKeyword: return "keyword";
    case Tag::kUri: return "uri";
    case Tag::kUriScheme: return "uriScheme";
    case Tag::kCharset: return "charset";
    case Tag::kNaturalLanguage: return "naturalLanguage";
    case Tag::kMimeMediaType: return "mimeMediaType";
    case Tag::kMemberAttrName: return "memberAttrName";
    default: return fmt::format("tag-0x{:02x}", static_cast<unsigned>(t));
  }
}

std::string opName(uint16_t code) { return nameOr(operationNames(), code); }
std::string statusName(uint16_t code) { return nameOr(statusNames(), code); }

// Chooses by variant alternative, not by tag, so a string under any tag prints as its bytes.
std::string Value::text() const {
  return std::visit(
      [&](const auto& d) -> std::string {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, Void>) {
          // Out-of-band values print their tag name, for example "no-value".
          return tagName(tag);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          return std::to_string(d);
        } else if constexpr (std::is_same_v<T, bool>) {
          return d ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return d;
        } else if constexpr (std::is_same_v<T, DateTime>) {
          // Prints the year padded to 4 digits, other fields to 2, the deciSecond unpadded after
          // the dot, then the direction character and the offset hours and minutes.
          return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{}{}{:02}:{:02}", d.year, d.month, d.day, d.hour,
                             d.minute, d.second, d.deciSecond, d.direction, d.hoursFromUTC, d.minutesFromUTC);
        } else if constexpr (std::is_same_v<T, Resolution>) {
          // Example: x=600, y=600, units 3 gives "600x600dpi"; units other than 3 or 4 print as
          // "?".
          return fmt::format("{}x{}{}", d.x, d.y, d.units == 3 ? "dpi" : d.units == 4 ? "dpcm" : "?");
        } else if constexpr (std::is_same_v<T, Range>) {
          // A range from 1 to 5 gives "1-5".
          return fmt::format("{}-{}", d.lower, d.upper);
        } else if constexpr (std::is_same_v<T, TextWithLang>) {
          // The language is dropped; only the text is returned.
          return d.text;
        } else {
          // Gives space-separated name=values inside braces, with values comma-joined and nested
          // collections recursing. Member a with 1 and 2 and member b with keyword x give "{a=1,2
          // b=x}". The s.size() > 1 test is true only once something follows the brace, so the
          // first member gets no leading space.
          std::string s = "{";
          for (const Attribute& m : d) {
            s += (s.size() > 1 ? " " : "") + m.name + "=";
            for (size_t i = 0; i < m.values.size(); ++i) s += (i ? "," : "") + m.values[i].text();
          }
          return s + "}";
        }
      },
      data);
}

// The header line names the code as an operation or a status: version 2.0, request code 0x0002 and
// id 7 give "IPP/2.0 Print-Job request-id=7".
std::string dump(const Message& m, bool isRequest) {
  std::string out = fmt::format("IPP/{}.{} {} request-id={}\n", m.versionMajor, m.versionMinor,
                                isRequest ? opName(m.code) : statusName(m.code), m.requestId);
  // Works on a copy so it can build groups from the named fields without touching m. As in encode,
  // explicit groups take precedence, so a decoded message, which fills both, prints each attribute
  // once.
  std::vector<Group> groups = m.groups;
  if (groups.empty()) {
    groups.push_back({Tag::kOperation, m.operation});
    if (!m.job.empty()) groups.push_back({Tag::kJob, m.job});
    if (!m.printer.empty()) groups.push_back({Tag::kPrinter, m.printer});
  }
  // Each group prints its tag name on its own line, then its attributes indented by 2 spaces.
  for (const Group& g : groups) {
    out += tagName(g.tag) + "\n";
    for (const Attribute& a : g.attrs) {
      dumpAttr(out, a, 2);
      out += "\n";
    }
  }
  return out;
}

}  // namespace printer::ipp
