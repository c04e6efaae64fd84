/*
 * Fetches an HTTP client's captured bytes once, during construction, and then serves their size,
 * content and a saved copy from memory without further remote calls.
 */
#include "api/http/CapturedHTTPData.h"

#include "api/capture/OwnerOnlyFile.h"
#include "api/core/RemoteSetting.h"
#include "api/http/HTTPClient.h"
#include "common/DataSize.h"
#include "communication/commands/HTTPClient.h"

namespace API {

// The fetch runs in the initialiser list, so an error from it means no object ever exists with
// missing bytes.
CapturedHTTPData::CapturedHTTPData(HTTPClient& client)
    : AbstractObject(client, "CapturedHTTPData"),
      fBytes(std::make_unique<std::string>(RemoteGet<Korbalux::Communication::HTTP::Client::GetCapture>(client)))
{
}

CapturedHTTPData::~CapturedHTTPData() = default;

bool CapturedHTTPData::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& CapturedHTTPData::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<CapturedHTTPData>({
        {"Size", [](const CapturedHTTPData& self) { return DataSize(static_cast<long long>(self.HttpSizeGet())); }},
    });
    return table;
}

bool CapturedHTTPData::Finalize()
{
    // Leaves fBytes null: the size, the bytes and the save all dereference it and must not be used
    // after this.
    fBytes.reset();
    return AbstractObject::Finalize();
}

std::size_t CapturedHTTPData::HttpSizeGet() const { return fBytes->size(); }

const std::string& CapturedHTTPData::HttpBytesGet() const { return *fBytes; }

void CapturedHTTPData::HttpBytesSave(const std::string& fileName) const
{
    Detail::OwnerOnlyFile file(fileName);
    file.write(fBytes->data(), fBytes->size());
    file.close();
}

} // namespace API
