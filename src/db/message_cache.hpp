// The message cache (table mail_messages): the local copy of the mail, one
// row per (account, server mailbox, UID). Every statement on the table lives
// in the parts this header gathers:
//   message_cache_store    the rows: listing, storing headers and messages,
//                          flags, folder, removal, due deletions
//   message_cache_marks    re-classification marks, folder retention, re-sorts
//   message_cache_reading  header fetch, message view, attachments, identity
//   message_cache_actions  the cache side of flag, move and delete commands
//   message_cache_jobs     prefetch, re-classification runs, deletion passes
//   message_cache_spam     the spam and unsubscribe action
//   message_cache_sync     the cached rows brought in line with the server
// Each part states its own error rule.
//
// Each operation works on a connection its caller opened and owns, takes one
// now value per call for the time columns it writes, and opens no
// transaction of its own.
#pragma once

#include "db/message_cache_actions.hpp"
#include "db/message_cache_jobs.hpp"
#include "db/message_cache_marks.hpp"
#include "db/message_cache_reading.hpp"
#include "db/message_cache_spam.hpp"
#include "db/message_cache_store.hpp"
#include "db/message_cache_sync.hpp"
