/*
 * Plays the server side of a connection in three ways: echo, a line-based telnet prompt and a
 * one-shot HTTP answer. Each service reacts to the stream's callbacks and replies through the
 * stream it is handed. What has to survive between deliveries, such as an unfinished line or
 * request, lives in the service object, and each Make function returns a new one.
 */
#include "sim/tcp/TcpServices.h"

#include <string>

namespace sim {

namespace {

class EchoService final : public TcpService {
public:
    void received(ByteStream& stream, std::string_view bytes) override { stream.deliver(bytes); }
    void ended(ByteStream& stream) override { stream.finish(); }
};

class TelnetService final : public TcpService {
public:
    void opened(ByteStream& stream) override { stream.deliver(kTelnetGreeting); }

    // One pass over the bytes, one delivery for all the lines they end: a send
    // of many short lines costs what its length does.
    void received(ByteStream& stream, std::string_view bytes) override
    {
        // Bytes that come after the exit line get no reply.
        if (done_) {
            return;
        }
        std::string replies;
        std::string_view::size_type start = 0;
        std::string_view::size_type end;
        while ((end = bytes.find('\n', start)) != std::string_view::npos) {
            std::string_view line = bytes.substr(start, end - start);
            start = end + 1;
            // A line split over deliveries is joined here. After "ab", the bytes "c\r\nd" complete
            // "abc\r", which is answered as "abc", and "d" waits in partial_.
            if (!partial_.empty()) {
                partial_.append(line);
                line = partial_;
            }
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (line == "exit" || line == "logout") {
                done_ = true;
                replies.append("bye\r\n");
                // Replies to earlier lines of the same delivery go out together with the "bye",
                // ahead of the close.
                stream.deliver(replies);
                // A real one closing with bytes still unread resets the connection.
                start < bytes.size() ? stream.closeUnread() : stream.finishAndClose();
                return;
            }
            replies.append(line).append("\r\n> ");
            // Cleared only after the reply is built, because `line` may be a view into partial_.
            partial_.clear();
        }
        partial_.append(bytes.substr(start));
        if (!replies.empty()) {
            stream.deliver(replies);
        }
    }

    void ended(ByteStream& stream) override { stream.finish(); }

private:
    // The start of a line whose end has not come yet.
    std::string partial_;
    bool done_ = false;
};

class HttpService final : public TcpService {
public:
    void received(ByteStream& stream, std::string_view bytes) override
    {
        if (answered_) {
            return;
        }
        request_.append(bytes);
        // The whole text gathered so far is searched, so a blank line split between two deliveries
        // is still found.
        if (request_.find("\r\n\r\n") == std::string::npos) {
            return;
        }
        answered_ = true;
        // With position 0, rfind matches only at the very start of the request.
        const bool head = request_.rfind("HEAD ", 0) == 0;
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                            std::to_string(kHttpServicePage.size()) + "\r\nConnection: close\r\n\r\n";
        if (!head) {
            reply.append(kHttpServicePage);
        }
        stream.deliver(reply);
        stream.finishAndClose();
    }

    void ended(ByteStream& stream) override { stream.finish(); }

private:
    std::string request_;
    bool answered_ = false;
};

} // namespace

std::unique_ptr<TcpService> MakeEchoService() { return std::make_unique<EchoService>(); }
std::unique_ptr<TcpService> MakeTelnetService() { return std::make_unique<TelnetService>(); }
std::unique_ptr<TcpService> MakeHttpService() { return std::make_unique<HttpService>(); }

} // namespace sim
