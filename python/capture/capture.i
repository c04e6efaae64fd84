// Raw packet captures of a port (BurstmillPort.RxCaptureBasicAdd), their
// result snapshot and the captured frames it downloads. Included after
// receivers.i, whose Rx they derive from.


%typemap(out) const std::vector<unsigned char>& BufferGet {
    $result = PyBytes_FromStringAndSize(reinterpret_cast<const char*>($1->data()),
                                        static_cast<Py_ssize_t>($1->size()));
}

namespace API {

class CaptureResultSnapshot;
class CapturedFrame;

class Capture : public Rx {
public:
    std::string FileNameRemoteGet();
    void Start();
    void Stop();
    CaptureResultSnapshot* ResultGet();
};

class CaptureRawPacket : public Capture {
public:
    void FilterSet(const std::string& filter);
    std::string FilterGet() const;
    std::string FileNameRemoteGet();
    void Start();
    void Stop();
    CaptureResultSnapshot* ResultGet();
};

class CaptureResultSnapshot : public AbstractRefreshableResult {
public:
    long long PacketCountGet() const;
    long long ByteCountGet() const;
    long long ErrorCountGet() const;
    long long CaptureDurationGet() const;
    std::string StateNameGet() const;
    long long RefreshTimestampGet() const;
    std::vector<CapturedFrame*> FramesGet();
    CapturedFrame* FramesGetByIndex(unsigned int index);
    const std::string& PcapLastFileNameGet() const;
    void Clear();
    void PcapSave(const std::string& fileName);
    void PcapNanoSave(const std::string& fileName);
};

class CapturedFrame : public AbstractObject {
public:
    long long TimestampGet() const;
    const std::vector<unsigned char>& BufferGet() const;
    size_t LengthGet() const;
    std::string BytesGet() const;
};
}
