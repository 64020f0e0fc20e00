#include "mail/prefetch.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/exception_text.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "helpers/text.hpp"
#include "mail/account_connection.hpp"
#include "mail/due_deletions.hpp"
#include "mail/message_decoding.hpp"
#include "mail/session_pool.hpp"
#include "mail/sorted_message.hpp"
#include "sorting/classification.hpp"

namespace vantaro::mail {

namespace {

constexpr std::size_t kBatchSize = 25;
// Batches fetched and not yet taken by the store, beyond the one being
// stored, so that a store that stalls (a checkpoint's disk sync) does not
// stall the fetching as well.
constexpr std::size_t kBatchesAhead = 6;
// Sources those batches may hold together before the fetching waits (one
// batch always may, however large).
constexpr std::size_t kBytesAhead = std::size_t{64} << 20;

constexpr char kFetchFailed[] = "UID FETCH raw_source failed: ";

// The whole-message section of an answer, taken out of it; empty without one.
std::string take_source(imap::FetchItem& item) {
  for (auto& [name, content] : item.sections) {
    if (name == "BODY[]" && content) return std::move(*content);
  }
  return {};
}

std::string uid_set(const std::vector<std::uint32_t>& uids, std::size_t begin, std::size_t end) {
  std::string set;
  for (std::size_t i = begin; i < end; ++i) {
    if (!set.empty()) set.push_back(',');
    set += std::to_string(uids[i]);
  }
  return set;
}

// One fetched message made ready to store: decoded, sorted against the
// run's tables and scored. Only the cached flags, read on the run's
// connection, are still to be set.
struct PreparedMessage {
  DecodedMessage decoded;
  SortedMessage sorted;
};

// Hands batches from one thread to the next, in order, each with the bytes
// of sources it holds. `close` ends the supply; `stop` ends the hand-off
// for both sides.
template <class Batch>
class Handoff {
 public:
  struct Entry {
    Batch batch;
    std::size_t bytes;
  };

  // False once the hand-off is stopped.
  bool put(Batch batch, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    ready_.push_back({std::move(batch), bytes});
    changed_.notify_all();
    return true;
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  // The next entry; nothing once the supply is closed and all are taken,
  // or the hand-off is stopped.
  std::optional<Entry> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || closed_ || stopped_; });
    if (stopped_ || ready_.empty()) return std::nullopt;
    Entry entry = std::move(ready_.front());
    ready_.pop_front();
    return entry;
  }

  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> ready_;
  bool closed_ = false;
  bool stopped_ = false;
};

// The run's work on two threads of its own ahead of the store: one owns
// the session and runs the UID FETCHes in turn, the next decodes, sorts
// (against the run's tables, read once when the run began) and scores what
// they bring. The caller's thread only writes the rows, in the order the
// server sent them, batch after batch. A failed UID FETCH ends the fetching;
// the batches before it are still made ready and stored. At most
// kBatchesAhead batches, and kBytesAhead of sources among them, are fetched
// and not yet taken by the store, whichever step they are in (one batch
// always may be, however large), as when the fetching alone ran ahead. The
// session is used by the fetching thread alone until `finish` has joined
// both threads.
class PreparedBatches {
 public:
  // One batch of messages ready to store, or the fetch's error.
  using Batch = Result<std::vector<PreparedMessage>>;

  PreparedBatches(imap::Session& session, const std::vector<std::uint32_t>& work,
                  const sorting::TransactionClassifier& classifier, const std::string& account_id,
                  const std::string& mailbox)
      : session_(session),
        work_(work),
        classifier_(classifier),
        account_id_(account_id),
        mailbox_(mailbox),
        fetching_([this] { fetch_all(); }),
        preparing_([this] { prepare_all(); }) {}
  PreparedBatches(const PreparedBatches&) = delete;
  PreparedBatches& operator=(const PreparedBatches&) = delete;
  ~PreparedBatches() { finish(); }

