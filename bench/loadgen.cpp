// A small load generator for the benchmarks: one request per connection over a fresh TLS
// handshake each time (no session resumption, no tickets), as phones reach the server.
//
//   rxwi_loadgen --port N [--plain] [--path /] [--body FILE] [--concurrency C]
//                [--requests N] [--seconds S]
//
// Sends "GET <path>" (or, with --body, "POST <path>" with the file as its body) to 127.0.0.1
// only, from C threads, until N requests are done or S seconds have passed, whichever comes
// first; both are bounded. A request counts as served when the reply's status is 200. Prints one
// line of key=value pairs: served, failed, seconds, rate (served per second), MB/s of request
// bodies, and latency percentiles in milliseconds (connect to close).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Command-line settings; any option left out keeps the default shown here, and Parse checks ranges
// only after all arguments are read.
struct Options {
    int port = 0;
    bool tls = true;
    std::string path = "/";
    std::string bodyFile;
    int concurrency = 8;
    long requests = 1000;
    double seconds = 30;
};

// Prints the reason and the usage text to stderr, then exits with status 2, so every option or
// file error ends the process before any thread starts.
[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr,
                 "rxwi_loadgen: %s\nusage: rxwi_loadgen --port N [--plain] [--path P] "
                 "[--body FILE] [--concurrency C] [--requests N] [--seconds S]\n",
                 why);
    std::exit(2);
}

Options Parse(int argc, char* argv[]) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value of this option and moves i past it; an option given
        // last, with nothing after it, ends the run through Usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(("missing value of " + arg).c_str());
            }
            return argv[++i];
        };
        if (arg == "--port") {
            o.port = std::atoi(value().c_str());
        } else if (arg == "--plain") {
            o.tls = false;
        } else if (arg == "--path") {
            o.path = value();
        } else if (arg == "--body") {
            o.bodyFile = value();
        } else if (arg == "--concurrency") {
            o.concurrency = std::atoi(value().c_str());
        } else if (arg == "--requests") {
            o.requests = std::atol(value().c_str());
        } else if (arg == "--seconds") {
            o.seconds = std::atof(value().c_str());
        } else {
            Usage(("unknown option " + arg).c_str());
        }
    }
    // atoi and atof give 0 for text that is not a number, so "--port abc" fails here. A repeated
    // option keeps its last value, because the check runs only once.
    if (o.port <= 0 || o.port > 65535 || o.concurrency <= 0 || o.requests <= 0 || o.seconds <= 0 ||
        o.seconds > 600) {
        Usage("port, concurrency, requests and seconds (at most 600) must be positive");
    }
    return o;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Usage(("cannot read " + path).c_str());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Built once and shared read-only by all threads. HTTP/1.0 without keep-alive has the server close
