#!/usr/bin/env bash
# Peak resident memory of `qv-call` answering list_prompts, beside the size of its reply, at
# 1,000, 10,000, 99,000 and 100,000 prompts (about 670 bytes of reply a prompt; 99,000 and 100,000
# fall either side of a 64 MiB reply). Goal: peak at most 1.5x the reply at every size.
#   bench/commands/qv_call_memory.sh        (builds a release qv-call in build/qv-call-bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/qv-call-bench
bench/release_build.sh "$build" OFF qv-call >/dev/null
qv_call="$build/tools/qv-call/qv-call"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db="$work/prompts.db"
echo '{"cmd": "init_app"}' | "$qv_call" --db "$db" >/dev/null
sqlite3 "$db" "DELETE FROM prompts; WITH RECURSIVE n(v) AS (SELECT 0 UNION ALL SELECT v + 1 FROM n
  WHERE v < 49) INSERT INTO tags (name) SELECT 't' || v FROM n;"
filled=0
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%9s %12s %12s %7s\n' prompts reply_MB peak_MB ratio
for size in 1000 10000 99000 100000; do
  sqlite3 "$db" "BEGIN; WITH RECURSIVE n(v) AS (SELECT $filled UNION ALL SELECT v + 1 FROM n
    WHERE v < $size - 1) INSERT INTO prompts (id, title, content, category, created_at, updated_at)
    SELECT printf('%08d-0000-4000-8000-000000000000', v), 'Prompt number ' || v,
      substr(replace(hex(randomblob(200)), 'A', ' '), 1, 400), 'Category ' || (v % 10),
      '2026-01-01T00:00:00+00:00', printf('2026-01-01T%02d:%02d:%02d+00:00', v / 3600 % 24,
      v / 60 % 60, v % 60) FROM n;
    WITH RECURSIVE n(v) AS (SELECT $filled UNION ALL SELECT v + 1 FROM n WHERE v < $size - 1)
    INSERT INTO prompt_tags (prompt_id, tag_name)
      SELECT printf('%08d-0000-4000-8000-000000000000', v), 't' || (v % 50) FROM n;
    COMMIT; PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
  filled=$size
  echo '{"cmd": "list_prompts"}' | /usr/bin/time -f '%M' -o "$work/peak" "$qv_call" --db "$db" \
    | grep '^@reply ' >"$work/reply"
  reply=$(stat -c %s "$work/reply")
  peak=$(( $(cat "$work/peak") * 1024 ))
  awk -v n="$size" -v r="$reply" -v p="$peak" \
    'BEGIN { printf "%9d %12.1f %12.1f %6.2fx\n", n, r / 1e6, p / 1e6, p / r }'
done
