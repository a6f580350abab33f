#!/usr/bin/env bash
# A local hosted community in one command: a PostgreSQL cluster in a folder of its own
# (tools/pg_cluster.sh, run as the unprivileged "postgres" user when this runs as root) and one or
# more norvind-server instances on loopback, with the local sign-in provider (tools/dev_idp).
#   tools/serve.sh [--instances N] [--port P] [--folder DIR]
# Instances listen on P, P+1, ... (default 8480). Everything stops when this script is stopped.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
instances=1
port=8480
folder="$here/build/community"
while [ $# -gt 0 ]; do
  case "$1" in
  --instances) instances="$2"; shift 2 ;;
  --port) port="$2"; shift 2 ;;
  --folder) folder="$2"; shift 2 ;;
  *) echo "usage: $0 [--instances N] [--port P] [--folder DIR]" >&2; exit 2 ;;
  esac
done

cd "$here"
bash tools/setup.sh
NORVIND_TARGETS="norvind-server set_claims" bash tools/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
server="$here/build/out/norvind-server"
mkdir -p "$folder"
folder="$(cd "$folder" && pwd)"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  bash "$here/tools/pg_cluster.sh" stop "$folder/postgres" || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- Database ---------------------------------------------------------------------------------------
bash tools/pg_cluster.sh start "$folder/postgres"
cluster="$(cat "$folder/postgres/conninfo")"
if ! psql "$cluster dbname=postgres" -tAc "SELECT 1 FROM pg_database WHERE datname = 'norvind'" | grep -q 1; then
  psql "$cluster dbname=postgres" -qc "CREATE DATABASE norvind"
fi
database="$cluster dbname=norvind"

# --- Sign-in provider (as tools/run.sh: unless NORVIND_REAL_GOOGLE=1) ---------------------------------
google=()
if [ "${NORVIND_REAL_GOOGLE:-0}" != 1 ] && [ -d "$here/tools/dev_idp/node_modules/oidc-provider" ]; then
  idp_port="${NORVIND_DEV_IDP_PORT:-47800}"
  node "$here/tools/dev_idp/server.mjs" --port "$idp_port" >"$folder/dev_idp.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q NORVIND_DEV_IDP_READY "$folder/dev_idp.log" 2>/dev/null && break; sleep 0.1; done
  google=(--google-origin "http://127.0.0.1:$idp_port")
  echo "sign-in provider: http://127.0.0.1:$idp_port (start the program with NORVIND_GOOGLE_AUTH_ORIGIN and NORVIND_GOOGLE_TOKEN_ORIGIN set to it)"
fi

# --- Server instances -----------------------------------------------------------------------------------
dictionary="$here/build/out/data/dictionary.sqlite3"
extra=()
[ -f "$dictionary" ] && extra=(--dictionary "$dictionary")
# Every instance serves every object (the objects folder is shared); their download links all name
# the first instance, and a program that lists every instance tries the others when it is down.
addresses="http://127.0.0.1:$port"
if [ "$instances" -gt 1 ]; then
  extra+=(--public-url "http://127.0.0.1:$port")
  for i in $(seq 2 "$instances"); do addresses="$addresses,http://127.0.0.1:$((port + i - 1))"; done
fi
for i in $(seq 1 "$instances"); do
  p=$((port + i - 1))
  log="$folder/server-$i.log"
  "$server" --database "$database" --signing-key "$folder/signing-key.pem" --listen 127.0.0.1 --port "$p" \
    "${google[@]}" "${extra[@]}" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q NORVIND_SERVER_READY "$log" 2>/dev/null && break; sleep 0.1; done
  grep -q NORVIND_SERVER_READY "$log" || { echo "instance $i did not start; its log:" >&2; cat "$log" >&2; exit 1; }
  echo "instance $i: http://127.0.0.1:$p (log $log)"
done

cat <<EOT

Point the program at the community (no rebuild needed):
  NORVIND_COMMUNITY_URL=$addresses tools/run.sh
or put COMMUNITY_URL=$addresses into assets/.env.
Make an administrator (after their first sign-in):
  build/out/set_claims --database "\$(cat $folder/postgres/conninfo) dbname=norvind" --email someone@example.com --claim role=admin
Stop with Ctrl-C.
EOT
wait
