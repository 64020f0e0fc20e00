// The security scorer on whole messages of 1 to 10 MiB (its bodies and
// the raw source that carries them), of three kinds:
//   ordinary:   a shop newsletter, links to the sender's own site
//               throughout and the only sensitive wording at its end, so
//               every list is searched to the end and every link counted;
//   spam_status: "x-spam-status:" everywhere and "score=" nowhere;
//   link_fragments: "http://" fragments with double quotes, in the bodies
//               and in a From value that is large too, and a sensitive
//               subject, so every fragment is matched and weighed.
// Then the throughput on ordinary messages of a few KiB. The counter
// limit_hits must stay 0: no input here may reach the regex match limit.
// Baselines: the spam-score pattern itself against the plain scan that
// replaces it, and lowering the content and raw source into whole copies
// (what a scorer that lowers each text whole starts with).
// Run by hand: build/bench/bench_security
#include <benchmark/benchmark.h>

#include <string>

#include "helpers/regex.hpp"
#include "helpers/text.hpp"
#include "security/scorer.hpp"

namespace {

enum Kind { kOrdinary, kSpamStatus, kLinkFragments };

struct Message {
  std::string from, subject, html, text, raw;
};

std::string repeat_to(const std::string& piece, std::size_t size) {
  std::string out;
  out.reserve(size + piece.size());
  while (out.size() < size) out += piece;
  return out;
}

// A message whose raw source is about `size` bytes: headers, then the
// plain-text and HTML parts, each about half of it.
Message make_message(Kind kind, std::size_t size) {
  Message m;
  std::string text_piece, html_piece, last_line;
  switch (kind) {
    case kOrdinary:
      m.from = "Example Shop <news@shop.example.com>";
      m.subject = "Our spring catalogue";
      text_piece =
          "Hello again, the new catalogue is out with garden furniture, lamps and rugs. "
          "See https://shop.example.com/catalogue/spring?src=mail for the whole range.\r\n";
      html_piece =
          "<p>Hello again, the new catalogue is out with <b>garden furniture</b>, lamps and "
          "rugs. See <a href=\"https://shop.example.com/catalogue/spring?src=mail\">the whole "
          "range</a>.</p>\r\n";
      last_line = "Review your account settings at https://www.shop.example.com/me\r\n";
      break;
    case kSpamStatus:
      m.from = "Alice Example <alice@example.net>";
      m.subject = "Filter report";
      text_piece = "x-spam-status: No, tests=none required=5.0\r\n";
      html_piece = "<pre>X-Spam-Status: No, tests=none required=5.0</pre>\r\n";
      break;
    case kLinkFragments:
      m.from =
          repeat_to("\"http://\" \"http://a\" http:// ", size / 16) + "<news@shop.example.com>";
      m.subject = "Verify your account";
      text_piece = "\"http://\" see http:///a \"http://\" and http://\"x\" \r\n";
      html_piece = "<a href=\"http://\">http://</a> \"http:///b\" <a href='http://'>\"</a>\r\n";
      break;
  }
  // Every kind but the second carries a spam score in its header.
  const std::string score = kind == kSpamStatus ? "" : "score=-0.1 ";
  const std::string headers =
      "Return-Path: <bounce@mx.shop.example.com>\r\n"
      "Received: from mx.shop.example.com by mx.example.org; Fri, 01 Mar 2024 23:30:00 -0500\r\n"
      "From: " + m.from + "\r\nTo: reader@example.org\r\nSubject: " + m.subject + "\r\n" +
      "X-Spam-Status: No, " + score + "required=5.0 tests=SPF_PASS,DKIM_VALID\r\n" +
      "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n";
  const std::size_t body = size > headers.size() ? (size - headers.size()) / 2 : 0;
  m.text = repeat_to(text_piece, body) + last_line;
  m.html = "<html><body>" + repeat_to(html_piece, body) + "</body></html>";
  m.raw = headers + "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + m.text +
          "\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + m.html + "\r\n--b1--\r\n";
  return m;
}

void run(benchmark::State& state, const Message& m) {
  const auto hits = vantaro::helpers::regex_match_limit_hits();
  std::int64_t score = 0;
  for (auto _ : state) {
    auto verdict =
        vantaro::security::assess_message_security(m.from, m.subject, m.html, m.text, m.raw);
    score = verdict.score;
    benchmark::DoNotOptimize(verdict);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.raw.size()));
  state.counters["score"] = static_cast<double>(score);
  state.counters["limit_hits"] =
      static_cast<double>(vantaro::helpers::regex_match_limit_hits() - hits);
}

// Arguments: the kind, the raw size in MiB.
void BM_ScoreLargeMessage(benchmark::State& state) {
  const Message m = make_message(static_cast<Kind>(state.range(0)),
                                 static_cast<std::size_t>(state.range(1)) << 20);
  run(state, m);
}
BENCHMARK(BM_ScoreLargeMessage)
    ->ArgNames({"kind", "MiB"})
    ->ArgsProduct({{kOrdinary, kSpamStatus, kLinkFragments}, {1, 2, 4, 8, 10}})
    ->Unit(benchmark::kMillisecond);

// Arguments: the raw size in KiB.
void BM_ScoreOrdinaryMessage(benchmark::State& state) {
  const Message m = make_message(kOrdinary, static_cast<std::size_t>(state.range(0)) << 10);
  run(state, m);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScoreOrdinaryMessage)->ArgName("KiB")->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

// Arguments: the kind, the raw size in MiB.
void BM_SpamScorePattern(benchmark::State& state) {
  static const vantaro::helpers::Regex pattern("(?is)x-spam-status:.*?score=([\\-0-9.]+)");
  const Message m = make_message(static_cast<Kind>(state.range(0)),
                                 static_cast<std::size_t>(state.range(1)) << 20);
  const auto hits = vantaro::helpers::regex_match_limit_hits();
  for (auto _ : state) benchmark::DoNotOptimize(pattern.find(m.raw));
  state.counters["limit_hits"] =
      static_cast<double>(vantaro::helpers::regex_match_limit_hits() - hits);
}
BENCHMARK(BM_SpamScorePattern)
    ->ArgNames({"kind", "MiB"})
    ->ArgsProduct({{kOrdinary, kSpamStatus}, {1, 10}})
    ->Unit(benchmark::kMillisecond);

void BM_SpamScoreScan(benchmark::State& state) {
  const Message m = make_message(static_cast<Kind>(state.range(0)),
                                 static_cast<std::size_t>(state.range(1)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(vantaro::security::spam_score_run(m.raw));
}
BENCHMARK(BM_SpamScoreScan)
    ->ArgNames({"kind", "MiB"})
    ->ArgsProduct({{kOrdinary, kSpamStatus}, {1, 10}})
    ->Unit(benchmark::kMillisecond);

// Arguments: the raw size in MiB of an ordinary message.
void BM_LowerWholeCopies(benchmark::State& state) {
  const Message m = make_message(kOrdinary, static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    std::string content = vantaro::helpers::unicode_lower(m.subject + "\n" + m.text + "\n" + m.html);
    std::string raw = vantaro::helpers::unicode_lower(m.raw);
    benchmark::DoNotOptimize(content);
    benchmark::DoNotOptimize(raw);
  }
}
BENCHMARK(BM_LowerWholeCopies)->ArgName("MiB")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
