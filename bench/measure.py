"""Runs rxwi's benchmarks against their references and writes the results table.

Called by bench/run after the build. Every server listens on 127.0.0.1 only; every load run
is bounded in requests and seconds. Figures that the issue sets targets for are reported with
their ratio; nothing here passes or fails on them.
"""

import argparse
import base64
import datetime
import json
import os
import platform
import random
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICKS = os.sysconf("SC_CLK_TCK")
HTTPS_CONCURRENCY = 16
HTTPS_SECONDS = 15
UPLOAD_SIZES_MB = (1, 5, 20)
# Requests per upload run, by (size in MB, clients): enough for a few seconds of traffic.
UPLOAD_REQUESTS = {(1, 1): 60, (1, 8): 200, (5, 1): 16, (5, 8): 48, (20, 1): 6, (20, 8): 16}
LIST_JOBS = (10_000, 100_000)


class Recorder:
    """Runs commands and keeps their command lines for the results file."""

    def __init__(self, work):
        self.work = work
        self.commands = []

    def note(self, argv):
        line = " ".join(shlex.quote(a) for a in argv).replace(self.work, "$WORK")
        self.commands.append(line)

    def run(self, argv, **kwargs):
        self.note(argv)
        return subprocess.run(argv, check=True, text=True, capture_output=True, **kwargs).stdout

    def popen(self, argv, **kwargs):
        self.note(argv)
        return subprocess.Popen(argv, **kwargs)  # pylint: disable=consider-using-with


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def key_values(text):
    return {k: float(v) for k, v in re.findall(r"(\w+)=([-0-9.]+)", text)}


# --- processes -----------------------------------------------------------------------------

def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat", encoding="ascii") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == pid:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICKS


def status_kb(pid, key):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def reset_peaks(pids):
    for pid in pids:
        with open(f"/proc/{pid}/clear_refs", "w", encoding="ascii") as f:
            f.write("5")  # the peak resident size starts again from the current one


def wait_for_port(port, process, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"server exited with {process.returncode}")
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.1)
    raise RuntimeError(f"nothing listens on port {port}")


class Rxwi:
    """The program, headless, from a program folder of its own."""

    def __init__(self, rec, bin_dir, remontix):
        self.rec = rec
        folder = os.path.join(rec.work, "program")
        os.makedirs(folder)
        for name in ("rxwi", "libssl.so.3", "libcrypto.so.3"):
            shutil.copy2(os.path.join(bin_dir, name), folder)
        with open(os.path.join(folder, "rxwi.ini"), "w", encoding="utf-8") as f:
            f.write(f"[RX]\nPath={remontix}\n")
        self.port = free_port()
        self.log = open(os.path.join(rec.work, "rxwi.log"), "w", encoding="utf-8")  # pylint: disable=consider-using-with
        self.process = rec.popen([os.path.join(folder, "rxwi"), "--headless", "--port",
                                  str(self.port)], stdout=self.log, stderr=subprocess.STDOUT)
        wait_for_port(self.port, self.process)

    def pids(self):
        return [self.process.pid]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(30)
        self.log.close()


NGINX_CONF = """\
worker_processes {workers};
daemon off;
master_process on;
user root root;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log;
load_module /usr/lib/nginx/modules/ngx_http_echo_module.so;
events {{ worker_connections 1024; }}
http {{
    access_log {work}/nginx-access.log;
    default_type text/html;
    server {{
        listen 127.0.0.1:{port} ssl;
        ssl_certificate {work}/server.crt.pem;
        ssl_certificate_key {work}/server.key.pem;
        ssl_ciphers DEFAULT;
        ssl_session_cache off;
        ssl_session_tickets off;
        root {work}/www;
        index index.htm;
        location = /upload {{
            client_max_body_size 100m;
            client_body_in_file_only on;
            client_body_temp_path {work}/nginx-bodies;
            echo_read_request_body;
            echo ok;
        }}
    }}
}}
"""