// after its reply, and that close is what the read loops in OneRequest wait for.
std::string MakeRequest(const Options& o) {
    if (o.bodyFile.empty()) {
        return "GET " + o.path + " HTTP/1.0\r\nHost: rxwi.lan\r\n\r\n";
    }
    const std::string body = ReadFile(o.bodyFile);
    return "POST " + o.path + " HTTP/1.0\r\nHost: rxwi.lan\r\nContent-Type: text/plain\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct SslCtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};

// One TCP connection to 127.0.0.1, closed when it goes out of scope.
class Socket {
  public:
    explicit Socket(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) {
            return;
        }
        // The 30-second send and receive timeouts make a blocked recv or SSL_read return with an
        // error, so a stuck request ends as a failure.
        const timeval limit{30, 0};  // a stuck server fails the request instead of the run
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<uint16_t>(port));
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Socket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Accepts only a reply that starts with "HTTP/1." and has "200" at offsets 9 to 11, as in
// "HTTP/1.1 200 OK"; an empty or cut-off reply counts as not served.
bool StatusIs200(const std::string& reply) {
    return reply.rfind("HTTP/1.", 0) == 0 && reply.size() >= 12 && reply.compare(9, 3, "200") == 0;
}

// One request on a new connection; true when it was answered with 200.
bool OneRequest(const Options& o, SSL_CTX* ctx, const std::string& request) {
    Socket socket(o.port);
    if (socket.fd() < 0) {
        return false;
    }
    std::string reply;
    char buffer[16384];
    // Plain mode needs one send to take the whole request; a partial send is not retried.
    // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE.
    if (!o.tls) {
        if (send(socket.fd(), request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
            return false;
        }
        ssize_t n;
        // Reads until the server closes (0) or an error or timeout occurs (-1); whatever arrived
        // by then is what gets checked.
        while ((n = recv(socket.fd(), buffer, sizeof buffer, 0)) > 0) {
            reply.append(buffer, static_cast<size_t>(n));
        }
        return StatusIs200(reply);
    }
    // Locals are destroyed in reverse order, so the SSL object is freed before Socket closes the
    // descriptor it is bound to.
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx));
    SSL_set_fd(ssl.get(), socket.fd());
    SSL_set_tlsext_host_name(ssl.get(), "rxwi.lan");
    if (SSL_connect(ssl.get()) != 1) {
        // Empties this thread's OpenSSL error queue, so stale entries are not left for the next
        // request made on the same thread.
        ERR_clear_error();
        return false;
    }
    if (SSL_write(ssl.get(), request.data(), static_cast<int>(request.size())) !=
        static_cast<int>(request.size())) {
        ERR_clear_error();
        return false;
    }
    int n;
    while ((n = SSL_read(ssl.get(), buffer, sizeof buffer)) > 0) {
        reply.append(buffer, static_cast<size_t>(n));
    }
    ERR_clear_error();
    return StatusIs200(reply);
}

// Nearest-rank lookup on ascending values: the index is floor(p·n), clamped to the last element.
// For example, p 0.90 with 25 values takes index 22; an empty vector gives 0.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()));
    return sorted[i];
}

}  // namespace

int main(int argc, char* argv[]) {
    const Options o = Parse(argc, argv);
    const std::string request = MakeRequest(o);
    // The body's size is the request length minus everything up to and including the blank line
    // that ends the headers.
    const size_t bodyBytes = o.bodyFile.empty() ? 0 : request.size() - request.find("\r\n\r\n") - 4;

    // With session caching and tickets both off, every connection does a full handshake.
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);  // the server is measured, not checked
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_TICKET);

    // Each fetch_add on claimed takes one request slot, and a thread stops once the slot it took
    // reaches o.requests, so no more than o.requests requests start.
    std::atomic<long> claimed{0};
    std::atomic<long> failed{0};
    std::mutex merge;
    std::vector<double> latencies;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(o.seconds);

    std::vector<std::thread> threads;
    for (int t = 0; t < o.concurrency; ++t) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            // The deadline is checked only before claiming a slot, so a request already under way
            // still finishes and counts; the run can overrun by one request per thread.
            while (Clock::now() < deadline && claimed.fetch_add(1) < o.requests) {
                const auto begin = Clock::now();
                if (OneRequest(o, ctx.get(), request)) {
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                } else {
                    failed.fetch_add(1);
                }
            }
            const std::lock_guard<std::mutex> lock(merge);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::sort(latencies.begin(), latencies.end());
    // rate counts only replies with status 200. mb_per_s counts request bodies: 500 served with a
    // 2,000-byte body over 2 s gives 0.50.
    const double served = static_cast<double>(latencies.size());
    std::printf(
        "served=%zu failed=%ld seconds=%.3f rate=%.1f mb_per_s=%.2f p50_ms=%.1f p90_ms=%.1f "
        "p99_ms=%.1f max_ms=%.1f\n",
        latencies.size(), failed.load(), seconds, served / seconds,
        served * static_cast<double>(bodyBytes) / 1e6 / seconds, Percentile(latencies, 0.50),
        Percentile(latencies, 0.90), Percentile(latencies, 0.99),
        latencies.empty() ? 0.0 : latencies.back());
    return failed.load() == 0 ? 0 : 1;
}
