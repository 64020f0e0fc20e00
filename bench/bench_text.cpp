// Throughput of the shared lower-casing on message-sized text (the scorer
// lowers whole bodies), beside GLib's locale-following g_utf8_strdown as
// the baseline, and the cost of one header lookup with its GMime decoding.
// Run by hand: build/bench/bench_text
#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>

#include "mime/mail_text.hpp"
#include "helpers/text.hpp"

namespace {

// 64 KiB of mail-like text: mostly ASCII, or with a share of Latin and
// Cyrillic letters.
std::string body(bool mixed) {
  const std::string ascii = "Dear Customer, Your INVOICE No. 4711 is READY: https://Example.COM/pay?id=42\r\n";
  const std::string other = "Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 ";
  std::string text;
  while (text.size() < 64 * 1024) text += mixed ? ascii + other : ascii;
  return text;
}

void BM_UnicodeLower(benchmark::State& state) {
  const std::string text = body(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(vantaro::helpers::unicode_lower(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UnicodeLower)->Arg(0)->Arg(1);

void BM_GlibStrdown(benchmark::State& state) {
  const std::string text = body(state.range(0) != 0);
  for (auto _ : state) {
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    benchmark::DoNotOptimize(lower);
    g_free(lower);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GlibStrdown)->Arg(0)->Arg(1);

void BM_HeaderValue(benchmark::State& state) {
  const std::string block =
      "Return-Path: <a@b.c>\r\nReceived: from x by y; Fri, 01 Mar 2024 23:30:00 -0500\r\n"
      "From: =?UTF-8?Q?Caf=C3=A9?= <shop@example.com>\r\nTo: me@example.org\r\n"
      "Subject: =?UTF-8?B?WW91ciBvcmRlciBoYXMgc2hpcHBlZA==?=\r\nDate: Fri, 01 Mar 2024 23:30:00 -0500\r\n"
      "Message-ID: <1@example.com>\r\nContent-Type: text/plain; charset=utf-8\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(vantaro::helpers::header_value(block, "Subject"));
}
BENCHMARK(BM_HeaderValue);

}  // namespace