  // The next batch; nothing after the last one or after a failed fetch.
  std::optional<Batch> next() {
    auto entry = prepared_.take();
    if (!entry) return std::nullopt;
    {
      std::lock_guard lock(mutex_);
      --ahead_batches_;
      ahead_bytes_ -= entry->bytes;
    }
    room_.notify_all();
    return std::move(entry->batch);
  }

  // True once a thread of the run ended in an exception.
  bool failed() const { return failed_; }

  // Stops after the fetch in flight, if any, and joins both threads.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
    fetched_.stop();
    prepared_.stop();
    if (preparing_.joinable()) preparing_.join();
    if (fetching_.joinable()) fetching_.join();
  }

 private:
  using Fetched = Result<std::vector<imap::FetchItem>>;

  // Waits until another batch may be fetched; false once stopping.
  bool wait_for_room() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] {
      return stopping_ || ahead_batches_ == 0 ||
             (ahead_batches_ < kBatchesAhead && ahead_bytes_ < kBytesAhead);
    });
    return !stopping_;
  }

  // Each thread catches what it raises: the run ends with it as its
  // failure, never the program.
  void fetch_all() {
    try {
      for (std::size_t begin = 0; begin < work_.size() && wait_for_room(); begin += kBatchSize) {
        const std::size_t end = std::min(begin + kBatchSize, work_.size());
        Fetched batch = fetch(uid_set(work_, begin, end));
        const bool failed = !batch;
        const std::size_t bytes = bytes_of(batch);
        {
          std::lock_guard lock(mutex_);
          ++ahead_batches_;
          ahead_bytes_ += bytes;
        }
        if (!fetched_.put(std::move(batch), bytes) || failed) break;
      }
    } catch (...) {
      hand_on_failure(fetched_, "");
    }
    fetched_.close();
  }

  void prepare_all() {
    try {
      while (auto fetched = fetched_.take()) {
        if (!fetched->batch) {
          (void)prepared_.put(Err(std::string(kFetchFailed), fetched->batch.failure()), fetched->bytes);
          break;
        }
        std::vector<PreparedMessage> ready;
        for (imap::FetchItem& item : *fetched->batch) {
          if (!item.uid) continue;
          std::string source = take_source(item);
          if (helpers::is_blank(source)) continue;
          ready.push_back(prepare(*item.uid, std::move(source)));
        }
        if (!prepared_.put(std::move(ready), fetched->bytes)) break;
      }
    } catch (...) {
      // The fetching stops too: nothing more would be made ready.
      fetched_.stop();
      hand_on_failure(prepared_, "Preparing the prefetched messages failed: ");
    }
    prepared_.close();
  }

  PreparedMessage prepare(std::uint32_t uid, std::string source) {
    PreparedMessage p;
    p.decoded = decode_message(source);
    const DecodedMessage& m = p.decoded;
    p.sorted = score_sorted(classifier_.classify_message(m.headers.from, m.headers.subject, m.text_body),
                            account_id_, mailbox_, uid, m, std::move(source));
    return p;
  }

  static std::size_t bytes_of(const Fetched& batch) {
    std::size_t bytes = 0;
    if (batch) {
      for (const imap::FetchItem& item : *batch) {
        for (const auto& [name, content] : item.sections) bytes += content ? content->size() : 0;
      }
    }
    return bytes;
  }

  Fetched fetch(const std::string& set) {
    try {
      return session_.uid_fetch(set, "BODY.PEEK[]", imap::FetchKind::Message);
    } catch (...) {
      // The session closed itself: the rest of its answer is never read.
      return Err(exception_text());
    }
  }

  // Hands the exception being handled on as the next batch, `prefix`
  // before its text. Should even that fail (no memory left), the run is
  // marked failed all the same.
  template <class Entry>
  void hand_on_failure(Handoff<Entry>& to, const char* prefix) noexcept {
    failed_ = true;
    try {
      {
        std::lock_guard lock(mutex_);
        ++ahead_batches_;
      }
      (void)to.put(Err(prefix + exception_text()), 0);
    } catch (...) {
    }
  }


  imap::Session& session_;
  const std::vector<std::uint32_t>& work_;
  const sorting::TransactionClassifier& classifier_;
  const std::string& account_id_;
  const std::string& mailbox_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::size_t ahead_batches_ = 0;
  std::size_t ahead_bytes_ = 0;
  bool stopping_ = false;
  std::atomic<bool> failed_{false};
  Handoff<Fetched> fetched_;
  Handoff<Batch> prepared_;
  // Last: they start once the members above exist.
  std::thread fetching_;
  std::thread preparing_;
};

