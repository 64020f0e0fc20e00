"""Seeding for the tests of the rule, folder, vendor and contact commands:
cached messages written straight into mail_messages, stores prepared before
the driver first opens them, and triggers that refuse a write."""

import os
import sqlite3
import tempfile
import unittest

from support import Driver, execute, query

NOW = r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$"
UUID_V4 = r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"


def seed_message(db_path, account, mailbox, uid, **columns):
    """One cached message; columns not given keep the table's defaults."""
    columns = dict(account_id=account, mailbox=mailbox, uid=uid, **columns)
    names = ", ".join(columns)
    marks = ", ".join("?" for _ in columns)
    execute(db_path, f"INSERT INTO mail_messages ({names}) VALUES ({marks})", tuple(columns.values()))


def seed_rows(db_path, rows, account, mailbox="INBOX"):
    """Many cached messages in one transaction, each (uid, {column: value});
    columns not given keep the table's defaults."""
    conn = sqlite3.connect(db_path, timeout=10)
    try:
        for uid, columns in rows:
            columns = dict(account_id=account, mailbox=mailbox, uid=uid, **columns)
            conn.execute(f"INSERT INTO mail_messages ({', '.join(columns)}) "
                         f"VALUES ({', '.join('?' for _ in columns)})", tuple(columns.values()))
        conn.commit()
    finally:
        conn.close()


def message(db_path, account, mailbox, uid, columns):
    """The named columns of one cached message, as a tuple."""
    rows = query(db_path, f"SELECT {columns} FROM mail_messages "
                          "WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3", (account, mailbox, uid))
    return rows[0] if rows else None


def refuse(db_path, name, timing, table, when="1"):
    """A trigger that makes the writes it catches fail with 'refused by test'."""
    execute(db_path, f"CREATE TRIGGER {name} BEFORE {timing} ON {table} WHEN {when} "
                     "BEGIN SELECT RAISE(ABORT, 'refused by test'); END")


def fresh_schema():
    """The CREATE statements of a new store, by object name."""
    with Driver() as d:
        d.value("languageGet")
        return dict(query(d.db_path, "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL"))


def prepared_store(test, *statements, collation=None):
    """A data directory whose store already holds `statements` (run with a
    collation the program does not know, when one is named) before the
    program first opens it. Removed when `test` ends."""
    home = tempfile.TemporaryDirectory(prefix="vantaro-data.")
    test.addCleanup(home.cleanup)
    os.mkdir(os.path.join(home.name, "ostrane-vantaro"))
    conn = sqlite3.connect(os.path.join(home.name, "ostrane-vantaro", "vantaro.db"))
    try:
        if collation:
            conn.create_collation(collation, lambda a, b: (a > b) - (a < b))
        for statement in statements:
            conn.execute(statement)
        conn.commit()
    finally:
        conn.close()
    return home.name


# A generated column as a prepared store declares it, and the expression
# `fail_when_read` puts in its place.
PLAIN_COLUMN = "GENERATED ALWAYS AS (0) VIRTUAL"
NOT_JSON = "json_extract('not json', '$')"


def fail_when_read(db_path, table, expression=NOT_JSON):
    """Gives the generated column of `table` declared with PLAIN_COLUMN the
    `expression` instead, behind the store's back (writable_schema), so that
    reading it from rows stored before fails while a query runs."""
    conn = sqlite3.connect(db_path)
    try:
        version = conn.execute("PRAGMA schema_version").fetchone()[0]
        conn.execute("PRAGMA writable_schema = ON")
        conn.execute("UPDATE sqlite_master SET sql = replace(sql, 'AS (0)', ?1) WHERE name = ?2",
                     (f"AS ({expression})", table))
        conn.execute(f"PRAGMA schema_version = {version + 1}")
        conn.execute("PRAGMA writable_schema = OFF")
        conn.commit()
    finally:
        conn.close()


def check_store_cannot_open(test, calls):
    """Runs each (command, arguments, extra keys) on a store whose data
    directory cannot be made: every one answers ok false with the opening
    error, and its extra keys hold their empty values."""
    with tempfile.NamedTemporaryFile() as not_a_dir, Driver(data_home=not_a_dir.name) as d:
        for cmd, args, extra in calls:
            with test.subTest(cmd=cmd):
                value = d.value(cmd, args)
                test.assertEqual(list(value), ["ok", "message"] + list(extra))
                test.assertFalse(value["ok"])
                test.assertTrue(value["message"].startswith("Could not create app data dir: "))
                for key, empty in extra.items():
                    test.assertEqual(value[key], empty)


def check_list_cannot_prepare_or_run(test, table, column, list_cmd, key):
    """The record list `list_cmd` on stores whose `table` lacks the text
    column `column` (the list cannot be prepared), and whose `column`
    cannot be computed for a stored row (the list fails as it runs)."""
    sql = fresh_schema()[table]
    declaration = f"{column} TEXT NOT NULL DEFAULT '',"
    test.assertIn(declaration, sql)
    with Driver(data_home=prepared_store(test, sql.replace(declaration, ""))) as d:
        test.assertEqual(d.value(list_cmd), {
            "ok": False, "message": f"DB prepare failed: no such column: {column}", key: []})
    with Driver(data_home=prepared_store(test, sql.replace(declaration, f"{column} TEXT {PLAIN_COLUMN},"))) as d:
        d.value(list_cmd)
        execute(d.db_path, f"INSERT INTO {table} (id, created_at, updated_at) VALUES ('x1', '', '')")
        fail_when_read(d.db_path, table)
        test.assertEqual(d.value(list_cmd), {
            "ok": False, "message": "DB query failed: malformed JSON", key: []})


class StoreCase(unittest.TestCase):
    """One driver on a fresh store for each test; the first command has
    created the store, so rows can be seeded at once."""

    def setUp(self):
        self.d = Driver()
        self.d.value("languageGet")
        self.db = self.d.db_path

    def tearDown(self):
        self.d.close()

    def device_id(self):
        return query(self.db, "SELECT device_id FROM app_sync_state WHERE id = 1")[0][0]
