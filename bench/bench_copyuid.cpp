// The COPYUID look-up of a one-message move whose answer came with a flood
// of untagged COPYUID codes, each naming 99,999 other UIDs (a hostile or
// broken server), the moved message's own code last: `copied_uid` for the
// moved UID, at 1,000, 10,000 and 99,000 codes. It builds on the public calls alone, so the same file times an
// older build of the client (compile it against that build's sources).
#include <benchmark/benchmark.h>

#include "imap_client/uid_sets.hpp"

namespace {

void BM_CopiedUidUnderACopyuidFlood(benchmark::State& state) {
  vantaro::imap::Completion move;
  move.status = "OK";
  vantaro::imap::Response code;
  code.status = "OK";
  code.code = "COPYUID 9 1:99999 1:99999";
  move.untagged.assign(static_cast<std::size_t>(state.range(0)), code);
  code.code = "COPYUID 9 200000 300000";
  move.untagged.push_back(code);
  for (auto _ : state) {
    if (vantaro::imap::copied_uid(move, 200000) != 300000u) state.SkipWithError("wrong UID");
  }
}

}  // namespace

BENCHMARK(BM_CopiedUidUnderACopyuidFlood)->Arg(1000)->Arg(10000)->Arg(99000)->Unit(benchmark::kMillisecond);
