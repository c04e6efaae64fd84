// The base of every result object, and the root object's batched refresh of
// any mix of results (one request per connection and result class).

namespace API {
class AbstractRefreshableResult : public AbstractObject {
};
}

%extend API::Burstmill {
    void ResultsRefresh(const std::vector<API::AbstractRefreshableResult*>& results) { $self->ResultsRefresh(results); }
}
