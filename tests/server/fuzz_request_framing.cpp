// Fuzzes the request framing and the dump of what it read: any bytes, in pieces of varying
// size, must give either a failure or a request that keeps the framing's promises.
#include "server/http_request.h"
#include "server/line_reader.h"
#include "server/traffic_dump.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition) {
    if (!condition) {
        // Aborting ends the process, which the fuzzer reports as a crash for this input.
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte sets the read size from 1 to 16; for example, 0x23 = 35 gives 35 % 16 + 1 = 4
    // bytes per read. The remaining bytes are the request.
    const qsizetype piece = data[0] % 16 + 1;  // how the bytes arrive
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1,
                           static_cast<qsizetype>(size) - 1);
    qsizetype pos = 0;
    rxwi::LineReader reader([&](char* buffer, qsizetype want, qsizetype& received) {
        // Each read takes at most what is asked, one piece and what remains. At the end of the
        // input it reports a reset, so reading never waits.
        received = std::min({want, piece, bytes.size() - pos});
        if (received == 0) {
            return rxwi::IoStatus::Failed("Connection reset by peer");
        }
        std::copy_n(bytes.constData() + pos, received, buffer);
        pos += received;
        return rxwi::IoStatus{};
    });

    rxwi::HttpRequest request;
    const rxwi::RequestFailure failure = rxwi::ReadRequest(reader, request);
    if (!failure.ok()) {
        // Any failure must name a stage from 1 to 4.
        Require(failure.stage >= 1 && failure.stage <= 4);
        return 0;
    }
    Require(!request.method.isEmpty() && !request.uri.isEmpty());
    Require(!request.requestLine.contains("\r\n"));
    Require(request.protocol.isEmpty() || request.protocol.startsWith("HTTP/"));
    Require(request.contentLength >= 0 ? request.body.size() == request.contentLength
                                       : request.body.isEmpty());
    for (const QByteArray& line : request.headers) {
        Require(!line.isEmpty() && !line.contains("\r\n"));
        // Whenever a Content-Length was taken, each stored header line must begin with two spaces.
        Require(line.startsWith("  ") || request.contentLength < 0);
    }

    // Dumping the body and the request must survive whatever the framing accepted.
    rxwi::DumpLines(request.body, 2, rxwi::DumpMask::kPasswordField);
    rxwi::RequestDumpMessage("[0.0.0.0:0]", request.requestLine, request.headers);
    return 0;
}
