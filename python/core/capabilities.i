// The capabilities a port or a Roamling reports: name, description, the server
// version that added it, and one typed value.

namespace API {
class CapabilityValue : public AbstractObject {
public:
    enum class Type { BOOLEAN = 0, INTEGER = 1, STRING = 2 };
    Type TypeGet() const;
    bool BooleanGet() const;
    long long IntegerGet() const;
    std::string StringGet() const;
};

class Capability : public AbstractObject {
public:
    std::string NameGet() const;
    std::string CapabilityDescriptionGet() const;
    std::string VersionAddedGet() const;
    CapabilityValue* ValueGet() const;
};
}
