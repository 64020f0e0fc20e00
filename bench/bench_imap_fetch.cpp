// Header fetches through the IMAP client over implicit TLS, read and parsed
// into FETCH items:
// - BM_UidFetchHeaderFields: one `UID FETCH 1:* (UID FLAGS
//   BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])` of a large mailbox on a
//   session already logged in with the mailbox selected;
// - BM_BareSessionFetch500: the bare work under the header-fetch command: a
//   new session (connect, TLS, login), SELECT of the 5,000-message mailbox
//   and one UID FETCH of its newest 500 headers, timed from the connect to
//   the last header (the LOGOUT after it is not timed).
// The server and account come from the environment (VANTARO_IMAP_HOST,
// VANTARO_IMAP_PORT, VANTARO_IMAP_BENCH_USER, VANTARO_IMAP_BENCH_PASSWORD;
// SSL_CERT_FILE for the test CA). Run by bench/imap_fetch.py, which also
// times Python's imaplib and the command itself through the driver.
#include <benchmark/benchmark.h>

#include <chrono>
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

void BM_BareSessionFetch500(benchmark::State& state) {
  const std::string host = env_or_empty("VANTARO_IMAP_HOST");
  const auto port = static_cast<std::uint16_t>(std::atoi(env_or_empty("VANTARO_IMAP_PORT").c_str()));
  std::string set;
  for (int uid = 4501; uid <= 5000; ++uid) set += (set.empty() ? "" : ",") + std::to_string(uid);
  std::size_t items = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto session = vantaro::imap::imap_connect_tls(host, port, env_or_empty("VANTARO_IMAP_BENCH_USER"),
                                                   env_or_empty("VANTARO_IMAP_BENCH_PASSWORD"), true);
    if (!session) {
      state.SkipWithError(session.error().c_str());
      return;
    }
    auto info = session->select("Bench5000");
    if (!info) {
      state.SkipWithError(info.error().c_str());
      return;
    }
    auto fetched = session->uid_fetch(set, "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])");
    const auto end = std::chrono::steady_clock::now();
    if (!fetched) {
      state.SkipWithError(fetched.error().c_str());
      return;
    }
    items = fetched->size();
    vantaro::imap::end_session(std::move(*session));
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["messages"] = static_cast<double>(items);
}

BENCHMARK(BM_BareSessionFetch500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
