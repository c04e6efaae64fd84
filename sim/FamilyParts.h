#pragma once

// The parts of the server's configuration and state that belong to one command
// family (its settings struct, its network or engine), kept by type. A family
// adds its own here from its folder, so SimConfig and SimState name no family.
//
// Threads: as their owners (SimConfig: a plain value; SimState: the loop thread).

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/Demangle.h"

namespace sim {

// The settings structs of the families: a copyable value, each struct made
// with its defaults at first use.
class FamilySettings {
public:
    FamilySettings() = default;
    FamilySettings(const FamilySettings& other) { *this = other; }
    FamilySettings(FamilySettings&&) noexcept = default;
    FamilySettings& operator=(FamilySettings&&) noexcept = default;
    FamilySettings& operator=(const FamilySettings& other)
    {
        if (this != &other) {
            sections_.clear();
            for (const auto& [type, section] : other.sections_) {
                sections_.emplace(type, section->clone());
            }
        }
        return *this;
    }

    template <typename Settings>
    Settings& get()
    {
        auto& slot = sections_[std::type_index(typeid(Settings))];
        if (!slot) {
            slot = std::make_unique<Holder<Settings>>();
        }
        return static_cast<Holder<Settings>&>(*slot).value;
    }

    // The struct as set, or its defaults when nobody set it.
    template <typename Settings>
    const Settings& get() const
    {
        const auto found = sections_.find(std::type_index(typeid(Settings)));
        if (found == sections_.end()) {
            static const Settings defaults{};
            return defaults;
        }
        return static_cast<const Holder<Settings>&>(*found->second).value;
    }

private:
    struct Section {
        virtual ~Section() = default;
        virtual std::unique_ptr<Section> clone() const = 0;
    };
    template <typename Settings>
    struct Holder final : Section {
        Holder() = default;
        explicit Holder(const Settings& settings) : value(settings) {}
        std::unique_ptr<Section> clone() const override { return std::make_unique<Holder>(value); }
        Settings value{};
    };

    std::map<std::type_index, std::unique_ptr<Section>> sections_;
};

// The state objects of the families (a DHCP network, a concentrator), each made
// once by its family when the server starts and destroyed with the server, in
// the reverse order of their making.
class FamilyStates {
public:
    FamilyStates() = default;
    FamilyStates(const FamilyStates&) = delete;
    FamilyStates& operator=(const FamilyStates&) = delete;
    ~FamilyStates()
    {
        while (!made_.empty()) {
            made_.pop_back();
        }
    }

    // Throws std::logic_error when one of the type is already there.
    template <typename State, typename... Args>
    State& emplace(Args&&... args)
    {
        const std::type_index type(typeid(State));
        if (index_.contains(type)) {
            throw std::logic_error("Family state made twice: " + Korbalux::RPC::Demangle(typeid(State).name()));
        }
        auto holder = std::make_unique<Holder<State>>(std::forward<Args>(args)...);
        State& state = holder->value;
        index_.emplace(type, &state);
        made_.push_back(std::move(holder));
        return state;
    }

    // Throws std::logic_error when the family did not make one (it is not
    // among the server's families).
    template <typename State>
    State& get() const
    {
        const auto found = index_.find(std::type_index(typeid(State)));
        if (found == index_.end()) {
            throw std::logic_error("No family state " + Korbalux::RPC::Demangle(typeid(State).name()));
        }
        return *static_cast<State*>(found->second);
    }

private:
    struct Part {
        virtual ~Part() = default;
    };
    template <typename State>
    struct Holder final : Part {
        template <typename... Args>
        explicit Holder(Args&&... args) : value(std::forward<Args>(args)...)
        {
        }
        State value;
    };

    std::map<std::type_index, void*> index_;
    std::vector<std::unique_ptr<Part>> made_;
};

} // namespace sim
