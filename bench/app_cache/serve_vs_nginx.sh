#!/usr/bin/env bash
# Requests per second and latency of the local server beside nginx serving the same files, for a 1 KB, a
# 200 KB and a 2 MB file at 1, 8 and 64 connections, and the time of a page load of 30 files over 6
# connections. Both get the request headers a WebKitGTK view sends for a script
# (webkit_script_request.headers, Accept-Encoding included). nginx is set up at its best for static files:
# as many workers as the local server has serving threads, sendfile, keep-alive without a request limit, the
# open-file cache, no access log, and a precompressed copy of every file that gzip_static serves to clients
# that accept gzip. Loopback only; every run is bounded in time.
#   [ROUNDS=N] bench/app_cache/serve_vs_nginx.sh BUILD_DIR [SECONDS] [CONNECTIONS...]
# Each measurement runs ROUNDS times (default 3), the two servers taking turns and the first to go
# alternating, so that a busy machine slows both alike. Prints one line per run: server file connections
# requests/s latency-average latency-p99 (wrk's units); for the page load: server page connections loads/s
# load-median load-p99 (in ms, with the unit).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [SECONDS] [CONNECTIONS...]" >&2; exit 2; }
build="$1"
seconds="${2:-5}"
shift $(($# < 2 ? $# : 2))
connections=("$@")
[ ${#connections[@]} -gt 0 ] || connections=(1 8 64)
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
serve="$build/bench/app_cache/app_cache_serve"
page_load="$build/bench/app_cache/page_load"
headers="$here/webkit_script_request.headers"
nginx=/usr/sbin/nginx
# The local server's serving threads (ServerOptions::threads); nginx gets as many workers.
workers=4
page_files=30
page_connections=6
page_loads=$((seconds * 150))
rounds="${ROUNDS:-3}"

say() { echo "serve_vs_nginx: $*" >&2; }
for needed in "$serve" "$page_load"; do
  [ -x "$needed" ] || { say "$needed is missing (build with SIRM_BUILD_BENCH=ON, the release preset)"; exit 1; }
done

need=()
command -v wrk >/dev/null || need+=(wrk)
[ -x "$nginx" ] || need+=(nginx-light)
command -v zip >/dev/null || need+=(zip)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

wrk_headers=()
curl_headers=()
while IFS= read -r line; do
  [ -n "$line" ] || continue
  wrk_headers+=(-H "$line")
  curl_headers+=(-H "$line")
done < "$headers"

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

# The same files as a bundle and as a folder. The page's files range from a large script to small assets.
mkdir -p "$work/www/app/page"
python3 - "$work/www/app" "$page_files" <<'PY'
import base64, os, sys
root, count = sys.argv[1], int(sys.argv[2])
def write(name, size):
    with open(os.path.join(root, name), "w") as out:
        out.write(base64.encodebytes(os.urandom(size)).decode()[:size])
for name, size in (("small.js", 1024), ("large.js", 204800), ("huge.js", 2097152)):
    write(name, size)
sizes = [204800, 102400, 61440, 40960, 30720, 20480, 16384, 12288, 10240, 8192, 6144, 5120, 4096, 4096, 3072]
sizes += [2048] * 5
sizes += [1024] * max(0, count - len(sizes))
for index, size in enumerate(sizes[:count]):
    write(f"page/f{index:02}.js", size)
PY
(cd "$work/www/app" && zip -q -9 -r "$work/bundle.zip" .)
# nginx's precompressed copies, made after the bundle so that it holds the files alone.
find "$work/www/app" -name '*.js' -exec gzip -9 -k {} +
page_paths=()
for index in $(seq 0 $((page_files - 1))); do page_paths+=("$(printf '/app/page/f%02d.js' "$index")"); done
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
worker_processes $workers;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_timeout 65;
  keepalive_requests 1000000;
  open_file_cache max=1000 inactive=60s;
  open_file_cache_valid 60s;
  open_file_cache_errors on;
  gzip_static on;
  default_type application/javascript;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server { listen 127.0.0.1:$nginx_port reuseport backlog=4096; root $work/www; }
}
CONF
"$nginx" -e "$work/nginx/logs/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
wait_for_port "$nginx_port" "nginx (see its error log: $(cat "$work/nginx/logs/error.log" 2>/dev/null))"

# Both must give the page the same bytes before their speed means anything: asked as a web view asks (the
# answer decoded as the view decodes it) and asked plainly.
for file in small.js large.js huge.js page/f00.js page/f29.js; do
  for port in "$ours" "$nginx_port"; do
    for how in webkit plain; do
      options=(-sf -o "$work/answer")
      [ "$how" = webkit ] && options+=(--compressed "${curl_headers[@]}")
      if ! curl "${options[@]}" "http://127.0.0.1:$port/app/$file" || ! cmp -s "$work/answer" "$work/www/app/$file"; then
        say "127.0.0.1:$port does not serve app/$file as it is on disk ($how): $(curl -si "http://127.0.0.1:$port/app/$file" | head -c 300)"
        exit 1
      fi
    done
  done
done
encoding="$(curl -s -o /dev/null -D - "${curl_headers[@]}" "http://127.0.0.1:$nginx_port/app/large.js" | tr -d '\r' |
            awk -F': ' 'tolower($1) == "content-encoding" {print $2}')"
[ "$encoding" = gzip ] || { say "nginx does not answer a web view's request with its precompressed copy"; exit 1; }

# The two servers' turns over the rounds, the first to go alternating (local nginx, nginx local, ...): the
# host's load drifts over a measurement, and a server that always went first would meet it first.
turns() {
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then echo local nginx; else echo nginx local; fi
  done
}

printf "%-8s %-9s %5s %12s %12s %12s\n" server file conns "requests/s" "latency-avg" "latency-p99"
for file in small.js large.js huge.js; do
  for conns in "${connections[@]}"; do
    threads=$(( conns < 4 ? conns : 4 ))
    for name in $(turns); do
      port="$ours"; [ "$name" = nginx ] && port="$nginx_port"
      out="$(wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency "${wrk_headers[@]}" "http://127.0.0.1:$port/app/$file")"
      rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
      avg="$(awk '$1 == "Latency" {print $2; exit}' <<<"$out")"
      p99="$(awk '$1 == "99%" {print $2; exit}' <<<"$out")"
      errors="$(awk '/Non-2xx|Socket errors/' <<<"$out")"
      [ -z "$errors" ] || say "$name $file $conns connections: $errors"
      printf "%-8s %-9s %5s %12s %12s %12s\n" "$name" "$file" "$conns" "$rps" "$avg" "$p99"
    done
  done
done
for name in $(turns); do
  port="$ours"; [ "$name" = nginx ] && port="$nginx_port"
  result="$("$page_load" "$port" "$page_connections" "$page_loads" "$headers" "${page_paths[@]}")"
  read -r loads load_median load_p99 loads_per_second <<<"$result"
  printf "%-8s %-9s %5s %12s %12s %12s\n" "$name" page "$page_connections" "$loads_per_second" \
    "${load_median}ms" "${load_p99}ms"
done