class Nginx:
    """Debian's nginx with the server's certificate, key, cipher list and page."""

    def __init__(self, rec, tls_dir):
        self.rec = rec
        work = rec.work
        rec.run(["openssl", "x509", "-inform", "DER", "-in", os.path.join(tls_dir, "zeltasrv.der.crt"),
                 "-out", os.path.join(work, "server.crt.pem")])
        rec.run(["openssl", "rsa", "-inform", "DER", "-in", os.path.join(tls_dir, "zeltasrv.der.key"),
                 "-out", os.path.join(work, "server.key.pem")])
        os.makedirs(os.path.join(work, "www"))
        os.makedirs(os.path.join(work, "nginx-bodies"))
        shutil.copy2(os.path.join(SOURCE_DIR, "src", "storage", "content", "index.htm"),
                     os.path.join(work, "www"))
        self.port = free_port()
        conf = os.path.join(work, "nginx.conf")
        with open(conf, "w", encoding="utf-8") as f:
            f.write(NGINX_CONF.format(work=work, port=self.port, workers=os.cpu_count()))
        self.process = rec.popen(["nginx", "-c", conf, "-e", os.path.join(work, "nginx-error.log")],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        wait_for_port(self.port, self.process)

    def pids(self):
        return [self.process.pid] + children_of(self.process.pid)

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        self.process.wait(30)


# --- measurements --------------------------------------------------------------------------

def loadgen(rec, bin_dir, port, *args):
    out = rec.run([os.path.join(bin_dir, "rxwi_loadgen"), "--port", str(port), *map(str, args)])
    return key_values(out)


def https_rate(rec, bin_dir, server):
    loadgen(rec, bin_dir, server.port, "--concurrency", 4, "--requests", 40)  # warm-up
    return loadgen(rec, bin_dir, server.port, "--concurrency", HTTPS_CONCURRENCY,
                   "--requests", 100_000, "--seconds", HTTPS_SECONDS)


def signature_ceiling(rec):
    cores = os.cpu_count()
    out = rec.run(["openssl", "speed", "-seconds", "10", "-multi", str(cores), "rsa4096"])
    match = re.search(r"^rsa 4096 bits\s+\S+\s+\S+\s+([0-9.]+)", out, re.M)
    if not match:
        raise RuntimeError("no rsa 4096 line in openssl speed output:\n" + out)
    return float(match.group(1))


def make_upload_body(path, megabytes, seed):
    """An upload body as the photo page sends it, with a JPEG-framed image of the given size."""
    size = megabytes * 1_000_000
    rng = random.Random(seed)
    image = b"\xff\xd8\xff\xe0" + rng.randbytes(size - 6) + b"\xff\xd9"
    with open(path, "wb") as f:
        f.write(b"RprID=1\nIMAGE DATA:data:image/jpeg;base64," + base64.b64encode(image))
    return os.path.getsize(path)


def upload_run(rec, bin_dir, server, path, body_file, body_bytes, clients, requests):
    pids = server.pids()
    baseline_kb = sum(status_kb(pid, "VmRSS") for pid in pids)
    reset_peaks(pids)
    cpu_before = cpu_seconds(pids)
    result = loadgen(rec, bin_dir, server.port, "--path", path, "--body", body_file,
                     "--concurrency", clients, "--requests", requests, "--seconds", 120)
    cpu = cpu_seconds(pids) - cpu_before
    peak_kb = sum(status_kb(pid, "VmHWM") for pid in pids)
    megabytes = result["served"] * body_bytes / 1e6
    return {
        "mb_per_s": result["mb_per_s"],
        "failed": result["failed"],
        "cpu_s_per_mb": cpu / megabytes if megabytes else float("nan"),
        "peak_mb": peak_kb / 1024,
        # What the run added to the idle process, per body in flight.
        "peak_per_body": (peak_kb - baseline_kb) * 1024 / (clients * body_bytes),
    }


def clear_folder(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder, exist_ok=True)


def repair_list(rec, bin_dir, jobs):
    folder = os.path.join(rec.work, f"list-{jobs}")
    rec.run([os.path.join(bin_dir, "rxwi_make_demo"), folder, str(jobs)])
    out = rec.run([os.path.join(bin_dir, "rxwi_bench_repair_list"),
                   os.path.join(folder, "rmntx.mdb"), "5"])
    return key_values(out)


def add_log(rec, bin_dir):
    out = rec.run([os.path.join(bin_dir, "rxwi_bench_add_log"), "--benchmark_format=json",
                   "--benchmark_min_time=1"])
    times = {b["name"]: b["real_time"] for b in json.loads(out)["benchmarks"]}
    unit = {b["name"]: b["time_unit"] for b in json.loads(out)["benchmarks"]}
    assert len(set(unit.values())) == 1, unit
    return times, next(iter(unit.values()))


# --- report --------------------------------------------------------------------------------

def verdict(met):
    return "met" if met else "**missed**"


def report(results, rec, build):
    r = results
    rx, ng = r["https_rxwi"], r["https_nginx"]
    ceiling = r["rsa_ceiling"]
    lines = [
        "# Benchmark results",
        "",
        f"Run by `bench/run` on {datetime.date.today().isoformat()}, commit {r['commit']}, "
        f"{r['cpu']} ({os.cpu_count()} cores), {platform.platform()}. "
        f"Build: `{build}` (clang, RelWithDebInfo). All traffic on 127.0.0.1.",
        "",
        "## HTTPS: GET / with one request per connection (full handshake each)",
        "",
        f"`rxwi_loadgen`, {HTTPS_CONCURRENCY} connections at a time, {HTTPS_SECONDS} s per "
        "server, no session resumption.",
        "",
        "| server | requests/s | p50 ms | p90 ms | p99 ms | failed |",
        "|---|---:|---:|---:|---:|---:|",
        f"| rxwi | {rx['rate']:.1f} | {rx['p50_ms']:.1f} | {rx['p90_ms']:.1f} | "
        f"{rx['p99_ms']:.1f} | {rx['failed']:.0f} |",
        f"| nginx | {ng['rate']:.1f} | {ng['p50_ms']:.1f} | {ng['p90_ms']:.1f} | "
        f"{ng['p99_ms']:.1f} | {ng['failed']:.0f} |",
        "",
        f"- rxwi / nginx: **{rx['rate'] / ng['rate']:.2f}** (target at least 1.0: "
        f"{verdict(rx['rate'] >= ng['rate'])})",
        f"- RSA-4096 signature ceiling (`openssl speed -multi {os.cpu_count()} rsa4096`): "
        f"{ceiling:.1f} signs/s; rxwi reaches **{rx['rate'] / ceiling:.2f}** of it "
        f"(target at least 0.90: {verdict(rx['rate'] >= 0.9 * ceiling)}); nginx "
        f"{ng['rate'] / ceiling:.2f}",
        "",
        "## Photo uploads (base64 bodies as the page sends them)",
        "",
        "nginx reads the same bodies into files (`client_body_in_file_only`, echo module). "
        "Peak per body: the growth of the peak resident size over the idle process, divided "
        "by the bodies in flight (clients x body size); nginx sums its processes.",
        "",
        "| JPEG | clients | rxwi MB/s | nginx MB/s | ratio | rxwi CPU s/MB | nginx CPU s/MB | "
        "rxwi peak MB | rxwi peak per body | nginx peak MB | target |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|",
    ]
    for size in UPLOAD_SIZES_MB:
        for clients in (1, 8):
            a, b = r["upload"][(size, clients, "rxwi")], r["upload"][(size, clients, "nginx")]
            ratio = a["mb_per_s"] / b["mb_per_s"]
            met = ratio >= 0.8 and a["peak_per_body"] <= 2.5
            lines.append(
                f"| {size} MB | {clients} | {a['mb_per_s']:.1f} | {b['mb_per_s']:.1f} | "
                f"{ratio:.2f} | {a['cpu_s_per_mb']:.4f} | {b['cpu_s_per_mb']:.4f} | "
                f"{a['peak_mb']:.0f} | {a['peak_per_body']:.2f} | {b['peak_mb']:.0f} | "
                f"{verdict(met)} |")
    lines += [
        "",
        "Target: throughput at least 0.8 x nginx, peak per body at most 2.5.",
        "",
        "## Repair list (WebMode 2, logged in), server time per page",
        "",
        "`rxwi_bench_repair_list`: the page through the dispatcher with the shipped template "
        "(no TLS), against the `sqlite3` command running the same query; medians of 5.",
        "",
        "| jobs | page MB | rxwi s | sqlite3 s | ratio | target (at most 2.0) |",
        "|---:|---:|---:|---:|---:|---|",
    ]
    for jobs in LIST_JOBS:
        lst = r["list"][jobs]
        lines.append(f"| {lst['rows']:.0f} | {lst['page_bytes'] / 1e6:.1f} | {lst['server_s']:.3f} | "
                     f"{lst['sqlite3_s']:.3f} | {lst['ratio']:.2f} | "
                     f"{verdict(lst['ratio'] <= 2.0)} |")
    times, unit = r["add_log"]
    near, cut, ref = (times["BM_AddLogNearCut"], times["BM_AddLogThatCuts"],
                      times["BM_CopyLogText"])
    lines += [
        "",
        "## Log: one AddLog near the cut size (Google Benchmark)",
        "",
        f"| case | time ({unit}) | x one copy of the 100 KB text |",
        "|---|---:|---:|",
        f"| an entry while the text is 80-100 KB | {near:.0f} | {near / ref:.2f} |",
        f"| the entry that cuts the text | {cut:.0f} | {cut / ref:.2f} |",
        f"| reference: copying the text once | {ref:.0f} | 1.00 |",
        "",
        "## Command lines",
        "",
        "`$WORK` is the run's temporary folder; ports are free loopback ports picked per run.",
        "",
        "```",
        *rec.commands,
        "```",
        "",
    ]
    return "\n".join(lines)


def cpu_model():
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--results", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bin_dir = os.path.join(build, "bin")
    results = {
        "commit": subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=SOURCE_DIR,
                                 text=True, capture_output=True, check=False).stdout.strip(),
        "cpu": cpu_model(),
        "upload": {},
        "list": {},
    }
    work = tempfile.mkdtemp(prefix="rxwi-bench-")
    rec = Recorder(work)
    servers = []
    try:
        remontix = os.path.join(work, "remontix")
        rec.run([os.path.join(bin_dir, "rxwi_make_demo"), remontix])
        rxwi = Rxwi(rec, bin_dir, remontix)
        servers.append(rxwi)
        nginx = Nginx(rec, os.path.join(build, "tls"))
        servers.append(nginx)

        print("HTTPS handshake rate...", flush=True)
        results["https_rxwi"] = https_rate(rec, bin_dir, rxwi)
        results["https_nginx"] = https_rate(rec, bin_dir, nginx)
        print("RSA-4096 signature ceiling...", flush=True)
        results["rsa_ceiling"] = signature_ceiling(rec)

        print("Uploads...", flush=True)
        photos = os.path.join(remontix, "Files")
        bodies = os.path.join(work, "nginx-bodies")
        for size in UPLOAD_SIZES_MB:
            body_file = os.path.join(work, f"upload-{size}mb.txt")
            body_bytes = make_upload_body(body_file, size, size)
            for clients in (1, 8):
                requests = UPLOAD_REQUESTS[(size, clients)]
                for name, server, path, folder in (("rxwi", rxwi, "/", photos),
                                                   ("nginx", nginx, "/upload", bodies)):
                    results["upload"][(size, clients, name)] = upload_run(
                        rec, bin_dir, server, path, body_file, body_bytes, clients, requests)
                    clear_folder(folder)
            os.remove(body_file)

        print("Repair list...", flush=True)
        for jobs in LIST_JOBS:
            results["list"][jobs] = repair_list(rec, bin_dir, jobs)

        print("AddLog...", flush=True)
        results["add_log"] = add_log(rec, bin_dir)
    finally:
        for server in servers:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)

    text = report(results, rec, os.path.relpath(build, SOURCE_DIR))
    with open(args.results, "w", encoding="utf-8") as f:
        f.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
