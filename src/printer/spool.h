// The printer's durable spool: beside each accepted document a small record (title, user,
// format, source, arrival time) written whole before the printer answers, so a document
// the printer accepted survives a crash of the helper and is handed to the processor again
// when the helper starts.
//
// Under kill -9 at any moment: a document is either answered and recorded (the record names
// it, both flushed to the disk) or not answered; once the service answered, the record
// keeps the receipt before any other result is written; a record whose document is gone is a job
// that finished after its processor removed the document, and goes at the next start. A
// full disk fails the job before it is answered, and its partial file goes. Two helpers
// never share a spool: each takes the spool's lock before it recovers or adds anything,
// and the system releases it however its holder ends.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "platform/file_lock.h"
#include "printer/records.h"

namespace printer {

// The lock that makes `spoolDir` this process's, until the lock goes: one that holds
// nothing when another helper has the spool.
base::Result<platform::FileLock> lockSpool(const std::string& spoolDir);

// The record beside a spooled document.
std::string spoolRecordPath(const std::string& documentPath);

// Writes the record of `doc` (whose path is in the spool) whole and flushed; sets
// doc.record to its path.
base::Error writeSpoolRecord(ReceivedDocument& doc);

// Writes the record of `doc` again, whole and flushed, keeping `receipt` (the processor's own
// text) with it: a document recovered later carries it, so it is finished from that receipt
// rather than stamped again.
base::Error keepReceiptInSpoolRecord(const ReceivedDocument& doc, const std::string& receipt);

// Removes a finished document's record (its document is the processor's business).
void removeSpoolRecord(const ReceivedDocument& doc);

// Every recorded document of the spool folder whose file is still there, in arrival
// order, with any receipt its record keeps. Records whose document is gone, or that cannot
// be read, are removed (an unreadable one leaves its document where it is), and so are the
// temporary files of record writes a crash cut short. An empty document is a name claimed
// before its document moved in: it goes with its record.
std::vector<ReceivedDocument> recoverSpool(const std::string& spoolDir);

}  // namespace printer
