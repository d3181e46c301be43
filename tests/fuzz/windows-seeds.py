#!/usr/bin/env python3
"""Writes Windows-shaped seeds to the fuzz corpus: the requests of the Windows IPP class
driver (Get-Printer-Attributes with its attribute lists, Validate-Job and Create-Job with
job-template attributes and a media-col collection, Send-Document with a PDF), built here
from the attributes that driver sends, since no Windows machine is at hand to capture them.
    windows-seeds.py CORPUS_DIR
"""
import os
import struct
import sys

CHARSET, LANG, URI, NAME, KEYWORD, MIME, TEXT = 0x47, 0x48, 0x45, 0x42, 0x44, 0x49, 0x41
INTEGER, BOOLEAN, ENUM, BEGCOL, ENDCOL, MEMBER = 0x21, 0x22, 0x23, 0x34, 0x37, 0x4A


def value(tag, name, data):
    if isinstance(data, bool):
        data = struct.pack(">?", data)
    elif isinstance(data, int):
        data = struct.pack(">i", data)
    elif isinstance(data, str):
        data = data.encode()
    return struct.pack(">BH", tag, len(name)) + name.encode() + struct.pack(">H", len(data)) + data


def attr(tag, name, *values):
    out = value(tag, name, values[0])
    for v in values[1:]:
        out += value(tag, "", v)
    return out


def message(op, request_id, operation, job=b"", document=b""):
    out = struct.pack(">BBHI", 2, 0, op, request_id) + b"\x01"
    out += attr(CHARSET, "attributes-charset", "utf-8") + attr(LANG, "attributes-natural-language", "en-us")
    out += attr(URI, "printer-uri", "ipp://localhost:8631/ipp/print") + operation
    if job:
        out += b"\x02" + job
    return out + b"\x03" + document


user = attr(NAME, "requesting-user-name", "DESKTOP-4F2K\\Alex")
# media-col with its media-size collection inside, as the driver sends it.
media = (value(BEGCOL, "media-col", b"") + value(MEMBER, "", "media-size") + value(BEGCOL, "", b"")
         + value(MEMBER, "", "x-dimension") + value(INTEGER, "", 21000)
         + value(MEMBER, "", "y-dimension") + value(INTEGER, "", 29700)
         + value(ENDCOL, "", b"") + value(MEMBER, "", "media-source") + value(KEYWORD, "", "auto")
         + value(MEMBER, "", "media-type") + value(KEYWORD, "", "stationery") + value(ENDCOL, "", b""))
template = (attr(INTEGER, "copies", 1) + attr(KEYWORD, "sides", "one-sided") + media
            + attr(KEYWORD, "print-color-mode", "color") + attr(ENUM, "print-quality", 4)
            + attr(ENUM, "orientation-requested", 3) + attr(KEYWORD, "output-bin", "face-down"))
seeds = {
    "windows-get-printer-attributes": message(0x000B, 1, user + attr(
        KEYWORD, "requested-attributes", "printer-description", "job-template", "media-col-database",
        "printer-state-reasons", "printer-icons", "document-format-supported")),
    # The add-printer wizard's request, sent three times before it adds the printer.
    "windows-wizard-get-printer-attributes": message(0x000B, 1, user + attr(
        KEYWORD, "requested-attributes", "uri-authentication-supported", "document-format-default",
        "document-format-preferred", "document-format-supported", "ipp-versions-supported", "media-supported",
        "media-type-supported", "mopria-certified", "mopria_certified", "printer-dns-sd-name",
        "printer-firmware-name", "printer-firmware-string-version", "printer-device-id", "printer-info",
        "printer-location", "printer-make-and-model", "printer-more-info", "printer-name", "printer-uri-supported",
        "printer-uuid", "uri-security-supported")),
    "windows-validate-job": message(0x0004, 2, user + attr(NAME, "job-name", "Microsoft Word - Quarterly report.docx")
                                    + attr(MIME, "document-format", "application/pdf"), template),
    "windows-create-job": message(0x0005, 3, user + attr(NAME, "job-name", "Microsoft Word - Quarterly report.docx"),
                                  template),
    "windows-send-document": message(0x0006, 4, attr(INTEGER, "job-id", 1) + user
                                     + attr(MIME, "document-format", "application/pdf")
                                     + attr(NAME, "document-name", "Quarterly report.docx")
                                     + attr(BOOLEAN, "last-document", True),
                                     document=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"),
    "windows-get-jobs": message(0x000A, 5, user + attr(KEYWORD, "which-jobs", "not-completed")
                                + attr(BOOLEAN, "my-jobs", True)
                                + attr(KEYWORD, "requested-attributes", "job-id", "job-state", "job-state-reasons")),
}
for name, data in seeds.items():
    with open(os.path.join(sys.argv[1], name + ".ipp"), "wb") as f:
        f.write(data)
