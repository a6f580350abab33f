#!/usr/bin/env bash
# A private PostgreSQL 15 cluster in a folder of its own, for tests and local trials:
#   tools/pg_cluster.sh start DIR [postgres -c options, e.g. -c fsync=off]
#   tools/pg_cluster.sh stop DIR
# start creates the cluster in DIR/data when it is missing and starts it listening only on 127.0.0.1,
# on a free port chosen at start (several checkouts run tests at once), with its unix socket in
# DIR/socket. It writes DIR/conninfo (mode 600): a libpq connection string without dbname, e.g.
#   host=127.0.0.1 port=41234 user=norvind password=...
# and DIR/port. The cluster's superuser is "norvind" with a random password (DIR/password, 600).
# PostgreSQL refuses to run as root: as root the server runs as the unprivileged "postgres" user
# (made by Debian's package), which then owns DIR/data and DIR/socket.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR [postgres -c options...]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action="$1"
dir="$2"
shift 2
bin=/usr/lib/postgresql/15/bin
[ -x "$bin/pg_ctl" ] || {
  echo "pg_cluster: PostgreSQL 15 is not installed (tools/setup.sh installs it)" >&2
  exit 1
}

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
data="$dir/data"
socket="$dir/socket"

# Runs a command as the server's user.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  if [ -f "$data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" stop -D "$data" -m fast -w -t 60 >/dev/null 2>&1 ||
      as_server "$bin/pg_ctl" stop -D "$data" -m immediate -w -t 30 >/dev/null 2>&1 || true
  fi
}

case "$action" in
stop)
  stop_cluster
  rm -f "$dir/conninfo" "$dir/port"
  ;;
start)
  # A cluster left running by an interrupted run is stopped first, so the port is chosen afresh.
  stop_cluster
  if [ ! -f "$data/PG_VERSION" ]; then
    rm -rf "$data"
    umask 077
    head -c 24 /dev/urandom | base64 | tr -d '/+=' >"$dir/password"
    mkdir -p "$data"
    if [ "$(id -u)" -eq 0 ]; then
      chown postgres: "$data"
      # The password file is read by initdb as the server's user.
      pwfile="$(mktemp)"
      cp "$dir/password" "$pwfile"
      chown postgres: "$pwfile"
    else
      pwfile="$dir/password"
    fi
    as_server "$bin/initdb" -D "$data" -U norvind --pwfile="$pwfile" --auth=scram-sha-256 \
      --encoding=UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      [ "$pwfile" != "$dir/password" ] && rm -f "$pwfile"
      exit 1
    }
    [ "$pwfile" != "$dir/password" ] && rm -f "$pwfile"
    umask 022
  fi
  mkdir -p "$socket"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$socket"
  touch "$dir/server.log"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/server.log"
  password="$(cat "$dir/password")"
  # A random port in the dynamic range; another is tried when it is taken.
  for attempt in $(seq 1 20); do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    options="-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$socket"
    for extra in "$@"; do options="$options $extra"; done
    if as_server "$bin/pg_ctl" start -D "$data" -l "$dir/server.log" -w -t 60 -o "$options" >/dev/null 2>&1; then
      (
        umask 077
        echo "host=127.0.0.1 port=$port user=norvind password=$password" >"$dir/conninfo"
        echo "$port" >"$dir/port"
      )
      echo "pg_cluster: PostgreSQL listening on 127.0.0.1:$port (conninfo in $dir/conninfo)"
      exit 0
    fi
    # Give up on anything but a taken port.
    tail -n 5 "$dir/server.log" | grep -qi "could not bind\|address already in use\|could not create" || break
  done
  echo "pg_cluster: PostgreSQL did not start; its log:" >&2
  tail -n 20 "$dir/server.log" >&2
  exit 1
  ;;
*)
  usage
  ;;
esac
