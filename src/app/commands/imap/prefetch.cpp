#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/account_connection.hpp"
#include "app/background.hpp"
#include "app/commands/commands.hpp"
#include "app/commands/imap/due_deletions.hpp"
#include "app/commands/imap/message_decoding.hpp"
#include "app/commands/imap/sorted_message.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "helpers/mime.hpp"
#include "helpers/mail_text.hpp"
#include "helpers/text.hpp"
#include "imap_client/connect.hpp"
#include "sorting/classification.hpp"

namespace vantaro::commands {

// imapPrefetchRawSources: completes the header-only cache rows of the
// listed messages. Each source is fetched (25 per UID FETCH, ascending),
// decoded, sorted, scored and stored with the cached seen and flagged
// values, and an AI rule check is started for it on the AI lane; a run
// that fetched every batch ends with the due-deletion pass over every
// account. The connection of the run holds no statement and no
// transaction while the server is awaited.
//
// The session fetches on a thread of its own, ahead of the store: while the
// command stores the messages of one batch, the UID FETCH of the next is
// under way on the same session. The messages are still stored one commit
// each, in the order the server sent them, batch after batch; a failed
// UID FETCH ends the fetching, and the batches fetched before it are
// stored as before. The sorting tables are read once per run, the
// statements prepared once.

namespace {

constexpr std::size_t kBatchSize = 25;
// Batches the fetching thread may hold ready beyond the one being stored,
// so that a store that stalls (a checkpoint's disk sync) does not stall
// the fetching as well.
constexpr std::size_t kBatchesAhead = 3;
// Sources the ready batches may hold together before the fetching waits
// (one batch always may wait, however large).
constexpr std::size_t kBytesAhead = std::size_t{64} << 20;

Json prefetch_result(bool ok, std::string message, std::size_t count) {
  Json j = command_result(ok, std::move(message));
  j["fetched_count"] = count;
  j["classified_count"] = count;
  return j;
}

// The prefetch's own decoding: the five header values; the first text/plain
// and the first text/html leaf, blank ones included; the text's HTML
// entities decoded and "[HTML message]" for an empty text beside HTML. No
// attachment list, no inline images. A source the parser rejects keeps its
// header values and has no bodies.
DecodedMessage decode_prefetched(std::string_view source) {
  DecodedMessage m;
  m.headers = read_header_values(split_source(source).header_block);
  auto parsed = helpers::MimeMessage::parse(source);
  if (!parsed) return m;
  BodyParts parts = pick_body_parts(parsed->root(), BlankParts::Take);
  m.has_html = parts.html.has_value();
  if (parts.html) m.html_body = std::move(*parts.html);
  if (parts.text) m.text_body = helpers::decode_html_entities(*parts.text);
  if (m.text_body.empty() && !m.html_body.empty()) m.text_body = kHtmlPlaceholder;
  return m;
}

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

// What one run stores with: the run's connection, its look-ups and writer
// (statements prepared once) and the sorting tables as they stood when the
// run began.
struct RunStore {
  db::PrefetchLookups& lookups;
  db::MessageWriter writer;
  sorting::TransactionClassifier classifier;
};

// Decodes, sorts, scores and stores one fetched message, then starts its
// AI rule check.
void store_prefetched(RunStore& run, const std::string& account_id, const std::string& mailbox,
                      std::uint32_t uid, std::string source) {
  const DecodedMessage m = decode_prefetched(source);
  const db::PrefetchLookups::Flags cached = run.lookups.cached_flags(account_id, mailbox, uid);
  SortedMessage sorted =
      score_sorted(run.classifier.classify_message(m.headers.from, m.headers.subject, m.text_body), account_id,
                   mailbox, uid, m, std::move(source));
  sorted.row.seen = cached.seen;
  sorted.row.flagged = cached.flagged;
  run.writer.write(sorted.row);
  start_ai_rule_check(sorting::AiCheckInput{m.headers.from, m.headers.subject, m.text_body, sorted.row.folder,
                                            account_id, mailbox, uid});
}

// The batches of the work list, fetched on a thread of its own ahead of
// the reader (at most kBatchesAhead batches, and kBytesAhead of sources,
// ready and not yet taken). The
// session is used by that thread alone until `finish` has joined it.
class BatchFetcher {
 public:
  // One batch in the order the server answered, or the fetch's error.
  using Batch = Result<std::vector<imap::FetchItem>>;

  BatchFetcher(imap::Session& session, const std::vector<std::uint32_t>& work)
      : session_(session), work_(work), thread_([this] { fetch_all(); }) {}
  BatchFetcher(const BatchFetcher&) = delete;
  BatchFetcher& operator=(const BatchFetcher&) = delete;
  ~BatchFetcher() { finish(); }

