#!/usr/bin/env bash
# Requests per second and latency of the local server beside nginx serving the same files from disk, for a
# 1 KB and a 200 KB file at 1, 8 and 64 connections. Loopback only; every run is bounded in time.
#   bench/app_cache/serve_vs_nginx.sh BUILD_DIR [SECONDS] [CONNECTIONS...]
# Prints one line per run: server file connections requests/s latency-average latency-p99 (wrk's units).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [SECONDS] [CONNECTIONS...]" >&2; exit 2; }
build="$1"
seconds="${2:-5}"
shift $(($# < 2 ? $# : 2))
connections=("$@")
[ ${#connections[@]} -gt 0 ] || connections=(1 8 64)
serve="$build/bench/app_cache/app_cache_serve"
nginx=/usr/sbin/nginx

say() { echo "serve_vs_nginx: $*" >&2; }
[ -x "$serve" ] || { say "$serve is missing (build with SIRM_BUILD_BENCH=ON, the release preset)"; exit 1; }

need=()
command -v wrk >/dev/null || need+=(wrk)
[ -x "$nginx" ] || need+=(nginx-light)
command -v zip >/dev/null || need+=(zip)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

work="$(mktemp -d)"
server_pid=""; nginx_pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until something accepts connections on 127.0.0.1:$1.
wait_for_port() {
  local port="$1" what="$2"
  for _ in $(seq 100); do
    if (exec 4<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  say "$what does not answer on 127.0.0.1:$port"
  exit 1
}

# The same two files as a bundle and as a folder.
mkdir -p "$work/www/app"
python3 - "$work/www/app" <<'PY'
import base64, os, sys
for name, size in (("small.js", 1024), ("large.js", 204800)):
    with open(os.path.join(sys.argv[1], name), "w") as out:
        out.write(base64.encodebytes(os.urandom(size)).decode()[:size])
PY
(cd "$work/www/app" && zip -q -9 "$work/bundle.zip" small.js large.js)
# nginx started by root serves from unprivileged workers, which must be able to read the folder.
chmod -R a+rX "$work"

# Our server: its standard input is a pipe that stays open until the script ends.
mkfifo "$work/stdin"
"$serve" "$work/bundle.zip" app < "$work/stdin" > "$work/port" 2> "$work/serve.log" &
server_pid=$!
exec 3> "$work/stdin"
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
ours="$(head -n1 "$work/port")"
[ -n "$ours" ] || { say "the local server did not start: $(cat "$work/serve.log")"; exit 1; }
wait_for_port "$ours" "the local server"

nginx_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
# Every path nginx writes to points into the scratch folder, so it runs without root.
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  default_type application/javascript;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server { listen 127.0.0.1:$nginx_port; root $work/www; }
}
CONF
"$nginx" -e "$work/nginx/logs/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
wait_for_port "$nginx_port" "nginx (see its error log: $(cat "$work/nginx/logs/error.log" 2>/dev/null))"

# Both must answer the same bytes before their speed means anything.
for file in small.js large.js; do
  for port in "$ours" "$nginx_port"; do
    if ! curl -sf -o "$work/answer" "http://127.0.0.1:$port/app/$file" || ! cmp -s "$work/answer" "$work/www/app/$file"; then
      say "127.0.0.1:$port does not serve app/$file as it is on disk: $(curl -si "http://127.0.0.1:$port/app/$file" | head -c 300)"
      exit 1
    fi
  done
done

printf "%-8s %-9s %5s %12s %12s %12s\n" server file conns "requests/s" "latency-avg" "latency-p99"
for file in small.js large.js; do
  for conns in "${connections[@]}"; do
    threads=$(( conns < 4 ? conns : 4 ))
    for name in local nginx; do
      port="$ours"; [ "$name" = nginx ] && port="$nginx_port"
      out="$(wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency "http://127.0.0.1:$port/app/$file")"
      rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
      avg="$(awk '$1 == "Latency" {print $2; exit}' <<<"$out")"
      p99="$(awk '$1 == "99%" {print $2; exit}' <<<"$out")"
      errors="$(awk '/Non-2xx|Socket errors/' <<<"$out")"
      [ -z "$errors" ] || say "$name $file $conns connections: $errors"
      printf "%-8s %-9s %5s %12s %12s %12s\n" "$name" "$file" "$conns" "$rps" "$avg" "$p99"
    done
  done
done
