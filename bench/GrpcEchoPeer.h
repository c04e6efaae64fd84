#pragma once

// A gRPC server and client in this process for the call-latency benchmark: the
// server answers each unary call with the bytes it got, on its own threads; the
// client makes one synchronous unary call at a time over loopback. Built only
// when gRPC is installed (BURSTMILL_BENCH_GRPC).

#include <memory>
#include <string>

namespace BurstmillBench {

class GrpcEchoPeer {
public:
    // Listens on 127.0.0.1 (a port the system picks) and connects to it.
    // Throws std::runtime_error when the server cannot start.
    GrpcEchoPeer();
    ~GrpcEchoPeer();
    GrpcEchoPeer(const GrpcEchoPeer&) = delete;
    GrpcEchoPeer& operator=(const GrpcEchoPeer&) = delete;

    // One synchronous unary call; returns the echoed size, or throws
    // std::runtime_error with gRPC's status text.
    std::size_t call(const std::string& bytes);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace BurstmillBench
