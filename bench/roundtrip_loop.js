// The measured loops, shared by both pages: `send()` makes one page -> host -> page round trip.
// "roundtrip": sequential round trips, after a warm-up; "flight": rounds of `count` calls sent at
// once, each round awaited before the next. Reports calls per second through `report(rate)`.
async function measureRoundTrips(send, report, count, mode) {
  for (let i = 0; i < 200; i++) await send();
  const start = performance.now();
  let calls = 0;
  if (mode === 'flight') {
    for (let round = 0; round < 10; round++) {
      await Promise.all(Array.from({ length: count }, send));
      calls += count;
    }
  } else {
    for (; calls < count; calls++) await send();
  }
  const seconds = (performance.now() - start) / 1000;
  report(calls / seconds);
}
