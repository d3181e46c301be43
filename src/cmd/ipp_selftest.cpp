// `ipp-selftest`: probes a running print helper the way Windows does before it adds or uses
// the printer: Get-Printer-Attributes, then Validate-Job for a pdf.
#include <fmt/format.h>

#include <cstdio>

#include "base/flags.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/output.h"
#include "net/http.h"
#include "printer/address.h"
#include "printer/ipp.h"

namespace cmd {

namespace {

using printer::ipp::Operation;
using printer::ipp::Tag;
using printer::ipp::Value;

// One value prints bare; several print bracketed and comma-joined, as in
// "[application/pdf,image/urf]"; no values give "[]".
std::string valuesText(const printer::ipp::Attribute& a) {
  if (a.values.size() == 1) return a.values.front().text();
  std::string s = "[";
  for (size_t i = 0; i < a.values.size(); ++i) s += (i ? "," : "") + a.values[i].text();
  return s + "]";
}

}  // namespace

int runIPPSelftest(const Args& args) {
  std::string addr;
  base::FlagSet flags = commandFlags("ipp-selftest");
  flags.stringVar(&addr, "addr", printer::kDefaultAddr, "helper address");
  if (auto code = parseCommandFlags(flags, args)) return *code;

  const std::string printerURI = "ipp://" + addr + "/ipp/print";
  const std::string target = "http://" + addr + "/ipp/print";
  bool allOK = true;
  // written stays false once any write fails. Because writeOut runs before "&& written", every
  // later line is still attempted, and the final exit code reports the failure.
  bool written = true;
  auto print = [&written](const std::string& s) { written = writeOut(s) && written; };
  // Operations run in order. An encode, transport or decode failure exits 1 at once. A non-OK IPP
  // status only clears allOK, so the second operation still runs.
  for (const Operation op : {printer::ipp::kGetPrinterAttributes, printer::ipp::kValidateJob}) {
    const std::string name = printer::ipp::opName(op);
    printer::ipp::Message req;
    req.code = op;
    req.requestId = 1;
    // Charset and language come first, then printer-uri, the order IPP expects for operation
    // attributes.
    req.operation = {{"attributes-charset", Value::string(Tag::kCharset, "utf-8")},
                     {"attributes-natural-language", Value::string(Tag::kNaturalLanguage, "en")},
                     {"printer-uri", Value::string(Tag::kUri, printerURI)}};
    if (op == printer::ipp::kValidateJob)
      req.operation.emplace_back("document-format", Value::string(Tag::kMimeMediaType, "application/pdf"));
    auto body = printer::ipp::encode(req);
    if (!body) {
      print(fmt::format("FAIL {}: {}\n", name, body.error()));
      return 1;
    }
    net::Request hr;
    hr.method = "POST";
    hr.url = target;
    hr.headers = {{"Content-Type", "application/ipp"}};
    hr.body = std::move(*body);
    auto res = net::exchange(hr);
    if (!res) {
      print(fmt::format("FAIL {}: {}\n", name, res.error()));
      return 1;
    }
    auto resp = printer::ipp::decode(res->body);
    if (!resp) {
      print(fmt::format("FAIL {}: decode: {}\n", name, resp.error()));
      return 1;
    }
    print(fmt::format("{} \u2192 {} ({} printer attrs)\n", name, printer::ipp::statusName(resp->code),
                      resp->printer.size()));
    if (op == printer::ipp::kGetPrinterAttributes) {
      for (const auto& a : resp->printer) {
        // Only these three printer attributes are echoed; the rest are just counted in the line
        // above.
        if (a.name == "document-format-supported" || a.name == "printer-name" || a.name == "printer-uri-supported") {
          print(fmt::format("  {} = {}\n", a.name, valuesText(a)));
        }
      }
    }
    if (resp->code != printer::ipp::kStatusOK) allOK = false;
  }
  // The status lines are already printed, so a failing status only withholds the OK line.
  if (!allOK) return 1;
  print("IPP helper OK: " + printerURI + "\n");
  return written ? 0 : 1;
}

}  // namespace cmd
