/*
 * Collects a connection's bytes until the blank line that ends a request header, answers once and
 * closes the stream. received() does both steps, and answered_ then turns later calls into no-ops.
 * The factories at the end make a new object per call, so no two share a buffer or flag.
 */
#include "sim/http/HttpService.h"

#include <algorithm>
#include <string>

#include "sim/http/HttpObjects.h"

namespace sim {

namespace {

class HttpService final : public TcpService {
public:
    void received(ByteStream& stream, std::string_view bytes) override
    {
        if (answered_) {
            return;
        }
        // Only the new bytes and the three before them can complete the end of
        // the header.
        const std::size_t searchFrom = request_.size() < 3 ? 0 : request_.size() - 3;
        // Keeps at most one byte past the limit: with 65530 bytes held, 65536 + 1 - 65530 = 7 more
        // are taken, enough to tell a header that is too long.
        request_.append(
            bytes.substr(0, kHttpServiceHeaderLimit + 1 - std::min(request_.size(), kHttpServiceHeaderLimit)));
        const std::size_t end = request_.find("\r\n\r\n", searchFrom);
        if (end == std::string::npos && request_.size() <= kHttpServiceHeaderLimit) {
            return;
        }
        answered_ = true;
        // The blank line counts towards the limit: found at 65533, it ends at 65537 and gets the
        // 431.
        if (end == std::string::npos || end + 4 > kHttpServiceHeaderLimit) {
            stream.deliver(
                "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
                "Connection: close\r\n\r\n");
        } else {
            const bool head = request_.rfind("HEAD ", 0) == 0;
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                std::to_string(kHttpServicePage.size()) + "\r\nConnection: close\r\n\r\n";
            if (!head) {
                reply.append(kHttpServicePage);
            }
            stream.deliver(reply);
        }
        request_.clear();
        request_.shrink_to_fit();
        stream.finishAndClose();
    }

    void ended(ByteStream& stream) override { stream.finish(); }

private:
    std::string request_;
    bool answered_ = false;
};

} // namespace

std::unique_ptr<TcpService> MakeHttpService() { return std::make_unique<HttpService>(); }

std::unique_ptr<TcpService> HttpListener::serve() const { return MakeHttpService(); }

} // namespace sim
