// The verify command through the built program, on results that the stamp command wrote
// against the sandbox service: every verdict, folders, JSON, the online look-up, usage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "platform/fs.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;

// The three paths the stamp command reported as saved, in the order it printed them: the copy of
// the document, its certificate, then its receipt record.
struct Stamped {
  fs::path copy, certificate, receipt;
};

// Each test gets its own sandbox service and sandbox. SetUp points the program at the service
// through the environment before any run, so stamp() and verify() both reach the same service.
class Verify : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty URL means the service did not start; the assertion stops SetUp so no test runs
    // without it.
    ASSERT_FALSE(service.url().empty());
    sb.setEnv("QUIRA_ZAPIER_BASE", service.url());
    sb.setEnv("RAREZU_TOKEN", "rArezu-verify-00000000000");
  }

  // `dezoz-idava stamp` of a new document NAME with CONTENT into OUT.
  Stamped stamp(const std::string& name, const std::string& content, const fs::path& out) {
    // The `sources` counter gives each source its own folder (in/1/, in/2/, ...). The same NAME
    // can then be stamped again without overwriting an earlier source, as the folder test does
    // with two "Q3 Résumé (final).pdf".
    const fs::path src = sb.write("in/" + std::to_string(++sources) + "/" + name, content);
    auto r = sb.run({"stamp", "--out-dir", out.string(), src.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // "Saved:" and the three paths, each indented by two blanks.
    std::vector<fs::path> paths;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      // rfind at position 0 is a prefix test: only lines starting with two blanks are taken, and
      // those two blanks are cut off.
      if (line.rfind("  ", 0) == 0) paths.emplace_back(line.substr(2));
    }
    EXPECT_EQ(paths.size(), 3u) << r.out;
    // A wrong count has already failed the EXPECT above; returning an empty Stamped avoids
    // indexing past the vector.
    if (paths.size() != 3) return {};
    return {paths[0], paths[1], paths[2]};
  }

  // "verify" always comes first and the caller's arguments keep their order, so tests can place
  // flags before or after the paths.
  platform::ProcessResult verify(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"verify"};
    all.insert(all.end(), args.begin(), args.end());
    return sb.run(all);
  }

  // Parses the whole record, lets the caller change it, then truncates the file and writes it back
  // with two-blank indentation. The file must exist and parse, since the read result is
  // dereferenced at once.
  static void editReceipt(const fs::path& receipt, const std::function<void(json&)>& edit) {
    json j = json::parse(*platform::readFile(receipt.string()));
    edit(j);
    std::ofstream(receipt, std::ios::trunc) << j.dump(2);
  }

  SandboxServer service;
  Sandbox sb;
  int sources = 0;
};

// Left-justifies a verdict in a 26-column field, the width of verify's verdict column. For
// example, "verified" (8 characters) gets 18 blanks, so a match at the start of a line checks the
// whole column.
std::string pad(const std::string& verdict) { return verdict + std::string(26 - verdict.size(), ' '); }

