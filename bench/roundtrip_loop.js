// The measured loop, shared by both pages: `send()` makes one page -> host -> page round trip.
// Sequential round trips, after a warm-up; reports round trips per second through `report(rate)`.
async function measureRoundTrips(send, report, count) {
  for (let i = 0; i < 200; i++) await send();
  const start = performance.now();
  for (let i = 0; i < count; i++) await send();
  const seconds = (performance.now() - start) / 1000;
  report(count / seconds);
}
