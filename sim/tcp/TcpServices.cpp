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

    void received(ByteStream& stream, std::string_view bytes) override
    {
        line_.append(bytes);
        std::string::size_type end;
        while (!done_ && (end = line_.find('\n')) != std::string::npos) {
            std::string line = line_.substr(0, end);
            line_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line == "exit" || line == "logout") {
                done_ = true;
                stream.deliver("bye\r\n");
                stream.finish();
                return;
            }
            stream.deliver(line + "\r\n> ");
        }
    }

    void ended(ByteStream& stream) override { stream.finish(); }

private:
    std::string line_;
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
        if (request_.find("\r\n\r\n") == std::string::npos) {
            return;
        }
        answered_ = true;
        const bool head = request_.rfind("HEAD ", 0) == 0;
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                            std::to_string(kHttpServicePage.size()) + "\r\nConnection: close\r\n\r\n";
        if (!head) {
            reply.append(kHttpServicePage);
        }
        stream.deliver(reply);
        stream.finish();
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
