// Stands in for the repository's certificate build script in tests: records how it was
// started (arguments, working folder, in.json and its permission bits, whether the signing
// key is in its environment, where its standard output goes) in the file named by
// CERT_FIXTURE_RECORD, then answers as CERT_FIXTURE_MODE says:
//   big    a 1500-byte out.pdf        exact  a 1000-byte out.pdf
//   fail   exit status 3, a line on standard error
//   none   exit status 0 and no out.pdf
//   hang   starts a second process, writes both process ids to RECORD.pids, never ends
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import process from 'node:process';

const [, script, inPath, outPath] = process.argv;
if (process.env.CERT_FIXTURE_RECORD) {
  fs.writeFileSync(process.env.CERT_FIXTURE_RECORD, JSON.stringify({
    script,
    inPath,
    outPath,
    cwd: process.cwd(),
    inJson: fs.readFileSync(inPath, 'utf8'),
    inMode: fs.statSync(inPath).mode & 0o777,
    sawSigningKey: 'RAREZU_TOKEN' in process.env,
    stdoutIsNullDevice: fs.fstatSync(1).isCharacterDevice(),
  }));
}
// Chatter on standard output: the program must neither keep nor wait on it.
process.stdout.write('build.mjs: working\n'.repeat(10000));

const sized = (n) => {
  const head = '%PDF-1.4\n% fixture certificate\n';
  return head + 'x'.repeat(n - head.length);
};

switch (process.env.CERT_FIXTURE_MODE) {
  case 'big':
    fs.writeFileSync(outPath, sized(1500));
    break;
  case 'exact':
    fs.writeFileSync(outPath, sized(1000));
    break;
  case 'fail':
    process.stderr.write('fixture: refusing\n');
    process.exit(3);
    break;
  case 'none':
    break;
  case 'hang': {
    const child = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { stdio: 'ignore' });
    fs.writeFileSync(process.env.CERT_FIXTURE_RECORD + '.pids', `${process.pid} ${child.pid}`);
    setInterval(() => {}, 1000);
    break;
  }
  default:
    process.stderr.write('fixture: unknown CERT_FIXTURE_MODE\n');
    process.exit(9);
}
