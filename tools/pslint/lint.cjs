// Parses each PowerShell script named on the command line with the tree-sitter PowerShell
// grammar and prints FILE:LINE:COLUMN for every syntax error; exit status 1 when any is found.
// The grammar does not know PowerShell's typographic quote characters, so only the ASCII
// quoting of a script is checked.
'use strict';
const fs = require('fs');
const { Parser, Language } = require('web-tree-sitter');

function errorsOf(node, out) {
  if (node.isError || node.isMissing) out.push(node);
  for (const child of node.children) errorsOf(child, out);
  return out;
}

(async () => {
  await Parser.init();
  const grammar = await Language.load(require.resolve('tree-sitter-powershell/tree-sitter-powershell.wasm'));
  const parser = new Parser();
  parser.setLanguage(grammar);
  let failed = false;
  for (const file of process.argv.slice(2)) {
    const tree = parser.parse(fs.readFileSync(file, 'utf8'));
    for (const e of errorsOf(tree.rootNode, [])) {
      const what = e.isMissing ? `missing ${e.type}` : `syntax error near ${JSON.stringify(e.text.slice(0, 40))}`;
      console.log(`${file}:${e.startPosition.row + 1}:${e.startPosition.column + 1}: ${what}`);
      failed = true;
    }
  }
  process.exit(failed ? 1 : 0);
})().catch((err) => {
  console.error(`pslint: ${err.message}`);
  process.exit(2);
});
