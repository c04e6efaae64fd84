#include "rpc/RemoteId.h"

#include <sstream>
#include <type_traits>
#include <typeinfo>

namespace Korbalux::RPC {

template <typename T>
class RemoteId::Impl final : public RemoteId::ImplBase {
public:
    explicit Impl(T v) : value(std::move(v)) {}

    std::string toString() const override {
        if constexpr (std::is_same_v<T, std::string>) {
            return value;
        } else {
            std::ostringstream os;
            os << value;
            return os.str();
        }
    }

    // String ids order before int64 ids whatever their values.
    bool less_than(const ImplBase& other) const override {
        if (const auto* same = dynamic_cast<const Impl*>(&other)) {
            return value < same->value;  // std::string compares bytes as unsigned char
        }
        return std::is_same_v<T, std::string>;
    }

    bool equal_to(const ImplBase& other) const override {
        const auto* same = dynamic_cast<const Impl*>(&other);
        return same != nullptr && value == same->value;
    }

    RecursiveAttribute pack() const override { return Pack(value); }

    RecursiveAttribute pack_many(const std::vector<RemoteId>& ids) const override {
        std::vector<T> values;
        values.reserve(ids.size());
        for (const RemoteId& id : ids) {
            values.push_back(dynamic_cast<const Impl&>(id.checked()).value);
        }
        return Pack(std::move(values));
    }

    const T value;
};

RemoteId::RemoteId(long long value) : impl_(std::make_shared<const Impl<long long>>(value)) {}

RemoteId::RemoteId(std::string value) : impl_(std::make_shared<const Impl<std::string>>(std::move(value))) {}

const RemoteId::ImplBase& RemoteId::checked() const {
    if (!impl_) {
        throw std::bad_cast();
    }
    return *impl_;
}

bool RemoteId::isInt64() const noexcept {
    return dynamic_cast<const Impl<long long>*>(impl_.get()) != nullptr;
}

bool RemoteId::isString() const noexcept {
    return dynamic_cast<const Impl<std::string>*>(impl_.get()) != nullptr;
}

long long RemoteId::asInt64() const { return dynamic_cast<const Impl<long long>&>(checked()).value; }

std::string RemoteId::asString() const { return dynamic_cast<const Impl<std::string>&>(checked()).value; }

std::string RemoteId::toString() const { return impl_ ? impl_->toString() : "RemoteId()"; }

RecursiveAttribute RemoteId::pack() const { return checked().pack(); }

RecursiveAttribute RemoteId::pack_many(const std::vector<RemoteId>& ids) const {
    return checked().pack_many(ids);
}

bool operator<(const RemoteId& a, const RemoteId& b) {
    if (!b.impl_) {
        return false;
    }
    if (!a.impl_) {
        return true;
    }
    return a.impl_->less_than(*b.impl_);
}

bool operator==(const RemoteId& a, const RemoteId& b) {
    if (!a.impl_ || !b.impl_) {
        return !a.impl_ && !b.impl_;
    }
    return a.impl_->equal_to(*b.impl_);
}

std::ostream& operator<<(std::ostream& os, const RemoteId& id) { return os << id.toString(); }

RecursiveAttribute Pack(const RemoteId& id) { return id.pack(); }

RecursiveAttribute Pack(const std::vector<RemoteId>& ids) {
    if (ids.empty()) {
        return RecursiveAttribute();
    }
    return ids.front().pack_many(ids);
}

RecursiveAttribute Pack(std::vector<RemoteId>&& ids) { return Pack(static_cast<const std::vector<RemoteId>&>(ids)); }

void Unpack(const RecursiveAttribute& in, RemoteId& out) {
    RemoteId::UnpackVisitor visitor(out);
    RecursiveAttribute::GenericVisitorWrapper<RemoteId::UnpackVisitor> wrapper(visitor);
    in.apply(wrapper);
}

void Unpack(const RecursiveAttribute& in, std::vector<RemoteId>& out) {
    RemoteId::UnpackVisitor_Multi visitor(out);
    RecursiveAttribute::GenericVisitorWrapper<RemoteId::UnpackVisitor_Multi> wrapper(visitor);
    in.apply(wrapper);
}

}  // namespace Korbalux::RPC
