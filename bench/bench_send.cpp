// A send with two 5 MiB attachments, step by step as smtpSendEmail takes
// them: building (the attachments' strict Base64 decoding and the message
// builder), the SMTP delivery (implicit TLS, AUTH, DATA) and the Sent copy
// (one IMAP session: LOGIN, LIST, APPEND, LOGOUT). The servers and the
// account come from the environment of scripts/test-servers.sh
// (VANTARO_SMTP_HOST, VANTARO_SMTP_USER, VANTARO_SMTP_PASSWORD,
// VANTARO_IMAP_HOST, VANTARO_IMAP_PORT, VANTARO_IMAP_BENCH_USER,
// VANTARO_IMAP_BENCH_PASSWORD; SSL_CERT_FILE for the test CA); the bench
// user needs a mailbox named Sent. Run by bench/send.py, which also times
// the whole command through the driver and Python's standard library on
// the same three steps.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

#include "mime/mime.hpp"
#include "imap_client/connect.hpp"
#include "mail/sent_copy.hpp"
#include "platform/smtp.hpp"
#include "security/base64.hpp"

namespace {

using namespace vantaro;

constexpr std::size_t kAttachmentBytes = 5 * 1024 * 1024;

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// Incompressible content, the same on every run.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

// The attachments as the page sends them: Base64 text.
const std::string& attachment_text(int which) {
  static const std::string texts[2] = {
      security::base64_encode(random_bytes(kAttachmentBytes, 1)),
      security::base64_encode(random_bytes(kAttachmentBytes, 2))};
  return texts[which];
}

Result<std::string> build() {
  helpers::OutgoingMessage m;
  m.from = {"Bench", "bench@example.test"};
  m.to = {{"Bob", "bob@example.test"}};
  m.subject = "Two attachments";
  m.body_text = "See the attached files.\n";
  m.body_html = "<p>See the attached files.</p>";
  const char* names[2] = {"first.bin", "second.bin"};
  for (int i = 0; i < 2; ++i) {
    auto content = security::base64_decode_strict(attachment_text(i));
    if (!content) return Err(content.error());
    m.attachments.push_back({names[i], "application/octet-stream", std::move(*content)});
  }
  return helpers::build_message(m);
}

const std::string& raw_message() {
  static const std::string raw = build().value_or(std::string());
  return raw;
}

void BM_Build(benchmark::State& state) {
  attachment_text(0);
  attachment_text(1);
  std::size_t size = 0;
  for (auto _ : state) {
    auto raw = build();
    if (!raw) {
      state.SkipWithError(raw.error().c_str());
      return;
    }
    size = raw->size();
    benchmark::DoNotOptimize(raw->data());
  }
  state.counters["raw_bytes"] = static_cast<double>(size);
}

void BM_SmtpSend(benchmark::State& state) {
  const std::string& raw = raw_message();
  auto transport = platform::build_smtp_transport(env_or_empty("VANTARO_SMTP_HOST"), 465,
                                                  env_or_empty("VANTARO_SMTP_USER"),
                                                  env_or_empty("VANTARO_SMTP_PASSWORD"));
  if (!transport) {
    state.SkipWithError(transport.error().c_str());
    return;
  }
  const platform::SmtpEnvelope envelope{"bench@example.test", {"bob@example.test"}};
  for (auto _ : state) {
    auto sent = transport->send(envelope, raw);
    if (!sent) {
      state.SkipWithError(sent.error().c_str());
      return;
    }
  }
}

void BM_SentCopy(benchmark::State& state) {
  const std::string& raw = raw_message();
  const std::string host = env_or_empty("VANTARO_IMAP_HOST");
  const auto port = static_cast<std::uint16_t>(std::atoi(env_or_empty("VANTARO_IMAP_PORT").c_str()));
  for (auto _ : state) {
    auto session = imap::imap_connect_tls(host, port, env_or_empty("VANTARO_IMAP_BENCH_USER"),
                                          env_or_empty("VANTARO_IMAP_BENCH_PASSWORD"), true);
    if (!session) {
      state.SkipWithError(session.error().c_str());
      return;
    }
    auto listing = session->list("", "*");
    auto copy = mail::append_to_first_sent(*session, listing ? *listing : std::vector<imap::ListEntry>{}, raw);
    imap::end_session(std::move(*session));
    if (!copy) {
      state.SkipWithError(copy.error().c_str());
      return;
    }
  }
}

BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_SmtpSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_SentCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace
