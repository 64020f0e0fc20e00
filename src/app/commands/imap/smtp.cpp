/*
 * Answers the SMTP commands; only smtpTestConnectDirect does any work, building a transport from
 * its arguments and testing the connection. Its failures come back as ordinary records with ok
 * false and a message, not through CommandOutput::fail.
 */
#include <string>

#include "app/commands/commands.hpp"
#include "platform/smtp.hpp"

namespace vantaro::commands {

namespace {

const char* kNonTls = "Non-TLS SMTP not supported";

std::string endpoint(const platform::SmtpTransport& t) {
  return "(" + t.host() + ":" + std::to_string(t.port()) + ")";
}

}  // namespace

VANTARO_COMMAND(smtpTestConnect) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

VANTARO_COMMAND(smtpTestConnectDirect) {
  (void)app;
  // Checked before a transport is built, so a request without TLS never reaches the server.
  if (!args.boolean("smtpUseTls")) return CommandOutput::of(command_result(false, kNonTls));
  auto transport = platform::build_smtp_transport(args.text("smtpHost"), args.u16("smtpPort"),
                                                  args.text("smtpUsername"),
                                                  args.text("smtpPassword"));
  if (!transport) return CommandOutput::of(command_result(false, transport.error()));
  auto outcome = transport->test_connection();
  if (!outcome) return CommandOutput::of(command_result(false, "❌ SMTP error: " + outcome.error()));
  // A test that ran without an error can still count as failed, so this case needs its own check
  // before success is reported.
  if (*outcome == platform::SmtpTransport::TestOutcome::NoopRefused) {
    return CommandOutput::of(command_result(false, "❌ SMTP test failed " + endpoint(*transport)));
  }
  return CommandOutput::of(command_result(true, "✅ SMTP OK " + endpoint(*transport)));
}

VANTARO_COMMAND(smtpSendEmail) {
  (void)args;
  (void)app;
  return CommandOutput::not_built();
}

}  // namespace vantaro::commands
