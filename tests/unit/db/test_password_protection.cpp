/*
 * Checks how passwords are encrypted for storage under a master key held in a credential store,
 * with an in-memory store standing in for the platform's. Encrypting and decrypting both begin by
 * fetching the key, creating and saving one when the entry is absent, and then run AES-256-GCM on
 * the text. The tests read the store's counters (entries opened, reads, writes) to tell a created
 * key from a reused one. Failures are compared as whole strings, so changing the wording of an
 * error breaks these tests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "db/password_protection.hpp"
#include "platform/credential_store_memory.hpp"
#include "security/aes_gcm.hpp"
#include "security/base64.hpp"

namespace {

using namespace vantaro;
using db::decrypt_password;
using db::DecryptFault;
using db::encrypt_password;
using platform::MemoryCredentialStore;

// These must equal the names used by the functions under test; otherwise keys preset here would
// land in another entry and a new key would be created beside them.
const char* kService = "Vantaro";
const char* kUser = "master_key";

// Repeats one byte so that a test can rebuild the same raw key for direct cipher calls. A length
// other than 32 gives well-formed Base64 of a wrongly sized key.
std::string key_text(char fill, std::size_t length = 32) {
  return security::base64_encode(std::string(length, fill));
}

TEST(PasswordProtection, FirstUseCreatesOneKeyAndTextsRoundTrip) {
  MemoryCredentialStore store;
  auto first = encrypt_password(store, "hunter2");
  ASSERT_TRUE(first) << first.error();
  auto key = store.get(kService, kUser);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->size(), 44u);
  auto key_bytes = security::base64_decode_strict(*key);
  ASSERT_TRUE(key_bytes);
  EXPECT_EQ(key_bytes->size(), 32u);

  auto second = encrypt_password(store, "hunter2");
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);  // fresh nonce each time
  EXPECT_EQ(store.writes(), 1);
  EXPECT_EQ(*store.get(kService, kUser), *key);
  for (const auto& text : {*first, *second}) {
    auto plain = decrypt_password(store, text);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(*plain, "hunter2");
  }

  // Layout: Base64 of nonce || ciphertext || tag, 28 bytes longer than the
  // UTF-8 password.
  for (const std::string& password : {std::string(), std::string("a"), std::string("ñandú"), std::string(100, 'x')}) {
    auto text = encrypt_password(store, password);
    ASSERT_TRUE(text);
    // Re-encoding the decoded bytes must give the same characters, which rules out line breaks or
    // missing padding in the output.
    EXPECT_EQ(*text, security::base64_encode(*security::base64_decode_strict(*text)));
    // size() counts bytes, not letters: "ñandú" has five letters but 7 UTF-8 bytes, so 35 bytes
    // come out. The 28 are a 12-byte nonce and a 16-byte tag.
    EXPECT_EQ(security::base64_decode_strict(*text)->size(), password.size() + 28) << password;
    auto back = decrypt_password(store, *text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, password);
  }
  // An empty password leaves just nonce and tag: 28 bytes make ten Base64 groups, 40 characters.
  EXPECT_EQ(encrypt_password(store, "")->size(), 40u);
}

TEST(PasswordProtection, UsesAKeyStoredBeforehandInTheStandardLayout) {
  MemoryCredentialStore store;
  store.set(kService, kUser, key_text('\x2a'));
  auto text = encrypt_password(store, "pass word");
  ASSERT_TRUE(text);
  // The preset through set() is not counted by writes(), so 0 means that encrypting stored
  // nothing.
  EXPECT_EQ(store.writes(), 0);

  auto raw = *security::base64_decode_strict(*text);
  auto cipher = security::Aes256Gcm::create(security::AesKey(std::string(32, '\x2a')));
  ASSERT_TRUE(cipher);
  // Opening with a separately built cipher pins the layout itself; a round trip would still pass
  // if both directions changed together. Here 12 nonce bytes are followed by 9 + 16 = 25 bytes of
  // ciphertext and tag.
  auto plain = cipher->open(raw.substr(0, 12), raw.substr(12));
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, "pass word");
}

TEST(PasswordProtection, StoredTextFaultsGiveTheirTexts) {
  MemoryCredentialStore store;
  store.set(kService, kUser, key_text('\x11'));
  auto good = *encrypt_password(store, "secret");  // 34 bytes, 48 characters ending "=="
  ASSERT_EQ(good.substr(46), "==");
  std::string raw = *security::base64_decode_strict(good);

  std::string altered_tag = raw;
  altered_tag.back() = static_cast<char>(altered_tag.back() ^ 0x80);
  std::string altered_nonce = raw;
  altered_nonce[0] = static_cast<char>(altered_nonce[0] ^ 0x01);

  auto foreign_store = MemoryCredentialStore();
  foreign_store.set(kService, kUser, key_text('\x12'));
  auto foreign = *encrypt_password(foreign_store, "secret");

  // Valid ciphertext whose plaintext is not UTF-8.
  auto cipher = security::Aes256Gcm::create(security::AesKey(std::string(32, '\x11')));
  const std::string nonce(12, '\x05');
  // Sealed under the store's own key, so authentication passes and the UTF-8 check is reached.
  // 0xC3 opens a two-byte sequence that 0x28 cannot continue, hence the fault at byte 2, after
  // "ab".
  auto not_utf8 = security::base64_encode(nonce + *cipher->seal(nonce, "ab\xc3\x28"));

  struct Case {
    std::string stored;
    std::string error;
  };
  // The rows run from Base64 through minimum length and authentication to UTF-8. The length check
  // asks for a whole nonce and no more: 11 bytes are too short, while 12 pass it and fail in
  // decryption, as do 27, one short of nonce plus tag. The "\r\n" row keeps the length at 48, so
  // it gets past the multiple-of-4 rule and fails at offset 44.
  const Case cases[] = {
      {"not base64!", "password b64 decode failed: invalid length 11 (not a multiple of 4)"},
      {good.substr(0, 46), "password b64 decode failed: invalid length 46 (not a multiple of 4)"},  // "==" cut
      {good.substr(0, 44) + "\r\n" + good.substr(46), "password b64 decode failed: invalid character at offset 44"},
      {"", "encrypted password too short"},
      {security::base64_encode(std::string(11, 'n')), "encrypted password too short"},
      {security::base64_encode(std::string(12, 'n')), "decrypt failed: Error"},
      {security::base64_encode(raw.substr(0, 27)), "decrypt failed: Error"},
      {security::base64_encode(altered_tag), "decrypt failed: Error"},
      {security::base64_encode(altered_nonce), "decrypt failed: Error"},
      {foreign, "decrypt failed: Error"},
      {not_utf8, "utf8 failed: invalid utf-8 sequence at byte 2"},
  };
  for (const auto& c : cases) {
    DecryptFault fault = DecryptFault::None;
    auto r = decrypt_password(store, c.stored, &fault);
    ASSERT_FALSE(r) << c.stored;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(fault, DecryptFault::Text) << c.error;
  }
  EXPECT_EQ(store.writes(), 0);
}

TEST(PasswordProtection, KeyFaultsFailEveryCallAndLeaveTheEntry) {
  struct Case {
    std::string stored_key;
    std::string error;
  };
  // Keys of 31, 32 and 33 bytes all encode to 44 characters, so a wrong size shows up after
  // decoding, not in the text length. An empty entry counts as a faulty key, not as an absent one.
  // In the last row 'B' has the value 1, and its low two bits belong to no byte.
  const Case cases[] = {
      {key_text('k', 31), "master key length invalid"},
      {key_text('k', 33), "master key length invalid"},
      {"", "master key length invalid"},
      {key_text('k') + "\n", "master key b64 decode failed: invalid length 45 (not a multiple of 4)"},
      {" " + key_text('k').substr(1), "master key b64 decode failed: invalid character at offset 0"},
      {std::string(42, 'A') + "B=", "master key b64 decode failed: non-zero trailing bits at offset 42"},
  };
  for (const auto& c : cases) {
    MemoryCredentialStore store;
    store.set(kService, kUser, c.stored_key);
    auto enc = encrypt_password(store, "pw");
    ASSERT_FALSE(enc);
    EXPECT_EQ(enc.error(), c.error);
    DecryptFault fault = DecryptFault::None;
    // The text is valid Base64 of 40 bytes, long enough for nonce and tag, so the reported fault
    // has to come from the key.
    auto dec = decrypt_password(store, key_text('x', 40), &fault);
    ASSERT_FALSE(dec);
    EXPECT_EQ(dec.error(), c.error);
    EXPECT_EQ(fault, DecryptFault::Key);
    EXPECT_EQ(store.writes(), 0);
    // A faulty key stays as it was; replacing it would make texts encrypted under a repairable
    // entry unreadable for good.
    EXPECT_EQ(*store.get(kService, kUser), c.stored_key);
  }
}

TEST(PasswordProtection, StoreFaultsNameTheirStep) {
  {
    MemoryCredentialStore store;
    store.fail_entry("no service");
    EXPECT_EQ(encrypt_password(store, "pw").error(), "keyring init failed: no service");
    // "AAAA" decodes to three bytes, too short for a stored password, yet the store's error is
    // returned: the key is fetched before the text is judged.
    EXPECT_EQ(decrypt_password(store, "AAAA").error(), "keyring init failed: no service");
    EXPECT_EQ(store.reads(), 0);
  }
  {
    // A read that fails (a locked collection, several entries) never
    // creates a key.
    MemoryCredentialStore store;
    store.fail_read("the entry Vantaro/master_key stays locked");
    EXPECT_EQ(encrypt_password(store, "pw").error(),
              "keyring read failed: the entry Vantaro/master_key stays locked");
    EXPECT_EQ(decrypt_password(store, "AAAA").error(),
              "keyring read failed: the entry Vantaro/master_key stays locked");
    EXPECT_EQ(store.writes(), 0);
  }
  {
    MemoryCredentialStore store;
    store.fail_write("collection is read-only");
    EXPECT_EQ(encrypt_password(store, "pw").error(), "keyring set failed: collection is read-only");
    // A failed write fails the encryption too, so no text is handed out under a key that was not
    // kept.
    EXPECT_FALSE(store.get(kService, kUser).has_value());
  }
}

TEST(PasswordProtection, AVanishedEntryMeansANewKeyAndOldTextsNoLongerOpen) {
  MemoryCredentialStore store;
  auto text = *encrypt_password(store, "pw");
  auto old_key = *store.get(kService, kUser);
  store.remove(kService, kUser);  // the key is read afresh on every call
  // Decrypting also creates a missing key, then fails authentication because the text was sealed
  // under the old one.
  auto r = decrypt_password(store, text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "decrypt failed: Error");
  ASSERT_TRUE(store.get(kService, kUser).has_value());
  EXPECT_NE(*store.get(kService, kUser), old_key);
}

// Eight first uses at once: the first read is held until all eight callers
// have opened the entry, so without the read-or-create lock the other
// seven would find no entry while it waits and store keys of their own.
TEST(PasswordProtection, ConcurrentFirstUsesStoreOneKey) {
  constexpr int kThreads = 8;
  MemoryCredentialStore store;
  store.on_read([&](int number) {
    if (number != 1) return;
    // The deadline ends the wait after ten seconds, so the test cannot hang if some caller never
    // opens the entry.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (store.entries_opened() < kThreads && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  });

  // Sized before the threads start, so that each one assigns its own element and the vector never
  // reallocates under them.
  std::vector<Result<std::string>> results(kThreads, Result<std::string>(Err("not run")));
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] { results[i] = encrypt_password(store, "password " + std::to_string(i)); });
  }
  for (auto& t : threads) t.join();

  // Checked before the loop below, whose decrypt calls open the entry as well.
  EXPECT_EQ(store.entries_opened(), kThreads);
  EXPECT_EQ(store.writes(), 1);
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(results[i]) << results[i].error();
    auto plain = decrypt_password(store, *results[i]);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(*plain, "password " + std::to_string(i));
  }
}

}  // namespace
