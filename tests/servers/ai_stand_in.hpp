// The AI endpoint stand-in (ai_endpoint.py) as a process of its own, for
// the C++ tests and benchmarks: started on a loopback address, scripted
// and inspected through JSON lines on its standard input and output (see
// the script for the operations and replies). Stopped when this goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace vantaro::testing {

// Starts a Python script as a child process with pipes on its standard input and output, and talks
// to it in strict turns: one JSON line out, one JSON line back. Construction returns only after
// the child's first line has given its URL and port, so both are set before the first request. The
// scripting calls all go through control(), which takes no lock, so two threads must not call them
// at once or they could read each other's answers. Destruction closes the pipes first and then
// waits for the child to exit.
class AiStandIn {
 public:
  explicit AiStandIn(std::vector<std::string> extra_args = {}) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argv_text = {"/usr/bin/python3", script_path()};
    argv_text.insert(argv_text.end(), extra_args.begin(), extra_args.end());
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // The child must drop its copy of the input pipe's write end, or it would never see end of
    // file on standard input. If the exec fails, _exit skips the parent's exit handlers, and the
    // parent finds out through the closed output.
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[0]);
      ::close(to_child[1]);
      ::close(from_child[0]);
      ::close(from_child[1]);
      // These pointers lead into argv_text, which must stay unchanged until execv; the list has to
      // end with a null pointer.
      std::vector<char*> argv;
      for (auto& a : argv_text) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // With the child's ends closed here, the child's exit shows up as end of file in read_line()
    // instead of an endless wait.
    in_ = ::fdopen(to_child[1], "w");
    out_ = ::fdopen(from_child[0], "r");
    Json hello = read_line();
    if (!hello.is_object() || !hello.contains("url")) throw std::runtime_error("stand-in did not start");
    url_ = hello["url"].get<std::string>();
    port_ = hello["port"].get<int>();
  }

  ~AiStandIn() {
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  // A copy would close the same streams and wait for the same process a second time.
  AiStandIn(const AiStandIn&) = delete;
  AiStandIn& operator=(const AiStandIn&) = delete;

  // The base URL, "http://127.0.0.1:PORT".
  const std::string& url() const { return url_; }
  int port() const { return port_; }

  // Sends one control operation and returns its answer.
  Json control(const Json& op) {
    std::string line = dump_json(op) + "\n";
    std::fwrite(line.data(), 1, line.size(), in_);
    // The stream is buffered, so without the flush the request could stay here while read_line()
    // waits for its answer.
    std::fflush(in_);
    return read_line();
  }

  void set_default(const Json& reply) { control({{"op", "default"}, {"reply", reply}}); }
  void script(const Json& replies) { control({{"op", "script"}, {"replies", replies}}); }
  void on(const std::string& contains, const Json& reply) {
    control({{"op", "on"}, {"contains", contains}, {"reply", reply}});
  }
  void release(const std::string& gate = "held") { control({{"op", "release"}, {"gate", gate}}); }
  bool wait_held(int count, const std::string& gate = "held", double timeout = 30) {
    // An answer without "ok" counts as false.
    return control({{"op", "wait_held"}, {"count", count}, {"gate", gate}, {"timeout", timeout}})
        .value("ok", false);
  }
  Json requests() { return control({{"op", "requests"}})["requests"]; }
  void clear() { control({{"op", "clear"}}); }
  void close_port() { control({{"op", "close_port"}}); }

 private:
  static std::string script_path() {
    const char* dir = std::getenv("VANTARO_TEST_SOURCE_DIR");
#ifdef VANTARO_SOURCE_DIR
    // A directory set in the environment wins over the one built in; with neither, the path starts
    // at the working directory.
    if (dir == nullptr || *dir == '\0') dir = VANTARO_SOURCE_DIR;
#endif
    std::string root = dir != nullptr ? dir : ".";
    return root + "/tests/servers/ai_endpoint.py";
  }

  Json read_line() {
    std::string line;
    char buf[65536];
    // A reply longer than the buffer arrives in pieces: 100000 characters take one pass of 65535
    // and another for the rest.
    while (std::fgets(buf, sizeof buf, out_) != nullptr) {
      line += buf;
      if (!line.empty() && line.back() == '\n') break;
    }
    if (line.empty()) throw std::runtime_error("stand-in closed its output");
    return Json::parse(line);
  }

  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  std::string url_;
  int port_ = 0;
};

}  // namespace vantaro::testing