TEST_F(Verify, EachKindOfDamageHasItsOwnVerdict) {
  // An unrelated stamped result whose certificate and receipt id are used to build mismatches. It
  // lives outside the per-case folders so no case damages it.
  const Stamped other = stamp("Other.pdf", "%PDF-1.4 another document\n", sb.root() / "other");
  struct Case {
    std::string name;
    std::function<void(const Stamped&)> damage;
    std::string verdict;
    std::string reason;  // part of the line's reason
    bool asPDF = true;   // also checked as `verify COPY`
  };
  const std::vector<Case> cases = {
      {"untouched", [](const Stamped&) {}, "verified", ""},
      {"one byte changed",
       [](const Stamped& s) {
         // Opened for reading and writing without truncation, so the length stays the same. Offset
         // 10 of "%PDF-1.4 the report of case ..." is the 'h' of "the"; it becomes 'X', which only
         // the digest comparison can notice.
         std::fstream f(s.copy, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(10);
         f.put('X');
       },
       "document changed", "the document's SHA-256 is "},
      {"receipt missing", [](const Stamped& s) { fs::remove(s.receipt); }, "receipt missing", "quira.json"},
      {"certificate missing", [](const Stamped& s) { fs::remove(s.certificate); }, "certificate missing",
       "no such file"},
      {"certificate of another document",
       [&](const Stamped& s) { fs::copy_file(other.certificate, s.certificate, fs::copy_options::overwrite_existing); },
       "certificate not matching", "its lookup link carries receipt "},
      {"certificate of another document under this receipt's id",
       [&](const Stamped& s) {
         // The certificate is the other document's, and the receipt now carries the other receipt
         // id. The id in the certificate's link therefore agrees, and the reason must come from
         // the SHA-256 in the link.
         fs::copy_file(other.certificate, s.certificate, fs::copy_options::overwrite_existing);
         const json theirs = json::parse(*platform::readFile(other.receipt.string()));
         editReceipt(s.receipt, [&](json& j) { j["receipt_id"] = theirs["receipt_id"]; });
       },
       "certificate not matching", "its lookup link carries SHA-256 "},
      {"receipt id not the certificate's",
       [](const Stamped& s) { editReceipt(s.receipt, [](json& j) { j["receipt_id"] = "qtr_of_someone_else"; }); },
       "certificate not matching", "its lookup link carries receipt "},
      {"receipt digest differs only in its last digit",
       [](const Stamped& s) {
         // Consistent in itself (its multihash follows the digest), so only the comparison
         // with the document can tell.
         editReceipt(s.receipt, [](json& j) {
           std::string sha = j["sha256"];
           // Flips the last hex digit between '0' and '1' (any other digit becomes '0'), so the
           // digest is always different from the document's.
           sha.back() = sha.back() == '0' ? '1' : '0';
           j["sha256"] = sha;
           j["multihash"] = "f1220" + sha;
         });
       },
       "document changed", "the document's SHA-256 is "},
      {"copy named outside the folder",
       [](const Stamped& s) {
         // The copy it would lead to is the untouched document: following it would verify.
         fs::copy_file(s.copy, s.copy.parent_path().parent_path() / "Secret.pdf");
         // The named path escapes the receipt's folder even though the file there is an untouched
         // copy. The verdict must be a refusal, not a verification.
         editReceipt(s.receipt, [](json& j) { j["original_file"] = "../Secret.pdf"; });
       },
       "receipt refused", "\"original_file\" names a path outside the receipt's folder: \"../Secret.pdf\""},
      {"absolute certificate path",
       [](const Stamped& s) {
         // The absolute path points at the real certificate, yet it is still refused because it is
         // not a name inside the folder.
         editReceipt(s.receipt, [&](json& j) { j["certificate_pdf"] = s.certificate.string(); });
       },
       "receipt refused", "\"certificate_pdf\" names a path outside the receipt's folder"},
      {"unreadable receipt", [](const Stamped& s) { std::ofstream(s.receipt, std::ios::trunc) << "{\"sha256\": "; },
       "receipt unreadable", "not JSON"},
      {"receipt inconsistent",
       [](const Stamped& s) {
         // Sixty-four zeros no longer follow from the stored sha256, so the record fails its own
         // consistency check before the document is read.
         editReceipt(s.receipt, [](json& j) { j["multihash"] = "f1220" + std::string(64, '0'); });
       },
       "receipt inconsistent", "is not f1220"},
      {"copy gone", [](const Stamped& s) { fs::remove(s.copy); }, "document missing", "no such file", false},
      {"copy unreadable",
       [](const Stamped& s) {
         // A directory under the copy's name gives "not a plain file". This case and the one
         // before it set asPDF to false, since no copy is there to name on the command line.
         fs::remove(s.copy);
         fs::create_directory(s.copy);
       },
       "document unreadable", "is not a plain file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index, taken from its address in the vector, names its folder. Each stamp also
    // includes the case name in its content, so every case has its own digest and receipt.
    const fs::path out = sb.root() / "cases" / std::to_string(&c - cases.data());
    const Stamped s = stamp("Report.pdf", "%PDF-1.4 the report of case " + c.name + "\n", out);
    c.damage(s);
    std::vector<std::vector<std::string>> runs = {{out.string()}};
    // Every case is verified through its folder; cases with asPDF are verified again by naming the
    // copy.
    if (c.asPDF) runs.push_back({s.copy.string()});
    for (const auto& args : runs) {
      auto r = verify(args);
      // Exit 0 only for "verified"; every other verdict exits 1.
      EXPECT_EQ(r.exitCode, c.verdict == "verified" ? 0 : 1) << r.out << r.err;
      EXPECT_EQ(r.out.rfind(pad(c.verdict), 0), 0u) << r.out;
      EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
      // With one result, the summary uses the singular "document".
      EXPECT_NE(r.out.find("\n1 document checked: "), std::string::npos) << r.out;
      // Even a failed verdict goes to standard output only.
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(Verify, AFolderAtOnceWithNonASCIINamesAndJSON) {
  const fs::path out = sb.root() / "Quira Timestamps";
  const Stamped first = stamp("Q3 Résumé (final).pdf", "%PDF-1.4 résumé\n", out);
  const Stamped second = stamp("Q3 Résumé (final).pdf", "%PDF-1.4 résumé, second draft\n", out);
  const Stamped markup = stamp("a<b>&c.pdf", "%PDF-1.4 markup\n", out);
  // Stamping the same name twice into one folder gives the second copy a "-2" suffix.
  ASSERT_EQ(second.copy.filename(), "Q3 Résumé (final)-2.pdf");
  // Appending to the copy changes its bytes, so this one result must read "document changed".
  std::ofstream(markup.copy, std::ios::app) << "changed";

  auto text = verify({out.string()});
  EXPECT_EQ(text.exitCode, 1);
  // A verified line holds the padded verdict, the copy's path, two blanks and the receipt id,
  // which starts with "qtr_".
  EXPECT_NE(text.out.find(pad("verified") + first.copy.string() + "  receipt qtr_"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(pad("verified") + second.copy.string()), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(pad("document changed") + markup.copy.string()), std::string::npos) << text.out;
  // One result that is not verified is enough for exit 1 and the "1 not verified" count.
  EXPECT_NE(text.out.find("\n3 documents checked: 2 verified, 1 not verified\n"), std::string::npos) << text.out;

  // Each copy given by name finds its receipt: by its stem, or by its digest when the
  // suffixed name does not give the receipt's stem.
  auto byName = verify({first.copy.string(), second.copy.string()});
  EXPECT_EQ(byName.exitCode, 0) << byName.out;
  EXPECT_NE(byName.out.find("\n2 documents checked: 2 verified, 0 not verified\n"), std::string::npos) << byName.out;

  auto asJSON = verify({"--json", out.string()});
  EXPECT_EQ(asJSON.exitCode, 1);
  EXPECT_NE(asJSON.out.find("a\\u003cb\\u003e\\u0026c.pdf"), std::string::npos) << asJSON.out;
  const json results = json::parse(asJSON.out);
  ASSERT_EQ(results.size(), 3u);
  // In the order of the receipts' names: Q3-R-sum-final-2, Q3-R-sum-final, a-b-c.
  EXPECT_EQ(results[0]["document"], second.copy.string());
  EXPECT_EQ(results[0]["verdict"], "verified");
  EXPECT_EQ(results[1]["document"], first.copy.string());
  EXPECT_EQ(results[1]["verdict"], "verified");
  EXPECT_EQ(results[2]["document"], markup.copy.string());
  EXPECT_EQ(results[2]["verdict"], "document changed");
  EXPECT_EQ(results[2]["reason"].get<std::string>().rfind("the document's SHA-256 is ", 0), 0u);
  // The checks of a verified result come in a fixed order, seven in all, from the receipt itself
  // down to the certificate's link.
  const json& checks = results[1]["checks"];
  std::vector<std::string> names;
  for (const auto& c : checks) names.push_back(c["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"receipt", "multihash", "document", "sha256", "byte_length", "certificate",
                                             "certificate_link"}));
  // The flag may follow the folder; after "--" it is a path.
  EXPECT_EQ(verify({out.string(), "--json"}).out, asJSON.out);
  // After "--", "--json" is a path that does not exist. The output stays text, mentions that name
  // and exits 1.
  auto asPath = verify({out.string(), "--", "--json"});
  EXPECT_EQ(asPath.exitCode, 1);
  EXPECT_NE(asPath.out.find("--json"), std::string::npos) << asPath.out;
}

TEST_F(Verify, AMissingReceiptIsCountedAndSaysHowToNameOne) {
  const fs::path out = sb.root() / "out";
  const Stamped kept = stamp("Kept.pdf", "%PDF-1.4 kept\n", out);
  const Stamped lost = stamp("Lost.pdf", "%PDF-1.4 lost\n", out);
  // The source is named like kept's certificate, so a document with a certificate-like name sits
  // among the results. The summary's count of 3 shows it is still checked as a document.
  const Stamped copyOfCertificate = stamp(kept.certificate.filename().string(), "%PDF-1.4 a certificate\n", out);
  fs::remove(lost.receipt);

  auto folder = verify({out.string()});
  EXPECT_EQ(folder.exitCode, 1);
  // With the record gone, the receipt and the following column show em dashes. The reason names
  // the certificate that was found but that no record claims.
  EXPECT_NE(folder.out.find(pad("receipt missing") + lost.copy.string() +
                            "  receipt \u2014  \u2014  (the certificate \"" + lost.certificate.filename().string() +
                            "\" is here, but no receipt record (*.quira.json) in the folder names it)\n"),
            std::string::npos)
      << folder.out;
  EXPECT_NE(folder.out.find("\n3 documents checked: 2 verified, 1 not verified\n"), std::string::npos) << folder.out;

  auto document = verify({lost.copy.string()});
  EXPECT_EQ(document.exitCode, 1);
  // Naming the copy directly adds the hint to pass the record with --receipt.
  EXPECT_NE(document.out.find("; name the receipt record with --receipt FILE)\n"), std::string::npos) << document.out;
}

TEST_F(Verify, SubfoldersOnlyWithRAndAnEmptyFolderIsNoSuccess) {
  const fs::path top = sb.root() / "top";
  stamp("Top.pdf", "%PDF-1.4 top\n", top);
  stamp("Deep.pdf", "%PDF-1.4 deep\n", top / "2025" / "march");
  fs::create_directory_symlink(top, top / "2025" / "loop");  // never followed

  // Without -r, only the top folder's own results are counted: one document.
  EXPECT_NE(verify({top.string()}).out.find("\n1 document checked: 1 verified"), std::string::npos);
  auto deep = verify({"-r", top.string()});
  EXPECT_EQ(deep.exitCode, 0) << deep.out;
  // With -r the dated subfolder is searched too, for two documents; the symlink back to the top
  // adds none.
  EXPECT_NE(deep.out.find("\n2 documents checked: 2 verified, 0 not verified\n"), std::string::npos) << deep.out;

  fs::create_directory(sb.root() / "empty");
  auto empty = verify({(sb.root() / "empty").string()});
  EXPECT_EQ(empty.exitCode, 1);
  // A folder with nothing stamped is not a success: its own path is reported as "receipt missing",
  // with exit 1.
  EXPECT_EQ(empty.out.rfind(pad("receipt missing") + (sb.root() / "empty").string()), 0u) << empty.out;
}

TEST_F(Verify, ThousandsOfReceiptsInOneFolder) {
  const fs::path out = sb.root() / "many";
  const Stamped s = stamp("Doc.pdf", "%PDF-1.4 one of many\n", out);
  const std::string record = *platform::readFile(s.receipt.string());
  constexpr int kCopies = 2000;
  // Starting at 1 makes 2000 documents together with the one stamped. Each copy has the same bytes
  // as the stamped one, so the copied record stays true once its two file names are rewritten.
  for (int i = 1; i < kCopies; ++i) {
    const std::string n = "Doc-" + std::to_string(i);
    fs::copy_file(s.copy, out / (n + ".pdf"));
    fs::copy_file(s.certificate, out / (n + "-cert.pdf"));
    json j = json::parse(record);
    j["original_file"] = n + ".pdf";
    j["certificate_pdf"] = n + "-cert.pdf";
    std::ofstream(out / (n + ".quira.json")) << j.dump(2);
  }
  auto r = verify({out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // One line per document plus the summary line: 2001 newlines.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), kCopies + 1);
  EXPECT_NE(r.out.find("\n2000 documents checked: 2000 verified, 0 not verified\n"), std::string::npos);

  // A reader that goes away stops the check: one message, failure, no further writes.
  auto cut = sb.run({"-c", std::string(DEZOZ_BINARY) + " verify '" + out.string() +
                               "' | head -n 1 >/dev/null; echo \"${PIPESTATUS[0]}\""},
                    "", "bash");
  // PIPESTATUS[0] is the program's exit status in the bash pipeline, not head's. head exits after
  // one line, and the program must fail with a single message on standard error.
  EXPECT_EQ(cut.out, "1\n");
  EXPECT_EQ(cut.err, "write standard output failed\n");
}

TEST_F(Verify, OnlineAsksTheSandboxAndTellsAnUnreachableServiceApart) {
  const Stamped s = stamp("Report.pdf", "%PDF-1.4 online\n", sb.root() / "out");
  // The receipt id is read from the record so the expected lookup link can be built.
  const std::string receiptID = json::parse(*platform::readFile(s.receipt.string()))["receipt_id"];

  // Without an account token: the public lookup page to open, and no failure.
  sb.setEnv("QUIRA_EXPLORER_BASE", "https://explorer.test");
  // The signing key from SetUp is not an account session. Without one, the run still exits 0 and
  // prints the public lookup link with the receipt id and a sha256 parameter.
  auto noToken = verify({"--online", s.copy.string()});
  EXPECT_EQ(noToken.exitCode, 0) << noToken.out;
  EXPECT_NE(noToken.out.find("checking online needs an account session, which a signing key is not; the certificate "
                             "links to the public lookup page: https://explorer.test/time?receipt=" +
                             receiptID + "&sha256="),
            std::string::npos)
      << noToken.out;

  // An access token in the sandbox home, together with QUIRA_API_BASE pointing at the service,
  // enables the real online look-up.
  sb.write("home/.quira/auth.properties", "access_token=eyJ.verify.token\n");
  sb.setEnv("QUIRA_API_BASE", service.url());
  auto registered = verify({"--online", s.copy.string()});
  EXPECT_EQ(registered.exitCode, 0) << registered.out;
  EXPECT_NE(registered.out.find("(registered with the service)"), std::string::npos) << registered.out;

  SandboxServer fresh;  // knows no receipt at all
  // A service that has no record of the receipt turns the verdict into "not registered", both at
  // the top level and in the "online" object.
  sb.setEnv("QUIRA_API_BASE", fresh.url());
  auto unknown = verify({"--online", "--json", s.copy.string()});
  EXPECT_EQ(unknown.exitCode, 1);
  const json u = json::parse(unknown.out);
  EXPECT_EQ(u[0]["verdict"], "not registered");
  EXPECT_EQ(u[0]["online"]["status"], "not registered");

  // Once nothing listens there, the verdict is "not checked online", distinct from "not
  // registered".
  fresh.stop();  // nothing listens there any more
  auto down = verify({"--online", s.copy.string()});
  EXPECT_EQ(down.exitCode, 1);
  EXPECT_EQ(down.out.rfind(pad("not checked online"), 0), 0u) << down.out;
  EXPECT_NE(down.out.find("the service could not be asked: "), std::string::npos) << down.out;
}

TEST_F(Verify, UsageErrorsExitTwo) {
  const Stamped s = stamp("Report.pdf", "%PDF-1.4 usage\n", sb.root() / "out");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Usage errors: no path at all, --receipt with two PDFs, --receipt with a folder, and an unknown
  // flag after the path.
  const std::vector<Case> cases = {
      {{}, "dezoz-idava verify: name a stamped PDF or a folder of stamped results (see dezoz-idava verify --help)\n"},
      {{"--receipt", s.receipt.string(), s.copy.string(), s.copy.string()},
       "dezoz-idava verify: --receipt goes with exactly one PDF"},
      {{"--receipt", s.receipt.string(), s.copy.parent_path().string()},
       "dezoz-idava verify: --receipt goes with exactly one PDF"},
      {{s.copy.string(), "--nope"}, "dezoz-idava verify: unknown flag --nope (see dezoz-idava verify --help)\n"},
  };
  for (const Case& c : cases) {
    auto r = verify(c.args);
    // Every usage error exits 2, starts standard error with its message and writes nothing to
    // standard output.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Help is not an error: exit 0.
  EXPECT_EQ(verify({"-h"}).exitCode, 0);
  // --receipt with exactly one PDF is accepted and verifies the copy against that record.
  auto paired = verify({"--receipt", s.receipt.string(), s.copy.string()});
  EXPECT_EQ(paired.exitCode, 0) << paired.out;
}

TEST_F(Verify, AProgressLineOnlyOnATerminal) {
  // Large enough for a progress line; sparse, so it costs no disk.
  const fs::path big = sb.root() / "Big.pdf";
  std::ofstream(big) << "%PDF-1.4\n";
  // 80 << 20 is 83,886,080 bytes; the progress line reports it as "80 MB".
  fs::resize_file(big, 80 << 20);
  const std::string command = std::string(DEZOZ_BINARY) + " verify '" + big.string() + "'";
  // script -q -e -c runs the command on a pseudo-terminal so standard output is a terminal, and -e
  // passes the command's exit status through.
  auto tty = sb.run({"-q", "-e", "-c", command, "/dev/null"}, "", "script");
  EXPECT_EQ(tty.exitCode, 1) << tty.out;  // never stamped: its receipt is missing
  // The progress line starts with a carriage return so each update overwrites the last.
  EXPECT_NE(tty.out.find("\rhashing Big.pdf: "), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find(" of 80 MB)"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find(pad("receipt missing")), std::string::npos) << tty.out;

  auto piped = verify({big.string()});
  EXPECT_EQ(piped.err, "");
  // When the output is piped, no progress line is written anywhere.
  EXPECT_EQ(piped.out.find('\r'), std::string::npos);
}

}  // namespace
