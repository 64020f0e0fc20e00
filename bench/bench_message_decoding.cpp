// The message decoding steps over a corpus of message sources: header
// values, the MIME parse, the attachment list with each attachment's
// decoded size, the body part choice with charset and transfer decoding,
// inline images embedded into the HTML and the entity decoding, exactly as
// the message fetch runs them. The corpus is the directory named by
// VANTARO_MIME_CORPUS, one source per file; bench/mime_decode.py writes a
// realistic one, runs this benchmark and times Python's email package on
// the same messages.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mail/message_decoding.hpp"
#include "mime/mime.hpp"

namespace {

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> sources = [] {
    std::vector<std::string> out;
    const char* dir = std::getenv("VANTARO_MIME_CORPUS");
    if (dir == nullptr) return out;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      std::ifstream in(path, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  return sources;
}

void BM_DecodeCorpus(benchmark::State& state) {
  vantaro::helpers::start_gmime();
  const auto& sources = corpus();
  if (sources.empty()) {
    state.SkipWithError("VANTARO_MIME_CORPUS names no directory of messages");
    return;
  }
  std::size_t bytes = 0;
  for (const auto& s : sources) bytes += s.size();
  std::size_t attachments = 0;
  for (auto _ : state) {
    attachments = 0;
    for (const auto& source : sources) {
      auto decoded = vantaro::mail::decode_message(source);
      attachments += decoded.attachments.size();
      benchmark::DoNotOptimize(decoded.html_body.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["messages"] = static_cast<double>(sources.size());
  state.counters["attachments"] = static_cast<double>(attachments);
  state.counters["corpus_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_DecodeCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
