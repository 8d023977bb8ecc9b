// The reference for url_bench: Node's built-in URL over the same corpus file.
// Usage: node url_node.mjs CORPUS.tsv [URL_BENCH_RESULT.json]
import { readFileSync } from 'node:fs';

const [corpusPath, cppResultPath] = process.argv.slice(2);
if (!corpusPath) {
  console.error('usage: node url_node.mjs CORPUS.tsv [URL_BENCH_RESULT.json]');
  process.exit(2);
}

const entries = readFileSync(corpusPath, 'utf8')
  .split('\n')
  .filter((line) => line.length > 0)
  .map((line) => {
    const tab = line.indexOf('\t');
    return [line.slice(0, tab), line.slice(tab + 1)];
  });

function parseAll() {
  let failures = 0;
  let hrefBytes = 0;
  for (const [input, base] of entries) {
    try {
      const url = base ? new URL(input, base) : new URL(input);
      hrefBytes += url.href.length;
    } catch {
      failures += 1;
    }
  }
  return { failures, hrefBytes };
}

// The machine may be shared, so each side reports its best of several timed rounds.
const ROUNDS = 5;
for (let i = 0; i < 3; i += 1) parseAll();
let totals;
let nodeRate = 0;
for (let round = 0; round < ROUNDS; round += 1) {
  let passes = 0;
  let elapsed = 0;
  const start = process.hrtime.bigint();
  while (elapsed < 1) {
    totals = parseAll();
    passes += 1;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  }
  nodeRate = Math.max(nodeRate, (passes * entries.length) / elapsed);
}

console.log(`corpus: ${entries.length} URLs, best of ${ROUNDS} rounds each`);
console.log(
  `node URL:   ${Math.round(nodeRate)} URLs/s (failures ${totals.failures}, href bytes ${totals.hrefBytes})`,
);

if (cppResultPath) {
  // Google Benchmark writes NaN for the spread of constant counters, which JSON cannot hold.
  const text = readFileSync(cppResultPath, 'utf8').replace(/\bNaN\b/g, 'null');
  const result = JSON.parse(text);
  const runs = result.benchmarks.filter(
    (b) => b.run_name === 'BM_UrlParse' && b.run_type === 'iteration',
  );
  const run = runs[0];
  const ourRate = Math.max(...runs.map((b) => b['URLs/s']));
  console.log(
    `tavrel url: ${Math.round(ourRate)} URLs/s (failures ${run.failures}, href bytes ${run.href_bytes})`,
  );
  console.log(`ratio tavrel/node: ${(ourRate / nodeRate).toFixed(2)}`);
  if (run.failures !== totals.failures || run.href_bytes !== totals.hrefBytes) {
    console.log('note: the two parsers disagree on some URLs of the corpus');
  }
}
