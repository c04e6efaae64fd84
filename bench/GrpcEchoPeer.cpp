#include "bench/GrpcEchoPeer.h"

#include <stdexcept>

#include <grpcpp/grpcpp.h>

#include "echo.grpc.pb.h"

namespace BurstmillBench {

namespace {

class EchoService final : public burstmill::bench::Echo::Service {
    grpc::Status Call(grpc::ServerContext*, const burstmill::bench::EchoBytes* request,
                      burstmill::bench::EchoBytes* reply) override
    {
        reply->set_data(request->data());
        return grpc::Status::OK;
    }
};

} // namespace

class GrpcEchoPeer::Impl {
public:
    Impl()
    {
        int port = 0;
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        builder.RegisterService(&service_);
        server_ = builder.BuildAndStart();
        if (!server_ || port == 0) {
            throw std::runtime_error("the gRPC echo server did not start");
        }
        stub_ = burstmill::bench::Echo::NewStub(
            grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
    }
    ~Impl() { server_->Shutdown(); }

    std::size_t call(const std::string& bytes)
    {
        burstmill::bench::EchoBytes request;
        request.set_data(bytes);
        burstmill::bench::EchoBytes reply;
        grpc::ClientContext context;
        const grpc::Status status = stub_->Call(&context, request, &reply);
        if (!status.ok()) {
            throw std::runtime_error("gRPC call failed: " + status.error_message());
        }
        return reply.data().size();
    }

private:
    EchoService service_;
    std::unique_ptr<grpc::Server> server_;
    std::unique_ptr<burstmill::bench::Echo::Stub> stub_;
};

GrpcEchoPeer::GrpcEchoPeer() : impl_(std::make_unique<Impl>()) {}
GrpcEchoPeer::~GrpcEchoPeer() = default;

std::size_t GrpcEchoPeer::call(const std::string& bytes) { return impl_->call(bytes); }

} // namespace BurstmillBench
