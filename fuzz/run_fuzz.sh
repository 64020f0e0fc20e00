#!/usr/bin/env bash
# Builds a fuzz target with clang 14 (libFuzzer, ASan, UBSan) from the
# sources it tests and runs it from the table tests' inputs for a fixed
# time. A crash, a sanitizer report or a broken check of the target fails
# the run; the input that did it is left in the work directory.
#   fuzz/run_fuzz.sh <source-dir> <work-dir> [seconds] [target]
# Targets: imap_response (the IMAP response reader; whole and cut-up reads
# must agree), helpers (the text, header, address, URL and date helpers,
# with GMime, GLib and PCRE2), security (the scorer, the domain and link
# helpers, with GMime, GLib and PCRE2), json_reader (the strict JSON reader, against
# nlohmann's parser) and message (the message decoding steps, the attachment
# listing and every part's download, with GMime and PCRE2).
set -euo pipefail
src="$1" work="$2" seconds="${3:-30}" target="${4:-imap_response}"
cxx="${CLANGXX:-clang++-14}"
if ! command -v "$cxx" >/dev/null; then
  echo "$cxx is missing (packages clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi

case "$target" in
  imap_response)
    sources=("$src/fuzz/imap_response_fuzzer.cpp" "$src/src/imap_client/response.cpp")
    libs=()
    seed_writer="$src/fuzz/write_seeds.cpp" cases="$src/tests/unit/imap_client" ;;
  helpers)
    sources=("$src/fuzz/helpers_fuzzer.cpp" "$src"/src/helpers/*.cpp "$src"/src/mime/*.cpp)
    read -r -a libs <<<"$(pkg-config --cflags --libs gmime-3.0 glib-2.0 libpcre2-8)"
    seed_writer="$src/fuzz/write_helper_seeds.cpp" cases="$src/tests/unit/helpers" ;;
  security)
    # The scorer reads the text normalised (mail_text), which needs the
    # MIME helpers and so all of helpers/.
    sources=("$src/fuzz/security_fuzzer.cpp" "$src"/src/security/{scorer,registrable_domain,text_scan,base64}.cpp
             "$src"/src/helpers/*.cpp "$src"/src/mime/*.cpp)
    read -r -a libs <<<"$(pkg-config --cflags --libs gmime-3.0 glib-2.0 libpcre2-8)"
    seed_writer="$src/fuzz/write_security_seeds.cpp" cases="$src/tests/unit" ;;
  message)
    sources=("$src/fuzz/message_fuzzer.cpp" "$src"/src/mail/{attachments,message_decoding,cid_references}.cpp
             "$src"/src/helpers/*.cpp "$src"/src/mime/*.cpp "$src/src/security/base64.cpp")
    read -r -a libs <<<"$(pkg-config --cflags --libs gmime-3.0 glib-2.0 libpcre2-8)"
    seed_writer="$src/fuzz/write_message_seeds.cpp" cases="$src/tests/unit/mail" ;;
  json_reader)
    sources=("$src/fuzz/json_reader_fuzzer.cpp" "$src/src/base/json_reader.cpp" "$src/src/base/json.cpp")
    libs=()
    seed_writer="$src/fuzz/write_reader_seeds.cpp" cases="$src/tests/unit/base" ;;
  *)
    echo "unknown fuzz target: $target" >&2
    exit 2 ;;
esac

mkdir -p "$work"
rm -rf "$work/seeds" "$work/corpus" "$work"/crash-* "$work"/leak-* "$work"/oom-* "$work"/timeout-* "$work"/slow-unit-*
mkdir -p "$work/seeds" "$work/corpus"

"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$src/src" "${sources[@]}" "${libs[@]}" -o "$work/${target}_fuzzer"
"$cxx" -std=c++20 -O1 -I "$cases" "$seed_writer" -o "$work/write_seeds"
"$work/write_seeds" "$work/seeds"

cd "$work"
export LSAN_OPTIONS="suppressions=$src/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# A unit's time-out ends a unit that hangs: one that reserves the largest
# literal the reader takes (256 MiB) runs in half a second alone, but took
# 13 s under ASan on a loaded two-core machine.
# The fuzzer's own output goes to a file: on a failure its report is printed
# first (a test log shown cut keeps its head), the input that did it after it,
# and the whole output last.
status=0
"./${target}_fuzzer" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/" corpus seeds >fuzz.log 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  grep -E '^(Done|stat::)' fuzz.log
  exit 0
fi
echo "fuzz target $target failed with status $status; its report:"
grep -n -m 1 -A 60 -E '^==[0-9]+==|ERROR: libFuzzer|runtime error:|deadly signal|out-of-memory|Sanitizer' fuzz.log ||
  tail -n 60 fuzz.log
for artifact in "$work"/crash-* "$work"/leak-* "$work"/oom-* "$work"/timeout-* "$work"/slow-unit-*; do
  [ -f "$artifact" ] || continue
  echo "input $artifact ($(stat -c %s "$artifact") bytes), Base64, first 4 KiB:"
  head -c 4096 "$artifact" | base64 -w 100
done
echo "the fuzzer's whole output:"
cat fuzz.log
exit "$status"
