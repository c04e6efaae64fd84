// The receive analysers of a port (BurstmillPort.RxTriggerBasicAdd, ...) and
// the bases every analyser shares: a filter, and for tagged receivers the
// receive tag and taking over a transmit tag's settings. Included after
// frames.i, whose tag classes they use.

namespace API {

class FrameTagRx;
class FrameTagTx;

class Rx : public AbstractObject {
public:
    void FilterSet(const std::string& filter);
    std::string FilterGet() const;
};

class Trigger : public Rx {};

class TaggedRx : public Rx {
public:
    FrameTagRx* FrameTagGet();
    void FrameTagSet(FrameTagTx& tag);
    void FrameTagDefaultSet();
};

class Latency : public TaggedRx {};

class TriggerBasic : public Trigger {
public:
    void ResultClear();
    TriggerBasicResultSnapshot* ResultGet();
    TriggerBasicResultHistory* ResultHistoryGet();
};

class TriggerSizeDistribution : public Trigger {
public:
    void ResultClear();
    TriggerSizeDistributionResultSnapshot* ResultGet();
};

class OutOfSequence : public TaggedRx {
public:
    void ResultClear();
    OutOfSequenceResultSnapshot* ResultGet();
    OutOfSequenceResultHistory* ResultHistoryGet();
};

} // namespace API