  // The next batch; nothing after the last one or after a failed fetch.
  std::optional<Batch> next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || done_; });
    if (ready_.empty()) return std::nullopt;
    Batch batch = std::move(ready_.front());
    ready_.pop_front();
    ready_bytes_ -= bytes_of(batch);
    changed_.notify_all();
    return batch;
  }

  // Stops after the fetch in flight, if any, and joins the thread.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void fetch_all() {
    for (std::size_t begin = 0; begin < work_.size(); begin += kBatchSize) {
      {
        std::unique_lock lock(mutex_);
        // Large messages keep fewer batches ahead: the batches waiting to be
        // stored hold at most kBytesAhead of sources beside the one in hand.
        changed_.wait(lock, [this] {
          return stop_ || ready_.empty() || (ready_.size() < kBatchesAhead && ready_bytes_ < kBytesAhead);
        });
        if (stop_) break;
      }
      const std::size_t end = std::min(begin + kBatchSize, work_.size());
      Batch batch = fetch(uid_set(work_, begin, end));
      const bool failed = !batch;
      {
        std::lock_guard lock(mutex_);
        ready_bytes_ += bytes_of(batch);
        ready_.push_back(std::move(batch));
      }
      changed_.notify_all();
      if (failed) break;
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

  static std::size_t bytes_of(const Batch& batch) {
    std::size_t bytes = 0;
    if (batch) {
      for (const imap::FetchItem& item : *batch) {
        for (const auto& [name, content] : item.sections) bytes += content ? content->size() : 0;
      }
    }
    return bytes;
  }

  Batch fetch(const std::string& set) {
    try {
      return session_.uid_fetch(set, "BODY.PEEK[]", imap::FetchKind::Message);
    } catch (const std::exception& e) {
      return Err(e.what());
    }
  }

  imap::Session& session_;
  const std::vector<std::uint32_t>& work_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> ready_;
  std::size_t ready_bytes_ = 0;
  bool done_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace

VANTARO_COMMAND(imapPrefetchRawSources) {
  (void)app;
  const std::string& account_id = args.text("accountId");
  const std::string& mailbox = args.text("mailbox");
  const std::vector<std::uint32_t>& uids = args.u32_list("uids");
  if (uids.empty()) return CommandOutput::of(prefetch_result(true, "No UIDs provided", 0));

  auto db = db::open_database();
  if (!db) return CommandOutput::of(prefetch_result(false, db.error(), 0));
  auto lookups = db::PrefetchLookups::prepare(*db);
  if (!lookups) return CommandOutput::of(prefetch_result(false, "DB prepare failed: " + lookups.error(), 0));

  // Only rows a header fetch made and no source has filled yet.
  std::vector<std::uint32_t> work;
  for (std::uint32_t uid : uids) {
    if (lookups->lacks_source(account_id, mailbox, uid)) work.push_back(uid);
  }
  if (work.empty()) return CommandOutput::of(prefetch_result(true, "All messages already classified", 0));

  auto session = imap::connect_account(account_id);
  if (!session) return CommandOutput::of(prefetch_result(false, session.error(), 0));
  auto selected = imap::select_mailbox(*session, mailbox);
  if (!selected) {
    imap::end_session(std::move(*session));
    return CommandOutput::of(prefetch_result(false, selected.error(), 0));
  }
  // The listed UIDs were cached under another UIDVALIDITY: none is fetched.
  auto changed = imap::mailbox_identity_changed(*db, account_id, mailbox, *selected);
  if (!changed || *changed) {
    imap::end_session(std::move(*session));
    return CommandOutput::of(
        prefetch_result(false, changed ? imap::identity_changed_text(mailbox) : changed.error(), 0));
  }

  std::sort(work.begin(), work.end());
  std::optional<std::string> fetch_error;
  std::size_t stored = 0;
  {
    RunStore run{*lookups, db::MessageWriter(*db), sorting::TransactionClassifier(*db)};
    BatchFetcher batches(*session, work);
    while (auto fetched = batches.next()) {
      if (!*fetched) {
        fetch_error = "UID FETCH raw_source failed: " + fetched->error();
        break;
      }
      for (imap::FetchItem& item : **fetched) {
        if (!item.uid) continue;
        std::string source = take_source(item);
        if (helpers::is_blank(source)) continue;
        store_prefetched(run, account_id, mailbox, *item.uid, std::move(source));
        ++stored;
      }
    }
  }
  imap::end_session(std::move(*session));
  // What was stored stays stored; the count says how many.
  if (fetch_error) return CommandOutput::of(prefetch_result(false, *fetch_error, stored));

  if (auto pass_db = db::open_database()) purge_due_deletions(std::move(*pass_db));
  return CommandOutput::of(prefetch_result(
      true, "Prefetched and parsed " + std::to_string(stored) + " message(s) in '" + mailbox + "'", stored));
}

}  // namespace vantaro::commands
