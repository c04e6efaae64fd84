// Packet dumps: a traffic interface's traffic recorded on the server and
// downloaded into a local pcap file by a background thread. Dumps come from
// BurstmillInterface.PacketDumpCreate or BurstmillServer.PacketDumpCreate and
// belong to the interface; scripts never construct them. The handle is declared
// in servers.i, where the first operations return dumps.

%{
#include "api/capture/PacketDump.h"
%}

%feature("docstring") API::PacketDump::Start
"Opens the file (created readable by its owner only), asks the server to start
recording and downloads the recording into the file in the background; an
existing file is emptied only once the server agreed. Does nothing while a
download runs. Raises ConfigError naming the file and the reason when it
cannot be opened.";
%feature("docstring") API::PacketDump::Stop
"Stops the recording and the download and closes the file. Raises what ended
the download early (a write error such as a full disk, a failed or oversized
part); the download is over either way.";
%feature("docstring") API::PacketDump::FileSizeGet
"Bytes downloaded so far; the final count after Stop.

:rtype: int";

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
    BurstmillServer* ServerGet();
};

}
