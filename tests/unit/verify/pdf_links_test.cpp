#include "verify/pdf_links.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// A PDF of the given objects (numbered from 1) with a classic cross-reference table and
// `trailer` in its trailer dictionary.
std::string pdfOf(const std::vector<std::string>& objects, const std::string& trailer = "/Root 1 0 R") {
  std::string pdf = "%PDF-1.5\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " " + trailer + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string linkAnnot(const std::string& uri) {
  return "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (" + uri + ") >> >>";
}

std::string pageTreeListing(const std::string& kid, size_t times) {
  std::string kids;
  kids.reserve(times * 6);
  for (size_t i = 0; i < times; ++i) kids += kid + " ";
  return "<< /Type /Pages /Count " + std::to_string(times) + " /Kids [" + kids + "] >>";
}

// A file whose page tree lives in a compressed object stream that inflates to `inflated`
// bytes of one endless array: about a thousandth of that on disk.
std::string inflatingObjectStream(size_t inflated) {
  z_stream z{};
  deflateInit(&z, 1);
  std::string packed;
  std::string chunk = "<< /Type /Pages /Kids [3 0 R] /Count 1 /X [";
  for (int i = 0; i < 4096; ++i) chunk += "0 ";
  const auto pack = [&](const std::string& in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[65536];
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      packed.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  };
  pack("2 0 ", Z_NO_FLUSH);  // object 2 at offset 4 (/First)
  const std::string zeros = chunk.substr(chunk.find("/X [") + 4);
  pack(chunk, Z_NO_FLUSH);
  for (size_t done = chunk.size(); done < inflated; done += zeros.size()) pack(zeros, Z_NO_FLUSH);
  pack("] >>", Z_FINISH);
  deflateEnd(&z);

  std::string pdf = "%PDF-1.5\n";
  const size_t o1 = pdf.size();
  pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const size_t o3 = pdf.size();
  pdf += "3 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
         " >>\nstream\n" + packed + "\nendstream\nendobj\n";
  const size_t o4 = pdf.size();
  // The cross-reference stream: type, offset or stream number (4 bytes), generation or index.
  std::string xref;
  const auto entry = [&](int type, size_t field2, int field3) {
    xref += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) xref += static_cast<char>((field2 >> shift) & 0xff);
    xref += static_cast<char>((field3 >> 8) & 0xff);
    xref += static_cast<char>(field3 & 0xff);
  };
  entry(0, 0, 0xffff);
  entry(1, o1, 0);
  entry(2, 3, 0);
  entry(1, o3, 0);
  entry(1, o4, 0);
  pdf += "4 0 obj\n<< /Type /XRef /Size 5 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(xref.size()) +
         " >>\nstream\n" + xref + "\nendstream\nendobj\nstartxref\n" + std::to_string(o4) + "\n%%EOF\n";
  return pdf;
}

TEST(LinkUris, ReadsEveryLinkPageByPage) {
  const std::string pdf = pdfOf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Annots [" + linkAnnot("https://b.example/2") + "] >>",
      linkAnnot("https://a.example/1"),
      "<< /Type /Annot /Subtype /Text /A << /S /URI /URI (https://not-a-link.example) >> >>",
  });
  auto uris = verify::linkUris(pdf, "cert.pdf");
  ASSERT_TRUE(uris) << uris.error().message();
  EXPECT_EQ(*uris, (std::vector<std::string>{"https://a.example/1", "https://b.example/2"}));
}

// Crafted page trees are refused as unreadable at once, whatever their size: a page listed
// over and over (which the library's own page list would copy each time), a tree that
// loops back on itself, and more pages than a certificate has.
TEST(LinkUris, CraftedPageTreesAreUnreadable) {
  struct Case {
    const char* name;
    std::string pdf;
    const char* why;
  };
  const std::string page = "<< /Type /Page /Parent 2 0 R /Annots [" + linkAnnot("https://a.example") + "] >>";
  const std::vector<Case> cases = {
      {"page listed twice", pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", pageTreeListing("3 0 R", 2), page}),
       "lists an object twice"},
      {"page listed 500000 times", pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", pageTreeListing("3 0 R", 500000), page}),
       "pages"},
      {"tree that loops", pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", pageTreeListing("2 0 R", 1)}),
       "lists an object twice"},
      {"no page tree", pdfOf({"<< /Type /Catalog >>"}), "holds something other than pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto uris = verify::linkUris(c.pdf, "cert.pdf");
    ASSERT_FALSE(uris);
    EXPECT_NE(uris.error().message().find("not a readable PDF: "), std::string::npos) << uris.error().message();
    EXPECT_NE(uris.error().message().find(c.why), std::string::npos) << uris.error().message();
  }
}

// An object stream of about 100 KB that inflates to 200 MB of one endless array: the reader
// runs out of its own memory bound and the certificate is unreadable. The test's own call
// runs in a child under a memory limit, so that a reader without bounds fails this test
// instead of exhausting the machine.
TEST(LinkUris, AnObjectStreamThatInflatesWithoutEndIsUnreadable) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the reader's bound";
#endif
  const std::string pdf = inflatingObjectStream(200u << 20);
  ASSERT_LT(pdf.size(), 1u << 20);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const rlimit rl{rlim_t{3} << 30, rlim_t{3} << 30};
    ::setrlimit(RLIMIT_AS, &rl);
    auto uris = verify::linkUris(pdf, "bomb.pdf");
    const std::string report = uris ? "read" : uris.error().message();
    (void)!::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test's child died: " << status;
  EXPECT_NE(report.find("not a readable PDF: "), std::string::npos) << report;
}

}  // namespace
