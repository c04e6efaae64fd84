// Transmit streams of a port: settings, start and stop, frames, the runtime
// status and the timing and stream-wide size modifiers. The handles of these
// classes are declared early, in traffichandles.i.

namespace API {

enum class ModifierType { GrowingSize = 0, RandomSize = 1, MultiBurst = 2, NormalDistributionTiming = 3 };

class Frame;
class Stream;

class StreamRuntimeStatus : public AbstractRefreshableResult {
public:
    enum class transmit_status { UNKNOWN = -1, INACTIVE = 0, ACTIVE = 1 };
    enum class transmit_error_status { UNKNOWN = -1, NONE = 0, OUT_OF_RESOURCES = 1 };
    enum class transmit_error_source {
        UNKNOWN = -1, NONE = 0, INTERFACE_HARDWARE = 1, SCHEDULING_CONFLICT = 2, TXUSER = 3
    };
    transmit_status StatusGet() const;
    transmit_error_status ErrorStatusGet() const;
    transmit_error_source ErrorSourceGet() const;
    long long RefreshTimestampGet() const;
};

std::string ConvertRuntimeTransmitStatus(StreamRuntimeStatus::transmit_status status);
std::string ConvertRuntimeTransmitErrorStatus(StreamRuntimeStatus::transmit_error_status status);
std::string ConvertRuntimeTransmitErrorSource(StreamRuntimeStatus::transmit_error_source source);

class AbstractModifier : public AbstractObject {
public:
    Stream* GetBurstmillStream();
    ModifierType GetModifierType() const;
};

class MultipleBurstModifier : public AbstractModifier {
public:
    void InterBurstGapSet(long long gapNs);
    long long InterBurstGapGet() const;
    void BurstSizeSet(long long frames);
    long long BurstSizeGet() const;
};

class NormalDistributionTimingModifier : public AbstractModifier {
public:
    void VarianceSet(long long variance);
    long long VarianceGet() const;
};

class StreamGrowingSizeModifier : public AbstractModifier {
public:
    void MinimumSet(long long bytes);
    void MaximumSet(long long bytes);
    void StepSet(long long bytes);
    void IterationSet(long long frames);
    long long MinimumGet() const;
    long long MaximumGet() const;
    long long StepGet() const;
    long long IterationGet() const;
    void ReCommitValues(Frame& frame);
};

class StreamRandomSizeModifier : public AbstractModifier {
public:
    void MinimumSet(long long bytes);
    void MaximumSet(long long bytes);
    long long MinimumGet() const;
    long long MaximumGet() const;
    void ReCommitValues(Frame& frame);
};

class Stream : public AbstractObject, public GroupSchedulableObject {
public:
    long long NumberOfFramesGet() const;
    void NumberOfFramesSet(long long count);
    long long InterFrameGapGet() const;
    void InterFrameGapSet(long long gapNs);
    long long InitialTimeToWaitGet() const;
    void InitialTimeToWaitSet(long long waitNs);
    void Start();
    void Stop();
    void ResultClear();
    StreamResultSnapshot* ResultGet();
    StreamResultHistory* ResultHistoryGet();
    Frame* FrameAdd();
    std::vector<Frame*> FrameGet();
    void FrameDestroy(Frame& frame);
    BurstmillPort* PortGet();
    StreamRuntimeStatus* StatusGet();
    MultipleBurstModifier* MultipleBurstModifierAdd();
    NormalDistributionTimingModifier* NormalDistributionTimingModifierAdd();
    AbstractModifier* ModifierTimingGet();
    void ModifierTimingDestroy();
    StreamGrowingSizeModifier* GrowingSizeModifierAdd();
    StreamRandomSizeModifier* RandomSizeModifierAdd();
    AbstractModifier* ModifierFrameGet();
    void ModifierFrameDestroy();
};
}
