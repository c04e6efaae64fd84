// Packet dumps: a traffic interface's traffic recorded on the server and
// downloaded into a local pcap file by a background thread. Dumps come from
// BurstmillInterface.PacketDumpCreate or BurstmillServer.PacketDumpCreate and
// belong to the interface; scripts never construct them. The handle is declared
// in servers.i, where the first operations return dumps.

%{
#include "api/capture/PacketDump.h"
%}


namespace API {

class PacketDump : public AbstractObject {
public:
    int SnapshotLengthGet() const;
    void SnapshotLengthSet(int lengthBytes);
    std::string FilterGet() const;
    void FilterSet(const std::string& filter);
    void Start(const std::string& fileName);
    void Stop();
    std::string FileNameGet() const;
    long long FileSizeGet() const;
    long long FileSizeLimitGet() const;
    void FileSizeLimitSet(long long limitBytes);
    BurstmillServer* ServerGet();
};

}
