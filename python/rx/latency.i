// The latency analysers of a port: the basic one and the distribution (the
// tracker). Their result objects come with the latency results; what scripts
// reach here is the configuration: filter, tag settings (through the receive
// tag and FrameTagSet of TaggedRx) and, for the distribution, the range and
// its buckets. A range is an Int64Pair (first the minimum, then the maximum,
// nanoseconds).

// The range reaches scripts as an Int64Pair object (members first and second),
// not as the tuple a returned pair would otherwise become.
%typemap(out) std::pair<long long, long long> RangeGet {
    auto* range = new std::pair<long long, long long>($1);
    $result = SWIG_NewPointerObj(range, $descriptor(std::pair<long long, long long> *), SWIG_POINTER_OWN);
}

namespace API {

class FrameTagTx;

class LatencyBasic : public Latency {
public:
    void ResultClear();
};

class LatencyDistribution : public Latency {
public:
    void RangeSet(long long minimumNs, long long maximumNs);
    std::pair<long long, long long> RangeGet() const;
    long long RangeMinimumGet() const;
    long long RangeMaximumGet() const;
    long long BucketWidthGet() const;
    int BucketCountGet() const;
    void ResultClear();
    // Copies the transmit tag's settings whatever its type; the server decides.
    void FrameTagSet(FrameTagTx& tag);
};

} // namespace API
