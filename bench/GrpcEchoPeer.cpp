/*
 * Starts the running program a second time as a gRPC echo server and calls it from the first
 * process. The child reports its port as a text line on its standard output, which is a pipe the
 * parent reads before it makes the stub. The program must route kServeOption to ServeAndExit, or
 * the child never serves. The parent ends and reaps the child when Impl goes.
 */
#include "bench/GrpcEchoPeer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <grpcpp/grpcpp.h>

#include "echo.grpc.pb.h"

extern char** environ;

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

std::string OwnProgram()
{
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        throw std::runtime_error("the benchmark cannot find its own program");
    }
    return std::string(path, static_cast<std::size_t>(length));
}

} // namespace

class GrpcEchoPeer::Impl {
public:
    Impl()
    {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = OwnProgram();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(kServeOption), nullptr};
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            throw std::runtime_error("the gRPC echo server process did not start");
        }
        std::string line;
        char c = 0;
        // Ends at the newline, or when the child exits without one: the parent closed its own
        // write end above, so the pipe then reports end of file instead of blocking.
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::close(out[0]);
        if (line.rfind("port ", 0) != 0) {
            // The destructor does not run when the constructor throws, so the child is ended here.
            stop();
            throw std::runtime_error("the gRPC echo server did not start");
        }
        stub_ = burstmill::bench::Echo::NewStub(
            grpc::CreateChannel("127.0.0.1:" + line.substr(5), grpc::InsecureChannelCredentials()));
    }
    ~Impl() { stop(); }

    std::size_t call(const std::string& bytes)
    {
        burstmill::bench::EchoBytes request;
        request.set_data(bytes);
        burstmill::bench::EchoBytes reply;
        // A ClientContext serves one call only. No deadline is set on it, so a call waits as long
        // as the server takes.
        grpc::ClientContext context;
        const grpc::Status status = stub_->Call(&context, request, &reply);
        if (!status.ok()) {
            throw std::runtime_error("gRPC call failed: " + status.error_message());
        }
        return reply.data().size();
    }

private:
    void stop()
    {
        // The guard makes a second stop harmless and keeps -1 away from kill, where it would
        // address every process this one may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    std::unique_ptr<burstmill::bench::Echo::Stub> stub_;
};

GrpcEchoPeer::GrpcEchoPeer() : impl_(std::make_unique<Impl>()) {}
GrpcEchoPeer::~GrpcEchoPeer() = default;

std::size_t GrpcEchoPeer::call(const std::string& bytes) { return impl_->call(bytes); }

void GrpcEchoPeer::ServeAndExit()
{
    // Ends with the benchmark, however the benchmark ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    int port = 0;
    EchoService service;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&service);
    const std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    // BuildAndStart fills in the port, and 0 means that none was bound. Exiting closes the pipe,
    // which ends the parent's read.
    if (!server || port == 0) {
        std::_Exit(1);
    }
    std::printf("port %d\n", port);
    // Output to a pipe is buffered in full, so without the flush the parent would keep waiting for
    // the line.
    std::fflush(stdout);
    server->Wait();
    std::_Exit(0);
}

} // namespace BurstmillBench
