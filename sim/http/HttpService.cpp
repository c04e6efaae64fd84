#include "sim/http/HttpService.h"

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