// Stores one prepared message with its cached seen and flagged values, then
// starts its AI rule check; a message the store refuses gets none.
Result<void> store_prepared(db::PrefetchLookups& lookups, db::MessageWriter& writer, const PrefetchHooks& hooks,
                            PreparedMessage& p) {
  db::CachedMessage& row = p.sorted.row;
  const db::PrefetchLookups::Flags cached = lookups.cached_flags(row.account_id, row.mailbox, row.uid);
  row.seen = cached.seen;
  row.flagged = cached.flagged;
  if (auto written = writer.write(row); !written) return written;
  const DecodedMessage& m = p.decoded;
  if (hooks.start_rule_check) {
    hooks.start_rule_check(sorting::AiCheckInput{m.headers.from, m.headers.subject, m.text_body, row.folder,
                                                 row.account_id, row.mailbox, static_cast<std::uint32_t>(row.uid)});
  }
  return Ok();
}

}  // namespace

PrefetchOutcome prefetch_raw_sources(const std::string& account_id, const std::string& mailbox,
                                     const std::vector<std::uint32_t>& uids, const PrefetchHooks& hooks) {
  if (uids.empty()) return PrefetchOutcome{true, "No UIDs provided", 0};

  auto db = db::open_database();
  if (!db) return PrefetchOutcome{false, db.error(), 0};
  auto lookups = db::PrefetchLookups::prepare(*db);
  if (!lookups) return PrefetchOutcome{false, "DB prepare failed: " + lookups.error(), 0};

  // Only rows a header fetch made and no source has filled yet.
  std::vector<std::uint32_t> work;
  for (std::uint32_t uid : uids) {
    if (lookups->lacks_source(account_id, mailbox, uid)) work.push_back(uid);
  }
  if (work.empty()) return PrefetchOutcome{true, "All messages already classified", 0};

  // Listed UIDs cached under another UIDVALIDITY: none is fetched.
  auto lease = open_selected(account_id, mailbox, &*db);
  if (!lease) return PrefetchOutcome{false, lease.error(), 0};
  PooledSession& session = *lease;

  std::sort(work.begin(), work.end());
  std::optional<std::string> fetch_error;
  std::size_t stored = 0;
  {
    db::MessageWriter writer(*db);
    const sorting::TransactionClassifier classifier(*db);
    PreparedBatches batches(*session, work, classifier, account_id, mailbox);
    // A store that refuses a message (a full disk, a read-only or locked
    // store) ends the run: each message is one row written whole or not at
    // all, and the answer counts only those written.
    while (!fetch_error) {
      auto prepared = batches.next();
      if (!prepared) break;
      if (!*prepared) {
        fetch_error = prepared->error();
        break;
      }
      for (PreparedMessage& p : **prepared) {
        if (auto written = store_prepared(*lookups, writer, hooks, p); !written) {
          fetch_error = "Storing the prefetched messages failed: " + written.error();
          break;
        }
        ++stored;
      }
    }
    batches.finish();
    if (!fetch_error && batches.failed()) fetch_error = "Prefetching the messages failed";
  }
  session.give_back();
  // What was stored stays stored; the count says how many.
  if (fetch_error) return PrefetchOutcome{false, *fetch_error, stored};

  if (auto pass_db = db::open_database()) purge_due_deletions(std::move(*pass_db), Expunge::Mailbox);
  return PrefetchOutcome{
      true, "Prefetched and parsed " + std::to_string(stored) + " message(s) in '" + mailbox + "'", stored};
}

}  // namespace vantaro::mail
