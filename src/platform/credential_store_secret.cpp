// The credential store over the Secret Service (libsecret). An entry is
// the item whose attributes are service = <service> and username = <user>,
// in any collection. Reading searches every collection, locked ones
// included, asks the service to unlock what it finds and loads the
// secrets: an empty result is the only "no entry"; an item whose secret
// stays unavailable (its collection is still locked because the unlock
// was refused, dismissed or impossible) is a read failure, so a locked
// keyring can never pass for a missing entry.
#include <libsecret/secret.h>

#include <string>

#include "platform/credential_store.hpp"

namespace vantaro::platform {

namespace {

// Attributes only: the schema name is not matched, so items stored by
// other tools with the same attributes (secret-tool) are found, and ours
// are found by them.
const SecretSchema kEntrySchema = {
    "org.vantaro.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

std::string take_message(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

struct Attributes {
  GHashTable* table;
  Attributes(const std::string& service, const std::string& user)
      : table(secret_attributes_build(&kEntrySchema, "service", service.c_str(), "username",
                                      user.c_str(), nullptr)) {}
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

class SecretServiceEntry : public CredentialEntry {
 public:
  SecretServiceEntry(SecretService* service, std::string service_name, std::string user)
      : service_(service), service_name_(std::move(service_name)), user_(std::move(user)) {}
  ~SecretServiceEntry() override { g_object_unref(service_); }

  Result<std::optional<std::string>> read() override {
    Attributes attributes(service_name_, user_);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(
        service_, &kEntrySchema, attributes.table,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error);
    if (error != nullptr) {
      g_list_free_full(items, g_object_unref);
      return Err(take_message(error, "search failed"));
    }
    const guint count = g_list_length(items);
    Result<std::optional<std::string>> result = std::optional<std::string>();
    if (count > 1) {
      result = Err("several entries for " + name());
    } else if (count == 1) {
      SecretValue* value = secret_item_get_secret(SECRET_ITEM(items->data));
      if (value == nullptr) {
        result = Err("the entry " + name() + " stays locked");
      } else {
        gsize length = 0;
        const gchar* data = secret_value_get(value, &length);
        result = std::optional<std::string>(std::string(data, length));
        secret_value_unref(value);
      }
    }
    g_list_free_full(items, g_object_unref);
    return result;
  }

  Result<void> write(const std::string& secret) override {
    Attributes attributes(service_name_, user_);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    const std::string label = service_name_ + " " + user_;
    GError* error = nullptr;
    gboolean stored = secret_service_store_sync(service_, &kEntrySchema, attributes.table,
                                                SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                nullptr, &error);
    secret_value_unref(value);
    if (!stored || error != nullptr) return Err(take_message(error, "the service refused the item"));
    return Ok();
  }

 private:
  std::string name() const { return service_name_ + "/" + user_; }

  SecretService* service_;
  std::string service_name_;
  std::string user_;
};

class SecretServiceStore : public CredentialStore {
 public:
  Result<std::unique_ptr<CredentialEntry>> entry(const std::string& service,
                                                 const std::string& user) override {
    GError* error = nullptr;
    // Opening the session now makes an unreachable service fail here,
    // before any search.
    SecretService* proxy = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (proxy == nullptr || error != nullptr) {
      if (proxy != nullptr) g_object_unref(proxy);
      return Err(take_message(error, "no Secret Service"));
    }
    return std::unique_ptr<CredentialEntry>(new SecretServiceEntry(proxy, service, user));
  }
};

}  // namespace

CredentialStore& system_credential_store() {
  static SecretServiceStore store;
  return store;
}

}  // namespace vantaro::platform
