#pragma once

// A gRPC echo peer for the call-latency benchmark: the server runs in a process
// of its own (this program started again with --grpc-peer), so that its threads
// do not share the measuring process with the client's, and answers each unary
// call with the bytes it got; the client makes one synchronous unary call at a
// time over loopback. Built only when gRPC is installed (BURSTMILL_BENCH_GRPC).

#include <sys/types.h>

#include <memory>
#include <string>

namespace BurstmillBench {

class GrpcEchoPeer {
public:
    // The option that makes the benchmark program serve (ServeAndExit).
    static constexpr const char* kServeOption = "--grpc-peer";

    // Starts the server process (this program with kServeOption), waits for its
    // port and connects to it. Throws std::runtime_error when it does not start.
    GrpcEchoPeer();
    // Ends the server process.
    ~GrpcEchoPeer();
    GrpcEchoPeer(const GrpcEchoPeer&) = delete;
    GrpcEchoPeer& operator=(const GrpcEchoPeer&) = delete;

    // One synchronous unary call; returns the echoed size, or throws
    // std::runtime_error with gRPC's status text.
    std::size_t call(const std::string& bytes);

    // The server process's side: listens on 127.0.0.1 (a port the system
    // picks), prints "port N" and serves until its parent ends it or dies.
    [[noreturn]] static void ServeAndExit();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace BurstmillBench
