// The header fetch of a large mailbox through the IMAP client: one
// `UID FETCH 1:* (UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])`
// over implicit TLS, read and parsed into FETCH items, on a session that is
// already logged in with the mailbox selected. The server and account come
// from the environment (VANTARO_IMAP_HOST, VANTARO_IMAP_PORT,
// VANTARO_IMAP_BENCH_USER, VANTARO_IMAP_BENCH_PASSWORD; SSL_CERT_FILE for
// the test CA). Run by bench/imap_fetch.py, which also times Python's
// imaplib on the same request.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "imap_client/connect.hpp"

namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

void BM_UidFetchHeaderFields(benchmark::State& state) {
  auto session = vantaro::imap::imap_connect_tls(
      env_or_empty("VANTARO_IMAP_HOST"),
      static_cast<std::uint16_t>(std::atoi(env_or_empty("VANTARO_IMAP_PORT").c_str())),
      env_or_empty("VANTARO_IMAP_BENCH_USER"), env_or_empty("VANTARO_IMAP_BENCH_PASSWORD"), true);
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return;
  }
  auto info = session->select("INBOX");
  if (!info) {
    state.SkipWithError(info.error().c_str());
    return;
  }
  std::size_t items = 0;
  for (auto _ : state) {
    auto fetched = session->uid_fetch("1:*", "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])");
    if (!fetched) {
      state.SkipWithError(fetched.error().c_str());
      return;
    }
    items = fetched->size();
    benchmark::DoNotOptimize(fetched->data());
  }
  state.counters["messages"] = static_cast<double>(items);
  vantaro::imap::end_session(std::move(*session));
}

BENCHMARK(BM_UidFetchHeaderFields)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
