#!/usr/bin/env bash
# Requests per second and latency of the local server beside nginx serving the same files from disk, for a
# 1 KB and a 200 KB file at 1, 8 and 64 connections. Loopback only; every run is bounded in time.
#   bench/app_cache/serve_vs_nginx.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="$1"
seconds="${2:-5}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

need=()
command -v wrk >/dev/null || need+=(wrk)
[ -x /usr/sbin/nginx ] || need+=(nginx-light)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

work="$(mktemp -d)"
server_pid=""; nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The same two files as a bundle and as a folder.
mkdir -p "$work/www/app"
head -c 1024 /dev/urandom | base64 -w 76 | head -c 1024 > "$work/www/app/small.js"
head -c 204800 /dev/urandom | base64 -w 76 | head -c 204800 > "$work/www/app/large.js"
(cd "$work/www/app" && zip -q -9 "$work/bundle.zip" small.js large.js)

# Our server: started with a pipe on stdin that stays open until the script ends.
mkfifo "$work/stdin"
"$build/bench/app_cache/app_cache_serve" "$work/bundle.zip" app < "$work/stdin" > "$work/port" &
server_pid=$!
exec 3> "$work/stdin"
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
ours="$(head -n1 "$work/port")"

nginx_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -p "$work/nginx/logs"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/tmp;
  server { listen 127.0.0.1:$nginx_port; root $work/www; }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
sleep 0.5

printf "%-8s %-9s %5s %12s %12s\n" server file conns "requests/s" "latency avg"
for file in small.js large.js; do
  for conns in 1 8 64; do
    threads=$(( conns < 4 ? conns : 4 ))
    for name in local nginx; do
      port="$ours"; [ "$name" = nginx ] && port="$nginx_port"
      out="$(wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency "http://127.0.0.1:$port/app/$file")"
      rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
      lat="$(awk '/Latency/ {print $2; exit}' <<<"$out")"
      printf "%-8s %-9s %5s %12s %12s\n" "$name" "$file" "$conns" "$rps" "$lat"
    done
  done
done
